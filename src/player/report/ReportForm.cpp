/*
 * Builds the report windows: a base window that holds the parameter group, the action buttons, one
 * tab per report level (a tree view with a footer) and two progress bars, and the discrete sensors
 * window, which adds its own parameter fields and moves them to and from the report's params and
 * the store. Each level's rows flow from the report's table through a level model, a filtering
 * proxy and a grouping model into its view, and footers and group rows summarise only the rows the
 * filter keeps. Building runs on the GUI thread and pumps events through WaitProcessing, which is
 * how the build button can cancel a running build. A derived constructor must create its widgets
 * and then call Setup, and Run must fill the objects, apply defaults and read stored values before
 * showing the window.
 */
#include "player/report/ReportForm.h"

#include "player/report/ReportGroupModel.h"
#include "player/report/ReportLayouts.h"
#include "player/report/ReportTexts.h"
#include "shell/ExpertStore.h"
#include "shell/FormMSecEdit.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDataStream>
#include <QDir>
#include <QInputDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTreeView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zemlar {

namespace {

// Handed to the report as its ProcessMessages hook, so a long build keeps the window alive. It
// processes events until AMs milliseconds have passed, sleeping 1 ms between passes so the loop
// does not spin. Because it is a do-while, a zero or negative AMs still processes events once.
void WaitProcessing(int AMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, AMs);
        if (timer.elapsed() < AMs)
            QThread::msleep(1);
    } while (timer.elapsed() < AMs);
}

QString DateStoredText(const QDate &ADate)
{
    return QString::number(EncodeDateTime(ADate, QTime(0, 0)), 'f', 0);
}

// The round indicator of a sensor state: grey unknown, red off, green on.
QIcon IndicatorIcon(int AIndicator)
{
    // Built once, on the first call, since it is a function-local static. The three colours are in
    // the order of TDiscreteSensorState (unknown, off, on), and each icon is a 12×12 transparent
    // pixmap holding an antialiased circle with a darker outline.
    static const std::array<QIcon, 3> icons = [] {
        const QColor colors[3] = {QColor(0xB0, 0xB0, 0xB0), QColor(0xD0, 0x20, 0x20), QColor(0x20, 0xA0, 0x20)};
        std::array<QIcon, 3> out;
        for (int i = 0; i < 3; ++i) {
            QPixmap pixmap(12, 12);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(colors[i].darker(150));
            painter.setBrush(colors[i]);
            painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
            out[size_t(i)] = QIcon(pixmap);
        }
        return out;
    }();
    // Clamping maps out-of-range values to the nearest end: -1 gives the grey icon and 5 gives the
    // green one.
    return icons[size_t(std::clamp(AIndicator, 0, 2))];
}

// The rows of a level as its view shows them: filtered, the sensor's state
// with its indicator.
class TReportLevelFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        // Only the decoration role is changed. When the source row has an IndicatorRole value, its
        // icon takes the place of any decoration; rows with no indicator fall through to the
        // normal data.
        if (ARole == Qt::DecorationRole) {
            const QVariant indicator = QSortFilterProxyModel::data(AIndex, TReportLevelModel::IndicatorRole);
            if (indicator.isValid())
                return IndicatorIcon(indicator.toInt());
        }
        return QSortFilterProxyModel::data(AIndex, ARole);
    }
};

// The text a fixed-string filter was set from.
QString FilterText(const QSortFilterProxyModel &AFilter)
{
    // setFilterFixedString stores the text as an escaped regular expression, with a backslash
    // before each special character. Removing one backslash before each character undoes this, so
    // the pattern "1\.5" gives back "1.5".
    static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
    return QString(AFilter.filterRegularExpression().pattern()).replace(escaped, QStringLiteral("\\1"));
}

} // namespace

// ---------------------------------------------------------------- base window

