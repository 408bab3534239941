/*
 * Drives the real save dialog that ChooseExchangeFile opens. The call runs the dialog modally, and
 * a zero-delay timer queued before it fires inside that modal loop, waits for the dialog, reads it
 * and types a name. The tests check the title, folder, filter and proposed name, that the
 * extension is added, that an existing file is confirmed first and No keeps the dialog open, and
 * that Escape chooses nothing.
 */
#include "common/Screenshots.h"
#include "shell/ExchangeFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zemlar;

namespace {

// Polls for up to 5 seconds until the active modal widget is a visible T; returns null if none
// appears in time.
template <class T>
T *WaitForModal()
{
    T *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            found = qobject_cast<T *>(QApplication::activeModalWidget());
            return found && found->isVisible();
        },
        5000);
    return shown ? found : nullptr;
}

// Types the name into the dialog's file name field and presses Enter.
void TypeName(QFileDialog *dialog, const QString &name)
{
    // The name field is found by its object name, which the widget-based file dialog gives it.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // Ctrl+A selects the text already there, so the typed name replaces it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

TEST(ExchangeFileDialog, SaveDialogProposesTheNameAddsTheExtensionAndAsksBeforeOverwriting)
{
    QTemporaryDir dir;
    TZemlarExpertStore store;
    const TExchangeFileDialog request = ExportFileDialog(store, eiDatabase, "Zemlar 2011 Expert", dir.path(),
                                                         "20110426-183000-database.zemlar-expert-database");

    QString title, proposed, folder;
    QStringList filters;
    // The timer fires once the modal loop inside ChooseExchangeFile runs, so the lambda acts on
    // the dialog while the call below blocks.
    QTimer::singleShot(0, [&] {
        QFileDialog *dialog = WaitForModal<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        proposed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        testkit::SaveScreenshot(dialog, "exchange-save-dialog");
        TypeName(dialog, "my-export");
    });
    // The typed name gets the filter's extension added.
    EXPECT_EQ(ChooseExchangeFile(request), dir.path() + "/my-export.zemlar-expert-database");
    EXPECT_EQ(title, "Укажите имя файла для экспорта");
    EXPECT_EQ(folder, dir.path());
    EXPECT_EQ(filters, QStringList{"База данных Zemlar 2011 Expert (*.zemlar-expert-database)"});
    EXPECT_EQ(proposed, "20110426-183000-database.zemlar-expert-database");

    // An existing file: the dialog asks; No keeps it open, Yes takes the file.
    const QString existing = dir.path() + "/old.zemlar-expert-database";
    QFile(existing).open(QIODevice::WriteOnly);
    int asked = 0;
    QTimer::singleShot(0, [&] {
        QFileDialog *dialog = WaitForModal<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            // The confirmation box is modal over the file dialog, so a timer to answer it is
            // queued before the name is typed; the answer is captured by value because the loop
            // moves on.
            QTimer::singleShot(0, [&, answer] {
                QMessageBox *box = WaitForModal<QMessageBox>();
                ASSERT_NE(box, nullptr);
                ++asked;
                QTest::mouseClick(box->button(answer), Qt::LeftButton);
            });
            TypeName(dialog, "old");
            if (answer == QMessageBox::No) {
                // After No the file dialog must still be shown, ready for the second try.
                EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1 && dialog->isVisible(); }, 5000));
            }
        }
    });
    EXPECT_EQ(ChooseExchangeFile(request), existing);
    EXPECT_EQ(asked, 2);

    // Escape: nothing chosen.
    QTimer::singleShot(0, [&] {
        QFileDialog *dialog = WaitForModal<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Escape closes the dialog and the call returns an empty string.
    EXPECT_EQ(ChooseExchangeFile(request), QString());
}
