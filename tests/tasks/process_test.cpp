// Child process control: argument vectors, exit codes, the captured
// output, the stop sequence of a build's whole process group, and the end
// of a dialog helper at shutdown.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/launcher.h"
#include "task_helpers.h"
#include "tasks/build.h"
#include "tasks/process.h"
#include "test_support.h"

namespace {

// A directory name and a disc path that a shell would split, expand or
// cut short if either were ever re-read as shell text.
const std::string kAwkwardName = "my games 'one' \"two\" $HOME; echo x\nline2";

TEST(LoggedScript, AwkwardRootAndDiscPathArriveAsOneUnchangedArgumentEach)
{
    TempDir base;
    const std::string root = base.path + "/" + kAwkwardName;
    installFixture("record_args.sh", root + "/build_game.sh");
    makeDirs(root + "/private");
    const std::string disc = root + "/disc 'a' \"b\" $PATH; rm -rf x\n2.iso";

    Launcher launcher;
    launcher.gameRoot = root;
    launcher.isoPath = disc;
    const TaskReport start = startBuildNow(launcher);
    ASSERT_NE(launcher.build.process, nullptr) << testing::PrintToString(start.message);
    TaskReport end;
    ASSERT_TRUE(runBuildToEnd(launcher, 10000, &end));

    EXPECT_EQ(readFields(root + "/args.out"),
              (std::vector<std::string>{root + "/build_game.sh", "1", disc}));
    EXPECT_EQ(readFile(root + "/private/build.log"), "arguments recorded\n");
    EXPECT_EQ(end.news, TaskNews::buildDone);
    EXPECT_EQ(end.message, said(MessageId::buildDone, {textArg("key", "F5")}));
}

TEST(LoggedScript, ScriptGetsTheBuildEnvironmentAndLeadsItsOwnProcessGroup)
{
    TempDir root;
    writeScript(root.path + "/env.sh",
                "echo \"$PYTHONUNBUFFERED $PYTHONIOENCODING\"; touch \"$(dirname \"$0\")/ready\"; "
                "exec sleep 60");
    int32_t pid = 0;
    SDL_Process* process =
        startLoggedScript(root.path + "/log", root.path + "/env.sh", "unused", &pid).value;
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fileExists(root.path + "/ready"); }));
    // setsid detaches the shell's own process, so the pid read from SDL is
    // also the id of the group a cancel signals.
    EXPECT_GT(pid, 0);
    EXPECT_EQ(processEntry(pid).pgid, pid);
    EXPECT_EQ(readFile(root.path + "/log"), "1 utf-8\n");
    killAndReap(process);
    EXPECT_EQ(processEntry(pid).state, '\0');
}

struct ExitCase {
    const char* name;
    const char* body;
    int exitCode;
};

const ExitCase kExitCases[] = {
    {"normal end", "exit 0", 0},        {"own failure status", "exit 3", 3},
    {"status 255", "exit 255", 255},    {"killed", "kill -9 $$", -9},
    {"terminated", "kill -15 $$", -15},
};

TEST(CapturedScript, ReportsExitStatusOrNegatedSignal)
{
    TempDir root;
    for (const ExitCase& c : kExitCases) {
        SCOPED_TRACE(c.name);
        writeScript(root.path + "/s.sh", c.body);
        SDL_Process* process = startCapturedScript("/bin/sh", root.path + "/s.sh", "check").value;
        ASSERT_NE(process, nullptr);
        int exitCode = 12345;
        ASSERT_TRUE(waitUntil([&] { return pollProcess(process, &exitCode); }));
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(collectOutput(process), "");
    }
}

TEST(CapturedScript, PollDoesNotWaitForARunningChild)
{
    TempDir root;
    writeScript(root.path + "/s.sh", "exec sleep 60");
    SDL_Process* process = startCapturedScript("/bin/sh", root.path + "/s.sh", "check").value;
    ASSERT_NE(process, nullptr);
    int exitCode = 77;
    EXPECT_FALSE(pollProcess(process, &exitCode));
    EXPECT_EQ(exitCode, 0); // preset before every poll
    killAndReap(process);
}

