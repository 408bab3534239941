// Saved table layouts of the report window in the store.

#include "player/report/ReportLayouts.h"
#include "player/report/ReportTexts.h"
#include "shell/Errors.h"
#include "shell/ExpertStore.h"

#include <gtest/gtest.h>

using namespace zemlar;

namespace {

// Runs the call and returns the message of the EException it throws, or an empty string when it
// returns normally; an exception of any other type passes on to the test.
QString Raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EException &e) {
        return e.Message();
    }
    return QString();
}

TEST(ReportLayouts, SavedAppliedRemovedAndCleared)
{
    TZemlarExpertStore store;
    TReportViewLayouts layouts(store, QStringLiteral("TFormZemlarExpertReportDiscreteSensors"));
    const QByteArray defaults("\x01\x02", 2), wide("\x0A\xFF", 2), narrow("\x7F", 1);

    // Each refused Save throws its own text: a layout whose bytes equal the defaults, an empty
    // name, and the name a,b with its comma. None of them adds a name, as the next check shows.
    EXPECT_EQ(Raised([&] { layouts.Save("Мой", defaults, defaults); }), texts::LayoutEqualsDefaults);
    EXPECT_EQ(Raised([&] { layouts.Save("", wide, defaults); }), texts::LayoutEmptyName);
    EXPECT_EQ(Raised([&] { layouts.Save("a,b", wide, defaults); }), texts::LayoutBadName.arg("a,b"));
    EXPECT_TRUE(layouts.Names().isEmpty());

    layouts.Save("Широкий", wide, defaults);
    layouts.Save("Узкий", narrow, defaults);
    // Saving under a name already listed replaces its bytes and keeps its place in the list.
    layouts.Save("Широкий", narrow, defaults); // overwritten, listed once
    // The result of the three saves: one View[name] entry per layout holding its bytes as hex
    // (7F), ViewMenu with the names joined by commas in order of first save, and Active holding
    // the last saved name.
    EXPECT_EQ(store.Entries(), (QStringList{
                                   "TFormZemlarExpertReportDiscreteSensors.View[Широкий]=7F",
                                   "TFormZemlarExpertReportDiscreteSensors.ViewMenu=Широкий,Узкий",
                                   "TFormZemlarExpertReportDiscreteSensors.ViewMenu.Active=Широкий",
                                   "TFormZemlarExpertReportDiscreteSensors.View[Узкий]=7F",
                               }));
    EXPECT_EQ(layouts.Layout("Узкий"), narrow);
    EXPECT_FALSE(layouts.Layout("Нет").has_value());

    // Removing the active layout also empties Active.
    layouts.Remove("Широкий");
    EXPECT_EQ(layouts.Names(), QStringList{"Узкий"});
    EXPECT_EQ(layouts.Active(), QString());
    EXPECT_FALSE(layouts.Layout("Широкий").has_value());

    layouts.Clear();
    EXPECT_TRUE(layouts.Names().isEmpty());
    EXPECT_FALSE(layouts.Layout("Узкий").has_value());
}

} // namespace
