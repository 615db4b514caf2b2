// The table of screens decides which one is on top: the build log viewer
// over the disc picker over the tabs, whatever else is open.
#include <gtest/gtest.h>

#include <string>

#include "core/launcher.h"
#include "screens/screens.h"

namespace {

struct TopCase {
    bool pickerOpen;
    bool logOpen;
    const char* top;
};

const TopCase kTops[] = {
    {false, false, "settings tabs"},
    {true, false, "disc picker"},
    {false, true, "build log"},
    {true, true, "build log"}, // the viewer opens over the picker
};

TEST(Screens, TheFirstOpenScreenOfTheTableIsOnTop)
{
    for (const TopCase& c : kTops) {
        Launcher launcher;
        launcher.picker.open = c.pickerOpen;
        launcher.logViewer.open = c.logOpen;
        EXPECT_EQ(std::string(topScreen(launcher).name), c.top)
            << "picker " << c.pickerOpen << ", log " << c.logOpen;
    }
}

TEST(Screens, OnlyTheTabsHaveNoCloseAndTheyAreLast)
{
    const auto screens = screensOnTop();
    ASSERT_FALSE(screens.empty());
    for (size_t i = 0; i + 1 < screens.size(); ++i) {
        EXPECT_NE(screens[i]->close, nullptr) << screens[i]->name;
    }
    EXPECT_EQ(screens.back()->close, nullptr);
    Launcher closed;
    EXPECT_TRUE(screens.back()->shown(closed)) << "the screen under every other is always open";
}

} // namespace
