// A first Build press on an image that may be the wrong one starts nothing
// and says why; a second press within the confirmation's time builds. The
// images come from the image helper, the build script is a fixture that
// leaves a mark.
#include <gtest/gtest.h>

#include "core/launcher.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/disc_identity.h"
#include "tasks/disk_space.h"
#include "test_support.h"

namespace {

struct ConfirmCase {
    const char* name;
    DiscImagePlan image;
    const char* textFile; // written instead of an image when set
    const char* expectedTitle;
    // The first press's answer; none: it builds.
    Message warning;
};

DiscImagePlan disc(uint8_t number, uint8_t count, uint32_t title = 0x5A440002)
{
    DiscImagePlan s;
    s.discNumber = number;
    s.discCount = count;
    s.titleId = title;
    return s;
}

DiscImagePlan cut()
{
    DiscImagePlan s;
    s.size = 34 * 2048 + 10;
    return s;
}

const ConfirmCase kCases[] = {
    {"Disc 2 of 2", disc(2, 2), nullptr, "", {}},
    {"Disc 2 of 2 of the port's title", disc(2, 2), nullptr, "5A440002", {}},
    {"disc number unknown", disc(0, 0), nullptr, "", {}},
    {"Disc 1 of 2", disc(1, 2), nullptr, "",
     said(MessageId::discWarnOtherDisc, {numberArg("number", 1), numberArg("count", 2)})},
    {"Disc 1 of 1", disc(1, 1), nullptr, "",
     said(MessageId::discWarnOtherDisc, {numberArg("number", 1), numberArg("count", 1)})},
    {"a text file", {}, "just some notes\n", "", said(MessageId::discWarnNotXbox)},
    {"cut off", cut(), nullptr, "", said(MessageId::discWarnCutOff)},
    {"another title", disc(2, 2, 0x4D530004), nullptr, "5A440002",
     said(MessageId::discWarnOtherTitle, {textArg("title", "4D530004")})},
};

struct Root {
    TempDir dir;
    Launcher launcher;
    Root()
    {
        writeScript(dir.path + "/build_game.sh", "echo built >>\"$(dirname \"$0\")/built\"");
        launcher.gameRoot = dir.path;
        launcher.isoPath = dir.path + "/disc.iso";
    }
    ~Root()
    {
        stopBuild(launcher.build);
    }
};

TEST(DiscConfirm, ADoubtfulImageNeedsASecondPressWithinTheTime)
{
    for (const ConfirmCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        Root root;
        Launcher& l = root.launcher;
        if (c.textFile != nullptr) {
            writeFile(l.isoPath, c.textFile);
        } else {
            makeDiscImage(l.isoPath, c.image);
        }
        l.isoIdentity = identifyDiscFile(l.isoPath);
        l.expectedTitleId = c.expectedTitle;

        TaskReport report = startBuildNow(l);
        if (isEmpty(c.warning)) {
            EXPECT_EQ(report.news, TaskNews::started) << testing::PrintToString(report.message);
            ASSERT_TRUE(runBuildToEnd(l));
            EXPECT_TRUE(fileExists(root.dir.path + "/built"));
            continue;
        }
        EXPECT_EQ(report.news, TaskNews::asksConfirm);
        EXPECT_EQ(report.confirm, ConfirmKind::discWarning);
        EXPECT_EQ(report.message, c.warning);
        EXPECT_EQ(l.build.process, nullptr);
        EXPECT_EQ(l.buildConfirm.until, FakeClock::now + kConfirmMs);
        EXPECT_EQ(l.buildConfirm.said, c.warning);

        // A press sooner than kConfirmMinGapMs (a double click) says the
        // warning again and builds nothing; the window still ends
        // kConfirmMs after the first press.
        clock.advance(kConfirmMinGapMs - 1);
        report = startBuildNow(l);
        EXPECT_EQ(report.message, c.warning);
        EXPECT_FALSE(report.confirmUsed);
        EXPECT_EQ(l.build.process, nullptr);
        EXPECT_FALSE(fileExists(root.dir.path + "/private/build.log")) << "nothing was started";

        clock.advance(kConfirmMs - kConfirmMinGapMs);
        report = startBuildNow(l);
        ASSERT_NE(l.build.process, nullptr) << testing::PrintToString(report.message);
        EXPECT_EQ(report.news, TaskNews::started);
        EXPECT_TRUE(report.confirmUsed);
        ASSERT_TRUE(runBuildToEnd(l));
        EXPECT_EQ(readFile(root.dir.path + "/built"), "built\n");

        // Used up: the next press warns again, and so does one after the time.
        EXPECT_EQ(startBuildNow(l).message, c.warning);
        clock.advance(kConfirmMs);
        EXPECT_EQ(startBuildNow(l).message, c.warning);
        EXPECT_EQ(l.build.process, nullptr);
    }
}

// A read that failed, or one that has not come back yet, is no evidence:
// the first press builds, as it did before images were read.
TEST(DiscConfirm, WithoutEvidenceTheFirstPressBuilds)
{
    struct Case {
        const char* name;
        std::optional<DiscIdentity> identity;
    } cases[] = {
        {"not read yet", std::nullopt},
        {"unreadable", DiscIdentity{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root root;
        writeFile(root.launcher.isoPath, "not an image at all");
        root.launcher.isoIdentity = c.identity;
        EXPECT_EQ(startBuildNow(root.launcher).news, TaskNews::started);
        ASSERT_TRUE(runBuildToEnd(root.launcher));
    }
}

} // namespace
