// Two launchers on one game: while this one runs, another saves the
// settings file. At this one's end, what it changed is saved over the
// other's work and everything else keeps what the other wrote; a Reset
// Defaults counts as a change of the rows it resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/actions.h"
#include "offscreen_launcher.h"
#include "screens/tabs.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "settings/settings_file.h"

namespace {

// A small file as a launcher writes it, with a key of the game's own.
const std::string kStart = "{\n"
                           "  \"gameOwn\": [1, 2],\n"
                           "  \"height\": 720,\n"
                           "  \"hitVoices\": true,\n"
                           "  \"hitVoiceVolume\": \"normal\",\n"
                           "  \"fps\": 60\n"
                           "}\n";

constexpr int32_t kAudioTab = 2;

// Swaps the raw text after `"key": ` up to the next comma or newline, so the value replaced must
// hold no comma itself. With "height" and "1440", `720` becomes `1440` and the comma after it
// stays.
std::string withValue(std::string text, const std::string& key, const std::string& raw)
{
    const std::string head = "\"" + key + "\": ";
    const size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << key;
    const size_t from = at + head.size();
    const size_t to = text.find_first_of(",\n", from);
    return text.replace(from, to - from, raw);
}

// Gives the value as written in the file, so a string comes back with its quotes and an expected
// value must carry them too. A missing key gives "-", which equals no value in kShared.
std::string rawOf(const std::string& text, const std::string& key)
{
    std::vector<JsonField> fields;
    EXPECT_TRUE(scanJsonObject(text, fields));
    const JsonField* field = findField(fields, key);
    return field != nullptr ? field->rawValue : "-";
}

struct SharedCase {
    const char* what;
    // What this launcher does while it runs.
    std::function<void(Launcher&)> here;
    // What the other launcher left in the file meanwhile, from kStart.
    std::function<std::string(const std::string&)> elsewhere;
    // Keys and the raw values the file must hold after this launcher has finished; a key not
    // listed here is not checked.
    std::vector<std::pair<std::string, std::string>> holds;
};

// Finds the choice by the text it stands for, so the cases do not depend on the order of a row's
// choices. A text that matches none fails the test and leaves the row as it was.
void setChoice(Launcher& l, int32_t row, const char* text)
{
    for (int32_t c = 0; c < choiceCount(row); ++c) {
        if (settingValueText(row, c) == text) {
            l.choices[row] = c;
            return;
        }
    }
    ADD_FAILURE() << text;
}

// Both presses needed for a reset, the second exactly kConfirmMinGapMs after the first: the
// earliest moment it counts, as a sooner one restores nothing. The fake clock starts at SDL's
// current ticks.
void resetAudioTab(Launcher& l)
{
    l.tab = kAudioTab;
    FakeClock clock(SDL_GetTicks());
    pressResetDefaults(l);
    clock.advance(kConfirmMinGapMs);
    pressResetDefaults(l);
}

const SharedCase kShared[] = {
    {"each changed a different setting",
     [](Launcher& l) { setChoice(l, resolution, "1080p"); },
     [](const std::string& t) { return withValue(t, "hitVoiceVolume", "\"quiet\""); },
     {{"height", "1080"}, {"hitVoiceVolume", "\"quiet\""}, {"gameOwn", "[1, 2]"}}},
    {"both changed the same setting: the later save wins",
     [](Launcher& l) { setChoice(l, hitVoices, "Loud"); },
     [](const std::string& t) { return withValue(t, "hitVoiceVolume", "\"quiet\""); },
     {{"hitVoiceVolume", "\"loud\""}, {"height", "720"}}},
    {"a reset to what was shown at start still counts as a change",
     resetAudioTab,
     [](const std::string& t) {
         // Both values differ from kStart. The reset puts the volume back to "normal", which is
         // also what kStart held, so comparing choices at start and end would miss it. The height
         // is not among the rows reset, so 1440 stays.
         return withValue(withValue(t, "hitVoiceVolume", "\"quiet\""), "height", "1440");
     },
     {{"hitVoiceVolume", "\"normal\""}, {"hitVoices", "true"}, {"height", "1440"}}},
    {"a row changed and changed back is no change",
     [](Launcher& l) {
         // Ends on the 60 that kStart holds, so nothing is left to save over the other launcher's
         // 240. Unlike a reset, stepping away and back leaves no trace.
         setChoice(l, frameRate, "120 fps");
         setChoice(l, frameRate, "60 fps");
     },
     [](const std::string& t) { return withValue(t, "fps", "240"); },
     {{"fps", "240"}}},
    {"the other turned hit voices off while this one changed only the volume",
     [](Launcher& l) { setChoice(l, hitVoices, "Quiet"); },
     [](const std::string& t) { return withValue(t, "hitVoices", "false"); },
     {{"hitVoices", "true"}, {"hitVoiceVolume", "\"quiet\""}}},
    {"each chose a disc: this later save wins",
     [](Launcher& l) { l.isoPath = "/discs/mine.iso"; },
     [](const std::string& t) {
         // "fps" is the last field, so a replacement with its own comma and newline adds
         // "game_source" as a further field and the object still scans.
         return withValue(t, "fps", "60,\n  \"game_source\": \"/discs/theirs.iso\"");
     },
     {{"game_source", "\"/discs/mine.iso\""}}},
};

TEST(SharedSettings, WhatThisLauncherChangedIsSavedOverTheOthersAndNothingElse)
{
    for (const SharedCase& c : kShared) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const std::string path = settingsFilePath(root.path);
        writeFile(path, kStart);
        OffscreenLauncher app;
        ASSERT_TRUE(app.start(root.path));
        app.frames(1);
        c.here(app.launcher);
        // Built from kStart and not from the file as it stands, so it holds nothing of what this
        // launcher changed. Those values can reach the final file only through a save made after
        // this write.
        const std::string theirs = c.elsewhere(kStart);
        writeFile(path, theirs);
        app.frames(1);
        app.pushQuit();
        app.frames(1);
        EXPECT_EQ(app.finish(), 1);
        const std::string saved = readFile(path);
        for (const auto& [key, raw] : c.holds) {
            EXPECT_EQ(rawOf(saved, key), raw) << key << " in\n" << saved;
        }
    }
}