TFormZemlarExpertReport::TFormZemlarExpertReport(QWidget *AParent, TZemlarExpertStore *AStore,
                                                 TZemlarExpertReportEnvironment AEnvironment)
    : TFormZemlarExpert(AParent, AStore), FEnvironment(std::move(AEnvironment))
{
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 500);
    // The window opens maximised; the size set just before is the size it has once it is restored.
    setWindowState(windowState() | Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);

    ParamsGroup = new QGroupBox(texts::ReportParamsGroup, this);
    ParamsGroup->setObjectName(QStringLiteral("GBParams"));
    auto *paramsBox = new QVBoxLayout(ParamsGroup);
    ParamsLayout = new QFormLayout;
    paramsBox->addLayout(ParamsLayout);
    CBExportExpandAll = new QCheckBox(texts::ReportExportExpandAll, ParamsGroup);
    CBExportExpandAll->setObjectName(QStringLiteral("CBExportExpandAll"));
    CBReportCache = new QCheckBox(texts::ReportCache, ParamsGroup);
    CBReportCache->setObjectName(QStringLiteral("CBReportCache"));
    BtnInitParams = new QPushButton(texts::ActionInitParams, ParamsGroup);
    BtnInitParams->setObjectName(QStringLiteral("BtnInitParams"));
    auto *baseRow = new QHBoxLayout;
    baseRow->addWidget(CBExportExpandAll);
    baseRow->addWidget(CBReportCache);
    baseRow->addStretch();
    baseRow->addWidget(BtnInitParams);
    paramsBox->addLayout(baseRow);
    layout->addWidget(ParamsGroup);

    auto *buttons = new QHBoxLayout;
    // Each bottom button has autoDefault turned off, so Enter triggers only BtnBuild, which is
    // made the default below.
    const auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BtnParams = button("BtnParams", texts::ActionParams);
    // Checked means the parameter group is visible; it toggles the group through the toggled
    // connection near the end of the constructor.
    BtnParams->setCheckable(true);
    BtnParams->setChecked(true);
    BtnBuild = button("BtnBuild", texts::ActionBuild);
    BtnBuild->setDefault(true);
    BtnView = button("BtnView", texts::ActionView);
    ViewMenu = new QMenu(BtnView);
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    BtnView->setMenu(ViewMenu);
    // The view menu is rebuilt each time it opens, so the saved layout names and check marks
    // always come from the store as it is at that moment.
    connect(ViewMenu, &QMenu::aboutToShow, this, [this] { RebuildViewMenu(); });
    BtnExport = button("BtnExport", texts::ActionExport);
    ExportMenu = new QMenu(BtnExport);
    ExportMenu->setObjectName(QStringLiteral("ExportMenu"));
    for (auto [format, caption] : {std::pair{refXLSX, texts::ActionExportToXLSX}, std::pair{refXML, texts::ActionExportToXML},
                                   std::pair{refHTML, texts::ActionExportToHTML},
                                   std::pair{refText, texts::ActionExportToText}}) {
        // The format is copied into a plain local so the lambda captures it by value; each menu
        // entry then exports in its own format.
        const TReportExportFormat f = format;
        connect(ExportMenu->addAction(caption), &QAction::triggered, this, [this, f] { Export(f); });
    }
    BtnExport->setMenu(ExportMenu);
    // Makes a named action owned by the window. The view menu, the table context menu and the
    // export submenu all add these same QAction objects, so each menu triggers the same handlers.
    const auto action = [this](QAction *&target, const char *name, const QString &caption,
                               std::function<void()> run) {
        target = new QAction(caption, this);
        target->setObjectName(QString::fromLatin1(name));
        connect(target, &QAction::triggered, this, std::move(run));
    };
    action(ActionViewExpand, "ActionViewExpand", texts::ActionViewExpand, [this] { ExpandLevels(false); });
    action(ActionViewExpandAll, "ActionViewExpandAll", texts::ActionViewExpandAll, [this] { ExpandLevels(true); });
    action(ActionViewCollapse, "ActionViewCollapse", texts::ActionViewCollapse, [this] { CollapseLevels(false); });
    action(ActionViewCollapseAll, "ActionViewCollapseAll", texts::ActionViewCollapseAll,
           [this] { CollapseLevels(true); });
    action(ActionViewFilter, "ActionViewFilter", texts::ActionViewFilter, [this] { EditFilter(); });
    TableMenu = new QMenu(this);
    TableMenu->setObjectName(QStringLiteral("TableMenu"));
    TableMenu->addActions({ActionViewExpand, ActionViewExpandAll, ActionViewCollapse, ActionViewCollapseAll});
    TableMenu->addSeparator();
    TableMenu->addAction(ActionViewFilter);
    TableMenu->addSeparator();
    QMenu *tableExport = TableMenu->addMenu(texts::ActionExport);
    tableExport->addActions(ExportMenu->actions());
    buttons->addStretch();
    BtnClose = button("BtnClose", texts::ActionClose);
    layout->addLayout(buttons);

    Levels = new QTabWidget(this);
    Levels->setObjectName(QStringLiteral("Levels"));
    // One tab per report level, each holding a tree view over the whole page with a footer label
    // below it. Views and Footers are indexed by level, matching FModels, FFilters and FGroups,
    // which Setup fills.
    for (int level = 0; level < ReportLevelCount; ++level) {
        auto *page = new QWidget(Levels);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        Views[level] = new QTreeView(page);
        QTreeView *view = Views[level];
        view->setObjectName(QStringLiteral("View%1").arg(level));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setAllColumnsShowFocus(true);
        view->setUniformRowHeights(true);
        view->header()->setSectionsMovable(true);
        // Column widths as set, not stretched to the window: a layout is
        // the same whatever the window's size.
        view->header()->setStretchLastSection(false);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
            TableMenu->popup(view->viewport()->mapToGlobal(at));
        });
        // Grouping by a column from the column's own menu.
        view->header()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view->header(), &QWidget::customContextMenuRequested, this, [this, level, view](const QPoint &at) {
            // logicalIndexAt returns -1 when the click falls outside every section, which turns
            // "Group by column" off. This handler reads FGroups, so Setup must have run before the
            // user can open the header menu.
            const int column = view->header()->logicalIndexAt(at);
            QMenu menu(this);
            menu.setObjectName(QStringLiteral("HeaderMenu"));
            QAction *group = menu.addAction(texts::ActionGroupByColumn);
            group->setEnabled(column >= 0);
            QAction *ungroup = menu.addAction(texts::ActionUngroup);
            ungroup->setEnabled(FGroups[size_t(level)]->GroupColumn() >= 0);
            QAction *chosen = menu.exec(view->header()->mapToGlobal(at));
            if (chosen == group)
                SetGroupColumn(TZemlarExpertReportLevel(level), column);
            else if (chosen == ungroup)
                SetGroupColumn(TZemlarExpertReportLevel(level), -1);
        });
        Footers[level] = new QLabel(page);
        Footers[level]->setObjectName(QStringLiteral("Footer%1").arg(level));
        pageLayout->addWidget(Views[level], 1);
        pageLayout->addWidget(Footers[level]);
        Levels->addTab(page, ReportLevelTitle(TZemlarExpertReportLevel(level)));
    }
    layout->addWidget(Levels, 1);

    ProgressPanel = new QWidget(this);
    ProgressPanel->setFixedHeight(25);
    auto *progress = new QHBoxLayout(ProgressPanel);
    progress->setContentsMargins(0, 0, 0, 0);
    ProgressMain = new QProgressBar(ProgressPanel);
    ProgressFile = new QProgressBar(ProgressPanel);
    progress->addWidget(ProgressMain, 1);
    progress->addWidget(ProgressFile, 3);
    ProgressPanel->hide();
    layout->addWidget(ProgressPanel);

    connect(BtnParams, &QPushButton::toggled, ParamsGroup, &QWidget::setVisible);
    connect(BtnBuild, &QPushButton::clicked, this, [this] {
        // BtnBuild doubles as the cancel button: SetBuilding leaves it enabled and relabels it
        // during a build. Its click reaches this handler because the build pumps events through
        // WaitProcessing.
        if (FBuilding)
            FReport->Cancel();
        else
            Build();
    });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnInitParams, &QPushButton::clicked, this, [this] { InitStored(); });
}

