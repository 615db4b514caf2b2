// Every text of the rows and tabs has its translation in every language,
// but the names and numbers that read the same everywhere; so a text added
// to the rows without its catalogue entries is found here, not on screen.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/language.h"
#include "settings/catalogue.h"

namespace {

// Technique, format and product names, numbers and ports.
const std::set<std::string> kLeftAlone = {
    "MSAA",    "SMAA", "480p", "720p",  "1080p", "1440p", "2160p",  "2x",      "4x",
    "8x",      "4:3",  "16:9", "16:10", "21:9",  "32:9",  "60 fps", "120 fps", "180 fps",
    "240 fps", "5.1",  "PNG",  "DDS",   "P1",    "P2",    "P3",     "P4",
};

void expectTranslated(const std::string& text)
{
    if (text.empty() || kLeftAlone.contains(text)) {
        return;
    }
    for (int32_t language = 1; language < kLanguageCount; ++language) {
        EXPECT_TRUE(hasTranslation(language, "", text))
            << "\"" << text << "\" in " << kLanguages[language].code;
    }
}

TEST(CatalogueLanguages, EveryRowAndTabTextIsTranslated)
{
    for (int32_t row = 0; row < kSettingRowCount; ++row) {
        const SettingDef& def = kSettingDefs[row];
        expectTranslated(def.label);
        expectTranslated(def.description);
        if (def.group != nullptr) {
            expectTranslated(def.group);
        }
        // The languages are named in their own words, never translated.
        if (row == displayLanguage) {
            expectTranslated(def.choices[0].text);
            continue;
        }
        if (!isActionRow(row)) {
            for (const Choice& choice : def.choices) {
                expectTranslated(choice.text);
            }
        }
    }
    for (const TabDef& tab : kTabDefs) {
        expectTranslated(tab.label);
        expectTranslated(tab.description);
    }
}

} // namespace
