/*
 * Remembers the answers of finished disc checks in a small tab-separated text file, so that an
 * unchanged image need not be hashed again. checkDiscKept drives the rest: it takes the image's
 * key from a stat, looks for that key in the file and, on a miss, runs checkDisc and hands the
 * answer to keepDiscCheck. parseEntry and formatEntry mirror each other and must change together.
 * The file is taken whole or not at all, as one bad line makes readKept return nothing. Apart from
 * a read counter, no state is held between calls.
 */
#include "tasks/disc_check_keep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <vector>

#include "core/file_replace.h"
#include "core/util.h"

namespace {

// Any other first line makes readKept return nothing, so changing this text discards the files
// already kept.
constexpr std::string_view kKeptHeader = "disc-check 1";

struct KindWord {
    DiscCheckKind kind;
    const char* word;
};
// These words are the file's format, used for both reading and writing. Renaming one makes older
// files with that word unreadable as a whole. `unreadable` and `stopped` have no word because they
// are not kept.
constexpr KindWord kKindWords[] = {
    {DiscCheckKind::verified, "verified"},
    {DiscCheckKind::damaged, "damaged"},
    {DiscCheckKind::unknownRelease, "unknown-release"},
};

struct FaultWord {
    DiscFileFault fault;
    const char* word;
};
constexpr FaultWord kFaultWords[] = {
    {DiscFileFault::none, "none"},       {DiscFileFault::differs, "differs"},
    {DiscFileFault::missing, "missing"}, {DiscFileFault::wrongSize, "wrong-size"},
    {DiscFileFault::cutOff, "cut-off"},
};

using KeptEntry = KeptDiscCheck;

// Counts the kept file's reads (keptDiscCheckFileReads).
std::atomic<uint64_t> gKeptFileReads{0};

int64_t nanoseconds(const timespec& t)
{
    // Widened before the multiplication, so a 32-bit tv_sec cannot overflow: 2 s and 5 ns give
    // 2000000005.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Empty fields are kept, so "a", tab, tab, "b" gives three fields and an empty line gives one. The
// views point into the caller's text and must not outlive it.
std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

template <typename Number> bool parseNumber(std::string_view text, Number* value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, *value);
    // The number must fill the field: "12x" stops short of `end` and fails, as does a value too
    // large for its type. `*value` may already be written by then, so callers must discard it on
    // false.
    return !text.empty() && error == std::errc() && at == end;
}

// dev ino size mtime ctime manifest kind fault release file, tab-separated.
std::optional<KeptEntry> parseEntry(std::string_view line)
{
    const std::vector<std::string_view> f = splitTabs(line);
    KeptEntry e;
    // The count is tested first, because the indexing after it needs all ten fields.
    if (f.size() != 10 || !parseNumber(f[0], &e.key.device) || !parseNumber(f[1], &e.key.inode) ||
        !parseNumber(f[2], &e.key.size) || !parseNumber(f[3], &e.key.modifiedNs) ||
        !parseNumber(f[4], &e.key.changedNs) || !parseDiscHash(f[5], &e.key.manifest)) {
        return std::nullopt;
    }
    bool kindKnown = false;
    for (const KindWord& k : kKindWords) {
        if (f[6] == k.word) {
            e.answer.kind = k.kind;
            kindKnown = true;
        }
    }
    bool faultKnown = false;
    for (const FaultWord& w : kFaultWords) {
        if (f[7] == w.word) {
            e.answer.fault = w.fault;
            faultKnown = true;
        }
    }
    // A damaged answer names its file and how it differs; no other does.
    const bool isDamaged = e.answer.kind == DiscCheckKind::damaged;
    // Verified with "none" and no file passes; verified with a file name, or damaged with "none",
    // is refused. The release field is not tested and may be empty.
    if (!kindKnown || !faultKnown || isDamaged != (e.answer.fault != DiscFileFault::none) ||
        isDamaged == f[9].empty()) {
        return std::nullopt;
    }
    e.answer.release = f[8];
    e.answer.file = f[9];
    return e;
}

// Writes the fields in the order parseEntry reads them. A kind without a word would leave an empty
// field that parseEntry refuses, losing the whole file; keepDiscCheck turns such kinds away
// beforehand.
std::string formatEntry(const KeptEntry& e)
{
    const char* kind = "";
    for (const KindWord& k : kKindWords) {
        kind = k.kind == e.answer.kind ? k.word : kind;
    }
    const char* fault = "";
    for (const FaultWord& w : kFaultWords) {
        fault = w.fault == e.answer.fault ? w.word : fault;
    }
    return std::to_string(e.key.device) + "\t" + std::to_string(e.key.inode) + "\t" +
           std::to_string(e.key.size) + "\t" + std::to_string(e.key.modifiedNs) + "\t" +
           std::to_string(e.key.changedNs) + "\t" + discHashText(e.key.manifest) + "\t" + kind +
           "\t" + fault + "\t" + e.answer.release + "\t" + e.answer.file + "\n";
}

// Every entry of the kept file; empty when it is missing, unreadable,
// too large or malformed anywhere (then it is rewritten whole).
std::vector<KeptEntry> readKept(const std::string& keptPath)
{
    std::vector<KeptEntry> entries;
    // Counted before the open, so an attempt on a missing file counts too.
    gKeptFileReads.fetch_add(1, std::memory_order_relaxed);
    const Result<OpenedFile> openedFile = openRegularFile(keptPath);
    const OpenedFile& opened = openedFile.value;
    if (opened.fd < 0) {
        return entries;
    }
    std::string text;
    if (uint64_t(opened.info.st_size) <= kKeptDiscChecksMaxBytes) {
        // One byte beyond the limit, so a file that grew after its size was taken fills the buffer
        // and shows up as too large: 262145 against 262144.
        text.resize(kKeptDiscChecksMaxBytes + 1);
        size_t got = 0;
        for (;;) {
            const ssize_t n = read(opened.fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // read may give less than asked, so the loop goes on until the end of the file, an
            // error or a full buffer. When `n` is 0 or less, `got` is not advanced.
            if (n <= 0 || (got += size_t(n)) == text.size()) {
                got = n < 0 ? text.size() : got; // a failed read: taken as too large
                break;
            }
        }
        text.resize(got);
    }
    // Reached both by a file that was read and by one passed over for its size, whose empty text
    // then fails the header test.
    close(opened.fd);
    std::string_view rest = text;
    // The line feed test tells versions apart: "disc-check 10" also starts with the header, but a
    // "0" follows it. starts_with comes first so that substr's position is within the text.
    if (rest.size() > kKeptDiscChecksMaxBytes || !rest.starts_with(kKeptHeader) ||
        rest.substr(kKeptHeader.size(), 1) != "\n") {
        return entries;
    }
    rest.remove_prefix(kKeptHeader.size() + 1);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            return {}; // a last line without its line feed: not written by keepDiscCheck
        }
        std::optional<KeptEntry> entry = parseEntry(rest.substr(0, end));
        // A 33rd line discards the file as a malformed one does, since keepDiscCheck writes at
        // most 32.
        if (!entry || entries.size() == kKeptDiscChecks) {
            return {};
        }
        entries.push_back(std::move(*entry));
        rest.remove_prefix(end + 1);
    }
    return entries;
}

