// The log viewer's rows and heading: wrapping by characters, the text of
// what is shown, and keeping the place while the log grows.
#include <gtest/gtest.h>

#include "core/language.h"
#include "core/util.h"
#include "screens/log_viewer.h"
#include "tasks/build_log.h"

namespace {

BuildLogEnd logOf(std::vector<std::string> texts)
{
    BuildLogEnd log;
    for (std::string& text : texts) {
        log.lines.push_back({std::move(text), 0});
    }
    log.version = 1;
    return log;
}

// A row holds no text, only a line index with a start and a length in bytes. It can be read only
// against the log it was wrapped from, and goes stale when lines are dropped from the front.
std::vector<std::string> rowTexts(const BuildLogEnd& log, const std::vector<LogRow>& rows)
{
    std::vector<std::string> out;
    for (const LogRow& row : rows) {
        out.push_back(log.lines[row.line].text.substr(row.start, row.length));
    }
    return out;
}

struct WrapCase {
    const char* name;
    std::vector<std::string> lines;
    size_t columns;
    std::vector<std::string> rows;
};

// In the case of several rows, twelve characters at width 4 give one row of 4 and then four rows
// of 2. The nine two-byte characters at width 5 split the same way into 5, 3 and 1. The indent is
// not part of a row's text.
const WrapCase kWrapCases[] = {
    {"short lines stay whole", {"one", "two"}, 5, {"one", "two"}},
    {"an empty line is an empty row", {"a", "", "b"}, 5, {"a", "", "b"}},
    {"exactly the width", {"abcde"}, 5, {"abcde"}},
    {"one past the width", {"abcdef"}, 5, {"abcde", "f"}},
    // Rows after the first are indented by two and hold two less.
    {"several rows", {"abcdefghijkl"}, 4, {"abcd", "ef", "gh", "ij", "kl"}},
    // Characters count, not bytes: five two-byte characters fit five columns.
    {"multi-byte characters",
     {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
     5,
     {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9"}},
};

TEST(LogRows, WrapAtTheViewersWidthInCharacters)
{
    for (const WrapCase& c : kWrapCases) {
        SCOPED_TRACE(c.name);
        const BuildLogEnd log = logOf(c.lines);
        std::vector<LogRow> rows;
        wrapLogRows(log, c.columns, rows);
        EXPECT_EQ(rowTexts(log, rows), c.rows);
    }
}

TEST(LogRows, AMegabyteLineTakesABoundedNumberOfRows)
{
    // The line is cut by terminalLine before it is wrapped, so the number of rows depends on
    // kLogLineChars and not on the megabyte that came in.
    const BuildLogEnd log = logOf({terminalLine(std::string(1 << 20, 'x'))});
    std::vector<LogRow> rows;
    wrapLogRows(log, logColumns(), rows);
    const size_t shown = kLogLineChars + kLogCutMarker.size();
    const size_t later = logColumns() - 2;
    // One full first row, then the rest divided by the narrower width and rounded up by adding
    // later - 1. With the numbers of the case above, 12 characters at width 4, that is 1 + (8 + 2
    // - 1) / 2 = 5 rows.
    EXPECT_EQ(rows.size(), 1 + (shown - logColumns() + later - 1) / later);
    std::string joined;
    for (const std::string& row : rowTexts(log, rows)) {
        joined += row;
    }
    // Wrapping neither drops nor repeats a character: the rows put together are the line again.
    EXPECT_EQ(joined, log.lines[0].text);
}

struct HeaderCase {
    const char* name;
    size_t lines;
    bool wholeFile;
    uint64_t fileSize;
    std::string message;
    std::string text;
};

const HeaderCase kHeaders[] = {
    {"the end of a huge log", 4000, false, 1ull << 30, "", "last 4,000 lines of 1.0 GiB"},
    {"a small log whole", 12, true, 640, "", "all 12 lines of 640 B"},
    {"one line", 1, true, 6, "", "all 1 line of 6 B"},
    {"the byte limit", 2096, false, 6000000, "", "last 2,096 lines of 5 MiB"},
    {"an empty log", 0, true, 0, "", "The build log is empty"},
    {"a problem", 3, true, 10, "private/build.log is a pipe, not a log file",
     "private/build.log is a pipe, not a log file"},
};

TEST(LogHeader, SaysHowMuchIsShown)
{
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.name);
        BuildLogEnd log = logOf(std::vector<std::string>(c.lines, "x"));
        log.wholeFile = c.wholeFile;
        log.fileSize = c.fileSize;
        if (!c.message.empty()) {
            log.failure = failureSaying(c.message);
        }
        EXPECT_EQ(logHeaderText(log, kEnglish), c.text);
    }
    EXPECT_EQ(countText(0), "0");
    EXPECT_EQ(countText(999), "999");
    EXPECT_EQ(countText(1000), "1,000");
    EXPECT_EQ(countText(1234567), "1,234,567");
}

// A band of two rows of ten pixels.
ListLines twoRowBand()
{
    // count and contentHeight are not set here; a test that scrolls fills them in itself.
    ListLines lines;
    lines.top = 74;
    lines.bottom = 94;
    lines.rowHeight = 8;
    lines.pitch = 10;
    return lines;
}

TEST(LogRows, ScrolledUpTheViewKeepsItsLineWhileOldLinesDrop)
{
    LogViewer viewer;
    viewer.log = logOf({"a", "b", "c", "d", "e"});
    refreshLogRows(viewer, twoRowBand());
    // Five rows of 10 in a band of 20 leave a scroll of 30, which is row 3.
    EXPECT_EQ(logTopRow(viewer), 3) << "opened at the end: d and e";
    ListLines lines = twoRowBand();
    lines.count = 5;
    lines.contentHeight = 50;
    scrollLogRows(viewer, lines, -1);
    EXPECT_FALSE(viewer.atEnd);
    ASSERT_EQ(logTopRow(viewer), 2); // "c" at the top
    // Two lines pushed the two oldest out.
    viewer.log.lines.erase(viewer.log.lines.begin(), viewer.log.lines.begin() + 2);
    viewer.log.lines.push_back({"f", 0});
    viewer.log.lines.push_back({"g", 0});
    // The number of lines dropped is what lets the view follow its line: "c" was at index 2 and is
    // at 2 - 2 = 0 now.
    viewer.log.droppedLines = 2;
    // Two lines went and two came, so there are still five and the line count alone would not show
    // that the log changed.
    ++viewer.log.version;
    refreshLogRows(viewer, twoRowBand());
    ASSERT_EQ(logTopRow(viewer), 0);
    EXPECT_EQ(viewer.log.lines[viewer.rows[logTopRow(viewer)].line].text, "c");
    // Following the end, the view goes to the new end.
    scrollLogRows(viewer, lines, 100);
    // Scrolling far past the end stops there and turns following back on, which the next refresh
    // needs to move on to "h".
    EXPECT_TRUE(viewer.atEnd);
    viewer.log.lines.push_back({"h", 0});
    ++viewer.log.version;
    refreshLogRows(viewer, twoRowBand());
    EXPECT_EQ(logTopRow(viewer), 4) << "six rows, two shown: rows 4 and 5";
}

} // namespace
