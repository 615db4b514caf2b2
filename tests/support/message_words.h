// What the player reads of a message record, for the tests that draw or
// start the launcher: they check the words.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "core/language.h"
#include "core/message.h"
#include "ui/messages.h"

inline bool operator==(const Message& message, std::string_view words)
{
    return wordMessage(message, kEnglish) == words;
}
inline std::string words(const Message& message, int32_t language = kEnglish)
{
    return wordMessage(message, language);
}
inline std::ostream& operator<<(std::ostream& out, const Message& message)
{
    return out << '"' << wordMessage(message, kEnglish) << '"';
}
