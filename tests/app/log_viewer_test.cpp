// The build log viewer driven through the frame loop: how it opens (L, Y,
// the Log buttons), scrolls, follows, copies and closes, what keeps working
// while it is open, and that closing it gives back the screen as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "app/disc_choice.h"
#include "app/loop.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/log_viewer.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/build_log.h"

namespace {

// Both ends are included, so numberedLines(4501, 4501) is one line. Each line ends in a newline,
// so a later append starts a fresh line instead of extending the last one.
std::string numberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// Drives a real launcher over a temporary game root whose build log holds 3000 short lines.
// Members are built in declaration order and destroyed in reverse: logPath needs root's path, and
// app goes away before the directory and the clock it ran with. Tests act through key() or
// frame(), which return once no log read is pending, and then inspect the viewer's state through
// the small accessors.
class LogViewerTest : public ::testing::Test {
  protected:
    FakeClock clock;
    TempDir root;
    OffscreenLauncher app;
    std::string logPath = root.path + "/private/build.log";

    void SetUp() override
    {
        // The log is on disk before the launcher starts. If the start fails, the fatal assertion
        // here keeps the test body from running.
        writeFile(logPath, numberedLines(1, 3000));
        ASSERT_TRUE(app.start(root.path));
        app.frames(2);
    }
    Launcher& l()
    {
        return app.launcher;
    }
    LogViewer& v()
    {
        return app.launcher.logViewer;
    }
    // One frame, then more (at the same time of the fake clock) while the
    // log is being read off the frame, so that its answer is shown.
    void frame()
    {
        app.frames(1);
        EXPECT_TRUE(waitUntil([&] {
            // Two reads can be outstanding, the one that opens the log and the one that follows
            // it. Both must be gone before the viewer's state can be compared.
            if (v().opening == nullptr && v().following == nullptr) {
                return true;
            }
            app.frames(1);
            return false;
        })) << "the log was not read";
    }
    void key(SDL_Keycode k, SDL_Keymod mod = SDL_KMOD_NONE)
    {
        app.pushKey(k, mod);
        frame();
    }
    int32_t top()
    {
        return logTopRow(v());
    }
    // The log line shown in the top and the bottom row.
    std::string topLine()
    {
        // Rows and log lines are separate indexes: a row holds the index of the line it shows, so
        // the lookup goes through rows first. The log must not be empty here.
        return v().log.lines[v().rows[top()].line].text;
    }
    std::string bottomLine()
    {
        return v().log.lines[v().rows[logBottomRow(v(), logListLines(l()))].line].text;
    }
    void append(const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is flushed to the
        // file before any later frame reads it.
        std::ofstream(logPath, std::ios::binary | std::ios::app) << text;
    }
    // Lets the follow interval pass and runs a frame.
    void followFrame()
    {
        // The clock moves only here, so a test decides exactly when the viewer looks at the file
        // again.
        clock.advance(kLogFollowMs);
        frame();
    }
};

TEST_F(LogViewerTest, KeysOpenAtTheEndScrollAndClose)
{
    key(SDLK_L);
    ASSERT_TRUE(v().open);
    EXPECT_EQ(bottomLine(), "line 3000");
    const int32_t page = logPageRows(l());
    EXPECT_EQ(page, 28);
    const int32_t last = top();
    EXPECT_EQ(last, 3000 - page);

    struct Step {
        SDL_Keycode key;
        int32_t top; // expected top row after the key
    };
    // The steps build on each other, each starting where the one before ended: 2971, 2970, 2971,
    // 2972, 2972 (held at the end), 2944, 2916, 2944, 0, 0 (held at the start), 28, 2972.
    // Reordering them changes the expected rows.
    const Step steps[] = {
        {SDLK_UP, last - 1},
        {SDLK_W, last - 2},
        {SDLK_DOWN, last - 1},
        {SDLK_S, last},
        {SDLK_DOWN, last},
        {SDLK_PAGEUP, last - page},
        {SDLK_PAGEUP, last - 2 * page},
        {SDLK_PAGEDOWN, last - page},
        {SDLK_HOME, 0},
        {SDLK_UP, 0},
        {SDLK_PAGEDOWN, page},
        {SDLK_END, last},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(SDL_GetKeyName(s.key));
        key(s.key);
        EXPECT_EQ(top(), s.top);
        // atEnd has to be true on the last top row and false on all others, because it decides
        // whether new lines pull the view along.
        EXPECT_EQ(v().atEnd, s.top == last);
    }
    key(SDLK_ESCAPE);
    EXPECT_FALSE(v().open);
    // Opened again so that Backspace is tried as a closing key as well as Escape.
    key(SDLK_L);
    key(SDLK_BACKSPACE);
    EXPECT_FALSE(v().open);
    EXPECT_EQ(app.session.loop.exitCode, -1) << "closing never quits";
}

TEST_F(LogViewerTest, TheWheelScrollsThreeRows)
{
    key(SDLK_L);
    const int32_t last = top();
    // A positive wheel step goes towards older lines: 2972 becomes 2969, and the opposite step
    // returns to 2972 and sets atEnd again.
    app.pushWheel(1);
    frame();
    EXPECT_EQ(top(), last - 3);
    app.pushWheel(-1);
    frame();
    EXPECT_EQ(top(), last);
    EXPECT_TRUE(v().atEnd);
}

TEST_F(LogViewerTest, ClosingGivesBackTheScreenAsItWas)
{
    // A build failure in the footer, with its Log button, comes back too.
    const std::string failure = std::string("Build failed: broken");
    for (const SDL_Keycode close : {SDLK_ESCAPE, SDLK_BACKSPACE}) {
        SCOPED_TRACE(SDL_GetKeyName(close));
        // Set again in each round, and drawn before the picture is taken, so that both pictures
        // include the failure line.
        l().statusMessage = shownAs(failure);
        frame();
        SDL_Surface* before = app.readFrame();
        key(SDLK_L);
        SDL_Surface* open = app.readFrame();
        key(SDLK_UP);
        key(SDLK_C); // a message of its own while open
        key(close);
        EXPECT_EQ(l().statusMessage, failure);
        SDL_Surface* after = app.readFrame();
        ASSERT_NE(before, nullptr);
        ASSERT_NE(after, nullptr);
        // Equal sizes are required first, since memcmp reads the same number of bytes from both
        // pictures.
        ASSERT_EQ(before->h * before->pitch, after->h * after->pitch);
        const size_t bytes = static_cast<size_t>(before->h * before->pitch);
        // Without this check the comparison below would also pass if the viewer had never been
        // drawn.
        EXPECT_NE(std::memcmp(before->pixels, open->pixels, bytes), 0) << "the viewer was shown";
        EXPECT_EQ(std::memcmp(before->pixels, after->pixels, bytes), 0);
        // The surfaces from readFrame belong to the test, which frees them in each round.
        SDL_DestroySurface(before);
        SDL_DestroySurface(open);
        SDL_DestroySurface(after);
    }
}

// Over the disc picker too: the key that opens the viewer is the frame's,
// and closing gives back both the picker and the line it put in the footer.
TEST_F(LogViewerTest, ClosingOverThePickerGivesBackItsStatus)
{
    isoDialogFailed(l(), "no portal");
    // The words are copied now, because the footer's message changes while the viewer is open and
    // the copy is what it must return to.
    const std::string said = words(l().statusMessage);
    ASSERT_EQ(said, "No system file dialog. Choose the disc here");
    app.frames(1);
    for (const SDL_Keycode close : {SDLK_ESCAPE, SDLK_BACKSPACE}) {
        SCOPED_TRACE(SDL_GetKeyName(close));
        key(SDLK_L);
        ASSERT_TRUE(v().open);
        key(close);
        EXPECT_FALSE(v().open);
        EXPECT_TRUE(l().picker.open) << "the viewer closes alone";
        EXPECT_EQ(l().statusMessage, said);
    }
}

TEST_F(LogViewerTest, FollowsNewLinesAtTheEndAndKeepsItsPlaceScrolledUp)
{
    key(SDLK_L);
    append(numberedLines(3001, 3005));
    followFrame();
    EXPECT_EQ(bottomLine(), "line 3005");
    key(SDLK_PAGEUP);
    const std::string topText = topLine();
    const int32_t topRow = top();
    append(numberedLines(3006, 3010));
    followFrame();
    EXPECT_EQ(topLine(), topText);
    EXPECT_EQ(top(), topRow);
    EXPECT_FALSE(v().atEnd);
    // Past the line limit the oldest lines go; the view stays on its line.
    append(numberedLines(3011, 4500));
    followFrame();
    EXPECT_EQ(topLine(), topText);
    EXPECT_EQ(v().log.lines.front().text, "line 501");
    key(SDLK_END);
    append(numberedLines(4501, 4501));
    followFrame();
    EXPECT_EQ(bottomLine(), "line 4501");
}

TEST_F(LogViewerTest, CopiesTheLinesShownAndSaysSo)
{
    key(SDLK_L);
    key(SDLK_C);
    char* copied = SDL_GetClipboardText();
    ASSERT_NE(copied, nullptr);
    // The view is at the end, so the 200 lines copied are 2801 to 3000, both included.
    EXPECT_EQ(std::string(copied), numberedLines(2801, 3000));
    // SDL hands the caller its own copy of the clipboard text, to be released with SDL_free.
    SDL_free(copied);
    EXPECT_EQ(l().statusMessage, "Copied the last 200 lines shown to the clipboard");
    // Scrolled up, the copy ends with the last line on screen.
    key(SDLK_PAGEUP);
    const std::string bottom = bottomLine();
    key(SDLK_C, SDL_KMOD_CTRL);
    copied = SDL_GetClipboardText();
    const std::string text = copied;
    SDL_free(copied);
    EXPECT_TRUE(text.ends_with(bottom + "\n")) << text.substr(text.size() - 20);
    // One page up the bottom line is 2972, so the copy runs from 2773 to 2972 and is still 200
    // lines long.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
}

TEST_F(LogViewerTest, KeysOfTheCoveredScreenDoNothingWhileGlobalKeysWork)
{
    // A disc, an executable script and the focus on the build row make a build possible. If Return
    // or Space reached the covered screen, a process would appear; without this setup the check on
    // it would prove little.
    l().isoPath = root.path + "/disc.iso";
    writeFile(l().isoPath, "disc");
    writeFile(root.path + "/build_game.sh", "#!/bin/sh\nexit 0\n", 0755);
    l().tab = 0;
    l().list.focus = kBuildGamePos;
    l().contentFocus = true;
    frame();
    key(SDLK_L);
    for (const SDL_Keycode k : {SDLK_RETURN, SDLK_SPACE, SDLK_Q, SDLK_E, SDLK_TAB, SDLK_LEFT,
                                SDLK_RIGHT, SDLK_A, SDLK_D, SDLK_L}) {
        SCOPED_TRACE(SDL_GetKeyName(k));
        key(k);
        EXPECT_TRUE(v().open);
        EXPECT_EQ(l().build.process, nullptr);
        EXPECT_EQ(l().tab, 0);
        EXPECT_EQ(l().list.focus, kBuildGamePos);
        EXPECT_TRUE(l().contentFocus);
    }
    // The root was never marked as built, so F5 answers with a refusal. That answer shows the key
    // was handled while the viewer was open.
    key(SDLK_F5);
    EXPECT_EQ(l().statusMessage, "Build the game first");
    const bool fullscreen = app.session.loop.fullscreen;
    key(SDLK_F11);
    EXPECT_NE(app.session.loop.fullscreen, fullscreen);
    EXPECT_TRUE(v().open);
}

TEST_F(LogViewerTest, AFailureFromBeforeABuildThatRanMeanwhileIsNotShownAgain)
{
    // The script writes "new" as its last output and exits with 3, and the failure message quotes
    // that line.
    writeFile(root.path + "/build_game.sh", "#!/bin/sh\necho new >&2\nexit 3\n", 0755);
    l().isoPath = root.path + "/disc.iso";
    writeFile(l().isoPath, "disc");
    l().statusMessage = shownAs(std::string("Build failed: old"));
    frame();
    key(SDLK_L);
    clock.advance(1000);
    showTaskReport(l(), startBuildNow(l())); // as the sidebar's button would, beside the viewer
    ASSERT_TRUE(waitUntil([&] {
        frame();
        // The process can be gone while its end is still waiting to be handled, so both are
        // checked before the message is read.
        return l().build.process == nullptr && !buildEndPending(l().build);
    }));
    EXPECT_EQ(l().statusMessage, std::string("Build failed: new"));
    // A key press first, so the message of the new failure is no longer in the footer when the
    // viewer closes and only the old one could come back.
    key(SDLK_UP);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(v().open);
    EXPECT_EQ(l().statusMessage, "") << "the old failure is stale";
}

TEST_F(LogViewerTest, TheQuitGuardAndTheBuildGoOnWhileItIsOpen)
{
    // The build lasts as long as this object, so it must stay in scope until the last check.
    RunningBuild build(l());
    key(SDLK_L);
    app.pushQuit();
    frame();
    EXPECT_EQ(app.session.loop.exitCode, -1);
    EXPECT_EQ(l().statusMessage, "A build is running. Exit again (or click Cancel) to stop it");
    EXPECT_NE(l().build.process, nullptr);
    EXPECT_TRUE(v().open);
    EXPECT_EQ(logDescriptionText(l()), "New lines appear as the build writes them");
}

TEST_F(LogViewerTest, TheLogButtonsOpenIt)
{
    {
        // Beside Cancel while a build runs.
        RunningBuild build(l());
        frame();
        const SDL_FRect b = l().hits.logRect;
        ASSERT_GT(b.w, 0);
        EXPECT_EQ(b.y, 337);
        // The pointer is moved to the middle of the button before the click lands there.
        app.pushMotion(b.x + b.w / 2, b.y + b.h / 2);
        app.pushClick(b.x + b.w / 2, b.y + b.h / 2);
        frame();
        EXPECT_TRUE(v().open);
        EXPECT_NE(l().build.process, nullptr) << "the Cancel button beside it was not hit";
        key(SDLK_ESCAPE);
    }
    // The build ended with the block above. This frame lays the screen out again, so that the hit
    // areas no longer describe the running build.
    frame();
    EXPECT_EQ(l().hits.logRect.w, 0) << "no build, no failure: no button";
    // Beside a build failure in the footer.
    l().statusMessage = {MessageId::buildFailedLine, {textArg("line", "broken")}};
    frame();
    const SDL_FRect b = l().hits.logRect;
    ASSERT_GT(b.w, 0);
    EXPECT_GT(b.y, 362);
    app.pushClick(b.x + b.w / 2, b.y + b.h / 2);
    frame();
    EXPECT_TRUE(v().open);
    // Close, and a tab, close it too.
    frame();
    const SDL_FRect close = l().hits.logCloseRect;
    app.pushClick(close.x + 2, close.y + 2);
    frame();
    EXPECT_FALSE(v().open);
    key(SDLK_L);
    // The height works out at 38 + 60 + 13 = 111, which falls on the tab with index 2, as checked
    // below.
    app.pushClick(30, 38 + 30 * 2 + 13);
    frame();
    EXPECT_FALSE(v().open);
    EXPECT_EQ(l().tab, 2);
}

TEST_F(LogViewerTest, APadOpensWithYScrollsCopiesAndClosesWithB)
{
    VirtualPad pad;
    frame();
    // Press and release each get a frame of their own, so the loop sees the button go down and
    // come up separately.
    auto press = [&](SDL_GamepadButton button) {
        pad.button(button, true);
        frame();
        pad.button(button, false);
        frame();
    };
    press(SDL_GAMEPAD_BUTTON_NORTH);
    ASSERT_TRUE(v().open);
    EXPECT_TRUE(l().usingGamepad);
    EXPECT_EQ(logHintText(l()), "LB/RB Page - X Copy - B Close");
    const int32_t last = top();
    press(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER);
    EXPECT_EQ(top(), last - logPageRows(l()));
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER);
    EXPECT_EQ(top(), last);
    press(SDL_GAMEPAD_BUTTON_DPAD_UP);
    EXPECT_EQ(top(), last - 1);
    press(SDL_GAMEPAD_BUTTON_WEST);
    EXPECT_EQ(l().statusMessage, "Copied the last 200 lines shown to the clipboard");
    press(SDL_GAMEPAD_BUTTON_SOUTH);
    EXPECT_TRUE(v().open) << "A has nothing to do here";
    press(SDL_GAMEPAD_BUTTON_EAST);
    EXPECT_FALSE(v().open);
    EXPECT_TRUE(l().contentFocus) << "B closed the viewer and did not also leave the rows";
}

TEST_F(LogViewerTest, ALogThatIsNotAFileOpensWithAMessageAndNothingBlocks)
{
    ASSERT_EQ(unlink(logPath.c_str()), 0);
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the launcher.
    ASSERT_EQ(mkfifo(logPath.c_str(), 0644), 0);
    key(SDLK_L);
    ASSERT_TRUE(v().open);
    EXPECT_TRUE(v().log.lines.empty());
    EXPECT_EQ(logHeaderText(v().log, kEnglish), "private/build.log is a pipe, not a log file");
    followFrame();
    key(SDLK_C);
    EXPECT_EQ(l().statusMessage, "No log lines to copy");
    // A log that turns up while it is open is read.
    ASSERT_EQ(unlink(logPath.c_str()), 0);
    // Written only after the pipe is removed, since writing to the same path would otherwise open
    // the pipe.
    writeFile(logPath, "arrived\n");
    followFrame();
    // "arrived" and its newline make 8 bytes and one line.
    EXPECT_EQ(logHeaderText(v().log, kEnglish), "all 1 line of 8 B");
}

} // namespace
