#include "shell/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace zemlar {

TBusyCursor &ScreenBusyCursor()
{
    // The override cursor stack keeps what was shown before.
    static TBusyCursor cursor({[](Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(QCursor(shape)); },
                               [] { QGuiApplication::restoreOverrideCursor(); }});
    return cursor;
}

} // namespace zemlar
