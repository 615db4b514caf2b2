/*
 * Turns the manifest text into releases and their files, and writes such a structure back as text.
 * The parser makes one pass over the text: each line that is not skipped is taken as the version
 * line, then as the start of a release or as a file of the latest one. A release can only be
 * judged once its whole list is in, so finishRelease runs when the next release starts and once
 * more at the end of the text. The first problem ends the parse and empties the manifest. Paths
 * are compared through one ASCII case folding, both for duplicates and for finding the executable.
 */
#include "tasks/disc_manifest.h"

#include <cstdio>
#include <unordered_set>

namespace {

// The blank is part of the word: a bare "release" does not match, goes on to parseFileLine and is
// malformed for want of tabs.
constexpr std::string_view kReleaseWord = "release ";

// Folds A to Z only and ignores the locale, so the bytes of non-ASCII characters stay as they are.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The next line of `text` from `at` (without its line feed, and without a
// carriage return before it); `at` moves past it.
std::string_view nextLine(std::string_view text, size_t& at)
{
    const size_t end = text.find('\n', at);
    std::string_view line =
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // After a last line without a line feed `at` becomes the text's size, which ends the caller's
    // loop. A final line feed gives no extra empty line.
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

bool isSkipped(std::string_view line)
{
    // The blank test comes first because front() needs a non-empty line. A "#" counts only as the
    // very first character, not after blanks.
    return line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#';
}

// Takes digits only, with no sign or blanks, and leaves `value` alone on failure. Leading zeros
// pass as long as the text stays within 20 characters, the length of the largest uint64_t.
bool parseDecimal(std::string_view text, uint64_t max, uint64_t* value)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const uint64_t digit = uint64_t(c - '0');
        // Tests before multiplying, so nothing can wrap. With max 4294967295 and v 429496729, a
        // digit 5 gives the limit 429496729 and passes, while a 6 gives 429496728 and fails. `max`
        // must be at least 9, or max - digit would itself wrap.
        if (v > (max - digit) / 10) {
            return false;
        }
        v = v * 10 + digit;
    }
    *value = v;
    return true;
}

bool hasControl(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would count
        // as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// A path as the disc names a file: names of 1 to 255 bytes between single
// "/", none "." or "..", no control characters (the manifest's own
// separators among them).
bool isDiscPath(std::string_view path)
{
    if (path.empty() || path.size() > kDiscPathMaxBytes) {
        return false;
    }
    size_t start = 0;
    // The "<=" gives a trailing "/" one more round: for "a/" start becomes 2, the size, and the
    // empty name there is refused. Without a trailing "/" start ends up at size + 1.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name.size() > kDiscNameMaxBytes || name == "." || name == "..") {
            return false;
        }
        if (hasControl(name)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// "disc-manifest N": the version, or -1 when the line is not one.
int versionOf(std::string_view line)
{
    // The length test must precede the index, which would otherwise read past a line that is just
    // the magic word.
    if (!line.starts_with(kDiscManifestMagic) || line.size() <= kDiscManifestMagic.size() ||
        line[kDiscManifestMagic.size()] != ' ') {
        return -1;
    }
    uint64_t version = 0;
    // The bound keeps the result within int. "disc-manifest 2" gives 2, which the caller reports
    // as an unknown version, but a number above 1000000 gives -1 and counts as no version line.
    if (!parseDecimal(line.substr(kDiscManifestMagic.size() + 1), 1000000, &version)) {
        return -1;
    }
    return int(version);
}

// PATH<TAB>SIZE<TAB>HASH; malformedLine or badPath when it is not one.
DiscManifestProblem parseFileLine(std::string_view line, DiscManifestFile& file)
{
    const size_t firstTab = line.find('\t');
    const size_t secondTab =
        firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos) {
        return DiscManifestProblem::malformedLine;
    }
    const std::string_view path = line.substr(0, firstTab);
    const std::string_view size = line.substr(firstTab + 1, secondTab - firstTab - 1);
    const std::string_view hash = line.substr(secondTab + 1);
    // Size and hash are judged before the path, so a line wrong in both ways is malformedLine. A
    // third tab ends up in the hash text and fails there.
    if (!parseDecimal(size, 0xFFFFFFFF, &file.size) || !parseDiscHash(hash, &file.hash)) {
        return DiscManifestProblem::malformedLine;
    }
    if (!isDiscPath(path)) {
        return DiscManifestProblem::badPath;
    }
    file.path = path;
    return DiscManifestProblem::none;
}

std::string lowered(std::string_view path)
{
    std::string out(path);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

// The checks that need a release's whole list: its executable, and that no
// earlier release has the same one.
DiscManifestProblem finishRelease(DiscManifest& manifest)
{
    DiscRelease& release = manifest.releases.back();
    bool found = false;
    // The names form the outer loop so that default.xex wins wherever it is listed: with
    // default.xbe at 0 and default.xex at 1, the index is 1.
    for (const char* wanted : {"default.xex", "default.xbe"}) {
        for (size_t i = 0; i < release.files.size() && !found; ++i) {
            if (sameDiscPath(release.files[i].path, wanted)) {
                release.executable = i;
                found = true;
            }
        }
    }
    if (!found) {
        return DiscManifestProblem::noExecutable;
    }
    const DiscHash& hash = release.files[release.executable].hash;
    // Compares with the earlier releases only. Each has already passed through here, so its
    // executable index is valid.
    for (size_t r = 0; r + 1 < manifest.releases.size(); ++r) {
        const DiscRelease& other = manifest.releases[r];
        if (other.files[other.executable].hash == hash) {
            return DiscManifestProblem::sameExecutable;
        }
    }
    return DiscManifestProblem::none;
}

} // namespace
std::string discHashText(const DiscHash& hash)
{
    // 32 digits and the terminating null. The zero padding keeps each half 16 digits wide, as
    // parseDiscHash needs.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high),
                  static_cast<unsigned long long>(hash.low));
    return text;
}

