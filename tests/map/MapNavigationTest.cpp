// Where the map view may go: only the program's own loads and jumps within
// the shown page stay in it; web links the user follows open outside.

#include "map/MapNavigation.h"

#include <gtest/gtest.h>

#include <vector>

namespace zemlar {
namespace {

TEST(MapNavigation, OnlyTheProgramsPagesStayInTheView)
{
    using K = TMapNavigationKind;
    using V = TMapNavigationVerdict;
    const QUrl page("http://127.0.0.1:31234/Map_Google.html");
    struct Case { const char *url; K kind; V verdict; };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:31234/Map_Yandex.html", K::Program, V::Accept},
        {"http://127.0.0.1:31234/Map_Google.html#", K::LinkClicked, V::Accept},
        {"http://127.0.0.1:31234/Map_Google.html#top", K::Other, V::Accept},
        {"https://leafletjs.com/", K::LinkClicked, V::OpenOutside},
        {"http://www.openstreetmap.org/copyright", K::LinkClicked, V::OpenOutside},
        {"https://example.org/a", K::NewWindow, V::OpenOutside},
        // Another page of our own server is still another document.
        {"http://127.0.0.1:31234/Map_Yandex.html", K::Other, V::Refuse},
        {"http://127.0.0.1:31234/Map_Google.html", K::Other, V::Refuse},
        {"http://127.0.0.1:31234/Map_Google.html#", K::NewWindow, V::OpenOutside},
        // Scripts, forms and redirects never leave, nor open anything.
        {"https://leafletjs.com/", K::Other, V::Refuse},
        // Only web addresses go to the desktop.
        {"file:///etc/passwd", K::LinkClicked, V::Refuse},
        {"javascript:alert(1)", K::LinkClicked, V::Refuse},
        {"mailto:a@b.c", K::NewWindow, V::Refuse},
        {"ftp://example.org/x", K::LinkClicked, V::Refuse},
        {"http:///nohost", K::LinkClicked, V::Refuse},
        {"", K::NewWindow, V::Refuse},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapNavigationVerdict(QUrl(QString::fromLatin1(c.url)), c.kind, page), c.verdict)
            << c.url << " kind " << int(c.kind);
    // Before the first page nothing is a jump within it.
    EXPECT_EQ(MapNavigationVerdict(QUrl("http://127.0.0.1:31234/#x"), K::Other, QUrl()), V::Refuse);
}

} // namespace
} // namespace zemlar
