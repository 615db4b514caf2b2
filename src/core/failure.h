// Why something failed, in the one form every layer below the app gives
// it: the words that the `launcher: ` line or the player reads, and the
// errno when a system call failed.
#pragma once

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

struct Failure {
    // In words: "not a complete JSON object", "No space left on device".
    // The caller adds the step and the path when its line needs them.
    std::string reason;
    // The errno of the failed system call; 0 when no system call failed.
    int error = 0;
};

// A failed system call: its errno, and the system's words for it.
inline Failure systemFailure(int error)
{
    return {std::strerror(error), error};
}
// The errno left by the system call that just failed.
inline Failure lastSystemFailure()
{
    return systemFailure(errno);
}
// A failure that no system call reported, such as a file of the wrong kind.
inline Failure failureSaying(std::string reason)
{
    return {std::move(reason), 0};
}

// What a call that gives a value answers: the value, or why there is none.
// A call that gives nothing answers std::optional<Failure> (empty when it
// went well); a record that says more keeps an std::optional<Failure>
// `failure` member.
template <typename T> struct Result {
    T value{};
    std::optional<Failure> failure;

    bool ok() const
    {
        return !failure.has_value();
    }
};

template <typename T> Result<T> succeeded(T value)
{
    return {std::move(value), std::nullopt};
}
template <typename T> Result<T> failed(Failure failure)
{
    return {T{}, std::move(failure)};
}
