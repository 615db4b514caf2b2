// The disc picker driven through the frame loop: a failed dialog opens it,
// a cancel does not; keys, a controller and the mouse each choose an image
// from a fixture home; the guards hold while it is open; a choice whose
// drive answers late takes effect when it answers, unless it has gone stale.
#include <SDL3/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "app/loop.h"
#include "app/selection.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"
#include "screens/disc_tags.h"
#include "screens/picker.h"
#include "screens/tabs.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/disc_check.h"
#include "tasks/disc_check_job.h"
#include "tasks/disc_check_keep.h"
#include "tasks/disc_search.h"
#include "tasks/disc_texts.h"

namespace {

const char* const kNoDialog = "No system file dialog. Choose the disc here";

// Sets a file's modification time to `secondsAgo` before now.
void age(const std::string& path, int secondsAgo)
{
    const timespec now{time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {now, now};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class PickerTest : public ::testing::Test {
  protected:
    TempDir root;
    TempDir home;
    OffscreenLauncher app;
    Launcher& l = app.launcher;
    std::string downloads;
    std::string savedHome;

    void SetUp() override
    {
        downloads = home.path + "/Downloads";
        writeFile(home.path + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        writeFile(downloads + "/Disc 2 (Europe).ISO", "oldest");
        writeFile(downloads + "/nested/deeper/Disc Two.xiso", "middle");
        writeFile(downloads + "/Spellings/disc2.XISO", "newest");
        writeFile(downloads + "/Spellings/readme.txt", "not listed");
        age(downloads + "/Disc 2 (Europe).ISO", 300);
        age(downloads + "/nested/deeper/Disc Two.xiso", 200);
        age(downloads + "/Spellings/disc2.XISO", 100);
        writeFile(root.path + "/build_game.sh", "#!/bin/sh\nsleep 30\n", 0755);
        const char* saved = SDL_getenv("HOME");
        savedHome = saved != nullptr ? saved : "";
        SDL_setenv_unsafe("HOME", home.path.c_str(), 1);
        SDL_unsetenv_unsafe("XDG_CONFIG_HOME");
        ASSERT_TRUE(app.start(root.path));
        app.frames(1);
    }

    void TearDown() override
    {
        app.finish();
        SDL_setenv_unsafe("HOME", savedHome.c_str(), 1);
    }

    // What SDL does when neither a portal nor zenity answers: the callback
    // gets no list, on its own thread, with the reason set there. As one of
    // SDL's threads does, this one lets go of SDL's data for it as it ends.
    void failDialog()
    {
        std::thread([] {
            SDL_SetError("No supported file dialog");
            isoDialogCallback(nullptr, nullptr, -1);
            SDL_CleanupTLS();
        }).join();
    }

    // Runs frames until `done` holds (real time, 10 s at most).
    bool framesUntil(const std::function<bool()>& done)
    {
        const uint64_t deadline = SDL_GetTicks() + 10000;
        while (!done() && SDL_GetTicks() < deadline) {
            app.frames(1);
            SDL_Delay(1);
        }
        return done();
    }

    void openAndWait()
    {
        failDialog();
        ASSERT_TRUE(framesUntil([&] { return l.picker.open && l.picker.foundDone; }));
        app.frames(1); // painted once, so hit areas exist
    }

    bool listed()
    {
        return framesUntil([&] { return l.picker.listingDone; }) && (app.frames(1), true);
    }

    std::vector<std::string> rowNames()
    {
        std::vector<std::string> names;
        for (const DiscEntry& e : pickerRows(l.picker)) {
            names.push_back(e.name);
        }
        return names;
    }

    void key(SDL_Keycode k, SDL_Keymod mod = SDL_KMOD_NONE)
    {
        app.pushKey(k, mod);
        app.frames(1);
    }

    void clickCentre(const SDL_FRect& r)
    {
        app.pushClick(r.x + r.w / 2, r.y + r.h / 2);
        app.frames(1);
    }

    void expectChosen(const std::string& path)
    {
        ASSERT_TRUE(app.framesWhileDiscChecked()) << "the choice of " << path << " answered";
        EXPECT_EQ(l.isoPath, path);
        EXPECT_FALSE(l.picker.open) << "an accepted image closes the picker";
        EXPECT_EQ(l.tab, kGameTab);
        EXPECT_EQ(l.list.focus, kBuildGamePos);
        EXPECT_EQ(l.statusMessage, discStatusText(l));
    }
};

TEST_F(PickerTest, FailedDialogOpensThePickerFocusedOnTheNewestImage)
{
    failDialog();
    app.frames(1);
    EXPECT_TRUE(l.picker.open);
    EXPECT_EQ(l.statusMessage, kNoDialog);
    EXPECT_EQ(l.picker.dialogError, "No supported file dialog");
    ASSERT_TRUE(framesUntil([&] { return l.picker.foundDone; }));
    std::vector<std::string> places;
    for (const DiscPlace& p : l.picker.places) {
        places.push_back(p.label);
    }
    EXPECT_EQ(places, (std::vector<std::string>{"Game", "Home", "Downloads"}));
    EXPECT_EQ(rowNames(),
              (std::vector<std::string>{"disc2.XISO", "Disc Two.xiso", "Disc 2 (Europe).ISO"}));
    EXPECT_EQ(l.picker.list.focus, 0);
    // One press chooses it.
    key(SDLK_RETURN);
    expectChosen(downloads + "/Spellings/disc2.XISO");
}

TEST_F(PickerTest, DialogThatCannotEvenBeAskedOpensThePicker)
{
    // SDL refuses a dialog driver it does not know at the call itself.
    SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "no-such-driver");
    key(SDLK_RETURN); // the selected row is "Disc 2 ISO"
    ASSERT_TRUE(framesUntil([&] { return l.picker.open; }));
    SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
    EXPECT_EQ(l.statusMessage, kNoDialog);
    EXPECT_NE(l.picker.dialogError.find("driver"), std::string::npos) << l.picker.dialogError;
}

// Under Steam the desktop's dialog is never asked: a request that no
// portal answers would leave Choose ISO doing nothing, for good. The
// picker opens at once, with nothing to explain in the footer.
TEST(PickerSteamMode, ChooseIsoOpensThePickerWithoutAskingTheDesktop)
{
    for (const char* variable : {"SteamDeck", "SteamTenfoot"}) {
        SCOPED_TRACE(variable);
        TempDir root;
        SDL_setenv_unsafe(variable, "1", 1);
        // A dialog asked for would fail at once and say so in the footer.
        SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "no-such-driver");
        OffscreenLauncher app;
        const bool started = app.start(root.path);
        SDL_unsetenv_unsafe(variable);
        ASSERT_TRUE(started);
        app.frames(1);
        ASSERT_EQ(app.launcher.list.focus, kDiscImagePos);
        app.pushKey(SDLK_RETURN);
        app.frames(3);
        SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
        EXPECT_TRUE(app.launcher.picker.open);
        EXPECT_EQ(app.launcher.statusMessage, "");
        EXPECT_EQ(app.launcher.picker.dialogError, "");
        app.finish();
    }
}

TEST_F(PickerTest, CancelledDialogDoesNothing)
{
    const char* none[] = {nullptr};
    isoDialogCallback(nullptr, none, 0);
    app.frames(2);
    EXPECT_FALSE(l.picker.open);
    EXPECT_EQ(l.statusMessage, "");
}

TEST_F(PickerTest, KeysBrowseIntoFoldersAndBack)
{
    openAndWait();
    key(SDLK_E); // Game
    key(SDLK_E); // Home
    key(SDLK_TAB);
    ASSERT_EQ(l.picker.page, 3);
    ASSERT_TRUE(listed());
    // The way up, images, then folders; the focus rests on the image.
    EXPECT_EQ(rowNames(),
              (std::vector<std::string>{"..", "Disc 2 (Europe).ISO", "nested", "Spellings"}));
    EXPECT_EQ(l.picker.list.focus, 1);
    key(SDLK_DOWN);
    key(SDLK_RETURN); // into nested/
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, downloads + "/nested");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "deeper"}));
    key(SDLK_RETURN); // the focus rests on deeper/
    ASSERT_TRUE(listed());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "Disc Two.xiso"}));
    key(SDLK_BACKSPACE); // up to nested/
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, downloads + "/nested");
    key(SDLK_RETURN);
    ASSERT_TRUE(listed());
    key(SDLK_S); // wraps from the image to the way up...
    key(SDLK_W); // ...and back
    key(SDLK_SPACE);
    expectChosen(downloads + "/nested/deeper/Disc Two.xiso");
}

