// What the player reads of each kind of image: the phrase of the disc
// sentence and the picker's tag, on images the image helper writes.
#include <gtest/gtest.h>

#include "tasks/disc_identity.h"
#include "tasks/disc_texts.h"
#include "test_support.h"

namespace {

// Sets only the disc's number and count. The title 5A440002 in the expected phrases is not set
// here but comes with the image helper's defaults.
DiscImagePlan disc(uint8_t number, uint8_t count)
{
    DiscImagePlan s;
    s.discNumber = number;
    s.discCount = count;
    return s;
}

// The title id reads back in the phrase as 4D530004. The certificate's disc number shows there
// too, as "disc 1", yet the tag stays "Xbox".
DiscImagePlan xbe(const char* name, uint32_t certificateDisc)
{
    DiscImagePlan s;
    s.executable = DiscImageExecutable::xbe;
    s.titleId = 0x4D530004;
    s.titleName = name;
    s.certificateDisc = certificateDisc;
    return s;
}

// Size 0 gets a phrase of its own, "an empty file", while the tag is the same "not Xbox" as for a
// missing descriptor.
DiscImagePlan emptied()
{
    DiscImagePlan s;
    s.size = 0;
    return s;
}

DiscImagePlan fault(DiscImageFault f)
{
    DiscImagePlan s;
    s.fault = f;
    return s;
}

// expectedTitle goes only into the phrase, not the tag; empty means that no particular game is
// asked for.
struct TextCase {
    const char* name;
    DiscImagePlan image;
    const char* expectedTitle;
    const char* phrase;
    const char* tag;
};

// disc(2, 2) stands here twice: with no expected title it passes as "Disc 2 of 2", and with
// 4D530004 expected its own 5A440002 adds ": another game".
const TextCase kTexts[] = {
    {"Disc 2 of 2", disc(2, 2), "", "Disc 2 of 2 (title 5A440002)", "Disc 2"},
    {"Disc 1 of 2", disc(1, 2), "", "Disc 1 of 2 (title 5A440002): the build needs Disc 2",
     "Disc 1"},
    {"no disc number", disc(0, 0), "", "an Xbox disc image (title 5A440002)", "Xbox"},
    {"another title", disc(2, 2), "4D530004", "Disc 2 of 2 (title 5A440002): another game",
     "Disc 2"},
    {"default.xbe", xbe("Demo Game", 1), "", "\"Demo Game\" (title 4D530004, disc 1)", "Xbox"},
    {"no executable", fault(DiscImageFault::noExecutable), "",
     "an Xbox disc image (its game is not named)", "Xbox"},
    {"not Xbox", fault(DiscImageFault::noDescriptor), "", "not an Xbox disc image", "not Xbox"},
    {"empty file", emptied(), "", "an empty file, not an Xbox disc image", "not Xbox"},
    {"cut off", fault(DiscImageFault::rootOutside), "", "cut off (an incomplete download?)",
     "cut off"},
};

TEST(DiscTexts, EachImageIsSaidAndTagged)
{
    TempDir dir;
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(c.name);
        // Every row writes to the same path, so the image has to be written before it is
        // identified, or the row would read its predecessor's.
        const std::string path = makeDiscImage(dir.path + "/disc.iso", c.image);
        const DiscIdentity id = identifyDiscFile(path);
        EXPECT_EQ(discIdentityPhrase(id, c.expectedTitle, kEnglish), c.phrase);
        EXPECT_EQ(discTagText(id, kEnglish), c.tag);
    }
}

TEST(DiscTexts, AnUnreadableImageSaysWhy)
{
    // The identity is filled in by hand, so no file is needed. The reason appears in the phrase
    // only; the tag has just the one word.
    DiscIdentity id;
    id.failure = failureSaying("Permission denied");
    EXPECT_EQ(discIdentityPhrase(id, "", kEnglish), "unreadable (Permission denied)");
    EXPECT_EQ(discTagText(id, kEnglish), "unreadable");
    EXPECT_TRUE(isEmpty(discWarningText(id, ""))) << "and warns of nothing";
}

} // namespace
