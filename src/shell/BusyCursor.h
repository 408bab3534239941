#pragma once
// Busy cursor with nesting: the outermost BeginWait shows the cursor, the
// matching EndWait puts back the one shown before; inner pairs only count.

#include <Qt>
#include <functional>

namespace zemlar {

class TBusyCursor {
public:
    struct THooks {
        std::function<void(Qt::CursorShape)> show; // saves the current cursor, shows this one
        std::function<void()> restore;              // puts back the saved cursor
    };

    explicit TBusyCursor(THooks hooks) : FHooks(std::move(hooks)) {}

    void BeginWait(Qt::CursorShape shape = Qt::WaitCursor);
    // An EndWait without a BeginWait does nothing.
    void EndWait();
    int Level() const { return FLevel; }

private:
    THooks FHooks;
    int FLevel = 0;
};

} // namespace zemlar
