// The tolerant object scanner and the three value readers, each driven by a
// table of texts with the reason each row exists.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings/settings_file.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One text and what scanning it must give. `fields` matters only when `complete` is true, so rows
// that expect failure leave it empty. Keys and values are compared as raw text: a JSON string
// value is expected with its quotes and backslashes still in place.
struct ScanCase {
    const char* why;
    std::string text;
    bool complete;
    Fields fields; // entries expected after a complete scan
};

// A value runs until a comma or closing bracket at depth 0, outside any string. So in `{"b":
// ["c,]}", 2]}` the comma and brackets between the quotes end nothing, while in `{"a": 1] "b": 2}`
// the stray bracket ends the 1 and the scan goes on with "b". The scan splits entries without
// judging the values; rejecting a value such as `1 // one` is left to the readers.
const ScanCase kScanCases[] = {
    {"empty text has no object", "", false, {}},
    {"white space only has no object", " \t\r\n ", false, {}},
    {"empty object", "{}", true, {}},
    {"empty object with space inside", "{ \r\n\t}", true, {}},
    {"an array is not an object", "[1]", false, {}},
    {"a byte order mark is not white space", "\xEF\xBB\xBF{\"a\": 1}", false, {}},
    {"a leading comment is not white space", "// x\n{\"a\": 1}", false, {}},
    {"one entry", R"({"a": 1})", true, {{"a", "1"}}},
    {"trailing comma before the brace", "{\"a\": 1,\n}", true, {{"a", "1"}}},
    {"text after the closing brace is ignored", R"({"a": 1} garbage {)", true, {{"a", "1"}}},
    {"carriage returns and tabs between tokens",
     "\t{\r\n\t\"a\"\t:\r\n 1\t\r\n,\t\"b\" :\"x\"\r\n}",
     true,
     {{"a", "1"}, {"b", "\"x\""}}},
    {"value keeps inner space, loses trailing", "{\"a\": [1 , 2]  \n}", true, {{"a", "[1 , 2]"}}},
    {"nested brackets and strings stay whole",
     R"({"a": {"b": ["c,]}", 2]}, "d": true})",
     true,
     {{"a", R"({"b": ["c,]}", 2]})"}, {"d", "true"}}},
    {"escaped quote inside a value string",
     R"({"a": "x\",y", "b": 2})",
     true,
     {{"a", R"("x\",y")"}, {"b", "2"}}},
    {"key is kept undecoded, escaped quote included",
     R"({"k\"e\\y": 1})",
     true,
     {{R"(k\"e\\y)", "1"}}},
    // A key without a value would be written back as invalid JSON.
    {"a missing value does not scan", R"({"a": , "b": 2})", false, {}},
    {"a missing value before the brace does not scan", R"({"a":})", false, {}},
    {"a missing value before a bracket does not scan", "{\"a\": \t]}", false, {}},
    {"a closing bracket at depth 0 acts like a comma",
     R"({"a": 1] "b": 2})",
     true,
     {{"a", "1"}, {"b", "2"}}},
    {"duplicate keys stay separate entries", R"({"a": 1, "a": 2})", true, {{"a", "1"}, {"a", "2"}}},
    {"a comment after a value joins the value",
     "{\"a\": 1 // one\n, \"b\": 2}",
     true,
     {{"a", "1 // one"}, {"b", "2"}}},
    {"cut after the opening brace", "{", false, {}},
    {"cut inside a key", R"({"ab)", false, {}},
    {"cut on a backslash inside a key", "{\"a\\", false, {}},
    {"no colon after the key", R"({"a" 1})", false, {}},
    {"cut after the colon", R"({"a":)", false, {}},
    {"cut inside a value", R"({"a": [1, 2)", false, {}},
    {"cut inside a value string", R"({"a": "x})", false, {}},
    {"cut after an entry and its comma", R"({"a": 1,)", false, {}},
    {"a key must be quoted", "{a: 1}", false, {}},
    {"single quotes are not quotes", "{'a': 1}", false, {}},
};

TEST(ScanJsonObject, TableOfTexts)
{
    for (const ScanCase& c : kScanCases) {
        // All rows share the checks below, so the trace is what tells which row failed.
        SCOPED_TRACE(c.why);
        std::vector<JsonField> fields;
        // A mismatch here ends the whole test, so the rows after it don't run.
        ASSERT_EQ(scanJsonObject(c.text, fields), c.complete);
        // What a failed scan leaves in `fields` is not pinned down, so callers should not rely on
        // it.
        if (!c.complete) {
            continue;
        }
        // Must hold before the loop, which indexes both lists with the same `i`.
        ASSERT_EQ(fields.size(), c.fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].key, c.fields[i].first);
            EXPECT_EQ(fields[i].rawValue, c.fields[i].second);
        }
    }
}

// Builds the list by hand instead of scanning, so the readers can also be given values the scanner
// refuses to produce, such as the empty one.
std::vector<JsonField> oneField(const std::string& raw)
{
    return {{"k", raw}};
}

// One raw value and the number it must read as. No row holds a raw 42, so getting 42 can only mean
// the fallback.
struct IntCase {
    const char* why;
    std::string raw;
    int32_t expected; // the fallback is 42
};

