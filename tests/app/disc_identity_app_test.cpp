// What the launcher knows of its disc image, through the real start-up and
// frame loop: the stored disc is read at start off the main thread, a
// chosen one before it is taken; the disc sentence says what it is; and a
// doubtful one makes the first Build press arm "Build Anyway?".
#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "core/launcher.h"
#include "message_words.h"
#include "offscreen_launcher.h"
#include "screens/tabs.h"
#include "tasks/build.h"

namespace {

struct StoredCase {
    const char* name;
    DiscImagePlan image;
    const char* sentence;
    bool warns;
};

DiscImagePlan disc(uint8_t number)
{
    DiscImagePlan s;
    s.discNumber = number;
    return s;
}

const StoredCase kStored[] = {
    {"Disc 2", disc(2), "Disc: disc.iso is Disc 2 of 2 (title 5A440002). Not built yet", false},
    {"Disc 1", disc(1), "Disc: disc.iso is Disc 1 of 2 (title 5A440002): the build needs Disc 2.",
     true},
};

TEST(StoredDisc, IsReadAtStartAndSaysWhatItIs)
{
    for (const StoredCase& c : kStored) {
        SCOPED_TRACE(c.name);
        TempDir root;
        writeFile(root.path + "/build_game.sh", "#!/bin/sh\nsleep 30\n", 0755);
        const std::string image = makeDiscImage(root.path + "/disc.iso", c.image);
        writeFile(root.path + "/private/launcher.json",
                  "{\"checkUpdates\": false, \"game_source\": \"" + image + "\"}\n");
        OffscreenLauncher app;
        ASSERT_TRUE(app.start(root.path));
        Launcher& l = app.launcher;
        ASSERT_TRUE(waitUntil([&] {
            app.frames(1);
            return l.isoIdentity.has_value();
        }));
        EXPECT_EQ(discStatusText(l), c.sentence);
        EXPECT_EQ(l.isoRead, nullptr) << "the read is let go once it answered";

        // The build starts once the game folder has been looked at, a few
        // frames later.
        const auto builds = [&] {
            return waitUntil([&] {
                app.frames(1);
                return l.build.process != nullptr;
            });
        };
        FakeClock clock(SDL_GetTicks()); // the presses' times are the test's
        primaryButton(l);                // "Build Game"
        EXPECT_EQ(confirmationArmed(l.buildConfirm, ticksNow()), c.warns);
        if (c.warns) {
            EXPECT_EQ(l.build.process, nullptr);
            EXPECT_TRUE(words(l.statusMessage).starts_with("This is Disc 1 of 2"))
                << l.statusMessage;
            clock.advance(kConfirmMinGapMs);
            primaryButton(l);
        }
        EXPECT_TRUE(builds()) << "the first press of a Disc 2, the second of a Disc 1";
        stopBuild(l.build);
    }
}

// Another image chosen replaces what was known, and a confirmation armed
// for the old one does not carry over to it.
TEST(ChosenDisc, ReplacesTheIdentityAndDropsAnArmedConfirmation)
{
    TempDir root;
    writeFile(root.path + "/build_game.sh", "#!/bin/sh\nsleep 30\n", 0755);
    const std::string disc1 = makeDiscImage(root.path + "/one.iso", disc(1));
    const std::string notes = root.path + "/notes.iso";
    writeFile(notes, "not a disc");
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    Launcher& l = app.launcher;
    ASSERT_TRUE(chooseDiscAndSettle(l, disc1));
    ASSERT_TRUE(l.isoIdentity.has_value());
    EXPECT_EQ(l.isoIdentity->discNumber, 1);
    primaryButton(l);
    EXPECT_TRUE(confirmationArmed(l.buildConfirm, ticksNow()));
    ASSERT_TRUE(chooseDiscAndSettle(l, notes));
    EXPECT_EQ(l.isoIdentity->kind, DiscKind::notXbox);
    EXPECT_FALSE(confirmationArmed(l.buildConfirm, ticksNow()));
    EXPECT_EQ(l.statusMessage, "Disc: notes.iso is not an Xbox disc image. Not built yet");
    primaryButton(l);
    EXPECT_TRUE(confirmationArmed(l.buildConfirm, ticksNow()))
        << "a first press for the new image asks again";
    EXPECT_EQ(l.build.process, nullptr);
    stopBuild(l.build);
}

} // namespace
