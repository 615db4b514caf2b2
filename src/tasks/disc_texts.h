// What the player reads about a disc image: the phrase in the disc status
// sentence, the warning of a first Build press, and the picker's row tag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/disc_record.h"
#include "core/message.h"

// What the image is, to follow "NAME is ": "Disc 2 of 2 (title 5A440002)",
// "not an Xbox disc image", "Disc 1 of 2 (title 5A440002): the build needs
// Disc 2", "cut off (an incomplete download?)". `expectedTitleId` is the
// port's title id (empty: none). In `language` (an index of kLanguages),
// numbers and names placed by its catalogue.
std::string discIdentityPhrase(const DiscIdentity& identity, std::string_view expectedTitleId,
                               int32_t language);
// The answer to a first Build press on an image with a warning: what is
// wrong, what to do, and that a second press builds anyway. Empty when
// the image gives no warning.
Message discWarningText(const DiscIdentity& identity, std::string_view expectedTitleId);
// The picker's short tag for a row: "Disc 2", "Disc 1", "not Xbox", "cut
// off", "Xbox" (which disc is not said), "unreadable", in `language`.
std::string discTagText(const DiscIdentity& identity, int32_t language);
