/*
 * Tests the form helpers. TFormStoredValues keeps window placement, versioned layouts and flags in
 * a TZemlarExpertStore under keys prefixed with the form name. CentredInWorkArea centres a size in
 * a rectangle, TBusyCursor nests wait cursors, and TSplashJob runs a job once and reports its
 * exception as text. Each test drives one helper and checks store entries or recorded calls.
 */
#include "shell/BusyCursor.h"
#include "shell/Errors.h"
#include "shell/ExpertStore.h"
#include "shell/FormStoredValues.h"
#include "shell/SplashJob.h"

#include <gtest/gtest.h>

using namespace zemlar;

TEST(FormStoredValues, PlacementKeys)
{
    TZemlarExpertStore store;
    // Each key is the form name, a dot and the field name, as in "TFormPlayer.Left".
    TFormStoredValues values(store, "TFormPlayer");
    values.WritePlacement({swsNormal, QRect(120, 90, 500, 350)});
    EXPECT_EQ(store.Entries(), (QStringList{"TFormPlayer.WindowState=0", "TFormPlayer.Left=120", "TFormPlayer.Top=90",
                                            "TFormPlayer.Width=500", "TFormPlayer.Height=350"}));

    // Maximised: only the state; the normal placement stays as it was.
    values.WritePlacement({swsMaximized, QRect(0, 0, 1280, 800)});
    // Only WindowState changed to 2, and the four coordinates kept their normal values.
    EXPECT_EQ(store.Entries(), (QStringList{"TFormPlayer.WindowState=2", "TFormPlayer.Left=120", "TFormPlayer.Top=90",
                                            "TFormPlayer.Width=500", "TFormPlayer.Height=350"}));
}

TEST(FormStoredValues, ReadingPlacementTakesWhatIsThereAndValid)
{
    // The designed placement is the fallback for every missing, non-integer or out-of-range value.
    const TWindowPlacement designed{swsNormal, QRect(440, 250, 400, 300)};
    const struct {
        const char *what;
        QStringList entries;
        TWindowPlacement expected;
    } cases[] = {
        {"nothing stored", {}, designed},
        {"all stored",
         {"T.WindowState=0", "T.Left=10", "T.Top=20", "T.Width=600", "T.Height=500"},
         {swsNormal, QRect(10, 20, 600, 500)}},
        {"maximised: the coordinates are not read",
         {"T.WindowState=2", "T.Left=10", "T.Top=20", "T.Width=600", "T.Height=500"},
         {swsMaximized, designed.Bounds}},
        {"minimised", {"T.WindowState=1", "T.Left=10"}, {swsMinimized, designed.Bounds}},
        {"state no integer", {"T.WindowState=max", "T.Left=10"}, {swsNormal, QRect(10, 250, 400, 300)}},
        {"state out of range", {"T.WindowState=7"}, designed},
        {"some coordinates", {"T.Top=5", "T.Height=abc", "T.Width=640"}, {swsNormal, QRect(440, 5, 640, 300)}},
    };
    // A non-integer state counts as normal and the coordinates are still read, so Left=10 applies.
    // A non-integer Height keeps the designed 300.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TZemlarExpertStore store;
        for (const QString &entry : c.entries)
            store.StoreString(entry.section('=', 0, 0), entry.section('=', 1));
        EXPECT_EQ(TFormStoredValues(store, "T").ReadPlacement(designed), c.expected);
    }
}

TEST(FormStoredValues, CentredInTheWorkArea)
{
    const QSize window(400, 300);
    // The position is the area origin plus half the leftover size: (1280 − 400) / 2 = 440 and (800
    // − 300) / 2 = 250. With the bar, 60 + (1220 − 400) / 2 = 470. For the 1281 by 801 area, 881 /
    // 2 rounds down to 440.
    EXPECT_EQ(CentredInWorkArea(QRect(0, 0, 1280, 800), window), QPoint(440, 250));
    // A task bar on the left and one at the top.
    EXPECT_EQ(CentredInWorkArea(QRect(60, 0, 1220, 800), window), QPoint(60 + 410, 250));
    EXPECT_EQ(CentredInWorkArea(QRect(0, 40, 1280, 760), window), QPoint(440, 40 + 230));
    // Halves rounded down.
    EXPECT_EQ(CentredInWorkArea(QRect(0, 0, 1281, 801), window), QPoint(440, 250));
}

