// Saving beside another launcher on the same game: the file is read again
// at save, the keys this launcher changed take its values, and every other
// key keeps what the file holds then. A file nobody else touched is written
// exactly as a plain save writes it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "test_support.h"

namespace {

// Read at start: values a save normalises (fps 144, msaa 6), a key the
// launcher does not know, holding commas and brackets, and a height in
// quotes, which reads as 0.
const std::string kAtStart = "{\n"
                             "  \"fps\": 144,\n"
                             "  \"mod\": {\"list\": [\"a,b\", \"}\"]},\n"
                             "  \"msaa\": 6,\n"
                             "  \"height\": \"720\",\n"
                             "  \"hitVoiceVolume\": \"normal\"\n"
                             "}\n";

// What this launcher saves: its values differ from the file in fps, msaa,
// height and hitVoiceVolume, although it changed only what `changedKeys`
// of a case name.
LauncherSettings ours()
{
    LauncherSettings s;
    s.fps = 60;
    s.msaa = 4;
    s.height = 1080;
    s.hitVoiceVolume = "quiet";
    return s;
}

struct Root {
    TempDir dir;
    std::string path = dir.path + "/private/launcher.json";
    Root()
    {
        makeDirs(dir.path + "/private");
    }
};

std::string plainSave(const std::string& text)
{
    Root root;
    writeFile(root.path, text);
    EXPECT_TRUE(saveSettings(root.path, ours()).saved());
    return readFile(root.path);
}

std::vector<JsonField> scanned(const std::string& text)
{
    std::vector<JsonField> fields;
    EXPECT_TRUE(scanJsonObject(text, fields));
    return fields;
}

// The raw value text the file holds for `key`, "-" when it lacks the key.
std::string rawOf(const std::string& text, const std::string& key)
{
    const std::vector<JsonField> fields = scanned(text);
    const JsonField* field = findField(fields, key);
    return field != nullptr ? field->rawValue : "-";
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct MergeCase {
    const char* what;
    std::string atSave;                   // the file as another writer left it
    std::vector<std::string> changedKeys; // what this launcher changed
    // Key and raw value each of which the saved file must hold.
    std::vector<std::pair<std::string, std::string>> holds;
};

const MergeCase kMerges[] = {
    {"another launcher changed fps, this one msaa",
     replaced(kAtStart, "\"fps\": 144", "\"fps\": 120"),
     {"msaa"},
     {{"fps", "120"}, {"msaa", "4"}, {"mod", "{\"list\": [\"a,b\", \"}\"]}"}}},
    {"both changed fps: this later save wins",
     replaced(kAtStart, "\"fps\": 144", "\"fps\": 120"),
     {"fps"},
     {{"fps", "60"}}},
    {"a key changed elsewhere keeps its very bytes",
     replaced(kAtStart, "\"fps\": 144", "\"fps\": 1.2e2"),
     {},
     {{"fps", "1.2e2"}, {"msaa", "4"}}},
    {"a key removed elsewhere is written as from nothing",
     replaced(kAtStart, "  \"msaa\": 6,\n", ""),
     {},
     {{"msaa", "4"}, {"fps", "60"}}},
    {"a key added elsewhere that this launcher also has keeps the other's value",
     replaced(kAtStart, "\"fps\": 144,", "\"fps\": 144,\n  \"skipIntro\": true,"),
     {},
     {{"skipIntro", "true"}, {"fps", "60"}}},
    {"an unknown key changed elsewhere keeps the new text",
     replaced(kAtStart, "\"a,b\"", "\"c\""),
     {"fps"},
     {{"mod", "{\"list\": [\"c\", \"}\"]}"}, {"fps", "60"}}},
    {"a setting this launcher did not change and nobody else did is normalised as always",
     kAtStart,
     {},
     {{"fps", "60"}, {"msaa", "4"}, {"height", "1080"}, {"hitVoiceVolume", "\"quiet\""}}},
};

TEST(MergedSave, KeysThisLauncherDidNotChangeKeepWhatAnotherWroteMeanwhile)
{
    for (const MergeCase& c : kMerges) {
        SCOPED_TRACE(c.what);
        Root root;
        writeFile(root.path, c.atSave);
        const SettingsBase base{scanned(kAtStart), c.changedKeys};
        ASSERT_TRUE(saveSettings(root.path, ours(), &base).saved());
        const std::string saved = readFile(root.path);
        for (const auto& [key, raw] : c.holds) {
            EXPECT_EQ(rawOf(saved, key), raw) << key << " in\n" << saved;
        }
        // Every entry of the file keeps its place; the launcher's missing
        // keys follow them.
        const std::vector<JsonField> before = scanned(c.atSave);
        const std::vector<JsonField> after = scanned(saved);
        ASSERT_GE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].key, before[i].key) << i;
        }
        EXPECT_TRUE(isStrictJsonFile(root.path)) << saved;
    }
}

