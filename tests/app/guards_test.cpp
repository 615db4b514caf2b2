// The row actions and the guards that every exit request and game start
// pass through, over the task states; the disc image rules; the dialog's
// completion callback.
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "settings/catalogue.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"

namespace {

// A check and an install both run as the update process and differ only in the installing flag,
// yet the guards treat them differently: a check blocks nothing here, an install does.
enum class Task { none, build, check, install };

const char* taskName(Task task)
{
    switch (task) {
    case Task::none:
        return "no task";
    case Task::build:
        return "build";
    case Task::check:
        return "check";
    case Task::install:
        return "install";
    }
    // No enumerator leads here; the line gives the function a result for a value outside the enum.
    return "?";
}

// Each value picks one entry point in act(), and the names below label a failing case.
enum class Action { play, exit, primary, discRow, buildRow, acceptIso };

const char* actionName(Action action)
{
    switch (action) {
    case Action::play:
        return "playGuard";
    case Action::exit:
        return "exitGuard";
    case Action::primary:
        return "primaryButton";
    case Action::discRow:
        return "Disc 2 ISO row";
    case Action::buildRow:
        return "Build Game row";
    case Action::acceptIso:
        return "chooseIsoPath";
    }
    return "?";
}

// Tabs and rows count from 0, so -1 can't be a real target. The test turns it back into the tab 3
// and row 1 that prepare() sets.
constexpr int32_t kStay = -1;            // the selection does not move
// A case that expects this text again proves that the action wrote no message at all.
const char* const kUnchanged = "before"; // the message the case starts with
// Doubles as the mark of acceptance: the test expects the disc path to change just in the
// acceptIso cases that carry this sentence.
const char* const kDiscSentence = "Disc: new.iso is Disc 2 of 2 (title 5A440002). Not built yet";

// The action, task, built and disc fields set the scene; the rest is what must hold afterwards. An
// exitCode of -1 keeps the launcher running, 0 leaves it to play and 1 quits.
struct GuardCase {
    Action action;
    Task task;
    bool built;
    bool disc;
    int exitCode;
    const char* message;
    int32_t tab;
    int32_t row;
    bool buildRunsAfter;
};

// When the game must be built first, focus goes to row 1 without a disc and to row 2 with one. A
// running build draws Play to row 2 even without a disc, and an install draws it to tab 4, row 0.
// For example, Play during a build returns -1, moves to tab 0, row 2, and leaves the build
// running.
const GuardCase kGuards[] = {
    // Starting the game.
    {Action::play, Task::none, true, false, 0, kUnchanged, kStay, kStay, false},
    {Action::play, Task::none, false, false, -1, "Build the game first", 0, 1, false},
    {Action::play, Task::none, false, true, -1, "Build the game first", 0, 2, false},
    {Action::play, Task::check, true, true, 0, kUnchanged, kStay, kStay, false},
    {Action::play, Task::check, false, true, -1, "Build the game first", 0, 2, false},
    {Action::play, Task::build, true, true, -1, "Wait for the build to finish", 0, 2, true},
    {Action::play, Task::build, false, false, -1, "Wait for the build to finish", 0, 2, true},
    {Action::play, Task::install, true, true, -1, "Wait for the update to finish", 4, 0, false},
    {Action::play, Task::install, false, false, -1, "Wait for the update to finish", 4, 0, false},
    // Asking to quit.
    {Action::exit, Task::none, false, false, 1, kUnchanged, kStay, kStay, false},
    {Action::exit, Task::check, true, true, 1, kUnchanged, kStay, kStay, false},
    {Action::exit, Task::build, true, true, -1,
     "A build is running. Exit again (or click Cancel) to stop it", kStay, kStay, true},
    {Action::exit, Task::install, true, true, -1, "Wait for the update to finish", 4, 0, false},
    // The sidebar's primary button.
    {Action::primary, Task::none, true, true, 0, kUnchanged, kStay, kStay, false},
    {Action::primary, Task::check, true, false, 0, kUnchanged, kStay, kStay, false},
    {Action::primary, Task::install, true, true, -1, "Wait for the update to finish", 4, 0, false},
    {Action::primary, Task::install, false, true, -1, "Wait for the update to finish", 4, 0, false},
    {Action::primary, Task::build, true, true, -1, "Wait for the build to finish", kStay, kStay,
     true},
    {Action::primary, Task::none, false, false, -1, kUnchanged, 0, 1, false}, // opens the dialog
    {Action::primary, Task::none, false, true, -1, "", 0, 2, true},           // starts the build
    {Action::primary, Task::check, false, true, -1, "", 0, 2, true},
    // The "Disc 2 ISO" row.
    {Action::discRow, Task::none, false, false, -1, kUnchanged, kStay, kStay, false},
    {Action::discRow, Task::check, false, false, -1, kUnchanged, kStay, kStay, false},
    {Action::discRow, Task::build, false, true, -1, "Wait for the current task to finish", kStay,
     kStay, true},
    {Action::discRow, Task::install, false, true, -1, "Wait for the current task to finish", kStay,
     kStay, false},
    // The "Build Game" row.
    {Action::buildRow, Task::none, false, true, -1, "", kStay, kStay, true},
    {Action::buildRow, Task::none, false, false, -1, "Choose your Disc 2 ISO first", kStay, kStay,
     false},
    {Action::buildRow, Task::build, false, true, -1, "Build cancelled", kStay, kStay, false},
    {Action::buildRow, Task::install, false, true, -1, "Wait for the update to finish", kStay,
     kStay, false},
    {Action::buildRow, Task::check, false, true, -1, "", kStay, kStay, true},
    // A disc image arriving from the dialog or a drop.
    {Action::acceptIso, Task::none, false, false, -1, kDiscSentence, 0, 2, false},
    {Action::acceptIso, Task::check, false, true, -1, kDiscSentence, 0, 2, false},
    {Action::acceptIso, Task::build, false, true, -1, "Wait for the build to finish", kStay, kStay,
     true},
    {Action::acceptIso, Task::install, false, true, -1, "Wait for the update to finish", kStay,
     kStay, false},
};

class GuardTest : public ::testing::Test {
  protected:
    // Declared before the launcher so that it is destroyed after it: the folder outlives the
    // launcher that was started on it.
    TempDir root;
    OffscreenLauncher app;

