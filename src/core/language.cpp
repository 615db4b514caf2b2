/*
 * Looks up interface texts by language, words counts and numbers the way a language writes them,
 * and picks a starting language from the environment. A text lookup asks the hook first, then the
 * language's catalogue through a hash index built on first use, and falls back to the English it
 * was given. Number and plural functions take their rules from the kLanguages row, with an unknown
 * index read as English. The locale part splits names into language and country and tries the
 * sources in order until one matches. The hook pointer, the table list and the indexes are the
 * state that outlives a call.
 */
#include "core/language.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/catalogue_tables.h"

namespace {

// Relaxed order is enough because the pointer is the whole message: no other data is published
// along with it.
std::atomic<TranslationHook> gHook{nullptr};

// Each language's table of the build's catalogues, found once by code;
// English and a language without a catalogue have none.
const CatalogueTable* tableOf(int32_t language)
{
    static const std::array<const CatalogueTable*, kLanguageCount> tables = [] {
        std::array<const CatalogueTable*, kLanguageCount> found{};
        // Starts at 1 because row 0 is English; its pointer stays null, as does that of a language
        // whose code matches no table.
        for (int32_t i = 1; i < kLanguageCount; ++i) {
            for (size_t t = 0; t < kCatalogueTableCount; ++t) {
                if (std::strcmp(kCatalogueTables[t].code, kLanguages[i].code) == 0) {
                    found[i] = &kCatalogueTables[t];
                }
            }
        }
        return found;
    }();
    // The range test comes before the array access, so a negative or too large index gives
    // nullptr, just as English does.
    return language > 0 && language < kLanguageCount ? tables[language] : nullptr;
}

// FNV-1a over the context, a separator no text holds, and the English.
uint32_t keyHash(std::string_view context, std::string_view english)
{
    uint32_t hash = 2166136261u;
    const auto add = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            // The cast keeps the hash the same whether char is signed or not; a signed byte of a
            // UTF-8 letter would otherwise be sign-extended into the upper bits.
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
    };
    add(context);
    // Without the separator, context "ab" with text "c" and context "a" with text "bc" would hash
    // alike.
    hash = (hash ^ 0x04u) * 16777619u;
    add(english);
    return hash;
}

// Whether the text `text` of a table is exactly `wanted`.
bool sameText(const char* text, std::string_view wanted)
{
    // An empty view may have no data at all, which memcmp must not see.
    return strnlen(text, wanted.size() + 1) == wanted.size() &&
           (wanted.empty() || std::memcmp(text, wanted.data(), wanted.size()) == 0);
}

// A language's table indexed by the hash of its keys, open addressing at
// most half full: a paint looks up a few hundred texts a frame, each then
// in a step or two instead of a binary search of string comparisons.
struct EntryIndex {
    // Parallel to slots: the full hash of the entry held there, so a probe can pass over most
    // other keys without touching their strings.
    std::vector<uint32_t> hashes;
    std::vector<uint32_t> slots; // an entry's position + 1; 0 is free
};

// Builds the index by linear probing. The size is a power of two, so that masking can replace a
// modulo, and at least twice the entry count: 100 entries double 16 up to 256. The free slots this
// leaves are what ends every probe, here and in findEntry.
EntryIndex indexTable(const CatalogueTable& table)
{
    size_t size = 16;
    while (size < 2 * table.count) {
        size *= 2;
    }
    EntryIndex index{std::vector<uint32_t>(size), std::vector<uint32_t>(size)};
    for (size_t e = 0; e < table.count; ++e) {
        const uint32_t hash = keyHash(table.entries[e].context, table.entries[e].english);
        size_t slot = hash & (size - 1);
        // If a key occurs twice, both copies start at the same slot and the earlier entry lands
        // first on the probe path, so it is the one a lookup finds.
        while (index.slots[slot] != 0) {
            slot = (slot + 1) & (size - 1);
        }
        index.hashes[slot] = hash;
        index.slots[slot] = static_cast<uint32_t>(e + 1);
    }
    return index;
}

// Made at a language's first lookup, once, whichever thread asks.
const EntryIndex& indexOf(int32_t language, const CatalogueTable& table)
{
    // `language` must already be in range; findEntry ensures it by getting a table from tableOf
    // first. Threads asking at the same moment wait in call_once until the index is complete, and
    // since it isn't changed afterwards, reading it needs no lock.
    static std::array<EntryIndex, kLanguageCount> indexes;
    static std::array<std::once_flag, kLanguageCount> made;
    std::call_once(made[language], [&] { indexes[language] = indexTable(table); });
    return indexes[language];
}

