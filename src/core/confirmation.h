// A press that asks for a second one within kConfirmMs before it goes
// ahead. One record serves every such press: Reset Defaults, an exit while
// a build runs, and Build Game on a doubtful disc image or with too little
// free space. Each has its own slot in the launcher, since the specified
// windows run side by side (an exit armed during a build leaves an armed
// Reset Defaults armed).
#pragma once

#include <cstdint>

#include "core/message.h"

// What a confirmation confirms, and so what its second press does.
enum class ConfirmKind : uint8_t {
    resetDefaults,   // restores the defaults of the tab `tab`
    exitDuringBuild, // quits, and the shutdown stops the build
    discWarning,     // builds past the disc image's warning (the free space may still ask)
    lowSpace,        // builds with less free space than the disc image needs
};

// How long every confirmation waits for its second press.
constexpr uint64_t kConfirmMs = 4000;
// How soon after the press that armed it a press can answer it. A double
// click out of habit, or a click that a window system delivers twice, is
// one intent: its second press comes well within this.
constexpr uint64_t kConfirmMinGapMs = 300;

struct Confirmation {
    ConfirmKind kind = ConfirmKind::resetDefaults;
    uint64_t until = 0;   // a second press before this tick goes ahead; 0: not armed
    int32_t tab = -1;     // the tab a Reset Defaults is armed on
    Message said;         // what the first press said
    uint64_t armedAt = 0; // the tick of the press that armed it
};

// What one press is to a confirmation.
enum class ConfirmPress : uint8_t {
    arms,     // nothing of its kind is armed: it asks for the second press
    tooSoon,  // it came within kConfirmMinGapMs of the arming press: it does nothing
    confirms, // the second press: it goes ahead
};

// The first press: armed from `now` for kConfirmMs.
inline Confirmation armConfirmation(ConfirmKind kind, uint64_t now, Message said = {},
                                    int32_t tab = -1)
{
    return {kind, now + kConfirmMs, tab, std::move(said), now};
}

// Whether `pending` still waits for its second press at `now`.
inline bool confirmationArmed(const Confirmation& pending, uint64_t now)
{
    return pending.until != 0 && now < pending.until;
}

// What a press at `now` is to `pending`, whatever kind it is armed for
// (the build's slot is armed by the disc's warning or the free space).
inline ConfirmPress pressOn(const Confirmation& pending, uint64_t now)
{
    if (!confirmationArmed(pending, now)) {
        return ConfirmPress::arms;
    }
    return now < pending.armedAt + kConfirmMinGapMs ? ConfirmPress::tooSoon
                                                    : ConfirmPress::confirms;
}

// What a press of `kind` at `now` is to `pending`.
inline ConfirmPress pressOn(const Confirmation& pending, ConfirmKind kind, uint64_t now)
{
    return pending.kind == kind ? pressOn(pending, now) : ConfirmPress::arms;
}

// Whether a press of `kind` at `now` is the second one.
inline bool confirms(const Confirmation& pending, ConfirmKind kind, uint64_t now)
{
    return pressOn(pending, kind, now) == ConfirmPress::confirms;
}

// A confirmation of `kind` that waits for no press.
inline Confirmation unarmed(ConfirmKind kind)
{
    return {kind, 0, -1, {}, 0};
}

// The confirmation lapsed or used up.
inline void disarm(Confirmation& pending)
{
    pending = unarmed(pending.kind);
}
