/*
 * Drives builds and updates for the tests by polling them in a waitUntil loop until a wanted state
 * is reached or real time runs out. Each build poll gets a BuildScene made afresh from the
 * launcher, and where applyConfirmation follows, it writes the report's changes back so that the
 * next scene carries them. With no process and no end pending, runBuildToEnd returns true after
 * one poll, so a build has to be started first. The process helpers read /proc to tell whether a
 * group is gone.
 */
#include "task_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/launcher.h"
#include "tasks/build.h"
#include "tasks/update.h"
#include "test_support.h"

void installFixture(const std::string& name, const std::string& destination)
{
    writeFile(destination, readFile(std::string(LAUNCHER_FIXTURES_DIR) + "/tasks/" + name), 0755);
}

void writeScript(const std::string& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body + "\n", 0755);
}

BuildRoot::BuildRoot()
{
    launcher.gameRoot = root.path;
    launcher.isoPath = "disc.iso";
}

BuildRoot::~BuildRoot()
{
    // The body runs before any member is destroyed, so the game root is still on disk here. The
    // launcher then goes before root, in reverse of their declaration.
    endStoppingBuilds(launcher.build, 1000);
}

bool pollUntilGroupEmpty(Launcher& launcher, int pgid, int timeoutMs, TaskReport* heard)
{
    return waitUntil(
        [&] {
            TaskReport report = pollBuild(launcher.build, taskScene(launcher));
            // Silent polls are skipped, so the last report with news survives them. Nothing is
            // applied to the launcher here, unlike in runBuildToEnd.
            if (heard != nullptr && report.news != TaskNews::none) {
                *heard = std::move(report);
            }
            return processGroup(pgid).empty() && launcher.build.stopping.empty();
        },
        timeoutMs);
}

ReleaseRoot::ReleaseRoot(const std::string& body)
{
    writeFile(root.path + "/VERSION", "1.0.0\n");
    installFixture("python3", root.path + "/private/venv/bin/python3");
    writeScript(root.path + "/tools/update.py", body);
}

std::vector<std::string> ReleaseRoot::interpreterArgs() const
{
    return readFields(root.path + "/private/venv/bin/args.out");
}

UpdateRun ReleaseRoot::run() const
{
    UpdateRun task;
    task.scene.gameRoot = root.path;
    task.scene.hasVersionFile = true;
    return task;
}

Launcher ReleaseRoot::launcher() const
{
    Launcher l;
    l.gameRoot = root.path;
    l.hasVersionFile = true;
    return l;
}

BuildScene taskScene(const Launcher& launcher)
{
    BuildScene scene;
    scene.gameRoot = launcher.gameRoot;
    scene.isoPath = launcher.isoPath;
    scene.gameBuilt = launcher.gameBuilt;
    scene.installRunning = installRunning(launcher);
    scene.discWarning = discBuildWarning(launcher.isoIdentity, launcher.expectedTitleId);
    scene.confirm = launcher.buildConfirm;
    return scene;
}

UpdateScene updateScene(const Launcher& launcher)
{
    return {launcher.gameRoot, launcher.hasVersionFile, launcher.build.process != nullptr};
}

void applyConfirmation(Launcher& launcher, const TaskReport& report)
{
    if (report.news == TaskNews::buildDone || report.news == TaskNews::buildFailed) {
        launcher.gameBuilt = report.gameBuilt;
    }
    // Disarming comes before arming: a report that used up one confirmation and asks for another
    // must leave the new one armed.
    if (report.confirmUsed) {
        disarm(launcher.buildConfirm);
    }
    if (report.news == TaskNews::asksConfirm) {
        launcher.buildConfirm = armConfirmation(report.confirm, ticksNow(), report.message);
    }
}

TaskReport settleBuildStart(Launcher& launcher, int timeoutMs)
{
    TaskReport report;
    const bool answered = waitUntil(
        [&] {
            // Checked before polling, so with no start waiting the build is not polled and the
            // report stays as constructed. Otherwise the report returned is that of the poll that
            // settled the start.
            if (!buildStartPending(launcher.build)) {
                return true;
            }
            report = pollBuild(launcher.build, taskScene(launcher));
            applyConfirmation(launcher, report);
            return !buildStartPending(launcher.build);
        },
        timeoutMs);
    EXPECT_TRUE(answered) << "the game folder did not answer the build start";
    return report;
}

TaskReport startBuildNow(Launcher& launcher)
{
    TaskReport report = startBuild(launcher.build, taskScene(launcher));
    applyConfirmation(launcher, report);
    if (!buildStartPending(launcher.build)) {
        return report;
    }
    TaskReport settled = settleBuildStart(launcher);
    // The second report replaces the first, so a confirmation used up by startBuild itself has to
    // be carried over: true then false still gives true.
    settled.confirmUsed = settled.confirmUsed || report.confirmUsed;
    return settled;
}

