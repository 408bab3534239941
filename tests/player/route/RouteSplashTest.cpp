// A window builds a period's route under the splash when its button is
// clicked: the route arrives, and the splash's Cancel ends the build with
// nothing half-filled.

#include "player/route/RouteFixture.h"
#include "player/route/RouteTexts.h"
#include "player/route/ui/RouteSplash.h"
#include "shell/SplashForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace zemlar::test {
namespace {

// A window with one button whose click runs BuildRouteWithSplash over the request. It keeps
// result, route and error in public fields that the tests read once the click returns.
class TRouteOwnerForm : public TFormZemlarExpert {
public:
    TRouteOwnerForm(const RouteFolders &folders, int days)
        : TFormZemlarExpert(nullptr, nullptr), FBuilder(folders.Folders())
    {
        resize(300, 200);
        FRequest.Object = RouteObject();
        FRequest.DateBeg = At(1, 0, 0, 0);
        FRequest.DateEnd = At(days, 0, 0, 0);
        FRequest.Filter = BuiltInFilter();
        // Caching off, so every run builds its route anew.
        FRequest.CacheEnabled = false;
        BtnBuild = new QPushButton("Построить", this);
        BtnBuild->setGeometry(20, 20, 120, 30);
        connect(BtnBuild, &QPushButton::clicked, this,
                [this] { result = BuildRouteWithSplash(this, FBuilder, FRequest, route, error); });
    }

    // Clicks the button's centre through the window handle. The tests read the results as soon as
    // this returns, so the build finishes within the click.
    void ClickBuild() { QTest::mouseClick(windowHandle(), Qt::LeftButton, Qt::NoModifier, BtnBuild->geometry().center()); }

    QPushButton *BtnBuild = nullptr;
    TZemlarExpertObjectRoute route;
    bool result = false;
    QString error;

private:
    TZemlarExpertFilterBuilderRoute FBuilder;
    TZemlarExpertRouteRequest FRequest;
};

// The current modal widget if it is the splash, otherwise null.
TFormZemlarExpertSplash *ActiveSplash()
{
    return qobject_cast<TFormZemlarExpertSplash *>(QApplication::activeModalWidget());
}

constexpr int Days = 12;

// Twelve stop-drive-stop days made on the first call and shared by both tests. The object is never
// deleted, so its temporary folder outlives them.
RouteFolders &Folders()
{
    static RouteFolders *folders = [] {
        auto *f = new RouteFolders;
        for (int day = 1; day <= Days; ++day)
            f->MakeDay(day, StopDriveStop(day));
        return f;
    }();
    return *folders;
}

TEST(RouteSplash, BuildsThePeriodAndShowsItsSteps)
{
    TRouteOwnerForm owner(Folders(), Days);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QStringList comments;
    QTimer watcher;
    watcher.setInterval(1);
    // Polls every millisecond while the modal build runs and collects each non-empty comment the
    // splash shows.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (TFormZemlarExpertSplash *splash = ActiveSplash(); splash && !splash->LComment->text().isEmpty())
            comments << splash->LComment->text();
    });
    watcher.start();
    owner.ClickBuild();
    watcher.stop();

    ASSERT_TRUE(owner.result) << owner.error.toStdString();
    // Five stages and 33 points a day, as in the single-day build.
    EXPECT_EQ(owner.route.Stages()->RecordCount(), 5 * Days);
    EXPECT_EQ(owner.route.Points()->RecordCount(), 33 * Days);
    EXPECT_FALSE(comments.isEmpty());
    // No modal widget is left, so the splash has closed.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(RouteSplash, CancelLeavesNoRoute)
{
    TRouteOwnerForm owner(Folders(), Days);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    bool clicked = false;
    QTimer driver;
    driver.setInterval(1);
    // Clicks Cancel once, at the first tick where the splash is visible and shows a step comment,
    // so the build is already running.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TFormZemlarExpertSplash *splash = ActiveSplash();
        if (clicked || !splash || !splash->isVisible() || splash->LComment->text().isEmpty())
            return;
        QTest::mouseClick(splash->BtnCancel, Qt::LeftButton);
        clicked = true;
    });
    driver.start();
    owner.ClickBuild();
    driver.stop();

    EXPECT_TRUE(clicked);
    EXPECT_FALSE(owner.result);
    EXPECT_EQ(owner.error, "EZemlarExpertUserCancelError: Процесс прерван пользователем.");
    // After Cancel both tables are empty rather than half filled.
    EXPECT_EQ(owner.route.Stages()->RecordCount(), 0);
    EXPECT_EQ(owner.route.Points()->RecordCount(), 0);
}

} // namespace
} // namespace zemlar::test