    void SetUp() override
    {
        // A build script that just waits, so a started build stays running.
        writeFile(root.path + "/build_game.sh", "#!/bin/sh\nsleep 30\n", 0755);
        makeDiscImage(root.path + "/new.iso");
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // launcher that failed to start.
        ASSERT_TRUE(app.start(root.path));
    }

    // One launcher serves the whole table, so the state an earlier case may have changed is set
    // again here. It starts on tab 3 because the guards move to tab 0 or 4, which makes any move
    // visible.
    void prepare(const GuardCase& c)
    {
        Launcher& l = app.launcher;
        l.tab = 3;
        l.list.focus = 1;
        l.list.scroll = 0;
        l.contentFocus = false;
        l.statusMessage = shownAs(kUnchanged);
        l.gameBuilt = c.built;
        // Just the path is set, and no such file is written. The name differs from new.iso so that
        // a replaced choice can be told from a kept one.
        l.isoPath = c.disc ? root.path + "/old.iso" : "";
        // A confirmation left armed by an earlier exit case could make the next request quit at
        // once instead of asking.
        l.exitConfirm.until = 0;
        l.dialogOpen = false; // each case opens its own
        if (c.task == Task::build) {
            l.build.process = startParkedChild(30);
            // SDL keeps the process id in the process's property set; 0 comes back if the property
            // is absent.
            l.build.pid = static_cast<int32_t>(SDL_GetNumberProperty(
                SDL_GetProcessProperties(l.build.process), SDL_PROP_PROCESS_PID_NUMBER, 0));
        }
        if (c.task == Task::check || c.task == Task::install) {
            l.update.process = startParkedChild(30);
            l.update.installing = c.task == Task::install;
        }
    }

