/*
 * ParseProgramOptions is checked against tables of command lines, each prefixed with a program
 * path that the parser skips. The help and version switches pick their action. A screenshot
 * without a quit time implies 8000 ms. Switches the parser does not know, including the toolkit's
 * own, leave a plain run. The force-version flag needs its exact word behind "-", "--" or "/", in
 * any case.
 */
#include "shell/ProgramOptions.h"

#include <gtest/gtest.h>

using namespace zemlar;

TEST(ProgramOptions, CommandLines)
{
    using A = TProgramOptions::TAction;
    // The "--screenshot=file" form is accepted too, and an explicit --quit-after replaces the 8000
    // ms default that a screenshot alone brings.
    const struct {
        QStringList arguments;
        A action;
        QString screenshot;
        int quitAfterMs;
    } cases[] = {
        {{}, A::Run, {}, 0},
        {{"--help"}, A::Help, {}, 0},
        {{"-h"}, A::Help, {}, 0},
        {{"--version"}, A::Version, {}, 0},
        {{"-v"}, A::Version, {}, 0},
        {{"--screenshot", "a.png"}, A::Run, "a.png", 8000},
        {{"--screenshot=a.png", "--quit-after", "500"}, A::Run, "a.png", 500},
        {{"--quit-after", "700"}, A::Run, {}, 700},
        // Words after one dash are switches of their own, not runs of letters:
        // the toolkit's "-reverse" holds a "v", "-platformpluginpath" an "h".
        {{"-reverse", "-platformpluginpath", "/opt/p"}, A::Run, {}, 0},
        {{"-forceversion", "/forceversion", "testform", "--unknown"}, A::Run, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The program path goes first because the parser treats the first element as the program's
        // name, as the last check of the next test shows.
        const TProgramOptions options = ParseProgramOptions(QStringList{"/usr/bin/zemlar"} + c.arguments);
        EXPECT_EQ(options.Action, c.action);
        EXPECT_EQ(options.Screenshot, c.screenshot);
        EXPECT_EQ(options.QuitAfterMs, c.quitAfterMs);
    }
}

TEST(ProgramOptions, ForceVersionWithEitherPrefixInAnyCase)
{
    // Only the exact word counts: no prefix, extra letters, a path ending in the word, or a "+"
    // prefix all leave the flag off.
    const struct {
        QStringList arguments;
        bool force;
    } cases[] = {
        {{}, false},
        {{"-forceversion"}, true},
        {{"/forceversion"}, true},
        {{"-FORCEVERSION"}, true},
        {{"/ForceVersion", "testform"}, true},
        {{"--forceversion"}, true},
        {{"forceversion"}, false},
        {{"-forceversions"}, false},
        {{"/usr/forceversion"}, false},
        {{"+forceversion"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(ParseProgramOptions(QStringList{"/usr/bin/zemlar"} + c.arguments).ForceVersion, c.force);
    }
    // The program's own name is no switch.
    EXPECT_FALSE(ParseProgramOptions({"/forceversion"}).ForceVersion);
}
