/*
 * Turns tags, attributes and character data into lines of XML text and gathers them in memory on
 * their way to a text file. A caller opens the writer, fills a CXmlAttributeList for each tag and
 * calls the Write methods, which check names, escape values and hand one finished line to
 * WriteLine. WriteLine holds the buffer and its character count, and passes the text to the file
 * when the count reaches the threshold. Close writes what is left, so the end of a document
 * reaches the file only through Close or the destructor.
 */
#include "engine/coordsys/text/XmlTextWriter.h"

#include <unicode/uchar.h>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/xml/XmlEscape.h"
#include "platform/mfc/file.h"

namespace {

[[noreturn]] void ThrowBadName() { throw new CIMExceptionEx(nullptr, nullptr, -9); }

// A colon is left out here and accepted only by IsNameChar, so ":a" fails as a name while "a:b"
// passes.
bool IsNameStart(char32_t c) { return c == u'_' || u_isalpha(static_cast<UChar32>(c)); }
bool IsNameChar(char32_t c) {
    return IsNameStart(c) || u_isdigit(static_cast<UChar32>(c)) || c == u'-' || c == u'.' || c == u':';
}
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the reference at text[i] ("&...;"), or 0 when the "&" starts
// none: a predefined entity or a character reference to a character XML
// allows.
size_t ReferenceLength(const std::u16string& s, size_t i) {
    // The nearest semicolon may belong to later text, as in "a & b; c"; the body " b" then matches
    // no entity and has no "#", so the result is 0.
    const size_t semi = s.find(u';', i + 1);
    if (semi == std::u16string::npos) return 0;
    const std::u16string body = s.substr(i + 1, semi - i - 1);
    if (body == u"lt" || body == u"gt" || body == u"amp" || body == u"quot" || body == u"apos") return semi - i + 1;
    if (body.size() < 2 || body[0] != u'#') return 0;
    // Only a lower-case "x" marks hexadecimal. In "&#X41;" the "X" is read as a decimal digit,
    // fails, and the "&" counts as plain text.
    const bool hex = body[1] == u'x';
    const size_t start = hex ? 2 : 1;
    // At most 8 digits are taken, so value cannot wrap round: 8 hexadecimal digits fill exactly 32
    // bits, and 99999999 is far below that.
    if (start >= body.size() || body.size() - start > 8) return 0;
    char32_t value = 0;
    for (size_t k = start; k < body.size(); ++k) {
        const WCHAR c = body[k];
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    // "&#233;" gives 2, 23, 233 and a length of 6. "&#0;" is well-formed but names a character XML
    // forbids, so it yields 0.
    return IsXmlChar(value) ? semi - i + 1 : 0;
}

// Copies the input character by character; a null input gives an empty result. The attribute flag
// adds the replacements that are needed only between double quotes.
std::u16string Escape(const WCHAR* in, bool attribute) {
    const std::u16string s = in ? std::u16string(in) : std::u16string();
    std::u16string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size(); ++i) {
        const WCHAR c = s[i];
        // A complete surrogate pair is copied as a unit here, so a surrogate that reaches the last
        // line of the loop is an unpaired one and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out += c;
            out += s[++i];
            continue;
        }
        // Inside this switch "continue" means the output is already written, while "break" leads
        // to the plain copy below the switch.
        switch (c) {
            case u'&': {
                const size_t n = ReferenceLength(s, i);
                if (n) {
                    out.append(s, i, n);
                    // The loop itself adds 1, so the index moves by n - 1: "&lt;" has length 4 and
                    // i advances by 3 here.
                    i += n - 1;
                } else {
                    out += XmlEntityOf(c);
                }
                continue;
            }
            case u'<':
            case u'>': out += XmlEntityOf(c); continue;
            case u'"':
                if (attribute) {
                    out += XmlEntityOf(c);
                    continue;
                }
                break;
            // An XML parser turns a raw tab or line feed in an attribute value into a space; the
            // character reference keeps it.
            case u'\t':
                if (attribute) {
                    out += u"&#9;";
                    continue;
                }
                break;
            case u'\n':
                if (attribute) {
                    out += u"&#10;";
                    continue;
                }
                break;
            // Replaced in character data too, because an XML parser turns a raw carriage return
            // into a line feed.
            case u'\r': out += u"&#13;"; continue;
            default: break;
        }
        out += IsXmlChar(c) && !(c >= 0xD800 && c <= 0xDFFF) ? c : u'\uFFFD';
    }
    return out;
}

}  // namespace

// Accepts at most one colon, neither first nor last: "a:b" passes, "a:" and "a:b:c" fail. Null and
// empty names fail as well.
bool IsValidXmlName(const WCHAR* text) {
    if (!text || !*text) return false;
    int colons = 0;
    bool first = true;
    const WCHAR* p = text;
    WCHAR last = 0;
    while (*p) {
        char32_t c = *p++;
        // Joins a surrogate pair into one code point before the letter test: D835 DC00 gives
        // 0x10000 + (0x35 << 10) = 0x1D400. Looking at *p is possible even after the last
        // character, since the terminator is outside the low surrogate range.
        if (c >= 0xD800 && c <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF) c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        if (first ? !IsNameStart(c) : !IsNameChar(c)) return false;
        if (c == u':') ++colons;
        first = false;
        last = static_cast<WCHAR>(c);
    }
    return colons <= 1 && last != u':';
}

// Touches nothing but "&", unlike Escape: "a & b &lt;" becomes "a &amp; b &lt;". A second run
// changes nothing, because "&amp;" is itself recognised as a reference.
void EscapeXmlAmpersands(CWideString& text) {
    const std::u16string s = text.GetString() ? text.GetString() : u"";
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            out += s[i];
            continue;
        }
        const size_t n = ReferenceLength(s, i);
        if (n) {
            out.append(s, i, n);
            i += n - 1;
        } else {
            out += u"&amp;";
        }
    }
    text = out.c_str();
}