// The range check has to happen before narrowing to 32 bits: 4294967356 is 2^32 + 60, so a reader
// that just cut it down would return a believable 60 instead of the fallback.
const IntCase kIntCases[] = {
    {"plain", "1080", 1080},
    {"zero", "0", 0},
    {"negative", "-5", -5},
    {"plus sign", "+7", 7},
    {"leading zeros are still base 10", "007", 7},
    {"largest 32-bit value", "2147483647", 2147483647},
    {"smallest 32-bit value", "-2147483648", INT32_MIN},
    {"one past the largest", "2147483648", 42},
    {"one past the smallest", "-2147483649", 42},
    {"digits that wrap to a small number in 32 bits", "4294967356", 42},
    {"far too many digits", "99999999999999999999999", 42},
    {"empty value", "", 42},
    {"sign alone", "-", 42},
    {"quoted number", "\"1080\"", 42},
    {"fraction", "4.0", 42},
    {"exponent", "1e3", 42},
    {"trailing characters", "60fps", 42},
    {"inner space", "1 0", 42},
    {"two signs", "--1", 42},
    {"hexadecimal", "0x10", 42},
    {"boolean", "true", 42},
};

TEST(ReadInt, TableOfValues)
{
    for (const IntCase& c : kIntCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(readInt(oneField(c.raw), "k", 42), c.expected);
    }
    EXPECT_EQ(readInt(oneField("5"), "other", 42), 42) << "missing key";
}

// The expectation has three states because the fallback is itself a bool and changes from run to
// run.
struct BoolCase {
    const char* why;
    std::string raw;
    int expected; // 1 true, 0 false, -1 the fallback
};

const BoolCase kBoolCases[] = {
    {"true", "true", 1},
    {"false", "false", 0},
    {"a number is not a boolean", "1", -1},
    {"zero is not false", "0", -1},
    {"quoted true", "\"true\"", -1},
    {"capitals", "TRUE", -1},
    {"trailing characters", "falsey", -1},
    {"empty", "", -1},
};

TEST(ReadBool, TableOfValuesWithBothFallbacks)
{
    for (const BoolCase& c : kBoolCases) {
        SCOPED_TRACE(c.why);
        // One fallback alone could hide a mistake: reading "0" as false looks right when the
        // fallback is false, and shows up only when it is true.
        for (const bool fallback : {false, true}) {
            const bool expected = c.expected == -1 ? fallback : c.expected == 1;
            EXPECT_EQ(readBool(oneField(c.raw), "k", fallback), expected);
        }
    }
}

// One raw value, outer quotes included, and the decoded text expected from it.
struct StringCase {
    const char* why;
    std::string raw;
    std::string expected; // the fallback is "FALLBACK"
};

// Three escapes are decoded: quote, backslash and slash. Any other makes the whole value fall back
// rather than come out half decoded. Backslashes pair up from the left: `"a\\"` holds one escaped
// backslash and then closes, but in `"a\"` the last quote belongs to the escape and nothing closes
// the text.
const StringCase kStringCases[] = {
    {"plain", R"("windowed")", "windowed"},
    {"two quotes are the empty text", R"("")", ""},
    {"escaped quote", R"("a\"b")", "a\"b"},
    {"escaped backslash", R"("C:\\games")", "C:\\games"},
    {"escaped slash", R"("a\/b")", "a/b"},
    {"escaped backslash before the closing quote", R"("a\\")", "a\\"},
    {"other bytes are copied as they are", "\"caf\xC3\xA9 \t x\"", "caf\xC3\xA9 \t x"},
    {"\\n is not decoded: the whole value falls back", R"("a\nb")", "FALLBACK"},
    {"\\u is not decoded", R"("\u0041")", "FALLBACK"},
    {"a backslash last before the closing quote", R"("a\")", "FALLBACK"},
    {"one quote alone", "\"", "FALLBACK"},
    {"no quotes", "windowed", "FALLBACK"},
    {"no closing quote", "\"windowed", "FALLBACK"},
    {"a number", "5", "FALLBACK"},
    {"empty", "", "FALLBACK"},
};

TEST(ReadString, TableOfValues)
{
    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(readString(oneField(c.raw), "k", "FALLBACK"), c.expected);
    }
}

TEST(FindField, FirstOfDuplicatesAndExactBytes)
{
    const std::vector<JsonField> fields = {{"fps", "120"}, {"Fps", "1"}, {"fps", "240"}};
    ASSERT_NE(findField(fields, "fps"), nullptr);
    // Comparing addresses shows which duplicate was found, and that the result points into the
    // list rather than at a copy.
    EXPECT_EQ(findField(fields, "fps"), &fields[0]);
    EXPECT_EQ(findField(fields, "Fps"), &fields[1]);
    // The whole key has to match: neither a prefix nor a key with an extra space will do.
    EXPECT_EQ(findField(fields, "fp"), nullptr);
    EXPECT_EQ(findField(fields, "fps "), nullptr);
}

// Setting changes the first duplicate because that is the one `findField` returns; changing the
// 240 instead would leave readers with the old 120. A new key goes to the end, so the existing
// entries keep their order.
TEST(SetField, UpdatesFirstOfDuplicatesOrAppends)
{
    std::vector<JsonField> fields = {{"fps", "120"}, {"x", "[1]"}, {"fps", "240"}};
    setField(fields, "fps", "60");
    setField(fields, "msaa", "8");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].rawValue, "60");
    EXPECT_EQ(fields[1].rawValue, "[1]");
    EXPECT_EQ(fields[2].rawValue, "240");
    EXPECT_EQ(fields[3].key, "msaa");
    EXPECT_EQ(fields[3].rawValue, "8");
}

} // namespace
