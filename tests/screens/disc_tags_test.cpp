// The picker's row tags: what a kept disc check found, in the catalogue's
// words, over what the disc reader found; and the width of the found
// list's tag column, that of its widest tag.
#include <gtest/gtest.h>

#include "core/language.h"
#include "screens/disc_tags.h"
#include "test_support.h"

namespace {

// A disc number of 0 means that none is known, and the tag then leaves the number out.
DiscIdentity imageOf(DiscKind kind, uint8_t discNumber = 0)
{
    DiscIdentity identity;
    identity.kind = kind;
    identity.discNumber = discNumber;
    return identity;
}

struct TagCase {
    DiscKind kind;
    uint8_t discNumber;
    KeptCheck kept;
    const char* language;
    const char* tag;
};

// A kept result other than none decides the tag, whatever the reader found. Only the verified tag
// carries the disc number; damaged and unknown release read the same for disc 2 as for a disc
// without a number.
const TagCase kTags[] = {
    {DiscKind::xbox, 2, KeptCheck::verified, "en", "Disc 2 verified"},
    {DiscKind::xbox, 0, KeptCheck::verified, "en", "verified"},
    {DiscKind::xbox, 2, KeptCheck::damaged, "en", "damaged"},
    {DiscKind::xbox, 0, KeptCheck::damaged, "en", "damaged"},
    {DiscKind::xbox, 2, KeptCheck::unknownRelease, "en", "unknown release"},
    // Nothing kept: what the reader found, as before.
    {DiscKind::xbox, 2, KeptCheck::none, "en", "Disc 2"},
    {DiscKind::xbox, 0, KeptCheck::none, "en", "Xbox"},
    {DiscKind::cutOff, 0, KeptCheck::none, "en", "cut off"},
    {DiscKind::xbox, 2, KeptCheck::verified, "de", "Disc 2 gepr\u00fcft"},
    {DiscKind::xbox, 2, KeptCheck::damaged, "fr", "endommag\u00e9"},
    {DiscKind::xbox, 2, KeptCheck::verified, "es", "Disco 2 verificado"},
    {DiscKind::xbox, 2, KeptCheck::unknownRelease, "it", "versione sconosciuta"},
    {DiscKind::xbox, 0, KeptCheck::verified, "pt-BR", "verificado"},
};

TEST(DiscTags, AKeptAnswerIsTheTagElseWhatTheReaderFound)
{
    for (const TagCase& c : kTags) {
        SCOPED_TRACE(std::string(c.language) + " " + c.tag);
        EXPECT_EQ(
            discRowTagText(imageOf(c.kind, c.discNumber), c.kept, languageWithCode(c.language)),
            c.tag);
    }
}

// An identity of nullopt is a row the reader has not answered for yet. It has no tag and adds no
// width.
DiscEntry rowOf(std::optional<DiscIdentity> identity, KeptCheck kept = KeptCheck::none)
{
    DiscEntry entry;
    entry.identity = std::move(identity);
    entry.kept = kept;
    return entry;
}

TEST(DiscTags, TheColumnIsAsWideAsTheListsWidestTag)
{
    // The tags are "Disc 2" with 6 cells, "cut off" with 7 and nothing for the unread row, so the
    // widest is neither the first nor the last.
    const std::vector<DiscEntry> reader = {rowOf(imageOf(DiscKind::xbox, 2)),
                                           rowOf(imageOf(DiscKind::cutOff)), rowOf(std::nullopt)};
    EXPECT_EQ(widestDiscTagCells(reader, kEnglish), 7u) << "cut off";
    std::vector<DiscEntry> kept = reader;
    kept.push_back(rowOf(imageOf(DiscKind::xbox, 2), KeptCheck::verified));
    EXPECT_EQ(widestDiscTagCells(kept, kEnglish), 15u) << "Disc 2 verified";
    // The same rows need 18 cells in Spanish against 15 in English, so a width measured in one
    // language does not hold after a change to another.
    EXPECT_EQ(widestDiscTagCells(kept, languageWithCode("es")), 18u) << "Disco 2 verificado";
    EXPECT_EQ(widestDiscTagCells({rowOf(std::nullopt)}, kEnglish), 0u) << "nothing read yet";
}

} // namespace