    // Runs the case's action and passes on its exit code. Choosing a disc yields none, so -1 is
    // returned for it, the same value as for an action that keeps the launcher open.
    int act(Action action)
    {
        Launcher& l = app.launcher;
        switch (action) {
        case Action::play:
            return playGuard(l);
        case Action::exit:
            return exitGuard(l);
        case Action::primary:
            return primaryButton(l);
        case Action::discRow:
            return activateRow(l, discImage);
        case Action::buildRow:
            return activateRow(l, buildGame);
        case Action::acceptIso:
            chooseDiscAndSettle(l, root.path + "/new.iso");
            return -1;
        }
        return -1;
    }

    // prepare() overwrites the process pointers without looking at them, so children left by a
    // case must be ended first. The installing flag is cleared too, because prepare() sets it just
    // for a check or an install: a build case after an install would otherwise still have it set.
    void cleanUp()
    {
        Launcher& l = app.launcher;
        endStoppingBuilds(l.build, 1000);
        endParkedChild(l.update.process);
        l.update.installing = false;
    }
};

TEST_F(GuardTest, ActionsOverTaskStates)
{
    for (const GuardCase& c : kGuards) {
        prepare(c);
        // Copied before the action runs, since the action may replace the path and a refusal has
        // to be compared with the old one.
        const std::string isoBefore = app.launcher.isoPath;
        const std::string where = std::string(actionName(c.action)) + " with " + taskName(c.task) +
                                  (c.built ? ", built" : ", not built") +
                                  (c.disc ? ", disc" : ", no disc");
        EXPECT_EQ(act(c.action), c.exitCode) << where;
        // A build start answers once the game folder has (as the frame
        // loop's poll takes it).
        showTaskReport(app.launcher, settleBuildStart(app.launcher));
        const Launcher& l = app.launcher;
        EXPECT_EQ(l.statusMessage, c.message) << where;
        EXPECT_EQ(l.tab, c.tab == kStay ? 3 : c.tab) << where;
        EXPECT_EQ(l.list.focus, c.row == kStay ? 1 : c.row) << where;
        EXPECT_EQ(l.contentFocus, c.tab != kStay) << where << ": a move focuses the rows";
        EXPECT_EQ(l.build.process != nullptr, c.buildRunsAfter) << where;
        if (c.action == Action::acceptIso) {
            // Acceptance is read from the expected message, so the table needs no extra column. A
            // refused image must leave the earlier path, or the empty string, as it was.
            const bool accepted = std::string(c.message) == kDiscSentence;
            EXPECT_EQ(l.isoPath, accepted ? root.path + "/new.iso" : isoBefore) << where;
        }
        cleanUp();
    }
}

// Time moves just by advance(), so the edges are exact. A request at time t arms until t + 4000: a
// second one at t + 3999 quits, while one at exactly t + 4000 comes too late and arms anew.
TEST_F(GuardTest, SecondExitWithinFourSecondsQuits)
{
    FakeClock clock;
    Launcher& l = app.launcher;
    l.build.process = startParkedChild(30);
    EXPECT_EQ(exitGuard(l), -1);
    EXPECT_TRUE((l.exitConfirm.until != 0));
    EXPECT_EQ(l.exitConfirm.until, clock.now + 4000);
    clock.advance(3999);
    EXPECT_EQ(exitGuard(l), 1);

    // Disarmed by hand, so the next request counts as a first one whatever the quitting request
    // left behind.
    l.exitConfirm.until = 0;
    EXPECT_EQ(exitGuard(l), -1);
    clock.advance(4000);
    // Emptied so that the text checked below must come from this request and not from the one
    // before it.
    l.statusMessage = {};
    EXPECT_EQ(exitGuard(l), -1) << "after 4 s a request arms again";
    EXPECT_EQ(l.exitConfirm.until, clock.now + 4000);
    EXPECT_EQ(l.statusMessage, "A build is running. Exit again (or click Cancel) to stop it");

    // A request sooner than kConfirmMinGapMs after the arming one (a
    // double click on the window's close button) is one with it: it says
    // the same and leaves the window as the first one set it.
    const uint64_t until = l.exitConfirm.until;
    clock.advance(kConfirmMinGapMs - 1);
    l.statusMessage = {};
    EXPECT_EQ(exitGuard(l), -1);
    EXPECT_EQ(l.exitConfirm.until, until);
    EXPECT_EQ(l.statusMessage, "A build is running. Exit again (or click Cancel) to stop it");
    // The gap is now exactly kConfirmMinGapMs, which is enough to confirm. It counts from the
    // arming request, not from the ignored repeat, which was just 1 ms ago.
    clock.advance(1);
    EXPECT_EQ(exitGuard(l), 1);
    cleanUp();
}

// Activating a settings row steps its choice forward, and 3 is followed by 0, so the step wraps.
// The result -1 keeps the launcher open.
TEST_F(GuardTest, SettingsRowSteppedByActivation)
{
    Launcher& l = app.launcher;
    l.choices[keyboardPlayer] = 3;
    EXPECT_EQ(activateRow(l, keyboardPlayer), -1);
    EXPECT_EQ(l.choices[keyboardPlayer], 0);
}

// A path offered as the disc and whether it should be taken. The make field says what is put on
// disk under that name first, so a wrong kind of entry and a missing one can be told from a wrong
// name.
struct IsoCase {
    const char* what;
    const char* name; // created under the game root unless `make` is none
    enum { file, directory, none } make;
    bool accepted;
};

// The extension is compared without regard to case and must be the last one in the name. A
// matching name is not enough: it must also belong to an existing file that is not a directory.
const IsoCase kIsoPaths[] = {
    {"upper-case extension", "GAME.ISO", IsoCase::file, true},
    {"xiso", "disc.xiso", IsoCase::file, true},
    {"mixed case xiso", "Disc.XIso", IsoCase::file, true},
    {"another extension after .iso", "disc.iso.txt", IsoCase::file, false},
    {"a directory named like an image", "x.iso", IsoCase::directory, false},
    {"a missing file", "missing.iso", IsoCase::none, false},
    {"no extension", "disc", IsoCase::file, false},
};

TEST_F(GuardTest, DiscImagePaths)
{
    Launcher& l = app.launcher;
    for (const IsoCase& c : kIsoPaths) {
        const std::string path = root.path + "/" + c.name;
        if (c.make == IsoCase::file) {
            // These bytes are no real disc image, yet the accepted rows expect the path to be
            // taken: the choice rests on the name and the kind of file, not on its contents.
            writeFile(path, "image");
        } else if (c.make == IsoCase::directory) {
            makeDirs(path);
        }
        // A known earlier choice, so a refusal can be seen to leave it in place.
        l.isoPath = "/earlier/choice.iso";
        l.tab = 3;
        l.list.focus = 1;
        chooseDiscAndSettle(l, path);
        EXPECT_EQ(l.isoPath, c.accepted ? path : "/earlier/choice.iso") << c.what;
        // Either outcome leads to tab 0. Acceptance moves on to row 2, while a refusal ends on row
        // 1.
        EXPECT_EQ(l.tab, 0) << c.what;
        EXPECT_EQ(l.list.focus, c.accepted ? 2 : 1) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(l.statusMessage, "Choose your Disc 2 .iso or .xiso image") << c.what;
        }
    }
}