TEST(CapturedScript, AMissingInterpreterFailsToStart)
{
    const Result<SDL_Process*> started =
        startCapturedScript("/nonexistent/python3", "/nonexistent/update.py", "check");
    EXPECT_EQ(started.value, nullptr);
    ASSERT_FALSE(started.ok());
    EXPECT_NE(started.failure->reason, "") << "SDL's reason is carried";
}

// Starts group_build.sh as the build and waits until all its children run.
struct RunningGroupBuild {
    TempDir root;
    Launcher launcher;
    int32_t group = 0;

    bool start()
    {
        installFixture("group_build.sh", root.path + "/build_game.sh");
        launcher.gameRoot = root.path;
        launcher.isoPath = root.path + "/disc.iso";
        if (startBuildNow(launcher).news != TaskNews::started) {
            return false;
        }
        group = launcher.build.pid;
        // The lead, two sleeps, the nested shell and its two sleeps.
        return waitUntil(
            [&] { return fileExists(root.path + "/ready") && processGroup(group).size() >= 6; });
    }
    ~RunningGroupBuild()
    {
        endStoppingBuilds(launcher.build, 1000);
        killGroup(group);
    }
};

TEST(StopBuild, CancelEndsEveryProcessOfTheBuildGroup)
{
    RunningGroupBuild build;
    ASSERT_TRUE(build.start());
    EXPECT_EQ(processEntry(build.group).pgid, build.group);

    const TaskReport cancelled = cancelBuild(build.launcher.build);

    EXPECT_EQ(build.launcher.build.process, nullptr);
    EXPECT_TRUE(isEmpty(build.launcher.build.progressLine));
    EXPECT_EQ(cancelled.news, TaskNews::says);
    EXPECT_EQ(cancelled.message, said(MessageId::buildCancelled));
    EXPECT_EQ(build.launcher.build.pid, build.group); // kept after the stop
    ASSERT_EQ(build.launcher.build.stopping.size(), 1u);
    EXPECT_FALSE(build.launcher.build.stopping[0].killed) << "no grace is waited for at once";
    // The group's SIGTERM is delivered before stopBuild returns; the lead is
    // reaped by a later poll and the orphans by init a moment later.
    TaskReport heard;
    EXPECT_TRUE(pollUntilGroupEmpty(build.launcher, build.group, 5000, &heard))
        << processGroup(build.group).size() << " processes left in group " << build.group;
    // A stopped build never reaches the completion handling.
    EXPECT_EQ(pollBuild(build.launcher.build, taskScene(build.launcher)).news, TaskNews::none);
    EXPECT_EQ(heard.news, TaskNews::none) << testing::PrintToString(heard.message);
}

TEST(StopBuild, WithoutAPidOnlyTheLeadIsKilled)
{
    RunningGroupBuild build;
    ASSERT_TRUE(build.start());
    const int lead = build.group;
    build.launcher.build.pid = 0;

    const TaskReport cancelled = cancelBuild(build.launcher.build);

    EXPECT_EQ(build.launcher.build.process, nullptr);
    EXPECT_TRUE(waitUntil([&] {
        EXPECT_EQ(pollBuild(build.launcher.build, taskScene(build.launcher)).news, TaskNews::none);
        return processEntry(lead).state == '\0';
    })) << "killed and reaped";
    EXPECT_TRUE(isEmpty(build.launcher.build.progressLine));
    EXPECT_EQ(cancelled.news, TaskNews::says);
    EXPECT_EQ(cancelled.message, said(MessageId::buildCancelled));
    // No group signal went out: the script's children are still there.
    EXPECT_GE(processGroup(build.group).size(), 5u);
}

