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

struct Confirmation {
    ConfirmKind kind = ConfirmKind::resetDefaults;
    uint64_t until = 0; // a second press before this tick goes ahead; 0: not armed
    int32_t tab = -1;   // the tab a Reset Defaults is armed on
    Message said;       // what the first press said
};

// The first press: armed from `now` for kConfirmMs.
inline Confirmation armConfirmation(ConfirmKind kind, uint64_t now, Message said = {},
                                    int32_t tab = -1)
{
    return {kind, now + kConfirmMs, tab, std::move(said)};
}

// Whether `pending` still waits for its second press at `now`.
inline bool confirmationArmed(const Confirmation& pending, uint64_t now)
{
    return pending.until != 0 && now < pending.until;
}

// Whether a press of `kind` at `now` is the second one.
inline bool confirms(const Confirmation& pending, ConfirmKind kind, uint64_t now)
{
    return pending.kind == kind && confirmationArmed(pending, now);
}

// A confirmation of `kind` that waits for no press.
inline Confirmation unarmed(ConfirmKind kind)
{
    return {kind, 0, -1, {}};
}

// The confirmation lapsed or used up.
inline void disarm(Confirmation& pending)
{
    pending = unarmed(pending.kind);
}
