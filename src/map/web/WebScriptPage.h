#pragma once
// IScriptPage over a QWebEnginePage: calls run in the page's main world, a
// call that throws inside the page is reported to the bridge, and a finished
// load hands the waiting calls to the page. The page stays on the documents
// the program loads (MapNavigationVerdict): links the user follows open in
// the desktop's browser.

#include "map/JavaScripts.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

#include <QWebEngineLoadingInfo>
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

    // Opens an address outside the map view; QDesktopServices::openUrl by default.
    using TOpenOutside = std::function<void(const QUrl &)>;
    void SetOpenOutside(TOpenOutside open);

    // Starts loading url; calls from now on wait for that page, and those
    // still waiting for the page it replaces are dropped. Each load asks for
    // its own address (url with a "load" number added to the query), so a
    // late notice of an earlier load, even of the same page, is told apart.
    void Load(const QUrl &url);
    QUrl RequestedUrl() const { return FRequested; }

    // The call wrapped so that an exception comes back as its message and a
    // normal end as null.
    static QString GuardedScript(const QString &script);

signals:
    // The document asked for by the last Load (or, before any, whatever the
    // page loads) finished loading.
    void DocumentComplete(bool ok);

private:
    void LoadStarted();
    void LoadingChanged(const QWebEngineLoadingInfo &info);
    void NavigationRequested(QWebEngineNavigationRequest &request);
    void NewWindowRequested(QWebEngineNewWindowRequest &request);

    QPointer<QWebEnginePage> FPage;
    TJavaScripts *FBridge = nullptr;
    bool FLoaded = false;
    QUrl FRequested;
    quint64 FLoadCount = 0;
    TOpenOutside FOpenOutside;
    // A main-frame navigation was refused; the failed load the page reports
    // for it changes nothing.
    bool FRefusedLoad = false;
};

} // namespace zemlar
