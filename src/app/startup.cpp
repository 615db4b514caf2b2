#include "app/startup.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "app/actions.h"
#include "app/disc_choice.h"
#include "app/selection.h"
#include "app/task_table.h"
#include "core/folder_job.h"
#include "core/job.h"
#include "core/launcher.h"
#include "core/signals.h"
#include "core/util.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"
#include "ui/canvas.h"
#include "ui/draw_list.h"
#include "ui/text_lines.h"
#include "ui/text_log.h"

#ifndef LAUNCHER_APP_ID
#define LAUNCHER_APP_ID "launcher"
#endif
#ifndef LAUNCHER_VERSION
#define LAUNCHER_VERSION "0.0.0"
#endif

namespace {

// The longest the shutdown waits for the children it stops.
constexpr uint64_t kShutdownWaitMs = 1000;
// The longest it waits for the settings file to be saved: a flush to a slow
// drive may take a while, a game folder that stopped answering forever.
constexpr uint64_t kSaveWaitMs = 3000;

UsableBoundsSource gUsableBounds = SDL_GetDisplayUsableBounds;

// Started by the bundle's entry through the dynamic loader, the process
// would carry the loader's name in ps, top, pidof and pkill -x. Should it
// fail, the old name stays, which harms nothing else.
void nameProcess()
{
    (void)prctl(PR_SET_NAME, "launcher", 0, 0, 0);
}

// The drivers SDL tries, for the lines that say it found none that works:
// those that the hint names (SDL tries them alone, in that order), else all
// that it has.
std::string driversTried(const char* hint, int count, const char* (*driver)(int))
{
    if (hint != nullptr && *hint != '\0') {
        return hint;
    }
    std::string names;
    for (int i = 0; i < count; ++i) {
        const char* name = driver(i);
        if (name != nullptr) {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    }
    return names.empty() ? "none" : names;
}

// Why OpenGL cannot be had, for the line that says no window opens: the
// library SDL loads for it names what the system lacks (libEGL, libGL).
std::string openglProblem()
{
    if (SDL_GL_LoadLibrary(nullptr)) {
        SDL_GL_UnloadLibrary();
        return "";
    }
    return std::string("; OpenGL: ") + SDL_GetError();
}

int32_t primaryDisplayHeight()
{
    const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetPrimaryDisplay());
    return mode != nullptr ? mode->h : 720;
}

bool steamModeFromEnvironment()
{
    // Present with any value, an empty one included.
    return SDL_getenv("SteamTenfoot") != nullptr || SDL_getenv("SteamDeck") != nullptr;
}

// Pictures beyond this size are not decoded: a small file can hold a huge
// picture (16000x16000 pixels fit in 150 KB) that would take gigabytes.
constexpr uint32_t kMaxPictureSide = 4096;

uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           uint32_t{bytes[3]};
}

// Width and height from a PNG's header (its signature, then the IHDR chunk
// that must come first). False when the file does not start like a PNG;
// SDL_LoadPNG then fails on it as on any other bad file.
bool readPngSize(const std::string& path, uint32_t& width, uint32_t& height)
{
    static constexpr unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    unsigned char header[24];
    SDL_IOStream* file = SDL_IOFromFile(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    const bool read = SDL_ReadIO(file, header, sizeof header) == sizeof header;
    SDL_CloseIO(file);
    if (!read || SDL_memcmp(header, kStart, sizeof kStart) != 0) {
        return false;
    }
    width = bigEndian32(header + 16);
    height = bigEndian32(header + 20);
    return true;
}

// SDL_LoadPNG, unless the header names a picture too large to decode; that
// one is skipped with a line on standard error, like a missing picture.
SDL_Surface* loadPicture(const std::string& path)
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (readPngSize(path, width, height) && (width > kMaxPictureSide || height > kMaxPictureSide)) {
        printLauncherLine("skipping %s: %ux%u pixels is larger than %ux%u", path.c_str(),
                          static_cast<unsigned>(width), static_cast<unsigned>(height),
                          static_cast<unsigned>(kMaxPictureSide),
                          static_cast<unsigned>(kMaxPictureSide));
        return nullptr;
    }
    return SDL_LoadPNG(path.c_str());
}