TEST_F(PickerTest, ArrivingLinesPullTheFocusOnlyUntilThePlayerMoves)
{
    openAndWait();
    for (const bool moveFirst : {false, true}) {
        SCOPED_TRACE(moveFirst ? "moved before the folder was read" : "not moved");
        l.picker.page = 0;
        // Queued together, so the move is handled before the listing's
        // results, whose event can only come after it.
        app.pushKey(SDLK_Q);
        if (moveFirst) {
            app.pushKey(SDLK_UP);
        }
        app.frames(1);
        ASSERT_TRUE(listed());
        ASSERT_EQ(rowNames().size(), 4u);
        // Resting on the image, or still on the line the player chose.
        EXPECT_EQ(l.picker.list.focus, moveFirst ? 0 : 1);
    }
}

TEST_F(PickerTest, EscapeGoesUpToThePlaceThenCloses)
{
    openAndWait();
    key(SDLK_Q); // wraps from Found to the last place, Downloads
    ASSERT_EQ(l.picker.page, 3);
    ASSERT_TRUE(listed());
    key(SDLK_DOWN);
    key(SDLK_RIGHT); // opens the focused folder, nested/
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, downloads + "/nested");
    key(SDLK_ESCAPE);
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, downloads);
    EXPECT_TRUE(l.picker.open);
    key(SDLK_ESCAPE);
    EXPECT_FALSE(l.picker.open);
    EXPECT_EQ(l.isoPath, "");
    EXPECT_EQ(app.session.loop.exitCode, -1) << "Escape in the picker never quits";
}

