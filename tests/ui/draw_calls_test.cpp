// Every drawing call of the screen goes through the primitives of
// ui/paint.h, which the frame's recording sees: a call straight to SDL's
// renderer would be missing from the recorded frame, so a change it drew
// would never be presented, and it would land under the replayed picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The files that may talk to the renderer's drawing state themselves: the
// recording's own replay and its kept text lines, the canvas texture around
// a frame, and the renderer's set-up at start-up.
const char* const kAllowed[] = {"ui/draw_list.cpp", "ui/text_lines.cpp", "ui/canvas.cpp",
                                "app/startup.cpp"};

const std::regex kDrawingCall(
    R"(SDL_(Render(FillRects?|Rects?|DebugText\w*|Texture\w*|Clear|Lines?|Points?|Geometry\w*)|)"
    R"(SetRender(ClipRect|DrawColor\w*|Scale|Viewport|DrawBlendMode)))");

TEST(DrawCalls, OnlyThePrimitivesDrawOnTheRenderer)
{
    const fs::path src = fs::path(LAUNCHER_SOURCE_DIR) / "src";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
            continue;
        }
        const std::string name = fs::relative(entry.path(), src).generic_string();
        bool allowed = false;
        for (const char* ok : kAllowed) {
            allowed = allowed || name == ok;
        }
        if (allowed) {
            continue;
        }
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch found;
            EXPECT_FALSE(std::regex_search(line, found, kDrawingCall))
                << name << ":" << number << " calls " << found.str()
                << " itself; use the primitives of ui/paint.h";
        }
    }
    EXPECT_GT(files, 0) << "no sources found under " << src;
}

} // namespace
