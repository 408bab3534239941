#pragma once
// The program's application object on the test's data folder, with the
// machine facts of the test display, counting only this copy.

#include "shell/ExpertApplication.h"

namespace zemlar::testkit {

class TestExpertApp : public TZemlarExpertApplication {
public:
    ~TestExpertApp() override { Shutdown(); }

protected:
    TSystemFacts CollectSystemFacts() const override
    {
        TSystemFacts facts;
        facts.screen = facts.desktop = {1280, 800};
        facts.browserVersion = QStringLiteral("6.4.2");
        facts.databaseVersion = 3;
        return facts;
    }
    // Test programs run side by side: count this copy only.
    TApplicationExInfo CollectInfo() const override
    {
        TApplicationExInfo info = GatherApplicationInfo();
        info.InstanceCount = 1;
        return info;
    }
};

} // namespace zemlar::testkit
