// The monitoring window against the stand-in server: it connects by itself
// when shown, fills its table and shows what the session reports.

#include "monitor/MainForm.h"

#include "MainFormFixture.h"
#include "common/Screenshots.h"
#include "monitor/ChannelProgressBar.h"
#include "monitor/MonitorTexts.h"
#include "shell/Application.h"
#include "shell/Errors.h"
#include "shell/MessageBox.h"
#include "shell/TestLogForm.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace zemlar {
namespace {

using testkit::FormFixture;
using testkit::LiveOptions;

TObjectDataBuild Record(QByteArray status, bool withPosition = true)
{
    TObjectDataBuild build;
    build.DeviceTime = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(14, 3, 9)));
    if (withPosition)
        build.Points = {TGeoCoords{55.75L, 37.62L}};
    build.DeviceStatus = std::move(status);
    return build;
}

TEST(MainForm, ConnectsOnShowAndShowsDeviceStatuses)
{
    FormFixture f({12, 15, 20});
    EXPECT_EQ(f.Form->windowTitle(), "Zemlar 2011 Personal");
    EXPECT_EQ(f.Form->ConnectButton()->text(), "Подключиться");
    ASSERT_TRUE(f.ShowAndWaitForStart());
    EXPECT_EQ(f.Form->ConnectButton()->text(), "Отключиться");
    // One row per configured object: 12, 15 and 20 in rows 0, 1 and 2.
    ASSERT_EQ(f.Form->ObjectStateGrid()->model()->rowCount(), 3);
    // Row 2, object 20, turning green marks the connection; earlier rows are not waited for.
    ASSERT_TRUE(f.Until([&] { return f.Model().CellImage(2, ConnectStateColumn) == ImageGreen; }));
    EXPECT_EQ(f.Form->InfoLabel()->text(), " Подключен  12 15 20");

    // ExOut2 = 1 and KungTrailer = 0 (byte 4: bit 2 set, bit 0 clear), ExOut1 = 1 (bit 4), relay 1 on.
    ASSERT_EQ(f.Server->SendObjectData(15, Record(QByteArray("\x00\x10\x00\x00\x34\x00\x10\x02\x9A\x00\xD0\x00", 12))), 1);
    // Data arrive asynchronously; the voltage cell of row 1 filling in marks that the record was
    // processed.
    ASSERT_TRUE(f.Until([&] { return !f.Model().CellText(1, BoardVoltageColumn).isEmpty(); }));
    EXPECT_EQ(f.Model().CellImage(1, ExtraOut2Column), ImageGreen);
    EXPECT_EQ(f.Model().CellImage(1, ExtraOut1Column), ImageGrey);
    EXPECT_EQ(f.Model().CellImage(1, KungTrailerColumn), ImageRed);
    EXPECT_EQ(f.Model().CellText(1, BoardVoltageColumn), "14.82");
    EXPECT_EQ(f.Model().CellText(1, TemperatureColumn), "15.7");
    // Header section 13 carries this caption.
    EXPECT_EQ(f.Form->ObjectStateGrid()->model()->headerData(13, Qt::Horizontal).toString(), "Выход №2");
    // One channel test from the server must be answered exactly once.
    f.Server->SendChannelTest();
    ASSERT_TRUE(f.Until([&] { return f.Server->ChannelTestReplies() == 1; }));
    // Ticking the session directly 70 times moves the channel progress bar without waiting in real
    // time; the bar ends at 60 or more out of 90 and is red.
    for (int i = 0; i < 70; ++i)
        f.Session().Tick();
    EXPECT_GE(f.Form->TestChanelProgressBar()->value(), 60);
    EXPECT_TRUE(f.Form->TestChanelProgressBar()->IsRed());
    EXPECT_EQ(f.Form->TestChanelProgressBar()->maximum(), 90);
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-connected"));

    // An invalid status blanks voltage and fuel, leaves temperature and relays.
    TObjectStatus invalid;
    // The default-constructed status is treated as invalid: voltage and fuel blank to "...",
    // temperature and relay 1 keep their last values, and KungTrailer goes grey.
    f.Controller().ShowObjectStatus(15, invalid);
    EXPECT_EQ(f.Model().CellText(1, BoardVoltageColumn), "...");
    EXPECT_EQ(f.Model().CellText(1, FuelLevelColumn), "...");
    EXPECT_EQ(f.Model().CellText(1, TemperatureColumn), "15.7");
    EXPECT_EQ(f.Model().CellImage(1, Relay1Column), ImageGreen);
    EXPECT_EQ(f.Model().CellImage(1, KungTrailerColumn), ImageGrey);
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-invalid-status"));

    // A time-only record of a non-current object changes only its row.
    QSignalSpy changed(f.Form->ObjectStateGrid()->model(), &QAbstractItemModel::dataChanged);
    // Both spies start just before the next record, so only its model signals are counted.
    QSignalSpy reset(f.Form->ObjectStateGrid()->model(), &QAbstractItemModel::modelReset);
    // A record for object 20 with no position and a 5-byte status.
    ASSERT_EQ(f.Server->SendObjectData(20, Record(QByteArray("\x00\x00\x00\x00\x01", 5), false)), 1);
    // Without a position the latitude cell shows "----".
    ASSERT_TRUE(f.Until([&] { return f.Model().CellText(2, LatitudeColumn) == "----"; }));
    ASSERT_FALSE(changed.isEmpty());
    // Every dataChanged signal must span only row 2 and no model reset may occur, so the update
    // stays within that row.
    for (const auto &args : changed) {
        EXPECT_EQ(args[0].value<QModelIndex>().row(), 2);
        EXPECT_EQ(args[1].value<QModelIndex>().row(), 2);
    }
    EXPECT_EQ(reset.size(), 0);
    // The time still updates, from the record's device time.
    EXPECT_EQ(f.Model().CellText(2, LastActivityTimeColumn), "14:03:09");
    // Data for an object other than the current one do not take over the info label.
    EXPECT_FALSE(f.Form->InfoLabel()->text().startsWith("Получены данные"));
    // Row 0 never received data and keeps an empty latitude.
    EXPECT_EQ(f.Model().CellText(0, LatitudeColumn), "");

    // "Отключиться" returns to the idle look.
    f.Form->ConnectButton()->click();
    // click() runs its handler synchronously, so these checks see the disconnected state at once.
    EXPECT_EQ(f.Form->ConnectButton()->text(), "Подключиться");
    EXPECT_EQ(f.Form->InfoLabel()->text(), " Произведено отключение от сервера");
    EXPECT_FALSE(f.Session().HasConnection());
    EXPECT_EQ(f.Model().CellImage(0, ConnectStateColumn), ImageGrey);
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-disconnected"));
    // The whole sequence must not have raised a single message box.
    EXPECT_TRUE(f.Boxes.isEmpty());
}