TFormZemlarExpertReport::~TFormZemlarExpertReport() = default;

void TFormZemlarExpertReport::Setup()
{
    // The environment passed to the constructor is copied and given two hooks: progress goes to
    // the window's bars, and event pumping goes to WaitProcessing. CreateReport is virtual, so
    // this must run after construction (a base constructor would not reach the derived override);
    // the derived constructor calls Setup.
    TZemlarExpertReportEnvironment environment = FEnvironment;
    environment.OnProgress = [this](TZemlarExpertReportProgressBar bar, int min, int max, int pos, bool visible) {
        SetProgress(bar, min, max, pos, visible);
    };
    environment.ProcessMessages = WaitProcessing;
    FReport = CreateReport(std::move(environment));
    setWindowTitle(FReport->ReportFormName());
    for (int level = 0; level < ReportLevelCount; ++level) {
        const auto lvl = TZemlarExpertReportLevel(level);
        // The model chain for each level runs table → TReportLevelModel → TReportLevelFilter
        // (case-insensitive) → TReportGroupModel → view.
        FModels[level] = new TReportLevelModel(FReport->Table(lvl), this);
        FFilters[level] = new TReportLevelFilter(this);
        FFilters[level]->setFilterCaseSensitivity(Qt::CaseInsensitive);
        FFilters[level]->setSourceModel(FModels[level]);
        FGroups[level] = new TReportGroupModel(this);
        FGroups[level]->SetSourceModel(FFilters[level]);
        // A group's row count and sums, as the footer has them for the level.
        FGroups[level]->GroupSummary = [this, level](const std::vector<int> &rows) {
            // The group model hands over filter rows. Each is mapped back to its table row so the
            // summary is computed over the same table rows the footer uses.
            const auto lvl = TZemlarExpertReportLevel(level);
            std::vector<int> tableRows;
            for (int row : rows)
                tableRows.push_back(FFilters[level]->mapToSource(FFilters[level]->index(row, 0)).row());
            return ReportSummaryText(lvl, *FReport->Table(lvl), FExportMode, &tableRows);
        };
        Views[level]->setModel(FGroups[level]);
        // After each regrouping the group header rows need their first-column span and root
        // decoration set again.
        connect(FGroups[level], &QAbstractItemModel::modelReset, this, [this, level] { SpanGroupRows(level); });
        connect(Views[level]->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { UpdateFooters(); });
        TdxMemDataEx *table = FReport->Table(lvl);
        // Column f of the view is taken as field f of the table, so a field is hidden by its
        // position in the table.
        for (int f = 0; f < table->FieldCount(); ++f)
            Views[level]->setColumnHidden(f, ReportColumnHidden(lvl, table->FieldDef(f).Name));
    }
    UpdateFooters();
    // The layout captured here, before any stored layout is applied, serves as "default": the view
    // menu compares against it and restores it, and SaveLayout checks against it.
    FViewDefaults = CurrentLayout();
}

void TFormZemlarExpertReport::InitStored()
{
    // Resets only the base options and forgets the active layout name; the views keep their
    // current layout.
    CBExportExpandAll->setChecked(true);
    CBReportCache->setChecked(true);
    FViewMenuActive.clear();
}

// One view's layout: a mark, the header, the filter (column, pattern,
// options) and the group column.
constexpr qint32 ViewLayoutMark = 0x5A524C32;

// Writes one byte array per level into the outer stream. Because each level sits in its own array,
// RestoreLayout can skip a part it does not understand and still read the next one. Inside a part
// the stream version and byte order are fixed, and RestoreLayout reads with the same settings.
QByteArray TFormZemlarExpertReport::CurrentLayout() const
{
    QByteArray layout;
    QDataStream stream(&layout, QIODevice::WriteOnly);
    for (int level = 0; level < ReportLevelCount; ++level) {
        QByteArray part;
        QDataStream view(&part, QIODevice::WriteOnly);
        view.setVersion(QDataStream::Qt_6_0);
        view.setByteOrder(QDataStream::LittleEndian);
        const QSortFilterProxyModel &filter = *FFilters[size_t(level)];
        const QRegularExpression &re = filter.filterRegularExpression();
        view << ViewLayoutMark << Views[size_t(level)]->header()->saveState() << qint32(filter.filterKeyColumn())
             << re.pattern() << qint32(re.patternOptions()) << qint32(FGroups[size_t(level)]->GroupColumn());
        stream << part;
    }
    return layout;
}

