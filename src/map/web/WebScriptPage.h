#pragma once
// IScriptPage over a QWebEnginePage: calls run in the page's main world, a
// call that throws inside the page is reported to the bridge, and a finished
// load hands the waiting calls to the page.

#include "map/JavaScripts.h"

#include <QObject>
#include <QPointer>

#include <QWebEnginePage>

namespace zemlar {

class TWebScriptPage : public QObject, public IScriptPage {
    Q_OBJECT
public:
    // The bridge may be null (nothing is told about loads and failures).
    TWebScriptPage(QWebEnginePage *page, TJavaScripts *bridge, QObject *parent = nullptr);

    bool IsLoaded() const override { return FLoaded; }
    void RunJavaScript(const QString &script) override;

    QWebEnginePage *Page() const { return FPage; }

    // Starts loading url; calls from now on wait for that page, not the old one.
    void Load(const QUrl &url);

    // The call wrapped so that an exception comes back as its message and a
    // normal end as null.
    static QString GuardedScript(const QString &script);

private:
    void LoadStarted();
    void LoadFinished(bool ok);

    QPointer<QWebEnginePage> FPage;
    TJavaScripts *FBridge = nullptr;
    bool FLoaded = false;
};

} // namespace zemlar
