// The build log's end as the viewer shows it: the line rules, the limits,
// logs that are not files, and following a log that grows, shrinks or goes
// away while it is read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tasks/build_log.h"
#include "test_support.h"

namespace {

// What the viewer would say in place of the lines; empty when nothing failed.
std::string failureOf(const BuildLogEnd& tail)
{
    // The tests compare this with a plain string, so "" stands for success and a failed
    // expectation prints the reason itself.
    return tail.failure ? tail.failure->reason : std::string();
}

// One input of terminalLine with the text expected for it. The name is what SCOPED_TRACE prints
// when a row fails.
struct LineCase {
    const char* name;
    // A std::string and not a char pointer, because the control bytes row holds a NUL in its
    // middle: it is built with its length, 7, or the text would end after "c".
    std::string raw;
    std::string shown;
};

const LineCase kLineCases[] = {
    {"plain text", "gcc -c main.c", "gcc -c main.c"},
    {"a CRLF line end", "done\r", "done"},
    {"several CRs at the end", "done\r\r", "done"},
    {"a redrawn progress bar", " 10%\r 55%\r 99%", " 99%"},
    {"a redrawn bar that ends in CR", "copy 1\rcopy 2\r", "copy 2"},
    {"only a CR", "\r", ""},
    {"tab at the start", "\tx", "        x"},
    {"tab to the next stop", "1234567\tx", "1234567 x"},
    {"tab on a stop", "12345678\tx", "12345678        x"},
    {"tab after a two-byte character", "\xc3\xa9\tx", "\xc3\xa9       x"},
    {"valid UTF-8 kept", "Disc \xe2\x9c\x93 ok", "Disc \xe2\x9c\x93 ok"},
    {"a byte that starts nothing",
     "a\xff"
     "b",
     "a?b"},
    {"a stray continuation byte",
     "a\x80"
     "b",
     "a?b"},
    {"an overlong slash", "\xc0\xaf", "??"},
    {"a sequence cut off", "x\xe2\x82", "x??"},
    {"a surrogate", "\xed\xa0\x80", "???"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "????"},
    {"control bytes",
     std::string("a\x01"
                 "b\x7f"
                 "c\0d",
                 7),
     "a?b?c?d"},
    {"a C1 control",
     "a\xc2\x85"
     "b",
     "a?b"},
    {"colour sequences dropped", "\x1b[1;31merror:\x1b[0m bad", "error: bad"},
    {"an escape without a sequence", "\x1bx", "?x"},
    {"an unfinished sequence", "a\x1b[12", "a?[12"},
    {"a CR inside a colour sequence line", "\x1b[32mok\x1b[0m\r\x1b[31mfail", "fail"},
};

// The rows are checked with EXPECT, so one that fails does not hide those after it.
TEST(TerminalLine, ShowsWhatATerminalShows)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminalLine(c.raw), c.shown);
    }
}

TEST(TerminalLine, CutsAMegabyteLineWithAMarker)
{
    const std::string raw(1 << 20, 'x');
    const std::string shown = terminalLine(raw);
    // The marker comes on top of the kLogLineChars characters kept; it does not take room from
    // them.
    EXPECT_EQ(shown, std::string(kLogLineChars, 'x') + std::string(kLogCutMarker));
    // Counted in characters, not bytes; a tab that crosses the limit stops there.
    const std::string wide = repeat("\xc3\xa9", static_cast<int>(kLogLineChars) + 10);
    // Each letter here is two bytes, so a limit counted in bytes would keep only half as many of
    // them.
    EXPECT_EQ(terminalLine(wide),
              repeat("\xc3\xa9", static_cast<int>(kLogLineChars)) + std::string(kLogCutMarker));
    // Three columns are left before the limit: the tab fills them with three spaces, and the "b"
    // behind it is cut off.
    EXPECT_EQ(terminalLine(std::string(kLogLineChars - 3, 'a') + "\tb"),
              std::string(kLogLineChars - 3, 'a') + "   " + std::string(kLogCutMarker));
    // A line exactly at the limit is whole.
    EXPECT_EQ(terminalLine(std::string(kLogLineChars, 'y')), std::string(kLogLineChars, 'y'));
}

// Reduces the view to its texts, so that one EXPECT_EQ can compare content, order and number of
// lines at once.
std::vector<std::string> texts(const BuildLogEnd& tail)
{
    std::vector<std::string> out;
    for (const LogLine& line : tail.lines) {
        out.push_back(line.text);
    }
    return out;
}

