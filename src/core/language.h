// The languages the launcher speaks, the lookup of a drawn text in the
// current one, and the words it builds from data (plurals, numbers,
// placeholders). The translations are constant tables made at build time
// from the catalogues in lang/ (one gettext .po file per language); English
// is the texts themselves, so it has no catalogue.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// How a language picks between a count's two forms.
enum class PluralRule : uint8_t {
    notOne,  // singular for 1 only
    aboveOne // singular for 0 and 1
};

struct LanguageInfo {
    const char* code;    // as the settings file stores it
    const char* ownName; // the language named in its own words
    PluralRule plural;
    const char* decimalPoint; // "1,2 GB"
    const char* thousands;    // "2.000"
};

// Every language, English first. A language is its index in this table.
// Adding one is its catalogue (lang/CODE.po) and its row here.
inline constexpr LanguageInfo kLanguages[] = {
    {"en", "English", PluralRule::notOne, ".", ","},
    {"de", "Deutsch", PluralRule::notOne, ",", "."},
    {"fr", "Français", PluralRule::aboveOne, ",", "\u00a0"},
    {"es", "Español", PluralRule::notOne, ",", "."},
    {"it", "Italiano", PluralRule::notOne, ",", "."},
    {"pt-BR", "Português (Brasil)", PluralRule::aboveOne, ",", "."},
};
inline constexpr int32_t kLanguageCount = static_cast<int32_t>(std::size(kLanguages));
inline constexpr int32_t kEnglish = 0;

// The language stored as `code` ("de", "pt-BR"), or -1.
constexpr int32_t languageWithCode(std::string_view code)
{
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        if (code == kLanguages[i].code) {
            return i;
        }
    }
    return -1;
}
// A language index brought into the table (anything else is English).
int32_t knownLanguage(int32_t language);

// The text drawn for `english` in `language`: its catalogue's translation,
// else the English text itself. `context` tells apart the meanings of one
// English text ("" for none); it matches the catalogue's msgctxt.
std::string_view translate(int32_t language, std::string_view context, std::string_view english);
inline std::string_view translate(int32_t language, std::string_view english)
{
    return translate(language, {}, english);
}
// The form of a counted text for `n`: `one` or `other` in English, the
// catalogue's matching form elsewhere.
std::string_view translatePlural(int32_t language, std::string_view context, std::string_view one,
                                 std::string_view other, int64_t n);
// Whether `language`'s catalogue has `english` (English has every text).
bool hasTranslation(int32_t language, std::string_view context, std::string_view english);

// Which of a count's two forms `language` uses for `n`: 0 the singular.
int32_t pluralIndex(int32_t language, int64_t n);
// `n` with the language's thousands separator ("2.000", "2 000").
std::string formatInteger(int32_t language, int64_t n);
// `value` with `decimals` digits after the language's decimal point
// ("1,2"), its whole part grouped as formatInteger does.
std::string formatDecimal(int32_t language, double value, int32_t decimals);

// A format text with named placeholders ("Disc: {name}") filled in. A
// placeholder with no value given stays as it is written.
using PlaceholderValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;
std::string fillPlaceholders(std::string_view format, PlaceholderValues values);

// Where the automatic choice looks, in this order: LANGUAGE (a colon
// list), LC_ALL, LC_MESSAGES, LANG, then the system's preferred locales.
struct LocaleSources {
    std::string_view languageList;
    std::string_view lcAll;
    std::string_view lcMessages;
    std::string_view lang;
    std::span<const std::string> preferred; // "de_AT", "pt_BR", ...
};
// The language a locale name such as "pt_BR.UTF-8" or "de_AT" asks for: an
// exact match of language and country first, then the language alone;
// -1 for none (also for C, POSIX and anything that is not a locale name).
int32_t languageForLocale(std::string_view locale);
// The first supported language of the sources, else English.
int32_t autoLanguage(const LocaleSources& sources);
// autoLanguage on this process's environment and SDL's preferred locales.
int32_t systemLanguage();

// A test's stand-in for the catalogues: when set, translate and
// translatePlural return what it returns (a text that lives as long as the
// hook is set). nullptr restores the catalogues.
using TranslationHook = std::string_view (*)(std::string_view context, std::string_view english);
void setTranslationHook(TranslationHook hook);