void loadWindowIcon(Launcher& launcher)
{
    const std::string path = launcher.gameRoot + "/private/launcher-icon.png";
    if (SDL_Surface* icon = loadPicture(path)) {
        SDL_SetWindowIcon(launcher.window, icon);
        SDL_DestroySurface(icon);
    }
}

void loadBackground(Launcher& launcher)
{
    for (const char* suffix :
         {"/private/launcher-background.png", "/tools/launcher-background.png"}) {
        const std::string path = launcher.gameRoot + suffix;
        SDL_Surface* surface = loadPicture(path);
        if (surface == nullptr) {
            continue;
        }
        // The first picture that loads is the one; should the texture
        // fail, the launcher runs without a background.
        launcher.background = SDL_CreateTextureFromSurface(launcher.renderer, surface);
        SDL_DestroySurface(surface);
        return;
    }
}

// The 640x400 canvas at the window's scale, vertical sync and blending. A renderer that refuses
// the canvas or blending still draws, only wrongly placed or opaque, so
// that is said and the launcher goes on; refused vsync is made up for by
// the loop's own pacing.
void setUpRenderer(Launcher& launcher, LoopState& loop)
{
    if (!fitCanvasToWindow(launcher)) {
        printLauncherLine("cannot set the 640x400 canvas: %s", SDL_GetError());
    }
    const bool vsyncAccepted = SDL_SetRenderVSync(launcher.renderer, 1);
    initFramePacing(loop, launcher.window, launcher.renderer, vsyncAccepted);
    if (!SDL_SetRenderDrawBlendMode(launcher.renderer, SDL_BLENDMODE_BLEND)) {
        printLauncherLine("cannot turn on blending: %s", SDL_GetError());
    }
}

// The frame the window manager put around the window; none when SDL
// cannot tell (no window manager, or a system without frames).
WindowFrame frameOf(SDL_Window* window)
{
    WindowFrame frame{};
    if (!SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right)) {
        return {};
    }
    return frame;
}

// Screen pixels per window unit for each pixel of a 1x desktop: 2 on a 2x
// desktop that sizes windows in pixels, 1 where the window's real pixels
// are already counted by its pixel density.
float pixelsPerUnit(SDL_Window* window)
{
    const float density = SDL_GetWindowPixelDensity(window);
    const float scale = SDL_GetWindowDisplayScale(window);
    return density > 0 && scale > 0 ? scale / density : 1;
}

// Once the window is shown its frame and display scale are known: a window
// that does not fit with its frame (the window manager may have cut it to
// fit already), or that a 2x desktop wants larger, gets its 16:10 size and
// is centred. Without usable bounds the window stays as it opened.
void settleWindowOnDisplay(SDL_Window* window)
{
    SDL_Rect usable{};
    if (!gUsableBounds(SDL_GetDisplayForWindow(window), &usable)) {
        return;
    }
    const WindowFrame frame = frameOf(window);
    const SDL_Point size = startWindowSize(&usable, frame, pixelsPerUnit(window));
    SDL_Rect now{};
    if (!SDL_GetWindowPosition(window, &now.x, &now.y) ||
        !SDL_GetWindowSize(window, &now.w, &now.h)) {
        return;
    }
    if (now.w == size.x && now.h == size.y && windowFits(usable, frame, now)) {
        return;
    }
    const SDL_Point at = centredWindowPosition(usable, frame, size);
    SDL_SetWindowSize(window, size.x, size.y);
    SDL_SetWindowPosition(window, at.x, at.y);
    SDL_SyncWindow(window);
}

void closeAllGamepads()
{
    int count = 0;
    if (SDL_JoystickID* ids = SDL_GetGamepads(&count)) {
        for (int i = 0; i < count; ++i) {
            if (SDL_Gamepad* pad = SDL_GetGamepadFromID(ids[i])) {
                SDL_CloseGamepad(pad);
            }
        }
        SDL_free(ids);
    }
}

