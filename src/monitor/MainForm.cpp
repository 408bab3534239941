#include "monitor/MainForm.h"

#include "map/folder/MapFolder.h"
#include "map/markers/CarMarkerImage.h"
#include "map/server/TdmHTTPServer.h"
#include "map/web/WebScriptPage.h"
#include "monitor/CellPictures.h"
#include "monitor/ChannelProgressBar.h"
#include "monitor/MonitorController.h"
#include "monitor/MonitorTexts.h"
#include "monitor/OptionsStore.h"
#include "shell/Application.h"
#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/PlaceholderTableView.h"
#include "shell/ScreenCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace zemlar {

namespace {

constexpr int GridPanelDesignHeight = 168;
constexpr int MapPanelMinimumHeight = 150;

class TImageCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        const QVariant image = index.data(TObjectTableModel::ImageRole);
        if (!image.isValid())
            return;
        const QPixmap &pixmap = CellPicture(image.toInt());
        if (pixmap.isNull())
            return;
        const QPoint at = option.rect.center() - QPoint(CellPictureSize / 2 - 1, CellPictureSize / 2 - 1);
        painter->drawPixmap(at, pixmap);
    }
};

// Column captions wider than their column keep their beginning and end in
// an ellipsis ("Зажигание вк…"); the model gives the whole one as tooltip.
// The header's own elide mode does not reach the label in every style, so
// the text is cut here, to the label's width within the section.
class TObjectGridHeader : public QHeaderView {
public:
    explicit TObjectGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        QStyleOptionHeader section = *option;
        section.rect = QRect(0, 0, sectionSize(logicalIndex), height());
        const int width = style()->subElementRect(QStyle::SE_HeaderLabel, &section, this).width();
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, width);
    }
};


QIcon LinkIcon(bool on)
{
    return QIcon(CellPicture(on ? ImageGreen : ImageRed));
}

// Runs a handler of a control; errors go to the application's handler.
template <typename F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &error) {
        TZemlarApplication::HandleError(error);
    } catch (...) {
        TZemlarApplication::HandleError(EException(QStringLiteral("Неизвестная ошибка.")));
    }
}

// The map page: script messages stay quiet unless the options ask for them.
class TMapWebPage : public QWebEnginePage {
public:
    TMapWebPage(std::function<bool()> debugMode, QObject *parent)
        : QWebEnginePage(parent), FDebugMode(std::move(debugMode))
    {
    }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override
    {
        if (level == ErrorMessageLevel && FDebugMode && FDebugMode())
            qWarning("%s:%d: %s", qPrintable(sourceID), lineNumber, qPrintable(message));
    }

private:
    std::function<bool()> FDebugMode;
};


} // namespace

