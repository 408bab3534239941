/*
 * Builds the camera window around a shared TCameraController: two list views show its online and
 * archive tables through TPhotoCardModel, beside a preview with info text and a navigator, object
 * and camera check lists, archive date and time choices and a log of the controller's messages.
 * The constructor connects the controller's signals to the log, the wait cursor and an error box,
 * and gives it a progress runner that runs work under a splash form; the destructor removes that
 * runner since it captures this form. Each show refills the lists from the application options,
 * and FFilling mutes the list handlers during bulk changes. Choices, splitter sizes and the views'
 * layout go to and come from the form store.
 */
#include "monitor/camera/CameraForm.h"

#include "monitor/camera/CameraTexts.h"
#include "monitor/camera/PhotoCardModel.h"
#include "shell/Application.h"
#include "shell/FormStoredValues.h"
#include "shell/MessageBox.h"
#include "shell/SplashForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zemlar {

namespace {

// Passes any std::exception to the application's handler, so a failing action does not leave the
// Qt slot by a throw.
template <typename F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &error) {
        TZemlarApplication::HandleError(error);
    }
}

// A float of the store: "." as the decimal separator.
QString FloatText(double value)
{
    // 17 significant digits let a double read back unchanged, and QString::number always writes
    // "." as the separator, e.g. 0.5 gives "0.5".
    return QString::number(value, 'g', 17);
}

// On a missing or unparsable entry value is left as it was and false is returned; ReadStored
// reuses one variable across reads, so it relies on that result.
bool ReadFloat(const TFormStoredValues &values, const QString &path, double &value)
{
    QString text;
    if (!values.ReadString(path, text))
        return false;
    bool ok = false;
    const double read = text.toDouble(&ok);
    if (ok)
        value = read;
    return ok;
}

TDateTime TimeValue(const QTime &time)
{
    // A time becomes its fraction of a day, e.g. 12:00 gives 43200000/86400000 = 0.5.
    return time.msecsSinceStartOfDay() / 86400000.0;
}

QTime TimeOf(double value)
{
    // Only the fractional part is used, rounded to milliseconds, e.g. 1.75 gives 0.75, 64800000
    // ms, 18:00; the cap keeps a fraction that rounds to a full day at 23:59:59.999.
    const int ms = int(std::llround(std::clamp(value - std::floor(value), 0.0, 1.0) * 86400000.0));
    return QTime::fromMSecsSinceStartOfDay(std::min(ms, 86399999));
}

QListView *CardView(QWidget *parent, const char *name)
{
    auto *view = new QListView(parent);
    view->setObjectName(QLatin1String(name));
    view->setViewMode(QListView::ListMode);
    view->setIconSize(QSize(TPhotoCardModel::ThumbnailSize, TPhotoCardModel::ThumbnailSize));
    view->setSpacing(4);
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    return view;
}

} // namespace

