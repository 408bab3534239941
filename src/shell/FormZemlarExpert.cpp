/*
 * Implements the base window. It takes the given store or the application's, centres itself on its
 * first show, writes and reads its placement through TFormStoredValues under its class name, sends
 * every close through FormCloseQuery, and turns table and tree view layouts into bytes for the
 * store. setVisible and StoredValues cache the class name because by the time the destructor runs,
 * metaObject names only the base class. The three descendants only build their widget trees: a
 * button panel, menu, tool and status bars, or the owner's top-level window as parent.
 */
#include "shell/FormZemlarExpert.h"

#include "shell/ExpertApplication.h"
#include "shell/ExpertStore.h"
#include "shell/ShellTexts.h"

#include <QDataStream>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace zemlar {

namespace {

TZemlarExpertStore *ApplicationStore()
{
    // With no application object there is no store, and the window keeps nothing.
    TZemlarExpertApplication *app = ExpertApp();
    return app ? &app->Store() : nullptr;
}

int StoredState(Qt::WindowStates states)
{
    // Minimised is tested first, so a window that is both minimised and maximised is stored as
    // minimised; a full-screen window is stored as normal.
    if (states & Qt::WindowMinimized)
        return swsMinimized;
    if (states & Qt::WindowMaximized)
        return swsMaximized;
    return swsNormal;
}

Qt::WindowStates WindowStates(int stored, Qt::WindowStates current)
{
    // The three size-state flags are cleared first so that a stored normal state also undoes a
    // maximised one; other flags such as the active flag are kept.
    current &= ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (stored == swsMinimized)
        return current | Qt::WindowMinimized;
    if (stored == swsMaximized)
        return current | Qt::WindowMaximized;
    return current;
}

// The filter of a view's sorting proxy model, when it has one with a filter.
QSortFilterProxyModel *FilteringModel(QAbstractItemView *view)
{
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    // A proxy with an empty pattern counts as unfiltered, so its layout records flag 0.
    return proxy && !proxy->filterRegularExpression().pattern().isEmpty() ? proxy : nullptr;
}

void PrepareStream(QDataStream &stream)
{
    // A fixed stream version and byte order make the bytes written by WriteComponentLayout read
    // back the same way in ReadComponentLayout.
    stream.setVersion(QDataStream::Qt_6_0);
    stream.setByteOrder(QDataStream::LittleEndian);
}

} // namespace

// --- TFormZemlarExpert ------------------------------------------------------

TFormZemlarExpert::TFormZemlarExpert(QWidget *parent, TZemlarExpertStore *store)
    : QDialog(parent), FStore(store ? store : ApplicationStore())
{
    // Child widgets inherit this 8-point font unless they set their own.
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
}

TFormZemlarExpert::~TFormZemlarExpert()
{
    // This uses the name cached while the full type still existed. If the window was never shown
    // and StoredValues was never called, the cache is empty and nothing is written.
    if (FAutoWriteStored && FStore && !FStoredClassName.isEmpty())
        TFormStoredValues(*FStore, FStoredClassName).WritePlacement(CurrentPlacement());
}

