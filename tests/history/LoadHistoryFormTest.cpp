// The window "Загрузка трека" worked with the mouse and keyboard against the
// stand-in archive: what it shows in each mode, the load with its progress,
// cancelling by "Закрыть", and the boxes it shows through the program's own.

#include "LoaderFixture.h"

#include "common/Screenshots.h"
#include "common/WidgetActions.h"
#include "history/loader/LoadHistoryForm.h"
#include "shell/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace zemlar;
using testkit::At;
using testkit::Click;
using testkit::Until;
using testkit::LoaderFixture;

namespace {

// Each box the loader asks for is recorded as "caption|text" and answered with mrOk; the
// destructor sets an empty hook because the one set here captures this and would be left pointing
// at a dead object.
struct BoxRecorder {
    QStringList texts;
    BoxRecorder()
    {
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            texts << r.caption + "|" + r.text;
            return int(mrOk);
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
};

// Runs act once the form shows (as the loader opens it). A form a failed
// check left open is closed after a minute.
void OnShown(TLoadHistoryForm &form, std::function<void()> act)
{
    // The timer's context is the form, so it is dropped if the form goes first; reject() lets the
    // loader's run return instead of waiting forever.
    QTimer::singleShot(60000, &form, [&form] {
        if (form.isVisible())
            form.reject();
    });
    // The poll has no parent and deletes itself once the form shows; act is copied into the lambda
    // because the caller's function object ends when OnShown returns.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, &form, act] {
        if (!form.isVisible())
            return;
        // Stopping before act matters: act spins the event loop while it waits, and a live poll
        // would run act again inside itself.
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
}

// Item texts in list order; an empty box gives an empty list.
QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

TEST(LoadHistoryForm, SpanLoadChosenWithTheMouseShowsItsProgressAndCloses)
{
    BoxRecorder boxes;
    // Two day files of vehicle 15 with 3000 records each, served at a high rate so the whole load
    // stays quick.
    LoaderFixture f;
    f.archive.AddDayFile(15, QDate(2026, 5, 5), 3000, true);
    f.archive.AddDayFile(15, QDate(2026, 5, 6), 3000, true);
    ASSERT_TRUE(f.StartArchive({"--rate", "200000"}));
    TLoadHistoryForm form(*f.loader);

    // Every text the window shows, as it shows it (the texts follow the
    // steps of the load without pauses).
    QStringList seen;
    // Records each text at the moment it changes, with the form as context so nothing is recorded
    // after it is gone.
    QObject::connect(f.loader.get(), &THistoryLoader::infoTextChanged, &form,
                     [&] { seen << form.InfoStaticText()->text(); });
    // The bar's values while a file is fetched.
    QList<int> fetched;
    // Only values taken while a file is fetched count; each of the two fetches must reach 100
    // once.
    QObject::connect(f.loader.get(), &THistoryLoader::progressChanged, &form, [&] {
        if (form.InfoStaticText()->text().startsWith(" Загрузка: "))
            fetched << form.ProgressBar()->value();
    });
    bool checked = false;
    OnShown(form, [&] {
        EXPECT_EQ(form.windowTitle(), "Загрузка трека");
        EXPECT_EQ(form.width(), 509);
        EXPECT_TRUE(form.ObjectNumberComboBox()->isVisible());
        EXPECT_FALSE(form.StartDateEdit()->isVisible());
        EXPECT_FALSE(form.ProgressGroup()->isVisible());
        EXPECT_EQ(ComboItems(form.ObjectNumberComboBox()), (QStringList{"12", "15"}));
        EXPECT_EQ(form.ObjectNumberComboBox()->currentIndex(), 0);
        EXPECT_TRUE(form.SpanRadioButton(0)->isChecked()); // the stored choice
        QStringList captions;
        for (int i = 0; i < LoadHistorySpanCount; ++i)
            captions << form.SpanRadioButton(i)->text();
        EXPECT_EQ(captions, (QStringList{"За час", "За четыре часа", "За двенадцать часов", "За сутки",
                                         "За трое суток", "За неделю"}));
        EXPECT_EQ(form.AutoLoadTrackCheckBox()->text(), "Загружать автоматически");
        testkit::SaveScreenshot(&form, QStringLiteral("load-history-span"));

        // The list drops down and the second number is clicked.
        QComboBox *objects = form.ObjectNumberComboBox();
        // Index 1 is "15"; the result later reports ObjectIndex 1 for it.
        testkit::ChooseItem(objects, 1);
        EXPECT_EQ(objects->currentText().toStdString(), "15");
        Click(form.SpanRadioButton(4)); // "За трое суток"
        // The span index 4 and this tick are what the store holds afterwards as AutoLoadIndex and
        // AutoLoadTrack.
        Click(form.AutoLoadTrackCheckBox());
        Click(form.AbplayButton());

        // Waits for the first fetch after more than three texts, that is, after the three checking
        // steps of the first file; then the bar is shown, the load button is off and a busy cursor
        // is set.
        checked = Until([&] {
            const QString text = form.InfoStaticText()->text();
            if (text.startsWith(" Загрузка: ") && seen.size() > 3) {
                EXPECT_TRUE(form.ProgressGroup()->isVisible());
                EXPECT_FALSE(form.AbplayButton()->isEnabled());
                EXPECT_NE(QApplication::overrideCursor(), nullptr);
                testkit::SaveScreenshot(&form, QStringLiteral("load-history-progress"));
                return true;
            }
            return false;
        });
        // The window closes itself when the load ends; waiting here lets act return only then.
        Until([&] { return !form.isVisible(); });
    });
    // This call shows the form, so act runs inside it; checked is only read after it returns.
    const TLoadHistoryOptions result = f.loader->RunForTime(0);
    ASSERT_TRUE(checked) << seen.join(" | ").toStdString();
    EXPECT_TRUE(result.DataIsValid) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(result.ObjectIndex, 1);
    EXPECT_EQ(result.HistoryFileList, (QList<QString>{"15\\20260505.dat", "15\\20260506.dat"}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Per file: three checking steps with one, two and three dots, then the fetch naming the file,
    // and one closing text for the whole archive.
    EXPECT_EQ(seen, (QStringList{" Проверка: 20260505.", " Проверка: 20260505..", " Проверка: 20260505...",
                                 " Загрузка: 15\\20260505.dat", " Проверка: 20260506.", " Проверка: 20260506..",
                                 " Проверка: 20260506...", " Загрузка: 15\\20260506.dat", " Архив загружен!"}))
        << seen.join(" | ").toStdString();
    EXPECT_EQ(fetched.count(100), 2) << fetched.size();
    // After the load the bar is back at 0 and the busy cursor is gone.
    EXPECT_EQ(form.ProgressBar()->value(), 0);
    EXPECT_TRUE(boxes.texts.isEmpty());
    const TApplicationOptions stored = f.store->GetApplicationOptions();
    EXPECT_EQ(stored.AutoLoadIndex, 4);
    EXPECT_TRUE(stored.AutoLoadTrack);

    // Again: the files are there, and each is said to be so.
    seen.clear();
    OnShown(form, [&] {
        Click(form.AbplayButton());
        Until([&] { return !form.isVisible(); });
    });
    EXPECT_TRUE(f.loader->RunForTime(1).DataIsValid);
    // The first three texts, the first file's dotted steps, are skipped; with both files present
    // each ends in "Ok!" and nothing is fetched.
    EXPECT_EQ(seen.mid(3), (QStringList{" Проверка: 20260505 Ok!", " Проверка: 20260506.", " Проверка: 20260506..",
                                        " Проверка: 20260506...", " Проверка: 20260506 Ok!", " Архив загружен!"}))
        << seen.join(" | ").toStdString();
}

TEST(LoadHistoryForm, PeriodTypedIntoTheDateEdits)
{
    BoxRecorder boxes;
    LoaderFixture f;
    f.archive.AddDayFile(12, QDate(2026, 5, 5), 10);
    f.archive.AddDayFile(12, QDate(2026, 5, 7), 10);
    ASSERT_TRUE(f.StartArchive());
    TLoadHistoryForm form(*f.loader);

    OnShown(form, [&] {
        // In period mode the window is narrower than in span mode (296 against 509) and shows the
        // date edits instead of the span choices.
        EXPECT_EQ(form.width(), 296);
        EXPECT_FALSE(form.SpanRadioButton(0)->isVisible());
        EXPECT_TRUE(form.StartDateEdit()->isVisible());
        EXPECT_EQ(form.StartDateEdit()->text(), "07.05.2026");
        EXPECT_EQ(form.FinishDateEdit()->text(), "07.05.2026");
        // Two days back with the arrow key in the day of each edit.
        for (QDateTimeEdit *edit : {form.StartDateEdit(), form.FinishDateEdit()}) {
            Click(edit);
            QTest::keyClick(edit, Qt::Key_Down);
            QTest::keyClick(edit, Qt::Key_Down);
        }
        EXPECT_EQ(form.StartDateEdit()->text().toStdString(), "05.05.2026");
        EXPECT_EQ(form.FinishDateEdit()->text().toStdString(), "05.05.2026");
        testkit::SaveScreenshot(&form, QStringLiteral("load-history-period"));
        Click(form.AbplayButton());
        Until([&] { return !form.isVisible(); });
    });
    const TLoadHistoryOptions result = f.loader->RunForPeriod(0);
    EXPECT_TRUE(result.DataIsValid) << boxes.texts.join(" | ").toStdString();
    // Only the file of the 5th is listed, since the archive holds none for the 6th.
    EXPECT_EQ(result.HistoryFileList, QList<QString>{"12\\20260505.dat"});
    // The first request sent names the vehicle and both dates of the period.
    EXPECT_EQ(f.archive.Sent().value(0).toStdString(), "_12_05.05.2026_05.05.2026");
}

TEST(LoadHistoryForm, CloseDuringATransferCancelsIt)
{
    BoxRecorder boxes;
    LoaderFixture f;
    // Large enough that the transfer is still running when Close is clicked.
    f.archive.AddDayFile(12, QDate(2026, 5, 7), 20000, true); // about 15 s at this rate
    ASSERT_TRUE(f.StartArchive({"--rate", "20000"}));
    TLoadHistoryForm form(*f.loader);

    bool loading = false;
    OnShown(form, [&] {
        Click(form.AbplayButton());
        // A bar above 0 shows the transfer is under way before it is cancelled.
        loading = Until([&] { return form.ProgressBar()->value() > 0; });
        testkit::SaveScreenshot(&form, QStringLiteral("load-history-cancel"));
        Click(form.ExitButton());
    });
    const TLoadHistoryOptions result = f.loader->RunForTime(0);
    EXPECT_TRUE(loading);
    EXPECT_FALSE(result.DataIsValid);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.archive.Transfers("cut", 1, 3000), QStringList{"12\\20260507.dat"});
    // Hidden files are listed too, so no partly fetched file remains in the vehicle's data folder.
    EXPECT_TRUE(QDir(f.DataPath("12")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(LoadHistoryForm, AutomaticLoadShowsOnlyItsProgress)
{
    BoxRecorder boxes;
    LoaderFixture f;
    f.archive.AddDayFile(12, QDate(2026, 5, 7), 10);
    // Started directly, and the options are set by hand so that AutoLoadTrack is on before the
    // form is built.
    ASSERT_TRUE(f.archive.Start());
    TApplicationOptions options = f.Options(f.archive.Port());
    options.AutoLoadTrack = true;
    f.Configure(options);
    TLoadHistoryForm form(*f.loader);

    bool shown = false;
    OnShown(form, [&] {
        shown = true;
        // The automatic load shows a non-modal window with only its progress: no number list and
        // no buttons.
        EXPECT_FALSE(form.isModal());
        EXPECT_EQ(form.width(), 296);
        EXPECT_TRUE(form.ProgressGroup()->isVisible());
        EXPECT_FALSE(form.ObjectNumberComboBox()->isVisible());
        EXPECT_FALSE(form.AbplayButton()->isVisible());
        EXPECT_FALSE(form.ExitButton()->isVisible());
        testkit::SaveScreenshot(&form, QStringLiteral("load-history-automatic"));
    });
    const TLoadHistoryOptions result = f.loader->RunAutomatic(0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(result.DataIsValid) << boxes.texts.join(" | ").toStdString();
    EXPECT_FALSE(form.isVisible());
}

// The loader's boxes and errors go to the program's message box; a list
// without files leaves the window open for another choice.
TEST(LoadHistoryForm, BoxesOfTheLoad)
{
    BoxRecorder boxes;
    LoaderFixture f;
    // The file list gets an extra line whose name climbs two folders up from the data folder.
    ASSERT_TRUE(f.StartArchive({"--extra-line", "..\\..\\evil.dat=5"}));
    TLoadHistoryForm form(*f.loader);
    OnShown(form, [&] {
        Click(form.AbplayButton());
        // Waits until a box is recorded and the loader has stopped; the window stays open for
        // another choice.
        Until([&] { return !boxes.texts.isEmpty() && !f.loader->IsLoading(); });
        EXPECT_TRUE(form.isVisible());
        Click(form.ExitButton());
    });
    EXPECT_FALSE(f.loader->RunForTime(0).DataIsValid);
    ASSERT_EQ(boxes.texts.size(), 1);
    // Exactly one box, and it names the download error.
    EXPECT_TRUE(boxes.texts[0].contains("EFileDownloadError")) << boxes.texts[0].toStdString();

    // With the archive stopped the connection fails, and that box closes the window without a
    // click on "Закрыть".
    f.archive.Stop();
    boxes.texts.clear();
    OnShown(form, [&] { Click(form.AbplayButton()); });
    EXPECT_FALSE(f.loader->RunForTime(0).DataIsValid);
    EXPECT_EQ(boxes.texts, QStringList{"Ошибка!|Попыка соединения с сервером архивных данных потерпела неудачу. "
                                       "Повторите попытку позже!"});
    EXPECT_FALSE(form.isVisible());
}
