// The window icon and the background through the real start-up: pictures
// whose header names more than 4096 pixels a side are skipped with a line
// on standard error and fall back as a missing picture does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "offscreen_launcher.h"

namespace {

struct Size {
    int w = 0;
    int h = 0; // 0 x 0: no such picture
};

// Writes a real PNG of one colour; a picture one pixel high stays small in
// memory however wide it is.
void writePng(const std::string& path, Size size)
{
    writeFile(path, "");
    SDL_Surface* surface = SDL_CreateSurface(size.w, size.h, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_FillSurfaceRect(surface, nullptr, 0xFF336699);
    EXPECT_TRUE(SDL_SavePNG(surface, path.c_str())) << SDL_GetError();
    SDL_DestroySurface(surface);
}

struct PictureCase {
    const char* why;
    Size icon;
    Size privateBackground;
    Size toolsBackground;
    Size background;                  // the background texture start-up ends with
    std::vector<std::string> skipped; // suffixes named on standard error, with sizes
};

const std::string kIcon = "/private/launcher-icon.png";
const std::string kPrivate = "/private/launcher-background.png";
const std::string kTools = "/tools/launcher-background.png";

const PictureCase kPictures[] = {
    {"sane pictures load", {32, 32}, {64, 40}, {80, 50}, {64, 40}, {}},
    {"an icon too wide", {4097, 1}, {}, {80, 50}, {80, 50}, {kIcon + ": 4097x1"}},
    {"an icon too tall", {1, 4097}, {}, {}, {}, {kIcon + ": 1x4097"}},
    {"a private background too large falls back to the tools one",
     {},
     {4097, 2},
     {80, 50},
     {80, 50},
     {kPrivate + ": 4097x2"}},
    {"both backgrounds too large",
     {},
     {1, 5000},
     {5000, 1},
     {},
     {kPrivate + ": 1x5000", kTools + ": 5000x1"}},
    {"4096 pixels a side is still allowed", {}, {4096, 1}, {80, 50}, {4096, 1}, {}},
};

TEST(Pictures, OversizedPicturesAreSkippedAndFallBack)
{
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.why);
        TempDir root;
        const std::pair<const std::string*, Size> files[] = {
            {&kIcon, c.icon}, {&kPrivate, c.privateBackground}, {&kTools, c.toolsBackground}};
        for (const auto& [suffix, size] : files) {
            if (size.w > 0) {
                writePng(root.path + *suffix, size);
            }
        }
        OffscreenLauncher app;
        testing::internal::CaptureStderr();
        const bool started = app.start(root.path);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started);

        float w = 0;
        float h = 0;
        if (app.launcher.background != nullptr) {
            SDL_GetTextureSize(app.launcher.background, &w, &h);
        }
        EXPECT_EQ(w, c.background.w);
        EXPECT_EQ(h, c.background.h);
        std::string expected;
        for (const std::string& skip : c.skipped) {
            expected +=
                "launcher: skipping " + root.path + skip + " pixels is larger than 4096x4096\n";
        }
        EXPECT_EQ(err, expected);
        app.frames(1);
    }
}

TEST(Pictures, AFileThatIsNoPngIsLikeAMissingOne)
{
    TempDir root;
    writeFile(root.path + kPrivate, "GIF89a not a png at all, and long enough for a header");
    writePng(root.path + kTools, {80, 50});
    writeFile(root.path + kIcon, "\x89PNG");
    OffscreenLauncher app;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(app.start(root.path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    float w = 0;
    float h = 0;
    ASSERT_NE(app.launcher.background, nullptr);
    SDL_GetTextureSize(app.launcher.background, &w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 50);
}

} // namespace
