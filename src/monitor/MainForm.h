#pragma once
// The monitoring window: the object table, the information strip, the map
// area and the bottom bar. It shows what TMonitorController reports and
// forwards its buttons there.

#include "monitor/ApplicationOptions.h"

#include <QMainWindow>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QWebEngineView;
class QPushButton;
class QSplitter;
class QTableView;

namespace zemlar {

class TChannelProgressBar;
class TdmHTTPServer;
class TMonitorController;
class TWebScriptPage;
class TOptionsStore;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Runs the options dialog over the options store; true when it was accepted.
    using TOptionsDialogFactory = std::function<bool(QWidget *parent)>;
    // Opens the relay window over the controller's options and session.
    using TRelayWindowFactory = std::function<void(QWidget *parent, TMonitorController &controller)>;
    // Opens the statistics window ("Общая" of the "Статистика" menu).
    using TStatisticsWindowFactory = std::function<void(QWidget *parent, TMonitorController &controller)>;
    // Shows the camera window ("Камера").
    using TCameraWindowFactory = std::function<void(QWidget *parent, TMonitorController &controller)>;

    // Without a store the window's controller keeps its own on the default options file.
    explicit TMainForm(QWidget *parent = nullptr, TOptionsStore *store = nullptr);
    ~TMainForm() override;

    TMonitorController &Controller() { return *FController; }
    QTableView *ObjectStateGrid() const { return FGrid; }
    QLabel *InfoLabel() const { return FInfoLabel; }
    TChannelProgressBar *TestChanelProgressBar() const { return FProgressBar; }
    QPushButton *ConnectButton() const { return FConnectButton; }
    QWidget *GridPanel() const { return FGridPanel; }
    QWidget *MapToolBar() const { return FMapToolBar; }
    QWebEngineView *WebBrowser() const { return FWebBrowser; }
    // The map page's adapter; null until the window is first shown.
    TWebScriptPage *ScriptPage() const { return FScriptPage; }
    QComboBox *CurrentObjectComboBox() const { return FObjectBox; }
    QComboBox *MapTypeComboBox() const { return FMapTypeBox; }
    QCheckBox *AutoCenterCheckBox() const { return FAutoCenterBox; }
    TdmHTTPServer *HTTPServer() const { return FHTTPServer; }
    // The folder the map server serves: "<application data>/MAPS/".
    QString MapsFolder() const;

    // Until set, "Настройки" and "Реле" stay disabled.
    void SetOptionsDialogFactory(TOptionsDialogFactory factory);
    void SetRelayWindowFactory(TRelayWindowFactory factory);
    // The application's shutdown work that cannot wait for the end of the
    // loop (scheduled database actions): asked at close; when some is
    // pending, the window minimizes, hides and runs it at once.
    void SetApplicationShutdown(std::function<bool()> pending, std::function<void()> shutdown);
    // Until set, "Статистика" stays disabled.
    void SetStatisticsWindowFactory(TStatisticsWindowFactory factory);
    // Until set, "Отчет по дискретным датчикам" of that menu stays disabled.
    void SetDiscreteSensorsWindowFactory(TStatisticsWindowFactory factory);
    QPushButton *StatisticsButton() const { return FStatisticsButton; }
    // Until set, "Камера" stays disabled.
    void SetCameraWindowFactory(TCameraWindowFactory factory);
    QPushButton *CameraButton() const { return FCameraButton; }
    // The operation log window, shown when a session starts in debug mode.
    void SetOperationLogWindow(QWidget *window) { FOperationLogWindow = window; }

    // The application's handler of errors that reach the event loop.
    static void ShowApplicationError(const std::exception &error);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void ApplyColumns();
    void RestoreLayout();
    void SaveLayout();
    void ShowConnectedLook(bool connected);
    void ApplyGridPanelVisible(bool visible);
    void StartButtonClick();
    void OptionsButtonClick();
    void RelayButtonClick();
    void GridPanelClick(bool checked);
    QWidget *BuildMapPanel(QWidget *parent);
    void WriteMapFiles();
    void StartMap();
    void DrawMarkerPictures(const QList<int> &objectNumbers, bool all);
    void WebBrowserDocumentComplete(bool ok);
    void FillObjectList();
    void ShowMapIndex(int mapIndex);

    std::unique_ptr<TMonitorController> FController;
    QTableView *FGrid = nullptr;
    QWidget *FGridPanel = nullptr;
    QWidget *FMapPanel = nullptr;
    QSplitter *FSplitter = nullptr;
    TChannelProgressBar *FProgressBar = nullptr;
    QLabel *FInfoLabel = nullptr;
    QPushButton *FConnectButton = nullptr;
    QPushButton *FOptionsButton = nullptr;
    QPushButton *FRelayButton = nullptr;
    QPushButton *FStatisticsButton = nullptr;
    QPushButton *FCameraButton = nullptr;
    QCheckBox *FGridPanelBox = nullptr;
    QWidget *FMapToolBar = nullptr;
    QPushButton *FGoogleButton = nullptr;
    QPushButton *FYandexButton = nullptr;
    QComboBox *FObjectBox = nullptr;
    QComboBox *FMapTypeBox = nullptr;
    QCheckBox *FAutoCenterBox = nullptr;
    QPushButton *FLoadTrackButton = nullptr;
    QPushButton *FRedrawMarkersButton = nullptr;
    QPushButton *FClearTrackButton = nullptr;
    QWebEngineView *FWebBrowser = nullptr;
    TWebScriptPage *FScriptPage = nullptr;
    TdmHTTPServer *FHTTPServer = nullptr;
    TOptionsDialogFactory FOptionsDialogFactory;
    TRelayWindowFactory FRelayWindowFactory;
    std::function<bool()> FShutdownPending;
    std::function<void()> FApplicationShutdown;
    TStatisticsWindowFactory FStatisticsWindowFactory;
    TCameraWindowFactory FCameraWindowFactory;
    TStatisticsWindowFactory FDiscreteSensorsWindowFactory;
    QAction *FDiscreteSensorsAction = nullptr;
    QPointer<QWidget> FOperationLogWindow;
    bool FShownOnce = false;
};

} // namespace zemlar