TEST(FormStoredValues, LayoutsAreKeptWithTheirVersion)
{
    TZemlarExpertStore store;
    TFormStoredValues values(store, "TFormDlg");
    // An empty layout stores nothing, not even the version.
    values.StoreLayout("TFormDlg.GridView", QByteArray(), "1.0");
    EXPECT_TRUE(store.Entries().isEmpty());

    values.StoreLayout("TFormDlg.GridView", QByteArray("\x0A\xB1\x00\xFF", 4), "1.0");
    // Bytes are stored as uppercase hex under the id, and the version under the id plus
    // "_Version".
    EXPECT_EQ(store.Entries(), (QStringList{"TFormDlg.GridView=0AB100FF", "TFormDlg.GridView_Version=1.0"}));

    QByteArray layout;
    // The version must match exactly; even a trailing space fails, and layout is left empty.
    EXPECT_FALSE(values.RestoreLayout("TFormDlg.GridView", "1.1", layout));
    EXPECT_FALSE(values.RestoreLayout("TFormDlg.GridView", "1.0 ", layout));
    EXPECT_TRUE(layout.isEmpty());
    EXPECT_TRUE(values.RestoreLayout("TFormDlg.GridView", "1.0", layout));
    EXPECT_EQ(layout, QByteArray("\x0A\xB1\x00\xFF", 4));

    store.DeleteString("TFormDlg.GridView");
    // Without the layout key, restoring fails even though the version entry is still there.
    EXPECT_FALSE(values.RestoreLayout("TFormDlg.GridView", "1.0", layout));

    bool flag = false;
    values.WriteFlag("ActShowGrid.Checked", true);
    EXPECT_EQ(store.RestoreStringDef("TFormDlg.ActShowGrid.Checked", ""), "1");
    EXPECT_TRUE(values.ReadFlag("ActShowGrid.Checked", flag));
    EXPECT_TRUE(flag);
    store.StoreString("TFormDlg.ActShowGrid.Checked", "yes");
    // "yes" is not read as a flag: ReadFlag returns false and leaves the earlier true in flag.
    EXPECT_FALSE(values.ReadFlag("ActShowGrid.Checked", flag));
    EXPECT_TRUE(flag);
}

TEST(BusyCursor, OnlyTheOutermostPairShowsAndRestores)
{
    QStringList calls;
    TBusyCursor cursor({[&](Qt::CursorShape shape) { calls << QString("show %1").arg(int(shape)); },
                        [&] { calls << "restore"; }});
    // EndWait at level 0 changes nothing and does not call restore.
    cursor.EndWait(); // nothing to end
    cursor.BeginWait();
    cursor.BeginWait(Qt::BusyCursor);
    cursor.EndWait();
    EXPECT_EQ(cursor.Level(), 1);
    // Only the first BeginWait shows a cursor, WaitCursor by default; the nested BusyCursor
    // request is not shown.
    EXPECT_EQ(calls, QStringList{QString("show %1").arg(int(Qt::WaitCursor))});
    cursor.EndWait();
    cursor.EndWait();
    EXPECT_EQ(cursor.Level(), 0);
    // Restore runs once, when the level drops from 1 to 0; the extra EndWait leaves the level at
    // 0.
    EXPECT_EQ(calls, (QStringList{QString("show %1").arg(int(Qt::WaitCursor)), "restore"}));
}

TEST(SplashJob, RunsOnceClosesOnlyAfterItAndTurnsItsErrorIntoText)
{
    int runs = 0;
    bool closableWhileRunning = true;
    // The pointer is set after construction so the job can ask CanClose while it is running.
    TSplashJob *self = nullptr;
    TSplashJob job([&] {
        ++runs;
        closableWhileRunning = self->CanClose();
        throw EZemlarExpertDataFileError("Файл повреждён.");
    });
    self = &job;
    EXPECT_FALSE(job.CanClose());
    EXPECT_TRUE(job.Start());
    // A second Start neither runs the job again nor succeeds.
    EXPECT_FALSE(job.Start());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(closableWhileRunning);
    EXPECT_TRUE(job.CanClose());
    // The thrown exception becomes "ClassName: message"; a job that throws nothing leaves ErrorStr
    // empty.
    EXPECT_EQ(job.ErrorStr(), "EZemlarExpertDataFileError: Файл повреждён.");

    TSplashJob quiet([] {});
    EXPECT_TRUE(quiet.Start());
    EXPECT_EQ(quiet.ErrorStr(), "");
}
