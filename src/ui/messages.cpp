/*
 * Turns a message record, an id with its arguments, into a sentence in a chosen language.
 * wordMessage takes the format text from formatOf, walks it from left to right and hands each
 * placeholder's argument to wordArg, which words it by its form. An argument of the message form
 * leads back into wordMessage, so one sentence can stand inside another. The table is indexed
 * directly by id, so a new row must take the same place here as its id has in MessageId.
 */
#include "ui/messages.h"

#include <cstdio>

#include "core/language.h"
#include "core/text_cells.h"
#include "core/util.h"
#include "ui/text_fit.h"

using enum MessageId;

// Every sentence is one whole format text, so that a catalogue of another
// language can replace it as a whole, keyed by these English texts.
const MessageText kMessageTexts[static_cast<size_t>(MessageId::count)] = {
    {none, "", nullptr, nullptr},
    {plainText, "{text}", nullptr, nullptr},

    {waitForBuild, "Wait for the build to finish", nullptr, nullptr},
    {waitForUpdate, "Wait for the update to finish", nullptr, nullptr},
    {waitForTask, "Wait for the current task to finish", nullptr, nullptr},
    {buildFirst, "Build the game first", nullptr, nullptr},
    {buildRunsElsewhere, "Another build of this game is still running", nullptr, nullptr},
    {settingsBlockStart, "Fix or remove private/launcher.json to start the game", nullptr, nullptr},
    {settingsUnreadable, "private/launcher.json could not be read and will be left as it is",
     nullptr, nullptr},
    {folderNotAnswering, "The game folder is not answering", nullptr, nullptr},
    {exitArmed, "A build is running. Exit again (or click Cancel) to stop it", nullptr, nullptr},

    {chooseDiscFirst, "Choose your Disc 2 ISO first", nullptr, nullptr},
    {buildCancelled, "Build cancelled", nullptr, nullptr},
    {buildDone, "Build complete. Choose Play (or press {key}) to start", nullptr, nullptr},
    {buildFailedFullDisk, "Build failed: the disk is full", nullptr, nullptr},
    {buildFailedLogUnreadable, "Build failed: log: {reason}", nullptr, nullptr},
    {buildFailedLogEmpty, "Build failed: the log is empty", nullptr, nullptr},
    {buildFailedLine, "Build failed: {line}", nullptr, nullptr},
    {buildFailedOwnLine, "{line}", nullptr, nullptr},
    {buildStartFailed, "Cannot start the build: {reason}", nullptr, nullptr},
    {lowSpace, "Only {free} free for a {disc} disc. Press Build Game again to build anyway",
     nullptr, nullptr},
    {scriptMissing, "{name} is missing from the game folder", nullptr, nullptr},
    {scriptUnreadable, "{name} cannot be read", nullptr, nullptr},
    {scriptNotAFile, "{name} is not a file", nullptr, nullptr},
    {scriptNotExecutable, "{name} is not executable", nullptr, nullptr},
    {progressBuilding, "BUILDING {time} {line}", nullptr, nullptr},
    {progressStartingNews, "Starting...", nullptr, nullptr},
    {progressDownloading, "Downloading update {version}...", nullptr, nullptr},
    {progressWorking, "Working...", nullptr, nullptr},
    {diskAlmostFull, "Disk almost full", nullptr, nullptr},

    {sourceCheckout, "Updates are for the release ZIP; this is a source checkout", nullptr,
     nullptr},
    {noPython, "python3 is missing: install Python 3 to update", nullptr, nullptr},
    {latestVersion, "You have the latest version", nullptr, nullptr},
    {updateFailedExit, "Update failed (exit {code})", nullptr, nullptr},
    {updated, "Updated to {version}; reopen to rebuild before starting", nullptr, nullptr},
    {versionAvailable, "Version {version} is available. Choose Install", nullptr, nullptr},
    {cannotRunUpdate, "Cannot run python3: {reason}", nullptr, nullptr},
    {checkingForUpdates, "Checking for updates", nullptr, nullptr},
    {downloadingUpdate, "Downloading {version}", nullptr, nullptr},
    {updateIdle, "Checks GitHub for a newer release and installs it", nullptr, nullptr},

    {renameDisc, "Rename this disc image: its path must be plain UTF-8 text", nullptr, nullptr},
    {notADisc, "Choose your Disc 2 .iso or .xiso image", nullptr, nullptr},
    {noDialog, "No system file dialog. Choose the disc here", nullptr, nullptr},
    {dialogOpen, "The file dialog is open", nullptr, nullptr},
    {checkingDisc, "Checking {name}...", nullptr, nullptr},
    {waitingForDrive, "Waiting for the drive holding {name} to answer", nullptr, nullptr},
    {driveNotAnswering, "The drive holding {name} is not answering", nullptr, nullptr},
    {discGone, "{name} is gone", nullptr, nullptr},

    {discNoneNotBuilt, "No disc chosen. Not built yet: choose your Disc 2 ISO, then Build", nullptr,
     nullptr},
    {discNoneNotBuiltShort, "No disc chosen. Not built yet", nullptr, nullptr},
    {discNoneBuilt, "No disc chosen. Built. Updates build again when the game starts", nullptr,
     nullptr},
    {discNoneBuiltShort, "No disc chosen. Built", nullptr, nullptr},
    {discNoneBare, "No disc chosen.", nullptr, nullptr},
    {discNamedNotBuilt, "Disc: {name}. Not built yet: choose your Disc 2 ISO, then Build", nullptr,
     nullptr},
    {discNamedNotBuiltShort, "Disc: {name}. Not built yet", nullptr, nullptr},
    {discNamedBuilt, "Disc: {name}. Built. Updates build again when the game starts", nullptr,
     nullptr},
    {discNamedBuiltShort, "Disc: {name}. Built", nullptr, nullptr},
    {discNamedBare, "Disc: {name}.", nullptr, nullptr},
    {discKnownNotBuilt, "Disc: {name} is {what}. Not built yet: choose your Disc 2 ISO, then Build",
     nullptr, nullptr},
    {discKnownNotBuiltShort, "Disc: {name} is {what}. Not built yet", nullptr, nullptr},
    {discKnownBuilt, "Disc: {name} is {what}. Built. Updates build again when the game starts",
     nullptr, nullptr},
    {discKnownBuiltShort, "Disc: {name} is {what}. Built", nullptr, nullptr},
    {discKnownBare, "Disc: {name} is {what}.", nullptr, nullptr},

    {discWarnNotXbox, "Not an Xbox disc image: choose your Disc 2, or press again to build anyway",
     nullptr, nullptr},
    {discWarnCutOff,
     "Cut off, an incomplete download? Get it again, or press again to build anyway", nullptr,
     nullptr},
    {discWarnOtherDisc,
     "This is Disc {number} of {count}: choose Disc 2, or press again to build anyway", nullptr,
     nullptr},
    {discWarnOtherTitle, "Another game ({title}): choose Disc 2, or press again to build anyway",
     nullptr, nullptr},
    {discCheckPercent, "Checking {name}: {percent}%", nullptr, nullptr},
    {discCheckProgress, "Checking {name}: {percent}%, {left} left", nullptr, nullptr},
    {discVerified, "{name} is {what}, verified", nullptr, nullptr},
    {discDamagedDiffers,
     "{name} is damaged: {file} differs from the known disc. Dump the disc again", nullptr,
     nullptr},
    {discDamagedMissing, "{name} is damaged: {file} is missing. Dump the disc again", nullptr,
     nullptr},
    {discDamagedSize, "{name} is damaged: {file} has the wrong size. Dump the disc again", nullptr,
     nullptr},
    {discDamagedCutOff, "{name} is damaged: {file} runs past its end. Dump the disc again", nullptr,
     nullptr},
    {discUnknownRelease, "{name} is {what}, an unknown release", nullptr, nullptr},
    {discVerifiedShort, "{name} is verified", nullptr, nullptr},
    {discDamagedShort, "{name} is damaged: {file}. Dump the disc again", nullptr, nullptr},
    {discDamagedBare, "Damaged: {file}. Dump the disc again", nullptr, nullptr},
    {discUnknownReleaseShort, "{name} is an unknown release", nullptr, nullptr},
    {discCheckUnreadable, "{name} could not be checked: {reason}", nullptr, nullptr},
    {discWarnStillChecking,
     "Still checking {name}: {percent}%. Press Build Game again to build without waiting", nullptr,
     nullptr},
    {discWarnDamaged, "Damaged image ({file}): dump the disc again, or press again to build anyway",
     nullptr, nullptr},
    {discWarnUnknownRelease, "An unknown release of the disc: press again to build anyway", nullptr,
     nullptr},

    {confirmReset, "Click Confirm Reset? again to restore defaults on {tab}", nullptr, nullptr},
    {defaultsRestored, "Defaults restored on {tab}", nullptr, nullptr},

    {nothingToCopy, "No log lines to copy", nullptr, nullptr},
    {clipboardFailed, "Copy failed: {reason}", nullptr, nullptr},
    {copiedLines, "Copied the last {count} line shown to the clipboard",
     "Copied the last {count} lines shown to the clipboard", "count"},
    {logEmpty, "The build log is empty", nullptr, nullptr},
    {logNothingToShow, "Nothing to show", nullptr, nullptr},
    {logAllLines, "all {count} line of {size}", "all {count} lines of {size}", "count"},
    {logLastLines, "last {count} line of {size}", "last {count} lines of {size}", "count"},
    {logScrolledUp, "Scrolled up: new lines are added below", nullptr, nullptr},
    {logFollowing, "New lines appear as the build writes them", nullptr, nullptr},
    {logNewestAtBottom, "The newest lines are at the bottom", nullptr, nullptr},

    {pickerLooking, "Looking for disc images...", nullptr, nullptr},
    {pickerBrowseFurther, "Browse a place to look further", nullptr, nullptr},
    {pickerNewestFirst, "Disc images in these places, newest first", nullptr, nullptr},
    {pickerNoneFound, "No .iso or .xiso images in these places", nullptr, nullptr},
    {pickerFolderEmpty, "No disc images or folders here", nullptr, nullptr},
    {pickerReadingFolder, "Reading the folder...", nullptr, nullptr},
    {pickerCutSilent, "A folder is not answering: browse to look further", nullptr, nullptr},
    {pickerCutLines, "Stopped at {count} lines: browse to look further", nullptr, nullptr},
    {pickerCutImages, "Stopped at {count} disc images: browse to look further", nullptr, nullptr},
    {pickerCutFiles, "Stopped after looking at {count} files: browse to look further", nullptr,
     nullptr},
    {pickerFolderSilent, "This folder is not answering", nullptr, nullptr},
    {pickerPlaceSilent, "{place} is not answering", nullptr, nullptr},
    {pickerDialogFailed, "System file dialog: {reason}", nullptr, nullptr},
    {pickerDiscKinds, "Disc 2 images end in .iso or .xiso", nullptr, nullptr},
};