TEST_F(PickerTest, TheWayUpLeavesThePlaceForTheFolderAbove)
{
    openAndWait();
    key(SDLK_Q);
    ASSERT_TRUE(listed());
    key(SDLK_UP); // the way up
    key(SDLK_RETURN);
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, home.path);
    EXPECT_EQ(rowNames().front(), "..");
}

TEST_F(PickerTest, ControllerBrowsesAndChooses)
{
    VirtualPad pad;
    ASSERT_NE(pad.id, 0u) << SDL_GetError();
    app.frames(1);
    openAndWait();
    auto press = [&](SDL_GamepadButton b) {
        pad.button(b, true);
        app.frames(1);
        pad.button(b, false);
        app.frames(1);
    };
    press(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER); // Downloads
    ASSERT_TRUE(listed());
    EXPECT_EQ(pickerHintText(l), "LB/RB Place - A Open - B Back");
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN); // Spellings/
    press(SDL_GAMEPAD_BUTTON_SOUTH);
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, downloads + "/Spellings");
    press(SDL_GAMEPAD_BUTTON_EAST); // back up
    ASSERT_TRUE(listed());
    EXPECT_EQ(l.picker.folder, downloads);
    press(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER); // Found
    EXPECT_EQ(l.picker.page, 0);
    EXPECT_EQ(l.picker.list.focus, 0);
    press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    press(SDL_GAMEPAD_BUTTON_SOUTH);
    expectChosen(downloads + "/nested/deeper/Disc Two.xiso");
    key(SDLK_DOWN);
    EXPECT_EQ(pickerHintText(l), "Q/E Place - Enter Open - Esc Back");
}

