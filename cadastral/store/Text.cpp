/*
 * Allocates, replaces, compares and copies null-ended UTF-16 strings held through raw pointers.
 * Copies come from new[] in DupText and are released with delete[] in FreeText and ReplaceText.
 * Null stays null when copied, but counts as empty in the length and comparison functions.
 */
#include "cadastral/store/Text.h"

#include <cstring>
#include <new>

namespace cadastral {

char16_t* DupText(std::u16string_view text) {
    char16_t* copy = new (std::nothrow) char16_t[text.size() + 1];
    if (copy == nullptr) return nullptr;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    return copy;
}

char16_t* DupText(const char16_t* text) {
    if (text == nullptr) return nullptr;
    return DupText(std::u16string_view(text));
}

void FreeText(char16_t*& text) {
    delete[] text;
    text = nullptr;
}

bool ReplaceText(char16_t*& target, const char16_t* text) {
    char16_t* copy = nullptr;
    // Copying before the old text is released keeps target intact when memory is short, and lets
    // text point into target itself.
    if (text != nullptr && (copy = DupText(text)) == nullptr) return false;
    delete[] target;
    target = copy;
    return true;
}

std::size_t TextLength(const char16_t* text) {
    return text == nullptr ? 0 : std::u16string_view(text).size();
}

bool TextEquals(const char16_t* a, const char16_t* b) {
    return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

namespace {
char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    // 0xF7 is the Latin-1 division sign, so it is left out of the letters folded by 32.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}
}  // namespace

bool TextEqualsNoCase(const char16_t* a, const char16_t* b) {
    std::u16string_view x(a ? a : u""), y(b ? b : u"");
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (FoldCase(x[i]) != FoldCase(y[i])) return false;
    return true;
}

std::size_t CopyTextBounded(char16_t* target, std::size_t room, const char16_t* text) {
    if (room == 0) return 0;
    std::size_t n = 0;
    // With room 4 and "ABCDE", n stops at 3 and the end goes into target[3].
    if (text != nullptr)
        for (; n + 1 < room && text[n] != 0; ++n) target[n] = text[n];
    target[n] = 0;
    return n;
}

}  // namespace cadastral
