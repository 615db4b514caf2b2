// The one state record of the launcher. The entry function owns it for the
// life of the process; every other piece of the program works on it by
// reference. SDL objects and child processes named here belong to it and are
// released only in the shutdown order of finishLauncher().
//
// Units: times are milliseconds of ticksNow(), positions and sizes logical
// pixels of the 640 by 400 canvas. Two kinds of index appear: a catalogue
// row (a SettingRow, indexing kSettingDefs and the per-row arrays) and a
// position within the selected tab's list (0 is the tab's first row; turn
// it into a catalogue row with tabRowAt).
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/confirmation.h"
#include "core/disc_picker.h"
#include "core/disc_record.h"
#include "core/draw_ops.h"
#include "core/folder_job.h"
#include "core/language.h"
#include "core/list_view.h"
#include "core/log_viewer_state.h"
#include "core/message.h"
#include "core/rows.h"
#include "core/task_records.h"
#include "core/util.h"

struct DiscCheckRun;

// A disc image chosen (in the dialog, by a drop or in the picker) whose
// file system has not yet said what is at its path. The choice takes effect
// when the answer comes (see pollChosenDisc).
struct ChosenDisc {
    std::shared_ptr<PathCheck> check; // nullptr while no choice is waiting
    std::string path;
    bool inPicker = false; // made while the picker was open: closing it drops the choice
    uint64_t chosenAt = 0; // ticks
    Message shown;         // the status message the wait last put up
};

// What a disc image found by the picker is, read once per path, size and
// modification time.
struct DiscTag {
    uint64_t size = 0;
    int64_t modified = 0;
    std::optional<DiscIdentity> identity; // unset while it is being read
    KeptCheck kept = KeptCheck::none;     // read with the identity
};

// The picker's rows' tags: what is known by path, and the reads under way.
struct DiscTags {
    std::unordered_map<std::string, DiscTag> byPath;
    std::vector<std::shared_ptr<DiscRead>> reads;
};

inline bool sameDiscFile(const DiscTag& tag, const DiscEntry& entry)
{
    return tag.size == entry.size && tag.modified == entry.modified;
}

// What the image of `entry` is and what a kept check says of it; nullptr
// while it is unknown (being read, never asked, or changed since it was
// read).
inline const DiscTag* discTagOf(const DiscTags& tags, const DiscEntry& entry)
{
    const auto tag = tags.byPath.find(entry.path);
    if (tag == tags.byPath.end() || !sameDiscFile(tag->second, entry) || !tag->second.identity) {
        return nullptr;
    }
    return &tag->second;
}

// The hit areas of the last painted frame: every clickable rectangle of the
// frame and its screens, emptied together at the start of each paint (see
// resetHitAreas), so a control not painted this frame cannot be hit. An
// empty rectangle is a control not shown. The lines of the three lists keep
// theirs in their ListView (rowRects), emptied with these.
struct HitAreas {
    std::array<SDL_FRect, kTabCount> tabRects{};
    SDL_FRect cancelRect{};
    SDL_FRect primaryRect{};
    SDL_FRect resetRect{};
    SDL_FRect discordRect{};
    // The Log button: beside Cancel while a build runs, else beside a build
    // failure in the footer.
    SDL_FRect logRect{};
    // Indexed by position within the selected tab: a row's chips, switch
    // or action button (the rows themselves are in Launcher::list.rowRects).
    std::vector<std::vector<SDL_FRect>> chipRects;
    // The disc picker's places (one per page) and its Close button.
    std::vector<SDL_FRect> placeRects;
    SDL_FRect pickerCloseRect{};
    // The build log viewer's Close button.
    SDL_FRect logCloseRect{};
};

struct Launcher;
// The language every text is drawn in: the Language row's choice (0 is
// Auto, then the languages in kLanguages' order), read at each paint so a
// change shows at the next frame.
int32_t drawnLanguage(const Launcher& launcher);
// `english` as the player reads it in the drawn language.
std::string_view shownText(const Launcher& launcher, std::string_view english);
std::string_view shownText(const Launcher& launcher, std::string_view context,
                           std::string_view english);

struct Launcher {
    // --- SDL objects ---------------------------------------------------
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr; // nullptr when the picture failed to load
    SDL_Cursor* arrowCursor = nullptr;
    SDL_Cursor* handCursor = nullptr;
    bool handCursorShown = false; // which of the two cursors was set last
    // The canvas painted at twice its size, shrunk into a window too small
    // for a whole factor of 2; nullptr until such a window needs it.
    SDL_Texture* canvas = nullptr;
    bool drawViaCanvas = false;     // frames go through `canvas` at the window's size
    bool canvasUnavailable = false; // making it failed once; the canvas is scaled directly
    // The frame on screen and the backdrop texture (see core/draw_ops.h).
    ScreenMemory screen;

