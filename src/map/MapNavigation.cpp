#include "map/MapNavigation.h"

namespace zemlar {

namespace {

bool IsWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// A jump to an anchor of the shown document, which does not load it again.
bool IsFragmentJump(const QUrl &url, const QUrl &current)
{
    return url.hasFragment() && !current.isEmpty() &&
           url.adjusted(QUrl::RemoveFragment) == current.adjusted(QUrl::RemoveFragment);
}

} // namespace

TMapNavigationVerdict MapNavigationVerdict(const QUrl &url, TMapNavigationKind kind, const QUrl &current)
{
    if (kind == TMapNavigationKind::Program)
        return TMapNavigationVerdict::Accept;
    if (kind != TMapNavigationKind::NewWindow && IsFragmentJump(url, current))
        return TMapNavigationVerdict::Accept;
    if ((kind == TMapNavigationKind::LinkClicked || kind == TMapNavigationKind::NewWindow) && IsWebAddress(url))
        return TMapNavigationVerdict::OpenOutside;
    return TMapNavigationVerdict::Refuse;
}

} // namespace zemlar
