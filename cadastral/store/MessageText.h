// Numbered message texts of the language module's string table, filled with
// FormatMessage inserts ("%1", "%1!d!", "%2!7d!").
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "platform/win32/bstr.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"

namespace cadastral {

// The name the language module is registered under.
inline constexpr const char16_t* kResourceModuleName = u"ResCadrix.dll";
// The language module (registered in-process with its string table on first
// use).
HINSTANCE ResourceModule();

// The text of that number from the current job's resource instance (the
// language module when the job has none, or without a current job) into
// buffer (room characters); the length, 0 when there is none.
int LoadMessage(unsigned number, char16_t* buffer, int room);

using MessageInserts = std::initializer_list<win32::MessageArg>;

// Loads the text (at most 1023 characters) and fills the inserts into
// buffer (cut to room - 1); buffer; the text "FormatMessage failed!" when the
// inserts do not fit the text; null when the number has no text.
char16_t* FormatMessageText(unsigned number, char16_t* buffer, std::size_t room, MessageInserts inserts = {});
// The same as a string; empty for a number without text.
std::u16string MessageString(unsigned number, MessageInserts inserts = {});
// The formatted text (at most 999 characters) as a new BSTR; 0. A number
// without text gives "LoadString failed on string number %d", a failed
// formatting "FormatMessage failed! error=%d"; both answer 1.
int MessageToString(unsigned number, BSTR* out, MessageInserts inserts = {});

}  // namespace cadastral
