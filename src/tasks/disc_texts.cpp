#include "tasks/disc_texts.h"

#include "tasks/disc_identity.h"

namespace {

// "title 5A440002", with the certificate's name and disc when the image
// is an original Xbox one.
std::string titleDetails(const DiscIdentity& id)
{
    std::string text = "title " + titleIdText(id.titleId);
    if (id.hasCertificateDisc) {
        // The certificate's own disc number: shown, never warned on.
        text += ", disc " + std::to_string(id.certificateDisc);
    }
    return text;
}

std::string setText(const DiscIdentity& id)
{
    return "Disc " + std::to_string(id.discNumber) + " of " + std::to_string(id.discCount);
}

std::string xboxPhrase(const DiscIdentity& id)
{
    std::string text;
    if (id.discNumber != 0) {
        text = setText(id);
    } else if (!id.titleName.empty()) {
        text = "\"" + id.titleName + "\"";
    } else {
        text = id.executable == DiscExecutable::none ? "an Xbox disc image (its game is not named)"
                                                     : "an Xbox disc image";
    }
    if (id.hasTitleId) {
        text += " (" + titleDetails(id) + ")";
    }
    return text;
}

} // namespace

std::string discIdentityPhrase(const DiscIdentity& identity, std::string_view expectedTitleId)
{
    switch (identity.kind) {
    case DiscKind::unreadable:
        return "unreadable (" + (identity.failure ? identity.failure->reason : "read error") + ")";
    case DiscKind::notXbox:
        return identity.fileBytes == 0 ? "an empty file, not an Xbox disc image"
                                       : "not an Xbox disc image";
    case DiscKind::cutOff:
        return "cut off (an incomplete download?)";
    case DiscKind::xbox:
        break;
    }
    std::string text = xboxPhrase(identity);
    switch (discWarning(identity, expectedTitleId)) {
    case DiscWarning::otherDisc:
        text += ": the build needs Disc 2";
        break;
    case DiscWarning::otherTitle:
        text += ": another game";
        break;
    default:
        break;
    }
    return text;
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

std::string discTagText(const DiscIdentity& identity)
{
    switch (identity.kind) {
    case DiscKind::unreadable:
        return "unreadable";
    case DiscKind::notXbox:
        return "not Xbox";
    case DiscKind::cutOff:
        return "cut off";
    case DiscKind::xbox:
        break;
    }
    return identity.discNumber != 0 ? "Disc " + std::to_string(identity.discNumber) : "Xbox";
}
