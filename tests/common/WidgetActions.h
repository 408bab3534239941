#pragma once
// What a user does to a window in the GUI tests: wait for a state, click.

#include <gtest/gtest.h>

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

} // namespace zemlar::testkit
