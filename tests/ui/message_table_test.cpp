// The words of every message record: each id, with its arguments, gives its
// exact English sentence, and the table holds one row per id in id order.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/language.h"
#include "core/message.h"
#include "core/text_cells.h"
#include "ui/messages.h"

namespace {

using enum MessageId;

// One row of the English table: a record as the launcher would hold it, and the sentence it must
// give, compared character for character.
struct WordingCase {
    Message message;
    // A std::string rather than a pointer, because the knownDisc rows build their sentence at run
    // time by joining kDisc to literals.
    std::string words;
};

// Used on both sides of a comparison: knownDisc passes it as an argument and the rows join it into
// the expected sentence. It must stay defined above kWordings, since variables of one source file
// that are initialised at run time are set up in order of definition, and the table's rows read it
// while they are built.
const std::string kDisc = "Disc 2 of 2 (title 5A440002)";

// Builds a record whose one argument goes under the key "name". The key has to match the
// placeholder in the sentence; under another key the name would be left out of the words. The
// shortening test below uses it too, so the name is a parameter.
Message named(MessageId id, const char* name)
{
    return {id, {nameArg("name", name)}};
}

// Builds a record with two arguments: "name", made by nameArg, and "what", made by textArg. The
// difference matters, because a name may be shortened to fit its sentence, as the last test of
// this namespace shows.
Message knownDisc(MessageId id)
{
    return {id, {nameArg("name", "disc2.iso"), textArg("what", kDisc)}};
}

// Each id needs at least one row here, or the first test reports it; an id may have several, as
// progressBuilding does for its clock. The argument's maker decides how a number reads.
// Milliseconds are cut to whole seconds, so clockArg of 61'999 gives 01:01, and durationArg of
// 725'000 gives 12:05 but 48'000 gives 0:48, with no padded minutes. storageArg counts in powers
// of 1000 and rounds, so 16'773'120 is 16.8 MB and 1 << 30 is 1.1 GB, while fileSizeArg counts in
// powers of 1024, so 2048 is 2 KiB.
const WordingCase kWordings[] = {
    {{none, {}}, ""},
    {plainMessage("network down"), "network down"},

    {{waitForBuild, {}}, "Wait for the build to finish"},
    {{waitForUpdate, {}}, "Wait for the update to finish"},
    {{waitForTask, {}}, "Wait for the current task to finish"},
    {{buildFirst, {}}, "Build the game first"},
    {{buildRunsElsewhere, {}}, "Another build of this game is still running"},
    {{settingsBlockStart, {}}, "Fix or remove private/launcher.json to start the game"},
    {{settingsUnreadable, {}}, "private/launcher.json could not be read and will be left as it is"},
    {{folderNotAnswering, {}}, "The game folder is not answering"},
    {{exitArmed, {}}, "A build is running. Exit again (or click Cancel) to stop it"},

    {{chooseDiscFirst, {}}, "Choose your Disc 2 ISO first"},
    {{buildCancelled, {}}, "Build cancelled"},
    {{buildDone, {textArg("key", "F5")}}, "Build complete. Choose Play (or press F5) to start"},
    {{buildFailedFullDisk, {}}, "Build failed: the disk is full"},
    {{buildFailedLogUnreadable, {textArg("reason", "Is a directory")}},
     "Build failed: log: Is a directory"},
    {{buildFailedLogEmpty, {}}, "Build failed: the log is empty"},
    {{buildFailedLine, {textArg("line", "error: disc unreadable")}},
     "Build failed: error: disc unreadable"},
    {{buildFailedOwnLine, {textArg("line", "Build failed at stage 3")}}, "Build failed at stage 3"},
    {{buildStartFailed, {textArg("reason", "Resource temporarily unavailable")}},
     "Cannot start the build: Resource temporarily unavailable"},
    {{lowSpace, {storageArg("free", 16'773'120), storageArg("disc", 1ull << 30)}},
     "Only 16.8 MB free for a 1.1 GB disc. Press Build Game again to build anyway"},
    {{scriptMissing, {textArg("name", "build_game.sh")}},
     "build_game.sh is missing from the game folder"},
    {{scriptUnreadable, {textArg("name", "tools/update.py")}}, "tools/update.py cannot be read"},
    {{scriptNotAFile, {textArg("name", "build_game.sh")}}, "build_game.sh is not a file"},
    {{scriptNotExecutable, {textArg("name", "build_game.sh")}}, "build_game.sh is not executable"},
    {{progressBuilding, {clockArg("time", 61'999), textArg("line", "step 2")}},
     "BUILDING 01:01 step 2"},
    // Minutes are not capped at two digits.
    {{progressBuilding, {clockArg("time", 100 * 60'000), textArg("line", "x")}},
     "BUILDING 100:00 x"},
    {{progressBuilding, {clockArg("time", 100 * 60'000 - 1), textArg("line", "x")}},
     "BUILDING 99:59 x"},
    {{progressBuilding, {clockArg("time", 0), phraseArg("line", progressStartingNews)}},
     "BUILDING 00:00 Starting..."},
    {{progressBuilding, {clockArg("time", 5'000), phraseArg("line", folderNotAnswering)}},
     "BUILDING 00:05 The game folder is not answering"},
    {{progressStartingNews, {}}, "Starting..."},
    {{progressDownloading, {textArg("version", "2.0")}}, "Downloading update 2.0..."},
    {{progressWorking, {}}, "Working..."},
    {{diskAlmostFull, {}}, "Disk almost full"},

    {{sourceCheckout, {}}, "Updates are for the release ZIP; this is a source checkout"},
    {{noPython, {}}, "python3 is missing: install Python 3 to update"},
    {{latestVersion, {}}, "You have the latest version"},
    {{updateFailedExit, {textArg("code", "-9")}}, "Update failed (exit -9)"},
    {{updated, {textArg("version", "1.4.0")}},
     "Updated to 1.4.0; reopen to rebuild before starting"},
    {{versionAvailable, {textArg("version", "1.4.0")}},
     "Version 1.4.0 is available. Choose Install"},
    {{cannotRunUpdate, {textArg("reason", "No such file or directory")}},
     "Cannot run python3: No such file or directory"},
    {{checkingForUpdates, {}}, "Checking for updates"},
    {{downloadingUpdate, {textArg("version", "2.0")}}, "Downloading 2.0"},
    {{updateIdle, {}}, "Checks GitHub for a newer release and installs it"},

    {{renameDisc, {}}, "Rename this disc image: its path must be plain UTF-8 text"},
    {{notADisc, {}}, "Choose your Disc 2 .iso or .xiso image"},
    {{noDialog, {}}, "No system file dialog. Choose the disc here"},
    {{dialogOpen, {}}, "The file dialog is open"},
    {named(checkingDisc, "disc2.iso"), "Checking disc2.iso..."},
    {named(waitingForDrive, "disc2.iso"), "Waiting for the drive holding disc2.iso to answer"},
    {named(driveNotAnswering, "disc2.iso"), "The drive holding disc2.iso is not answering"},
    {named(discGone, "disc2.iso"), "disc2.iso is gone"},

    {{discNoneNotBuilt, {}}, "No disc chosen. Not built yet: choose your Disc 2 ISO, then Build"},
    {{discNoneNotBuiltShort, {}}, "No disc chosen. Not built yet"},
    {{discNoneBuilt, {}}, "No disc chosen. Built. Updates build again when the game starts"},
    {{discNoneBuiltShort, {}}, "No disc chosen. Built"},
    {{discNoneBare, {}}, "No disc chosen."},
    {named(discNamedNotBuilt, "disc2.iso"),
     "Disc: disc2.iso. Not built yet: choose your Disc 2 ISO, then Build"},
    {named(discNamedNotBuiltShort, "disc2.iso"), "Disc: disc2.iso. Not built yet"},
    {named(discNamedBuilt, "disc2.iso"),
     "Disc: disc2.iso. Built. Updates build again when the game starts"},
    {named(discNamedBuiltShort, "disc2.iso"), "Disc: disc2.iso. Built"},
    {named(discNamedBare, "disc2.iso"), "Disc: disc2.iso."},
    {knownDisc(discKnownNotBuilt),
     "Disc: disc2.iso is " + kDisc + ". Not built yet: choose your Disc 2 ISO, then Build"},
    {knownDisc(discKnownNotBuiltShort), "Disc: disc2.iso is " + kDisc + ". Not built yet"},
    {knownDisc(discKnownBuilt),
     "Disc: disc2.iso is " + kDisc + ". Built. Updates build again when the game starts"},
    {knownDisc(discKnownBuiltShort), "Disc: disc2.iso is " + kDisc + ". Built"},
    {knownDisc(discKnownBare), "Disc: disc2.iso is " + kDisc + "."},

    {{discWarnNotXbox, {}},
     "Not an Xbox disc image: choose your Disc 2, or press again to build anyway"},
    {{discWarnCutOff, {}},
     "Cut off, an incomplete download? Get it again, or press again to build anyway"},
    {{discWarnOtherDisc, {numberArg("number", 1), numberArg("count", 2)}},
     "This is Disc 1 of 2: choose Disc 2, or press again to build anyway"},
    {{discWarnOtherTitle, {textArg("title", "4D530004")}},
     "Another game (4D530004): choose Disc 2, or press again to build anyway"},

    {{discCheckPercent, {nameArg("name", "disc2.iso"), numberArg("percent", 0)}},
     "Checking disc2.iso: 0%"},
    {{discCheckProgress,
      {nameArg("name", "disc2.iso"), numberArg("percent", 41), durationArg("left", 48'000)}},
     "Checking disc2.iso: 41%, 0:48 left"},
    {{discCheckProgress,
      {nameArg("name", "disc2.iso"), numberArg("percent", 3), durationArg("left", 725'000)}},
     "Checking disc2.iso: 3%, 12:05 left"},
    {knownDisc(discVerified), "disc2.iso is Disc 2 of 2 (title 5A440002), verified"},
    {{discDamagedDiffers, {nameArg("name", "disc2.iso"), nameArg("file", "media/intro.bik")}},
     "disc2.iso is damaged: media/intro.bik differs from the known disc. Dump the disc again"},
    {{discDamagedMissing, {nameArg("name", "disc2.iso"), nameArg("file", "media/intro.bik")}},
     "disc2.iso is damaged: media/intro.bik is missing. Dump the disc again"},
    {{discDamagedSize, {nameArg("name", "disc2.iso"), nameArg("file", "media/intro.bik")}},
     "disc2.iso is damaged: media/intro.bik has the wrong size. Dump the disc again"},
    {{discDamagedCutOff, {nameArg("name", "disc2.iso"), nameArg("file", "media/intro.bik")}},
     "disc2.iso is damaged: media/intro.bik runs past its end. Dump the disc again"},
    {knownDisc(discUnknownRelease),
     "disc2.iso is Disc 2 of 2 (title 5A440002), an unknown release"},
    {{discVerifiedShort, {nameArg("name", "disc2.iso")}}, "disc2.iso is verified"},
    {{discDamagedShort, {nameArg("name", "disc2.iso"), nameArg("file", "media/intro.bik")}},
     "disc2.iso is damaged: media/intro.bik. Dump the disc again"},
    {{discDamagedBare, {nameArg("file", "media/intro.bik")}},
     "Damaged: media/intro.bik. Dump the disc again"},
    {{discUnknownReleaseShort, {nameArg("name", "disc2.iso")}}, "disc2.iso is an unknown release"},
    {{discCheckUnreadable, {nameArg("name", "disc2.iso"), textArg("reason", "Input/output error")}},
     "disc2.iso could not be checked: Input/output error"},
    {{discWarnStillChecking, {nameArg("name", "disc2.iso"), numberArg("percent", 41)}},
     "Still checking disc2.iso: 41%. Press Build Game again to build without waiting"},
    {{discWarnDamaged, {nameArg("file", "media/intro.bik")}},
     "Damaged image (media/intro.bik): dump the disc again, or press again to build anyway"},
    {{discWarnUnknownRelease, {}}, "An unknown release of the disc: press again to build anyway"},

    {{confirmReset, {textArg("tab", "Graphics")}},
     "Click Confirm Reset? again to restore defaults on Graphics"},
    {{defaultsRestored, {textArg("tab", "Graphics")}}, "Defaults restored on Graphics"},

    {{nothingToCopy, {}}, "No log lines to copy"},
    {{clipboardFailed, {textArg("reason", "No clipboard")}}, "Copy failed: No clipboard"},
    // The count picks the form, and is grouped when it runs into thousands.
    {{copiedLines, {countArg("count", 1)}}, "Copied the last 1 line shown to the clipboard"},
    {{copiedLines, {countArg("count", 0)}}, "Copied the last 0 lines shown to the clipboard"},
    {{copiedLines, {countArg("count", 4000)}},
     "Copied the last 4,000 lines shown to the clipboard"},
    {{logEmpty, {}}, "The build log is empty"},
    {{logNothingToShow, {}}, "Nothing to show"},
    {{logAllLines, {countArg("count", 1), fileSizeArg("size", 6)}}, "all 1 line of 6 B"},
    {{logLastLines, {countArg("count", 1000), fileSizeArg("size", 2048)}},
     "last 1,000 lines of 2 KiB"},
    {{logScrolledUp, {}}, "Scrolled up: new lines are added below"},
    {{logFollowing, {}}, "New lines appear as the build writes them"},
    {{logNewestAtBottom, {}}, "The newest lines are at the bottom"},

    {{pickerLooking, {}}, "Looking for disc images..."},
    {{pickerBrowseFurther, {}}, "Browse a place to look further"},
    {{pickerNewestFirst, {}}, "Disc images in these places, newest first"},
    {{pickerNoneFound, {}}, "No .iso or .xiso images in these places"},
    {{pickerFolderEmpty, {}}, "No disc images or folders here"},
    {{pickerReadingFolder, {}}, "Reading the folder..."},
    {{pickerCutSilent, {}}, "A folder is not answering: browse to look further"},
    {{pickerCutLines, {countArg("count", 2000)}}, "Stopped at 2,000 lines: browse to look further"},
    {{pickerCutImages, {countArg("count", 500)}},
     "Stopped at 500 disc images: browse to look further"},
    {{pickerCutFiles, {countArg("count", 50001)}},
     "Stopped after looking at 50,001 files: browse to look further"},
    {{pickerFolderSilent, {}}, "This folder is not answering"},
    {{pickerPlaceSilent, {textArg("place", "Downloads")}}, "Downloads is not answering"},
    {{pickerDialogFailed, {textArg("reason", "no portal")}}, "System file dialog: no portal"},
    {{pickerDiscKinds, {}}, "Disc 2 images end in .iso or .xiso"},
};

// Works in two passes: the first words each row and notes its id, the second walks the ids from 0
// and reports those no row has used. A new id therefore fails this test until kWordings has a row
// for it.
TEST(MessageTable, EveryRecordGivesItsExactWords)
{
    // A set, because several rows may share an id and one is enough to cover it.
    std::set<MessageId> covered;
    for (const WordingCase& c : kWordings) {
        // The rows have no names, so the expected sentence tells which one failed.
        SCOPED_TRACE(c.words);
        // Placeholders are filled by key, so a row whose key does not match its sentence shows up
        // here as a gap in the words.
        EXPECT_EQ(wordMessage(c.message, kEnglish), c.words);
        // Reached even when the words above differ, since EXPECT_EQ lets the test go on. A wrong
        // sentence is then reported once, and not a second time as an id without a case.
        covered.insert(c.message.id);
    }
    // The ids run from 0 without gaps, and MessageId::count stands one past the last of them, so
    // it bounds the loop and needs no row of its own.
    for (size_t i = 0; i < static_cast<size_t>(MessageId::count); ++i) {
        // Gives the id's number, as an id without a row has no sentence to show; count down the
        // enumeration from 0 to find it.
        EXPECT_TRUE(covered.contains(static_cast<MessageId>(i))) << "id " << i << " has no case";
    }
}

// Checks the shape of the table and not its words. With each row at the index of its id, a text
// can be found by indexing; a row put in the wrong place would give one message the words of
// another.
TEST(MessageTable, HoldsOneRowPerIdInIdOrder)
{
    for (size_t i = 0; i < static_cast<size_t>(MessageId::count); ++i) {
        SCOPED_TRACE(i);
        // Fails from the first misplaced row on: with one row left out in the middle, each later
        // row sits one index too low, so the lowest index reported is the place to look.
        EXPECT_EQ(static_cast<size_t>(kMessageTexts[i].id), i);
        // The text may be empty but not null: the catalogue test at the end makes a string_view
        // from it, which needs a real string.
        EXPECT_NE(kMessageTexts[i].text, nullptr);
        // A plural form is chosen by a count argument the text names.
        EXPECT_EQ(kMessageTexts[i].plural == nullptr, kMessageTexts[i].countKey == nullptr);
    }
}

// The mismatches a caller can produce between a record and its sentence: an argument too few, an
// argument too many, and an id outside the table. Each gives plain words or an empty string.
TEST(MessageTable, ArgumentsTheSentenceDoesNotNameOrLacksAreLeftOut)
{
    // A missing argument leaves its place empty rather than showing braces,
    // and an id past the table words as nothing.
    EXPECT_EQ(wordMessage({buildFailedLine, {}}, kEnglish), "Build failed: ");
    // No placeholder in this sentence has the key "line", so the argument is dropped and the words
    // stay as they are.
    EXPECT_EQ(wordMessage({buildCancelled, {textArg("line", "unused")}}, kEnglish),
              "Build cancelled");
    // MessageId::count is the first value past the table, so it is the nearest id that an
    // unchecked lookup would read out of bounds.
    EXPECT_EQ(wordMessage({MessageId::count, {}}, kEnglish), "");
    // A phrase argument carries an id of its own, which is worded in turn, so the same bound has
    // to hold for an id nested in an argument.
    EXPECT_EQ(wordArg(phraseArg("line", MessageId::count), kEnglish), "");
}

// Compares the argument worded alone with the same argument inside a sentence, so the test needs
// no copy of the shortened name and holds if kSentenceNameCells changes within reason.
TEST(MessageTable, ALongNameIsShortenedToFitItsSentence)
{
    // 60 letters and 4 for the extension make 64 cells, in one word without a space to break at.
    const std::string longName = std::string(60, 'a') + ".iso";
    // The name as a sentence will show it, already shortened, while longName keeps the full text.
    const std::string shown = wordArg(nameArg("name", longName), kEnglish);
    // The limit is in cells, not bytes, so it is measured with textCells and not with size().
    EXPECT_LE(textCells(shown), kSentenceNameCells);
    // The extension has to survive the cut, as it tells the player what kind of file is meant.
    EXPECT_TRUE(shown.ends_with(".iso")) << shown;
    // The sentence must hold exactly the form wordArg gave, which shows that the name is shortened
    // once, by the same rule, and that the words around it are left whole.
    EXPECT_EQ(wordMessage(named(discGone, longName.c_str()), kEnglish), shown + " is gone");
}

} // namespace

// The same records in each language: the catalogue's format text, the
// plural form by the language's rule (French and Brazilian Portuguese say
// 0 in the singular), counts grouped and sizes with the language's own
// separators.
struct LanguageWordingCase {
    // The code as languageWithCode takes it, with the region where there is one, as in "pt-BR".
    const char* code;
    Message message;
    const char* words;
};

// A sample of rows for what differs between languages, not a row per id. A count is grouped, so
// 2000 is 2.000 in Spanish, while a numberArg of 1000 stays 1000. Sizes keep their units but take
// the decimal comma: 3'500'000'000 bytes divided by 1024 three times is 3.26, shown as 3,3 GiB,
// and 7'900'000'000 bytes of storage are 7,9 GB. labelArg has its text translated, so "Gameplay"
// becomes "Spielablauf", while the textArg in the last row comes through unchanged.
const LanguageWordingCase kLanguageWordings[] = {
    {"de",
     {copiedLines, {countArg("count", 1)}},
     "Letzte 1 angezeigte Zeile in die Zwischenablage kopiert"},
    {"de", {logAllLines, {countArg("count", 0), fileSizeArg("size", 0)}}, "alle 0 Zeilen von 0 B"},
    {"fr", {logAllLines, {countArg("count", 0), fileSizeArg("size", 0)}}, "0 ligne sur 0 B"},
    {"fr",
     {logLastLines, {countArg("count", 2000), fileSizeArg("size", 3'500'000'000)}},
     "2\u00a0000 dernières lignes sur 3,3 GiB"},
    {"pt-BR",
     {logAllLines, {countArg("count", 1), fileSizeArg("size", 8)}},
     "toda a 1 linha de 8 B"},
    {"es",
     {pickerCutLines, {countArg("count", 2000)}},
     "Detenido en 2.000 líneas: explora para buscar más"},
    {"it",
     {lowSpace, {storageArg("free", 1'200'000'000), storageArg("disc", 7'900'000'000)}},
     "Solo 1,2 GB liberi per un disco da 7,9 GB. Premi di nuovo Crea il gioco per creare comunque"},
    {"de",
     {confirmReset, {labelArg("tab", "Gameplay")}},
     "Klicke erneut auf Wirklich?, um Spielablauf zurückzusetzen"},
    {"fr", {discGone, {nameArg("name", "disc2.iso")}}, "disc2.iso a disparu"},
    // A code stays digits; words that are not the launcher's stay as said.
    {"es", {updateFailedExit, {numberArg("code", 1000)}}, "Error al actualizar (código 1000)"},
    {"it", {buildFailedOwnLine, {textArg("line", "build failed")}}, "build failed"},
};

// Goes from a language's code to its index and then to the words, so a row fails either because
// the language is not found or because its sentence differs.
TEST(MessageTable, EachLanguageWordsWithItsOwnTextsPluralsAndNumbers)
{
    for (const LanguageWordingCase& c : kLanguageWordings) {
        SCOPED_TRACE(c.words);
        const int32_t language = languageWithCode(c.code);
        // An ASSERT, because a negative index names no language and must not reach wordMessage. It
        // ends the whole test, so the rows after a code that is not found are not tried.
        ASSERT_GE(language, 0);
        EXPECT_EQ(wordMessage(c.message, language), c.words);
    }
}

// Checks that a translation exists for each language and text, not what it says; the words
// themselves are sampled in kLanguageWordings. A new English sentence fails here until each
// catalogue has it.
TEST(MessageTable, EveryCatalogueTranslatesEveryFormatText)
{
    // Starts at 1, so the language at index 0 is not asked for translations.
    for (int32_t language = 1; language < kLanguageCount; ++language) {
        for (const MessageText& entry : kMessageTexts) {
            // The English text is itself the key the catalogues are searched by, so changing a
            // sentence in the table also means changing its key in each catalogue.
            const std::string_view text = entry.text;
            // "{line}" and the like are not the launcher's words.
            if (text.empty() || (text.front() == '{' && text.back() == '}' &&
                                 text.find('{', 1) == std::string_view::npos)) {
                // Skips empty texts and those that are one placeholder from end to end. "{name} is
                // gone" is still checked, as it does not end in a brace, and so would be "{a}:
                // {b}", where the search from position 1 finds a second opening brace.
                continue;
            }
            // An EXPECT, so one run lists each missing text with its language's code instead of
            // stopping at the first.
            EXPECT_TRUE(hasTranslation(language, {}, text))
                << kLanguages[language].code << ": " << text;
        }
    }
}