// A tab would add a field and a line feed would split the entry, and either would make readKept
// refuse the whole file.
bool hasLineBreakOrTab(const std::string& text)
{
    return text.find_first_of("\t\r\n") != std::string::npos;
}

} // namespace

int discCheckKeyOf(const std::string& path, const DiscHash& manifest, DiscCheckKey* key)
{
    struct stat info {};
    // stat follows symbolic links, so the key describes the target. `*key` is left untouched on
    // failure.
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    *key = {uint64_t(info.st_dev),     uint64_t(info.st_ino),     uint64_t(info.st_size),
            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), manifest};
    return 0;
}

std::vector<KeptDiscCheck> readKeptDiscChecks(const std::string& keptPath)
{
    return readKept(keptPath);
}

std::optional<DiscCheckAnswer> findKeptDiscCheck(const std::vector<KeptDiscCheck>& kept,
                                                 const DiscCheckKey& key)
{
    for (const KeptEntry& e : kept) {
        // The whole key must match, so the same file with a new size, time or manifest is a miss.
        if (e.key == key) {
            return e.answer;
        }
    }
    return std::nullopt;
}

uint64_t keptDiscCheckFileReads()
{
    return gKeptFileReads.load(std::memory_order_relaxed);
}

std::optional<DiscCheckAnswer> lookupKeptDiscCheck(const std::string& keptPath,
                                                   const DiscCheckKey& key)
{
    return findKeptDiscCheck(readKept(keptPath), key);
}

