#pragma once
// Route building under the progress splash: the builder's progress shown
// by the splash, which keeps the window alive and answers its Cancel.

#include "player/route/RouteBuilder.h"
#include "shell/SplashJob.h"

namespace zemlar {

// Counts go to the bar, a comment to the label; pending events run; the
// splash's cancel becomes the builder's.
TZemlarExpertFilterBuilderRouteProgressEvent RouteSplashProgress(ISplashProgress &splash);

} // namespace zemlar
