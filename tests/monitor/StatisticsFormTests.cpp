// The statistics window as the user reaches it: "Статистика" → "Общая" in
// the main window, the object chosen, "Загрузить", the period window of the
// history loader, the rows from the stand-in archive.

#include "MainFormFixture.h"
#include "common/ArchiveServer.h"
#include "common/Screenshots.h"
#include "common/WorkingDay.h"
#include "common/WidgetActions.h"
#include "history/loader/LoadHistoryForm.h"
#include "history/statistics/StatisticsForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace zemlar {
namespace {

using testkit::FormFixture;
using testkit::LiveOptions;

using testkit::ChooseItem;
using testkit::Click;
using testkit::Until;


// Reads the display text of every column of one row, left to right, so a whole grid row can be
// compared with one expected list.
QStringList RowCells(const QAbstractItemModel *model, int row)
{
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
    return cells;
}

TEST(StatisticsForm, OpenedFromTheMenuLoadsThePeriodAndShowsTheRows)
{
    // Today is read once, so the data file name, the period window's default date and the expected
    // date cells all use the same day.
    const QDate today = QDate::currentDate();
    testkit::ArchiveServer archive;
    // The archive serves day files from a folder named by the object number; object 15 gets
    // today's file, named yyyyMMdd.dat.
    QDir().mkpath(archive.Root() + "/15");
    WriteDataFile(archive.Root() + "/15/" + today.toString("yyyyMMdd") + ".dat", testkit::WorkingDay(today));
    ASSERT_TRUE(archive.Start());
    // The two objects become the form's combo box items, 12 first, which is why 12 is selected
    // when the window opens.
    TApplicationOptions options = LiveOptions(0, {12, 15});
    options.ArchivesServerPort = archive.Port();
    options.FuelConsumption[1] = 8;
    FormFixture f(options, true);
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());

    // "Статистика" drops down its menu; "Общая" opens the window.
    QPushButton *button = f.Form->StatisticsButton();
    ASSERT_TRUE(button->isEnabled());
    QStringList items;
    bool sensorsEnabled = true;
    // The menu is a popup, and Click returns only after it closes, so it must be read and clicked
    // from a timer; the timer polls every 10 ms and stops and deletes itself at the first visible
    // popup.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction *action : menu->actions())
            items << action->text();
        // The second action, the sensor report, has its enabled state taken before the first
        // action, "Общая", is clicked at the centre of its geometry.
        sensorsEnabled = menu->actions().value(1)->isEnabled();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().value(0)).center());
    });
    poll->start();
    Click(button);
    EXPECT_EQ(items, (QStringList{"Общая", "Отчет по дискретным датчикам"}));
    EXPECT_FALSE(sensorsEnabled);
    // The statistics window is found among the main form's children by its type.
    auto *form = f.Form->findChild<TStatisticsForm *>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Until([&] { return form->isVisible(); }));
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), "Статистика");
    QComboBox *objects = form->ObjectNumberComboBox();
    EXPECT_EQ(objects->count(), 2);
    EXPECT_EQ(objects->currentText(), "12");
    // Working hours start at 9:00 and 18:00, and the grid stays empty until a load.
    EXPECT_EQ(form->StartTimeEdit()->text(), "9:00");
    EXPECT_EQ(form->FinishTimeEdit()->text(), "18:00");
    EXPECT_EQ(form->StatisticsGrid()->model()->rowCount(), 0);

    ChooseItem(objects, 1);
    EXPECT_EQ(objects->currentText(), "15");

    // "Загрузить" asks the loader's period window; today is the period.
    bool periodShown = false;
    // The period window runs modally inside the click below, so the handler is registered first;
    // its checks and the confirming click happen before Click(form->AbplayButton()) returns.
    testkit::OnModal<TLoadHistoryForm>([&](TLoadHistoryForm *period) {
        periodShown = true;
        EXPECT_EQ(period->ObjectNumberComboBox()->currentText(), "15");
        EXPECT_TRUE(period->StartDateEdit()->isVisible());
        EXPECT_EQ(period->StartDateEdit()->date(), today);
        testkit::SaveScreenshot(period, "statistics-period");
        Click(period->AbplayButton());
    });
    Click(form->AbplayButton());
    EXPECT_TRUE(periodShown);
    // No message box may appear during the load; if any did, their texts are printed.
    EXPECT_TRUE(f.BoxTexts().isEmpty()) << f.BoxTexts().join(" | ").toStdString();

    const QAbstractItemModel *rows = form->StatisticsGrid()->model();
    // The working day gives three rows: a stop from 9:00 to 10:00, a move from 10:00 to 10:20:50
    // (1250 s, shown rounded as 0:21), and a stop until 11:00 (39 min 10 s, shown as 0:39); the
    // speed 36.0 is 12.50 km over 1250 s, and the fuel 1.000 matches 12.50 × 8 / 100.
    ASSERT_EQ(rows->rowCount(), 3);
    const QString date = today.toString("dd.MM.yyyy");
    EXPECT_EQ(RowCells(rows, 0),
              (QStringList{"1", "Стоянка", date, "9:00:00", "10:00:00", "1:00", "0.00", "0.000", "0.0", "0.0"}));
    EXPECT_EQ(RowCells(rows, 1), (QStringList{"2", "Движение", date, "10:00:00", "10:20:50", "0:21", "12.50",
                                              "1.000", "36.0", "36.0"}));
    EXPECT_EQ(RowCells(rows, 2),
              (QStringList{"3", "Стоянка", date, "10:20:50", "11:00:00", "0:39", "0.00", "0.000", "0.0", "0.0"}));
    // The footers sum the columns, and only the moving row adds mileage and fuel.
    EXPECT_EQ(form->Controller().Table().FooterText(MileageColumn), "12.50");
    EXPECT_EQ(form->Controller().Table().FooterText(FuelConsumptionColumn), "1.000");
    const QAbstractItemModel *summary = form->SummaryGrid()->model();
    ASSERT_EQ(summary->rowCount(), 2);
    // Parking is 60 + 39 = 99 minutes, shown as hours and minutes; movement is the rounded 21
    // minutes.
    EXPECT_EQ(RowCells(summary, 0), (QStringList{"Длительность парковок", "1 ч. 39 мин."}));
    EXPECT_EQ(RowCells(summary, 1), (QStringList{"Длительность движения", "21 мин."}));
    EXPECT_EQ(objects->currentText(), "15");
    // No override cursor is left, so a busy cursor set for the load was removed again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    testkit::SaveScreenshot(form, "statistics");

    // A new start hour typed into its field is stored with the end hour.
    Click(form->StartTimeEdit(), QPoint(6, form->StartTimeEdit()->height() / 2));
    QTest::keyClick(form->StartTimeEdit(), Qt::Key_Up);
    EXPECT_EQ(form->StartTimeEdit()->text(), "10:00");
    // The store keeps working hours as times on 01.01.2000, and changing the start also writes the
    // unchanged end hour.
    EXPECT_EQ(DateTimeText(f.Controller().Store().GetStartWorkHour()), "01.01.2000 10:00:00");
    EXPECT_EQ(DateTimeText(f.Controller().Store().GetFinishWorkHour()), "01.01.2000 18:00:00");

    // Exit hides the window.
    Click(form->ExitButton());
    EXPECT_FALSE(form->isVisible());
}

} // namespace
} // namespace zemlar
