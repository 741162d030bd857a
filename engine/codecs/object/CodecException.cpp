/*
 * Holds an exception's message as UTF-16 and makes the UTF-8 form only when what() needs it,
 * keeping it for later calls. SetText and assignment clear that copy, so a pointer from what()
 * should not be used after either.
 */
#include "engine/codecs/object/CodecException.h"

#include <cstring>

#include "engine/core/text/CodePageConverter.h"

namespace WKVO {

namespace {

std::u16string Widen(const std::string& s) {
    // UTF-8 never yields more UTF-16 units than it has bytes (a 4-byte character gives 2), so the
    // size plus a terminator is enough.
    std::u16string out(s.size() + 1, u'\0');
    if (Utf8ToWide(out.data(), static_cast<int32_t>(out.size()), s.c_str()) != kConvertComplete)
        return std::u16string(s.begin(), s.end());
    out.resize(std::char_traits<char16_t>::length(out.c_str()));
    return out;
}

}  // namespace

KvoException& KvoException::operator=(const KvoException& other) {
    if (this != &other) {
        if (other.m_text)
            SetText(other.m_text.get());
        else
            m_text.reset();
        m_utf8.clear();
    }
    return *this;
}

void KvoException::SetText(const char16_t* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    // Copied before m_text is replaced, so text may point into this exception's own message.
    auto copy = std::make_unique<char16_t[]>(n + 1);
    std::memcpy(copy.get(), text, (n + 1) * sizeof(char16_t));
    m_text = std::move(copy);
    m_utf8.clear();
}

const char* KvoException::what() const noexcept {
    if (!m_text) return "codec object error";
    if (m_utf8.empty()) {
        try {
            std::size_t n = std::char_traits<char16_t>::length(m_text.get());
            // A UTF-16 unit becomes at most 3 bytes, so 2 units need a buffer of 7 with the
            // terminator.
            std::string out(3 * n + 1, '\0');
            WideToUtf8(out.data(), static_cast<int32_t>(out.size()), m_text.get());
            out.resize(std::char_traits<char>::length(out.c_str()));
            m_utf8 = std::move(out);
        } catch (...) {
            return "codec object error";
        }
    }
    return m_utf8.c_str();
}

void ThrowKvo(const char16_t* text) { throw KvoException(text); }
void ThrowKvo(const std::u16string& text) { throw KvoException(text); }
void ThrowKvo(const std::string& text) { throw KvoException(Widen(text)); }

}  // namespace WKVO