TEST(StopBuild, AnEndedButUnpolledBuildIsStoppedWithoutACompletionMessage)
{
    BuildRoot fixture;
    Launcher& launcher = fixture.launcher;
    installFixture("ends_leaving_child.sh", fixture.root.path + "/build_game.sh");
    EXPECT_EQ(startBuildNow(launcher).news, TaskNews::started);
    ASSERT_NE(launcher.build.process, nullptr);
    const int32_t group = launcher.build.pid;
    // The lead has exited (a zombie until reaped); its child lives on.
    ASSERT_TRUE(waitUntil([&] { return processEntry(group).state == 'Z'; }));
    ASSERT_FALSE(processGroup(group).empty());

    const TaskReport cancelled = cancelBuild(launcher.build);

    EXPECT_EQ(launcher.build.process, nullptr);
    EXPECT_EQ(cancelled.message, said(MessageId::buildCancelled));
    TaskReport heard;
    EXPECT_TRUE(pollUntilGroupEmpty(launcher, group, 5000, &heard));
    EXPECT_EQ(heard.news, TaskNews::none)
        << "no completion message: " << testing::PrintToString(heard.message);
    killGroup(group);
}

TEST(StopBuild, NoBuildMeansNothingHappens)
{
    Launcher launcher;
    const Message downloading = said(MessageId::progressDownloading, {textArg("version", "2.0")});
    launcher.update.progressLine = downloading;
    stopBuild(launcher.build);
    EXPECT_EQ(launcher.update.progressLine, downloading);
    EXPECT_TRUE(launcher.build.stopping.empty());

    // The same call with a build running does stop it: the guard above is
    // what kept the line, not a call that does nothing.
    BuildRoot fixture;
    Launcher& building = fixture.launcher;
    ASSERT_TRUE(startWaitingBuild(building));
    const int32_t group = building.build.pid;
    stopBuild(building.build);
    EXPECT_EQ(building.build.process, nullptr);
    EXPECT_TRUE(isEmpty(building.build.progressLine));
    ASSERT_EQ(building.build.stopping.size(), 1u);
    EXPECT_EQ(building.build.stopping[0].group, group);
    EXPECT_TRUE(pollUntilGroupEmpty(building, group));
    killGroup(group);
}

} // namespace

namespace {

// The signal lines of a child's /proc/self/status, written by the script.
const std::string kRecordSignals =
    "grep -E '^Sig(Ign|Blk):' /proc/self/status >\"$(dirname \"$0\")/signals.out\"";

// Puts the test thread in the state of a careless parent: SIGPIPE and
// SIGHUP ignored (as under nohup), SIGTERM and SIGUSR1 blocked; undone
// when it goes away.
struct InheritedSignalState {
    struct sigaction oldPipe {};
    struct sigaction oldHup {};
    sigset_t oldMask;
    InheritedSignalState()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &oldPipe);
        sigaction(SIGHUP, &ignore, &oldHup);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    }
    ~InheritedSignalState()
    {
        pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
        sigaction(SIGPIPE, &oldPipe, nullptr);
        sigaction(SIGHUP, &oldHup, nullptr);
    }
};

// The blocked and ignored signals in a child's status lines, as masks. The real-time
// signals below SIGRTMIN belong to the C library, whose posix_spawn leaves
// them ignored in every child it starts; they are left out.
std::pair<uint64_t, uint64_t> recordedSignals(const std::string& lines)
{
    uint64_t blocked = ~uint64_t{0};
    uint64_t ignored = ~uint64_t{0};
    std::sscanf(lines.c_str(), "SigBlk: %" SCNx64 " SigIgn: %" SCNx64, &blocked, &ignored);
    uint64_t library = 0;
    for (int signal = 32; signal < SIGRTMIN; ++signal) {
        library |= uint64_t{1} << (signal - 1);
    }
    return {blocked & ~library, ignored & ~library};
}

} // namespace

