// The discrete sensors report window as the user reaches it: "Статистика"
// → "Отчет по дискретным датчикам" in the main window, the parameters set
// with the mouse and keys, "Создать", the rows, and an export.

#include "monitor/MainFormFixture.h"
#include "common/Screenshots.h"
#include "common/WidgetActions.h"
#include "player/ReportFixture.h"
#include "player/report/ReportForm.h"
#include "shell/ExpertStore.h"
#include "shell/FormMSecEdit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QHeaderView>
#include <QTreeView>
#include <QTest>
#include <QToolButton>

namespace zemlar {
namespace {

using testkit::FormFixture;
using testkit::LiveOptions;
using testkit::OnModal;

using testkit::ChooseItem;
using testkit::Click;
using testkit::Until;

// Once a popup menu is up, clicks its entry with that text (and tells
// whether it was enabled).
void PickFromPopup(const QString &text, bool *enabled = nullptr)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction *action : menu->actions())
            if (action->text() == text) {
                if (enabled)
                    *enabled = action->isEnabled();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        menu->close();
    });
    poll->start();
}

// Clicks the button and, once its menu is up, the entry with that text.
void ChooseFromMenu(QPushButton *button, const QString &text, bool *enabled = nullptr)
{
    PickFromPopup(text, enabled);
    Click(button);
}

