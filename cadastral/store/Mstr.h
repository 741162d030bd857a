// The growable wide-character string of the engine's long texts.
#pragma once

#include <cstddef>

namespace cadastral {

struct Mstr {
    char16_t* text = nullptr;  // always ended when not null
    std::size_t length = 0;
    std::size_t capacity = 0;
};

// A new empty string of room 128; null (after an "Out of memory." box) when
// memory is short.
Mstr* mstr_new();
// Appends text, growing the buffer geometrically; the buffer, or null when
// it cannot grow (the string then holds no text).
char16_t* mstr_append(Mstr* s, const char16_t* text);
char16_t* mstr_append(Mstr* s, const char16_t* text, std::size_t length);
char16_t* mstr_set(Mstr* s, const char16_t* text);
// Formats with the Windows printf rules (at most 3999 characters) and
// appends. The format is the program's own, never data.
char16_t* mstr_append_format(Mstr* s, const char16_t* format, ...);
// Appends name="value" with every backslash and quote of the value behind a
// backslash.
char16_t* mstr_append_quoted(Mstr* s, const char16_t* name, const char16_t* value);
void mstr_free(Mstr** s);

}  // namespace cadastral