QString TFormZemlarExpert::FormClassName() const
{
    const QString name = QString::fromLatin1(metaObject()->className());
    // "zemlar::TFoo" gives "TFoo"; a name without ':' gives -1 + 1 = 0, so the whole name is kept.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

TFormStoredValues TFormZemlarExpert::StoredValues() const
{
    // Every call refreshes the cached name. It dereferences FStore, so callers test it first.
    FStoredClassName = FormClassName();
    return TFormStoredValues(*FStore, FStoredClassName);
}

TWindowPlacement TFormZemlarExpert::CurrentPlacement() const
{
    // pos() is the frame's corner and size() the client size; ReadStored applies them through move
    // and resize, which use the same pair, so a write and a read return the window to the same
    // place.
    return {StoredState(windowState()), QRect(pos(), size())};
}

void TFormZemlarExpert::WriteStored()
{
    if (!FStore)
        return;
    StoredValues().WritePlacement(CurrentPlacement());
}

void TFormZemlarExpert::ReadStored()
{
    if (!FStore)
        return;
    // Stored coordinates replace those of the centred window one by one.
    if (!testAttribute(Qt::WA_Moved))
        CentreOnWorkArea();
    const TWindowPlacement placement = StoredValues().ReadPlacement(CurrentPlacement());
    // Only a normal state applies the stored bounds; the state is set last so maximising starts
    // from the restored normal geometry.
    if (placement.WindowState == swsNormal) {
        move(placement.Bounds.topLeft());
        resize(placement.Bounds.size());
    }
    setWindowState(WindowStates(placement.WindowState, windowState()));
}

void TFormZemlarExpert::CentreOnWorkArea()
{
    // availableGeometry is the screen less task bars and docks.
    QScreen *where = screen();
    if (!where)
        return;
    move(CentredInWorkArea(where->availableGeometry(), size()));
}

void TFormZemlarExpert::setVisible(bool visible)
{
    // The name is cached here while the object is still of its full type.
    FStoredClassName = FormClassName();
    // This runs only on the first show of a window that code has not moved; its size is fitted to
    // the contents unless code has already resized it.
    if (visible && !isVisible() && !testAttribute(Qt::WA_Moved)) {
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        CentreOnWorkArea();
    }
    // Centring before the base call makes the window appear already in place.
    QDialog::setVisible(visible);
}

void TFormZemlarExpert::showEvent(QShowEvent *event)
{
    // A show made by the program, not one from the window system, lets the window close again.
    if (!event->spontaneous())
        FCanClose = true;
    QDialog::showEvent(event);
}

void TFormZemlarExpert::done(int result)
{
    // accept, reject and closing the window all end here, so a refusal keeps the window open and
    // writes nothing.
    if (!FormCloseQuery())
        return;
    if (FAutoWriteStored)
        WriteStored();
    QDialog::done(result);
}

QByteArray TFormZemlarExpert::WriteComponentLayout(QObject *component)
{
    QByteArray layout;
    if (auto *table = qobject_cast<QTableView *>(component)) {
        QDataStream stream(&layout, QIODevice::WriteOnly);
        PrepareStream(stream);
        // Table format: the header state as a QByteArray, a qint32 flag, and only when the flag is
        // 1 the key column, the pattern and the pattern options.
        stream << table->horizontalHeader()->saveState();
        QSortFilterProxyModel *filter = FilteringModel(table);
        stream << qint32(filter ? 1 : 0);
        if (filter) {
            const QRegularExpression &re = filter->filterRegularExpression();
            stream << qint32(filter->filterKeyColumn()) << re.pattern() << qint32(re.patternOptions());
        }
    } else if (auto *tree = qobject_cast<QTreeView *>(component)) {
        // A tree view stores only its raw header state, with no stream framing.
        layout = tree->header()->saveState();
    }
    return layout;
}

void TFormZemlarExpert::ReadComponentLayout(QObject *component, const QByteArray &layout)
{
    if (auto *table = qobject_cast<QTableView *>(component)) {
        QDataStream stream(layout);
        PrepareStream(stream);
        QByteArray header;
        qint32 filtered = 0;
        stream >> header >> filtered;
        // A truncated or unreadable stream returns before the header or the filter changes.
        if (stream.status() != QDataStream::Ok)
            return;
        table->horizontalHeader()->restoreState(header);
        auto *proxy = qobject_cast<QSortFilterProxyModel *>(table->model());
        // Any flag other than 1 is read as "no filter".
        if (filtered != 1) {
            // A layout without a filter shows every row.
            if (proxy)
                proxy->setFilterRegularExpression(QRegularExpression());
            return;
        }
        qint32 column = 0, options = 0;
        QString pattern;
        stream >> column >> pattern >> options;
        // The filter is applied only when all three fields were read and the model is a sorting
        // proxy.
        if (stream.status() == QDataStream::Ok && proxy) {
            proxy->setFilterKeyColumn(column);
            proxy->setFilterRegularExpression(
                QRegularExpression(pattern, QRegularExpression::PatternOptions(options)));
        }
    } else if (auto *tree = qobject_cast<QTreeView *>(component)) {
        tree->header()->restoreState(layout);
    }
}

void TFormZemlarExpert::StoreComponentLayout(QObject *component, const QString &version, const QString &key)
{
    if (!FStore || !component)
        return;
    // A component without a name gets the key "<ClassName>." with nothing after the dot.
    const QString storeKey = key.isEmpty() ? StoredValues().Key(component->objectName()) : key;
    // Components that are neither table nor tree views give an empty layout, which StoreLayout
    // skips.
    StoredValues().StoreLayout(storeKey, WriteComponentLayout(component), version);
}

void TFormZemlarExpert::RestoreComponentLayout(QObject *component, const QString &version, const QString &key)
{
    if (!FStore || !component)
        return;
    const QString storeKey = key.isEmpty() ? StoredValues().Key(component->objectName()) : key;
    QByteArray layout;
    if (StoredValues().RestoreLayout(storeKey, version, layout))
        ReadComponentLayout(component, layout);
}

// --- TFormZemlarExpertDlg ---------------------------------------------------

TFormZemlarExpertDlg::TFormZemlarExpertDlg(QWidget *parent, TZemlarExpertStore *store)
    : TFormZemlarExpert(parent, store)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    FClientArea = new QWidget(this);
    // A stretch factor of 1 gives the client area all the extra height, which keeps the button
    // panel at its natural height.
    root->addWidget(FClientArea, 1);

    PanelButtons = new QFrame(this);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    auto *buttons = new QHBoxLayout(PanelButtons);
    buttons->setContentsMargins(10, 10, 10, 10);
    buttons->setSpacing(10);
    // The leading stretch pushes both fixed 90×25 buttons to the right edge.
    buttons->addStretch(1);
    BtnOK = new QPushButton(texts::OKButton, PanelButtons);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // Being the default button, OK answers Enter.
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(texts::CancelButton, PanelButtons);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    for (QPushButton *button : {BtnOK, BtnCancel}) {
        button->setFixedSize(90, 25);
        buttons->addWidget(button);
    }
    root->addWidget(PanelButtons);
    // Both buttons go through done, so FormCloseQuery can refuse them as well.
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- TFormZemlarExpertChild -------------------------------------------------

TFormZemlarExpertChild::TFormZemlarExpertChild(QWidget *parent, TZemlarExpertStore *store)
    : TFormZemlarExpert(parent, store)
{
    // These flags make the window top-level with minimise and maximise buttons even when it has a
    // parent.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    BMMainMenu = new QMenuBar(this);
    BMMainMenu->setObjectName(QStringLiteral("BMMainMenu"));
    BMMainMenu->setWindowTitle(texts::MainMenuCaption);
    // setMenuBar places the menu above every other item of the layout.
    root->setMenuBar(BMMainMenu);

    BMMainToolBar = new QToolBar(texts::MainToolBarCaption, this);
    BMMainToolBar->setObjectName(QStringLiteral("BMMainToolBar"));
    BMMainToolBar->setMovable(false);
    BMMainToolBar->setFloatable(false);
    root->addWidget(BMMainToolBar);

    FClientArea = new QWidget(this);
    root->addWidget(FClientArea, 1);

    SBMain = new QStatusBar(this);
    SBMain->setObjectName(QStringLiteral("SBMain"));
    SBMain->setFixedHeight(20);
    root->addWidget(SBMain);
}

// --- TFormZemlarExpertOwned -------------------------------------------------

TFormZemlarExpertOwned::TFormZemlarExpertOwned(QWidget *owner, TZemlarExpertStore *store)
    : TFormZemlarExpert(owner ? owner->window() : nullptr, store)
{
}

} // namespace zemlar