TMainForm::TMainForm(QWidget *parent, TOptionsStore *store)
    : QMainWindow(parent), FController(std::make_unique<TMonitorController>(store))
{
    TZemlarApplication::SetErrorHandler([](const std::exception &error) { ShowApplicationError(error); });
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(texts::MainFormCaption);
    resize(1024, 700);
    BuildControls();

    TMonitorController &c = *FController;
    c.SetMessageBox(&ShowMessageBox);
    c.SetErrorHandler([](const std::exception &error) { TZemlarApplication::HandleError(error); });
    connect(&c, &TMonitorController::busyChanged, this, [](bool busy) {
        if (busy)
            BeginWait();
        else
            EndWait();
    });
    c.Model().SetRowsAddedHook([this](int) {
        FGrid->viewport()->update();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    connect(&c.Model(), &QAbstractItemModel::modelReset, this, [this] { ApplyColumns(); });
    connect(&c, &TMonitorController::connectedLookChanged, this, [this](bool on) { ShowConnectedLook(on); });
    connect(&c, &TMonitorController::infoLineChanged, FInfoLabel, &QLabel::setText);
    connect(&c, &TMonitorController::channelProgressChanged, FProgressBar, &TChannelProgressBar::SetPosition);
    connect(&c, &TMonitorController::channelProgressReset, FProgressBar, &TChannelProgressBar::Reset);
    connect(&c, &TMonitorController::gridPanelVisibleChanged, this, [this](bool visible) {
        const QSignalBlocker block(FGridPanelBox);
        FGridPanelBox->setChecked(visible);
        ApplyGridPanelVisible(visible);
    });
    connect(&c, &TMonitorController::mapIndexChanged, this, [this](int index) { ShowMapIndex(index); });
    connect(&c, &TMonitorController::mapTypeShown, this, [this](int type) {
        const QSignalBlocker block(FMapTypeBox);
        FMapTypeBox->setCurrentIndex(type - 1);
    });
    connect(&c, &TMonitorController::mapToolBarShown, this, [this] {
        FillObjectList();
        FMapToolBar->show();
        FRedrawMarkersButton->setEnabled(true);
        FClearTrackButton->setEnabled(true);
        FLoadTrackButton->setEnabled(FController->HasHistoryRequest());
    });
    connect(&c, &TMonitorController::objectListChanged, this, [this] { FillObjectList(); });
    connect(&c, &TMonitorController::operationLogRequested, this, [this] {
        if (!FOperationLogWindow)
            return;
        FOperationLogWindow->show();
        FOperationLogWindow->raise();
    });
    connect(&c, &TMonitorController::currentObjectShown, this, [this](int index) {
        const QSignalBlocker block(FObjectBox);
        FObjectBox->setCurrentIndex(index);
    });
    ShowConnectedLook(false);
    Guarded([this] { WriteMapFiles(); });
}

TMainForm::~TMainForm()
{
    TZemlarApplication::SetErrorHandler(nullptr);
}

void TMainForm::BuildControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    FSplitter = new QSplitter(Qt::Vertical, central);
    FSplitter->setObjectName(QStringLiteral("Splitter"));
    FSplitter->setChildrenCollapsible(false);

    FGridPanel = new QWidget(FSplitter);
    FGridPanel->setObjectName(QStringLiteral("GridPanel"));
    FGridPanel->setMinimumHeight(GridPanelDesignHeight);
    auto *gridLayout = new QVBoxLayout(FGridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);

    FGrid = new TPlaceholderTableView(texts::EmptyObjectList, FGridPanel);
    FGrid->setObjectName(QStringLiteral("ObjectStateGrid"));
    FGrid->setModel(&FController->Model());
    FGrid->setItemDelegate(new TImageCellDelegate(FGrid));
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->setSelectionMode(QAbstractItemView::NoSelection);
    FGrid->setFocusPolicy(Qt::NoFocus);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(20);
    FGrid->setHorizontalHeader(new TObjectGridHeader(FGrid));
    FGrid->horizontalHeader()->setDefaultSectionSize(90);
    gridLayout->addWidget(FGrid, 1);

    auto *strip = new QWidget(FGridPanel);
    strip->setObjectName(QStringLiteral("InfoPanel"));
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 0, 2, 0);
    FProgressBar = new TChannelProgressBar(strip);
    FProgressBar->setObjectName(QStringLiteral("TestChanelProgressBar"));
    FProgressBar->setFixedSize(150, 16);
    FInfoLabel = new QLabel(strip);
    FInfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    stripLayout->addWidget(FProgressBar);
    stripLayout->addWidget(FInfoLabel, 1);
    gridLayout->addWidget(strip);

    FMapPanel = BuildMapPanel(FSplitter);
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    layout->addWidget(FSplitter, 1);

    auto *bar = new QWidget(central);
    bar->setObjectName(QStringLiteral("BottomPanel"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    const auto button = [bar, barLayout](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::TabFocus);
        barLayout->addWidget(b);
        return b;
    };
    FConnectButton = button("StartButton", texts::ConnectCaption);
    FOptionsButton = button("OptionsButton", texts::OptionsCaption);
    FRelayButton = button("RelayButton", texts::RelayCaption);
    // The player is not part of the program yet.
    button("StartCartoonButton", texts::PlayerCaption)->setEnabled(false);
    FCameraButton = button("CamButton", texts::CameraCaption);
    FCameraButton->setEnabled(false);
    connect(FCameraButton, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            if (FCameraWindowFactory)
                FCameraWindowFactory(this, *FController);
        });
    });
    // Drops down its menu.
    FStatisticsButton = button("StatisticsButton", texts::StatisticsCaption);
    auto *statisticsMenu = new QMenu(FStatisticsButton);
    statisticsMenu->setObjectName(QStringLiteral("StatisticsPopupMenu"));
    QAction *generalStatistics = statisticsMenu->addAction(texts::GeneralStatisticsCaption);
    generalStatistics->setObjectName(QStringLiteral("GeneralStatisticsAction"));
    FDiscreteSensorsAction = statisticsMenu->addAction(texts::DiscreteSensorsReportCaption);
    FDiscreteSensorsAction->setObjectName(QStringLiteral("DiscreteSensorsReportAction"));
    FDiscreteSensorsAction->setEnabled(false);
    connect(FDiscreteSensorsAction, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (FDiscreteSensorsWindowFactory)
                FDiscreteSensorsWindowFactory(this, *FController);
        });
    });
    FStatisticsButton->setMenu(statisticsMenu);
    FStatisticsButton->setEnabled(false);
    connect(generalStatistics, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (FStatisticsWindowFactory)
                FStatisticsWindowFactory(this, *FController);
        });
    });
    // Enabled once the map is started, when there is a history request.
    FLoadTrackButton = button("LoadTrackButton", texts::LoadTrackCaption);
    FLoadTrackButton->setEnabled(false);
    button("AboutButton", texts::AboutCaption)->setEnabled(false);
    // Enabled once the map is started.
    FRedrawMarkersButton = button("RedrawMarkersButton", texts::RedrawMarkersCaption);
    FClearTrackButton = button("ClearTrackButton", texts::ClearTrackCaption);
    FRedrawMarkersButton->setEnabled(false);
    FClearTrackButton->setEnabled(false);
    barLayout->addStretch(1);
    FGridPanelBox = new QCheckBox(texts::GridPanelCaption, bar);
    FGridPanelBox->setObjectName(QStringLiteral("CBGridPanel"));
    FGridPanelBox->setChecked(true);
    barLayout->addWidget(FGridPanelBox);
    layout->addWidget(bar);
    setCentralWidget(central);

    FOptionsButton->setEnabled(false);
    FRelayButton->setEnabled(false);
    connect(FConnectButton, &QPushButton::clicked, this, [this] { Guarded([this] { StartButtonClick(); }); });
    connect(FOptionsButton, &QPushButton::clicked, this, [this] { Guarded([this] { OptionsButtonClick(); }); });
    connect(FRelayButton, &QPushButton::clicked, this, [this] { Guarded([this] { RelayButtonClick(); }); });
    connect(FGridPanelBox, &QCheckBox::toggled, this,
            [this](bool checked) { Guarded([this, checked] { GridPanelClick(checked); }); });
    connect(FRedrawMarkersButton, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            const TBusyCursorScope wait;
            FController->ShowAllCarMarkers();
        });
    });
    connect(FClearTrackButton, &QPushButton::clicked, this, [this] { Guarded([this] { FController->ClearTrack(); }); });
    // The loader's window shows its own hourglass while it loads; the
    // controller asks for one while it builds and draws.
    connect(FLoadTrackButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { FController->LoadTrackButtonClick(); }); });
    ApplyColumns();
}

