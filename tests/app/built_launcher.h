// A launcher started on a game root whose game is built, for the tests that
// drive the frame loop with input.
#pragma once

#include <gtest/gtest.h>

#include "app/loop.h"
#include "core/launcher.h"
#include "offscreen_launcher.h"

class BuiltLauncherTest : public ::testing::Test {
  protected:
    TempDir root;
    OffscreenLauncher app;

    void SetUp() override
    {
        markGameBuilt(root.path);
        ASSERT_TRUE(app.start(root.path));
        app.frames(2);
    }

    Launcher& l()
    {
        return app.launcher;
    }
    LoopState& loop()
    {
        return app.session.loop;
    }

    // Puts the launcher on `tab`, position `row`, and runs a frame.
    void select(int32_t tab, int32_t row, bool contentFocus = true)
    {
        l().tab = tab;
        l().list.focus = row;
        l().list.scroll = 0;
        l().contentFocus = contentFocus;
        app.frames(1);
    }
};