TEST_F(PickerTest, ClicksBrowseAndChoose)
{
    openAndWait();
    ASSERT_EQ(l.hits.placeRects.size(), 4u);
    clickCentre(l.hits.placeRects[3]); // Downloads
    ASSERT_EQ(l.picker.page, 3);
    ASSERT_TRUE(listed());
    // Hover highlights without moving the focus, and shows the hand.
    const SDL_FRect spellings = l.picker.list.rowRects[3];
    app.pushMotion(spellings.x + 20, spellings.y + 5);
    app.frames(1);
    EXPECT_EQ(l.picker.list.hover, 3);
    EXPECT_EQ(l.picker.list.focus, 1);
    EXPECT_TRUE(l.handCursorShown);
    clickCentre(spellings);
    ASSERT_TRUE(listed());
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"..", "disc2.XISO"}));
    clickCentre(l.picker.list.rowRects[1]);
    expectChosen(downloads + "/Spellings/disc2.XISO");
}

TEST_F(PickerTest, WheelMovesTheFocus)
{
    openAndWait();
    app.pushWheel(-1);
    app.frames(1);
    EXPECT_EQ(l.picker.list.focus, 1);
    app.pushWheel(1);
    app.frames(1);
    EXPECT_EQ(l.picker.list.focus, 0);
}

TEST_F(PickerTest, CloseButtonAndTabsClose)
{
    openAndWait();
    clickCentre(l.hits.pickerCloseRect);
    EXPECT_FALSE(l.picker.open);
    openAndWait();
    clickCentre(l.hits.tabRects[2]);
    EXPECT_FALSE(l.picker.open);
    EXPECT_EQ(l.tab, 2) << "the click goes on to the tab";
}

TEST_F(PickerTest, KeysWithModifiersGoOnToTheLaunchersOwn)
{
    openAndWait();
    struct Case {
        const char* what;
        SDL_Keycode key;
        SDL_Keymod mod;
        const char* message;
        bool fullscreen;
    };
    const Case cases[] = {
        {"Ctrl+Enter asks to play", SDLK_RETURN, SDL_KMOD_LCTRL, "Build the game first", false},
        {"Alt+Enter toggles fullscreen", SDLK_RETURN, SDL_KMOD_LALT, "", true},
        {"Ctrl+Q is nobody's", SDLK_Q, SDL_KMOD_LCTRL, "", false},
        {"Shift+Tab: the place before", SDLK_TAB, SDL_KMOD_LSHIFT, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool fullscreenBefore = app.session.loop.fullscreen;
        l.picker.page = 0;
        key(c.key, c.mod);
        EXPECT_EQ(l.statusMessage, c.message);
        EXPECT_EQ(app.session.loop.fullscreen != fullscreenBefore, c.fullscreen);
        EXPECT_TRUE(l.picker.open);
        EXPECT_EQ(l.picker.page, c.key == SDLK_TAB ? 3 : 0);
    }
    EXPECT_EQ(l.isoPath, "") << "Ctrl+Enter and Alt+Enter took no image";
}

TEST_F(PickerTest, GuardsHoldWhileItIsOpen)
{
    openAndWait();
    key(SDLK_F5);
    EXPECT_EQ(l.statusMessage, "Build the game first");
    EXPECT_TRUE(l.picker.open);

    writeFile(root.path + "/old.iso", "disc");
    l.isoPath = root.path + "/old.iso";
    showTaskReport(l, startBuildNow(l));
    ASSERT_NE(l.build.process, nullptr);
    app.frames(1);
    // Choosing during a build is refused with the usual words.
    key(SDLK_RETURN);
    EXPECT_EQ(l.statusMessage, "Wait for the build to finish");
    EXPECT_EQ(l.isoPath, root.path + "/old.iso");
    EXPECT_TRUE(l.picker.open);
    // A quit request arms; the second one, once it can count, quits.
    FakeClock clock(SDL_GetTicks());
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "A build is running. Exit again (or click Cancel) to stop it");
    EXPECT_EQ(app.session.loop.exitCode, -1);
    clock.advance(kConfirmMinGapMs);
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.session.loop.exitCode, 1);
}