QWidget *TMainForm::BuildMapPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("MapPanel"));
    panel->setMinimumHeight(MapPanelMinimumHeight);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    FMapToolBar = new QWidget(panel);
    FMapToolBar->setObjectName(QStringLiteral("MapToolBar"));
    auto *bar = new QHBoxLayout(FMapToolBar);
    bar->setContentsMargins(2, 0, 2, 0);
    FObjectBox = new QComboBox(FMapToolBar);
    FObjectBox->setObjectName(QStringLiteral("CurrentObjectComboBox"));
    FObjectBox->setMinimumWidth(200);
    FMapTypeBox = new QComboBox(FMapToolBar);
    FMapTypeBox->setObjectName(QStringLiteral("cxCBMapType"));
    for (const QString &caption : texts::MapTypeCaptions)
        FMapTypeBox->addItem(caption);
    FGoogleButton = new QPushButton(texts::GoogleCaption, FMapToolBar);
    FGoogleButton->setObjectName(QStringLiteral("GoogleButton"));
    FYandexButton = new QPushButton(texts::YandexCaption, FMapToolBar);
    FYandexButton->setObjectName(QStringLiteral("YandexButton"));
    auto *rebound = new QPushButton(texts::MapReboundCaption, FMapToolBar);
    rebound->setObjectName(QStringLiteral("MapReboundButton"));
    FAutoCenterBox = new QCheckBox(texts::AutoCenterCaption, FMapToolBar);
    FAutoCenterBox->setObjectName(QStringLiteral("AutoCenterCheckBox"));
    bar->addWidget(FObjectBox);
    bar->addWidget(FMapTypeBox);
    bar->addWidget(FGoogleButton);
    bar->addWidget(FYandexButton);
    bar->addWidget(rebound);
    bar->addWidget(FAutoCenterBox);
    bar->addStretch(1);
    FMapToolBar->hide();
    ShowMapIndex(0);
    layout->addWidget(FMapToolBar);

    FWebBrowser = new QWebEngineView(panel);
    FWebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    FWebBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(FWebBrowser, 1);

    // Only the user's own choices reach the handlers; code sets the lists
    // with their signals blocked.
    connect(FObjectBox, &QComboBox::activated, this, [this](int index) {
        Guarded([this, index] {
            FAutoCenterBox->setFocus();
            const TBusyCursorScope wait;
            FController->ChangeCurrentObject(index);
        });
    });
    connect(FMapTypeBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { Guarded([this, index] { FController->SelectMapType(index + 1); }); });
    connect(FGoogleButton, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            const TBusyCursorScope wait;
            FController->LoadMaps(0);
        });
    });
    connect(FYandexButton, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            const TBusyCursorScope wait;
            FController->LoadMaps(1);
        });
    });
    connect(rebound, &QPushButton::clicked, this, [this] { Guarded([this] { FController->MapRebound(); }); });
    connect(FAutoCenterBox, &QCheckBox::toggled, this,
            [this](bool on) { Guarded([this, on] { FController->SetAutoCenter(on); }); });
    return panel;
}

