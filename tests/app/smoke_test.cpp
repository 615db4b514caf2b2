/*
 * Starts the launcher on a temporary folder, draws frames, then quits, expecting exit code 1 from
 * loop and finish.
 */
#include <gtest/gtest.h>

#include "test_support.h"

TEST(OffscreenLauncher, StartsRunsFramesAndQuits)
{
    TempDir root;
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    app.frames(2);
    EXPECT_EQ(app.launcher.tabRects[0].w, 120);
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.session.loop.exitCode, 1);
    EXPECT_EQ(app.finish(), 1);
}
