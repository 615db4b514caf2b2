// The words of every message record (core/message.h): one table of whole
// format texts, one per id, with named placeholders ("{name}", "{count}")
// and, where the sentence changes with a count, a plural form.
#pragma once

#include <string>
#include <string_view>

#include "core/message.h"

struct MessageText {
    MessageId id;
    const char* text;   // the format text, or its singular form
    const char* plural; // used when the argument `countKey` is not 1; nullptr: none
    const char* countKey;
};

// The table itself, in MessageId order (a test checks the order and that
// every id has its row).
extern const MessageText kMessageTexts[static_cast<size_t>(MessageId::count)];

// The words of `message` in `language` (an index of kLanguages): its
// format text from that language's catalogue, in the plural form its count
// asks for, with every placeholder replaced by its argument, numbers and
// sizes in the language's own form. An empty id words as "".
std::string wordMessage(const Message& message, int32_t language);
// One argument as it stands in a sentence in `language`.
std::string wordArg(const MessageArg& arg, int32_t language);