namespace {

// "0:48": minutes without a leading zero, as a time left reads.
std::string durationText(uint64_t ms)
{
    // The part of a second is cut off, not rounded: 59,999 ms reads "0:59". The type is spelled
    // out because %llu needs exactly unsigned long long, which uint64_t is not on every platform.
    const unsigned long long seconds = ms / 1000;
    // The largest uint64_t of milliseconds gives 15 digits of minutes, so the text fits with room
    // to spare.
    char text[48];
    // Minutes run on past an hour instead of turning into hours: 3,725,000 ms is 3,725 seconds and
    // reads "62:05".
    std::snprintf(text, sizeof text, "%llu:%02llu", seconds / 60, seconds % 60);
    return text;
}

// Like durationText, but with minutes padded to two digits, so that the width holds still up to
// 99:59: 65,000 ms reads "01:05" here and "1:05" there. From 100 minutes on the text grows by a
// digit.
std::string clockText(uint64_t ms)
{
    const unsigned long long seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%02llu:%02llu", seconds / 60, seconds % 60);
    return text;
}

// Whether `format` is nothing but one placeholder ("{line}"): words that
// are not the launcher's own, with nothing to translate.
bool isBarePlaceholder(std::string_view format)
{
    // The size test must come first, since front() and back() on an empty text are undefined and
    // the row of the empty id has one. The search from the second character turns down a text such
    // as "{a}{b}", which also begins and ends with braces but holds two placeholders.
    return format.size() >= 2 && format.front() == '{' && format.back() == '}' &&
           format.find('{', 1) == std::string_view::npos;
}

// The format text for `message` in `language`: its catalogue's text (the
// plural form its count asks for), else the English one.
std::string_view formatOf(const Message& message, int32_t language)
{
    // The id is not checked here: wordMessage has already turned away ids from count upwards, and
    // a new caller would have to do the same.
    const MessageText& entry = kMessageTexts[static_cast<size_t>(message.id)];
    // Decided before any catalogue lookup, so plainText and buildFailedOwnLine pass their argument
    // through the same way in every language.
    if (isBarePlaceholder(entry.text)) {
        return entry.text;
    }
    // Rows without a plural form skip this, even when they contain "{count}", as pickerCutLines
    // does: their one text serves for every number.
    if (entry.plural != nullptr) {
        // countKey names the argument that decides the form. It is looked up in the same way as a
        // placeholder, so it must match the key the message was built with.
        const MessageArg* count = messageArg(message, entry.countKey);
        // A message that lacks its count is worded as if the count were 1.
        const int64_t n = count != nullptr ? static_cast<int64_t>(count->number) : 1;
        return translatePlural(language, {}, entry.text, entry.plural, n);
    }
    // Rewording a row of the table also changes the key looked up here, so the catalogues have to
    // follow the new wording.
    return translate(language, entry.text);
}

// A size as sizeText says it, with the language's decimal point.
std::string localSize(uint64_t bytes, SizeUnits units, int32_t language)
{
    // sizeText writes the number with a point whatever the language is, so the point is exchanged
    // afterwards. With a decimal comma, a text like "4.7 GB" becomes "4,7 GB"; a text without a
    // point stays as it is.
    std::string text = sizeText(bytes, units);
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        // Only the first point is exchanged, and the one put in its place may be longer than one
        // byte.
        text.replace(point, 1, kLanguages[knownLanguage(language)].decimalPoint);
    }
    return text;
}

} // namespace

