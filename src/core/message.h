// What the player is told, as data: what happened (an id) and with what
// (named arguments: names, sizes, counts, times, a reason). The tasks, the
// guards and the screens make these records; the wording is looked up only
// when a frame is painted (ui/messages.h), so nothing decides anything by
// reading a text shown to the player.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class MessageId : uint16_t {
    none, // nothing to say
    // Words that are not the launcher's own, shown as they are: a line an
    // update script or the system printed ({text}).
    plainText,

    // Refusals and guards.
    waitForBuild,
    waitForUpdate,
    waitForTask,
    buildFirst,
    buildRunsElsewhere,
    settingsBlockStart,
    settingsUnreadable,
    folderNotAnswering,
    exitArmed,

    // The build.
    chooseDiscFirst,
    buildCancelled,
    buildDone,
    buildFailedFullDisk,
    buildFailedLogUnreadable, // {reason}
    buildFailedLogEmpty,
    buildFailedLine,      // {line}: the log's last line
    buildFailedOwnLine,   // {line}: the log's last line, which says the build failed itself
    buildStartFailed,     // {reason}
    lowSpace,             // {free} {disc}
    scriptMissing,        // {name}: a script the game folder should hold
    scriptUnreadable,     // {name}
    scriptNotAFile,       // {name}
    scriptNotExecutable,  // {name}
    progressBuilding,     // {time} {line}: the log's news, or one of the two below
    progressStartingNews, // the news before the log has any
    progressDownloading,  // {version}
    progressWorking,
    diskAlmostFull,

    // The update.
    sourceCheckout,
    noPython,
    latestVersion,
    updateFailedExit, // {code}
    updated,          // {version}
    versionAvailable, // {version}
    cannotRunUpdate,  // {reason}
    checkingForUpdates,
    downloadingUpdate, // {version}
    updateIdle,

    // Choosing the disc.
    renameDisc,
    notADisc,
    noDialog,
    dialogOpen,
    checkingDisc,      // {name}
    waitingForDrive,   // {name}
    driveNotAnswering, // {name}
    discGone,          // {name}

    // The disc sentence: what is chosen ({name}, and what it is: {what}),
    // and the build state, long, short or left out where room is short.
    discNoneNotBuilt,
    discNoneNotBuiltShort,
    discNoneBuilt,
    discNoneBuiltShort,
    discNoneBare,
    discNamedNotBuilt,
    discNamedNotBuiltShort,
    discNamedBuilt,
    discNamedBuiltShort,
    discNamedBare,
    discKnownNotBuilt,
    discKnownNotBuiltShort,
    discKnownBuilt,
    discKnownBuiltShort,
    discKnownBare,

    // What a first Build press warns of about the disc image.
    discWarnNotXbox,
    discWarnCutOff,
    discWarnOtherDisc,  // {number} {count}
    discWarnOtherTitle, // {title}

    // The disc check: the disc sentence while it runs and once it answered
    // ({name}, the reader's phrase {what}, a damaged image's {file}), and
    // what a first Build press says of it.
    discCheckPercent,   // {name} {percent}
    discCheckProgress,  // {name} {percent} {left}
    discVerified,       // {name} {what}
    discDamagedDiffers, // {name} {file}
    discDamagedMissing, // {name} {file}
    discDamagedSize,    // {name} {file}
    discDamagedCutOff,  // {name} {file}
    discUnknownRelease, // {name} {what}
    // The same in fewer words, where the whole sentence is too long.
    discVerifiedShort,       // {name}
    discDamagedShort,        // {name} {file}
    discDamagedBare,         // {file}
    discUnknownReleaseShort, // {name}
    discCheckUnreadable,     // {name} {reason}
    discWarnStillChecking,   // {name} {percent}
    discWarnDamaged,         // {file}
    discWarnUnknownRelease,

    // Reset Defaults.
    confirmReset,     // {tab}
    defaultsRestored, // {tab}

    // The build log viewer.
    nothingToCopy,
    clipboardFailed, // {reason}
    copiedLines,     // {count}
    logEmpty,
    logNothingToShow,
    logAllLines,  // {count} {size}
    logLastLines, // {count} {size}
    logScrolledUp,
    logFollowing,
    logNewestAtBottom,

    // The disc picker's notes.
    pickerLooking,
    pickerBrowseFurther,
    pickerNewestFirst,
    pickerNoneFound,
    pickerFolderEmpty,
    pickerReadingFolder,
    pickerCutSilent,
    pickerCutLines,  // {count}
    pickerCutImages, // {count}
    pickerCutFiles,  // {count}
    pickerFolderSilent,
    pickerPlaceSilent,  // {place}
    pickerDialogFailed, // {reason}
    pickerDiscKinds,

    count, // the number of ids
};