// What each found image is, as the rows show it.
std::vector<std::string> rowTags(const DiscPicker& p)
{
    std::vector<std::string> tags;
    for (const DiscEntry& e : pickerRows(p)) {
        tags.push_back(e.identity ? discTagText(*e.identity, kEnglish) : "?");
    }
    return tags;
}

bool allTagged(const DiscPicker& p)
{
    const std::vector<DiscEntry>& rows = pickerRows(p);
    return std::all_of(rows.begin(), rows.end(),
                       [](const DiscEntry& e) { return e.identity.has_value(); });
}

TEST_F(PickerTest, RowsSayWhatEachImageIsAndTheNewestDisc2IsFocused)
{
    // Newest first: a text file, a cut-off download, a Disc 1, a Disc 2.
    DiscImagePlan disc1;
    disc1.discNumber = 1;
    DiscImagePlan cut;
    cut.size = 34 * 2048 + 10;
    makeDiscImage(downloads + "/Disc 2 (Europe).ISO");
    makeDiscImage(downloads + "/nested/deeper/Disc Two.xiso", disc1);
    makeDiscImage(downloads + "/half.iso", cut);
    age(downloads + "/Disc 2 (Europe).ISO", 400);
    age(downloads + "/nested/deeper/Disc Two.xiso", 300);
    age(downloads + "/half.iso", 200);
    openAndWait();
    ASSERT_TRUE(framesUntil([&] { return allTagged(l.picker); }));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"disc2.XISO", "half.iso", "Disc Two.xiso",
                                                    "Disc 2 (Europe).ISO"}));
    EXPECT_EQ(rowTags(l.picker),
              (std::vector<std::string>{"not Xbox", "cut off", "Disc 1", "Disc 2"}));
    EXPECT_EQ(l.picker.list.focus, 3) << "the Disc 2, though three images are newer";

    // Read once: an image changed without a new size or time keeps its tag;
    // one with a new time is read again.
    closeDiscPicker(l);
    const std::string disc1Path = downloads + "/nested/deeper/Disc Two.xiso";
    struct stat before {};
    ASSERT_EQ(stat(disc1Path.c_str(), &before), 0);
    makeDiscImage(disc1Path); // now a Disc 2, the same size
    const timespec sameTimes[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, disc1Path.c_str(), sameTimes, 0), 0);
    openAndWait();
    ASSERT_TRUE(framesUntil([&] { return allTagged(l.picker); }));
    EXPECT_EQ(rowTags(l.picker)[2], "Disc 1");
    closeDiscPicker(l);
    age(disc1Path, 250);
    openAndWait();
    ASSERT_TRUE(framesUntil([&] { return allTagged(l.picker); }));
    EXPECT_EQ(rowTags(l.picker)[2], "Disc 2");
    EXPECT_EQ(l.picker.list.focus, 2) << "now the newest Disc 2";

    // The focus then takes the Disc 2's choice at one press.
    key(SDLK_RETURN);
    expectChosen(disc1Path);
    EXPECT_EQ(l.statusMessage,
              "Disc: Disc Two.xiso is Disc 2 of 2 (title 5A440002). Not built yet");
}

// What each found image's tag says, kept check and all.
std::vector<std::string> rowTagsWithChecks(const DiscPicker& p)
{
    std::vector<std::string> tags;
    for (const DiscEntry& e : pickerRows(p)) {
        tags.push_back(e.identity ? discRowTagText(*e.identity, e.kept, kEnglish) : "?");
    }
    return tags;
}