// Must agree with kKindWords: a kind accepted here without a word there would be written as a line
// that cannot be read back.
bool isKeptDiscCheckKind(DiscCheckKind kind)
{
    return kind == DiscCheckKind::verified || kind == DiscCheckKind::damaged ||
           kind == DiscCheckKind::unknownRelease;
}

KeptCheck keptCheckOf(DiscCheckKind kind)
{
    switch (kind) {
    case DiscCheckKind::verified:
        return KeptCheck::verified;
    case DiscCheckKind::damaged:
        return KeptCheck::damaged;
    case DiscCheckKind::unknownRelease:
        return KeptCheck::unknownRelease;
    case DiscCheckKind::unreadable:
    case DiscCheckKind::stopped:
        break;
    }
    return KeptCheck::none;
}

std::optional<Failure> keepDiscCheck(const std::string& keptPath, const DiscCheckKey& key,
                                     const DiscCheckAnswer& answer)
{
    if (!isKeptDiscCheckKind(answer.kind)) {
        return failureSaying("only a finished check's answer is kept");
    }
    if (hasLineBreakOrTab(answer.release) || hasLineBreakOrTab(answer.file)) {
        return failureSaying("the answer names a file or release that breaks its line");
    }
    std::string text = std::string(kKeptHeader) + "\n" + formatEntry({key, answer});
    // Starts at 1 because the new entry is already in the text. With 32 entries for other images
    // in the file, the first 31 are copied and the last, the oldest, drops out.
    size_t kept = 1;
    for (const KeptEntry& e : readKept(keptPath)) {
        // One line per image: an older answer for the same file goes.
        const bool sameImage = e.key.device == key.device && e.key.inode == key.inode;
        // Only device and inode are compared, so an entry with an outdated size, time or manifest
        // is replaced rather than kept beside the new one.
        if (!sameImage && kept < kKeptDiscChecks) {
            text += formatEntry(e);
            ++kept;
        }
    }
    return replaceFile(keptPath, text);
}

DiscCheckAnswer checkDiscKept(const std::string& path, const DiscManifestLoad& manifest,
                              const std::string& keptPath, const std::atomic<bool>& stop,
                              DiscCheckProgress* progress, bool* fromKept,
                              std::optional<Failure>* keepFailure)
{
    if (fromKept != nullptr) {
        *fromKept = false;
    }
    DiscCheckKey before;
    // The image cannot even be looked at, so the errno goes into the answer, where a caller can
    // put it into words.
    if (const int error = discCheckKeyOf(path, manifest.hash, &before); error != 0) {
        DiscCheckAnswer answer;
        answer.problem = DiscCheckProblem::openFailed;
        answer.error = error;
        return answer;
    }
    // A hit returns before checkDisc is called, so `progress` is left as it was.
    if (std::optional<DiscCheckAnswer> kept = lookupKeptDiscCheck(keptPath, before)) {
        if (fromKept != nullptr) {
            *fromKept = true;
        }
        return *kept;
    }
    const DiscCheckAnswer answer = checkDisc(path, manifest.parse.manifest, stop, progress);
    DiscCheckKey after;
    // The second stat is made only for an answer worth keeping. If the image changed during the
    // check, the answer is still returned but not kept, as it may mix old and new contents.
    if (isKeptDiscCheckKind(answer.kind) && discCheckKeyOf(path, manifest.hash, &after) == 0 &&
        after == before) {
        // A result that cannot be kept is only checked again next time.
        std::optional<Failure> failure = keepDiscCheck(keptPath, before, answer);
        // The failure is reported beside the answer and does not alter it; an empty one means the
        // answer was written.
        if (keepFailure != nullptr) {
            *keepFailure = std::move(failure);
        }
    }
    return answer;
}