void TFormZemlarExpertReport::RestoreLayout(const QByteArray &ALayout)
{
    QDataStream stream(ALayout);
    for (int level = 0; level < ReportLevelCount; ++level) {
        QByteArray part;
        stream >> part;
        // An unreadable outer part ends the restore, so the later levels keep their current
        // layout.
        if (stream.status() != QDataStream::Ok)
            break;
        QDataStream view(part);
        view.setVersion(QDataStream::Qt_6_0);
        view.setByteOrder(QDataStream::LittleEndian);
        // group defaults to -1 (ungrouped). If the part does not read or does not start with the
        // mark, that level is left as it is.
        qint32 mark = 0, column = 0, options = 0, group = -1;
        QByteArray header;
        QString pattern;
        view >> mark >> header >> column >> pattern >> options >> group;
        if (view.status() != QDataStream::Ok || mark != ViewLayoutMark)
            continue; // a layout of another form
        Views[size_t(level)]->header()->restoreState(header);
        QSortFilterProxyModel &filter = *FFilters[size_t(level)];
        filter.setFilterKeyColumn(column);
        filter.setFilterRegularExpression(QRegularExpression(pattern, QRegularExpression::PatternOptions(options)));
        // Applied last, after the header and filter, and through SetGroupColumn, so an unchanged
        // group column does not trigger a regrouping.
        SetGroupColumn(TZemlarExpertReportLevel(level), group);
    }
    UpdateFooters();
}

void TFormZemlarExpertReport::SetGroupColumn(TZemlarExpertReportLevel ALevel, int AColumn)
{
    TReportGroupModel &groups = *FGroups[size_t(ALevel)];
    // SetGroupColumn on the model runs only when the column changes, so asking for the current
    // column leaves the grouping as it is.
    if (groups.GroupColumn() != AColumn)
        groups.SetGroupColumn(AColumn);
}

void TFormZemlarExpertReport::SpanGroupRows(int ALevel)
{
    // Takes the group header rows to be the first GroupCount top-level rows, and spans each across
    // all columns. Tree decoration shows only when a group column is set.
    TReportGroupModel &groups = *FGroups[size_t(ALevel)];
    QTreeView *view = Views[size_t(ALevel)];
    view->setRootIsDecorated(groups.GroupColumn() >= 0);
    for (int row = 0; row < groups.GroupCount(); ++row)
        view->setFirstColumnSpanned(row, QModelIndex(), true);
}

void TFormZemlarExpertReport::ExpandLevels(bool AAll)
{
    // With AAll every tab expands; otherwise only the tab currently shown does.
    for (int level = 0; level < ReportLevelCount; ++level)
        if (AAll || level == Levels->currentIndex())
            Views[size_t(level)]->expandAll();
}

void TFormZemlarExpertReport::CollapseLevels(bool AAll)
{
    // Works like ExpandLevels, collapsing all tabs or only the current one.
    for (int level = 0; level < ReportLevelCount; ++level)
        if (AAll || level == Levels->currentIndex())
            Views[size_t(level)]->collapseAll();
}

void TFormZemlarExpertReport::RebuildViewMenu()
{
    ViewMenu->clear();
    // A layout counts as default when its serialised bytes equal those captured in Setup. Save is
    // enabled only when the layout differs from that and a store exists.
    const bool isDefault = CurrentLayout() == FViewDefaults;
    QStringList names;
    if (Store()) {
        TReportViewLayouts layouts(*Store(), FormClassName());
        names = layouts.Names();
        // The stored active name replaces the window's copy, so check marks follow the store.
        FViewMenuActive = layouts.Active();
    }
    QAction *save = ViewMenu->addAction(texts::ActionViewSave, this, [this] { SaveLayout(); });
    save->setEnabled(Store() && !isDefault);
    QAction *defaults = ViewMenu->addAction(texts::ActionViewDefault, this, [this] {
        RestoreLayout(FViewDefaults);
        FViewMenuActive.clear();
        if (Store())
            TReportViewLayouts(*Store(), FormClassName()).SetActive(QString());
    });
    defaults->setCheckable(true);
    defaults->setChecked(isDefault);
    QMenu *apply = ViewMenu->addMenu(texts::ActionViewApply);
    QMenu *remove = ViewMenu->addMenu(texts::ActionViewDelete);
    for (int i = 0; i < names.size(); ++i) {
        // The apply and delete submenus are built side by side from the same list. Delete entries
        // pass i + 1111, and ApplyOrDeleteLayout tells the two apart by that offset.
        QAction *a = apply->addAction(names[i], this, [this, i] { ApplyOrDeleteLayout(i); });
        a->setCheckable(true);
        a->setChecked(names[i] == FViewMenuActive);
        remove->addAction(names[i], this, [this, i] { ApplyOrDeleteLayout(i + 1111); });
    }
    apply->setEnabled(!names.isEmpty());
    remove->setEnabled(!names.isEmpty());
    // names is filled only when Store() is set, so this action is enabled only when a store
    // exists.
    QAction *clear = ViewMenu->addAction(texts::ActionViewClear, this, [this] {
        TReportViewLayouts(*Store(), FormClassName()).Clear();
        FViewMenuActive.clear();
    });
    clear->setEnabled(!names.isEmpty());
    ViewMenu->addSeparator();
    ViewMenu->addActions({ActionViewExpand, ActionViewExpandAll, ActionViewCollapse, ActionViewCollapseAll});
    ViewMenu->addSeparator();
    ViewMenu->addAction(ActionViewFilter);
}