// Both ends are included, and the last line has its line feed too, so a log made of this leaves
// nothing pending.
std::string numberedLines(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

// The stream is closed on return, which flushes it: a read that follows sees the whole of `text`.
// A missing file is created, a missing directory is not.
void appendTo(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// A place for a log, not yet a log: neither the file nor its "private" directory exists until a
// test makes them.
struct LogFile {
    TempDir dir;
    // Built from dir.path, so `dir` has to stay declared before it: members are initialised in the
    // order of their declaration.
    std::string path = dir.path + "/private/build.log";
};

// The sizes count raw bytes, line ends included: 5 for "one", 6 for "two" and 18 for the
// unfinished line make 29. That last line is shown among the lines and is also held in `pending`,
// where a later follow can complete it.
TEST(BuildLogEnd, ReadsASmallLogWhole)
{
    LogFile log;
    writeFile(log.path, "one\r\ntwo\tx\nthree (unfinished)");
    const BuildLogEnd tail = readBuildLogEnd(log.path);
    EXPECT_EQ(failureOf(tail), "");
    EXPECT_EQ(texts(tail), (std::vector<std::string>{"one", "two     x", "three (unfinished)"}));
    EXPECT_TRUE(tail.wholeFile);
    EXPECT_EQ(tail.fileSize, 29u);
    EXPECT_EQ(tail.rawBytes, 29u);
    EXPECT_EQ(tail.pending, "three (unfinished)");
}

// Of 5,000 lines the first 1,000 fall away, which puts the limit at 4,000 lines. The log ends in a
// line feed, so nothing is pending.
TEST(BuildLogEnd, KeepsTheLastLinesOfALongLog)
{
    LogFile log;
    writeFile(log.path, numberedLines(1, 5000));
    const BuildLogEnd tail = readBuildLogEnd(log.path);
    ASSERT_EQ(tail.lines.size(), kLogLinesKept);
    EXPECT_EQ(tail.lines.front().text, "line 1001");
    EXPECT_EQ(tail.lines.back().text, "line 5000");
    EXPECT_FALSE(tail.wholeFile);
    EXPECT_EQ(tail.pending, "");
}

// The edge of the limit: nothing was left out, so a full set of lines must not be taken for a cut
// log.
TEST(BuildLogEnd, ExactlyTheLineLimitIsTheWholeFile)
{
    LogFile log;
    writeFile(log.path, numberedLines(1, static_cast<int>(kLogLinesKept)));
    const BuildLogEnd tail = readBuildLogEnd(log.path);
    ASSERT_EQ(tail.lines.size(), kLogLinesKept);
    EXPECT_EQ(tail.lines.front().text, "line 1");
    EXPECT_TRUE(tail.wholeFile);
}

// With 3,000 lines the log stays under the line limit, so it is the byte limit that cuts here.
TEST(BuildLogEnd, StopsAtTheByteLimitOnWholeLines)
{
    LogFile log;
    // 3,000 lines of 2,000 bytes: 6 MB, more than the byte limit allows.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "L%05d ", i);
        // 7 bytes of head, 1,992 of filling and the line feed make exactly 2,000 bytes, which the
        // expected line count below divides by.
        text += head + std::string(1992, 'x') + "\n";
    }
    writeFile(log.path, text);
    const BuildLogEnd tail = readBuildLogEnd(log.path);
    EXPECT_LE(tail.rawBytes, kLogBytesKept);
    // The division rounds down: a line that only partly fits into the limit is left out, not shown
    // from its middle.
    EXPECT_EQ(tail.lines.size(), kLogBytesKept / 2000);
    EXPECT_EQ(tail.lines.back().text.substr(0, 7), "L02999 ");
    // The first line shown starts where a line starts.
    EXPECT_EQ(tail.lines.front().text[0], 'L');
}

// No line starts inside the last kLogBytesKept bytes, so the rule of beginning at a whole line
// would leave nothing to show. The piece is kept as one line instead, and terminalLine's limit
// then cuts it.
TEST(BuildLogEnd, OneHugeLineIsShownCut)
{
    LogFile log;
    writeFile(log.path, std::string(6 << 20, 'z'));
    const BuildLogEnd tail = readBuildLogEnd(log.path);
    ASSERT_EQ(tail.lines.size(), 1u);
    EXPECT_TRUE(tail.lines[0].text.ends_with(kLogCutMarker));
    EXPECT_EQ(tail.rawBytes, kLogBytesKept);
}

TEST(BuildLogEnd, ReadsOnlyTheEndOfAGigabyteLog)
{
    LogFile log;
    makeDirs(log.dir.path + "/private");
    // Sparse: a gigabyte of nothing, then the lines. Reading it all would
    // take the test's whole time limit on a slow disk and fill memory.
    {
        // truncate needs an existing file, so an empty one is made first.
        std::ofstream out(log.path, std::ios::binary);
    }
    ASSERT_EQ(truncate(log.path.c_str(), 1LL << 30), 0);
    appendTo(log.path, "\n" + numberedLines(1, 4500) + "error: disc unreadable\n");
    const BuildLogEnd tail = readBuildLogEnd(log.path);
    EXPECT_EQ(failureOf(tail), "");
    ASSERT_EQ(tail.lines.size(), kLogLinesKept);
    EXPECT_EQ(tail.lines.front().text, "line 502");
    EXPECT_EQ(tail.lines.back().text, "error: disc unreadable");
    EXPECT_GT(tail.fileSize, 1ULL << 30);
}

// A kind of thing that can be at the log's path, and the message the viewer gives for it. `make`
// gets the full path and has to create the directory as well.
struct BadLogCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string message;
};

