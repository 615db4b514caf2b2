// The entry of every test program. It sets the test environment itself, so
// that a program started by hand runs exactly as under CTest: SDL's
// offscreen video and dummy audio drivers, and no display to reach even
// when the caller has one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

struct TestVariable {
    const char* name;
    const char* value;
};

constexpr TestVariable kTestEnvironment[] = {
    {"SDL_VIDEO_DRIVER", "offscreen"}, // windows and renderers without a display
    {"SDL_AUDIO_DRIVER", "dummy"},     // no sound device is opened
    {"DISPLAY", ""},                   // no X server, whatever the caller has
    {"WAYLAND_DISPLAY", ""},           // no Wayland compositor either
    // English, whatever language the caller's locale asks for.
    {"LANGUAGE", ""},
    {"LC_ALL", ""},
    {"LC_MESSAGES", ""},
    {"LANG", "C.UTF-8"},
};

} // namespace

// Present in every test program: the environment the tests rely on.
TEST(TestEnvironment, OffscreenDriversAndNoDisplay)
{
    for (const TestVariable& variable : kTestEnvironment) {
        const char* value = std::getenv(variable.name);
        ASSERT_NE(value, nullptr) << variable.name;
        EXPECT_STREQ(value, variable.value) << variable.name;
    }
}

int main(int argc, char** argv)
{
    for (const TestVariable& variable : kTestEnvironment) {
        if (setenv(variable.name, variable.value, 1) != 0) {
            std::perror("setenv");
            return 1;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