QString TMainForm::MapsFolder() const
{
    return zemlar::MapsFolder(FController->ApplicationDataFolder());
}

void TMainForm::WriteMapFiles()
{
    const QString folder = FController->ApplicationDataFolder();
    if (folder.isEmpty())
        throw EWebMapError(QStringLiteral("Нет папки данных приложения"));
    WriteMapFolder(folder, FController->Store().ReadMapSettings());
}

void TMainForm::StartMap()
{
    TMonitorController &c = *FController;
    auto *page = new TMapWebPage([this] { return FController->ApplicationOptions().DebugMode; }, FWebBrowser);
    FWebBrowser->setPage(page);
    FScriptPage = new TWebScriptPage(page, &c.JavaScripts(), this);
    c.JavaScripts().Init(quintptr(effectiveWinId()), FScriptPage);
    connect(FScriptPage, &TWebScriptPage::DocumentComplete, this,
            [this](bool ok) { Guarded([this, ok] { WebBrowserDocumentComplete(ok); }); });
    c.SetMapHost({[this](const QString &url) { FScriptPage->Load(QUrl(url)); },
                  [this](const QList<int> &numbers, bool all) { DrawMarkerPictures(numbers, all); }});
    {
        const QSignalBlocker block(FAutoCenterBox);
        FAutoCenterBox->setChecked(c.RestoreAutoCenter());
    }

    FHTTPServer = new TdmHTTPServer(this);
    const int port = FHTTPServer->StartOnFreePort(MapsFolder(), [](const QString &text) {
        ShowMessageBox(text, texts::HttpServerErrorCaption, qmbkInformation, false, 0, 0, qmbdbButton1, qmbbOK);
    });
    c.SetWebServerPort(port);
}

void TMainForm::DrawMarkerPictures(const QList<int> &objectNumbers, bool all)
{
    if (all)
        MakeAllCarMarkerImages(MapsFolder(), objectNumbers);
    else
        UpdateCarMarkerImages(MapsFolder(), objectNumbers);
}

void TMainForm::WebBrowserDocumentComplete(bool ok)
{
    if (!ok || !FWebBrowser->page())
        return;
    // No scroll bars around the map. A page asked for meanwhile may have
    // replaced the document; what the script met then is not this page's fault.
    const QUrl requested = FScriptPage->RequestedUrl();
    const QString address = FWebBrowser->url().adjusted(QUrl::RemoveQuery).toString();
    FWebBrowser->page()->runJavaScript(
        QStringLiteral("(function(){try{document.body.style.overflowX='hidden';"
                       "document.body.style.overflowY='hidden';return null;}"
                       "catch(e){return String((e&&e.message)||e);}})()"),
        [address, requested, page = QPointer<TWebScriptPage>(FScriptPage)](const QVariant &result) {
            if (!result.isValid() || result.isNull() || !page || page->RequestedUrl() != requested)
                return;
            ShowMessageBox(texts::PageLoadErrorText + u'"' + address + QStringLiteral("\":\r\n") + result.toString(),
                           texts::PageLoadErrorCaption, qmbkError, false, 0, 0, qmbdbButton1, qmbbOK);
        });
}

void TMainForm::FillObjectList()
{
    const QSignalBlocker block(FObjectBox);
    FObjectBox->clear();
    const TApplicationOptions &o = FController->ApplicationOptions();
    const int amount = std::clamp(int(o.ObjectAmount), 0, MaxObjectAmount);
    for (int i = 0; i < amount; ++i)
        FObjectBox->addItem(QString::number(o.ObjectNumber[size_t(i)]));
    FObjectBox->setCurrentIndex(o.CurrentObjectIndex);
}

void TMainForm::ShowMapIndex(int mapIndex)
{
    // The button of the map on show is the hidden one.
    FGoogleButton->setVisible(mapIndex != 0);
    FYandexButton->setVisible(mapIndex == 0);
}

