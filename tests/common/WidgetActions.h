#pragma once
// What a user does to a window in the GUI tests: wait for a state, click.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <functional>

namespace zemlar::testkit {

// Runs the event loop until done() holds; false after ms milliseconds.
inline bool Until(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// A left click on a visible widget, by default near its left edge.
inline void Click(QWidget *widget, QPoint at = {})
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? QPoint(8, widget->height() / 2) : at);
}

// Drops the list of a combo box down, moves the pointer onto the entry
// (the list's current entry follows the pointer, and a release picks the
// current entry, wherever it happens) and clicks it.
inline void ChooseItem(QComboBox *box, int index)
{
    Click(box);
    ASSERT_TRUE(Until([&] { return box->view()->isVisible(); }, 5000));
    QTest::qWait(QApplication::doubleClickInterval() + 100); // the list takes no click at once
    QAbstractItemView *list = box->view();
    QPoint at = list->visualRect(box->model()->index(index, 0)).center();
    // The pointer moves onto the entry until the list follows it: the list
    // takes no motion before its window is on screen, and a move to where
    // the pointer already rests is no motion at all.
    ASSERT_TRUE(Until(
        [&] {
            if (list->currentIndex().row() == index)
                return true;
            at = list->visualRect(box->model()->index(index, 0)).center();
            QTest::mouseMove(list->viewport(), at + QPoint(0, 1));
            QTest::mouseMove(list->viewport(), at);
            QTest::qWait(50);
            return list->currentIndex().row() == index;
        },
        5000))
        << "the pointer did not reach entry " << index;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(Until([&] { return !list->isVisible(); }, 5000));
}

} // namespace zemlar::testkit