// A disc image chosen in the frame that ended the loop is still queued with
// its copied path; nobody else frees it.
void freeQueuedDialogPaths()
{
    SDL_Event events[16];
    int count = 0;
    while ((count = SDL_PeepEvents(events, SDL_arraysize(events), SDL_GETEVENT, SDL_EVENT_USER,
                                   SDL_EVENT_USER)) > 0) {
        for (int i = 0; i < count; ++i) {
            SDL_free(events[i].user.data1);
        }
    }
}

// Saves the settings as the launcher ends (merged with what another
// launcher saved meanwhile). A game folder that stopped answering would
// hold the save for good: it is waited for at most kSaveWaitMs, so the
// launcher still ends. False, with the reason on standard error, when the
// file was not written.
bool saveAtTheEnd(const Launcher& launcher, const Session& session)
{
    const std::string path = session.settingsPath;
    const LauncherSettings settings = session.settings;
    const SettingsBase base{
        session.loadedFields,
        changedSettingKeys(launcher, session.initialChoices, session.loadedSettings)};
    const std::optional<SettingsSave> save = answerWithin<SettingsSave>(
        [path, settings, base] { return saveSettings(path, settings, &base); }, kSaveWaitMs);
    if (!save) {
        printLauncherLine("cannot write %s: the game folder did not answer in %u s", path.c_str(),
                          static_cast<unsigned>(kSaveWaitMs / 1000));
        return false;
    }
    if (save->saved()) {
        return true;
    }
    const char* reason = save->failure->reason.c_str();
    if (save->unreadable) {
        // The file there is left as it is: why it could not be read is the
        // reason it was not written.
        printLauncherLine("cannot read %s: %s", path.c_str(), reason);
        printLauncherLine("cannot write %s", path.c_str());
    } else {
        printLauncherLine("cannot write %s: %s", path.c_str(), reason);
    }
    return false;
}

} // namespace

void setUsableBoundsSource(UsableBoundsSource source)
{
    gUsableBounds = source != nullptr ? source : SDL_GetDisplayUsableBounds;
}

SDL_Point openingWindowSize(SDL_DisplayID display)
{
    SDL_Rect usable{};
    const bool known = gUsableBounds(display, &usable);
    return startWindowSize(known ? &usable : nullptr, WindowFrame{}, 1);
}

std::string gameRootFromArgs(int argc, char** argv)
{
    const std::string root = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    if (root.empty()) {
        return "."; // an empty root would make every path absolute
    }
    // A relative root such as "-dash" would be read as options by setsid,
    // exec and python3; "./-dash" names the same directory and cannot be.
    return root.front() == '-' ? "./" + root : root;
}

namespace {

// The command line's options; every other argument names the game root.
constexpr struct {
    const char* name;
    CommandLineAsk ask;
} kOptions[] = {
    {"--help", CommandLineAsk::help},
    {"--version", CommandLineAsk::version},
};

// A start script's caller may pass anything on; nothing but the game's own
// start may be read from status 0, so an answer that is not a run ends
// with 1.
constexpr int kNotARunStatus = 1;

} // namespace

std::string notAFolderReason(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return std::strerror(ENOTDIR);
    }
    // The launcher lists the folder (the disc picker) and reaches every
    // file below it: it must be readable and searchable.
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return std::strerror(errno);
    }
    close(folder);
    if (access(path.c_str(), X_OK) != 0) {
        return std::strerror(errno);
    }
    return {};
}

CommandLine readCommandLine(int argc, char** argv)
{
    const std::string first = argc > 1 && argv[1] != nullptr ? argv[1] : "";
    for (const auto& option : kOptions) {
        if (first == option.name) {
            return {option.ask, {}, first, {}};
        }
    }
    CommandLine command;
    command.gameRoot = gameRootFromArgs(argc, argv);
    command.given = first.empty() ? "." : first;
    command.reason = notAFolderReason(command.gameRoot);
    if (!command.reason.empty()) {
        command.ask = CommandLineAsk::notAFolder;
    }
    return command;
}

