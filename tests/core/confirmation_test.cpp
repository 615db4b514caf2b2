// The one confirmation record: every kind is armed for the same window,
// answered only by a second press of its own kind that comes at least
// kConfirmMinGapMs after the first, and used up by disarm.
#include <gtest/gtest.h>

#include <string>

#include "core/confirmation.h"

namespace {

struct KindCase {
    const char* name;
    ConfirmKind kind;
    ConfirmKind other; // a press of another kind, which must not answer it
    int32_t tab;
};

const KindCase kKinds[] = {
    {"Reset Defaults", ConfirmKind::resetDefaults, ConfirmKind::exitDuringBuild, 2},
    {"exit during a build", ConfirmKind::exitDuringBuild, ConfirmKind::resetDefaults, -1},
    {"disc warning", ConfirmKind::discWarning, ConfirmKind::lowSpace, -1},
    {"low space", ConfirmKind::lowSpace, ConfirmKind::discWarning, -1},
};

TEST(Confirmation, EachKindWaitsFourSecondsForItsOwnSecondPress)
{
    EXPECT_EQ(kConfirmMs, 4000u);
    EXPECT_EQ(kConfirmMinGapMs, 300u);
    const uint64_t pressed = 10'000;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        Confirmation pending = unarmed(c.kind);
        EXPECT_FALSE(confirms(pending, c.kind, pressed)) << "nothing armed yet";

        const Message said{MessageId::plainText, {textArg("text", c.name)}};
        pending = armConfirmation(c.kind, pressed, said, c.tab);
        EXPECT_EQ(pending.said, said);
        EXPECT_EQ(pending.tab, c.tab);
        EXPECT_TRUE(confirmationArmed(pending, pressed));
        EXPECT_TRUE(confirms(pending, c.kind, pressed + kConfirmMinGapMs));
        EXPECT_TRUE(confirms(pending, c.kind, pressed + kConfirmMs - 1));
        EXPECT_FALSE(confirms(pending, c.kind, pressed + kConfirmMs)) << "lapsed";
        EXPECT_FALSE(confirms(pending, c.other, pressed + kConfirmMinGapMs))
            << "another kind's press";
        EXPECT_TRUE(confirmationArmed(pending, pressed + 1));

        disarm(pending);
        EXPECT_EQ(pending.kind, c.kind);
        EXPECT_FALSE(confirms(pending, c.kind, pressed + kConfirmMinGapMs)) << "used up";
        EXPECT_TRUE(isEmpty(pending.said));
    }
}

// What a press is to an armed confirmation, by how long after the arming
// press it comes: a double click (or one click that arrives twice) falls
// in the first 300 ms and answers nothing; the press of the player's own
// second intent answers; once the window is over a press arms afresh. A
// press of another kind arms its own, whenever it comes.
TEST(Confirmation, APressSoonerThanTheGapAnswersNothing)
{
    struct GapCase {
        uint64_t after;
        ConfirmPress own;
    };
    const GapCase kGaps[] = {
        {0, ConfirmPress::tooSoon},
        {1, ConfirmPress::tooSoon},
        {40, ConfirmPress::tooSoon},
        {kConfirmMinGapMs - 1, ConfirmPress::tooSoon},
        {kConfirmMinGapMs, ConfirmPress::confirms},
        {1000, ConfirmPress::confirms},
        {kConfirmMs - 1, ConfirmPress::confirms},
        {kConfirmMs, ConfirmPress::arms},
    };
    const uint64_t pressed = 10'000;
    for (const KindCase& c : kKinds) {
        const Confirmation pending = armConfirmation(c.kind, pressed, {}, c.tab);
        for (const GapCase& g : kGaps) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(g.after) + " ms later");
            const uint64_t now = pressed + g.after;
            EXPECT_EQ(pressOn(pending, c.kind, now), g.own);
            EXPECT_EQ(pressOn(pending, now), g.own) << "whatever the kind";
            EXPECT_EQ(pressOn(pending, c.other, now), ConfirmPress::arms);
            EXPECT_EQ(confirms(pending, c.kind, now), g.own == ConfirmPress::confirms);
        }
    }
}

} // namespace
