// What a call into a task did that the player hears of. The tasks only
// report it; the app turns a report into the footer's status line and,
// when a build ends, a move of the selection.
#pragma once

#include <string>

enum class TaskNews {
    none,        // nothing to say: the status line stays as it was
    started,     // a build started: the status line is cleared
    says,        // `text` answers the press: a refusal, a cancel, an update's word
    buildDone,   // the build succeeded; `text` says what to do next
    buildFailed, // the build failed; `text` says why
};

struct TaskReport {
    TaskNews news = TaskNews::none;
    std::string text;
};

inline TaskReport taskSays(std::string text)
{
    return {TaskNews::says, std::move(text)};
}