void TFormZemlarExpertReport::SaveLayout()
{
    if (!Store())
        return;
    try {
        const QByteArray layout = CurrentLayout();
        // Any exception from the layout calls, including a rejected name, is caught below and goes
        // to OnError or an error box.
        TReportViewLayouts::CheckSavable(layout, FViewDefaults);
        TReportViewLayouts layouts(*Store(), FormClassName());
        for (;;) {
            bool ok = true;
            // Tests can supply AskLayoutName instead of the input dialog; a null name from that
            // hook means cancel, just as a cancelled dialog does.
            const QString name = AskLayoutName
                                     ? AskLayoutName()
                                     : QInputDialog::getText(this, texts::LayoutSaveCaption, texts::LayoutSavePrompt,
                                                             QLineEdit::Normal, texts::LayoutSaveInitial, &ok);
            if (!ok || (AskLayoutName && name.isNull()))
                return;
            // Answering No to overwriting an existing name loops back to ask for another name
            // instead of giving up.
            if (!name.isEmpty() && layouts.Exists(name) &&
                ShowMessageBox(texts::LayoutOverwrite, texts::QuestionCaption, qmbkQuestion, true, 0, 0, qmbdbButton1,
                               qmbbYesNo) != mrYes)
                continue;
            layouts.Save(name, layout, FViewDefaults);
            FViewMenuActive = name;
            return;
        }
    } catch (const std::exception &error) {
        if (OnError)
            OnError(error);
        else
            ShowErrorBox(DescribeException(error));
    }
}

void TFormZemlarExpertReport::ApplyOrDeleteLayout(int ATag)
{
    if (!Store())
        return;
    TReportViewLayouts layouts(*Store(), FormClassName());
    // The names are read from the store again at trigger time, and the tag is taken as an index
    // into them. An index out of range gives an empty name through QStringList::value, and nothing
    // happens. For example, tag 2 applies names[2] and tag 1113 deletes names[2].
    const QStringList names = layouts.Names();
    const bool apply = ATag < 1111;
    const QString name = names.value(apply ? ATag : ATag - 1111);
    if (name.isEmpty())
        return;
    if (apply) {
        if (const auto layout = layouts.Layout(name))
            RestoreLayout(*layout);
        // The name becomes active even when no layout could be read for it.
        layouts.SetActive(name);
        FViewMenuActive = name;
    } else {
        layouts.Remove(name);
        if (FViewMenuActive == name)
            FViewMenuActive.clear();
    }
}

void TFormZemlarExpertReport::ReadStored()
{
    TFormZemlarExpert::ReadStored();
    if (!Store())
        return;
    const TFormStoredValues values = StoredValues();
    // A flag missing from the store leaves its checkbox checked, since flag starts as true and is
    // only replaced by a stored value.
    bool flag = true;
    if (values.ReadFlag(QStringLiteral("CBExportExpandAll.Checked"), flag))
        CBExportExpandAll->setChecked(flag);
    flag = true;
    if (values.ReadFlag(QStringLiteral("CBReportCache.Checked"), flag))
        CBReportCache->setChecked(flag);
    // The active saved layout, by its name.
    TReportViewLayouts layouts(*Store(), FormClassName());
    // The active saved layout, if any, is applied on top of the defaults when the window opens.
    FViewMenuActive = layouts.Active();
    if (!FViewMenuActive.isEmpty())
        if (const auto layout = layouts.Layout(FViewMenuActive))
            RestoreLayout(*layout);
}

void TFormZemlarExpertReport::WriteStored()
{
    TFormZemlarExpert::WriteStored();
    if (!Store())
        return;
    TFormStoredValues values = StoredValues();
    values.WriteFlag(QStringLiteral("CBExportExpandAll.Checked"), CBExportExpandAll->isChecked());
    values.WriteFlag(QStringLiteral("CBReportCache.Checked"), CBReportCache->isChecked());
}

void TFormZemlarExpertReport::ReadParams(TZemlarExpertReportParams &AParams)
{
    // The base window supplies only the cache choice; derived windows fill the rest after calling
    // this.
    AParams.CacheEnabled = CBReportCache->isChecked();
}

void TFormZemlarExpertReport::EnableTables(bool AEnable)
{
    // Footers are refreshed only when the tables are turned on again, so that they show the rows
    // the build produced.
    if (AEnable)
        UpdateFooters();
}