    // --- Settings: one choice per catalogue row ------------------------
    std::array<int32_t, kSettingRowCount> choices{};
    // What Reset Defaults restores (resolution follows the display).
    std::array<int32_t, kSettingRowCount> defaultChoices{};
    // Rows a Reset Defaults restored: at save they count as changed by this
    // launcher even when they show what they showed at start.
    std::array<bool, kSettingRowCount> resetRows{};
    // The language Auto picked from the environment at start.
    int32_t autoLanguage = kEnglish;

    // --- Selection and scrolling ---------------------------------------
    int32_t tab = 0;
    // The selected tab's rows: the focus is the selected row, the hover the
    // row under the mouse (positions within `tab`), and its rectangles the
    // rows' hit areas of the last painted frame.
    ListView list;
    // false while the tabs have the focus (the selected row is then not lit).
    bool contentFocus = true;
    // True after the last input came from a controller: the hints and the
    // primary button's label follow it.
    bool usingGamepad = false;
    // Started by Steam (SteamDeck or SteamTenfoot set): fullscreen, and the
    // disc is chosen in the launcher's own picker, since a desktop file
    // dialog may never appear over a fullscreen Steam session.
    bool steamMode = false;

    // --- Hover, under the mouse (-1 or false: nothing) -----------------
    int32_t hoverTab = -1;
    int32_t hoverChip = -1; // index in chipRects[list.hover]
    bool hoverCancel = false;
    bool hoverPrimary = false;
    bool hoverReset = false;
    bool hoverDiscord = false;
    bool hoverLog = false;

    // --- Which device leads: the pointer or the keys and controllers ----
    // Where the pointer was last seen (a motion or a click), once it has
    // been. The first position after the window appears is where the
    // pointer rests, not a move; a motion to the same place (which
    // compositors send when a window appears or repaints) is no move either.
    bool pointerSeen = false;
    float pointerX = 0;
    float pointerY = 0;
    // True once the pointer really moved (or clicked) after the window
    // appeared and after the last key or controller input: only then does
    // it hover, and so highlight and describe, what lies under it.
    bool pointerLeads = false;
    // Steam mode hides the cursor until the mouse moves, and again at the
    // next key or controller input; true while it is hidden.
    bool cursorHidden = false;

    // --- Hit areas, written by the paint of each frame -----------------
    HitAreas hits;

    // --- Two-press confirmations ---------------------------------------
    // Reset Defaults (its `tab`), a second exit during a build, and a Build
    // Game press past a warning: each keeps its own window.
    Confirmation resetConfirm = unarmed(ConfirmKind::resetDefaults);
    Confirmation exitConfirm = unarmed(ConfirmKind::exitDuringBuild);
    // A Build Game press refused with a warning (the disc image may be the
    // wrong one, or there is less free space than it needs) arms this: a
    // press while it is armed builds anyway, and the button reads "Build
    // Anyway?" meanwhile. While armed, the footer shows what the first
    // press said, whatever input came since.
    Confirmation buildConfirm = unarmed(ConfirmKind::discWarning);

    // --- What the player is told ---------------------------------------
    Message statusMessage; // the footer's answer to the last input; cleared by the next
    // The status message the last input cleared, for a screen opened by
    // that input to put back when it closes.
    Message clearedStatus;

    // --- Game and disc -------------------------------------------------
    std::string gameRoot;
    std::string isoPath; // the chosen disc image, empty for none
    // What the image at isoPath is, once read; unset while it is being
    // read, and while no disc is chosen.
    std::optional<DiscIdentity> isoIdentity;
    // The read of the stored disc at start; nullptr while none runs.
    std::shared_ptr<DiscRead> isoRead;
    // The port's title id ("5A440002"), empty for no title check: the
    // build setting, unless a test sets another.
    std::string expectedTitleId;
    ChosenDisc chosenDisc;
    // The disc check of isoPath against the port's manifest
    // (tasks/disc_check_job.h): running, or holding its answer; nullptr
    // when none was started for this image.
    std::shared_ptr<DiscCheckRun> discCheck;
    // Says what is at a chosen disc path, on a thread of its own; nullptr
    // for a plain stat (lookAtPath). Tests put a slow file system here.
    PathKind (*lookAtChosenPath)(const std::string& path) = nullptr;
    bool gameBuilt = false;
    bool hasVersionFile = false; // an installed release, not a source checkout
    // The settings file exists but could not be read or scanned: it is left
    // as it is, and the game does not start, since its save would fail.
    bool settingsUnreadable = false;

    // --- Tasks ---------------------------------------------------------
    BuildTask build;
    UpdateTask update;

    // --- Quitting and the file dialog ----------------------------------
    // A quit signal came while an update was installing: the launcher ends
    // once the install has.
    bool quitAfterInstall = false;
    // The system file dialog is showing; its answer has not come yet.
    bool dialogOpen = false;