TEST(MainForm, FiveHundredObjectsFillFiveHundredRows)
{
    // Numbers 1000 to 1499; the test expects MaxObjectAmount to be 500.
    QList<int> objects;
    for (int i = 0; i < MaxObjectAmount; ++i)
        objects.append(1000 + i);
    FormFixture f(objects);
    ASSERT_TRUE(f.ShowAndWaitForStart());
    EXPECT_EQ(f.Form->ObjectStateGrid()->model()->rowCount(), 500);
    EXPECT_EQ(f.Model().CellText(499, ObjectNumberColumn), "1499");
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-500-objects"));
}

TEST(MainForm, ButtonsHooksPanelAndCloseLayout)
{
    FormFixture f({12});
    // Each button's object name, caption and expected enabled state before any factory is set.
    struct Expected {
        const char *name;
        QString caption;
        bool enabled;
    };
    // All nine buttons start disabled.
    const std::vector<Expected> buttons = {
        {"OptionsButton", "Настройки", false},      {"RelayButton", "Реле", false},
        {"StartCartoonButton", "Плеер", false},     {"CamButton", "Камера", false},
        {"StatisticsButton", "Статистика", false},  {"LoadTrackButton", "Загрузить", false},
        {"AboutButton", "О программе", false},      {"RedrawMarkersButton", "Все маркеры", false},
        {"ClearTrackButton", "Стереть", false},
    };
    for (const Expected &e : buttons) {
        QPushButton *b = f.Button(e.name);
        ASSERT_NE(b, nullptr) << e.name;
        EXPECT_EQ(b->text(), e.caption);
        EXPECT_EQ(b->isEnabled(), e.enabled) << e.name;
    }
    auto *panelBox = f.Form->findChild<QCheckBox *>(QStringLiteral("CBGridPanel"));
    ASSERT_NE(panelBox, nullptr);
    EXPECT_EQ(panelBox->text(), "Информационная панель");

    int dialogs = 0;
    f.Form->SetOptionsDialogFactory([&](QWidget *parent) {
        EXPECT_EQ(parent, f.Form.get());
        ++dialogs;
        TApplicationOptions o = f.Controller().Store().GetApplicationOptions();
        o.ObjectAmount = 2;
        o.ObjectNumber[1] = 20;
        f.Controller().Store().SaveOptionsToIniFile(o, true);
        return true;
    });
    int relayWindows = 0;
    // The relay factory must receive the form's own controller.
    f.Form->SetRelayWindowFactory([&](QWidget *, TMonitorController &c) {
        EXPECT_EQ(&c, &f.Controller());
        ++relayWindows;
    });
    // Setting the two factories enables their buttons.
    EXPECT_TRUE(f.Button("OptionsButton")->isEnabled());
    EXPECT_TRUE(f.Button("RelayButton")->isEnabled());

    ASSERT_TRUE(f.ShowAndWaitForStart());
    // Once shown, the information panel is at least 168 px high.
    EXPECT_GE(f.Form->GridPanel()->height(), 168);
    ASSERT_TRUE(f.Until([&] { return f.Session().IsAutorised(); }));
    f.Button("OptionsButton")->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(f.Model().rowCount(), 2);
    // A second connection on the server shows that the new options led to a reconnect.
    ASSERT_TRUE(f.Until([&] { return f.Server->ConnectionCount() == 2 && f.Session().IsAutorised(); }));
    f.Button("RelayButton")->click();
    EXPECT_EQ(relayWindows, 1);

    // Hiding the panel is written at once through the controller's store.
    panelBox->click();
    EXPECT_FALSE(f.Form->GridPanel()->isVisible());
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-panel-hidden"));
    EXPECT_FALSE(f.Controller().Store().ReadGridPanelVisible());

    // Closing disconnects and stops the program.
    f.Form->close();
    EXPECT_FALSE(f.Session().HasConnection());
    EXPECT_FALSE(f.Controller().ProgramIsStarted());
    TOptionsStore store;
    // The layout passed in has a panel height of 5; getting a different height back means a layout
    // was stored at close.
    const TWindowLayout layout = store.RestoreWindowState(TWindowLayout{QRect(1, 2, 3, 4), false, 5, true});
    EXPECT_NE(layout.GridPanelHeight, 5);
    // A separate store instance reads the file, so the hidden panel state was written out, not
    // only cached.
    EXPECT_FALSE(store.ReadGridPanelVisible());
}