// How an argument is put into its sentence.
enum class ArgForm : uint8_t {
    text,     // as it is
    label,    // one of the launcher's own words (a tab's name), in the drawn language
    name,     // a file or folder name: drawable, shortened in its middle when long
    number,   // a code or a small count, in digits ("255")
    count,    // a count that can run into thousands, grouped ("4,000")
    storage,  // a size in bytes, in decimal units ("1.2 GB")
    fileSize, // a size in bytes, in binary units, as files are listed ("2 KiB")
    clock,    // a time in milliseconds, as minutes and seconds ("01:23")
    duration, // a time left in milliseconds, as minutes and seconds ("0:48", "12:05")
    message,  // a whole phrase of its own: the MessageId in `number`, with no arguments
};

struct MessageArg {
    std::string_view key; // the placeholder's name, without braces
    ArgForm form = ArgForm::text;
    std::string text;    // text and name forms
    uint64_t number = 0; // number, storage and clock forms
    bool operator==(const MessageArg&) const = default;
};

struct Message {
    MessageId id = MessageId::none;
    std::vector<MessageArg> args;
    bool operator==(const Message&) const = default;
};

inline bool isEmpty(const Message& message)
{
    return message.id == MessageId::none;
}

// Whether `message` says why a build failed (the footer offers the log
// beside it).
inline bool saysBuildFailed(const Message& message)
{
    switch (message.id) {
    case MessageId::buildFailedFullDisk:
    case MessageId::buildFailedLogUnreadable:
    case MessageId::buildFailedLogEmpty:
    case MessageId::buildFailedLine:
    case MessageId::buildFailedOwnLine:
        return true;
    default:
        return false;
    }
}

inline MessageArg textArg(std::string_view key, std::string text)
{
    return {key, ArgForm::text, std::move(text), 0};
}
inline MessageArg labelArg(std::string_view key, std::string english)
{
    return {key, ArgForm::label, std::move(english), 0};
}
inline MessageArg nameArg(std::string_view key, std::string name)
{
    return {key, ArgForm::name, std::move(name), 0};
}
inline MessageArg numberArg(std::string_view key, uint64_t number)
{
    return {key, ArgForm::number, {}, number};
}
inline MessageArg countArg(std::string_view key, uint64_t number)
{
    return {key, ArgForm::count, {}, number};
}
inline MessageArg storageArg(std::string_view key, uint64_t bytes)
{
    return {key, ArgForm::storage, {}, bytes};
}
inline MessageArg fileSizeArg(std::string_view key, uint64_t bytes)
{
    return {key, ArgForm::fileSize, {}, bytes};
}
inline MessageArg phraseArg(std::string_view key, MessageId id)
{
    return {key, ArgForm::message, {}, static_cast<uint64_t>(id)};
}
inline MessageArg clockArg(std::string_view key, uint64_t ms)
{
    return {key, ArgForm::clock, {}, ms};
}
inline MessageArg durationArg(std::string_view key, uint64_t ms)
{
    return {key, ArgForm::duration, {}, ms};
}

// Words that are not the launcher's own, shown as they are.
inline Message plainMessage(std::string text)
{
    return {MessageId::plainText, {textArg("text", std::move(text))}};
}

// The argument named `key`, or nullptr.
inline const MessageArg* messageArg(const Message& message, std::string_view key)
{
    for (const MessageArg& arg : message.args) {
        if (arg.key == key) {
            return &arg;
        }
    }
    return nullptr;
}