TEST(SharedSettings, AFileTheOtherSavedIsLeftByteForByteWhenThisOneChangedNothing)
{
    TempDir root;
    const std::string path = settingsFilePath(root.path);
    writeFile(path, kStart);
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    app.frames(1);
    // The other launcher saved its whole file, every key normalised.
    LauncherSettings other = loadSettings(path);
    // Both values differ from those this launcher read at its start, so writing its own settings
    // back would show in the comparison.
    other.height = 1440;
    other.hitVoiceVolume = "loud";
    ASSERT_TRUE(saveSettings(path, other).saved());
    const std::string theirs = readFile(path);
    app.pushQuit();
    app.frames(1);
    EXPECT_EQ(app.finish(), 1);
    EXPECT_EQ(readFile(path), theirs);
}

TEST(SharedSettings, AFileThatStoppedScanningMeanwhileStopsTheGameStartAndStaysAsItIs)
{
    TempDir root;
    markGameBuilt(root.path);
    const std::string path = settingsFilePath(root.path);
    writeFile(path, kStart);
    OffscreenLauncher app;
    ASSERT_TRUE(app.start(root.path));
    app.frames(1);
    // Half of kStart has lost its closing brace, so it no longer scans as an object.
    const std::string cut = kStart.substr(0, kStart.size() / 2);
    writeFile(path, cut);
    app.pushKey(SDLK_F5);
    app.frames(1);
    // The loop has already ended with the request to start the game, so the 1 below comes from
    // finish(), where the settings cannot be written.
    ASSERT_EQ(app.session.loop.exitCode, kStartGame);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.finish(), 1) << "the game is not started";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("launcher: cannot write " + path), std::string::npos) << said;
    EXPECT_EQ(readFile(path), cut);
}

TEST(SharedSettings, EveryStoredKeyButTheDiscBelongsToExactlyOneRow)
{
    for (std::string_view key : storedSettingKeys()) {
        int32_t owners = 0;
        for (int32_t row = 0; row < kSettingRowCount; ++row) {
            const auto keys = rowSettingKeys(row);
            // `key` is a string_view, so this compares characters and not pointers.
            owners += static_cast<int32_t>(
                std::count_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }));
        }
        // The disc's path lives in the launcher's isoPath and not in a row's choice, so
        // "game_source" has no owner.
        EXPECT_EQ(owners, key == "game_source" ? 0 : 1) << key;
    }
    for (int32_t row = 0; row < kSettingRowCount; ++row) {
        EXPECT_EQ(rowSettingKeys(row).empty(), isActionRow(row)) << kSettingDefs[row].label;
    }
}

} // namespace