TEST_F(GuardTest, BareExtensionIsRefused)
{
    // Relative paths are taken from the working directory, so ".iso" and
    // ".xiso" name real files here, but are only the extension.
    char saved[4096];
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    writeFile(".iso", "image");
    writeFile(".xiso", "image");
    writeFile("a.iso", "image");
    Launcher& l = app.launcher;
    for (const char* path : {".iso", ".xiso"}) {
        // Starts each try without a disc, so an empty path afterwards means that the bare
        // extension was refused.
        l.isoPath.clear();
        chooseDiscAndSettle(l, path);
        EXPECT_EQ(l.isoPath, "") << path;
    }
    chooseDiscAndSettle(l, "a.iso");
    EXPECT_EQ(l.isoPath, "a.iso") << "five bytes are enough";
    // The checks since the directory change do not return on failure, so this line is still
    // reached. It also leaves the scratch folder before the fixture destroys it.
    ASSERT_EQ(chdir(saved), 0);
}

// Needs just SDL's event queue, so it starts SDL itself instead of using the launcher fixture.
TEST(IsoDialogCallback, PostsOneCopiedPathOrTheFailureFromAnyThread)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS));
    // Empties the queue of anything SDL posted on starting, so the counts below are the callback's
    // own events.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    std::string first = "/games/Disc 2.iso";
    const char* list[] = {first.c_str(), "/games/other.iso", nullptr};
    // Joining before the queue is read ensures that the callback has finished and that the list
    // outlives its use.
    std::thread([&] { isoDialogCallback(nullptr, list, 0); }).join();
    first.assign(first.size(), 'x'); // the event must not point at the caller's text

    // There is room for four events though one is expected, so a second event for the other path
    // would show in the count. SDL_GETEVENT also removes what it reads, leaving the next step an
    // empty queue.
    SDL_Event events[4];
    const int count = SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_EVENT_USER, SDL_EVENT_USER);
    ASSERT_EQ(count, 1);
    ASSERT_NE(events[0].user.data1, nullptr);
    EXPECT_STREQ(static_cast<char*>(events[0].user.data1), "/games/Disc 2.iso");
    EXPECT_EQ(events[0].user.code, kIsoChosenCode);
    // Whoever takes the event owns the text in data1 and must release it with SDL_free.
    SDL_free(events[0].user.data1);

    // A cancel, in either form SDL gives it, posts only that the dialog
    // has closed.
    const char* cancelled[] = {nullptr};
    const char* cancelledByZenity[] = {"", nullptr};
    std::thread([&] { isoDialogCallback(nullptr, cancelled, 0); }).join();
    std::thread([&] { isoDialogCallback(nullptr, cancelledByZenity, -1); }).join();
    ASSERT_EQ(SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_EVENT_USER, SDL_EVENT_USER), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].user.code, kIsoDialogClosedCode);
        EXPECT_EQ(events[i].user.data1, nullptr);
    }

    // A failure posts its own event with a copy of that thread's SDL error.
    std::thread([&] {
        // SDL keeps its error text per thread, so it has to be set on the same thread that calls
        // the callback. The null list is how SDL reports a failed dialog.
        SDL_SetError("no dialog here");
        isoDialogCallback(nullptr, nullptr, -1);
        // Replaces the error after the event is posted, so an event that pointed at SDL's own text
        // would not keep the first words.
        SDL_SetError("later words");
        SDL_CleanupTLS(); // the thread's error text, which SDL keeps until told
    }).join();
    ASSERT_EQ(SDL_PeepEvents(events, 4, SDL_GETEVENT, SDL_EVENT_USER, SDL_EVENT_USER), 1);
    EXPECT_EQ(events[0].user.code, kIsoDialogFailedCode);
    ASSERT_NE(events[0].user.data1, nullptr);
    EXPECT_STREQ(static_cast<char*>(events[0].user.data1), "no dialog here");
    SDL_free(events[0].user.data1);
    SDL_Quit();
}

