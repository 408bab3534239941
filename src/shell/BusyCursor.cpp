#include "shell/BusyCursor.h"

namespace zemlar {

void TBusyCursor::BeginWait(Qt::CursorShape shape)
{
    if (FLevel == 0 && FHooks.show)
        FHooks.show(shape);
    ++FLevel;
}

void TBusyCursor::EndWait()
{
    if (FLevel <= 0)
        return;
    if (--FLevel == 0 && FHooks.restore)
        FHooks.restore();
}

} // namespace zemlar
