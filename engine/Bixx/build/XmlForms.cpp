/*
 * Converts between UTF-16 text, narrow text, GUIDs and the elements of the XML storage. Text
 * enters the storage through LoadXmlText, which turns it into UTF-8 bytes first, and leaves it
 * through ElementXml, which escapes as it writes. In between, callers find elements by name and
 * read or change their attributes. The functions keep no state of their own, and a lookup that
 * answers false leaves its output argument as it was.
 */
#include "engine/Bixx/build/XmlForms.h"

#include <cstdio>
#include <cstring>

#include "engine/core/values/Guid.h"
#include "engine/core/xml/XmlEscape.h"
#include "engine/table/Formatters.h"
#include "platform/win32/files.h"

namespace kvo2x0ixx {

namespace {

// Writes one to four bytes per character by its range. The pair D83D DE00 is first joined to 1F600
// and then written as F0 9F 98 80; the increment inside the join consumes the second unit, which
// would otherwise be encoded again by itself.
std::string Utf8(const std::u16string& text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

}  // namespace

std::u16string EscapeXmlText(const std::u16string& text) { return EscapeXmlEntities(text); }

// Output is never scanned again, so "&amp;lt;" becomes "&lt;" and not "<": the first five
// characters yield '&', and "lt;" is then copied as it stands.
std::u16string UnescapeXmlText(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char16_t hit = 0;
        const char16_t* entity = nullptr;
        if (text[i] == u'&')
            for (char16_t c : std::u16string_view(u"&<>'\"")) {
                const char16_t* e = XmlEntityOf(c);
                if (text.compare(i, std::char_traits<char16_t>::length(e), e) == 0) hit = c, entity = e;
            }
        if (entity != nullptr) {
            out += hit;
            i += std::char_traits<char16_t>::length(entity);
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::u16string GuidTextUpper(const GUID& g) {
    // Room for the 36 characters and the terminating zero.
    char buffer[40];
    GuidToText(g, buffer, sizeof buffer);
    return Wide(buffer);
}

std::u16string GuidTextLower(const GUID& g) {
    std::u16string t = GuidTextUpper(g);
    for (char16_t& c : t)
        if (c >= u'A' && c <= u'F') c = static_cast<char16_t>(c - u'A' + u'a');
    return t;
}

GUID ParseGuid(const std::u16string& text) {
    std::string narrow;
    // Replaced rather than cut to eight bits, since cutting would turn U+0141 into the valid digit
    // 'A'. A '?' can't pass for a hexadecimal digit.
    for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return kvodb_utils::ParseGuidText(narrow.c_str());
}

bool LoadXmlText(const std::u16string& text, CXMLStorage* storage) {
    const std::string bytes = Utf8(text);
    return storage->LoadText(bytes.data(), bytes.size());
}

// Searches depth first: a child is tested before its own children, and those before its next
// sibling. The starting element itself is never compared.
bool FindFirstElement(const CMyUnkPtr<CXMLElement>& from, LPCWSTR name, CMyUnkPtr<CXMLElement>& out) {
    if (!from) return false;
    for (int i = 0; i < from->GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> child;
        if (!from->GetChild(i, child) || !child) continue;
        if (child->GetKind() == kXMLNodeElement && std::u16string_view(child->GetName()) == name) {
            out = child;
            return true;
        }
        if (FindFirstElement(child, name, out)) return true;
    }
    return false;
}

bool AttributeText(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name, std::u16string* value) {
    CMyUnkPtr<CXMLAttribute> a;
    LPCWSTR v = nullptr;
    if (!element || !element->FindAttribute(name, a) || !a || !a->GetValue(&v)) return false;
    *value = v != nullptr ? v : u"";
    return true;
}

void SetAttribute(const CMyUnkPtr<CXMLElement>& element, LPCWSTR name, const std::u16string& value) {
    CMyUnkPtr<CXMLAttribute> a;
    // Changing the attribute in place keeps its name unique in the element, as well-formed XML
    // requires. The element must not be null here.
    if (element->FindAttribute(name, a) && a) {
        a->SetValue(value.c_str());
        return;
    }
    CXMLStorage::AddAttribute(element, name, value.c_str());
}

CMyUnkPtr<CXMLElement> AppendElement(const CMyUnkPtr<CXMLElement>& parent, LPCWSTR name) {
    CMyUnkPtr<CXMLElement> e;
    CreateXMLElement(e, name);
    parent->AddChild(e);
    return e;
}

// Calls itself for the children, so the depth of the calls follows the nesting of the document.
// The element's own text is written ahead of all children.
std::u16string ElementXml(const CXMLElement& element) {
    std::u16string out = u"<";
    out += element.GetName();
    for (int i = 0; i < element.GetAttributeCount(); ++i) {
        CMyUnkPtr<CXMLAttribute> a;
        LPCWSTR v = nullptr;
        if (!element.GetAttribute(i, a) || !a) continue;
        a->GetValue(&v);
        out += u" ";
        out += a->GetName();
        out += u"=\"";
        out += EscapeXmlText(v != nullptr ? v : u"");
        out += u"\"";
    }
    const std::u16string text = element.GetText() != nullptr ? element.GetText() : u"";
    if (text.empty() && element.GetChildCount() == 0) return out + u"/>";
    out += u">";
    out += EscapeXmlText(text);
    for (int i = 0; i < element.GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> child;
        if (element.GetChild(i, child) && child) out += ElementXml(*child);
    }
    out += u"</";
    out += element.GetName();
    return out + u">";
}

// Looks at the attributes only; locks and access rights show up when the file is opened.
bool FileIsWritable(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0 && (a & FILE_ATTRIBUTE_READONLY) == 0;
}

std::u16string Wide(const char* text) {
    std::u16string out;
    // The step through unsigned char keeps bytes from 0x80 upward positive. Where char is signed,
    // 0xE9 would otherwise widen to 0xFFE9 instead of 0x00E9.
    for (const char* p = text; p != nullptr && *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return out;
}

std::u16string TextOf(const decore::str_t& s) { return s.empty() ? std::u16string() : std::u16string(s.w_str()); }

}  // namespace kvo2x0ixx
