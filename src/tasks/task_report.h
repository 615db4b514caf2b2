// What a call into a task did that the rest of the launcher hears of. The
// tasks only report it, as data; the app applies a report to the launcher:
// the footer's status line, a confirmation to arm or one used up, and,
// when a build ends, a move of the selection.
#pragma once

#include <utility>

#include "core/confirmation.h"
#include "core/message.h"

enum class TaskNews {
    none,        // nothing to say: the status line stays as it was
    started,     // a build started: the status line is cleared
    says,        // `message` answers the press: a refusal, a cancel, an update's word
    asksConfirm, // `message` warns, and a second press of kind `confirm` goes ahead
    buildDone,   // the build succeeded; `message` says what to do next
    buildFailed, // the build failed; `message` says why
};

struct TaskReport {
    TaskNews news = TaskNews::none;
    Message message;
    ConfirmKind confirm = ConfirmKind::discWarning; // asksConfirm: what the second press does
    bool confirmUsed = false; // the press was the armed confirmation's second one
    bool gameBuilt = false;   // buildDone, buildFailed: the built game's runner is there
};

inline TaskReport taskSays(Message message)
{
    return {TaskNews::says, std::move(message)};
}

inline TaskReport taskSays(MessageId id)
{
    return {TaskNews::says, Message{id, {}}};
}

inline TaskReport taskAsks(ConfirmKind kind, Message message)
{
    return {TaskNews::asksConfirm, std::move(message), kind};
}
