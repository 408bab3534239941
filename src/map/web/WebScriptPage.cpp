#include "map/web/WebScriptPage.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

#include <stdexcept>

namespace zemlar {

TWebScriptPage::TWebScriptPage(QWebEnginePage *page, TJavaScripts *bridge, QObject *parent)
    : QObject(parent), FPage(page), FBridge(bridge)
{
    if (!page)
        return;
    connect(page, &QWebEnginePage::loadStarted, this, &TWebScriptPage::LoadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, &TWebScriptPage::LoadFinished);
}

QString TWebScriptPage::GuardedScript(const QString &script)
{
    // The line break keeps a trailing comment in the call from eating the catch.
    return QStringLiteral("(function(){try{") + script +
           QStringLiteral("\n;return null;}catch(e){return String((e&&e.message)||e)||\"Error\";}})()");
}

void TWebScriptPage::RunJavaScript(const QString &script)
{
    if (!FPage)
        throw std::runtime_error("Нет страницы карты");
    QPointer<TWebScriptPage> self(this);
    FPage->runJavaScript(GuardedScript(script), QWebEngineScript::MainWorld, [self, script](const QVariant &result) {
        if (!self || !self->FBridge || !result.isValid() || result.isNull())
            return;
        self->FBridge->ScriptFailed(result.toString(), script);
    });
}

void TWebScriptPage::Load(const QUrl &url)
{
    FLoaded = false;
    if (FPage)
        FPage->load(url);
}

void TWebScriptPage::LoadStarted()
{
    FLoaded = false;
}

void TWebScriptPage::LoadFinished(bool ok)
{
    FLoaded = ok;
    if (ok && FBridge)
        FBridge->PageLoaded();
}

} // namespace zemlar
