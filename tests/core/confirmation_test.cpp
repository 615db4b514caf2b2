// The one confirmation record: every kind is armed for the same window,
// answered only by a second press of its own kind, and used up by disarm.
#include <gtest/gtest.h>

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
    const uint64_t pressed = 10'000;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        Confirmation pending = unarmed(c.kind);
        EXPECT_FALSE(confirms(pending, c.kind, pressed)) << "nothing armed yet";

        const Message said{MessageId::plainText, {textArg("text", c.name)}};
        pending = armConfirmation(c.kind, pressed, said, c.tab);
        EXPECT_EQ(pending.said, said);
        EXPECT_EQ(pending.tab, c.tab);
        EXPECT_TRUE(confirms(pending, c.kind, pressed));
        EXPECT_TRUE(confirms(pending, c.kind, pressed + kConfirmMs - 1));
        EXPECT_FALSE(confirms(pending, c.kind, pressed + kConfirmMs)) << "lapsed";
        EXPECT_FALSE(confirms(pending, c.other, pressed + 1)) << "another kind's press";
        EXPECT_TRUE(confirmationArmed(pending, pressed + 1));

        disarm(pending);
        EXPECT_EQ(pending.kind, c.kind);
        EXPECT_FALSE(confirms(pending, c.kind, pressed + 1)) << "used up";
        EXPECT_TRUE(isEmpty(pending.said));
    }
}

} // namespace