// The game root's disc check kept a damaged answer at an earlier start;
// the good image is checked when it is chosen. The tags say both, and go
// back to the reader's once the image changed.
TEST_F(PickerTest, TagsSayWhatTheDiscCheckKept)
{
    TempDir known; // outside the places the picker searches
    const std::string good = makeDiscImage(known.path + "/good.iso");
    const DiscReleaseScan scan = scanDiscRelease(good, "demo");
    ASSERT_EQ(scan.problem, DiscCheckProblem::none);
    writeFile(root.path + "/" + kDiscManifestFile, formatDiscManifest({{scan.release}}));
    makeDirs(root.path + "/private");
    const std::string europe = makeDiscImage(downloads + "/Disc 2 (Europe).ISO");
    DiscImagePlan damagedPlan;
    damagedPlan.fault = DiscImageFault::changedByte;
    const std::string two = makeDiscImage(downloads + "/nested/deeper/Disc Two.xiso", damagedPlan);
    age(europe, 300);
    age(two, 200);
    const std::atomic<bool> stop{false};
    const DiscManifestLoad manifest = loadDiscManifest(root.path + "/" + kDiscManifestFile);
    EXPECT_EQ(int(checkDiscKept(two, manifest, root.path + "/" + kKeptDiscChecksFile, stop).kind),
              int(DiscCheckKind::damaged));

    openAndWait();
    ASSERT_TRUE(framesUntil([&] { return allTagged(l.picker); }));
    EXPECT_EQ(rowNames(),
              (std::vector<std::string>{"disc2.XISO", "Disc Two.xiso", "Disc 2 (Europe).ISO"}));
    EXPECT_EQ(rowTagsWithChecks(l.picker),
              (std::vector<std::string>{"not Xbox", "damaged", "Disc 2"}));

    // Chosen, the good one is checked; its tag says so at once.
    ASSERT_TRUE(chooseDiscAndSettle(l, europe));
    ASSERT_TRUE(framesUntil([&] { return l.discCheck && l.discCheck->outcome; }));
    openAndWait();
    ASSERT_TRUE(framesUntil([&] { return allTagged(l.picker); }));
    EXPECT_EQ(rowTagsWithChecks(l.picker),
              (std::vector<std::string>{"not Xbox", "damaged", "Disc 2 verified"}));
    closeDiscPicker(l);

    // Changed since: what the reader finds.
    age(two, 250);
    openAndWait();
    ASSERT_TRUE(framesUntil([&] { return allTagged(l.picker); }));
    EXPECT_EQ(rowTagsWithChecks(l.picker),
              (std::vector<std::string>{"not Xbox", "Disc 2", "Disc 2 verified"}));
}

TEST_F(PickerTest, DroppedDiscClosesThePicker)
{
    openAndWait();
    app.pushDrop(root.path + "/build_game.sh");
    app.frames(1);
    EXPECT_FALSE(l.chosenDisc.check) << "a name that is no disc image is refused at once";
    EXPECT_TRUE(l.picker.open) << "a refused drop leaves the picker open";
    EXPECT_EQ(l.statusMessage, "Choose your Disc 2 .iso or .xiso image");
    writeFile(root.path + "/dropped.iso", "disc");
    app.pushDrop(root.path + "/dropped.iso");
    app.frames(1);
    expectChosen(root.path + "/dropped.iso");
}

TEST_F(PickerTest, ASecondFailureKeepsThePickerAsItIs)
{
    openAndWait();
    key(SDLK_DOWN);
    failDialog();
    app.frames(1);
    EXPECT_EQ(l.picker.list.focus, 1);
    EXPECT_EQ(l.statusMessage, kNoDialog);
}

// Names the settings file could not hold as JSON text: bytes that are not
// UTF-8, and control characters.
const char* const kUnstorableNames[] = {"bad\xFF"
                                        "byte.iso",
                                        "two\nlines.iso", "tab\there.iso",
                                        "c1\xC2\x85"
                                        "control.iso"};