// The messages name the log relative to the game root, so they are the same whatever temporary
// directory a case runs in.
const BadLogCase kBadLogs[] = {
    {"missing", [](const std::string& p) { makeDirs(p.substr(0, p.rfind('/'))); },
     "No build log yet: private/build.log is written when a build starts"},
    {"a folder", [](const std::string& p) { makeDirs(p); },
     "private/build.log is a folder, not a log file"},
    // Opening a FIFO for reading waits for a writer: it must never be opened.
    {"a FIFO",
     [](const std::string& p) {
         makeDirs(p.substr(0, p.rfind('/')));
         mkfifo(p.c_str(), 0644);
     },
     "private/build.log is a pipe, not a log file"},
    {"a link to a FIFO",
     [](const std::string& p) {
         makeDirs(p.substr(0, p.rfind('/')));
         // The FIFO lies beside the log under another name. What counts is the kind of the link's
         // target, not that the log is a link.
         mkfifo((p + ".fifo").c_str(), 0644);
         symlink((p + ".fifo").c_str(), p.c_str());
     },
     "private/build.log is a pipe, not a log file"},
    {"a dangling link",
     [](const std::string& p) {
         makeDirs(p.substr(0, p.rfind('/')));
         symlink((p + ".gone").c_str(), p.c_str());
     },
     "private/build.log is a link to a file that does not exist"},
    {"a device",
     [](const std::string& p) {
         makeDirs(p.substr(0, p.rfind('/')));
         // Reading /dev/zero never comes to an end, so a reader that waited for the end of the
         // file would hang here.
         symlink("/dev/zero", p.c_str());
     },
     "private/build.log is a device, not a log file"},
    {"a socket",
     [](const std::string& p) {
         makeDirs(p.substr(0, p.rfind('/')));
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
         // bind is what creates the socket's entry in the directory. The entry outlasts the close
         // below, so the reader finds a socket that nobody listens on.
         bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         close(fd);
     },
     "private/build.log is a socket, not a log file"},
};

TEST(BuildLogEnd, ALogThatIsNotAFileGivesAMessage)
{
    for (const BadLogCase& c : kBadLogs) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, since each leaves a different kind of entry at the same
        // path.
        LogFile log;
        c.make(log.path);
        const BuildLogEnd tail = readBuildLogEnd(log.path);
        EXPECT_EQ(failureOf(tail), c.message);
        EXPECT_TRUE(tail.lines.empty());
        // Following one reads nothing either, and says the same.
        BuildLogEnd followed = tail;
        // Starts from a view that has already failed, so following must neither drop the message
        // nor add lines.
        followBuildLog(followed, log.path);
        EXPECT_EQ(failureOf(followed), c.message);
        EXPECT_TRUE(followed.lines.empty());
    }
}

TEST(BuildLogEnd, AnUnreadableLogGivesAMessage)
{
    LogFile log;
    writeFile(log.path, "secret\n", 0600);
    // The check runs in another process and only its bool comes back, so both conditions are
    // joined into one answer instead of being separate expectations.
    EXPECT_TRUE(holdsAsNobody([&] {
        const BuildLogEnd tail = readBuildLogEnd(log.path);
        return tail.lines.empty() &&
               failureOf(tail) == "private/build.log cannot be read: Permission denied";
    }));
}