std::vector<int> TFormZemlarExpertReport::VisibleRows(TZemlarExpertReportLevel ALevel) const
{
    const QSortFilterProxyModel *filter = FFilters[size_t(ALevel)];
    std::vector<int> rows;
    // Filter rows are mapped to table rows and sorted, so summaries see the visible rows in table
    // order whatever order the filter or header gives.
    for (int row = 0; row < filter->rowCount(); ++row)
        rows.push_back(filter->mapToSource(filter->index(row, 0)).row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TFormZemlarExpertReport::UpdateFooters()
{
    // Before Setup there is no report and no tables, so there is nothing to summarise.
    if (!FReport)
        return;
    for (int level = 0; level < ReportLevelCount; ++level) {
        const auto lvl = TZemlarExpertReportLevel(level);
        const TdxMemDataEx &table = *FReport->Table(lvl);
        const std::vector<int> rows = VisibleRows(lvl);
        const QModelIndex current = Views[level]->currentIndex();
        // The navigator counts from 1. A current row of 4 shows as "5 of N", and with no current
        // row it shows "1 of N". N is the number of visible rows.
        const int position = current.isValid() ? current.row() + 1 : 1;
        Footers[level]->setText(rows.empty() ? texts::NoReportData
                                             : ReportSummaryText(lvl, table, FExportMode, &rows) +
                                                   QStringLiteral("    ") +
                                                   texts::NavigatorText.arg(position).arg(rows.size()));
    }
}

void TFormZemlarExpertReport::EditFilter()
{
    const int level = Levels->currentIndex();
    QSortFilterProxyModel *filter = FFilters[size_t(level)];
    const TdxMemDataEx &table = *FReport->Table(TZemlarExpertReportLevel(level));
    TZemlarFormDlg dialog(this);
    dialog.setObjectName(QStringLiteral("ReportFilterDialog"));
    dialog.setWindowTitle(texts::FilterCaption.arg(ReportLevelTitle(TZemlarExpertReportLevel(level))));
    auto *form = new QFormLayout(dialog.ClientArea());
    auto *column = new QComboBox(dialog.ClientArea());
    column->setObjectName(QStringLiteral("CBoxFilterColumn"));
    // Only visible columns are offered, each carrying its table field index as item data, so the
    // filter key column is a table field index.
    for (int f = 0; f < table.FieldCount(); ++f)
        if (!Views[size_t(level)]->isColumnHidden(f))
            column->addItem(table.FieldDef(f).DisplayName(), f);
    auto *text = new QLineEdit(dialog.ClientArea());
    text->setObjectName(QStringLiteral("EFilterText"));
    if (!filter->filterRegularExpression().pattern().isEmpty()) {
        // When a filter is active, its column and its unescaped text are preselected. A column
        // that is now hidden gives -1 from findData, which falls back to the first entry.
        column->setCurrentIndex(std::max(0, column->findData(filter->filterKeyColumn())));
        text->setText(FilterText(*filter));
    }
    form->addRow(texts::FilterColumn, column);
    form->addRow(texts::FilterText, text);
    text->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    // An empty text shows every row.
    filter->setFilterKeyColumn(column->currentData().toInt());
    // Fixed-string filtering escapes the text, so characters typed by the user match literally.
    filter->setFilterFixedString(text->text());
    UpdateFooters();
}

void TFormZemlarExpertReport::SetBuilding(bool ABuilding)
{
    FBuilding = ABuilding;
    // While building, the window cannot close, and everything except BtnBuild is disabled;
    // BtnBuild stays enabled to cancel.
    SetCanClose(!ABuilding);
    BtnBuild->setText(ABuilding ? texts::ActionCancel : texts::ActionBuild);
    for (QPushButton *b : {BtnParams, BtnView, BtnExport, BtnClose})
        b->setEnabled(!ABuilding);
    ParamsGroup->setEnabled(!ABuilding);
    Levels->setEnabled(!ABuilding);
}

void TFormZemlarExpertReport::Build()
{
    SetBuilding(true);
    // Clears any cancel request left over from an earlier build before starting. A cancel request
    // from this build is cleared again at both exits.
    FReport->ClearCancel();
    QString message;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        message = FReport->Build();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &error) {
        QApplication::restoreOverrideCursor();
        // On failure both progress bars are hidden and the window leaves the building state before
        // the error is shown, so the user can change parameters and build again.
        SetProgress(rpbMain, 0, 100, 0, false);
        SetProgress(rpbFile, 0, 100, 0, false);
        SetBuilding(false);
        UpdateFooters();
        FReport->ClearCancel();
        if (OnError)
            OnError(error);
        else
            ShowErrorBox(DescribeException(error));
        return;
    }
    SetBuilding(false);
    FReport->ClearCancel();
    // After a successful build the parameter group collapses and the columns are sized to their
    // content, before the report's message is shown.
    BtnParams->setChecked(false);
    Views[Levels->currentIndex()]->setFocus();
    for (QTreeView *view : Views)
        for (int column = 0; column < view->model()->columnCount(); ++column)
            view->resizeColumnToContents(column);
    UpdateFooters();
    ShowInfoBox(message, 0, 0, true);
}

void TFormZemlarExpertReport::Export(TReportExportFormat AFormat)
{
    const QString extension = ReportExportExtension(AFormat);
    QString fileName;
    // ChooseExportFile lets tests supply a file name; otherwise a save dialog asks for one. An
    // empty name, including a cancelled dialog, exports nothing.
    if (ChooseExportFile) {
        fileName = ChooseExportFile(extension);
    } else {
        QFileDialog dialog(this, texts::ExportDialogTitle);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(extension);
        dialog.setNameFilter(QStringLiteral("*.") + extension);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            fileName = dialog.selectedFiles().constFirst();
    }
    if (fileName.isEmpty())
        return;
    repaint();
    // FExportMode is read by the footer and group summaries through ReportSummaryText, so texts
    // built during the export use export mode. It is reset on both exits.
    FExportMode = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportReport(ReportSheets(*FReport), AFormat, fileName);
    } catch (const std::exception &error) {
        QApplication::restoreOverrideCursor();
        FExportMode = false;
        if (OnError)
            OnError(error);
        else
            ShowErrorBox(DescribeException(error));
        return;
    }
    QApplication::restoreOverrideCursor();
    FExportMode = false;
    ShowInfoBox(texts::ExportSaved.arg(QDir::toNativeSeparators(fileName)), 0, 0, true);
}

void TFormZemlarExpertReport::SetProgress(TZemlarExpertReportProgressBar ABar, int AMin, int AMax, int APosition,
                                          bool AVisible)
{
    QProgressBar *bar = ABar == rpbMain ? ProgressMain : ProgressFile;
    bar->setRange(AMin, AMax);
    bar->setValue(APosition);
    bar->setVisible(AVisible);
    // The panel is shown while either bar is visible, and hidden once both are hidden.
    ProgressPanel->setVisible(ProgressMain->isVisible() || ProgressFile->isVisible());
}

// ---------------------------------------------------------------- discrete sensors window

