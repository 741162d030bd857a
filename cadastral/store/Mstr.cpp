/*
 * Builds long texts in a heap buffer that doubles as needed. The appending functions and mstr_set
 * all end in the counted mstr_append, which alone grows the buffer and keeps the text ended. A
 * string that lost its buffer to a failed growth stays usable: the next append starts it again
 * from empty.
 */
#include "cadastral/store/Mstr.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "cadastral/store/Text.h"
#include "platform/win32/dialog.h"
#include "platform/win32/format.h"

namespace cadastral {

Mstr* mstr_new() {
    Mstr* s = new (std::nothrow) Mstr;
    if (s != nullptr) {
        s->text = new (std::nothrow) char16_t[128];
        if (s->text == nullptr) {
            delete s;
            s = nullptr;
        } else {
            s->text[0] = 0;
            s->capacity = 128;
        }
    }
    if (s == nullptr) MessageBoxW(nullptr, u"Out of memory.", u"mstr_new()", MB_OK | MB_ICONSTOP);
    return s;
}

char16_t* mstr_append(Mstr* s, const char16_t* text, std::size_t n) {
    if (s == nullptr) return nullptr;
    if (s->text == nullptr) {
        s->length = 0;
        s->capacity = 0;
    }
    // The >= keeps one place for the ending zero. At length 100 and capacity 128, 27 more
    // characters fit, while 28 more double the capacity to 256.
    if (s->length + n >= s->capacity) {
        std::size_t cap = s->capacity < 128 ? 128 : s->capacity;
        while (s->length + n >= cap) cap *= 2;
        char16_t* grown = new (std::nothrow) char16_t[cap];
        if (grown == nullptr) {
            // The old text is given up as well, so a null text marks the failure and a caller
            // cannot mistake a cut string for a whole one.
            delete[] s->text;
            s->text = nullptr;
            s->length = s->capacity = 0;
            return nullptr;
        }
        if (s->text != nullptr) std::memcpy(grown, s->text, s->length * sizeof(char16_t));
        delete[] s->text;
        s->text = grown;
        s->capacity = cap;
    }
    if (n != 0) std::memcpy(s->text + s->length, text, n * sizeof(char16_t));
    s->length += n;
    s->text[s->length] = 0;
    return s->text;
}

char16_t* mstr_append(Mstr* s, const char16_t* text) { return mstr_append(s, text, TextLength(text)); }

char16_t* mstr_set(Mstr* s, const char16_t* text) {
    if (s == nullptr) return nullptr;
    s->length = 0;
    if (s->text != nullptr) s->text[0] = 0;
    return mstr_append(s, text);
}

char16_t* mstr_append_format(Mstr* s, const char16_t* format, ...) {
    char16_t buffer[4000];
    va_list args;
    va_start(args, format);
    int n = _vsnwprintf(buffer, 3999, format, args);
    va_end(args);
    // _vsnwprintf answers a negative number when the result is too long, and writes no ending zero
    // when the result is cut or exactly fills the count; the next line adds it in both cases.
    if (n < 0) n = 3999;
    buffer[n] = 0;
    return mstr_append(s, buffer, static_cast<std::size_t>(n));
}

char16_t* mstr_append_quoted(Mstr* s, const char16_t* name, const char16_t* value) {
    // Each step stops on null, because a further append would start a new string holding only the
    // tail. The value a"b under the name n gives n="a\"b", and a null value gives n="".
    if (mstr_append(s, name) == nullptr || mstr_append(s, u"=\"", 2) == nullptr) return nullptr;
    if (value != nullptr) {
        for (const char16_t* p = value; *p != 0; ++p) {
            if ((*p == u'\\' || *p == u'"') && mstr_append(s, u"\\", 1) == nullptr) return nullptr;
            if (mstr_append(s, p, 1) == nullptr) return nullptr;
        }
    }
    return mstr_append(s, u"\"", 1);
}

void mstr_free(Mstr** s) {
    if (s == nullptr || *s == nullptr) return;
    delete[] (*s)->text;
    delete *s;
    *s = nullptr;
}

}  // namespace cadastral
