// The settings file's "language" key through a whole run: read, shown as
// the Language row's choice, maybe changed by the player, saved. A file
// gains the key only when the player changes the row, and a value this
// launcher does not know stays byte for byte until then.
#include <gtest/gtest.h>

#include <string>

#include "core/launcher.h"
#include "settings/catalogue.h"
#include "settings/choices.h"
#include "settings/settings_file.h"
#include "test_support.h"

namespace {

struct LanguageKeyCase {
    const char* why;
    const char* stored;   // the key's value text in the file, nullptr for no key
    int32_t shownChoice;  // 0 Auto, then the languages in their table's order
    int32_t pickedChoice; // what the player leaves the row on (-1: untouched)
    const char* saved;    // the value text after the save, nullptr for no key
};

// clang-format off
const LanguageKeyCase kCases[] = {
    {"missing is Auto and stays missing", nullptr, 0, -1, nullptr},
    {"auto", "\"auto\"", 0, -1, "\"auto\""},
    {"en", "\"en\"", 1, -1, "\"en\""},
    {"de", "\"de\"", 2, -1, "\"de\""},
    {"fr", "\"fr\"", 3, -1, "\"fr\""},
    {"es", "\"es\"", 4, -1, "\"es\""},
    {"it", "\"it\"", 5, -1, "\"it\""},
    {"pt-BR", "\"pt-BR\"", 6, -1, "\"pt-BR\""},
    {"unknown code kept as written", "\"kl\\u0069ngon\"", 0, -1, "\"kl\\u0069ngon\""},
    {"another spelling of a code kept", "\"pt_BR\"", 0, -1, "\"pt_BR\""},
    {"not a text kept", "[7, \"de\"]", 0, -1, "[7, \"de\"]"},
    {"missing, changed to German", nullptr, 0, 2, "\"de\""},
    {"unknown, changed to French", "\"klingon\"", 0, 3, "\"fr\""},
    {"German, changed to Auto", "\"de\"", 2, 0, "\"auto\""},
    {"Auto, changed to Brazilian Portuguese", "\"auto\"", 0, 6, "\"pt-BR\""},
    {"stepped away and back: unchanged", "\"klingon\"", 0, 0, "\"klingon\""},
};
// clang-format on

TEST(LanguageKey, ReadShownChangedAndSaved)
{
    for (const LanguageKeyCase& c : kCases) {
        SCOPED_TRACE(c.why);
        TempDir root;
        makeDirs(root.path + "/private");
        const std::string path = settingsFilePath(root.path);
        std::string text = "{\n  \"fps\": 120";
        if (c.stored != nullptr) {
            text += ",\n  \"language\": " + std::string(c.stored);
        }
        text += "\n}\n";
        writeFile(path, text);

        const SettingsLoad load = loadSettingsFile(path);
        ASSERT_FALSE(load.failure) << load.failure->reason;
        Launcher launcher;
        initDefaultChoices(launcher, 1080);
        choicesFromSettings(launcher, load.settings);
        EXPECT_EQ(launcher.choices[displayLanguage], c.shownChoice);
        if (c.pickedChoice >= 0) {
            launcher.choices[displayLanguage] = c.pickedChoice;
        }
        LauncherSettings settings = load.settings;
        settingsFromChoices(launcher, settings, load.settings, kQuit,
                            launcher.choices[aspectRatio]);
        const SettingsSave save = saveSettings(path, settings);
        ASSERT_TRUE(save.saved()) << save.failure->reason;

        std::vector<JsonField> fields;
        ASSERT_TRUE(scanJsonObject(readFile(path), fields));
        const JsonField* saved = findField(fields, "language");
        if (c.saved == nullptr) {
            EXPECT_EQ(saved, nullptr) << saved->rawValue;
        } else {
            ASSERT_NE(saved, nullptr);
            EXPECT_EQ(saved->rawValue, c.saved);
        }
    }
}

// The row's choice decides the drawn language; Auto draws what the system
// asked for.
TEST(LanguageKey, TheChoiceIsTheDrawnLanguage)
{
    Launcher launcher;
    initDefaultChoices(launcher, 1080);
    launcher.autoLanguage = languageWithCode("it");
    launcher.choices[displayLanguage] = 0;
    EXPECT_EQ(drawnLanguage(launcher), languageWithCode("it"));
    EXPECT_EQ(shownChoiceText(launcher, displayLanguage, 0), "Auto (Italiano)");
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        launcher.choices[displayLanguage] = i + 1;
        EXPECT_EQ(drawnLanguage(launcher), i);
        EXPECT_EQ(shownChoiceText(launcher, displayLanguage, i + 1), kLanguages[i].ownName);
        EXPECT_STREQ(choiceKey(displayLanguage, i + 1), kLanguages[i].code);
    }
    launcher.choices[displayLanguage] = 3;
    EXPECT_EQ(shownText(launcher, "Resolution"), "Résolution");
    EXPECT_EQ(shownChoiceText(launcher, msaa, 0), "Désactivé");
}

} // namespace