// The chosen path is queued first and the empty event after it, so handling the second must not
// undo or replace the choice made by the first.
TEST_F(GuardTest, DialogEventReachesTheLoopAndAnEmptyOneIsIgnored)
{
    const std::string path = root.path + "/new.iso";
    const char* list[] = {path.c_str(), nullptr};
    isoDialogCallback(nullptr, list, 0);
    SDL_Event empty;
    SDL_zero(empty);
    empty.type = SDL_EVENT_USER; // carries no path
    SDL_PushEvent(&empty);
    app.frames(1);
    // The events are taken in the frame above, but the disc is checked over further frames, so the
    // path and row are compared once that has ended.
    ASSERT_TRUE(app.framesWhileDiscChecked());
    EXPECT_EQ(app.launcher.isoPath, path);
    EXPECT_EQ(app.launcher.list.focus, 2);
}

// A drop goes through the same disc check as the dialog and must end with the same sentence, so it
// also needs the extra frames before its result is read.
TEST_F(GuardTest, DroppedFileIsTakenAsTheDisc)
{
    const std::string path = root.path + "/new.iso";
    app.pushDrop(path);
    app.frames(1);
    ASSERT_TRUE(app.framesWhileDiscChecked());
    EXPECT_EQ(app.launcher.isoPath, path);
    EXPECT_EQ(app.launcher.statusMessage, kDiscSentence);
}

} // namespace
