#include "player/route/ui/RouteSplash.h"

#include "player/route/RouteProgress.h"
#include "shell/SplashForm.h"

namespace zemlar {

bool BuildRouteWithSplash(QWidget *owner, const TZemlarExpertFilterBuilderRoute &builder,
                          const TZemlarExpertRouteRequest &request, TZemlarExpertObjectRoute &route,
                          QString &errorStr)
{
    return RunWithSplash(SplashFormClass<TFormZemlarExpertBuildRouteSplash>(), owner, errorStr,
                         [&](TFormZemlarExpertSplash &splash) {
                             builder.BuildPeriod(request.Object, request.DateBeg, request.DateEnd,
                                                 request.TimeBegEnabled, request.TimeEndEnabled, request.Filter,
                                                 request.CacheEnabled, &route, RouteSplashProgress(splash));
                         });
}

} // namespace zemlar
