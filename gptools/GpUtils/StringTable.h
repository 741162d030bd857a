// The string table of the mobile tools: the texts of the message numbers of
// the tools and their parameters, of the framework, and of the messages the
// extraction application posts. LoadMessage reads it after the host codes.
#pragma once

namespace gputils {

// The text of a message number; null when the table has none.
const char16_t* TableText(int number);

}  // namespace gputils