// The form decides which field is read and what it means: `number` may hold a plain integer, a
// count of bytes, a time in milliseconds or a message id. A form that does not fit the stored
// value therefore gives wrong words rather than an error.
std::string wordArg(const MessageArg& arg, int32_t language)
{
    switch (arg.form) {
    // Passed on as it is, without a catalogue lookup; words that need translating use the label
    // form instead.
    case ArgForm::text:
        return arg.text;
    case ArgForm::label:
        return std::string(translate(language, arg.text));
    // displayText comes first, so that shortenName measures the name as it will be drawn and not
    // its raw bytes.
    case ArgForm::name:
        // Shown as the font can draw it, and shortened in its middle when
        // long, so the sentence around it still fits the footer.
        return shortenName(displayText(arg.text), kSentenceNameCells);
    // Bare digits, the same in every language; the count form below writes the number in the
    // language's own manner.
    case ArgForm::number:
        return std::to_string(arg.number);
    case ArgForm::count:
        return formatInteger(language, static_cast<int64_t>(arg.number));
    // storage and fileSize both hold bytes but use different units, so the same number can read
    // differently under the two forms.
    case ArgForm::storage:
        return localSize(arg.number, SizeUnits::decimal, language);
    case ArgForm::fileSize:
        return localSize(arg.number, SizeUnits::binary, language);
    case ArgForm::clock:
        return clockText(arg.number);
    case ArgForm::duration:
        return durationText(arg.number);
    // The number is a message id, compared with count before the cast, and one out of range words
    // as "". The inner message gets no arguments: its placeholders drop out, a plural row takes
    // the form for 1, and the recursion ends after this one level.
    case ArgForm::message:
        return arg.number < static_cast<uint64_t>(MessageId::count)
                   ? wordMessage({static_cast<MessageId>(arg.number), {}}, language)
                   : std::string();
    }
    // Reached only by a form value that none of the cases names.
    return arg.text;
}