std::string usageText()
{
    return "Usage: launcher [GAME_ROOT]\n"
           "       launcher --help | --version\n"
           "\n"
           "Shows the port's settings, builds the game from your Disc 2 image and\n"
           "starts it. GAME_ROOT is the port's folder (default: the current folder).\n"
           "\n"
           "Exit status:\n"
           "  0  Start Game was chosen and the settings were saved: the start\n"
           "     script runs the game now\n"
           "  1  anything else: the player quit, something failed, GAME_ROOT is\n"
           "     not a folder, or --help or --version was asked for\n"
           "\n"
           "Environment:\n"
           "  SteamDeck, SteamTenfoot  either one set (even empty) selects Steam\n"
           "                           mode: fullscreen, with controller hints\n";
}

std::string versionText()
{
    return "launcher " LAUNCHER_VERSION "\n";
}

int answerCommandLine(const CommandLine& command)
{
    switch (command.ask) {
    case CommandLineAsk::run:
        return -1;
    case CommandLineAsk::help:
        std::fputs(usageText().c_str(), stdout);
        break;
    case CommandLineAsk::version:
        std::fputs(versionText().c_str(), stdout);
        break;
    case CommandLineAsk::notAFolder:
        printLauncherLine("%s is not a folder: %s", command.given.c_str(), command.reason.c_str());
        break;
    }
    std::fflush(stdout);
    return kNotARunStatus;
}

bool startLauncher(Launcher& launcher, Session& session, const std::string& gameRoot)
{
    session.settingsPath = settingsFilePath(gameRoot);
    SettingsLoad load = loadSettingsFile(session.settingsPath);
    session.settings = std::move(load.settings);
    session.loadedFields = std::move(load.fields);

    // Named here rather than left to SDL, which takes the name of the running
    // file (the dynamic loader, when the bundle's entry starts the launcher
    // through it) for the window class, the Wayland app id and the audio
    // stream's name. The id is the build's, so that a port's desktop entry
    // of that name claims the window (its icon and name in docks and task
    // switchers). Should either call fail, SDL's own choice stands.
    (void)SDL_SetAppMetadata("launcher", nullptr, LAUNCHER_APP_ID);
    (void)SDL_SetHint(SDL_HINT_APP_ID, LAUNCHER_APP_ID);
    // SDL would turn SIGINT and SIGTERM into quit requests, which the exit
    // guard answers like a key press; the launcher handles them itself.
    (void)SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        printLauncherLine("SDL_Init failed: %s (video drivers tried: %s)", SDL_GetError(),
                          driversTried(SDL_GetHint(SDL_HINT_VIDEO_DRIVER), SDL_GetNumVideoDrivers(),
                                       SDL_GetVideoDriver)
                              .c_str());
        return false;
    }
    // From here on jobs may wake the frame loop: SDL's events are up.
    openJobWakes();
    const int32_t displayHeight = primaryDisplayHeight();
    if (session.settings.height == 0) {
        session.settings.height = displayHeight;
    }
    // The end-to-end tests read what the screen says from this log.
    if (const char* textLog = SDL_getenv("LAUNCHER_TEXT_LOG"); textLog != nullptr) {
        if (const std::optional<Failure> failure = openTextLog(textLog)) {
            printLauncherLine("cannot write the text log %s: %s", textLog, failure->reason.c_str());
        }
    }
    const bool steamMode = steamModeFromEnvironment();
    session.loop = LoopState{};
    session.loop.fullscreen = steamMode;

    launcher = Launcher{};
    launcher.gameBuilt = runnerExists(gameRoot);
    launcher.hasVersionFile = pathExists(gameRoot + "/VERSION");
    launcher.usingGamepad = steamMode;
    launcher.steamMode = steamMode;
    launcher.gameRoot = gameRoot;
    launcher.isoPath = session.settings.gameSource;
    launcher.expectedTitleId = LAUNCHER_EXPECTED_TITLE_ID;
    // What the stored image is arrives a few milliseconds later, off the
    // main thread, as a chosen image's does.
    readStoredDisc(launcher);
    if (load.failure) {
        // The file is kept as it is and the game cannot start; say so from
        // the first frame instead of showing defaults without a word.
        launcher.settingsUnreadable = true;
        launcher.statusMessage = {MessageId::settingsUnreadable, {}};
    } else if (buildRunsElsewhere(gameRoot)) {
        launcher.statusMessage = {MessageId::buildRunsElsewhere, {}};
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Real pixels on a high-density desktop, so the canvas is drawn as
    // sharp there as on a 1x screen.
    const SDL_WindowFlags flags =
        SDL_WINDOW_HIGH_PIXEL_DENSITY | (steamMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
    const SDL_Point size = openingWindowSize(SDL_GetPrimaryDisplay());
    if (!SDL_CreateWindowAndRenderer("Valdremoscrix 2 Zenthora", size.x, size.y, flags, &window,
                                     &renderer)) {
        const std::string problem = SDL_GetError();
        const char* video = SDL_GetCurrentVideoDriver();
        const std::string renderers = driversTried(SDL_GetHint(SDL_HINT_RENDER_DRIVER),
                                                   SDL_GetNumRenderDrivers(), SDL_GetRenderDriver);
        printLauncherLine("cannot open a window: %s (video driver %s, renderers tried: %s%s)",
                          problem.c_str(), video != nullptr ? video : "none", renderers.c_str(),
                          openglProblem().c_str());
        endAllJobs(kJobsEndWaitMs);
        closeJobWakes();
        SDL_Quit();
        return false;
    }
    if (!steamMode) {
        settleWindowOnDisplay(window);
    }
    launcher.window = window;
    launcher.renderer = renderer;
    launcher.arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_DEFAULT);
    launcher.handCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_POINTER);
    // Under Steam a controller leads from the start: the cursor stays
    // hidden until the mouse moves (a compositor may park it mid-screen).
    launcher.cursorHidden = steamMode && SDL_HideCursor();
    loadWindowIcon(launcher);

    setUpRenderer(launcher, session.loop);
    loadBackground(launcher);

    launcher.autoLanguage = systemLanguage();
    initDefaultChoices(launcher, displayHeight);
    choicesFromSettings(launcher, session.settings);
    if (launcher.choices[checkAtStartup] == 1 && launcher.hasVersionFile) {
        showTaskReport(launcher, startUpdateFor(launcher, true));
    }
    launcher.list.focus = launcher.gameBuilt ? kStartGamePos : kDiscImagePos;

    session.loadedSettings = session.settings;
    session.initialChoices = launcher.choices;
    session.initialAspectChoice = launcher.choices[aspectRatio];
    session.loop.exitCode = -1;
    return true;
}

