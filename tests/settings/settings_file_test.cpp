// Loading and saving the settings file against small fixture files: what
// each file loads as, and the exact bytes a save leaves behind.
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "settings/settings_file.h"
#include "test_support.h"

namespace {

// The fixture's text is compared whole in the save tests, so even a changed space or line ending
// in such a file makes them fail.
std::string fixture(const std::string& name)
{
    return readFile(std::string(LAUNCHER_FIXTURES_DIR) + "/settings/" + name);
}

// Only puts the path together and creates nothing; tests that save without writing a file first
// make the `private` directory themselves.
std::string settingsPathIn(const TempDir& root)
{
    return root.path + "/private/launcher.json";
}

using Adjust = void (*)(LauncherSettings&);

// Every setting moved off its default (the file every_value_changed holds
// them); hit voices off, so the stored volume stays the default.
void everyValueChanged(LauncherSettings& s)
{
    s.height = 720;
    s.displayMode = "windowed";
    s.msaa = 1;
    s.smaa = false;
    s.sharpen = "high";
    s.ambientOcclusion = true;
    s.lightingPerPixel = true;
    s.screen = "4:3";
    s.fps = 240;
    s.surround = true;
    s.hitVoices = false;
    s.skipIntro = true;
    s.checkUpdates = false;
    s.unlockAll = false;
    s.randomCpuCostumes = true;
    s.freeCamera = true;
    s.dedicationCard = false;
    s.keyboardPort = 3;
    s.textureDump = "dds";
    s.language = "fr";
}

// One file content and the settings it must load as. A row sets exactly one of `fixtureName` and
// `text`; with both null, a std::string would be built from a null pointer.
struct LoadCase {
    const char* why;
    const char* fixtureName; // or nullptr to use `text`
    const char* text;
    // An empty function body therefore means that the file must load as plain defaults.
    Adjust expected; // applied to the defaults
};

// Two kinds of failure are kept apart. When the object doesn't scan, as with a leading comment or
// a cut-off file, nothing in it counts. When it scans but one value has the wrong form, that key
// alone falls back: in `{"fps": 120 // fast, ...}` the comment becomes part of the fps value,
// which is then no integer, while msaa still loads as 4.
const LoadCase kLoadCases[] = {
    {"empty file", nullptr, "", [](LauncherSettings&) {}},
    {"white space only", nullptr, " \r\n\t", [](LauncherSettings&) {}},
    {"empty object", nullptr, "{}", [](LauncherSettings&) {}},
    {"an array, not an object", nullptr, "[1]", [](LauncherSettings&) {}},
    {"byte order mark", "bom.json", nullptr, [](LauncherSettings&) {}},
    {"comment before the object", "comment_first.json", nullptr, [](LauncherSettings&) {}},
    {"cut off in the middle: nothing of it is used", "truncated.json", nullptr,
     [](LauncherSettings&) {}},
    {"unknown keys with nested values", "unknown_keys.json", nullptr,
     [](LauncherSettings& s) {
         s.fps = 120;
         s.height = 1440;
     }},
    {"first of two fps entries", "duplicate_fps.json", nullptr,
     [](LauncherSettings& s) { s.fps = 120; }},
    {"carriage returns, tabs and a trailing comma", "crlf_tabs_trailing_comma.json", nullptr,
     [](LauncherSettings& s) {
         s.fps = 120;
         s.surround = true;
     }},
    {"text after the object is ignored", "text_after_object.json", nullptr,
     [](LauncherSettings& s) {
         s.fps = 180;
         s.msaa = 2;
     }},
    {"each value of the wrong form falls back alone", "wrong_forms.json", nullptr,
     [](LauncherSettings& s) {
         // Just these two settings are expected off their defaults, so the badly formed values
         // around them must not stop the good ones from being read.
         s.surround = true;
         s.skipIntro = true;
     }},
    {"every key read", "every_value_changed.expected.json", nullptr, everyValueChanged},
    {"widescreen false makes the screen 4:3 whatever it says", nullptr,
     R"({"widescreen": false, "screen": "16:10"})", [](LauncherSettings& s) { s.screen = "4:3"; }},
    {"a measured ratio is kept as read", nullptr, R"({"screen": "3440:1440"})",
     [](LauncherSettings& s) { s.screen = "3440:1440"; }},
    {"widescreen of the wrong form counts as true", nullptr,
     R"({"widescreen": "no", "screen": "16:10"})", [](LauncherSettings& s) { s.screen = "16:10"; }},
    {"display modes are case-sensitive", nullptr, R"({"displayMode": "Fullscreen"})",
     [](LauncherSettings&) {}},
    {"fullscreen display mode", nullptr, R"({"displayMode": "fullscreen"})",
     [](LauncherSettings& s) { s.displayMode = "fullscreen"; }},
    {"lighting other than per-pixel is original", nullptr, R"({"lighting": "Per-pixel"})",
     [](LauncherSettings&) {}},
    {"negative keyboard port", nullptr, R"({"keyboardPort": -1})", [](LauncherSettings&) {}},
    {"largest keyboard port", nullptr, R"({"keyboardPort": 3})",
     [](LauncherSettings& s) { s.keyboardPort = 3; }},
    {"texts outside the tables stay as read", nullptr,
     R"({"sharpen": "ultra", "hitVoiceVolume": "max", "textureDump": "PNG", "fps": 144})",
     [](LauncherSettings& s) {
         // Loading doesn't hold these settings to a list of known values, so code that uses them
         // has to cope with texts and numbers it doesn't know. Display mode and lighting differ:
         // there an unknown text such as "Fullscreen" or "Per-pixel" gives the default.
         s.sharpen = "ultra";
         s.hitVoiceVolume = "max";
         s.textureDump = "PNG";
         s.fps = 144;
     }},
    {"game source with escaped quote and backslash", nullptr,
     R"({"game_source": "C:\\discs\\\"2\".iso"})",
     [](LauncherSettings& s) { s.gameSource = "C:\\discs\\\"2\".iso"; }},
    {"game source with a \\n escape means no disc", nullptr, R"({"game_source": "a\nb.iso"})",
     [](LauncherSettings&) {}},
    {"a comment after a value loses only that key", nullptr,
     "{\"fps\": 120 // fast\n, \"msaa\": 4}", [](LauncherSettings& s) { s.msaa = 4; }},
};

