/*
 * Escapes text for XML in one pass, so already escaped text gets escaped once more.
 */
#include "engine/core/xml/XmlEscape.h"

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