TEST(MainForm, DebugModeShowsTheOperationLogAtConnect)
{
    // Each pass builds its own fixture and log window, so the two modes share no state.
    for (const bool debug : {true, false}) {
        TApplicationOptions options = LiveOptions(0, {12});
        options.DebugMode = debug;
        FormFixture f(options, true);
        TfmTestLog log;
        // The log window belongs to the test; the form gets only a pointer to it.
        f.Form->SetOperationLogWindow(&log);
        ASSERT_TRUE(f.ShowAndWaitForStart());
        // The log is shown at connect exactly when DebugMode is set.
        EXPECT_EQ(log.isVisible(), debug) << debug;
        if (debug) {
            EXPECT_EQ(log.windowTitle(), "fmTestLog");
            testkit::SaveScreenshot(&log, QStringLiteral("operation-log-debug-mode"));
        }
    }
}

// Records the texts the header paints, as the style finally draws them.
class TPaintedTexts : public QProxyStyle {
public:
    // Every text drawn through this style, in painting order, including repeats over several
    // repaints.
    QStringList Texts;
    // drawItemText is const in QProxyStyle, hence the const_cast to record; the call is then
    // forwarded, so painting itself is unchanged.
    void drawItemText(QPainter *painter, const QRect &rect, int flags, const QPalette &pal, bool enabled,
                      const QString &text, QPalette::ColorRole textRole) const override
    {
        const_cast<TPaintedTexts *>(this)->Texts << text;
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
    }
};

