#include "shell/SplashJob.h"

#include "shell/Errors.h"

namespace zemlar {

bool TSplashJob::Start()
{
    if (FStarted)
        return false;
    FStarted = true;
    FCanClose = false;
    FErrorStr.clear();
    try {
        if (FOperation)
            FOperation();
    } catch (const std::exception &e) {
        FErrorStr = DescribeException(e);
    }
    FCanClose = true;
    return true;
}

} // namespace zemlar