bool parseDiscHash(std::string_view text, DiscHash* hash)
{
    if (text.size() != 32) {
        return false;
    }
    uint64_t halves[2] = {0, 0};
    for (size_t i = 0; i < 32; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        // Digits 0 to 15 go to the high half and 16 to 31 to the low one; sixteen shifts of 4 bits
        // fill 64 bits exactly.
        halves[i / 16] = halves[i / 16] << 4 | uint64_t(digit);
    }
    *hash = {halves[0], halves[1]};
    return true;
}

bool sameDiscPath(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The whole path has to match, so "sub/default.xex" is not one. finishRelease looks for the same
// two names, so a change to either list belongs in both.
bool isReleaseExecutable(std::string_view path)
{
    return sameDiscPath(path, "default.xex") || sameDiscPath(path, "default.xbe");
}

DiscManifestParse parseDiscManifest(std::string_view text)
{
    DiscManifestParse parse;
    // Drops what was read so far, so that a failed parse never hands out a partial manifest.
    auto fail = [&parse](DiscManifestProblem problem, size_t line) {
        parse.manifest = {};
        parse.problem = problem;
        parse.line = line;
        return parse;
    };
    if (text.size() > kDiscManifestMaxBytes) {
        return fail(DiscManifestProblem::tooLarge, 0);
    }
    size_t at = 0;
    size_t number = 0;
    bool versionSeen = false;
    size_t releaseLine = 0;
    // The lower-cased paths of the release being read.
    std::unordered_set<std::string> seen;
    while (at < text.size()) {
        const std::string_view line = nextLine(text, at);
        // Skipped lines count too, so a reported number matches the line in the text.
        ++number;
        if (isSkipped(line)) {
            continue;
        }
        if (!versionSeen) {
            const int version = versionOf(line);
            if (version < 0) {
                return fail(DiscManifestProblem::noVersionLine, number);
            }
            if (version != kDiscManifestVersion) {
                return fail(DiscManifestProblem::unknownVersion, number);
            }
            versionSeen = true;
            continue;
        }
        if (line.starts_with(kReleaseWord)) {
            const std::string_view name = line.substr(kReleaseWord.size());
            if (name.empty() || hasControl(name)) {
                return fail(DiscManifestProblem::malformedLine, number);
            }
            if (!parse.manifest.releases.empty()) {
                // Must run before the push_back below, since finishRelease works on the last
                // release. Its problem is reported at that release's own line, not the current
                // one.
                const DiscManifestProblem p = finishRelease(parse.manifest);
                if (p != DiscManifestProblem::none) {
                    return fail(p, releaseLine);
                }
            }
            parse.manifest.releases.push_back({std::string(name), {}, 0});
            releaseLine = number;
            // A path may be listed only once within a release, but different releases may share
            // it.
            seen.clear();
            continue;
        }
        DiscManifestFile file;
        const DiscManifestProblem p = parseFileLine(line, file);
        if (p != DiscManifestProblem::none) {
            return fail(p, number);
        }
        if (parse.manifest.releases.empty()) {
            return fail(DiscManifestProblem::fileBeforeRelease, number);
        }
        // insert reports false for a key already there, so "Default.xex" after "default.xex" is
        // refused.
        if (!seen.insert(lowered(file.path)).second) {
            return fail(DiscManifestProblem::pathTwice, number);
        }
        parse.manifest.releases.back().files.push_back(std::move(file));
    }
    if (!versionSeen) {
        return fail(DiscManifestProblem::empty, 0);
    }
    if (parse.manifest.releases.empty()) {
        return fail(DiscManifestProblem::noReleases, 0);
    }
    // No "release" line follows the last release, so its checks are made here.
    const DiscManifestProblem p = finishRelease(parse.manifest);
    if (p != DiscManifestProblem::none) {
        return fail(p, releaseLine);
    }
    return parse;
}

// Checks nothing, so the manifest must already keep the parser's rules to be read back. The
// executable's index is not written; finishRelease finds it again from the paths.
std::string formatDiscManifest(const DiscManifest& manifest)
{
    std::string text =
        std::string(kDiscManifestMagic) + " " + std::to_string(kDiscManifestVersion) + "\n";
    for (const DiscRelease& release : manifest.releases) {
        text += "release " + release.name + "\n";
        for (const DiscManifestFile& file : release.files) {
            text += file.path + "\t" + std::to_string(file.size) + "\t" + discHashText(file.hash) +
                    "\n";
        }
    }
    return text;
}

const char* discManifestProblemName(DiscManifestProblem problem)
{
    switch (problem) {
    case DiscManifestProblem::none:
        return "none";
    case DiscManifestProblem::empty:
        return "empty";
    case DiscManifestProblem::noVersionLine:
        return "no-version-line";
    case DiscManifestProblem::unknownVersion:
        return "unknown-version";
    case DiscManifestProblem::tooLarge:
        return "too-large";
    case DiscManifestProblem::malformedLine:
        return "malformed-line";
    case DiscManifestProblem::badPath:
        return "bad-path";
    case DiscManifestProblem::fileBeforeRelease:
        return "file-before-release";
    case DiscManifestProblem::pathTwice:
        return "path-twice";
    case DiscManifestProblem::noExecutable:
        return "no-executable";
    case DiscManifestProblem::noReleases:
        return "no-releases";
    case DiscManifestProblem::sameExecutable:
        return "same-executable";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}
