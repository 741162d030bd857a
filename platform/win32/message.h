// Message texts with FormatMessage inserts: "%1" inserts argument 1 as a
// text, "%1!d!" with the printf conversion between the exclamation marks
// ("%2!7d!", "%3!-5s!"). Escapes: "%%" a percent sign, "%n" a line break
// (CR LF), "%0" ends the text, "%." a full stop, "%!" an exclamation mark,
// "% " a blank, "%t" a tab. The pattern must come from a string table or the
// program itself, never from data: arguments are inserted, not interpreted.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

// One insert: a wide text or an integer.
struct MessageArg {
    enum class Kind { Text, Integer };
    Kind kind;
    const char16_t* text = nullptr;
    long long value = 0;

    MessageArg(const char16_t* t) : kind(Kind::Text), text(t) {}
    MessageArg(const std::u16string& t) : kind(Kind::Text), text(t.c_str()) {}
    MessageArg(int v) : kind(Kind::Integer), value(v) {}
    MessageArg(long v) : kind(Kind::Integer), value(v) {}
    MessageArg(long long v) : kind(Kind::Integer), value(v) {}
    MessageArg(unsigned v) : kind(Kind::Integer), value(v) {}
};

// Fills the pattern's inserts into out. False (out emptied) for an insert
// numbered 0 or beyond count, a conversion other than d i u o x X c s S
// with flags, width and precision, or a conversion that does not fit its
// argument's kind. A null text argument inserts "(null)".
bool FormatInserts(std::u16string_view pattern, const MessageArg* args, std::size_t count, std::u16string& out);

}  // namespace win32

#pragma GCC visibility pop