TEST(LoadSettings, TableOfFiles)
{
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.why);
        // A new directory for each row, so no file from an earlier row can be read by mistake.
        TempDir root;
        const std::string path = settingsPathIn(root);
        // An empty `text` still creates a file; having no file at all is covered by its own test
        // below.
        writeFile(path, c.fixtureName != nullptr ? fixture(c.fixtureName) : c.text);
        LauncherSettings expected;
        c.expected(expected);
        EXPECT_EQ(loadSettings(path), expected);
    }
}

TEST(LoadSettings, MissingFileOrDirectoryGivesDefaults)
{
    TempDir root;
    EXPECT_EQ(loadSettings(settingsPathIn(root)), LauncherSettings{});
    EXPECT_EQ(loadSettings(root.path + "/no/such/dir/launcher.json"), LauncherSettings{});
    // Not the same as a missing file: on some systems a directory can be opened and fails only
    // when read.
    EXPECT_EQ(loadSettings(root.path), LauncherSettings{}) << "a directory in place of the file";
}

// A file to start from, the settings to save over it and the exact result. An empty `inputText`
// and a null one differ: the first leaves an empty file in place, the second none.
struct SaveCase {
    const char* why;
    const char* inputFixture; // nullptr: `inputText`, or no file at all when that is null too
    const char* inputText;
    Adjust settings; // applied to the defaults
    const char* expectedFixture;
    bool readsBack; // loading the result gives the saved settings
};

// The quotes and the backslash in the game source make the save escape both, and reading the file
// back must undo that.
void fromNothingSettings(LauncherSettings& s)
{
    s.height = 1080;
    s.screen = "2560:1080";
    s.gameSource = "/games/My \"Disc\" \\ 2.iso";
    s.language = "de";
}

