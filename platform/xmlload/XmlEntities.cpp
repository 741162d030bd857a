#include "platform/xmlload/XmlEntities.h"

namespace platformxml {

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

}  // namespace platformxml