TEST(ChildSignals, BuildAndUpdateScriptsStartCleanWhateverTheLauncherInherited)
{
    InheritedSignalState inherited;
    const std::pair<uint64_t, uint64_t> clean{0, 0};
    {
        TempDir root;
        writeScript(root.path + "/build.sh", kRecordSignals);
        int32_t pid = 0;
        SDL_Process* build =
            startLoggedScript(root.path + "/log", root.path + "/build.sh", "disc.iso", &pid).value;
        ASSERT_NE(build, nullptr);
        int exitCode = -1;
        ASSERT_TRUE(waitUntil([&] { return pollProcess(build, &exitCode); }));
        SDL_DestroyProcess(build);
        EXPECT_EQ(recordedSignals(readFile(root.path + "/signals.out")), clean)
            << "the build script: " << readFile(root.path + "/signals.out");
    }
    {
        // grep itself is the child here: a shell would clear its mask.
        SDL_Process* update =
            startCapturedScript("grep", "^Sig[BI][lg][kn]:", "/proc/self/status").value;
        ASSERT_NE(update, nullptr);
        int exitCode = -1;
        ASSERT_TRUE(waitUntil([&] { return pollProcess(update, &exitCode); }));
        const std::string output = collectOutput(update);
        EXPECT_EQ(recordedSignals(output), clean) << "the update child: " << output;
    }
    // The launcher's own state is as it was.
    struct sigaction pipeAction {};
    sigaction(SIGPIPE, nullptr, &pipeAction);
    EXPECT_EQ(pipeAction.sa_handler, SIG_IGN);
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_TRUE(sigismember(&mask, SIGTERM));
}

namespace {

// A child named like the dialog helper is ended; a child of another name,
// and a process of that name that is not this process's child, are not.
TEST(OwnChildren, OnlyOwnChildrenOfThatNameAreEnded)
{
    TempDir dir;
    const std::string helper = dir.path + "/zenity";
    std::filesystem::copy_file("/bin/sleep", helper);
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    const char* childArgs[] = {helper.c_str(), "30", nullptr};
    SDL_Process* child = SDL_CreateProcess(childArgs, false);
    ASSERT_NE(child, nullptr);
    SDL_Process* other = startParkedChild(30); // our child, named sleep
    ASSERT_NE(other, nullptr);
    const std::string pidFile = dir.path + "/grandchild.pid";
    const std::string script = "'" + helper + "' 30 & echo $! >'" + pidFile + "'; wait";
    const char* shellArgs[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    SDL_Process* shell = SDL_CreateProcess(shellArgs, false);
    ASSERT_NE(shell, nullptr);
    const int grandchild = waitForPidFile(pidFile);
    ASSERT_GT(grandchild, 0);

    killOwnChildrenNamed("zenity");
    int status = 0;
    EXPECT_TRUE(SDL_WaitProcess(child, true, &status));
    EXPECT_EQ(status, -SIGKILL) << "the own child of that name is ended";
    EXPECT_FALSE(pollProcess(other, &status)) << "a child of another name runs on";
    EXPECT_EQ(kill(grandchild, 0), 0) << "a process of that name not ours runs on";

    kill(grandchild, SIGKILL);
    SDL_WaitProcess(shell, true, &status);
    SDL_DestroyProcess(shell);
    SDL_DestroyProcess(child);
    endParkedChild(other);
}

TEST(OwnChildren, TheWaitForAThreadEndsWhenItEndsOrAtItsBound)
{
    std::atomic<bool> release{false};
    std::thread waiter([&] {
        pthread_setname_np(pthread_self(), "waiter-test");
        while (!release) {
            SDL_Delay(1);
        }
    });
    ASSERT_TRUE(waitUntil([] { return !waitForThreadToEnd("waiter-test", 0); }))
        << "the thread has taken its name";
    EXPECT_FALSE(waitForThreadToEnd("waiter-test", 50)) << "still there at the bound";
    release = true;
    waiter.join();
    // The join returns once the thread has left its code; the kernel may
    // list it a moment longer, which the wait's bound is for.
    EXPECT_TRUE(waitForThreadToEnd("waiter-test", 2000));
    EXPECT_TRUE(waitForThreadToEnd("no-such-thread", 0));
}

} // namespace
