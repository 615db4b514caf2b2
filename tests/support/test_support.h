// Helpers shared by the tests of every layer: temporary game roots and
// files, waiting with a deadline, parked children, a fake clock, reading
// pixels and virtual controllers. They need only the core layer; the
// launcher started offscreen is in support/app.
#pragma once

#include "core/message.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/launcher.h"
#include "disc_image.h"

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Writes `content` to `path` (creating parent directories); `mode` is
// applied when non-zero (for scripts, 0755).
void writeFile(const std::string& path, const std::string& content, unsigned mode = 0);
std::string readFile(const std::string& path);
// Inverts the lowest bit of the byte at `offset` of `path`, in place: a
// damaged copy of a file, of the same size.
void flipByte(const std::string& path, uint64_t offset);
bool fileExists(const std::string& path);
void makeDirs(const std::string& path);
// Whether the file at `path` is valid JSON to a strict reader (Python's).
bool isStrictJsonFile(const std::string& path);
// `piece` written `count` times over.
std::string repeat(const std::string& piece, int count);
// Puts the built game's runner file into `gameRoot`, so that the launcher
// finds the game built.
void markGameBuilt(const std::string& gameRoot);

// Writes a small Xbox disc image (see disc_image.h) to `path`, creating
// parent directories; a Disc 2 of 2 unless `plan` says otherwise. Fails
// the test when it cannot be written. Returns `path`.
std::string makeDiscImage(const std::string& path, const DiscImagePlan& plan = {});

// Runs `check` in a child process that has given up root for nobody (the
// tests run as root, who reads anything); true when it held there.
bool holdsAsNobody(const std::function<bool()>& check);

// Calls `done` every few milliseconds until it is true or `timeoutMs` has
// passed (real time); returns its last answer.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Waits until a fixture script has written a whole line ("echo $$ >FILE")
// to `path` and returns the number on it; -1 when none came in time. The
// shell creates the file before it writes, so the file alone is not enough.
int waitForPidFile(const std::string& path, int timeoutMs = 10000);

// A real child that only waits (`sleep`), standing in for a build or an
// update; nullptr when it could not start. endParkedChild kills and reaps
// it and sets `process` to nullptr (nothing for nullptr).
SDL_Process* startParkedChild(int seconds = 60);
void endParkedChild(SDL_Process*& process);

// A parked child in `buildProcess` for the life of the object, so the
// screen shows a running build. With frames run by the loop, its build poll
// sees a build that makes no progress.
struct RunningBuild {
    Launcher& launcher;
    SDL_Process* process = nullptr;
    explicit RunningBuild(Launcher& l);
    ~RunningBuild();
    RunningBuild(const RunningBuild&) = delete;
    RunningBuild& operator=(const RunningBuild&) = delete;
};

// A clock the tests move by hand. install() makes it the launcher's clock;
// the destructor restores SDL_GetTicks.
struct FakeClock {
    static uint64_t now;
    FakeClock(uint64_t start = 100000);
    ~FakeClock();
    void advance(uint64_t ms)
    {
        now += ms;
    }
};

// Logical canvas positions are doubled in the 1280x800 window.
constexpr float kWindowScale = 2.0f;

// An RGB triple read from a surface at a logical position.
struct Pixel {
    int r, g, b;
};
Pixel pixelAt(SDL_Surface* frame, float logicalX, float logicalY);
bool nearColour(Pixel p, int r, int g, int b, int tolerance = 6);

// Expected colour of `top` blended at `alpha` over `under`.
Pixel blendOver(Pixel under, int r, int g, int b, int alpha);

// Attaches a virtual controller with every gamepad button and axis; 0 on
// failure. VirtualPad owns one; attachVirtualPad alone leaves it attached.
SDL_JoystickID attachVirtualPad(Uint16 vendor, Uint16 product, const char* name);

// A virtual game controller. Create it after the launcher has started SDL;
// the frame loop opens it when its "added" event arrives.
struct VirtualPad {
    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;
    // The default ids are those of an Xbox 360 pad; 0x054c/0x05c4 is a
    // PlayStation 4 pad.
    explicit VirtualPad(Uint16 vendor = 0x045e, Uint16 product = 0x028e,
                        const char* name = "Virtual pad");
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    void button(SDL_GamepadButton button, bool down);
    void axis(SDL_GamepadAxis axis, Sint16 value);
};

// `text` as a status the launcher shows as it is; an empty text shows none.
inline Message shownAs(std::string text)
{
    return text.empty() ? Message{} : plainMessage(std::move(text));
}