TEST_F(PickerTest, ANameThatIsNotPlainTextIsRefusedFromEveryWayInAndNeverStored)
{
    makeDirs(root.path + "/private");
    for (const char* name : kUnstorableNames) {
        SCOPED_TRACE(testing::PrintToString(std::string(name)));
        const std::string path = downloads + "/" + name;
        writeFile(path, "disc");
        age(path, 10); // the newest: the picker's focus rests on it
        l.isoPath.clear();

        openAndWait();
        ASSERT_EQ(rowNames().front(), name);
        key(SDLK_RETURN);
        EXPECT_EQ(l.statusMessage, words(said(MessageId::renameDisc))) << "chosen in the picker";
        EXPECT_TRUE(l.picker.open);
        EXPECT_EQ(l.isoPath, "");
        closeDiscPicker(l);

        app.pushDrop(path);
        app.frames(1);
        EXPECT_EQ(l.statusMessage, words(said(MessageId::renameDisc))) << "dropped";
        const char* list[] = {path.c_str(), nullptr};
        isoDialogCallback(nullptr, list, 0);
        app.frames(1);
        EXPECT_EQ(l.statusMessage, words(said(MessageId::renameDisc))) << "from the dialog";
        EXPECT_EQ(l.isoPath, "");
        std::remove(path.c_str());
    }
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.finish(), 1);
    const std::string settings = root.path + "/private/launcher.json";
    EXPECT_TRUE(isStrictJsonFile(settings)) << readFile(settings);
    EXPECT_EQ(readFile(settings).find("game_source"), std::string::npos);
}

// A drive that answers only when the test lets it: a path under a folder
// named "slow" is looked at once the gate opens, any other path at once.
struct SlowDrive {
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool open;
    static std::atomic<int> looking; // looks waiting at the gate or past it

    static PathKind look(const std::string& path)
    {
        if (path.find("/slow/") == std::string::npos) {
            return lookAtPath(path);
        }
        ++looking;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [] { return open; });
        }
        const PathKind kind = lookAtPath(path);
        --looking;
        return kind;
    }

    static void setOpen(bool value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = value;
        changed.notify_all();
    }
};

std::mutex SlowDrive::mutex;
std::condition_variable SlowDrive::changed;
bool SlowDrive::open = false;
std::atomic<int> SlowDrive::looking{0};

class SlowDriveTest : public PickerTest {
  protected:
    std::string slowDisc;

    void SetUp() override
    {
        PickerTest::SetUp();
        slowDisc = downloads + "/slow/Late Disc.iso";
        writeFile(slowDisc, "late");
        age(slowDisc, 10); // the newest: the picker's focus rests on it
        SlowDrive::setOpen(false);
        l.lookAtChosenPath = SlowDrive::look;
    }

    void TearDown() override
    {
        PickerTest::TearDown();
        letTheDriveAnswer();
    }

    // Opens the gate and waits until every look has come back from it.
    void letTheDriveAnswer()
    {
        SlowDrive::setOpen(true);
        ASSERT_TRUE(waitUntil([] { return SlowDrive::looking == 0; }));
    }

    void chooseTheSlowDisc()
    {
        if (!l.picker.open) {
            openAndWait();
        }
        ASSERT_EQ(rowNames().front(), "Late Disc.iso");
        l.picker.list.focus = 0;
        key(SDLK_RETURN);
        ASSERT_TRUE(waitUntil([] { return SlowDrive::looking == 1; }));
    }
};

TEST_F(SlowDriveTest, ALateAnswerTakesEffectAsAnImmediateOneWould)
{
    FakeClock clock;
    openAndWait();
    chooseTheSlowDisc();
    EXPECT_TRUE(l.picker.open) << "nothing is taken before the drive answers";
    EXPECT_EQ(l.isoPath, "");
    EXPECT_EQ(l.statusMessage, "") << "an answer within a frame or two would say nothing";
    clock.advance(40);
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "Checking Late Disc.iso...");
    clock.advance(2000);
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "Waiting for the drive holding Late Disc.iso to answer");

    // The picker goes on answering; the wait's text comes back after a key.
    key(SDLK_DOWN);
    EXPECT_EQ(l.picker.list.focus, 1);
    EXPECT_EQ(l.statusMessage, "Waiting for the drive holding Late Disc.iso to answer");
    // Another input's answer is not covered by it.
    l.dialogOpen = true;
    l.picker.open = false;
    activateRow(l, discImage);
    l.picker.open = true;
    app.frames(1);
    EXPECT_EQ(l.statusMessage, "The file dialog is open");
    l.dialogOpen = false;

    letTheDriveAnswer();
    expectChosen(slowDisc);
}

