/*
 * Gives the tests temporary folders, files, child processes, a settable clock and virtual
 * gamepads, several of them as objects that undo their set-up when they go out of scope. Waiting
 * goes by SDL's real clock, so waitUntil still times out while a FakeClock holds the launcher's
 * ticks still. FakeClock keeps its time in one static value, shared by its instances. A
 * RunningBuild lends its child process to the launcher and ends it only if the launcher still
 * holds it.
 */
#include "test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "core/util.h"

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "launcher-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    // mkdtemp fills in the pattern in place. On failure the path is empty, and the destructor then
    // removes nothing.
    path = made != nullptr ? std::string(made) : std::string();
}

TempDir::~TempDir()
{
    if (!path.empty()) {
        std::error_code ignored;
        // Give back write access first so a test that locked a directory
        // down does not leave it behind.
        for (auto it = fs::recursive_directory_iterator(path, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            // The iterator enters a directory only on the next increment, so the access added here
            // comes in time to list it.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path, ignored);
    }
}

void makeDirs(const std::string& path)
{
    std::error_code ignored;
    fs::create_directories(path, ignored);
}

bool holdsAsNobody(const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // Groups and group id go first: once the user id is dropped, the process may no longer
        // change them. A caller without the right to do so gets false, just as for a check that
        // fails.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0) {
            _exit(2);
        }
        // _exit leaves without running exit handlers or flushing the stdio buffers copied from the
        // parent, so nothing is done twice.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string makeDiscImage(const std::string& path, const DiscImagePlan& plan)
{
    const fs::path p(path);
    if (p.has_parent_path()) {
        makeDirs(p.parent_path().string());
    }
    std::string error;
    EXPECT_TRUE(writeDiscImage(path, plan, error)) << error;
    return path;
}

void writeFile(const std::string& path, const std::string& content, unsigned mode)
{
    const fs::path p(path);
    if (p.has_parent_path()) {
        makeDirs(p.parent_path().string());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (mode != 0) {
        // Set after the close, and exactly: replace is not narrowed by the umask as the mode of a
        // new file is. Mode 0 keeps the default.
        fs::permissions(p, static_cast<fs::perms>(mode), fs::perm_options::replace);
    }
}

void flipByte(const std::string& path, uint64_t offset)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    uint8_t b = 0;
    ASSERT_EQ(pread(fd, &b, 1, off_t(offset)), 1);
    // Only the lowest bit changes, 0x40 to 0x41, so a second call at the same offset restores the
    // file.
    b ^= 0x01;
    ASSERT_EQ(pwrite(fd, &b, 1, off_t(offset)), 1);
    close(fd);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

uint64_t FakeClock::now = 0;

namespace {
uint64_t fakeTicks()
{
    return FakeClock::now;
}
} // namespace

FakeClock::FakeClock(uint64_t start)
{
    now = start;
    setTickSource(fakeTicks);
}

FakeClock::~FakeClock()
{
    setTickSource(nullptr);
}

SDL_JoystickID attachVirtualPad(Uint16 vendor, Uint16 product, const char* name)
{
    SDL_VirtualJoystickDesc desc;
    // Clears the description and records its size, so the fields have to be set after it.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}

VirtualPad::VirtualPad(Uint16 vendor, Uint16 product, const char* name)
    : id(attachVirtualPad(vendor, product, name))
{
    if (id != 0) {
        joystick = SDL_OpenJoystick(id);
    }
}

VirtualPad::~VirtualPad()
{
    if (joystick != nullptr) {
        SDL_CloseJoystick(joystick);
    }
    if (id != 0) {
        SDL_DetachVirtualJoystick(id);
    }
}

void VirtualPad::button(SDL_GamepadButton button, bool down)
{
    SDL_SetJoystickVirtualButton(joystick, button, down);
}

void VirtualPad::axis(SDL_GamepadAxis axis, Sint16 value)
{
    SDL_SetJoystickVirtualAxis(joystick, axis, value);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const uint64_t until = SDL_GetTicks() + static_cast<uint64_t>(timeoutMs);
    while (!done()) {
        if (SDL_GetTicks() >= until) {
            // One last look, so a condition that came true during the final delay still counts.
            return done();
        }
        SDL_Delay(2);
    }
    return true;
}

int waitForPidFile(const std::string& path, int timeoutMs)
{
    std::string line;
    const bool written = waitUntil(
        [&] {
            line = fileExists(path) ? readFile(path) : std::string();
            // The newline shows that the number was written whole: "123\n" gives 123, while "12"
            // alone keeps waiting.
            return !line.empty() && line.back() == '\n';
        },
        timeoutMs);
    return written ? std::atoi(line.c_str()) : -1;
}

SDL_Process* startParkedChild(int seconds)
{
    const std::string duration = std::to_string(seconds);
    const char* args[] = {"sleep", duration.c_str(), nullptr};
    return SDL_CreateProcess(args, false);
}

void endParkedChild(SDL_Process*& process)
{
    if (process != nullptr) {
        SDL_KillProcess(process, true);
        // Blocks until the child is reaped, so no zombie stays behind; the handle is freed only
        // then.
        SDL_WaitProcess(process, true, nullptr);
        SDL_DestroyProcess(process);
        process = nullptr;
    }
}

RunningBuild::RunningBuild(Launcher& l) : launcher(l), process(startParkedChild())
{
    launcher.build.process = process;
}

RunningBuild::~RunningBuild()
{
    // Whatever stopped the build (a Cancel click) has reaped it already.
    if (launcher.build.process == process) {
        // Cleared first so that the launcher holds no pointer to the process destroyed next.
        launcher.build.process = nullptr;
        endParkedChild(process);
    }
}

std::string repeat(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

void markGameBuilt(const std::string& gameRoot)
{
    writeFile(gameRoot + "/build/recomp-program/recomp_program_runner", "#!/bin/sh\n", 0755);
}

bool isStrictJsonFile(const std::string& path)
{
    // The path goes in the environment, so no quoting can go wrong. The
    // system's own interpreter starts fastest; a version manager's shim on
    // PATH is the fallback.
    SDL_setenv_unsafe("LAUNCHER_JSON_CHECK", path.c_str(), 1);
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const int status = std::system(
        (python + " -S -c 'import json, os; json.load(open(os.environ[\"LAUNCHER_JSON_CHECK\"], "
                  "encoding=\"utf-8\", errors=\"strict\"))' 2>/dev/null")
            .c_str());
    SDL_unsetenv_unsafe("LAUNCHER_JSON_CHECK");
    // A missing file, bad UTF-8, broken JSON or an interpreter that cannot run all give a non-zero
    // status, hence false.
    return status == 0;
}