void TMainForm::SetOptionsDialogFactory(TOptionsDialogFactory factory)
{
    FOptionsDialogFactory = std::move(factory);
    FOptionsButton->setEnabled(bool(FOptionsDialogFactory));
}

void TMainForm::SetRelayWindowFactory(TRelayWindowFactory factory)
{
    FRelayWindowFactory = std::move(factory);
    FRelayButton->setEnabled(bool(FRelayWindowFactory));
}

void TMainForm::SetCameraWindowFactory(TCameraWindowFactory factory)
{
    FCameraWindowFactory = std::move(factory);
    FCameraButton->setEnabled(bool(FCameraWindowFactory));
}

void TMainForm::SetStatisticsWindowFactory(TStatisticsWindowFactory factory)
{
    FStatisticsWindowFactory = std::move(factory);
    FStatisticsButton->setEnabled(bool(FStatisticsWindowFactory));
}

void TMainForm::SetDiscreteSensorsWindowFactory(TStatisticsWindowFactory factory)
{
    FDiscreteSensorsWindowFactory = std::move(factory);
    FDiscreteSensorsAction->setEnabled(bool(FDiscreteSensorsWindowFactory));
}

void TMainForm::ApplyColumns()
{
    const TObjectTableModel &model = FController->Model();
    for (int c = 0; c < ObjectColumnCount; ++c)
        FGrid->setColumnHidden(c, !model.IsColumnVisible(c));
}

void TMainForm::ShowConnectedLook(bool connected)
{
    FConnectButton->setText(connected ? texts::DisconnectCaption : texts::ConnectCaption);
    FConnectButton->setIcon(LinkIcon(connected));
}

void TMainForm::ApplyGridPanelVisible(bool visible)
{
    FGridPanel->setVisible(visible);
}

void TMainForm::StartButtonClick()
{
    const TBusyCursorScope wait;
    if (FController->IsConnectedLook())
        FController->Disconnect();
    else
        FController->Connect();
}

void TMainForm::OptionsButtonClick()
{
    if (!FOptionsDialogFactory)
        return;
    FController->RunOptions([this] { return FOptionsDialogFactory(this); });
}

void TMainForm::RelayButtonClick()
{
    if (FRelayWindowFactory)
        FRelayWindowFactory(this, *FController);
}

void TMainForm::GridPanelClick(bool checked)
{
    ApplyGridPanelVisible(checked);
    FController->Store().WriteGridPanelVisible(checked);
}

void TMainForm::RestoreLayout()
{
    TWindowLayout current;
    const QScreen *screen = this->screen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 700);
    current.Bounds = CenteredRect(size(), workArea);
    current.GridPanelHeight = GridPanelDesignHeight;
    const TWindowLayout layout = FController->Store().RestoreWindowState(current);
    if (screen)
        setMaximumHeight(screen->size().height() + style()->pixelMetric(QStyle::PM_TitleBarHeight));
    setGeometry(layout.Bounds);
    const int gridHeight = std::max(layout.GridPanelHeight, GridPanelDesignHeight);
    FSplitter->setSizes({gridHeight, std::max(FSplitter->height() - gridHeight, MapPanelMinimumHeight)});
    if (layout.IsMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::SaveLayout()
{
    TWindowLayout layout;
    layout.IsMaximized = isMaximized();
    layout.Bounds = isMaximized() ? normalGeometry() : geometry();
    layout.GridPanelHeight = FGridPanel->height();
    layout.GridPanelVisible = FGridPanelBox->isChecked();
    FController->Store().SaveWindowState(layout);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    Guarded([this] { RestoreLayout(); });
    Guarded([this] { FController->HandOverConnectionParams(); });
    Guarded([this] { StartMap(); });
    // Connect (or start the demo) as soon as the window appears.
    QTimer::singleShot(0, FConnectButton, &QPushButton::click);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    Guarded([this] {
        FController->Shutdown();
        SaveLayout();
    });
    QMainWindow::closeEvent(event);
    if (FShutdownPending && FShutdownPending()) {
        // Its questions appear without the main window.
        showMinimized();
        hide();
        Guarded([this] { FApplicationShutdown(); });
    }
}

void TMainForm::SetApplicationShutdown(std::function<bool()> pending, std::function<void()> shutdown)
{
    FShutdownPending = std::move(pending);
    FApplicationShutdown = std::move(shutdown);
}

void TMainForm::ShowApplicationError(const std::exception &error)
{
    const TApplicationErrorDisplay display = DescribeApplicationError(error);
    if (display.IsInformation)
        ShowInfoBox(display.Text);
    else
        ShowErrorBox(display.Text, 0, 3000);
}

} // namespace zemlar