TFormZemlarExpertCamera::TFormZemlarExpertCamera(TCameraController &camera, TOptionsSource options, QWidget *parent,
                                                 TZemlarExpertStore *store)
    : TFormZemlarExpert(parent, store), FCamera(camera), FOptions(std::move(options))
{
    setWindowTitle(texts::CameraFormCaption);
    setWindowFlags(Qt::Window);
    setModal(false);
    resize(1000, 500);
    setWindowState(Qt::WindowMaximized);
    BuildControls();
    // The built-in layout of the views is taken before ReadStored can change it, so InitStored can
    // return to it.
    FViewDefaults = ViewsLayout();

    connect(&FCamera, &TCameraController::messageAdded, this, &TFormZemlarExpertCamera::AddLogLine);
    connect(&FCamera, &TCameraController::busyChanged, this, [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(&FCamera, &TCameraController::progressFailed, this, [](const QString &text) { ShowErrorBox(text); });
    FCamera.SetProgressRunner([this](const std::function<void(ISplashProgress &)> &operation) {
        QString error;
        RunWithSplash(SplashFormClass<TFormZemlarExpertSplash>(), this, error,
                      [&operation](TFormZemlarExpertSplash &splash) { operation(splash); });
        return error;
    });

    // Defaults are set first and stored values then overwrite those that are present.
    InitStored();
    ReadStored();
    UpdateArchiveCaption();
    UpdateActions();
}

TFormZemlarExpertCamera::~TFormZemlarExpertCamera()
{
    // The runner captures this form, so the controller drops it before the form goes.
    FCamera.SetProgressRunner({});
    if (AutoWriteStored() && Store())
        WriteStored();
}

void TFormZemlarExpertCamera::BuildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    cxSplitterLeft = new QSplitter(Qt::Horizontal, this);
    cxSplitterLeft->setObjectName(QStringLiteral("cxSplitterLeft"));
    layout->addWidget(cxSplitterLeft);

    // Left: the two photo lists.
    PanelLeft = new QWidget(cxSplitterLeft);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    auto *leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    cxPCShots = new QTabWidget(PanelLeft);
    cxPCShots->setObjectName(QStringLiteral("cxPCShots"));
    cxGShotsOnline = CardView(cxPCShots, "cxGShotsOnline");
    cxGShotsOffline = CardView(cxPCShots, "cxGShotsOffline");
    FOnlineModel = new TPhotoCardModel(&FCamera.Online(), this);
    FOfflineModel = new TPhotoCardModel(&FCamera.Offline(), this);
    cxGShotsOnline->setModel(FOnlineModel);
    cxGShotsOffline->setModel(FOfflineModel);
    cxPCShots->addTab(cxGShotsOnline, texts::CameraOnlinePage);
    cxPCShots->addTab(cxGShotsOffline, texts::CameraArchivePage);
    leftLayout->addWidget(cxPCShots);

    // Right: choices on top, preview and messages below.
    SplitterRight = new QSplitter(Qt::Vertical, cxSplitterLeft);
    SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
    PanelMainTopTop = new QWidget(SplitterRight);
    PanelMainTopTop->setObjectName(QStringLiteral("PanelMainTopTop"));
    auto *top = new QHBoxLayout(PanelMainTopTop);
    top->setContentsMargins(2, 2, 2, 2);

    auto *objectsColumn = new QVBoxLayout;
    BtnOperations = new QToolButton(PanelMainTopTop);
    BtnOperations->setObjectName(QStringLiteral("BtnOperations"));
    BtnOperations->setText(texts::CameraOperations);
    BtnOperations->setPopupMode(QToolButton::InstantPopup);
    BtnOperations->setToolButtonStyle(Qt::ToolButtonTextOnly);
    objectsColumn->addWidget(BtnOperations);
    auto *current = new QHBoxLayout;
    current->addWidget(new QLabel(texts::CameraCurrentObject, PanelMainTopTop));
    LCurrentObject = new QLabel(PanelMainTopTop);
    LCurrentObject->setObjectName(QStringLiteral("LCurrentObject"));
    QFont bold = LCurrentObject->font();
    bold.setBold(true);
    LCurrentObject->setFont(bold);
    current->addWidget(LCurrentObject, 1);
    objectsColumn->addLayout(current);
    CLBObjects = new QListWidget(PanelMainTopTop);
    CLBObjects->setObjectName(QStringLiteral("CLBObjects"));
    objectsColumn->addWidget(CLBObjects);
    top->addLayout(objectsColumn, 1);

    CLBCameras = new QListWidget(PanelMainTopTop);
    CLBCameras->setObjectName(QStringLiteral("CLBCameras"));
    // Each camera item holds its number under Qt::UserRole, which CheckedNumbers reads back; all
    // start checked.
    for (int k = MinCameraNumber; k <= MaxCameraNumber; ++k) {
        auto *item = new QListWidgetItem(QString::number(k), CLBCameras);
        item->setData(Qt::UserRole, k);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    top->addWidget(CLBCameras, 1);

    GBArchive = new QGroupBox(PanelMainTopTop);
    GBArchive->setObjectName(QStringLiteral("GBArchive"));
    auto *grid = new QGridLayout(GBArchive);
    cxDEDateBeg = new QDateEdit(QDate::currentDate(), GBArchive);
    cxDEDateBeg->setObjectName(QStringLiteral("cxDEDateBeg"));
    cxDEDateEnd = new QDateEdit(QDate::currentDate(), GBArchive);
    cxDEDateEnd->setObjectName(QStringLiteral("cxDEDateEnd"));
    for (QDateEdit *edit : {cxDEDateBeg, cxDEDateEnd}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setCalendarPopup(true);
    }
    cxTETimeBeg = new QTimeEdit(QTime(0, 0), GBArchive);
    cxTETimeBeg->setObjectName(QStringLiteral("cxTETimeBeg"));
    // The end time defaults to the last millisecond of the day so an unchanged range covers whole
    // days.
    cxTETimeEnd = new QTimeEdit(QTime(23, 59, 59, 999), GBArchive);
    cxTETimeEnd->setObjectName(QStringLiteral("cxTETimeEnd"));
    for (QTimeEdit *edit : {cxTETimeBeg, cxTETimeEnd})
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    CBTimeBeg = new QCheckBox(texts::CameraTimeBeg, GBArchive);
    CBTimeBeg->setObjectName(QStringLiteral("CBTimeBeg"));
    CBTimeEnd = new QCheckBox(texts::CameraTimeEnd, GBArchive);
    CBTimeEnd->setObjectName(QStringLiteral("CBTimeEnd"));
    CBDownloadEnabled = new QCheckBox(texts::CameraDownloadEnabled, GBArchive);
    CBDownloadEnabled->setObjectName(QStringLiteral("CBDownloadEnabled"));
    CBLoadAndAppend = new QCheckBox(texts::CameraLoadAndAppend, GBArchive);
    CBLoadAndAppend->setObjectName(QStringLiteral("CBLoadAndAppend"));
    for (QCheckBox *box : {CBTimeBeg, CBTimeEnd, CBDownloadEnabled, CBLoadAndAppend})
        box->setChecked(true);
    BtnLoadArchive = new QToolButton(GBArchive);
    BtnLoadArchive->setObjectName(QStringLiteral("BtnLoadArchive"));
    grid->addWidget(new QLabel(texts::CameraDateBeg, GBArchive), 0, 0);
    grid->addWidget(cxDEDateBeg, 0, 1);
    grid->addWidget(CBTimeBeg, 0, 2);
    grid->addWidget(cxTETimeBeg, 0, 3);
    grid->addWidget(new QLabel(texts::CameraDateEnd, GBArchive), 1, 0);
    grid->addWidget(cxDEDateEnd, 1, 1);
    grid->addWidget(CBTimeEnd, 1, 2);
    grid->addWidget(cxTETimeEnd, 1, 3);
    grid->addWidget(CBDownloadEnabled, 2, 0, 1, 2);
    grid->addWidget(CBLoadAndAppend, 2, 2, 1, 2);
    grid->addWidget(BtnLoadArchive, 3, 0, 1, 4);
    grid->setRowStretch(4, 1);
    top->addWidget(GBArchive, 2);

    // Preview with its info box and navigator.
    auto *bottom = new QSplitter(Qt::Vertical, SplitterRight);
    auto *previewPanel = new QWidget(bottom);
    auto *previewLayout = new QHBoxLayout(previewPanel);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    ImagePreview = new QLabel(previewPanel);
    ImagePreview->setObjectName(QStringLiteral("ImagePreview"));
    ImagePreview->setAlignment(Qt::AlignCenter);
    ImagePreview->setMinimumSize(160, 120);
    // Ignored size policy keeps the pixmap from driving the label's size; the layout sets it and
    // ShowPreview scales into it.
    ImagePreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ImagePreview->setStyleSheet(QStringLiteral("background: #202020;"));
    previewLayout->addWidget(ImagePreview, 1);
    auto *infoColumn = new QVBoxLayout;
    cxCBStretch = new QCheckBox(texts::CameraStretch, previewPanel);
    cxCBStretch->setObjectName(QStringLiteral("cxCBStretch"));
    cxCBStretch->setChecked(true);
    infoColumn->addWidget(cxCBStretch);
    LInfo = new QLabel(previewPanel);
    LInfo->setObjectName(QStringLiteral("LInfo"));
    LInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LInfo->setMinimumWidth(180);
    infoColumn->addWidget(LInfo, 1);
    auto *navigator = new QHBoxLayout;
    BtnPrior = new QToolButton(previewPanel);
    BtnPrior->setObjectName(QStringLiteral("BtnPrior"));
    BtnPrior->setArrowType(Qt::LeftArrow);
    BtnNext = new QToolButton(previewPanel);
    BtnNext->setObjectName(QStringLiteral("BtnNext"));
    BtnNext->setArrowType(Qt::RightArrow);
    navigator->addWidget(BtnPrior);
    navigator->addWidget(BtnNext);
    navigator->addStretch(1);
    infoColumn->addLayout(navigator);
    previewLayout->addLayout(infoColumn);
    RELog = new QTextEdit(bottom);
    RELog->setObjectName(QStringLiteral("RELog"));
    RELog->setReadOnly(true);
    RELog->setStyleSheet(QStringLiteral("QTextEdit { background: #e0e0e0; }"));
    bottom->setStretchFactor(0, 3);
    bottom->setStretchFactor(1, 1);
    SplitterRight->setStretchFactor(1, 1);
    cxSplitterLeft->setStretchFactor(1, 1);

    // The menus.
    PMOperations = new QMenu(BtnOperations);
    PMOperations->setObjectName(QStringLiteral("PMOperations"));
    PMTakePhoto = PMOperations->addMenu(texts::CameraTakePhoto);
    PMTakePhoto->setObjectName(QStringLiteral("PMTakePhoto"));
    ALoadArchive = PMOperations->addAction(texts::CameraLoadArchive);
    ALoadArchive->setObjectName(QStringLiteral("ALoadArchive"));
    PMOperations->addSeparator();
    AClearOnline = PMOperations->addAction(texts::CameraClearOnline);
    AClearOffline = PMOperations->addAction(texts::CameraClearArchive);
    AClearPreview = PMOperations->addAction(texts::CameraClearPreview);
    PMOperations->addSeparator();
    AResetDates = PMOperations->addAction(texts::CameraResetDates);
    BtnOperations->setMenu(PMOperations);
    BtnLoadArchive->setDefaultAction(ALoadArchive);
    BtnLoadArchive->setText(texts::CameraLoadArchiveButton);
    BtnLoadArchive->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The actions' enabled states are recomputed each time the menu opens.
    connect(PMOperations, &QMenu::aboutToShow, this, &TFormZemlarExpertCamera::UpdateActions);
    connect(ALoadArchive, &QAction::triggered, this, [this] { Guarded([this] { LoadArchive(); }); });
    // Emptying a table also clears the preview, which may show one of its records.
    connect(AClearOnline, &QAction::triggered, this, [this] {
        FCamera.Online().Empty(true);
        ClearPreview();
        UpdateActions();
    });
    connect(AClearOffline, &QAction::triggered, this, [this] {
        FCamera.Offline().Empty(true);
        ClearPreview();
        UpdateActions();
    });
    connect(AClearPreview, &QAction::triggered, this, [this] {
        ClearPreview();
        UpdateActions();
    });
    connect(AResetDates, &QAction::triggered, this, &TFormZemlarExpertCamera::ResetDates);
    for (QListWidget *list : {CLBObjects, CLBCameras}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        auto *popup = new QMenu(list);
        popup->setObjectName(list->objectName() + QStringLiteral("Popup"));
        QAction *all = popup->addAction(texts::CameraCheckAll);
        QAction *none = popup->addAction(texts::CameraUncheckAll);
        connect(all, &QAction::triggered, this, [this, list] { SetAllChecked(list, true); });
        connect(none, &QAction::triggered, this, [this, list] { SetAllChecked(list, false); });
        // The context menu offers "check all" only while something is unchecked and "uncheck all"
        // only while something is checked.
        connect(list, &QWidget::customContextMenuRequested, this, [this, list, popup, all, none](const QPoint &at) {
            const QList<int> checked = CheckedNumbers(list);
            all->setEnabled(checked.size() < list->count());
            none->setEnabled(!checked.isEmpty());
            popup->popup(list->viewport()->mapToGlobal(at));
        });
        // itemChanged fires for check changes; the caption and actions follow a user's click,
        // while bulk changes set FFilling and update once afterwards.
        connect(list, &QListWidget::itemChanged, this, [this] {
            if (FFilling)
                return;
            UpdateArchiveCaption();
            UpdateActions();
        });
    }
    connect(CLBObjects, &QListWidget::currentRowChanged, this, [this] {
        if (FFilling)
            return;
        // The controller's selection follows the current row, so its ticket messages and photo
        // fetches follow the object shown here.
        FCamera.SetSelectedObject(SelectedObjectNumber());
        LCurrentObject->setText(SelectedObjectNumber() >= 0 ? QString::number(SelectedObjectNumber()) : QString());
        UpdateActions();
    });
    for (QDateEdit *edit : {cxDEDateBeg, cxDEDateEnd})
        connect(edit, &QDateEdit::dateChanged, this, &TFormZemlarExpertCamera::UpdateActions);
    for (QTimeEdit *edit : {cxTETimeBeg, cxTETimeEnd})
        connect(edit, &QTimeEdit::timeChanged, this, &TFormZemlarExpertCamera::UpdateActions);
    // Each time edit is usable only while its box is checked.
    connect(CBTimeBeg, &QCheckBox::toggled, cxTETimeBeg, &QWidget::setEnabled);
    connect(CBTimeEnd, &QCheckBox::toggled, cxTETimeEnd, &QWidget::setEnabled);
    for (QCheckBox *box : {CBTimeBeg, CBTimeEnd})
        connect(box, &QCheckBox::toggled, this, &TFormZemlarExpertCamera::UpdateActions);
    connect(cxCBStretch, &QCheckBox::toggled, this, &TFormZemlarExpertCamera::ShowPreview);

    for (QListView *view : {cxGShotsOnline, cxGShotsOffline}) {
        // Both views report here; ShowRecord ignores the one on the hidden tab.
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex &index) { ShowRecord(view, index); });
    }
    connect(cxPCShots, &QTabWidget::currentChanged, this, [this] {
        QListView *view = ActiveView();
        ShowRecord(view, view->currentIndex());
    });
    const auto step = [this](int delta) {
        QListView *view = ActiveView();
        const int rows = view->model()->rowCount();
        if (rows == 0)
            return;
        // The step is clamped to the list, e.g. Prior on row 0 stays on row 0, and Next with no
        // current row (-1) goes to row 0.
        const int row = std::clamp(view->currentIndex().row() + delta, 0, rows - 1);
        view->setCurrentIndex(view->model()->index(row, 0));
    };
    connect(BtnPrior, &QToolButton::clicked, this, [step] { step(-1); });
    connect(BtnNext, &QToolButton::clicked, this, [step] { step(1); });
    // A photo that arrived is shown at once.
    connect(FOnlineModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int, int last) {
        // A new online record becomes current only while the online tab is shown.
        if (cxPCShots->currentWidget() == cxGShotsOnline)
            cxGShotsOnline->setCurrentIndex(FOnlineModel->index(last, 0));
    });
}