// A right click as the window system gives it: the button, then the
// context menu event (QTest hands the mouse events to the widget itself,
// past the window that would add it).
void RightClick(QWidget *widget, const QPoint &at)
{
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

void TypeInto(QWidget *edit, const QString &text)
{
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(8, edit->height() / 2));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// Day files and report files in their folders under dir.
TZemlarExpertReportEnvironment EnvironmentIn(const QTemporaryDir &dir)
{
    TZemlarExpertReportEnvironment env;
    env.DataLocalDir = dir.path() + QStringLiteral("/local/");
    env.ReportDir = dir.path() + QStringLiteral("/report/");
    return env;
}

TEST(ReportForm, BuiltFromTheMenuShowsTheIntervalsAndExports)
{
    const QDate today = QDate::currentDate();
    TZemlarExpertStore store; // outlives the windows, which write to it when destroyed
    FormFixture f(LiveOptions(0, {145, 12}), true);
    QTemporaryDir dir;
    const TZemlarExpertReportEnvironment env = EnvironmentIn(dir);
    test::WriteReportDay(env.DataLocalDir, 145, today,
                         test::RunRecords(today, {{QTime(8, 0), QTime(9, 30), true},
                                                  {QTime(9, 30, 2), QTime(10, 0), false}}));
    f.WireWindows();
    WireDiscreteSensorsReport(*f.Form, env, &store);
    ASSERT_TRUE(f.ShowAndWaitForStart());
    // The window exists from the start, hidden until the menu shows it.
    auto *form = f.Form->findChild<TFormZemlarExpertReportDiscreteSensors *>();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());

    bool enabled = false;
    ChooseFromMenu(f.Form->StatisticsButton(), QStringLiteral("Отчет по дискретным датчикам"), &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(f.Form->findChildren<TFormZemlarExpertReportDiscreteSensors *>().size(), 1);
    ASSERT_TRUE(Until([&] { return form->isVisible(); }));
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Отчет по дискретным датчикам"));

    // The objects sorted, the current one checked; the defaults.
    ASSERT_EQ(form->CLBObjects->count(), 2);
    EXPECT_EQ(form->CLBObjects->item(0)->text(), "12");
    EXPECT_EQ(form->CLBObjects->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->CLBObjects->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(form->BEBetweenPointMaxSeconds->text(), "600");
    EXPECT_EQ(form->BEStageDurationMinSeconds->text(), "30");
    EXPECT_EQ(form->CBoxSensor->currentText(), "Крышка бензобака");
    EXPECT_EQ(form->CBoxResultSensorState->currentText(), "Не выбрано");
    EXPECT_EQ(form->DEDateBeg->date(), today);

    ChooseItem(form->CBoxSensor, 2);
    EXPECT_EQ(form->CBoxSensor->currentText(), "Зажигание");
    ChooseItem(form->CBoxResultSensorState, 2);
    EXPECT_EQ(form->CBoxResultSensorState->currentText(), "Включено");
    TypeInto(form->CEResultFactor, QStringLiteral("10"));
    EXPECT_EQ(form->CEResultFactor->value(), 10.0);
    Click(form->CBDownloadEnabled);
    EXPECT_FALSE(form->CBDownloadEnabled->isChecked());

    Click(form->BtnBuild);
    ASSERT_TRUE(Until([&] { return !f.Boxes.isEmpty(); }));
    EXPECT_TRUE(f.BoxTexts().value(0).startsWith(QStringLiteral("Отчет успешно создан.\r\nВремя выполнения: ")))
        << f.BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(form->BtnBuild->text(), "Создать");
    EXPECT_FALSE(form->ParamsGroup->isVisible());

    const QAbstractItemModel *rows = form->Views[0]->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 3).data().toString(), "Включено");
    EXPECT_EQ(rows->index(0, 7).data().toString(), "01:30:00");
    EXPECT_EQ(rows->index(0, 11).data().toString(), "15.000");
    EXPECT_EQ(rows->index(1, 3).data().toString(), "Выключено");
    EXPECT_TRUE(form->Views[0]->isColumnHidden(8));
    EXPECT_TRUE(form->Footers[0]->text().startsWith("№ п/п: 2    Длительность, с: 01:30:00    Расчетный параметр: 15.000"));
    // Every build keeps the parameters in the store.
    EXPECT_TRUE(store.Entries().contains("TFormZemlarExpertReportDiscreteSensors.CBoxResultSensorState.ItemIndex=2"))
        << store.Entries().join(" | ").toStdString();

    // The columns fitted to the rows differ from the defaults: the layout
    // can be saved under a name and becomes the active one.
    form->AskLayoutName = [] { return QStringLiteral("Мой вид"); };
    bool savable = false;
    ChooseFromMenu(form->BtnView, QStringLiteral("Сохранить"), &savable);
    EXPECT_TRUE(savable);
    ASSERT_TRUE(Until([&] { return form->ActiveLayout() == "Мой вид"; }, 5000));
    EXPECT_TRUE(store.Entries().contains("TFormZemlarExpertReportDiscreteSensors.ViewMenu=Мой вид"));
    ChooseFromMenu(form->BtnView, QStringLiteral("По умолчанию"));
    ASSERT_TRUE(Until([&] { return form->ActiveLayout().isEmpty(); }, 5000));
    EXPECT_EQ(form->CurrentLayout(), form->DefaultLayout());

    QTest::qWait(100); // the layout settles without the parameter panel
    testkit::SaveScreenshot(form, "discrete-sensors-report");

    const QString file = dir.path() + QStringLiteral("/report.xlsx");
    QString asked;
    form->ChooseExportFile = [&](const QString &extension) {
        asked = extension;
        return file;
    };
    f.Boxes.clear();
    ChooseFromMenu(form->BtnExport, QStringLiteral("Формат Excel (XLSX)"));
    ASSERT_TRUE(Until([&] { return !f.Boxes.isEmpty(); }));
    EXPECT_EQ(asked, "xlsx");
    EXPECT_EQ(f.BoxTexts(), QStringList{QStringLiteral("Файл %1 успешно сохранен.").arg(file)});
    EXPECT_TRUE(QFileInfo(file).size() > 0);

    // No object checked: the parameter message, the tables left empty.
    Click(form->BtnParams);
    ASSERT_TRUE(form->ParamsGroup->isVisible());
    QListWidget *objects = form->CLBObjects;
    const QRect item = objects->visualItemRect(objects->item(1));
    QTest::mouseClick(objects->viewport(), Qt::LeftButton, {}, QPoint(item.left() + 10, item.center().y()));
    ASSERT_EQ(objects->item(1)->checkState(), Qt::Unchecked);
    f.Boxes.clear();
    Click(form->BtnBuild);
    ASSERT_TRUE(Until([&] { return !f.Boxes.isEmpty(); }));
    EXPECT_TRUE(f.BoxTexts().value(0).contains(QStringLiteral("Список номеров объектов некорректен (или пуст).")))
        << f.BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(rows->rowCount(), 0);
    form->close();
}