// Saving edits the object that is already there instead of replacing it: unknown keys, the order
// of entries and later duplicates stay, and only text outside the object is lost. With nothing
// usable in the file, the keys are written in the launcher's own order.
const SaveCase kSaveCases[] = {
    {"no file: every key in table order, with the disc", nullptr, nullptr, fromNothingSettings,
     "written_from_nothing.expected.json", true},
    {"empty file is written like no file", nullptr, "", fromNothingSettings,
     "written_from_nothing.expected.json", true},
    {"white space only, hit voices off and no disc", nullptr, " \r\n\t ", everyValueChanged,
     "every_value_changed.expected.json", false},
    {"unknown keys, their order and value text survive", "unknown_keys.json", nullptr,
     [](LauncherSettings& s) { s.height = 2160; }, "unknown_keys.expected.json", false},
    {"first fps updated, second left alone", "duplicate_fps.json", nullptr,
     [](LauncherSettings& s) { s.height = 1080; }, "duplicate_fps.expected.json", false},
    {"hit voices off and no disc leave the stored volume and disc", "hit_voices_stored.json",
     nullptr,
     [](LauncherSettings& s) {
         // With hit voices off the volume in memory is not written, so "quiet" must not reach the
         // file and the stored volume stays. Loading the result therefore doesn't give "quiet"
         // back, which is why this row doesn't ask to read back.
         s.height = 1080;
         s.hitVoices = false;
         s.hitVoiceVolume = "quiet";
     },
     "hit_voices_stored.expected.json", false},
    {"text after the object is dropped", "text_after_object.json", nullptr,
     [](LauncherSettings& s) {
         // The settings start from the defaults, not from the file, so the row repeats the fps and
         // msaa that the load table expects from this same fixture.
         s.height = 1080;
         s.fps = 180;
         s.msaa = 2;
     },
     "text_after_object.expected.json", true},
};

TEST(SaveSettings, WritesExactBytes)
{
    for (const SaveCase& c : kSaveCases) {
        SCOPED_TRACE(c.why);
        TempDir root;
        const std::string path = settingsPathIn(root);
        // Rows without an input file still need a directory to save into.
        makeDirs(root.path + "/private");
        if (c.inputFixture != nullptr) {
            writeFile(path, fixture(c.inputFixture));
        } else if (c.inputText != nullptr) {
            writeFile(path, c.inputText);
        }
        LauncherSettings settings;
        c.settings(settings);

        ASSERT_TRUE(saveSettings(path, settings).saved());
        const std::string expected = fixture(c.expectedFixture);
        EXPECT_EQ(readFile(path), expected);
        // A successful save must not leave its temporary file beside the settings.
        EXPECT_FALSE(fileExists(path + ".tmp"));
        // False merely skips the check and doesn't say the two differ: the every_value_changed row
        // has it off, yet the load table reads that fixture back in full.
        if (c.readsBack) {
            EXPECT_EQ(loadSettings(path), settings);
        }
        // A second save of the same settings changes nothing.
        ASSERT_TRUE(saveSettings(path, settings).saved());
        // The second save starts from the file the first one wrote, so this catches text that
        // grows on each pass, such as an escaped backslash being escaped again.
        EXPECT_EQ(readFile(path), expected);
    }
}

TEST(SaveSettings, KeyboardPortKeepsTwoLowBits)
{
    TempDir root;
    const std::string path = settingsPathIn(root);
    makeDirs(root.path + "/private");
    LauncherSettings settings;
    // 6 is binary 110, and keeping the two low bits leaves 10, which is 2. Ports 0 to 3 are all
    // that fit, and 3 is the largest one loading accepts.
    settings.keyboardPort = 6;
    ASSERT_TRUE(saveSettings(path, settings).saved());
    // The closing brace in the pattern also pins the port as the last entry of a file written from
    // the defaults.
    EXPECT_NE(readFile(path).find("\n  \"keyboardPort\": 2\n}"), std::string::npos)
        << readFile(path);
}

// Neither saving nor loading limits these integers to sensible sizes; they come back as they were
// stored.
TEST(SaveSettings, NegativeIntegersAndOddTextsReadBack)
{
    TempDir root;
    const std::string path = settingsPathIn(root);
    makeDirs(root.path + "/private");
    LauncherSettings settings;
    settings.height = -720;
    // Its magnitude doesn't fit in an int32_t, so formatting it by negating first would overflow.
    settings.fps = INT32_MIN;
    // Two characters, a backslash and a quote, which become four in the file.
    settings.sharpen = "\\\"";
    settings.gameSource = "/a/\"b\"/c\\d/\xC3\xA9 \xF0\x9F\x8E\xAE.iso";
    ASSERT_TRUE(saveSettings(path, settings).saved());
    EXPECT_NE(readFile(path).find("\"height\": -720,"), std::string::npos);
    EXPECT_NE(readFile(path).find(R"("game_source": "/a/\"b\"/c\\d/)"), std::string::npos);
    EXPECT_EQ(loadSettings(path), settings);
}