TEST(MainForm, CaptionsWiderThanTheirColumnEndInAnEllipsisAndShowWholeAsTooltip)
{
    FormFixture f({12});
    ASSERT_TRUE(f.ShowAndWaitForStart());
    QHeaderView *header = f.Form->ObjectStateGrid()->horizontalHeader();
    auto *painted = new TPaintedTexts;
    header->setStyle(painted);
    // Painted once the window is exposed again: in a process that ran other
    // windows before, the first repaint may draw nothing.
    f.Form->raise();
    f.Form->activateWindow();
    // Repaints on every poll until at least one text has been recorded, for up to 5000 ms.
    QTest::qWaitFor([&] {
        header->viewport()->repaint();
        return !painted->Texts.isEmpty();
    }, 5000);

    // Two columns whose captions are wider than their sections.
    for (const int column : {int(EngineRunsColumn), int(KungTrailerColumn)}) {
        const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
        // Precondition: the caption must not fit, otherwise no eliding is expected.
        ASSERT_GT(header->fontMetrics().horizontalAdvance(caption), header->sectionSize(column)) << column;
        // The elided text the header's font metrics give for the section width, used as an upper
        // bound on length.
        const QString expected = header->fontMetrics().elidedText(caption, Qt::ElideRight, header->sectionSize(column));
        QString shown;
        // The painted form is a text ending in an ellipsis (U+2026) whose part before it begins
        // the caption; the last such match is kept.
        for (const QString &text : painted->Texts)
            if (text.endsWith(QChar(0x2026)) && caption.startsWith(text.chopped(1)))
                shown = text;
        EXPECT_FALSE(shown.isEmpty()) << caption.toStdString() << " painted as " << painted->Texts.join('|').toStdString();
        // The painted text may be shorter than the font metrics' result but not longer, which
        // would overflow the section.
        EXPECT_LE(shown.size(), expected.size()) << shown.toStdString();
        // The whole caption must never have been painted.
        EXPECT_FALSE(painted->Texts.contains(caption)) << caption.toStdString();

        // Resting the pointer on the caption shows it whole.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        // A tool tip event at the middle of the section, sent straight to the viewport with both
        // local and global positions.
        QHelpEvent help(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
        QApplication::sendEvent(header->viewport(), &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), caption);
    }
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-elided-captions"));
    header->setStyle(nullptr);
    delete painted;
}

TEST(MainForm, EmptyListAndApplicationErrors)
{
    // With no objects the form still starts and shows an empty table.
    FormFixture f({});
    ASSERT_TRUE(f.ShowAndWaitForStart());
    EXPECT_EQ(f.Form->ObjectStateGrid()->model()->rowCount(), 0);
    testkit::SaveScreenshot(f.Form.get(), QStringLiteral("mainform-empty"));

    // Each error passed to the application handler adds one entry to f.Boxes.
    TZemlarApplication::HandleError(EWebMapError(QStringLiteral("Нет карты")));
    TZemlarApplication::HandleError(EZemlarExpertUserCancelError());
    ASSERT_EQ(f.Boxes.size(), 2);
    // Class name and message are separated by a carriage return; error boxes fade after 3000 ms.
    EXPECT_EQ(f.Boxes[0].text, "EWebMapError:\rНет карты");
    EXPECT_EQ(f.Boxes[0].kind, qmbkError);
    EXPECT_EQ(f.Boxes[0].fadingTimeout, 3000);
    // A user cancel is shown as a small information box with a fixed text.
    EXPECT_EQ(f.Boxes[1].text, "Процесс прерван пользователем.");
    EXPECT_EQ(f.Boxes[1].kind, qmbkInformation);
    EXPECT_TRUE(f.Boxes[1].smallForm);
}

} // namespace
} // namespace zemlar