TEST(FollowBuildLog, AddsNewLinesAndFinishesTheUnfinishedOne)
{
    LogFile log;
    writeFile(log.path, "one\ntw");
    BuildLogEnd tail = readBuildLogEnd(log.path);
    EXPECT_EQ(texts(tail), (std::vector<std::string>{"one", "tw"}));
    // `version` tells a viewer whether its lines are out of date. A follow that finds nothing new
    // must leave it alone, and one that adds lines must raise it.
    const uint64_t version = tail.version;
    followBuildLog(tail, log.path);
    EXPECT_EQ(tail.version, version) << "nothing new, nothing changed";
    // "o" completes the pending "tw". The bar after "three" has no line feed yet, so it is shown
    // but stays pending.
    appendTo(log.path, "o\nthree\n 50%\r");
    followBuildLog(tail, log.path);
    EXPECT_EQ(texts(tail), (std::vector<std::string>{"one", "two", "three", " 50%"}));
    EXPECT_GT(tail.version, version);
    // The pending line now reads " 50%\r 99%\r" as raw bytes. It gives " 99%" only because its
    // carriage return was kept until the line ended; joining onto the shown text would give " 50%
    // 99%".
    appendTo(log.path, " 99%\r\n");
    followBuildLog(tail, log.path);
    EXPECT_EQ(texts(tail), (std::vector<std::string>{"one", "two", "three", " 99%"}));
    EXPECT_EQ(tail.pending, "");
    // No byte is counted twice or lost over the three reads: as long as no line was dropped, the
    // raw bytes are the file's size.
    EXPECT_EQ(tail.rawBytes, readFile(log.path).size());
    EXPECT_TRUE(tail.wholeFile);
}

TEST(FollowBuildLog, KeepsToTheLimitsWhileTheLogGrows)
{
    LogFile log;
    writeFile(log.path, numberedLines(1, 3990));
    BuildLogEnd tail = readBuildLogEnd(log.path);
    appendTo(log.path, numberedLines(3991, 4100));
    followBuildLog(tail, log.path);
    ASSERT_EQ(tail.lines.size(), kLogLinesKept);
    EXPECT_EQ(tail.lines.front().text, "line 101");
    EXPECT_EQ(tail.lines.back().text, "line 4100");
    EXPECT_FALSE(tail.wholeFile);
    // 4,100 lines less the 4,000 kept.
    EXPECT_EQ(tail.droppedLines, 100u);
    // A million short lines at once, beginning with the end of an unfinished
    // one: only the last lines kept are built, and the count of dropped ones
    // stays exact (the viewer finds its place by it).
    appendTo(log.path, "unfinished");
    // The unfinished line counts as a line at once, as number 4,101. Ending it in the next append
    // must not count it again.
    followBuildLog(tail, log.path);
    appendTo(log.path, " now ended\n" + repeat("x\n", 1000000) + "last short\n");
    followBuildLog(tail, log.path);
    ASSERT_EQ(tail.lines.size(), kLogLinesKept);
    EXPECT_EQ(tail.lines.back().text, "last short");
    EXPECT_EQ(tail.lines.front().text, "x");
    // Dropped and kept lines together are the lines the log has had: 4,100, the one finished late,
    // a million short ones and the last.
    EXPECT_EQ(tail.droppedLines + tail.lines.size(), 4100u + 1 + 1000000 + 1);
    // 3,999 lines of "x" at two bytes each, and 11 bytes for "last short" with its line feed.
    EXPECT_EQ(tail.rawBytes, 2u * (kLogLinesKept - 1) + 11);
    // More than the byte limit at once: only the end is read.
    appendTo(log.path, std::string(5 << 20, 'q') + "\nlast\n");
    followBuildLog(tail, log.path);
    EXPECT_EQ(tail.lines.back().text, "last");
    EXPECT_LE(tail.rawBytes, kLogBytesKept);
}

