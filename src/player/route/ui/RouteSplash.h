#pragma once
// Builds a period's route under the route building splash of a window.

#include "player/route/RouteBuilder.h"

class QWidget;

namespace zemlar {

struct TZemlarExpertRouteRequest {
    TZemlarExpertObjectHandle Object;
    TDateTime DateBeg = 0;
    TDateTime DateEnd = 0;
    bool TimeBegEnabled = false;
    bool TimeEndEnabled = false;
    TZemlarExpertObjectFilter Filter;
    bool CacheEnabled = true;
};

// BuildPeriod into the route while the splash is up; the user's Cancel
// ends it. False with "ClassName: message" in errorStr when it failed; the
// route is filled only on success.
bool BuildRouteWithSplash(QWidget *owner, const TZemlarExpertFilterBuilderRoute &builder,
                          const TZemlarExpertRouteRequest &request, TZemlarExpertObjectRoute &route,
                          QString &errorStr);

} // namespace zemlar