// Walks the same probe path that indexTable used to place entries. Reaching a free slot proves the
// key absent, because insertion would have taken that slot.
const CatalogueEntry* findEntry(int32_t language, std::string_view context,
                                std::string_view english)
{
    const CatalogueTable* table = tableOf(language);
    if (table == nullptr) {
        return nullptr;
    }
    const EntryIndex& index = indexOf(language, *table);
    const uint32_t hash = keyHash(context, english);
    const size_t mask = index.slots.size() - 1;
    for (size_t slot = hash & mask; index.slots[slot] != 0; slot = (slot + 1) & mask) {
        const CatalogueEntry& entry = table->entries[index.slots[slot] - 1];
        // The hash test is a cheap filter; the two string comparisons decide, since different keys
        // can share a hash.
        if (index.hashes[slot] == hash && sameText(entry.context, context) &&
            sameText(entry.english, english)) {
            return &entry;
        }
    }
    return nullptr;
}

char lowerAscii(char c)
{
    // Written out rather than using tolower, whose result depends on the C locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The letters of a locale name's language ("pt") and country ("br"),
// lower case; false when `locale` is not of the form ll[_CC][.charset][@mod]
// (CC also after a '-', as SDL and the settings file write it).
bool splitLocale(std::string_view locale, std::string& language, std::string& country)
{
    // No real locale name is this long; a longer value is not one.
    constexpr size_t kLongestLocale = 64;
    if (locale.empty() || locale.size() > kLongestLocale) {
        return false;
    }
    // With no '.' or '@' this is npos and the whole value is the name. "pt_BR.UTF-8" gives the
    // name "pt_BR", then "pt" and "BR", stored as "pt" and "br".
    size_t end = locale.find_first_of(".@");
    const std::string_view name = locale.substr(0, end);
    const size_t sep = name.find_first_of("_-");
    const std::string_view lang = name.substr(0, sep);
    const std::string_view land = sep == std::string_view::npos ? "" : name.substr(sep + 1);
    // The length limits turn away "C" and "POSIX", and also names with a script part: "zh_Hans_CN"
    // leaves "Hans_CN" as the country. An empty country is accepted.
    if (lang.size() < 2 || lang.size() > 3 || land.size() > 3) {
        return false;
    }
    language.clear();
    country.clear();
    for (const char c : lang) {
        if (!isAsciiLetter(c)) {
            return false;
        }
        language += lowerAscii(c);
    }
    for (const char c : land) {
        // Digits are allowed for numeric regions such as "es_419". A false return from here on can
        // leave the outputs partly filled, so callers must not use them then.
        if (!isAsciiLetter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
        country += lowerAscii(c);
    }
    return true;
}

// A language code of the table split as a locale name is ("pt-BR").
bool codeIs(const char* code, std::string_view language, std::string_view country)
{
    std::string codeLanguage;
    std::string codeCountry;
    return splitLocale(code, codeLanguage, codeCountry) && codeLanguage == language &&
           codeCountry == country;
}

std::string_view hooked(std::string_view context, std::string_view english)
{
    // Read once into a local, so that the pointer tested and the pointer called are the same even
    // if another thread changes the hook in between.
    const TranslationHook hook = gHook.load(std::memory_order_relaxed);
    return hook != nullptr ? hook(context, english) : std::string_view{};
}

} // namespace

int32_t knownLanguage(int32_t language)
{
    return language >= 0 && language < kLanguageCount ? language : kEnglish;
}

// The result is a view that owns nothing. On a miss it is the caller's own `english`, which must
// therefore outlive the use of the result.
std::string_view translate(int32_t language, std::string_view context, std::string_view english)
{
    if (const std::string_view text = hooked(context, english); !text.empty()) {
        return text;
    }
    const CatalogueEntry* entry = findEntry(language, context, english);
    return entry != nullptr ? std::string_view(entry->text) : english;
}

std::string_view translatePlural(int32_t language, std::string_view context, std::string_view one,
                                 std::string_view other, int64_t n)
{
    // The language's own rule picks the form, and the hook is then asked with that form's English.
    // The catalogue, in contrast, is searched by `one` alone, whatever `n` is.
    const bool singular = pluralIndex(language, n) == 0;
    if (const std::string_view text = hooked(context, singular ? one : other); !text.empty()) {
        return text;
    }
    const CatalogueEntry* entry = findEntry(language, context, one);
    if (entry == nullptr || entry->textPlural == nullptr) {
        return singular ? one : other;
    }
    return singular ? entry->text : entry->textPlural;
}

bool hasTranslation(int32_t language, std::string_view context, std::string_view english)
{
    // The hook is not asked, so the answer describes the catalogues even while a hook is set.
    return language == kEnglish || findEntry(language, context, english) != nullptr;
}

int32_t pluralIndex(int32_t language, int64_t n)
{
    // For 0 the result is 0 under aboveOne (French) and 1 under notOne (German); for 1 both give
    // 0.
    switch (kLanguages[knownLanguage(language)].plural) {
    case PluralRule::aboveOne:
        return n > 1 ? 1 : 0;
    case PluralRule::notOne:
        break;
    }
    return n != 1 ? 1 : 0;
}

namespace {

// The digits of a whole number with `separator` between each group of three.
std::string groupDigits(std::string_view digits, std::string_view separator)
{
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come, so groups line up from the right: "1234567" gets a
        // separator before the 2 (6 left) and the 5 (3 left). The i > 0 test keeps "123" from
        // starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += separator;
        }
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

std::string formatInteger(int32_t language, int64_t n)
{
    const LanguageInfo& info = kLanguages[knownLanguage(language)];
    // The magnitude as unsigned, so the most negative number has one too.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    // The sign is added after grouping; counted as a digit, it would turn "-123" into "-,123".
    const std::string grouped = groupDigits(std::to_string(magnitude), info.thousands);
    return n < 0 ? "-" + grouped : grouped;
}

std::string formatDecimal(int32_t language, double value, int32_t decimals)
{
    const LanguageInfo& info = kLanguages[knownLanguage(language)];
    if (!std::isfinite(value)) {
        return "?";
    }
    // The largest double has 309 whole digits; with the point, at most 9 decimals and the
    // terminator that is 320 bytes. The clamp on `decimals` is what keeps this bound.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 9), std::fabs(value));
    const std::string_view text(buffer);
    const size_t point = text.find('.');
    // The sign is decided on the rounded digits: -0.04 with one decimal prints as "0.0" and gets
    // no minus, while -0.06 becomes "-0.1".
    std::string out =
        std::signbit(value) && text.find_first_not_of("0.") != std::string::npos ? "-" : "";
    out += groupDigits(text.substr(0, point), info.thousands);
    // With 0 decimals there is no point and the text is all whole digits. In German, 1234.5 with
    // one decimal becomes "1.234,5".
    if (point != std::string_view::npos) {
        out += info.decimalPoint;
        out += text.substr(point + 1);
    }
    return out;
}

std::string fillPlaceholders(std::string_view format, PlaceholderValues values)
{
    std::string out;
    size_t pos = 0;
    while (pos < format.size()) {
        const size_t open = format.find('{', pos);
        // A missing '{' makes `close` npos too, so one test covers both cases; the text from `pos`
        // on, an unclosed brace included, is then copied after the loop.
        const size_t close = open == std::string_view::npos ? open : format.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        out += format.substr(pos, open - pos);
        const std::string_view name = format.substr(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(),
                                        [&](const auto& v) { return v.first == name; });
        // Inserted values are not scanned again, so braces inside a value stay as they are. If a
        // name is given twice, the first pair wins.
        out += value != values.end() ? value->second : format.substr(open, close - open + 1);
        pos = close + 1;
    }
    out += format.substr(pos);
    return out;
}

int32_t languageForLocale(std::string_view locale)
{
    std::string language;
    std::string country;
    if (!splitLocale(locale, language, country)) {
        return -1;
    }
    // The exact pass must finish before the looser one starts, or an earlier row with the same
    // language would hide a later exact match. "de_AT" matches no row exactly and ends at "de";
    // "pt_PT" ends at "pt-BR".
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        if (codeIs(kLanguages[i].code, language, country)) {
            return i;
        }
    }
    // The language alone: the first of the table that speaks it.
    for (int32_t i = 0; i < kLanguageCount; ++i) {
        std::string codeLanguage;
        std::string codeCountry;
        if (splitLocale(kLanguages[i].code, codeLanguage, codeCountry) &&
            codeLanguage == language) {
            return i;
        }
    }
    return -1;
}

int32_t autoLanguage(const LocaleSources& sources)
{
    std::string_view list = sources.languageList;
    // An empty element, as in "ja::de", is not a locale name and is passed over. A source naming
    // no supported language doesn't stop the search, here or below.
    while (!list.empty()) {
        const size_t colon = list.find(':');
        if (const int32_t found = languageForLocale(list.substr(0, colon)); found >= 0) {
            return found;
        }
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    for (const std::string_view value : {sources.lcAll, sources.lcMessages, sources.lang}) {
        if (const int32_t found = languageForLocale(value); found >= 0) {
            return found;
        }
    }
    for (const std::string& locale : sources.preferred) {
        if (const int32_t found = languageForLocale(locale); found >= 0) {
            return found;
        }
    }
    return kEnglish;
}

int32_t systemLanguage()
{
    const auto env = [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable becomes an empty view, which autoLanguage skips; building a
        // string_view from a null pointer is undefined.
        return value != nullptr ? std::string_view(value) : std::string_view{};
    };
    std::vector<std::string> preferred;
    int count = 0;
    if (SDL_Locale** locales = SDL_GetPreferredLocales(&count)) {
        for (int i = 0; i < count; ++i) {
            const SDL_Locale* l = locales[i];
            if (l != nullptr && l->language != nullptr) {
                // Copied into strings because the SDL data is freed before the names are used. The
                // country may be null, which leaves the bare language.
                preferred.push_back(std::string(l->language) +
                                    (l->country != nullptr ? "_" + std::string(l->country) : ""));
            }
        }
        // SDL hands the list over as a single allocation, so this one call releases the entries
        // too.
        SDL_free(locales);
    }
    // The initialisers follow the field order of LocaleSources. `preferred` is passed as a span
    // over the local vector, which lives until the call returns.
    return autoLanguage(
        {env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"), preferred});
}

void setTranslationHook(TranslationHook hook)
{
    gHook.store(hook, std::memory_order_relaxed);
}