// The seconds fields through the duration editor, then the built rows
// narrowed by the filter from the tables' context menu.
TEST(ReportForm, DurationEditorAndTableFilterByMouseAndKeys)
{
    const QDate today = QDate::currentDate();
    TZemlarExpertStore store;
    FormFixture f(LiveOptions(0, {145}), true);
    QTemporaryDir dir;
    const TZemlarExpertReportEnvironment env = EnvironmentIn(dir);
    test::WriteReportDay(env.DataLocalDir, 145, today,
                         test::RunRecords(today, {{QTime(8, 0), QTime(9, 30), true},
                                                  {QTime(9, 30, 2), QTime(10, 0), false},
                                                  {QTime(10, 0, 2), QTime(10, 30), true}}));
    f.WireWindows();
    WireDiscreteSensorsReport(*f.Form, env, &store);
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ChooseFromMenu(f.Form->StatisticsButton(), QStringLiteral("Отчет по дискретным датчикам"));
    auto *form = f.Form->findChild<TFormZemlarExpertReportDiscreteSensors *>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Until([&] { return form->isVisible(); }));

    // 600 s opens as 10 minutes in seconds mode; an hour typed in gives 4200.
    QString caption, before, after;
    bool msecShown = true, hoursGreen = false, secondsWhite = false;
    OnModal<TZemlarFormMSecEdit>([&](TZemlarFormMSecEdit *editor) {
        caption = editor->windowTitle();
        EXPECT_EQ(editor->focusWidget(), editor->Fields[mepSeconds]);
        msecShown = editor->Fields[mepMSec]->isVisible();
        EXPECT_EQ(editor->Fields[mepMinutes]->value(), 10);
        before = editor->LResult->text();
        TypeInto(editor->Fields[mepHours], QStringLiteral("1"));
        after = editor->LResult->text();
        const auto base = [](QWidget *w) { return w->palette().color(QPalette::Base); };
        hoursGreen = base(editor->Fields[mepHours]) == QColor(0xC0, 0xDC, 0xC0);
        secondsWhite = base(editor->Fields[mepSeconds]) == QColor(Qt::white);
        testkit::SaveScreenshot(editor, "duration-editor");
        Click(editor->BtnOK);
    });
    Click(form->BtnBetweenPointMaxSeconds);
    EXPECT_EQ(caption, QStringLiteral("Редактор секунд"));
    EXPECT_FALSE(msecShown);
    EXPECT_EQ(before, QStringLiteral("600 с"));
    EXPECT_EQ(after, QStringLiteral("4 200 с"));
    EXPECT_TRUE(hoursGreen);
    EXPECT_TRUE(secondsWhite);
    EXPECT_EQ(form->BEBetweenPointMaxSeconds->text(), QStringLiteral("4200"));

    // "Сброс" empties every field; "Отмена" leaves the field as it was.
    QString reset;
    OnModal<TZemlarFormMSecEdit>([&](TZemlarFormMSecEdit *editor) {
        Click(editor->BtnReset);
        reset = editor->LResult->text();
        EXPECT_EQ(editor->focusWidget(), editor->Fields[mepDays]);
        Click(editor->BtnCancel);
    });
    Click(form->BtnStageDurationMinSeconds);
    EXPECT_EQ(reset, QStringLiteral("0 с"));
    EXPECT_EQ(form->BEStageDurationMinSeconds->text(), QStringLiteral("30"));

    ChooseItem(form->CBoxSensor, 2);
    ChooseItem(form->CBoxResultSensorState, 2);
    Click(form->CBDownloadEnabled);
    Click(form->BtnBuild);
    ASSERT_TRUE(Until([&] { return !f.Boxes.isEmpty(); }));
    ASSERT_TRUE(f.BoxTexts().value(0).startsWith(QStringLiteral("Отчет успешно создан."))) << f.BoxTexts().join(" | ").toStdString();
    QTreeView *view = form->Views[0];
    ASSERT_EQ(view->model()->rowCount(), 3);

    // Each state with its round indicator: green on, red off.
    const auto indicator = [&](int row) {
        const QIcon icon = qvariant_cast<QIcon>(view->model()->index(row, 3).data(Qt::DecorationRole));
        return icon.pixmap(12, 12).toImage().pixelColor(6, 6);
    };
    EXPECT_GT(indicator(0).green(), 2 * indicator(0).red());
    EXPECT_GT(indicator(1).red(), 2 * indicator(1).green());

    // Right button on the table, "Фильтр ...", the sensor column, "вкл".
    OnModal<TZemlarFormDlg>([&](TZemlarFormDlg *dialog) {
        auto *column = dialog->findChild<QComboBox *>(QStringLiteral("CBoxFilterColumn"));
        auto *text = dialog->findChild<QLineEdit *>(QStringLiteral("EFilterText"));
        ASSERT_NE(column, nullptr);
        ASSERT_NE(text, nullptr);
        ChooseItem(column, column->findText(QStringLiteral("Датчик")));
        TypeInto(text, QString());
        for (const QChar ch : QStringLiteral("вкл")) // a Russian layout's keys
            QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        Click(dialog->BtnOK);
    });
    bool filterEnabled = false;
    PickFromPopup(QStringLiteral("Фильтр ..."), &filterEnabled);
    const QRect cell = view->visualRect(view->model()->index(1, 1));
    RightClick(view->viewport(), cell.center());
    ASSERT_TRUE(Until([&] { return view->model()->rowCount() == 2; }, 10000))
        << "rows " << view->model()->rowCount();
    EXPECT_TRUE(filterEnabled);
    EXPECT_EQ(view->model()->index(0, 3).data().toString(), QStringLiteral("Включено"));
    EXPECT_EQ(view->model()->index(1, 3).data().toString(), QStringLiteral("Включено"));
    // The footer sums what is shown; the filter is part of the layout.
    EXPECT_TRUE(form->Footers[0]->text().startsWith(QStringLiteral("№ п/п: 2    Длительность, с: 01:59:58    Расчетный параметр: 19.994")))
        << form->Footers[0]->text().toStdString();
    EXPECT_NE(form->CurrentLayout(), form->DefaultLayout());
    testkit::SaveScreenshot(form, "discrete-sensors-report-filtered");

    // The default layout has no filter: every row again.
    ChooseFromMenu(form->BtnView, QStringLiteral("По умолчанию"));
    ASSERT_TRUE(Until([&] { return view->model()->rowCount() == 3; }, 5000));
    EXPECT_TRUE(form->Footers[0]->text().startsWith(QStringLiteral("№ п/п: 3 ")));

    // Grouped by the sensor's column from its header; the groups open and
    // close from the layout menu and the tables' menu.
    QHeaderView *header = view->header();
    const QPoint sensorColumn(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2);
    PickFromPopup(QStringLiteral("Группировать по этому столбцу"));
    RightClick(header->viewport(), sensorColumn);
    ASSERT_TRUE(Until([&] { return view->model()->rowCount() == 2; }, 5000));
    const QModelIndex on = view->model()->index(0, 0);
    const QModelIndex off = view->model()->index(1, 0);
    EXPECT_EQ(on.data().toString(), QStringLiteral("Датчик: Включено (2)    № п/п: 2    Длительность, с: "
                                                   "01:59:58    Расчетный параметр: 19.994"));
    EXPECT_EQ(view->model()->rowCount(on), 2);
    EXPECT_FALSE(view->isExpanded(on));
    ChooseFromMenu(form->BtnView, QStringLiteral("Развернуть уровни"));
    ASSERT_TRUE(Until([&] { return view->isExpanded(on) && view->isExpanded(off); }, 5000));
    EXPECT_NE(form->CurrentLayout(), form->DefaultLayout());
    testkit::SaveScreenshot(form, "discrete-sensors-report-grouped");
    PickFromPopup(QStringLiteral("Свернуть уровни"));
    RightClick(view->viewport(), view->visualRect(off).center());
    ASSERT_TRUE(Until([&] { return !view->isExpanded(on) && !view->isExpanded(off); }, 5000));
    ChooseFromMenu(form->BtnView, QStringLiteral("По умолчанию"));
    ASSERT_TRUE(Until([&] { return view->model()->rowCount() == 3; }, 5000));
    form->close();
}

// The window is made at start; one the user never opened keeps nothing of
// its defaults when the program ends.
TEST(ReportForm, NeverShownWindowLeavesTheStoredParameters)
{
    TZemlarExpertStore store;
    const QString key = QStringLiteral("TFormZemlarExpertReportDiscreteSensors.CEResultFactor.Value");
    store.StoreString(key, QStringLiteral("25"));
    {
        FormFixture f(LiveOptions(0, {145}), true);
        WireDiscreteSensorsReport(*f.Form, TZemlarExpertReportEnvironment{}, &store);
        ASSERT_NE(f.Form->findChild<TFormZemlarExpertReportDiscreteSensors *>(), nullptr);
    }
    EXPECT_EQ(store.RestoreStringDef(key, QString()), QStringLiteral("25"));
}

} // namespace
} // namespace zemlar
