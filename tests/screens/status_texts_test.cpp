// The status sentences the tabs show: the disc's and the update's.
#include <gtest/gtest.h>

#include "core/launcher.h"
#include "message_words.h"
#include "screens/tabs.h"
#include "test_support.h"

namespace {

// Runs both status sentences through tables: each row fills a fresh Launcher with only the fields
// the sentence depends on and compares the returned text. For updates the conditions have a fixed
// rank: no version file beats a message, a message beats a known newer version, and the general
// sentence comes last.
struct StatusCase {
    bool hasVersion;
    const char* message;
    const char* latest;
    const char* text;
};

// The first two rows differ only in hasVersion, and both also carry a version, so testing the
// conditions in another order breaks one of them.
const StatusCase kStatusTexts[] = {
    {false, "Checking for updates", "2.0",
     "Updates are for the release ZIP; this is a source checkout"},
    {true, "Checking for updates", "2.0", "Checking for updates"},
    {true, "", "2.0", "Version 2.0 is available. Choose Install"},
    {true, "", "", "Checks GitHub for a newer release and installs it"},
};

TEST(UpdateStatus, FirstMatchWins)
{
    for (const StatusCase& c : kStatusTexts) {
        Launcher launcher;
        launcher.hasVersionFile = c.hasVersion;
        launcher.update.updateMessage = shownAs(c.message);
        launcher.update.latestVersion = c.latest;
        EXPECT_EQ(updateStatusText(launcher), c.text);
    }
}

struct DiscCase {
    const char* isoPath;
    bool built;
    const char* text;
};

// Only the part after the last slash is shown: /a b/c'd/e.iso gives e.iso.
const DiscCase kDiscs[] = {
    {"/games/disc2.iso", true, "Disc: disc2.iso. Built. Updates build again when the game starts"},
    {"disc2.xiso", false, "Disc: disc2.xiso. Not built yet: choose your Disc 2 ISO, then Build"},
    {"", false, "No disc chosen. Not built yet: choose your Disc 2 ISO, then Build"},
    {"", true, "No disc chosen. Built. Updates build again when the game starts"},
    {"/a b/c'd/e.iso", false, "Disc: e.iso. Not built yet: choose your Disc 2 ISO, then Build"},
};

TEST(DiscStatus, NamesTheDiscAndTheBuiltState)
{
    for (const DiscCase& c : kDiscs) {
        Launcher launcher;
        launcher.isoPath = c.isoPath;
        launcher.gameBuilt = c.built;
        EXPECT_EQ(discStatusText(launcher), c.text);
    }
}

} // namespace