// Replaces placeholders in a single pass. `at` is the first byte of the format not yet handled,
// and it moves past each closing brace, so the loop always advances.
std::string wordMessage(const Message& message, int32_t language)
{
    // count is the number of rows and not a row itself, so it is refused too; without this test
    // formatOf would read past the table.
    if (message.id >= MessageId::count) {
        return {};
    }
    const std::string_view format = formatOf(message, language);
    std::string text;
    // The extra 32 bytes are room for the arguments, which saves regrowing in common cases; longer
    // sentences still grow as needed.
    text.reserve(format.size() + 32);
    size_t at = 0;
    while (at < format.size()) {
        const size_t open = format.find('{', at);
        // With no opening brace left, `close` takes over npos, so the one test below covers both
        // that case and a brace that is never closed.
        const size_t close = open == std::string_view::npos ? open : format.find('}', open);
        if (close == std::string_view::npos) {
            // The rest is copied literally, an unclosed "{" included.
            text += format.substr(at);
            break;
        }
        // In "Build failed: {line}" `open` is 14 and `close` is 19: the first 14 bytes are copied,
        // the key is the 4 bytes from 15 on, "line", and `at` becomes 20, the end of the text.
        text += format.substr(at, open - at);
        const std::string_view key = format.substr(open + 1, close - open - 1);
        // A key without an argument adds nothing, and the words around it stay.
        if (const MessageArg* arg = messageArg(message, key)) {
            // The argument's words go straight to the result and are not searched again, so braces
            // in a file name stay as they are.
            text += wordArg(*arg, language);
        }
        at = close + 1;
    }
    return text;
}