void TFormZemlarExpertCamera::showEvent(QShowEvent *event)
{
    TFormZemlarExpert::showEvent(event);
    FillLists();
    UpdateArchiveCaption();
    UpdateActions();
}

void TFormZemlarExpertCamera::resizeEvent(QResizeEvent *event)
{
    TFormZemlarExpert::resizeEvent(event);
    // Splitters are placed once, on the first resize after the window is visible, so later resizes
    // keep the user's sizes; e.g. width 1000 with nothing stored gives a 300 px left panel and 700
    // px for the rest.
    if (!FSplitterPlaced && isVisible()) {
        // The left panel takes 30 % of the width unless a width was stored.
        const int left = PanelLeft->property("storedWidth").isValid() ? PanelLeft->property("storedWidth").toInt()
                                                                       : width() * 3 / 10;
        cxSplitterLeft->setSizes({left, std::max(width() - left, 1)});
        const QVariant topHeight = PanelMainTopTop->property("storedHeight");
        if (topHeight.isValid())
            SplitterRight->setSizes({topHeight.toInt(), std::max(SplitterRight->height() - topHeight.toInt(), 1)});
        FSplitterPlaced = true;
    }
    // Each resize rescales the preview to the label's new size.
    ShowPreview();
}

void TFormZemlarExpertCamera::FillLists()
{
    FFilling = true;
    const TApplicationOptions &options = FOptions();
    // Checks made before the refill are kept for numbers that are still listed.
    const QList<int> checked = CheckedNumbers(CLBObjects);
    QList<int> numbers;
    // Numbers are deduplicated and sorted, e.g. object numbers 7, 3, 7 give the list 3, 7.
    for (int i = 0; i < std::clamp(options.ObjectAmount, 0, MaxObjectAmount); ++i)
        if (!numbers.contains(options.ObjectNumber[i]))
            numbers << options.ObjectNumber[i];
    std::sort(numbers.begin(), numbers.end());
    const int index = options.CurrentObjectIndex;
    const int current = index >= 0 && index < options.ObjectAmount ? options.ObjectNumber[index] : -1;
    CLBObjects->clear();
    for (int number : numbers) {
        auto *item = new QListWidgetItem(QString::number(number), CLBObjects);
        item->setData(Qt::UserRole, number);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The current object is always checked as well as made current.
        item->setCheckState(number == current || checked.contains(number) ? Qt::Checked : Qt::Unchecked);
        if (number == current)
            CLBObjects->setCurrentItem(item);
    }

    // The camera menu is cleared and rebuilt on each fill, one action per camera and one for all
    // cameras, so every show leaves a single set of items.
    PMTakePhoto->clear();
    for (int k = MinCameraNumber; k <= MaxCameraNumber; ++k) {
        QAction *item = PMTakePhoto->addAction(texts::CameraItem.arg(k));
        item->setObjectName(QStringLiteral("ATakePhoto%1").arg(k));
        connect(item, &QAction::triggered, this, [this, k] { Guarded([this, k] { FCamera.RequestPhoto(k); }); });
    }
    PMTakePhoto->addSeparator();
    QAction *all = PMTakePhoto->addAction(texts::CameraMassShot);
    all->setObjectName(QStringLiteral("ATakePhoto0"));
    connect(all, &QAction::triggered, this, [this] { Guarded([this] { FCamera.RequestPhoto(AllCameras); }); });
    FFilling = false;

    // The currentRowChanged handler was muted while filling, so the selection is pushed to the
    // controller and label here.
    FCamera.SetSelectedObject(SelectedObjectNumber());
    LCurrentObject->setText(SelectedObjectNumber() >= 0 ? QString::number(SelectedObjectNumber()) : QString());
}

