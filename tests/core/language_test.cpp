// The language lookup: which language the environment asks for, the
// catalogue lookup, and the words built from data in each language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue_tables.h"
#include "core/language.h"

namespace {

// Turns a language code into its index. A code with no language only records a failed check here,
// and the negative index still goes back to the caller, so the test runs on and the message names
// the code.
int32_t lang(const char* code)
{
    const int32_t found = languageWithCode(code);
    EXPECT_GE(found, 0) << code;
    return found;
}

struct LocaleCase {
    const char* locale;
    const char* code; // nullptr: no language
};

TEST(LanguageForLocale, ExactMatchFirstThenTheLanguageAlone)
{
    // The region counts only while it has a match of its own: "pt_PT" finds none and falls back to
    // the language alone, which is "pt-BR" here. That fallback is no plain prefix cut, since
    // "de_DE_extra_parts" begins like a supported locale and still gets no language. The encoding
    // after the dot and the modifier after the @ play no part in the match, and neither does
    // letter case.
    const LocaleCase cases[] = {
        {"pt_BR.UTF-8", "pt-BR"}, {"pt_BR", "pt-BR"},
        {"pt-BR", "pt-BR"},       {"pt_PT.UTF-8", "pt-BR"},
        {"pt", "pt-BR"},          {"de_DE.UTF-8", "de"},
        {"de_AT", "de"},          {"de_CH.utf8@euro", "de"},
        {"fr_CA", "fr"},          {"FR_fr", "fr"},
        {"es_MX.UTF-8", "es"},    {"it_IT@euro", "it"},
        {"en_GB.UTF-8", "en"},    {"en", "en"},
        {"ja_JP.UTF-8", nullptr}, {"nl_NL", nullptr},
        {"C", nullptr},           {"C.UTF-8", nullptr},
        {"POSIX", nullptr},       {"", nullptr},
        {"d", nullptr},           {"de_DE_extra_parts", nullptr},
        {"../../de", nullptr},    {"de\x01", nullptr},
        {"d\xc3\xa9", nullptr},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        // No language has to be exactly -1; another negative number would fail the case.
        EXPECT_EQ(languageForLocale(c.locale), c.code != nullptr ? lang(c.code) : -1);
    }
}

// An empty string stands for a variable that is not set. The member named lang hides the helper
// function only inside this struct, so the test below can still call lang(c.code).
struct SourcesCase {
    const char* why;
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> preferred;
    const char* code;
};

TEST(AutoLanguage, FollowsTheEnvironmentInGettextsOrder)
{
    // Only LANGUAGE is a list. In "nl:ja_JP:pt_BR:de" the first two entries have no catalogue,
    // pt_BR is taken and de is not reached. The other variables hold one locale each, and one that
    // names C, POSIX or an unsupported language passes the choice on to the next source instead of
    // ending the search in English.
    const SourcesCase cases[] = {
        {"nothing set", "", "", "", "", {}, "en"},
        {"LANG alone", "", "", "", "de_DE.UTF-8", {}, "de"},
        {"LC_MESSAGES before LANG", "", "", "fr_FR.UTF-8", "de_DE.UTF-8", {}, "fr"},
        {"LC_ALL before LC_MESSAGES", "", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", {}, "es"},
        {"LANGUAGE before all", "it", "es_ES.UTF-8", "fr_FR", "de_DE", {}, "it"},
        {"LANGUAGE's first entry", "fr:de", "", "", "", {}, "fr"},
        {"LANGUAGE's first supported entry", "nl:ja_JP:pt_BR:de", "", "", "", {}, "pt-BR"},
        {"empty LANGUAGE entries skipped", "::de", "", "", "", {}, "de"},
        {"LANGUAGE unsupported: the next variable", "nl", "", "", "es_MX", {}, "es"},
        {"C skipped", "", "C", "", "it_IT.UTF-8", {}, "it"},
        {"POSIX skipped", "", "", "POSIX", "fr_CA", {}, "fr"},
        {"C.UTF-8 skipped", "", "C.UTF-8", "", "de_AT", {}, "de"},
        {"unsupported variable skipped", "", "ja_JP.UTF-8", "", "de_DE", {}, "de"},
        {"then the system's locales", "", "C", "", "", {"nl_NL", "es_ES"}, "es"},
        {"the environment before the system", "", "", "", "fr_FR", {"de_DE"}, "fr"},
        {"nothing supported: English", "nl", "ja_JP", "C", "POSIX", {"zh_CN"}, "en"},
    };
    for (const SourcesCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The sources are filled by position: LANGUAGE, LC_ALL, LC_MESSAGES, LANG, then the
        // system's list. Two swapped texts would still compile, and only the cases about
        // precedence would show it.
        const LocaleSources sources{c.language, c.lcAll, c.lcMessages, c.lang, c.preferred};
        EXPECT_EQ(autoLanguage(sources), lang(c.code));
    }
}

TEST(AutoLanguage, HostileValuesFallBackToEnglish)
{
    const std::string longValue(10 * 1024, 'd');
    // Starts like a German locale, so it shows that an oversized region is not dropped to leave a
    // plain "de".
    const std::string longLocale = "de_" + std::string(10 * 1024, 'X') + ".UTF-8";
    const std::string longList = std::string(10 * 1024, ':');
    const std::string notUtf8 = "\xff\xfe\xc3(de_DE";
    const std::string controls = "de\n_DE\x1b[31m\x7f";
    // The explicit length of 5 keeps the NUL and the two letters behind it. Without it the string
    // would end at "de", which is a supported language, and the case would expect the wrong
    // answer.
    const std::string withNul = std::string("de\0DE", 5);
    for (const std::string& value : {longValue, longLocale, longList, notUtf8, controls, withNul}) {
        // The same value goes into all four variables and the system's list stays empty, so no
        // other source can supply a language and hide that a bad value was accepted.
        const LocaleSources sources{value, value, value, value, {}};
        EXPECT_EQ(autoLanguage(sources), kEnglish) << value.substr(0, 20);
    }
}

TEST(Translate, EnglishIsTheTextItselfAndOthersTheirCatalogues)
{
    const std::string_view english = "Resolution";
    // Compares the addresses, not the characters: for English the view that went in comes back,
    // with no copy made. The result therefore lives only as long as the caller's text.
    EXPECT_EQ(translate(kEnglish, english).data(), english.data());
    EXPECT_EQ(translate(lang("de"), english), "Auflösung");
    EXPECT_EQ(translate(lang("pt-BR"), english), "Resolução");
    // A context tells one English word's meanings apart.
    EXPECT_EQ(translate(lang("de"), "Play"), "Abspielen");
    // With three arguments the context comes before the English text. The same word without a
    // context is a different key, with a translation of its own.
    EXPECT_EQ(translate(lang("de"), "hint", "Play"), "Spielen");
    // A text no catalogue has is drawn in English.
    EXPECT_EQ(translate(lang("fr"), "VALDREMOSCRIX"), "VALDREMOSCRIX");
    // translate gives the same text for a missing entry as for an entry equal to its English, so
    // hasTranslation is what tells the two apart.
    EXPECT_FALSE(hasTranslation(lang("fr"), "", "VALDREMOSCRIX"));
    // An index below the range and the first one past its end both give the English text back, so
    // neither may be used to reach into a table.
    EXPECT_EQ(translate(-5, english), english);
    EXPECT_EQ(translate(kLanguageCount, english), english);
}

TEST(Translate, EveryLanguageHasItsCatalogue)
{
    // Index 0 is left out. One probe text shows that a catalogue is reachable under its index, not
    // that it is complete.
    for (int32_t i = 1; i < kLanguageCount; ++i) {
        EXPECT_TRUE(hasTranslation(i, "", "Resolution")) << kLanguages[i].code;
    }
}

// Whether `table` holds an entry of exactly this context and English.
bool holdsKey(const CatalogueTable& table, std::string_view context, std::string_view english)
{
    // A plain scan that compares whole texts and does not go through the lookup under test, so its
    // result can serve as the expected answer for hasTranslation.
    for (size_t e = 0; e < table.count; ++e) {
        if (context == table.entries[e].context && english == table.entries[e].english) {
            return true;
        }
    }
    return false;
}

TEST(Translate, EveryEntryIsFoundByItsWholeKeyAlone)
{
    for (size_t t = 0; t < kCatalogueTableCount; ++t) {
        const CatalogueTable& table = kCatalogueTables[t];
        const int32_t language = lang(table.code);
        for (size_t e = 0; e < table.count; ++e) {
            const CatalogueEntry& entry = table.entries[e];
            const std::string english = entry.english;
            EXPECT_EQ(translate(language, entry.context, english), entry.text)
                << table.code << ": " << english;
            // A longer or shorter text, or another context, is found only
            // where it is a key of its own.
            const std::string context = entry.context;
            const std::string longer = english + "\x01";
            // Cuts the last byte, which may split a UTF-8 character; that does no harm, as keys
            // are compared as bytes. With an empty text, size() - 1 wraps to the largest size_t
            // and substr returns the text unchanged, still empty.
            const std::string shorter = english.substr(0, english.size() - 1);
            const std::string otherContext = context + "\x01";
            // The near misses are checked against holdsKey and not against false, because one may
            // be a real key: in a table with both "Discs" and "Disc", cutting the first gives the
            // second, which must be found.
            EXPECT_EQ(hasTranslation(language, context, longer), holdsKey(table, context, longer))
                << table.code << ": " << english;
            EXPECT_EQ(hasTranslation(language, context, shorter), holdsKey(table, context, shorter))
                << table.code << ": " << english;
            EXPECT_EQ(hasTranslation(language, otherContext, english),
                      holdsKey(table, otherContext, english))
                << table.code << ": " << english;
        }
    }
}

struct PluralCase {
    const char* code;
    int64_t n;
    int32_t form;
};

TEST(Plurals, TwoRules)
{
    // Form 0 is the singular and form 1 the plural. English, German, Spanish and Italian use the
    // singular for 1 alone, while French and Brazilian Portuguese use it for 0 as well. The two
    // rules also part at -1: French takes form 0, English form 1.
    const PluralCase cases[] = {
        {"en", 0, 1},    {"en", 1, 0},    {"en", 2, 1},  {"de", 0, 1},    {"de", 1, 0},
        {"de", 2, 1},    {"es", 0, 1},    {"es", 1, 0},  {"it", 0, 1},    {"it", 11, 1},
        {"fr", 0, 0},    {"fr", 1, 0},    {"fr", 2, 1},  {"fr", 1000, 1}, {"pt-BR", 0, 0},
        {"pt-BR", 1, 0}, {"pt-BR", 2, 1}, {"fr", -1, 0}, {"en", -1, 1},
    };
    for (const PluralCase& c : cases) {
        EXPECT_EQ(pluralIndex(lang(c.code), c.n), c.form) << c.code << " " << c.n;
    }
}

TEST(Plurals, EnglishFormsWithoutACatalogueEntry)
{
    // Only the form is chosen here; {n} stays in the text for a later fill.
    EXPECT_EQ(translatePlural(kEnglish, "", "{n} line", "{n} lines", 1), "{n} line");
    EXPECT_EQ(translatePlural(kEnglish, "", "{n} line", "{n} lines", 0), "{n} lines");
    // French counts 0 as singular, but a text it has no entry for keeps
    // English's forms, chosen by French's rule.
    EXPECT_EQ(translatePlural(lang("fr"), "", "{n} line", "{n} lines", 0), "{n} line");
}

struct NumberCase {
    const char* code;
    int64_t integer;
    const char* grouped;
    double value;
    const char* decimal;
};

TEST(Numbers, EachLanguagesForm)
{
    const NumberCase cases[] = {
        {"en", 2000, "2,000", 1.26, "1.3"},
        {"de", 2000, "2.000", 1.2, "1,2"},
        {"es", 2000, "2.000", 1.2, "1,2"},
        {"it", 2000, "2.000", 1.2, "1,2"},
        {"pt-BR", 2000, "2.000", 1.2, "1,2"},
        {"fr", 2000, "2\u00a0000", 1.2, "1,2"},
        {"de", 999, "999", 0.04, "0,0"},
        {"de", 1234567, "1.234.567", 1234.56, "1.234,6"},
        {"fr", 1234567, "1\u00a0234\u00a0567", 1234.56, "1\u00a0234,6"},
        {"de", -2000, "-2.000", -1.2, "-1,2"},
        {"de", 0, "0", -0.01, "0,0"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.grouped);
        EXPECT_EQ(formatInteger(lang(c.code), c.integer), c.grouped);
        EXPECT_EQ(formatDecimal(lang(c.code), c.value, 1), c.decimal);
    }
    // The magnitude of INT64_MIN does not fit in int64_t, so a formatter that simply negates the
    // number first would overflow.
    EXPECT_EQ(formatInteger(lang("de"), INT64_MIN), "-9.223.372.036.854.775.808");
    // With no decimals asked for, the decimal mark goes too.
    EXPECT_EQ(formatDecimal(lang("de"), 3.0, 0), "3");
}

TEST(Placeholders, PlacedWhereEachLanguageWritesThem)
{
    EXPECT_EQ(fillPlaceholders("v{version} available", {{"version", "1.2"}}), "v1.2 available");
    // Values are matched by name, not by position: b is given first but written second, and a
    // fills both of its places.
    EXPECT_EQ(fillPlaceholders("{a} then {b}, {a}", {{"b", "2"}, {"a", "1"}}), "1 then 2, 1");
    // What is not a placeholder with a value stays as written.
    EXPECT_EQ(fillPlaceholders("{missing} {", {{"a", "1"}}), "{missing} {");
    // A value is put in as it is, never read for placeholders itself.
    EXPECT_EQ(fillPlaceholders("Disc: {name}", {{"name", "{name}.iso"}}), "Disc: {name}.iso");
}

// A test's stand-in replaces every catalogue while it is set.
std::string_view bracketed(std::string_view, std::string_view english)
{
    // An empty answer means the hook has no text of its own, and translate goes on to the
    // catalogue. The "Lighting" check below relies on this.
    return english == "Resolution" ? "[Resolution]" : "";
}

TEST(Translate, HookStandsInForTheCatalogues)
{
    setTranslationHook(bracketed);
    // The hook is asked for English too, which otherwise has its text handed straight back.
    EXPECT_EQ(translate(kEnglish, "Resolution"), "[Resolution]");
    EXPECT_EQ(translate(lang("de"), "Lighting"), "Beleuchtung");
    // The hook outlives the test unless it is cleared, and later lookups in the same program would
    // go through it. The checks before this are EXPECT, not ASSERT, so a failed one does not
    // return early and skip the reset.
    setTranslationHook(nullptr);
    EXPECT_EQ(translate(kEnglish, "Resolution"), "Resolution");
}

} // namespace
