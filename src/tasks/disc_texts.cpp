#include "tasks/disc_texts.h"

#include "core/language.h"
#include "tasks/disc_identity.h"

namespace {

// Each piece of what an image is, a whole phrase of its own with its
// numbers and names as placeholders, so that a catalogue places them.
std::string phrase(int32_t language, std::string_view format, PlaceholderValues values = {})
{
    return fillPlaceholders(translate(language, format), values);
}

// "title 5A440002", with the certificate's name and disc when the image
// is an original Xbox one.
std::string titleDetails(const DiscIdentity& id, int32_t language)
{
    const std::string title = titleIdText(id.titleId);
    if (id.hasCertificateDisc) {
        // The certificate's own disc number: shown, never warned on.
        const std::string disc = std::to_string(id.certificateDisc);
        return phrase(language, "title {title}, disc {number}",
                      {{"title", title}, {"number", disc}});
    }
    return phrase(language, "title {title}", {{"title", title}});
}

std::string xboxPhrase(const DiscIdentity& id, int32_t language)
{
    std::string text;
    if (id.discNumber != 0) {
        const std::string number = std::to_string(id.discNumber);
        const std::string count = std::to_string(id.discCount);
        text = phrase(language, "Disc {number} of {count}", {{"number", number}, {"count", count}});
    } else if (!id.titleName.empty()) {
        text = "\"" + id.titleName + "\"";
    } else {
        text = id.executable == DiscExecutable::none
                   ? phrase(language, "an Xbox disc image (its game is not named)")
                   : phrase(language, "an Xbox disc image");
    }
    if (id.hasTitleId) {
        text += " (" + titleDetails(id, language) + ")";
    }
    return text;
}

} // namespace

std::string discIdentityPhrase(const DiscIdentity& identity, std::string_view expectedTitleId,
                               int32_t language)
{
    switch (identity.kind) {
    case DiscKind::unreadable:
        // The system's words for the read error stay as it says them.
        return !identity.failure
                   ? phrase(language, "unreadable (read error)")
                   : phrase(language, "unreadable ({reason})", {{"reason", identity.failure->reason}});
    case DiscKind::notXbox:
        return identity.fileBytes == 0 ? phrase(language, "an empty file, not an Xbox disc image")
                                       : phrase(language, "not an Xbox disc image");
    case DiscKind::cutOff:
        return phrase(language, "cut off (an incomplete download?)");
    case DiscKind::xbox:
        break;
    }
    const std::string what = xboxPhrase(identity, language);
    switch (discWarning(identity, expectedTitleId)) {
    case DiscWarning::otherDisc:
        return phrase(language, "{what}: the build needs Disc 2", {{"what", what}});
    case DiscWarning::otherTitle:
        return phrase(language, "{what}: another game", {{"what", what}});
    default:
        break;
    }
    return what;
}

Message discWarningText(const DiscIdentity& identity, std::string_view expectedTitleId)
{
    // Short enough for the footer's three lines: the disc sentence names
    // the file, this says what is wrong and what to do.
    switch (discWarning(identity, expectedTitleId)) {
    case DiscWarning::none:
        return {};
    case DiscWarning::notXbox:
        return {MessageId::discWarnNotXbox, {}};
    case DiscWarning::cutOff:
        return {MessageId::discWarnCutOff, {}};
    case DiscWarning::otherDisc:
        return {MessageId::discWarnOtherDisc,
                {numberArg("number", identity.discNumber), numberArg("count", identity.discCount)}};
    case DiscWarning::otherTitle:
        return {MessageId::discWarnOtherTitle, {textArg("title", titleIdText(identity.titleId))}};
    }
    return {};
}

std::string discTagText(const DiscIdentity& identity, int32_t language)
{
    // The tags have a narrow column of their own: short words, told apart
    // from the sentence's phrases by their context.
    switch (identity.kind) {
    case DiscKind::unreadable:
        return std::string(translate(language, "tag", "unreadable"));
    case DiscKind::notXbox:
        return std::string(translate(language, "tag", "not Xbox"));
    case DiscKind::cutOff:
        return std::string(translate(language, "tag", "cut off"));
    case DiscKind::xbox:
        break;
    }
    if (identity.discNumber == 0) {
        return "Xbox";
    }
    return fillPlaceholders(translate(language, "tag", "Disc {number}"),
                            {{"number", std::to_string(identity.discNumber)}});
}
