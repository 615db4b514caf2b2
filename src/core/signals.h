// The launcher's own signal handling, and the clean signal state its
// children start with.
#pragma once

#include <functional>

// Catches SIGHUP, SIGINT and SIGTERM for the frame loop (a signal only
// leaves its number for takeQuitSignal; nothing else runs in the handler).
// A signal that was ignored when the launcher started stays ignored, as
// under nohup or in a background job. Also unblocks every signal on the
// calling thread and gives SIGCHLD back its default, since the launcher
// waits for its children. Call it once, before SDL starts any thread.
void installQuitSignals();
// The number of the last quit signal that arrived since the last call, 0
// for none. Safe against a signal arriving during the call: it is either
// returned now or by the next call.
int takeQuitSignal();
// Raises a quit signal as if it had arrived (tests).
void noteQuitSignal(int signal);
// Runs `start` with SIGHUP, SIGINT and SIGTERM blocked on the calling
// thread, so that a thread it starts begins with them blocked and only the
// main thread takes them.
void startWithQuitSignalsBlocked(const std::function<void()>& start);

// Runs `start`, which starts a child process from the calling thread, so
// that the child begins with an empty signal mask and the default action
// for every signal, whatever the launcher itself inherited or SDL set
// (SDL ignores SIGPIPE once it makes a pipe). While `start` runs, each
// ignored signal is caught by a handler that does nothing, which works as
// ignoring for the launcher, while a child's exec resets caught signals to
// their defaults.
void startWithCleanSignals(const std::function<void()>& start);
