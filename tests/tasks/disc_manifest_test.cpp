// The manifest's text form: what parses, what is refused and on which
// line, and that the tool's form reads back as written.
#include <gtest/gtest.h>

#include <string>

#include "tasks/disc_hash.h"
#include "tasks/disc_manifest.h"

namespace {

// Builds manifest texts from a few shared pieces and checks what the parser makes of them, then
// tests the hash that such manifests carry. A parse gives a problem, the line it was found on and
// the releases; a refused text must give no releases at all. Accepted text is also written out and
// parsed again, and both lists must agree. The hash tests feed the same bytes to each build the
// processor can run, whole and in pieces, and compare the digests.
const std::string kHashA = "0123456789abcdef0123456789abcdef";
// Half lower and half upper case, to show that both are read; the hash is written back in lower
// case.
const std::string kHashB = "fedcba9876543210FEDCBA9876543210";

// Joins the fields with tabs and checks none of them, so the bad rows can pass in a wrong path,
// size or hash and leave the rest valid.
std::string fileLine(const std::string& path, const std::string& size = "4096",
                     const std::string& hash = kHashA)
{
    return path + "\t" + size + "\t" + hash + "\n";
}

const std::string kHead = "disc-manifest 1\n";
const std::string kRelease = "release Disc 2 (1.0)\n" + fileLine("default.xex");

struct BadManifest {
    const char* name;
    std::string text;
    DiscManifestProblem problem;
    // Counted from 1, with comments and blank lines included. 0 means that the problem belongs to
    // the text as a whole, as with empty, noReleases and tooLarge.
    size_t line;
};

TEST(DiscManifest, RefusesBadTextNamingTheLine)
{
    const BadManifest cases[] = {
        {"empty", "", DiscManifestProblem::empty, 0},
        {"only blank lines and comments", "\n  \n# nothing\n", DiscManifestProblem::empty, 0},
        {"no version line", kRelease, DiscManifestProblem::noVersionLine, 1},
        {"a version that is not a number", "disc-manifest one\n" + kRelease,
         DiscManifestProblem::noVersionLine, 1},
        {"an unknown version", "# made by hand\ndisc-manifest 2\n" + kRelease,
         DiscManifestProblem::unknownVersion, 2},
        {"a version and nothing else", kHead, DiscManifestProblem::noReleases, 0},
        {"a file before any release", kHead + fileLine("default.xex"),
         DiscManifestProblem::fileBeforeRelease, 2},
        {"two fields", kHead + kRelease + "data.bin\t4096\n", DiscManifestProblem::malformedLine,
         4},
        {"spaces for tabs", kHead + kRelease + "data.bin 4096 " + kHashA + "\n",
         DiscManifestProblem::malformedLine, 4},
        {"a size that is not a number", kHead + kRelease + fileLine("data.bin", "4k"),
         DiscManifestProblem::malformedLine, 4},
        {"a size past 4 GiB", kHead + kRelease + fileLine("data.bin", "4294967296"),
         DiscManifestProblem::malformedLine, 4},
        {"a short hash", kHead + kRelease + fileLine("data.bin", "1", kHashA.substr(1)),
         DiscManifestProblem::malformedLine, 4},
        {"a hash with a non-digit",
         kHead + kRelease + fileLine("data.bin", "1", "g" + kHashA.substr(1)),
         DiscManifestProblem::malformedLine, 4},
        {"an empty release name", kHead + "release \n" + fileLine("default.xex"),
         DiscManifestProblem::malformedLine, 2},
        {"an absolute path", kHead + kRelease + fileLine("/data.bin"), DiscManifestProblem::badPath,
         4},
        {"a path with ..", kHead + kRelease + fileLine("media/../data.bin"),
         DiscManifestProblem::badPath, 4},
        {"an empty name in a path", kHead + kRelease + fileLine("media//intro.bik"),
         DiscManifestProblem::badPath, 4},
        {"a name past 255 bytes", kHead + kRelease + fileLine(std::string(256, 'n')),
         DiscManifestProblem::badPath, 4},
        {"a path listed twice", kHead + kRelease + fileLine("data.bin") + fileLine("data.bin"),
         DiscManifestProblem::pathTwice, 5},
        {"a path listed twice in another case",
         kHead + kRelease + fileLine("Media/Intro.bik") + fileLine("media/intro.BIK"),
         DiscManifestProblem::pathTwice, 5},
        {"a release without its executable", kHead + "release A\n" + fileLine("data.bin"),
         DiscManifestProblem::noExecutable, 2},
        {"an executable below the root", kHead + "release A\n" + fileLine("media/default.xex"),
         DiscManifestProblem::noExecutable, 2},
        {"a first release without its executable",
         kHead + "release A\n" + fileLine("data.bin") + kRelease, DiscManifestProblem::noExecutable,
         2},
        {"two releases with one executable", kHead + kRelease + kRelease,
         DiscManifestProblem::sameExecutable, 4},
        {"larger than the limit",
         kHead + kRelease + "#" + std::string(kDiscManifestMaxBytes, ' ') + "\n",
         DiscManifestProblem::tooLarge, 0},
    };
    for (const BadManifest& c : cases) {
        SCOPED_TRACE(c.name);
        const DiscManifestParse parse = parseDiscManifest(c.text);
        // Compares the problems by name, so a failing row prints words instead of enum numbers.
        EXPECT_STREQ(discManifestProblemName(parse.problem), discManifestProblemName(c.problem));
        EXPECT_EQ(parse.line, c.line);
        // Holds even where a complete release came before the bad line: a refused manifest is
        // never handed over in part.
        EXPECT_TRUE(parse.manifest.releases.empty());
    }
}

TEST(DiscManifest, ReadsReleasesWithTheirExecutables)
{
    // Windows line ends, comments, either executable, paths in folders and
    // with spaces, one path in two releases.
    const std::string text = "# the port's list\r\n" + kHead + "release First\r\n" +
                             fileLine("media/intro movie.bik", "0") +
                             fileLine("Default.XEX", "8192", kHashB) + "\n" + "release Second\n" +
                             fileLine("media/intro movie.bik", "0", kHashB) +
                             fileLine("default.xbe", "12");
    // The text mixes line ends: some lines close with a carriage return and a line feed, others
    // with a line feed alone.
    const DiscManifestParse parse = parseDiscManifest(text);
    ASSERT_EQ(parse.problem, DiscManifestProblem::none);
    ASSERT_EQ(parse.manifest.releases.size(), 2u);
    const DiscRelease& first = parse.manifest.releases[0];
    // The release line ended in a carriage return, which must not become part of the name.
    EXPECT_EQ(first.name, "First");
    ASSERT_EQ(first.files.size(), 2u);
    // Fields are split at tabs, so the space stays in the path.
    EXPECT_EQ(first.files[0].path, "media/intro movie.bik");
    // An index into files, not a count: the movie is listed first and Default.XEX second, which
    // gives 1. The name is matched whatever its case.
    EXPECT_EQ(first.executable, 1u);
    EXPECT_EQ(first.files[1].size, 8192u);
    EXPECT_EQ(discHashText(first.files[1].hash), "fedcba9876543210fedcba9876543210");
    // Here default.xbe is the executable, again the second file.
    EXPECT_EQ(parse.manifest.releases[1].executable, 1u);

    // The tool's form parses back to the same lists.
    const DiscManifestParse again = parseDiscManifest(formatDiscManifest(parse.manifest));
    ASSERT_EQ(again.problem, DiscManifestProblem::none);
    ASSERT_EQ(again.manifest.releases.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        const DiscRelease& a = parse.manifest.releases[r];
        const DiscRelease& b = again.manifest.releases[r];
        EXPECT_EQ(a.name, b.name);
        // Stops the test on different lengths, since the loop below indexes both lists by the size
        // of the first.
        ASSERT_EQ(a.files.size(), b.files.size());
        for (size_t i = 0; i < a.files.size(); ++i) {
            EXPECT_EQ(a.files[i].path, b.files[i].path);
            EXPECT_EQ(a.files[i].size, b.files[i].size);
            EXPECT_EQ(a.files[i].hash, b.files[i].hash);
        }
    }
}

// Both builds of the hash against xxHash's published values and against
// each other, fed in uneven pieces, so a build that is wrong on one
// instruction set or across a piece boundary shows.
TEST(DiscHash, BothBuildsGiveXxh3Of128Bits)
{
    // 3 MiB, enough for the long input to pass through many updates of uneven size.
    std::vector<uint8_t> bytes(3u << 20);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (uint8_t& b : bytes) {
        // A fixed start value gives the same bytes on each run, and unsigned arithmetic wraps at
        // 64 bits by definition. The top byte is taken because the low bits of such a generator
        // repeat after short periods.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = uint8_t(state >> 56);
    }
    std::vector<const DiscHashKernel*> kernels{&kDiscHashSse2};
    // Running AVX2 code on a processor without it would end the test with an illegal instruction,
    // so that build joins just where it is supported.
    if (processorHasAvx2()) {
        kernels.push_back(&kDiscHashAvx2);
    }
    for (const DiscHashKernel* kernel : kernels) {
        SCOPED_TRACE(kernel->name);
        DiscHashState s;
        kernel->reset(s);
        // A digest straight after a reset is the hash of empty input.
        EXPECT_EQ(discHashText(kernel->digest(s)), "99aa06d3014798d86001c324468d497f");
        // XXH3 treats inputs of up to 16, 128 and 240 bytes and longer ones in different ways, so
        // the lengths sit on both sides of each border.
        for (const size_t length : {size_t(1), size_t(16), size_t(17), size_t(128), size_t(129),
                                    size_t(240), size_t(241), size_t(1024), bytes.size()}) {
            SCOPED_TRACE(length);
            kernel->reset(s);
            kernel->update(s, bytes.data(), length);
            const DiscHash whole = kernel->digest(s);
            kernel->reset(s);
            for (size_t at = 0; at < length;) {
                // Pieces start at 1, 2, 4 and 8 bytes and never exceed 70001. For 17 bytes the
                // last piece is cut to the 2 that remain. The 1 added keeps each piece above zero,
                // so the loop always moves on.
                const size_t piece = std::min(length - at, size_t(1 + at % 70001));
                kernel->update(s, bytes.data() + at, piece);
                at += piece;
            }
            EXPECT_EQ(kernel->digest(s), whole);
            // Reuses the same state, so it must be reset before the other build takes over. In the
            // AVX2 round this sets the two builds against each other.
            kDiscHashSse2.reset(s);
            kDiscHashSse2.update(s, bytes.data(), length);
            EXPECT_EQ(kDiscHashSse2.digest(s), whole);
        }
    }
    // The build chosen by default has to be the fastest that this processor can run.
    EXPECT_STREQ(discHashKernel().name, processorHasAvx2() ? "avx2" : "sse2");
}

} // namespace
