#include "common/Screenshots.h"
#include "common/X11Window.h"
#include "shell/ExpertApplication.h"
#include "shell/ExpertStore.h"
#include "shell/FormZemlarExpert.h"
#include "shell/ScreenCursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace zemlar {

// A window of the framework as descendants build one: its size, then the
// stored values.
class TFormProbe : public TFormZemlarExpert {
    Q_OBJECT
public:
    explicit TFormProbe(TZemlarExpertStore *store) : TFormZemlarExpert(nullptr, store)
    {
        resize(400, 300);
        InitStored();
        ReadStored();
    }
};

// A window with a grid: three columns through a sorting proxy, and a tree.
class TFormGridProbe : public TFormZemlarExpert {
    Q_OBJECT
public:
    explicit TFormGridProbe(TZemlarExpertStore *store) : TFormZemlarExpert(nullptr, store)
    {
        auto *layout = new QVBoxLayout(this);
        Grid = new QTableView(this);
        Grid->setObjectName("GridView");
        Tree = new QTreeView(this);
        Tree->setObjectName("TreeList");
        layout->addWidget(Grid);
        layout->addWidget(Tree);
        for (int row = 0; row < 4; ++row) {
            Data.appendRow({new QStandardItem(QString::number(row)), new QStandardItem(row % 2 ? "b" : "a"),
                            new QStandardItem("x")});
        }
        Proxy.setSourceModel(&Data);
        Grid->setModel(&Proxy);
        Tree->setModel(&Data);
        resize(600, 500);
    }

    QStandardItemModel Data;
    QSortFilterProxyModel Proxy;
    QTableView *Grid = nullptr;
    QTreeView *Tree = nullptr;
};

} // namespace zemlar

using namespace zemlar;

namespace {

void CloseByTitleBar(QWidget *window)
{
    ASSERT_TRUE(testkit::SendWindowManagerClose(window));
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->isVisible(); }, 3000));
}

QStringList ProbeEntries(TZemlarExpertStore &store)
{
    QStringList entries;
    for (const QString &line : store.Entries()) {
        if (line.startsWith("TFormProbe."))
            entries << line;
    }
    return entries;
}

} // namespace

TEST(FormZemlarExpert, OpensCentredAndKeepsItsPlacement)
{
    TZemlarExpertStore store;
    {
        TFormProbe form(&store);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.pos(), CentredInWorkArea(form.screen()->availableGeometry(), QSize(400, 300)));
        form.move(120, 90);
        form.resize(500, 350);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.pos() == QPoint(120, 90) && form.width() == 500; }));
        CloseByTitleBar(&form);
        EXPECT_EQ(ProbeEntries(store), (QStringList{"TFormProbe.WindowState=0", "TFormProbe.Left=120",
                                                    "TFormProbe.Top=90", "TFormProbe.Width=500",
                                                    "TFormProbe.Height=350"}));
    }
    {
        TFormProbe form(&store);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.geometry(), QRect(120, 90, 500, 350));

        // Maximised by the window manager, which also makes the window as
        // large as the screen: only the state is written.
        ASSERT_TRUE(testkit::SetWindowManagerMaximized(&form, true, form.screen()->geometry()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized() && form.width() > 500; }, 3000));
        CloseByTitleBar(&form);
    }
    EXPECT_EQ(ProbeEntries(store), (QStringList{"TFormProbe.WindowState=2", "TFormProbe.Left=120", "TFormProbe.Top=90",
                                                "TFormProbe.Width=500", "TFormProbe.Height=350"}));
    {
        TFormProbe form(&store);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_TRUE(form.isMaximized());
        CloseByTitleBar(&form);
    }
    EXPECT_EQ(ProbeEntries(store).first(), "TFormProbe.WindowState=2");
    EXPECT_EQ(store.RestoreStringDef("TFormProbe.Left", ""), "120");
}

TEST(FormZemlarExpert, RefusesToCloseWhileBusy)
{
    TZemlarExpertStore store;
    TFormProbe form(&store);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.CanClose());
    form.SetCanClose(false);

    ASSERT_TRUE(testkit::SendWindowManagerClose(&form));
    QTest::qWait(200);
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(ProbeEntries(store).isEmpty()); // a refused close writes nothing

    form.SetCanClose(true);
    CloseByTitleBar(&form);
    EXPECT_FALSE(ProbeEntries(store).isEmpty());

    // Showing the window again makes it closable.
    form.SetCanClose(false);
    form.show();
    EXPECT_TRUE(form.CanClose());
}

