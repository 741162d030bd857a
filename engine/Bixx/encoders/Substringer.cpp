/*
 * A text is handed out piece by piece, first whole and then word by word. Init must run once
 * before Next, which consumes its own copy of the text from the front. "New York" gives "New
 * York", "New", "York".
 */
#include "engine/Bixx/encoders/Substringer.h"

#include "engine/core/runtime/Exceptions.h"

namespace kvo2x0ixx {

namespace {
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string TrimLeft(const std::u16string& s) {
    std::size_t a = 0;
    while (a < s.size() && IsWhite(s[a])) ++a;
    return s.substr(a);
}
std::u16string Trim(const std::u16string& s) {
    std::u16string t = TrimLeft(s);
    while (!t.empty() && IsWhite(t.back())) t.pop_back();
    return t;
}
}  // namespace

void Substringer::Init(const decore::str_t& text) {
    if (m_initialized)
        decore::ThrowMessage(decore::SourcePosition("Bixx/Substringer", __LINE__), "The object is already initialized");
    m_rest = text.empty() ? std::u16string() : std::u16string(text.w_str());
    m_done = m_started = false;
    m_initialized = true;
}

bool Substringer::Next(decore::str_t* out) {
    if (!m_initialized)
        decore::ThrowMessage(decore::SourcePosition("Bixx/Substringer", __LINE__), "The object is not initialized");
    if (m_done) return false;
    if (!m_started) {
        m_rest = Trim(m_rest);
        *out = m_rest.c_str();
        m_started = true;
        // An empty or blank text still yields one empty piece before the end.
        if (m_rest.empty()) {
            m_done = true;
        } else {
            m_wholeOnly = true;
        }
        return true;
    }
    // This drops the extra spaces between words, so no empty piece comes out. A tab inside a word
    // stays, since only the space separates.
    m_rest = TrimLeft(m_rest);
    const std::size_t space = m_rest.find(u' ');
    if (space == std::u16string::npos) {
        m_done = true;
        if (m_wholeOnly) return false;  // one word, already handed out whole
        *out = m_rest.c_str();
        return true;
    }
    *out = m_rest.substr(0, space).c_str();
    m_rest = m_rest.substr(space + 1);
    // A space was found, so the last word differs from the whole text and must be handed out too.
    m_wholeOnly = false;
    return true;
}

}  // namespace kvo2x0ixx