TEST(FormatSettingsFile, LayoutOfEntries)
{
    EXPECT_EQ(formatSettingsFile({{"a", "1"}}), "{\n  \"a\": 1\n}\n");
    // Raw values go out untouched: one of the two spaces after the colon comes from the layout,
    // the other from the value itself. Entries are separated by commas, with none after the last.
    EXPECT_EQ(formatSettingsFile({{"a", "1"}, {"b", " [ x ] "}}),
              "{\n  \"a\": 1,\n  \"b\":  [ x ] \n}\n");
}

} // namespace

namespace {

// A key and the raw text put after its colon as it stands, without added quotes. That is how
// `high` becomes a bare word and how the path keeps single backslashes, whose `\g` the string
// reader doesn't decode.
struct WrongForm {
    const char* key;
    const char* raw;
};

// One value of the wrong form for every key the launcher reads.
const WrongForm kWrongForms[] = {
    {"height", "\"720\""},
    {"displayMode", "1"},
    {"msaa", "4.0"},
    {"smaa", "0"},
    {"sharpen", "high"},
    {"ambientOcclusion", "\"true\""},
    {"lighting", "true"},
    {"widescreen", "False"},
    {"screen", "4:3"},
    {"fps", "9999999999"},
    {"surround", "yes"},
    {"hitVoices", "null"},
    {"hitVoiceVolume", "\"lo\\ud\""},
    {"skipIntro", "1"},
    {"checkUpdates", "[]"},
    {"unlockAll", "{}"},
    {"randomCpuCostumes", "tru"},
    {"freeCamera", "\"\""},
    {"dedicationCard", "True"},
    {"keyboardPort", "2.0"},
    {"textureDump", "'png'"},
    {"game_source", "\"C:\\games\\disc.iso\""},
};

// Writes each bad value between two good ones, for example `{"fps": 120, "height": "720",
// "surround": true}`, and expects both neighbours to load while the key in the middle keeps its
// default.
TEST(LoadSettings, WrongFormFallsBackForThatKeyAlone)
{
    for (const WrongForm& c : kWrongForms) {
        SCOPED_TRACE(c.key);
        TempDir root;
        const std::string path = settingsPathIn(root);
        // Neighbours on both sides are still read.
        const bool isFps = std::string(c.key) == "fps";
        // When the key under test is fps or surround itself, msaa or smaa takes its place as
        // neighbour. Otherwise the file would hold the key twice, and with a good fps in front the
        // bad one would never be looked at.
        const bool isSurround = std::string(c.key) == "surround";
        writeFile(path, std::string("{") + (isFps ? "\"msaa\": 2" : "\"fps\": 120") + ", \"" +
                            c.key + "\": " + c.raw + ", " +
                            (isSurround ? "\"smaa\": false" : "\"surround\": true") + "}");
        // The two assignments below choose which member to set: the fps row expects msaa 2 and the
        // others fps 120, while the surround row expects smaa false and the others surround true.
        LauncherSettings expected;
        (isFps ? expected.msaa : expected.fps) = isFps ? 2 : 120;
        (isSurround ? expected.smaa : expected.surround) = !isSurround;
        EXPECT_EQ(loadSettings(path), expected);
    }
}

TEST(SaveSettings, NewFileGetsTheProcessDefaultPermissions)
{
    // Two masks, so that a fixed mode can't pass: 022 must give 0644 and 077 must give 0600. A
    // temporary file created as private and then renamed would fail the first.
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        TempDir root;
        const std::string path = settingsPathIn(root);
        makeDirs(root.path + "/private");
        const mode_t previous = umask(mask);
        // The result is kept and checked after the mask is restored. The mask belongs to the whole
        // process, and a failed ASSERT here would leave the test with it still changed.
        const bool saved = saveSettings(path, LauncherSettings{}).saved();
        umask(previous);
        ASSERT_TRUE(saved);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The 0777 drops the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
}

// A text and whether it may be written to the settings file.
struct StorableCase {
    const char* why;
    std::string text;
    bool storable;
};

// The rule is stricter than JSON, which allows DEL and C1 controls inside a string. A line feed or
// tab would need an escape that the string reader doesn't decode, so it couldn't be read back. The
// two rows at the upper end mark the exact limit: F4 8F BF BF passes and F4 90 80 80 doesn't.
const StorableCase kStorable[] = {
    {"empty", "", true},
    {"ASCII with quotes and backslashes", "/a/\"b\"\\c.iso", true},
    {"two-, three- and four-byte characters", "/\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE.iso", true},
    {"the last code point", "\xF4\x8F\xBF\xBF", true},
    {"a byte that starts nothing", "bad\xFF.iso", false},
    {"a lone continuation byte", "\x80.iso", false},
    {"a sequence cut short", "cut\xE2\x82", false},
    {"an overlong slash", "\xC0\xAF", false},
    {"a surrogate", "\xED\xA0\x80", false},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false},
    {"a line feed", "two\nlines.iso", false},
    {"a tab", "a\tb.iso", false},
    {"DEL", "del\x7F.iso", false},
    {"a C1 control", "c1\xC2\x85.iso", false},
};

