// The entry function: start-up, the main loop and shutdown.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/loop.h"
#include "core/rows.h"
#include "settings/settings_file.h"

struct Launcher;

// What the entry function keeps on its own stack besides the Launcher.
struct Session {
    LauncherSettings settings;
    LauncherSettings loadedSettings;
    // The file's entries as read at start, and every row's choice then: at
    // save, what changed since is this launcher's, the rest may be another's.
    std::vector<JsonField> loadedFields;
    std::array<int32_t, kSettingRowCount> initialChoices{};
    std::string settingsPath;
    int32_t initialAspectChoice = 0;
    LoopState loop;
};

// The size the window opens at on `display`: 1280x800 when it fits the
// display's usable area (or that area is unknown), else the largest 16:10
// size that does. The window manager's frame is measured once the window
// is shown, and the window adjusted then.
SDL_Point openingWindowSize(SDL_DisplayID display);

// Where start-up reads a display's usable area (SDL_GetDisplayUsableBounds
// unless replaced); tests stand in desktops of other sizes with it.
using UsableBoundsSource = bool (*)(SDL_DisplayID display, SDL_Rect* usable);
// Installs `source`; nullptr restores SDL_GetDisplayUsableBounds.
void setUsableBoundsSource(UsableBoundsSource source);

// The game root given on the command line: the first argument, else ".".
std::string gameRootFromArgs(int argc, char** argv);

// What the command line asks for. Only "--help" and "--version" are
// options; every other first argument names the game root, which must be
// a folder the launcher can read and enter.
enum class CommandLineAsk { run, help, version, notAFolder };
struct CommandLine {
    CommandLineAsk ask = CommandLineAsk::run;
    std::string gameRoot; // run: the root as the launcher uses it
    std::string given;    // notAFolder: the argument as given ("." for none)
    std::string reason;   // notAFolder: why, in the system's words
};
// Reads the command line; looks at the game root, nothing else.
CommandLine readCommandLine(int argc, char** argv);
// Why `path` cannot be the game root ("No such file or directory", "Not a
// directory", "Permission denied"); empty when it is a usable folder.
std::string notAFolderReason(const std::string& path);
// What --help and --version print.
std::string usageText();
std::string versionText();
// Says on standard output or standard error what the command line asked
// for when that is not a run; the exit status then, else -1.
int answerCommandLine(const CommandLine& command);

// Start-up up to the main loop. Returns false after printing the failure
// line; SDL is then shut down and nothing was written.
bool startLauncher(Launcher& launcher, Session& session, const std::string& gameRoot);
// Shutdown in its fixed order; returns the process exit status.
int finishLauncher(Launcher& launcher, Session& session);
// The whole run, from the command line to the exit status.
int runLauncher(int argc, char** argv);