bool settleBuildLook(Launcher& launcher, int timeoutMs)
{
    return waitUntil(
        [&] {
            (void)pollBuild(launcher.build, taskScene(launcher));
            return launcher.build.look == nullptr;
        },
        timeoutMs);
}

bool startWaitingBuild(Launcher& launcher)
{
    installFixture("waiting_build.sh", launcher.gameRoot + "/build_game.sh");
    const TaskReport report = startBuildNow(launcher);
    EXPECT_EQ(report.news, TaskNews::started) << static_cast<int>(report.message.id);
    // The && skips the wait when no process exists, so a refused start returns false without
    // waiting for the ready file.
    return launcher.build.process != nullptr &&
           waitUntil([&] { return fileExists(launcher.gameRoot + "/ready"); });
}

bool runBuildToEnd(Launcher& launcher, int timeoutMs, TaskReport* end)
{
    return waitUntil(
        [&] {
            TaskReport report = pollBuild(launcher.build, taskScene(launcher));
            applyConfirmation(launcher, report);
            // Kept only after applyConfirmation has read the report, because the move may empty
            // it.
            if (end != nullptr && report.news != TaskNews::none) {
                *end = std::move(report);
            }
            // Over once the folder has said what the build left.
            return launcher.build.process == nullptr && !buildEndPending(launcher.build);
        },
        timeoutMs);
}

bool runUpdateToEnd(UpdateTask& update, int timeoutMs, TaskReport* end)
{
    return waitUntil(
        [&] {
            TaskReport report = pollUpdate(update);
            if (end != nullptr && report.news != TaskNews::none) {
                *end = std::move(report);
            }
            return update.process == nullptr;
        },
        timeoutMs);
}

bool runUpdateToEnd(Launcher& launcher, int timeoutMs, TaskReport* end)
{
    return runUpdateToEnd(launcher.update, timeoutMs, end);
}

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid pgrp ..."; comm may hold spaces
// and parentheses, so the fields are taken after the last ')'.
bool parseStat(const std::string& text, ProcessEntry& entry)
{
    // For "12 (a) b) S 1 12" the last ')' leaves " S 1 12", giving state S, ppid 1 and pgid 12;
    // the first ')' would give state b and then fail.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(text.substr(close + 1));
    int ppid = 0;
    fields >> entry.state >> ppid >> entry.pgid;
    return static_cast<bool>(fields);
}

} // namespace

ProcessEntry processEntry(int pid)
{
    ProcessEntry entry{pid, 0, '\0'};
    // Read with plain read(): a process that ends while its stat file is
    // read makes the read fail with ESRCH, which file streams turn into an
    // exception.
    std::string text;
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
    if (fd >= 0) {
        char buffer[1024];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.assign(buffer, static_cast<size_t>(got));
        }
        close(fd);
    }
    if (text.empty() || !parseStat(text, entry)) {
        // A failed parse may already have filled in the state, so it is cleared again: callers
        // tell a missing process by '\0' alone.
        entry.state = '\0';
    }
    return entry;
}

std::vector<ProcessEntry> processGroup(int pgid)
{
    std::vector<ProcessEntry> members;
    std::error_code ignored;
    for (const auto& dir : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = dir.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const ProcessEntry entry = processEntry(std::stoi(name));
        // A process can end between the listing and the read of its stat file; its entry then has
        // no state and is left out.
        if (entry.state != '\0' && entry.pgid == pgid) {
            members.push_back(entry);
        }
    }
    return members;
}

void killGroup(int pgid)
{
    // A pgid of 0 would signal the test program's own group, and a negative one would turn into
    // the pid of a single process.
    if (pgid <= 0) {
        return;
    }
    kill(-pgid, SIGKILL);
    // Zombies still count as members, so the wait lasts until they are reaped, or about five
    // seconds at most; its result is not reported.
    waitUntil([&] { return processGroup(pgid).empty(); }, 5000);
}

std::vector<std::string> readFields(const std::string& path)
{
    const std::string text = readFile(path);
    std::vector<std::string> fields;
    size_t start = 0;
    // Only a NUL ends a field: "a\0\0b\0" gives a, an empty field and b, while text after the last
    // NUL is dropped.
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

void PrintTo(const Message& message, std::ostream* out)
{
    *out << "Message{" << static_cast<int>(message.id);
    for (const MessageArg& arg : message.args) {
        *out << ", " << arg.key << "="
             << (arg.text.empty() ? std::to_string(arg.number) : arg.text);
    }
    *out << "}";
}

std::string progressNews(const BuildTask& build)
{
    const MessageArg* line = messageArg(build.progressLine, "line");
    if (line == nullptr) {
        return {};
    }
    // A phrase given by its id reads as that number, so id 7 becomes "#7"; log text comes back as
    // it is.
    return line->form == ArgForm::message ? "#" + std::to_string(line->number) : line->text;
}

uint64_t progressTime(const BuildTask& build)
{
    const MessageArg* time = messageArg(build.progressLine, "time");
    return time != nullptr ? time->number : 0;
}