int finishLauncher(Launcher& launcher, Session& session)
{
    int exitCode = session.loop.exitCode;
    settingsFromChoices(launcher, session.settings, session.loadedSettings, exitCode,
                        session.initialAspectChoice);
    if (!saveAtTheEnd(launcher, session) && exitCode == 0) {
        exitCode = 1;
    }

    closeTextLog();
    closeAllGamepads();
    if (launcher.arrowCursor != nullptr) {
        SDL_DestroyCursor(launcher.arrowCursor);
        launcher.arrowCursor = nullptr;
    }
    if (launcher.handCursor != nullptr) {
        SDL_DestroyCursor(launcher.handCursor);
        launcher.handCursor = nullptr;
    }
    if (launcher.background != nullptr) {
        SDL_DestroyTexture(launcher.background);
        launcher.background = nullptr;
    }
    releaseCanvas(launcher);
    releaseBackdrop(launcher.screen);
    forgetTextLines(launcher.renderer);
    // Every task and job, children and threads, within one bound; no
    // thread posts to SDL after this.
    stopTasks(taskTable(), launcher, kShutdownWaitMs);
    SDL_DestroyRenderer(launcher.renderer);
    launcher.renderer = nullptr;
    SDL_DestroyWindow(launcher.window);
    launcher.window = nullptr;
    freeQueuedDialogPaths();
    SDL_Quit();

    launcher = Launcher{};
    session.loop.exitCode = exitCode;
    return exitCode;
}

int runLauncher(int argc, char** argv)
{
    nameProcess();
    // A root that is not a folder is said before SDL or a window starts.
    const CommandLine command = readCommandLine(argc, argv);
    if (const int status = answerCommandLine(command); status >= 0) {
        return status;
    }
    installQuitSignals();
    Launcher launcher;
    Session session;
    if (!startLauncher(launcher, session, command.gameRoot)) {
        return 1;
    }
    runMainLoop(launcher, session.loop);
    return finishLauncher(launcher, session);
}
