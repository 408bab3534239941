#pragma once
// Evaluates a script in a browser page and waits for its value. The script
// runs after every call handed to the page before it, so the wait also
// covers them.

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <optional>

namespace zemlar::testkit {

// Nothing when the page gave no answer within timeoutMs.
inline std::optional<QVariant> EvalInPage(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    QVariant value;
    bool done = false;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant &result) {
        value = result;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    if (!done)
        return std::nullopt;
    return value;
}

} // namespace zemlar::testkit
