#include "player/route/RouteProgress.h"

namespace zemlar {

TZemlarExpertFilterBuilderRouteProgressEvent RouteSplashProgress(ISplashProgress &splash)
{
    return [&splash](int count, int done, const QString &comment, bool &cancel) {
        if (count >= 0 && done >= 0)
            splash.SetProgress(0, count, done);
        if (!comment.isEmpty())
            splash.SetComment(comment);
        splash.ProcessMessages();
        cancel = splash.Cancelled();
    };
}

} // namespace zemlar
