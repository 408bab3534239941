#include "map/web/WebScriptPage.h"

#include <QUrlQuery>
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
    connect(page, &QWebEnginePage::loadingChanged, this, &TWebScriptPage::LoadingChanged);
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
    if (FBridge)
        FBridge->PageReplaced();
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("load"), QString::number(++FLoadCount));
    FRequested = url;
    FRequested.setQuery(query);
    if (FPage)
        FPage->load(FRequested);
}

void TWebScriptPage::LoadStarted()
{
    FLoaded = false;
}

void TWebScriptPage::LoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    // A load that a later one replaced may still report its end; the
    // document it names is on its way out.
    if (!FRequested.isEmpty() && info.url() != FRequested)
        return;
    const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    FLoaded = ok;
    if (ok && FBridge)
        FBridge->PageLoaded();
    emit DocumentComplete(ok);
}

} // namespace zemlar