int TFormZemlarExpertCamera::SelectedObjectNumber() const
{
    const QListWidgetItem *item = CLBObjects->currentItem();
    // -1 means no current item.
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

QList<int> TFormZemlarExpertCamera::CheckedNumbers(const QListWidget *list) const
{
    QList<int> numbers;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            numbers << list->item(i)->data(Qt::UserRole).toInt();
    return numbers;
}

// All items change under FFilling, then the caption and actions update once instead of once per
// item.
void TFormZemlarExpertCamera::SetAllChecked(QListWidget *list, bool checked)
{
    FFilling = true;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    FFilling = false;
    UpdateArchiveCaption();
    UpdateActions();
}

QString TFormZemlarExpertCamera::ArchiveCaption() const
{
    // The caption gets checked objects, listed objects, checked cameras and listed cameras, in
    // that order.
    return texts::ArchiveGroupCaption.arg(CheckedNumbers(CLBObjects).size())
        .arg(CLBObjects->count())
        .arg(CheckedNumbers(CLBCameras).size())
        .arg(CLBCameras->count());
}

void TFormZemlarExpertCamera::UpdateArchiveCaption()
{
    GBArchive->setTitle(ArchiveCaption());
}

void TFormZemlarExpertCamera::UpdateActions()
{
    const bool selected = SelectedObjectNumber() >= 0;
    // An unchecked time box means the start or end of that day, e.g. one day with the begin at
    // 10:00 checked and the end unchecked gives 10:00 to 23:59:59.999 and so allows the load.
    const QDateTime from(cxDEDateBeg->date(), CBTimeBeg->isChecked() ? cxTETimeBeg->time() : QTime(0, 0));
    const QDateTime to(cxDEDateEnd->date(), CBTimeEnd->isChecked() ? cxTETimeEnd->time() : QTime(23, 59, 59, 999));
    ALoadArchive->setEnabled(selected && !CheckedNumbers(CLBObjects).isEmpty() &&
                             !CheckedNumbers(CLBCameras).isEmpty() && to >= from);
    PMTakePhoto->setEnabled(selected);
    AClearOnline->setEnabled(!FCamera.Online().IsEmpty());
    AClearOffline->setEnabled(!FCamera.Offline().IsEmpty());
    AClearPreview->setEnabled(FPreviewShown);
}

void TFormZemlarExpertCamera::AddLogLine(const QString &text, QRgb color, bool bold)
{
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(color));
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(RELog->document());
    cursor.movePosition(QTextCursor::End);
    // Each message starts a new block except the first, so the log has no blank first line.
    if (!RELog->document()->isEmpty())
        cursor.insertBlock();
    // CRLF pairs become plain line breaks so multi-line error texts show no stray characters.
    cursor.insertText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), format);
    RELog->setTextCursor(cursor);
    RELog->ensureCursorVisible();
    UpdateActions();
}