std::u16string EscapeXmlAttribute(const WCHAR* value) { return Escape(value, true); }
std::u16string EscapeXmlText(const WCHAR* text) { return Escape(text, false); }

// m_entries keeps the order in which names were first set, and that is the order WriteTag writes
// them in; replacing a value does not move its entry. A null name is stored as an empty one, which
// WriteTag later refuses.
void CXmlAttributeList::Set(const WCHAR* name, const WCHAR* value) {
    const std::u16string n = name ? name : u"";
    int at = -1;
    if (m_index.Lookup(n, at)) {
        m_entries[static_cast<size_t>(at)].second = value ? value : u"";
        return;
    }
    m_entries.emplace_back(n, value ? value : u"");
    // The two containers must stay in step: if the index cannot take the name, the entry just
    // added is removed again before the exception goes on.
    try {
        m_index.SetAt(n, static_cast<int>(m_entries.size()) - 1);
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
}

// Pending text is still written here, but the result is dropped; a caller who must know whether
// the file is complete calls Close itself.
CXmlTextWriter::~CXmlTextWriter() { Close(); }

void CXmlTextWriter::Open(const WCHAR* path, UINT flags, ULONG threshold) {
    Close();
    flags = (flags & ~0x8000u) | 0x4000u;
    CFileException error;
    if (!m_file.Open(path, flags, &error)) throw new CFileException(error.m_cause, error.m_lOsError, path);
    // Set before the seek, because Close does nothing while m_open is false and the handler below
    // needs it to close the file.
    m_open = true;
    try {
        // Writing starts behind whatever the open flags left in the file.
        m_file.Seek(0, CFile::end);
    } catch (CException*) {
        Close();
        throw;
    }
    m_threshold = threshold > kMinThreshold ? threshold : kMinThreshold;
    // The buffer starts empty, so lines must be written after Open; anything gathered before it is
    // dropped.
    m_pending.clear();
    m_pendingChars = 0;
}

bool CXmlTextWriter::Close() {
    if (!m_open) return true;
    bool ok = true;
    try {
        // A false result from Write is turned into an exception so that it takes the same path as
        // a failing Close.
        if (!m_pending.empty() && !m_file.Write(m_pending.c_str())) AfxThrowFileException(CFileException::generic);
        m_file.Close();
    } catch (CException* e) {
        e->Delete();
        m_file.Abort();
        ok = false;
    }
    m_open = false;
    m_pending.clear();
    m_pendingChars = 0;
    return ok;
}

void CXmlTextWriter::WriteLine(const WCHAR* text) {
    for (const WCHAR* p = text; p && *p; ++p) {
        m_pending += *p;
        // A low surrogate that follows a high one is not counted again. The test p != text keeps
        // p[-1] from reaching in front of the string.
        if (!(*p >= 0xDC00 && *p <= 0xDFFF && p != text && p[-1] >= 0xD800 && p[-1] <= 0xDBFF)) ++m_pendingChars;
    }
    m_pending += u'\n';
    ++m_pendingChars;
    if (m_pendingChars < m_threshold) return;
    // The throw comes before the buffer is cleared, so the text stays pending and Close tries to
    // write it again.
    if (!m_file.Write(m_pending.c_str())) AfxThrowFileException(CFileException::generic);
    m_pending.clear();
    m_pendingChars = 0;
}

void CXmlTextWriter::WriteDeclaration(UINT major, UINT minor, const WCHAR* encoding, bool standalone) {
    CWideString line;
    line.Format(u"<?xml version=\"%u.%u\" encoding=\"%s\" standalone=\"%s\"?>", major, minor,
                encoding ? encoding : u"", standalone ? u"yes" : u"no");
    WriteLine(line.GetString());
}

// The whole line is built before WriteLine is called, so a bad element or attribute name throws
// without leaving half a tag in the buffer.
void CXmlTextWriter::WriteTag(const WCHAR* name, const CXmlAttributeList& attributes, const WCHAR* closing) {
    if (!IsValidXmlName(name)) ThrowBadName();
    std::u16string line = u"<";
    line += name;
    // Written even without attributes, so a start tag with none reads "<name >".
    line += u' ';
    for (int i = 0; i < attributes.GetCount(); ++i) {
        if (!IsValidXmlName(attributes.NameAt(i).c_str())) ThrowBadName();
        line += attributes.NameAt(i);
        line += u"=\"";
        line += EscapeXmlAttribute(attributes.ValueAt(i).c_str());
        line += u"\" ";
    }
    line += closing;
    WriteLine(line.c_str());
}

void CXmlTextWriter::WriteStartElement(const WCHAR* name, const CXmlAttributeList& attributes) {
    WriteTag(name, attributes, u">");
}

void CXmlTextWriter::WriteStartElementNoAttributes(const WCHAR* name) { WriteTag(name, CXmlAttributeList(), u">"); }

void CXmlTextWriter::WriteEmptyElement(const WCHAR* name, const CXmlAttributeList& attributes) {
    WriteTag(name, attributes, u"/>");
}

void CXmlTextWriter::WriteEndElement(const WCHAR* name) {
    if (!IsValidXmlName(name)) ThrowBadName();
    std::u16string line = u"</";
    line += name;
    line += u">";
    WriteLine(line.c_str());
}

// The line feed that WriteLine adds is outside the escaping, so a reader of the XML sees it as
// part of the character data.
void CXmlTextWriter::WriteText(const WCHAR* text) { WriteLine(EscapeXmlText(text).c_str()); }