    // --- Disc picker -----------------------------------------------------
    // The launcher's own disc picker, open when the system file dialog
    // could not be shown.
    DiscPicker picker;
    // What its images are; kept while the picker is closed, so nothing is
    // read twice.
    DiscTags discTags;

    // --- Build log viewer ------------------------------------------------
    // Shown over whatever the content area held (a tab or the disc picker),
    // which comes back as it was when it closes.
    LogViewer logViewer;
};

// A build or an install is running: the progress panel shows, and the disc
// image and the game files must not change under it.
inline bool taskPanelShown(const Launcher& launcher)
{
    return launcher.build.process != nullptr || launcher.update.installing;
}

// An update is installing (rather than only checking): playing, exiting and
// building wait for it.
inline bool installRunning(const Launcher& launcher)
{
    return launcher.update.process != nullptr && launcher.update.installing;
}

// What keeps the game from starting now. Playing refuses with its text,
// and the screen shows PLAY as unavailable while the game is built but
// one of these holds.
enum class StartRefusal {
    none,               // the game starts
    installRunning,     // an update is installing
    buildRunning,       // a build is running
    notBuilt,           // there is no game to start yet
    reopenAfterInstall, // an update was installed: the build on disk is the old release's
    settingsUnreadable, // the settings file could not be read, so its save would fail
    buildElsewhere,     // another launcher's build (or what is left of it) holds the lock
};
// Whether an installed update waits for the launcher to be opened again,
// which rebuilds the game; until then the built game is the old release's.
inline bool reopenNeeded(const Launcher& launcher)
{
    return !isEmpty(launcher.update.installed);
}

// Whether, and why, starting the game would be refused now.
inline StartRefusal startRefusal(const Launcher& launcher)
{
    if (installRunning(launcher)) {
        return StartRefusal::installRunning;
    }
    if (launcher.build.process != nullptr) {
        return StartRefusal::buildRunning;
    }
    if (!launcher.gameBuilt) {
        return StartRefusal::notBuilt;
    }
    if (reopenNeeded(launcher)) {
        return StartRefusal::reopenAfterInstall;
    }
    if (launcher.settingsUnreadable) {
        return StartRefusal::settingsUnreadable;
    }
    if (launcher.build.lockHeldElsewhere) {
        return StartRefusal::buildElsewhere;
    }
    return StartRefusal::none;
}

// What a refused start says; none for none.
inline MessageId startRefusalMessage(StartRefusal refusal)
{
    switch (refusal) {
    case StartRefusal::installRunning:
        return MessageId::waitForUpdate;
    case StartRefusal::buildRunning:
        return MessageId::waitForBuild;
    case StartRefusal::notBuilt:
        return MessageId::buildFirst;
    case StartRefusal::reopenAfterInstall:
        return MessageId::updated;
    case StartRefusal::settingsUnreadable:
        return MessageId::settingsBlockStart;
    case StartRefusal::buildElsewhere:
        return MessageId::buildRunsElsewhere;
    case StartRefusal::none:
        break;
    }
    return MessageId::none;
}

// What a refused start tells the player: after an install, the install's
// own sentence (which names the version), else startRefusalMessage's.
inline Message startRefusalSaid(const Launcher& launcher, StartRefusal refusal)
{
    if (refusal == StartRefusal::reopenAfterInstall) {
        return launcher.update.installed;
    }
    return {startRefusalMessage(refusal), {}};
}

// Exit codes of the operations that can end the launcher.
constexpr int kKeepRunning = -1;
constexpr int kStartGame = 0;
constexpr int kQuit = 1;

// Empties every hit area, the lists' lines among them, as a frame that drew
// nothing would leave them. The paint calls it first; a hidden window calls
// it when it stops painting.
inline void resetHitAreas(Launcher& launcher)
{
    // The rows' chip lists are emptied in place: the tab's paint fills them
    // again every frame, and keeps doing so without allocating.
    std::vector<std::vector<SDL_FRect>> chips = std::move(launcher.hits.chipRects);
    for (std::vector<SDL_FRect>& row : chips) {
        row.clear();
    }
    launcher.hits = HitAreas{};
    launcher.hits.chipRects = std::move(chips);
    launcher.list.rowRects.clear();
    launcher.picker.list.rowRects.clear();
    launcher.logViewer.list.rowRects.clear();
}

inline int32_t drawnLanguage(const Launcher& launcher)
{
    const int32_t choice = launcher.choices[displayLanguage];
    return choice >= 1 && choice <= kLanguageCount ? choice - 1
                                                   : knownLanguage(launcher.autoLanguage);
}

inline std::string_view shownText(const Launcher& launcher, std::string_view english)
{
    return translate(drawnLanguage(launcher), english);
}

inline std::string_view shownText(const Launcher& launcher, std::string_view context,
                                  std::string_view english)
{
    return translate(drawnLanguage(launcher), context, english);
}