QListView *TFormZemlarExpertCamera::ActiveView() const
{
    // Any tab other than the archive one counts as the online view.
    return cxPCShots->currentWidget() == cxGShotsOffline ? cxGShotsOffline : cxGShotsOnline;
}

void TFormZemlarExpertCamera::ShowRecord(QListView *view, const QModelIndex &index)
{
    // Changes of the hidden tab's view do not touch the preview.
    if (view != ActiveView())
        return;
    auto *model = static_cast<TPhotoCardModel *>(view->model());
    if (!index.isValid()) {
        ClearPreview();
        return;
    }
    TdxMemDataEx *table = model->Table();
    // Table records are 1-based, so row 0 makes record 1 current.
    table->SetRecNo(index.row() + 1);
    // The stored picture is the broken-picture image when ImageOK is false.
    FPreviewPicture = model->data(index, TPhotoCardModel::PictureRole).toByteArray();
    FPreviewShown = true;
    LInfo->setText(model->CardText(index.row()) + QStringLiteral("\n\n") +
                   texts::CameraRecordOf.arg(index.row() + 1).arg(model->rowCount()));
    ShowPreview();
    UpdateActions();
}

void TFormZemlarExpertCamera::ShowPreview()
{
    if (!FPreviewShown) {
        ImagePreview->clear();
        return;
    }
    // The picture is decoded from the stored bytes on each call; bytes that do not decode leave
    // the preview empty.
    const QPixmap picture = QPixmap::fromImage(QImage::fromData(FPreviewPicture));
    if (picture.isNull()) {
        ImagePreview->clear();
        return;
    }
    // With stretch on the picture is scaled to the label, keeping its aspect ratio; otherwise it
    // is shown at its own size.
    ImagePreview->setPixmap(cxCBStretch->isChecked()
                                ? picture.scaled(ImagePreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                : picture);
}

void TFormZemlarExpertCamera::ClearPreview()
{
    FPreviewShown = false;
    FPreviewPicture.clear();
    ImagePreview->clear();
    LInfo->clear();
}

void TFormZemlarExpertCamera::ResetDates()
{
    cxDEDateBeg->setDate(QDate::currentDate());
    cxDEDateEnd->setDate(QDate::currentDate());
    cxTETimeBeg->setTime(QTime(0, 0));
    cxTETimeEnd->setTime(QTime(23, 59, 59, 999));
}

void TFormZemlarExpertCamera::LoadArchive()
{
    TCameraArchiveRequest request;
    request.Objects = CheckedNumbers(CLBObjects);
    const int selected = SelectedObjectNumber();
    // The selected object is always part of the request, even when its box is unchecked.
    if (selected >= 0 && !request.Objects.contains(selected))
        request.Objects << selected;
    QSet<int> cameras;
    for (int k : CheckedNumbers(CLBCameras))
        cameras.insert(k);
    request.Filter = MakePhotoNameFilter(cxDEDateBeg->date(), cxTETimeBeg->time(), CBTimeBeg->isChecked(),
                                         cxDEDateEnd->date(), cxTETimeEnd->time(), CBTimeEnd->isChecked(), cameras);
    request.DownloadEnabled = CBDownloadEnabled->isChecked();
    request.LoadAndAppend = CBLoadAndAppend->isChecked();

    // The archive tab is shown and the preview cleared before the load, so the result appears in
    // the view being filled.
    cxPCShots->setCurrentWidget(cxGShotsOffline);
    ClearPreview();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int current = 0;
    try {
        current = FCamera.LoadArchive(request);
    } catch (...) {
        // On any exception the cursor is restored and the actions refreshed before the exception
        // goes on to the caller, such as Guarded.
        QApplication::restoreOverrideCursor();
        UpdateActions();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (current > 0) {
        // The controller's answer is 1-based and 0 means no record to select.
        cxGShotsOffline->setCurrentIndex(FOfflineModel->index(current - 1, 0));
        cxGShotsOffline->setFocus();
    }
    UpdateActions();
}

QByteArray TFormZemlarExpertCamera::ViewsLayout() const
{
    QByteArray layout;
    QDataStream out(&layout, QIODevice::WriteOnly);
    // Each view writes its mode, icon size and spacing, online first, in the Qt 6.0 stream format,
    // which ApplyViewsLayout reads back in the same order.
    out.setVersion(QDataStream::Qt_6_0);
    for (const QListView *view : {cxGShotsOnline, cxGShotsOffline})
        out << qint32(view->viewMode()) << view->iconSize() << qint32(view->spacing());
    return layout;
}

void TFormZemlarExpertCamera::ApplyViewsLayout(const QByteArray &layout)
{
    QDataStream in(layout);
    in.setVersion(QDataStream::Qt_6_0);
    for (QListView *view : {cxGShotsOnline, cxGShotsOffline}) {
        qint32 mode = 0, spacing = 0;
        QSize icons;
        in >> mode >> icons >> spacing;
        // Reading stops at the first entry that fails to read or is out of range, e.g. truncated
        // data; a view already set keeps its new layout.
        if (in.status() != QDataStream::Ok || (mode != QListView::ListMode && mode != QListView::IconMode) ||
            !icons.isValid() || icons.width() > 1024 || icons.height() > 1024 || spacing < 0 || spacing > 100)
            return;
        view->setViewMode(QListView::ViewMode(mode));
        view->setIconSize(icons);
        view->setSpacing(spacing);
    }
}

void TFormZemlarExpertCamera::InitStored()
{
    TFormZemlarExpert::InitStored();
    // The defaults here match those that BuildControls sets up.
    ResetDates();
    for (QCheckBox *box : {CBDownloadEnabled, cxCBStretch, CBTimeBeg, CBTimeEnd, CBLoadAndAppend})
        box->setChecked(true);
    SetAllChecked(CLBCameras, true);
    ApplyViewsLayout(FViewDefaults);
}

void TFormZemlarExpertCamera::ReadStored()
{
    TFormZemlarExpert::ReadStored();
    if (!Store())
        return;
    const TFormStoredValues values = StoredValues();
    double value = 0;
    if (ReadFloat(values, QStringLiteral("cxDEDateBeg.Date"), value))
        cxDEDateBeg->setDate(DateTimeToQDateTime(value).date());
    if (ReadFloat(values, QStringLiteral("cxDEDateEnd.Date"), value))
        cxDEDateEnd->setDate(DateTimeToQDateTime(value).date());
    if (ReadFloat(values, QStringLiteral("cxTETimeBeg.Time"), value))
        cxTETimeBeg->setTime(TimeOf(value));
    if (ReadFloat(values, QStringLiteral("cxTETimeEnd.Time"), value))
        cxTETimeEnd->setTime(TimeOf(value));
    const struct {
        const char *path;
        QCheckBox *box;
    } flags[] = {{"CBDownloadEnabled.Checked", CBDownloadEnabled}, {"cxCBStretch.Checked", cxCBStretch},
                 {"CBTimeBeg.Checked", CBTimeBeg},                 {"CBTimeEnd.Checked", CBTimeEnd},
                 {"CBLoadAndAppend.Checked", CBLoadAndAppend}};
    for (const auto &f : flags) {
        bool on = f.box->isChecked();
        if (values.ReadFlag(QLatin1String(f.path), on))
            f.box->setChecked(on);
    }
    int number = 0;
    // The width stored as PanelLeft.Width wins, cxSplitterLeft.Left is the fallback, and only
    // positive values count; resizeEvent uses the kept property when it first places the splitter.
    if (values.ReadInteger(QStringLiteral("PanelLeft.Width"), number) && number > 0)
        PanelLeft->setProperty("storedWidth", number);
    else if (values.ReadInteger(QStringLiteral("cxSplitterLeft.Left"), number) && number > 0)
        PanelLeft->setProperty("storedWidth", number);
    if (values.ReadInteger(QStringLiteral("PanelMainTopTop.Height"), number) && number > 0)
        PanelMainTopTop->setProperty("storedHeight", number);
    QString text;
    // The stored list is the checked camera numbers, e.g. "1,3" checks cameras 1 and 3 and
    // unchecks every other camera.
    if (values.ReadString(QStringLiteral("CLBCameras.CheckedComma"), text)) {
        QList<int> cameras;
        for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            cameras << part.trimmed().toInt();
        FFilling = true;
        for (int i = 0; i < CLBCameras->count(); ++i)
            CLBCameras->item(i)->setCheckState(
                cameras.contains(CLBCameras->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
        FFilling = false;
    }
    if (values.ReadString(QStringLiteral("cxGShots.Views"), text))
        ApplyViewsLayout(QByteArray::fromHex(text.toLatin1()));
    UpdateArchiveCaption();
}

void TFormZemlarExpertCamera::WriteStored()
{
    TFormZemlarExpert::WriteStored();
    if (!Store())
        return;
    TFormStoredValues values = StoredValues();
    // Dates are written as the float of their midnight and times as fractions of a day, the forms
    // ReadStored expects.
    values.WriteString(QStringLiteral("cxDEDateBeg.Date"),
                       FloatText(EncodeDateTime(cxDEDateBeg->date(), QTime(0, 0))));
    values.WriteString(QStringLiteral("cxTETimeBeg.Time"), FloatText(TimeValue(cxTETimeBeg->time())));
    values.WriteString(QStringLiteral("cxDEDateEnd.Date"),
                       FloatText(EncodeDateTime(cxDEDateEnd->date(), QTime(0, 0))));
    values.WriteString(QStringLiteral("cxTETimeEnd.Time"), FloatText(TimeValue(cxTETimeEnd->time())));
    values.WriteFlag(QStringLiteral("CBDownloadEnabled.Checked"), CBDownloadEnabled->isChecked());
    values.WriteFlag(QStringLiteral("cxCBStretch.Checked"), cxCBStretch->isChecked());
    values.WriteFlag(QStringLiteral("CBTimeBeg.Checked"), CBTimeBeg->isChecked());
    values.WriteFlag(QStringLiteral("CBTimeEnd.Checked"), CBTimeEnd->isChecked());
    values.WriteFlag(QStringLiteral("CBLoadAndAppend.Checked"), CBLoadAndAppend->isChecked());
    // With no sizes the splitter falls back to DefaultSplitterLeft; the same width goes under both
    // keys ReadStored looks for.
    const int left = cxSplitterLeft->sizes().value(0, DefaultSplitterLeft);
    values.WriteInteger(QStringLiteral("PanelLeft.Width"), left);
    values.WriteInteger(QStringLiteral("PanelMainTopTop.Height"), PanelMainTopTop->height());
    values.WriteInteger(QStringLiteral("cxSplitterLeft.Left"), left);
    QStringList cameras;
    for (int k : CheckedNumbers(CLBCameras))
        cameras << QString::number(k);
    values.WriteString(QStringLiteral("CLBCameras.CheckedComma"), cameras.join(QLatin1Char(',')));
    // The layout goes out as upper-case hex, which QByteArray::fromHex reads back in ReadStored.
    values.WriteString(QStringLiteral("cxGShots.Views"), QString::fromLatin1(ViewsLayout().toHex().toUpper()));
}

} // namespace zemlar