TEST(FormZemlarExpert, DialogButtonsAndTheOtherBases)
{
    TZemlarExpertStore store;
    TFormZemlarExpertDlg dlg(nullptr, &store);
    dlg.resize(400, 200);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.BtnOK->text(), "OK");
    EXPECT_TRUE(dlg.BtnOK->isDefault());
    EXPECT_EQ(dlg.BtnCancel->text(), "Отмена");
    EXPECT_EQ(dlg.BtnCancel->size(), QSize(90, 25));
    EXPECT_EQ(dlg.BtnCancel->geometry().left() - dlg.BtnOK->geometry().right() - 1, 10);
    EXPECT_EQ(dlg.PanelButtons->width() - dlg.BtnCancel->mapTo(dlg.PanelButtons, QPoint(90, 0)).x(), 10);
    testkit::SaveScreenshot(&dlg, "form-dialog");

    dlg.SetCanClose(false);
    QTest::mouseClick(dlg.BtnOK, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    dlg.SetCanClose(true);
    QTest::mouseClick(dlg.BtnOK, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(store.RestoreStringDef("TFormZemlarExpertDlg.WindowState", ""), "0");

    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    TFormZemlarExpertChild child(nullptr, &store);
    EXPECT_EQ(child.BMMainMenu->windowTitle(), "Главное меню");
    EXPECT_EQ(child.BMMainToolBar->windowTitle(), "Главная панель инструментов");
    EXPECT_EQ(child.SBMain->height(), 20);

    TFormZemlarExpertOwned owned(child.ClientArea(), &store);
    child.show();
    owned.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owned));
    EXPECT_TRUE(owned.isWindow());
    EXPECT_EQ(owned.windowHandle()->transientParent(), child.windowHandle());
}

TEST(FormZemlarExpert, GridLayoutsComeBackOnlyForTheirVersion)
{
    TZemlarExpertStore store;
    {
        TFormGridProbe form(&store);
        form.Grid->horizontalHeader()->resizeSection(0, 150);
        form.Grid->horizontalHeader()->moveSection(2, 0);
        form.Proxy.setFilterKeyColumn(1);
        form.Proxy.setFilterRegularExpression("^b$");
        form.Tree->header()->resizeSection(1, 170);
        form.StoreComponentLayout(form.Grid, "1.0");
        form.StoreComponentLayout(form.Tree, "1.0");
    }
    EXPECT_EQ(store.RestoreStringDef("TFormGridProbe.GridView_Version", ""), "1.0");
    EXPECT_FALSE(store.RestoreStringDef("TFormGridProbe.TreeList", "").isEmpty());

    TFormGridProbe form(&store);
    const int width = form.Grid->horizontalHeader()->sectionSize(0);
    form.RestoreComponentLayout(form.Grid, "1.1");
    form.RestoreComponentLayout(form.Tree, "1.1");
    EXPECT_EQ(form.Grid->horizontalHeader()->sectionSize(0), width);
    EXPECT_EQ(form.Proxy.rowCount(), 4);

    form.RestoreComponentLayout(form.Grid, "1.0");
    form.RestoreComponentLayout(form.Tree, "1.0");
    EXPECT_EQ(form.Grid->horizontalHeader()->sectionSize(0), 150);
    EXPECT_EQ(form.Grid->horizontalHeader()->visualIndex(2), 0);
    EXPECT_EQ(form.Proxy.filterKeyColumn(), 1);
    EXPECT_EQ(form.Proxy.rowCount(), 2);
    EXPECT_EQ(form.Tree->header()->sectionSize(1), 170);

    // A layout without a filter shows every row again.
    TFormGridProbe plain(nullptr);
    form.ReadComponentLayout(form.Grid, TFormZemlarExpert::WriteComponentLayout(plain.Grid));
    EXPECT_EQ(form.Proxy.rowCount(), 4);
}

TEST(FormZemlarExpert, WindowsUseTheApplicationsStore)
{
    EXPECT_EQ(ExpertApp(), nullptr);
    {
        TZemlarExpertApplication app;
        EXPECT_EQ(ExpertApp(), &app);
        EXPECT_TRUE(app.Store().Entries().isEmpty());
        {
            TFormProbe form(nullptr);
            EXPECT_EQ(form.Store(), &app.Store());
        }
        EXPECT_EQ(app.Store().RestoreStringDef("TFormProbe.Width", ""), "400");
    }
    EXPECT_EQ(ExpertApp(), nullptr);
    TFormProbe orphan(nullptr);
    EXPECT_EQ(orphan.Store(), nullptr);
}

TEST(FormZemlarExpert, BusyCursorNests)
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor)); // someone else's
    BeginWait();
    {
        TBusyCursorScope inner(Qt::BusyCursor);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWait();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    EndWait(); // unmatched: the other cursor stays
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

#include "FormZemlarExpertTest.moc"
