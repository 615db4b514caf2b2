#include "app/startup.h"

#include <cstdio>

#include "core/launcher.h"
#include "core/util.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "tasks/update.h"

namespace {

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

void loadWindowIcon(Launcher& launcher)
{
    const std::string path = launcher.gameRoot + "/private/launcher-icon.png";
    if (SDL_Surface* icon = SDL_LoadPNG(path.c_str())) {
        SDL_SetWindowIcon(launcher.window, icon);
        SDL_DestroySurface(icon);
    }
}

void loadBackground(Launcher& launcher)
{
    for (const char* suffix :
         {"/private/launcher-background.png", "/tools/launcher-background.png"}) {
        const std::string path = launcher.gameRoot + suffix;
        SDL_Surface* surface = SDL_LoadPNG(path.c_str());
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

} // namespace

std::string gameRootFromArgs(int argc, char** argv)
{
    return argc > 1 && argv[1] != nullptr ? std::string(argv[1]) : std::string(".");
}

bool startLauncher(Launcher& launcher, Session& session, const std::string& gameRoot)
{
    session.settingsPath = gameRoot + "/private/launcher.json";
    session.settings = loadSettings(session.settingsPath);

    // Named here rather than left to SDL, which takes the name of the running
    // file (the dynamic loader, when the bundle's entry starts the launcher
    // through it) for the window class, the Wayland app id and the audio
    // stream's name. Should it fail, SDL's own choice stands.
    (void)SDL_SetAppMetadata("launcher", nullptr, "launcher");
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "launcher: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    const int32_t displayHeight = primaryDisplayHeight();
    if (session.settings.height == 0) {
        session.settings.height = displayHeight;
    }
    const bool steamMode = steamModeFromEnvironment();
    session.loop = LoopState{};
    session.loop.fullscreen = steamMode;

    launcher = Launcher{};
    launcher.gameBuilt = runnerExists(gameRoot);
    launcher.hasVersionFile = pathExists(gameRoot + "/VERSION");
    launcher.usingGamepad = steamMode;
    launcher.gameRoot = gameRoot;
    launcher.isoPath = session.settings.gameSource;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    const SDL_WindowFlags flags = steamMode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE;
    if (!SDL_CreateWindowAndRenderer("Valdremoscrix 2 Zenthora", 1280, 800, flags, &window,
                                     &renderer)) {
        std::fprintf(stderr, "launcher: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    launcher.window = window;
    launcher.renderer = renderer;
    launcher.arrowCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_DEFAULT);
    launcher.handCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_POINTER);
    loadWindowIcon(launcher);

    SDL_SetRenderLogicalPresentation(renderer, 640, 400, SDL_LOGICAL_PRESENTATION_INTEGER_SCALE);
    SDL_SetRenderVSync(renderer, 1);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    loadBackground(launcher);

    initDefaultChoices(launcher, displayHeight);
    choicesFromSettings(launcher, session.settings);
    if (launcher.choices[checkAtStartup] == 1 && launcher.hasVersionFile) {
        startUpdate(launcher, true);
    }
    launcher.row = launcher.gameBuilt ? kStartGamePos : kDiscImagePos;

    session.loadedSettings = session.settings;
    session.initialAspectChoice = launcher.choices[aspectRatio];
    session.loop.exitCode = -1;
    return true;
}

int finishLauncher(Launcher& launcher, Session& session)
{
    int exitCode = session.loop.exitCode;
    settingsFromChoices(launcher, session.settings, session.loadedSettings, exitCode,
                        session.initialAspectChoice);
    if (!saveSettings(session.settingsPath, session.settings)) {
        std::fprintf(stderr, "launcher: cannot write %s\n", session.settingsPath.c_str());
        if (exitCode == 0) {
            exitCode = 1;
        }
    }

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
    stopBuild(launcher);
    stopUpdate(launcher);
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
    Launcher launcher;
    Session session;
    if (!startLauncher(launcher, session, gameRootFromArgs(argc, argv))) {
        return 1;
    }
    runMainLoop(launcher, session.loop);
    return finishLauncher(launcher, session);
}
