#include "map/web/WebScriptPage.h"

#include "map/MapNavigation.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <stdexcept>
#include <utility>

namespace zemlar {

TWebScriptPage::TWebScriptPage(QWebEnginePage *page, TJavaScripts *bridge, QObject *parent)
    : QObject(parent), FPage(page), FBridge(bridge), FOpenOutside([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    if (!page)
        return;
    connect(page, &QWebEnginePage::loadStarted, this, &TWebScriptPage::LoadStarted);
    connect(page, &QWebEnginePage::loadingChanged, this, &TWebScriptPage::LoadingChanged);
    connect(page, &QWebEnginePage::navigationRequested, this, &TWebScriptPage::NavigationRequested);
    connect(page, &QWebEnginePage::newWindowRequested, this, &TWebScriptPage::NewWindowRequested);
}

void TWebScriptPage::SetOpenOutside(TOpenOutside open)
{
    FOpenOutside = std::move(open);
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
    FRefusedLoad = false;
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
    // A refused navigation leaves the shown document in place.
    if (!FRefusedLoad)
        FLoaded = false;
}

void TWebScriptPage::NavigationRequested(QWebEngineNavigationRequest &request)
{
    TMapNavigationKind kind = TMapNavigationKind::Other;
    if (request.navigationType() == QWebEngineNavigationRequest::TypedNavigation)
        kind = TMapNavigationKind::Program;
    else if (request.navigationType() == QWebEngineNavigationRequest::LinkClickedNavigation)
        kind = TMapNavigationKind::LinkClicked;
    const TMapNavigationVerdict verdict = MapNavigationVerdict(request.url(), kind, FPage ? FPage->url() : QUrl());
    if (verdict == TMapNavigationVerdict::Accept) {
        request.accept();
        return;
    }
    request.reject();
    // The page still reports a load for it, one that fails.
    if (request.isMainFrame())
        FRefusedLoad = true;
    if (verdict == TMapNavigationVerdict::OpenOutside && FOpenOutside)
        FOpenOutside(request.url());
}

void TWebScriptPage::NewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // No window is ever made for the page; not opening one refuses it.
    const TMapNavigationKind kind =
        request.isUserInitiated() ? TMapNavigationKind::NewWindow : TMapNavigationKind::Other;
    if (MapNavigationVerdict(request.requestedUrl(), kind, FPage ? FPage->url() : QUrl()) ==
            TMapNavigationVerdict::OpenOutside &&
        FOpenOutside)
        FOpenOutside(request.requestedUrl());
}

void TWebScriptPage::LoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    const bool refused = std::exchange(FRefusedLoad, false);
    if (refused && !ok)
        return;
    // A load that a later one replaced may still report its end; the
    // document it names is on its way out.
    if (!FRequested.isEmpty() && info.url() != FRequested)
        return;
    FLoaded = ok;
    if (ok && FBridge)
        FBridge->PageLoaded();
    emit DocumentComplete(ok);
}

} // namespace zemlar