TEST(StorableText, WellFormedUtf8WithoutControlCharacters)
{
    for (const StorableCase& c : kStorable) {
        EXPECT_EQ(isStorableText(c.text), c.storable) << c.why;
    }
}

TEST(SaveSettings, ATextJsonCannotHoldIsNotWrittenAndItsKeyKeepsItsValue)
{
    for (const StorableCase& c : kStorable) {
        if (c.storable) {
            continue;
        }
        SCOPED_TRACE(c.why);
        TempDir root;
        const std::string path = settingsPathIn(root);
        // Both keys start with a good value, so keeping the old one can be told apart from falling
        // back to the default.
        writeFile(path, "{\"game_source\": \"/games/old.iso\", \"sharpen\": \"low\"}");
        LauncherSettings settings;
        settings.gameSource = "/games/" + c.text;
        settings.sharpen = c.text;
        // A text that can't be stored doesn't make the save fail: its key is skipped and the rest
        // is written. Callers who want to report it have to ask isStorableText themselves.
        ASSERT_TRUE(saveSettings(path, settings).saved());
        EXPECT_TRUE(isStrictJsonFile(path)) << readFile(path);
        const LauncherSettings saved = loadSettings(path);
        EXPECT_EQ(saved.gameSource, "/games/old.iso");
        EXPECT_EQ(saved.sharpen, "low");
        // Without an entry to keep, none is written.
        std::remove(path.c_str());
        ASSERT_TRUE(saveSettings(path, settings).saved());
        EXPECT_TRUE(isStrictJsonFile(path)) << readFile(path);
        EXPECT_EQ(readFile(path).find("game_source"), std::string::npos);
    }
}

} // namespace

namespace {

// Returns the keys undecoded, in file order and with duplicates. It uses EXPECT because ASSERT
// can't be used in a function that returns a value, so after a failed scan it still returns
// whatever entries were found.
std::vector<std::string> keysOf(const std::string& text)
{
    std::vector<JsonField> fields;
    EXPECT_TRUE(scanJsonObject(text, fields));
    std::vector<std::string> keys;
    for (const JsonField& field : fields) {
        keys.push_back(field.key);
    }
    return keys;
}

// The fixtures that spell every key are checked against the launcher's own
// list of keys, so a key added to the settings shows up here at once.
TEST(SettingsFixtures, ListTheLaunchersKeysInItsOrder)
{
    // This order is also the one in which a new file is written, so reordering the launcher's keys
    // means updating both fixtures.
    const std::vector<std::string_view> table = storedSettingKeys();
    const std::vector<std::string> all = keysOf(fixture("written_from_nothing.expected.json"));
    EXPECT_EQ(all, std::vector<std::string>(table.begin(), table.end()));
    // Written from nothing with hit voices off and no disc: every key but
    // the two that are then left out.
    std::vector<std::string> shown;
    for (const std::string_view key : table) {
        if (key != "hitVoiceVolume" && key != "game_source") {
            shown.emplace_back(key);
        }
    }
    EXPECT_EQ(keysOf(fixture("every_value_changed.expected.json")), shown);
}

} // namespace
