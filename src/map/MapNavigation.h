#pragma once
// Where the map view may go. It shows only the pages the program loads
// itself; a web link the user follows, in the page or towards a new window,
// opens in the desktop's browser; everything else is refused, so the calls
// for the map never run in another document.

#include <QUrl>

namespace zemlar {

enum class TMapNavigationKind {
    Program,     // a load the program started (the view has no address bar)
    LinkClicked, // the user followed a link
    NewWindow,   // the user asked for a new window (a link with a target)
    Other,       // scripts, forms, redirects, history, windows the page opens by itself
};

enum class TMapNavigationVerdict { Accept, OpenOutside, Refuse };

// current: the document the view shows now; a jump to one of its anchors
// stays in the view.
TMapNavigationVerdict MapNavigationVerdict(const QUrl &url, TMapNavigationKind kind, const QUrl &current);

} // namespace zemlar
