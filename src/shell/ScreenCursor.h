#pragma once
// The busy cursor of the whole program, over every window.

#include "shell/BusyCursor.h"

namespace zemlar {

// Shows the cursor through the application's override cursor.
TBusyCursor &ScreenBusyCursor();

inline void BeginWait(Qt::CursorShape shape = Qt::WaitCursor)
{
    ScreenBusyCursor().BeginWait(shape);
}

inline void EndWait()
{
    ScreenBusyCursor().EndWait();
}

// BeginWait for the lifetime of the object.
class TBusyCursorScope {
public:
    explicit TBusyCursorScope(Qt::CursorShape shape = Qt::WaitCursor) { BeginWait(shape); }
    ~TBusyCursorScope() { EndWait(); }
    TBusyCursorScope(const TBusyCursorScope &) = delete;
    TBusyCursorScope &operator=(const TBusyCursorScope &) = delete;
};

// A window's busy state switched on and off from signals: at most one
// BeginWait outstanding, ended at the latest with the object.
class TBusyCursorSwitch {
public:
    TBusyCursorSwitch() = default;
    ~TBusyCursorSwitch() { Set(false); }
    TBusyCursorSwitch(const TBusyCursorSwitch &) = delete;
    TBusyCursorSwitch &operator=(const TBusyCursorSwitch &) = delete;

    void Set(bool busy)
    {
        if (busy == FOn)
            return;
        FOn = busy;
        if (busy)
            BeginWait();
        else
            EndWait();
    }
    bool IsOn() const { return FOn; }

private:
    bool FOn = false;
};

} // namespace zemlar