// Two ways a log can be replaced, each of which must discard the old lines instead of adding to
// them.
TEST(FollowBuildLog, ANewBuildsLogReplacesTheOldLines)
{
    LogFile log;
    writeFile(log.path, numberedLines(1, 50));
    BuildLogEnd tail = readBuildLogEnd(log.path);
    // The shell truncates the log when the next build starts.
    writeFile(log.path, "fresh\n");
    // The file went from 391 bytes to 6, less than was already read, so what was read before no
    // longer belongs to it.
    followBuildLog(tail, log.path);
    EXPECT_EQ(texts(tail), std::vector<std::string>{"fresh"});
    // A new file moved into its place.
    writeFile(log.path + ".new", "moved in one\nmoved in two plus more bytes\n");
    // The new file has 42 bytes where the old one had 6. By size alone it looks like the same log
    // grown, so the replacement has to be noticed in another way.
    ASSERT_EQ(rename((log.path + ".new").c_str(), log.path.c_str()), 0);
    followBuildLog(tail, log.path);
    EXPECT_EQ(texts(tail),
              (std::vector<std::string>{"moved in one", "moved in two plus more bytes"}));
}

// Lines already read outlive the log: a failure sets the message and leaves them in place, also
// when one failure follows another.
TEST(FollowBuildLog, ALogRemovedOrTurnedIntoAFifoKeepsWhatWasRead)
{
    LogFile log;
    writeFile(log.path, "kept\n");
    BuildLogEnd tail = readBuildLogEnd(log.path);
    ASSERT_EQ(unlink(log.path.c_str()), 0);
    followBuildLog(tail, log.path);
    EXPECT_EQ(texts(tail), std::vector<std::string>{"kept"});
    EXPECT_EQ(failureOf(tail), "private/build.log was removed; what was read before is shown");
    ASSERT_EQ(mkfifo(log.path.c_str(), 0644), 0);
    followBuildLog(tail, log.path);
    EXPECT_EQ(failureOf(tail), "private/build.log is a pipe, not a log file");
    EXPECT_EQ(texts(tail), std::vector<std::string>{"kept"});
    // Once a log file is back, it is read afresh and the message goes.
    ASSERT_EQ(unlink(log.path.c_str()), 0);
    writeFile(log.path, "back\n");
    // The new log is 5 bytes long, just like the old one, so an equal size must not pass for an
    // unchanged log.
    followBuildLog(tail, log.path);
    EXPECT_EQ(failureOf(tail), "");
    EXPECT_EQ(texts(tail), std::vector<std::string>{"back"});
}

// The expected view of a finished log: its last lines, read the simple way.
std::vector<std::string> lastLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a further line feed `end` is npos; the length is then larger than what remains,
        // and substr stops at the end of the text.
        lines.push_back(terminalLine(text.substr(start, end - start)));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    if (lines.size() > kLogLinesKept) {
        lines.erase(lines.begin(), lines.end() - static_cast<ptrdiff_t>(kLogLinesKept));
    }
    return lines;
}

TEST(FollowBuildLog, AgreesWithTheFileAfterGrowingWhileRead)
{
    LogFile log;
    // The writer opens the log without O_CREAT, so the file has to exist before the thread starts.
    writeFile(log.path, "");
    std::atomic<bool> done{false};
    // A writer that appends pieces which end anywhere, also inside lines.
    std::thread writer([&] {
        const int fd = open(log.path.c_str(), O_WRONLY | O_APPEND);
        for (int i = 0; i < 6000; ++i) {
            // Every third piece ends its text with a carriage return, and every seventh has a tab
            // in place of the line feed, so the next piece continues its line. The last, 5999, is
            // a multiple of 7 and leaves the log unfinished. Of 6,000 pieces 5,142 end a line,
            // enough to pass the line limit as well.
            const std::string piece =
                "step " + std::to_string(i) + (i % 3 == 0 ? "\r" : "") + (i % 7 ? "\n" : "\t");
            if (write(fd, piece.data(), piece.size()) < 0) {
                break;
            }
        }
        close(fd);
        // Set after a failed write too, since the loop below would otherwise run for ever.
        done = true;
    });
    BuildLogEnd tail = readBuildLogEnd(log.path);
    while (!done) {
        followBuildLog(tail, log.path);
        if (tail.lines.size() % 5 == 0) {
            // Mixing both ways in shows that a view opened in the middle of a line can be followed
            // on from there.
            tail = readBuildLogEnd(log.path); // and opened afresh now and then
        }
    }
    writer.join();
    // The writer may have appended after the last follow and before `done` was seen, so one more
    // is needed once it has ended.
    followBuildLog(tail, log.path);
    EXPECT_EQ(failureOf(tail), "");
    EXPECT_EQ(texts(tail), lastLinesOf(readFile(log.path)));
}

} // namespace
