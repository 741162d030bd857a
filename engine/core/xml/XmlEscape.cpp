#include "engine/core/xml/XmlEscape.h"

const char16_t* XmlEntityOf(char16_t c) noexcept {
    switch (c) {
        case u'&': return u"&amp;";
        case u'<': return u"&lt;";
        case u'>': return u"&gt;";
        case u'\'': return u"&apos;";
        case u'"': return u"&quot;";
        default: return nullptr;
    }
}

std::u16string EscapeXmlEntities(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (const char16_t* entity = XmlEntityOf(c))
            out += entity;
        else
            out += c;
    }
    return out;
}