TFormZemlarExpertReportDiscreteSensors::TFormZemlarExpertReportDiscreteSensors(
    QWidget *AParent, TZemlarExpertStore *AStore, TZemlarExpertReportEnvironment AEnvironment, TObjectSource AObjects)
    : TFormZemlarExpertReport(AParent, AStore, std::move(AEnvironment)), FObjects(std::move(AObjects))
{
    setObjectName(QStringLiteral("FormZemlarExpertReportDiscreteSensors"));
    CLBObjects = new QListWidget(ParamsGroup);
    CLBObjects->setObjectName(QStringLiteral("CLBObjects"));
    CLBObjects->setMaximumHeight(90);
    DEDateBeg = new QDateEdit(ParamsGroup);
    DEDateEnd = new QDateEdit(ParamsGroup);
    for (QDateEdit *edit : {DEDateBeg, DEDateEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    DEDateBeg->setObjectName(QStringLiteral("DEDateBeg"));
    DEDateEnd->setObjectName(QStringLiteral("DEDateEnd"));
    auto *dates = new QHBoxLayout;
    dates->addWidget(DEDateBeg);
    dates->addWidget(DEDateEnd);
    dates->addStretch();
    // A seconds field with its button: the duration editor in seconds.
    const auto secondsField = [this](QLineEdit *&edit, QToolButton *&button, const QString &name) {
        edit = new QLineEdit(ParamsGroup);
        edit->setObjectName(QStringLiteral("BE") + name);
        button = new QToolButton(ParamsGroup);
        button->setObjectName(QStringLiteral("Btn") + name);
        button->setText(QStringLiteral("..."));
        QLineEdit *field = edit;
        connect(button, &QToolButton::clicked, this, [this, field] {
            bool ok = false;
            qint64 seconds = field->text().toLongLong(&ok);
            if (!ok)
                seconds = 0;
            if (TZemlarFormMSecEdit::Execute(this, seconds, false))
                field->setText(QString::number(seconds));
        });
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    QHBoxLayout *betweenPointMax =
        secondsField(BEBetweenPointMaxSeconds, BtnBetweenPointMaxSeconds, QStringLiteral("BetweenPointMaxSeconds"));
    QHBoxLayout *stageDurationMin =
        secondsField(BEStageDurationMinSeconds, BtnStageDurationMinSeconds, QStringLiteral("StageDurationMinSeconds"));
    CEResultFactor = new QDoubleSpinBox(ParamsGroup);
    CEResultFactor->setObjectName(QStringLiteral("CEResultFactor"));
    CEResultFactor->setRange(-1e9, 1e9);
    CEResultFactor->setDecimals(3);
    CBoxSensor = new QComboBox(ParamsGroup);
    CBoxSensor->setObjectName(QStringLiteral("CBoxSensor"));
    for (TZemlarExpertObjectPointValue value : DiscreteSensorValues())
        CBoxSensor->addItem(ObjectPointValueName(value).Name, int(value));
    CBoxResultSensorState = new QComboBox(ParamsGroup);
    CBoxResultSensorState->setObjectName(QStringLiteral("CBoxResultSensorState"));
    for (int state = 0; state < DiscreteSensorStateCount; ++state)
        CBoxResultSensorState->addItem(DiscreteSensorStateText(TDiscreteSensorState(state)));
    CBDownloadEnabled = new QCheckBox(texts::DownloadEnabled, ParamsGroup);
    CBDownloadEnabled->setObjectName(QStringLiteral("CBDownloadEnabled"));

    ParamsLayout->addRow(texts::LabelObjects, CLBObjects);
    ParamsLayout->addRow(texts::LabelDates, dates);
    ParamsLayout->addRow(texts::LabelBetweenPointMax, betweenPointMax);
    ParamsLayout->addRow(texts::LabelStageDurationMin, stageDurationMin);
    ParamsLayout->addRow(texts::LabelResultFactor, CEResultFactor);
    ParamsLayout->addRow(texts::LabelSensor, CBoxSensor);
    ParamsLayout->addRow(texts::LabelState, CBoxResultSensorState);
    ParamsLayout->addRow(QString(), CBDownloadEnabled);
    // Setup runs only after every parameter widget exists, then InitStored sets their defaults.
    Setup();
    InitStored();
}

TFormZemlarExpertReportDiscreteSensors::~TFormZemlarExpertReportDiscreteSensors()
{
    // The window lives for the whole run: one never shown holds only the
    // defaults, which must not replace the stored values.
    if (FRun && Store() && AutoWriteStored())
        WriteStored();
}

std::unique_ptr<TZemlarExpertReport>
TFormZemlarExpertReportDiscreteSensors::CreateReport(TZemlarExpertReportEnvironment AEnvironment)
{
    // The report receives this window as its form.
    return std::make_unique<TZemlarExpertReportDiscreteSensors>(this, std::move(AEnvironment));
}

void TFormZemlarExpertReportDiscreteSensors::FillObjects()
{
    CLBObjects->clear();
    if (!FObjects)
        return;
    // current is an index into numbers. An index out of range gives -1 from value, which leaves
    // every item unchecked (unless an object is numbered -1). The list is sorted, but the checked
    // item is found by number, not by position.
    auto [numbers, current] = FObjects();
    const int checked = numbers.value(current, -1);
    QList<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end()); // as eight-digit numbers
    for (int number : sorted) {
        auto *item = new QListWidgetItem(QString::number(number), CLBObjects);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(number == checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TFormZemlarExpertReportDiscreteSensors::Run()
{
    // Marks the window as shown, which lets the destructor write stored values. Defaults come
    // first and stored values then override them, so a value missing from the store keeps its
    // default.
    FRun = true;
    FillObjects();
    InitStored();
    ReadStored();
    show();
    raise();
    activateWindow();
}

void TFormZemlarExpertReportDiscreteSensors::InitStored()
{
    TFormZemlarExpertReport::InitStored();
    CBDownloadEnabled->setChecked(true);
    DEDateBeg->setDate(QDate::currentDate());
    DEDateEnd->setDate(QDate::currentDate());
    // Defaults: 600 seconds for the largest point gap, 30 seconds for the shortest interval, today
    // as both start and end date, the first sensor, and the first state.
    BEBetweenPointMaxSeconds->setText(QStringLiteral("600"));
    BEStageDurationMinSeconds->setText(QStringLiteral("30"));
    CEResultFactor->setValue(0);
    CBoxSensor->setCurrentIndex(0);
    CBoxResultSensorState->setCurrentIndex(0);
}

void TFormZemlarExpertReportDiscreteSensors::ReadStored()
{
    TFormZemlarExpertReport::ReadStored();
    CEResultFactor->setValue(10);
    if (!Store())
        return;
    const TFormStoredValues values = StoredValues();
    int index = 0;
    // A stored index is used only when it is within the combo's current item count, so a shorter
    // list ignores an index it no longer has.
    if (values.ReadInteger(QStringLiteral("CBoxSensor.ItemIndex"), index) && index >= 0 && index < CBoxSensor->count())
        CBoxSensor->setCurrentIndex(index);
    bool flag = true;
    if (values.ReadFlag(QStringLiteral("CBDownloadEnabled.Checked"), flag))
        CBDownloadEnabled->setChecked(flag);
    QString text;
    for (QDateEdit *edit : {DEDateBeg, DEDateEnd})
        if (values.ReadString(edit->objectName() + QStringLiteral(".Date"), text)) {
            bool ok = false;
            const double date = text.toDouble(&ok);
            QDate day;
            QTime time;
            // A stored date that does not parse as a number, or does not decode, leaves the date
            // field as it is.
            if (ok && DecodeDateTime(date, day, time))
                edit->setDate(day);
        }
    if (values.ReadString(QStringLiteral("BEBetweenPointMaxSeconds.Text"), text))
        BEBetweenPointMaxSeconds->setText(text);
    if (values.ReadString(QStringLiteral("BEStageDurationMinSeconds.Text"), text))
        BEStageDurationMinSeconds->setText(text);
    if (values.ReadString(QStringLiteral("CEResultFactor.Value"), text)) {
        bool ok = false;
        const double factor = text.toDouble(&ok);
        if (ok)
            CEResultFactor->setValue(factor);
    }
    if (values.ReadInteger(QStringLiteral("CBoxResultSensorState.ItemIndex"), index) && index >= 0 &&
        index < CBoxResultSensorState->count())
        CBoxResultSensorState->setCurrentIndex(index);
}

void TFormZemlarExpertReportDiscreteSensors::WriteStored()
{
    TFormZemlarExpertReport::WriteStored();
    if (!Store())
        return;
    TFormStoredValues values = StoredValues();
    values.WriteInteger(QStringLiteral("CBoxSensor.ItemIndex"), CBoxSensor->currentIndex());
    values.WriteFlag(QStringLiteral("CBDownloadEnabled.Checked"), CBDownloadEnabled->isChecked());
    values.WriteString(QStringLiteral("DEDateBeg.Date"), DateStoredText(DEDateBeg->date()));
    values.WriteString(QStringLiteral("DEDateEnd.Date"), DateStoredText(DEDateEnd->date()));
    values.WriteString(QStringLiteral("BEBetweenPointMaxSeconds.Text"), BEBetweenPointMaxSeconds->text());
    values.WriteString(QStringLiteral("BEStageDurationMinSeconds.Text"), BEStageDurationMinSeconds->text());
    values.WriteString(QStringLiteral("CEResultFactor.Value"), QString::number(CEResultFactor->value(), 'g', 15));
    values.WriteInteger(QStringLiteral("CBoxResultSensorState.ItemIndex"), CBoxResultSensorState->currentIndex());
}

void TFormZemlarExpertReportDiscreteSensors::ReadParams(TZemlarExpertReportParams &AParams)
{
    TFormZemlarExpertReport::ReadParams(AParams);
    auto &params = static_cast<TZemlarExpertReportDiscreteSensorsParams &>(AParams);
    params.Objects.clear();
    for (int i = 0; i < CLBObjects->count(); ++i)
        if (CLBObjects->item(i)->checkState() == Qt::Checked) {
            // Handles are built from the item text alone, with the server left at 0, and then
            // sorted.
            TZemlarExpertObjectHandle handle; // server 0
            handle.ObjectNumber = CLBObjects->item(i)->text().toInt();
            params.Objects.push_back(handle);
        }
    SortHandles(params.Objects);
    // Both dates are taken at midnight; how the end date bounds the period depends on the report.
    params.DateBeg = EncodeDateTime(DEDateBeg->date(), QTime(0, 0));
    params.DateEnd = EncodeDateTime(DEDateEnd->date(), QTime(0, 0));
    params.DownloadEnabled = CBDownloadEnabled->isChecked();
    bool ok = false;
    // A field that does not parse as an integer gives -1, so the params can tell bad text apart
    // from a typed 0.
    params.BetweenPointMaxSeconds = BEBetweenPointMaxSeconds->text().toInt(&ok);
    if (!ok)
        params.BetweenPointMaxSeconds = -1;
    params.StageDurationMinSeconds = BEStageDurationMinSeconds->text().toInt(&ok);
    if (!ok)
        params.StageDurationMinSeconds = -1;
    // The sensor is the selected item's stored enum value. When nothing is selected it falls back
    // to opvStageID, which is not in DiscreteSensorValues.
    params.ValueType = CBoxSensor->currentIndex() >= 0
                           ? TZemlarExpertObjectPointValue(CBoxSensor->currentData().toInt())
                           : opvStageID;
    params.ResultFactor = CEResultFactor->value();
    // The combo was filled in enum order from 0 to DiscreteSensorStateCount - 1, so its index maps
    // straight to TDiscreteSensorState: 0 is unknown, 1 is off, 2 is on.
    params.ResultSensorState = CBoxResultSensorState->currentIndex() >= 0
                                   ? TDiscreteSensorState(CBoxResultSensorState->currentIndex())
                                   : dssUnknown;
}

} // namespace zemlar