TEST_F(SlowDriveTest, ALateAnswerToAChoiceMadeSinceIsDropped)
{
    openAndWait();
    chooseTheSlowDisc();
    key(SDLK_DOWN);
    key(SDLK_RETURN); // the next newest, on a drive that answers
    expectChosen(downloads + "/Spellings/disc2.XISO");
    const std::string sentence = words(l.statusMessage);
    letTheDriveAnswer();
    app.frames(3);
    EXPECT_EQ(l.isoPath, downloads + "/Spellings/disc2.XISO");
    EXPECT_EQ(l.statusMessage, sentence);
    SDL_Event event;
    EXPECT_FALSE(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_USER, SDL_EVENT_USER))
        << "a check let go of posts nothing";
}

// What makes a waiting choice stale: it is dropped at once (its text goes
// with it) and its answer, when it comes, changes nothing.
struct StaleCase {
    const char* what;
    std::function<void(OffscreenLauncher&, const std::string& gameRoot,
                       std::optional<RunningBuild>&)>
        act;
};

TEST_F(SlowDriveTest, AStaleChoiceIsDroppedAndItsAnswerIgnored)
{
    const StaleCase cases[] = {
        {"the picker closed",
         [](OffscreenLauncher& app, const std::string&, std::optional<RunningBuild>&) {
             app.pushKey(SDLK_ESCAPE);
             app.frames(1);
             EXPECT_FALSE(app.launcher.picker.open);
         }},
        {"another choice refused",
         [](OffscreenLauncher& app, const std::string& gameRoot, std::optional<RunningBuild>&) {
             app.pushDrop(gameRoot + "/build_game.sh");
             app.frames(1);
             EXPECT_EQ(app.launcher.statusMessage, "Choose your Disc 2 .iso or .xiso image");
         }},
        {"a build started",
         [](OffscreenLauncher& app, const std::string&, std::optional<RunningBuild>& build) {
             build.emplace(app.launcher);
             app.frames(1);
         }},
    };
    FakeClock clock;
    for (const StaleCase& c : cases) {
        SlowDrive::setOpen(false);
        l.isoPath = "/earlier/choice.iso";
        chooseTheSlowDisc();
        clock.advance(100);
        app.frames(1);
        ASSERT_EQ(l.statusMessage, "Checking Late Disc.iso...") << c.what;
        std::optional<RunningBuild> build;
        c.act(app, root.path, build);
        EXPECT_FALSE(l.chosenDisc.check) << c.what;
        EXPECT_NE(l.statusMessage, "Checking Late Disc.iso...") << c.what;
        letTheDriveAnswer();
        app.frames(3);
        EXPECT_EQ(l.isoPath, "/earlier/choice.iso") << c.what;
        build.reset();
        closeDiscPicker(l);
    }
}

TEST_F(SlowDriveTest, QuittingIsNotHeldUpByADriveThatNeverAnswers)
{
    app.pushDrop(slowDisc);
    app.frames(1);
    ASSERT_TRUE(waitUntil([] { return SlowDrive::looking == 1; }));
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.finish(), 1) << "the look is still waiting at the gate";
    EXPECT_EQ(SlowDrive::looking, 1);
    const std::string settings = root.path + "/private/launcher.json";
    EXPECT_EQ(readFile(settings).find("game_source"), std::string::npos)
        << "a disc whose drive never answered is not stored";
}

} // namespace
