#include "core/signals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Written by the handler and taken by the frame loop with one exchange, so
// a signal that arrives while the loop takes the last one is kept for the
// next turn instead of being cleared unseen.
std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void noteSignal(int signal)
{
    gQuitSignal.store(signal);
}

void doNothing(int) {}

constexpr int kQuitSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The signals whose action a process may change: not SIGKILL and SIGSTOP,
// and not the real-time signals below SIGRTMIN that the C library keeps
// for its own threads.
bool adjustable(int signal)
{
    return signal != SIGKILL && signal != SIGSTOP && (signal < 32 || signal >= SIGRTMIN);
}

bool isIgnored(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

} // namespace

void installQuitSignals()
{
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kQuitSignals) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && !isIgnored(old)) {
            action.sa_handler = noteSignal;
            sigaction(signal, &action, nullptr);
        }
    }
    // An ignored SIGCHLD makes the kernel reap children on its own, and
    // the launcher could then never learn how its build ended.
    action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &action, nullptr);
}

int takeQuitSignal()
{
    return gQuitSignal.exchange(0);
}

void noteQuitSignal(int signal)
{
    gQuitSignal.store(signal);
}

void startWithQuitSignalsBlocked(const std::function<void()>& start)
{
    sigset_t quit;
    sigset_t savedMask;
    sigemptyset(&quit);
    for (int signal : kQuitSignals) {
        sigaddset(&quit, signal);
    }
    const bool blocked = pthread_sigmask(SIG_BLOCK, &quit, &savedMask) == 0;
    start();
    if (blocked) {
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    }
}

void startWithCleanSignals(const std::function<void()>& start)
{
    sigset_t none;
    sigset_t savedMask;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, &savedMask);

    std::vector<std::pair<int, struct sigaction>> ignored;
    struct sigaction caught {};
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    caught.sa_handler = doNothing;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old {};
        if (adjustable(signal) && sigaction(signal, nullptr, &old) == 0 && isIgnored(old) &&
            sigaction(signal, &caught, nullptr) == 0) {
            ignored.emplace_back(signal, old);
        }
    }

    start();

    for (const auto& [signal, old] : ignored) {
        sigaction(signal, &old, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
}