TEST(MergedSave, AFileNobodyElseTouchedIsWrittenByteForByteAsAPlainSave)
{
    // Whatever this launcher changed, an untouched file comes out as the
    // save without a base makes it, the normalised values included.
    for (const std::vector<std::string>& changed :
         {std::vector<std::string>{}, std::vector<std::string>{"fps", "msaa"}}) {
        for (const std::string& start : {kAtStart, std::string("{}"), std::string()}) {
            Root root;
            if (!start.empty()) {
                writeFile(root.path, start);
            }
            const SettingsBase base{start.empty() ? std::vector<JsonField>{} : scanned(start),
                                    changed};
            ASSERT_TRUE(saveSettings(root.path, ours(), &base).saved());
            const std::string plain = start.empty() ? [] {
                Root none;
                EXPECT_TRUE(saveSettings(none.path, ours()).saved());
                return readFile(none.path);
            }()
                                                    : plainSave(start);
            EXPECT_EQ(readFile(root.path), plain) << "from \"" << start << "\"";
        }
    }
}

// What another writer may have put at the settings path since it was read.
struct ReplacedCase {
    const char* what;
    std::function<void(const Root&)> make;
};

const ReplacedCase kReplaced[] = {
    {"a file cut off in the middle",
     [](const Root& r) { writeFile(r.path, kAtStart.substr(0, 30)); }},
    {"a directory",
     [](const Root& r) {
         unlink(r.path.c_str());
         mkdir(r.path.c_str(), 0755);
     }},
    {"a FIFO",
     [](const Root& r) {
         unlink(r.path.c_str());
         mkfifo(r.path.c_str(), 0644);
     }},
    {"a link to a file that is no object",
     [](const Root& r) {
         writeFile(r.dir.path + "/notes.txt", "not settings\n");
         unlink(r.path.c_str());
         symlink((r.dir.path + "/notes.txt").c_str(), r.path.c_str());
     }},
};

TEST(MergedSave, AFileThatBecameUnusableMeanwhileIsNeverWrittenThrough)
{
    for (const ReplacedCase& c : kReplaced) {
        SCOPED_TRACE(c.what);
        Root root;
        writeFile(root.path, kAtStart);
        c.make(root);
        struct stat before {};
        ASSERT_EQ(lstat(root.path.c_str(), &before), 0);
        const std::string notes =
            fileExists(root.dir.path + "/notes.txt") ? readFile(root.dir.path + "/notes.txt") : "";

        const SettingsBase base{scanned(kAtStart), {"fps"}};
        const SettingsSave save = saveSettings(root.path, ours(), &base);
        ASSERT_FALSE(save.saved());
        EXPECT_TRUE(save.unreadable) << "what is there was read, not written over";
        EXPECT_NE(save.failure->reason, "");

        struct stat after {};
        ASSERT_EQ(lstat(root.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (!notes.empty()) {
            EXPECT_EQ(readFile(root.dir.path + "/notes.txt"), notes);
        }
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(readFile(root.path), kAtStart.substr(0, 30));
        }
        EXPECT_FALSE(fileExists(root.path + ".tmp"));
    }
}

} // namespace
