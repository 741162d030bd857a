/*
 * Turns nodes back into XML text and a document into the bytes of its file. Write recurses over
 * the tree and appends to one UTF-16 string, with Escape handling text and attribute values and
 * Declaration rebuilding the XML declaration. EncodeDocument first finds the encoding in the
 * declaration, because Escape must know which characters it holds before any text is written; then
 * it builds the whole text and converts it to UTF-8, to UTF-16, or through an ICU converter.
 * WriteNodeText uses the same Write without an encoding limit.
 */
#include "platform/xmldom/detail/writer.h"

#include <unicode/ucnv.h>
#include <unicode/uset.h>

#include <memory>

#include "platform/xmlload/XmlEntities.h"
#include "platform/xmldom/detail/nodes.h"

namespace xmldom::detail {

namespace {

// The characters the target encoding holds (null: all).
struct Target {
    const USet* chars = nullptr;
    bool Holds(UChar32 c) const { return !chars || uset_contains(chars, c); }
};

// Text of character data or of an attribute value (attr): & < > always,
// " in attributes, the white space the parser would normalise away, and
// characters the encoding lacks as references.
void Escape(std::u16string_view text, bool attr, const Target& target, std::u16string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Tested before the encoding, so these become references even where the target could hold
        // them: 0x85 is written as the reference with number 133.
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F) || c == 0x2028) {
            // Controls (XML 1.1) and the 1.1 line ends: only a reference
            // keeps them as they are.
            const std::string n = std::to_string(static_cast<unsigned>(c));
            out += u"&#";
            out.append(n.begin(), n.end());
            out += u';';
            continue;
        }
        // A surrogate pair is looked up as one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200
        // = 0x1F600, which becomes reference number 128512 if the encoding lacks it.
        if (c >= 0x80 && target.chars) {
            UChar32 cp = c;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                cp = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            if (!target.Holds(cp)) {
                const std::string n = std::to_string(cp);
                out += u"&#";
                out.append(n.begin(), n.end());
                out += u';';
                // The reference stands for both halves of the pair, so the low one is skipped.
                if (cp > 0xFFFF) ++i;
                continue;
            }
        }
        switch (c) {
            // Escaping the greater-than sign as well keeps the sequence ]]> out of character data,
            // where XML forbids it.
            case u'&':
            case u'<':
            case u'>': out += platformxml::XmlEntityOf(c); break;
            case u'"':
                if (attr)
                    out += platformxml::XmlEntityOf(c);
                else
                    out += c;
                break;
            // A parser turns a raw carriage return into a line feed, in text and attributes alike.
            case u'\r': out += u"&#13;"; break;
            // A parser reads a raw line feed or tab in an attribute value as a space, so both need
            // references there. In text they survive and stay as they are.
            case u'\n':
                if (attr)
                    out += u"&#10;";
                else
                    out += c;
                break;
            case u'\t':
                if (attr)
                    out += u"&#9;";
                else
                    out += c;
                break;
            default: out += c;
        }
    }
}

// Rebuilt from the parsed pairs instead of copied, so spacing and quotes come out uniform. The
// encoding is left out for text that stays a UTF-16 string, which it would describe wrongly.
void Declaration(const NodeBase& pi, bool withEncoding, std::u16string& out) {
    out += u"<?xml";
    for (const auto& [n, v] : PseudoAttributes(pi.value)) {
        if (!withEncoding && n == u"encoding") continue;
        out += u' ';
        out += n;
        out += u"=\"";
        out += v;
        out += u'"';
    }
    out += u"?>";
}

// Appends to out and never clears it, so the recursion can share one string. The depth of the
// calls follows the depth of the tree.
void Write(const NodeBase& n, bool withEncoding, const Target& target, std::u16string& out) {
    switch (n.type) {
        case NODE_ELEMENT:
            out += u'<';
            out += n.name;
            for (const NodeBase* a : n.attrs) {
                out += u' ';
                out += a->name;
                out += u"=\"";
                Escape(a->value, true, target, out);
                out += u'"';
            }
            // Only an element with no child nodes takes the short form; one that holds an empty
            // text node gets a start and an end tag.
            if (n.children.empty()) {
                out += u"/>";
                return;
            }
            out += u'>';
            for (const NodeBase* c : n.children) Write(*c, withEncoding, target, out);
            out += u"</";
            out += n.name;
            out += u'>';
            return;
        case NODE_ATTRIBUTE:
            out += n.name;
            out += u"=\"";
            Escape(n.value, true, target, out);
            out += u'"';
            return;
        case NODE_TEXT: Escape(n.value, false, target, out); return;
        case NODE_CDATA_SECTION: {
            // "]]>" cannot stand in a section: split it across two.
            std::u16string_view v = n.value;
            out += u"<![CDATA[";
            // The cut falls after the two brackets: for a]]>b the first section holds a]] and the
            // second >b. Each round removes at least two characters from v, so the loop ends.
            for (std::size_t at; (at = v.find(u"]]>")) != std::u16string_view::npos; v.remove_prefix(at + 2)) {
                out += v.substr(0, at + 2);
                out += u"]]><![CDATA[";
            }
            out += v;
            out += u"]]>";
            return;
        }
        case NODE_COMMENT:
            out += u"<!--";
            out += n.value;
            out += u"-->";
            return;
        case NODE_PROCESSING_INSTRUCTION:
            if (n.IsDeclaration()) {
                Declaration(n, withEncoding, out);
                return;
            }
            out += u"<?";
            out += n.name;
            if (!n.value.empty()) {
                out += u' ';
                out += n.value;
            }
            out += u"?>";
            return;
        case NODE_DOCUMENT:
            for (const NodeBase* c : n.children) Write(*c, withEncoding, target, out);
            return;
        default: return;
    }
}

// Lets unique_ptr close the ICU converter on each return path of EncodeDocument; SetClose does the
// same for the character set.
struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
struct SetClose {
    void operator()(USet* s) const { uset_close(s); }
};

// Ignores case for ASCII letters only, whatever the locale, so utf-8 equals UTF-8. The cast to
// unsigned char keeps a negative char from being sign-extended in the comparison.
bool SameName(std::u16string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t x = a[i];
        char y = b[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != static_cast<unsigned char>(y)) return false;
    }
    // Both must end together, otherwise UTF-1 would pass for UTF-16.
    return i == a.size() && !b[i];
}

}  // namespace

void AppendUtf8(std::u16string_view t, std::string& out) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t c = t[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only a high half directly followed by a low half forms a pair. Any other surrogate falls
        // to the next branch, as UTF-8 has no form for it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // The branches write all bytes but the last, which the line after them adds for each
        // length. U+20AC takes three: E2 and 82 here, then AC.
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Stops at the first pair that is malformed and returns those before it, without reporting an
// error: in version="1.0" encoding=x only version is found. Values are copied as written, with no
// references resolved.
std::vector<std::pair<std::u16string, std::u16string>> PseudoAttributes(std::u16string_view d) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    std::size_t i = 0;
    auto space = [&] {
        while (i < d.size() && (d[i] == u' ' || d[i] == u'\t' || d[i] == u'\r' || d[i] == u'\n')) ++i;
    };
    for (;;) {
        space();
        const std::size_t start = i;
        while (i < d.size() && d[i] != u'=' && d[i] != u' ' && d[i] != u'\t' && d[i] != u'\r' && d[i] != u'\n') ++i;
        // No name was read: either the data is at its end or an equals sign stands where a name
        // should.
        if (i == start) break;
        std::u16string name(d.substr(start, i - start));
        space();
        if (i >= d.size() || d[i] != u'=') break;
        ++i;
        space();
        if (i >= d.size() || (d[i] != u'"' && d[i] != u'\'')) break;
        const char16_t q = d[i++];
        // Only the quote that opened the value closes it, so the other kind may appear inside.
        const std::size_t end = d.find(q, i);
        if (end == std::u16string_view::npos) break;
        out.emplace_back(std::move(name), std::u16string(d.substr(i, end - i)));
        i = end + 1;
    }
    return out;
}

void WriteNodeText(const NodeBase& node, std::u16string& out) { Write(node, false, Target{}, out); }

bool EncodeDocument(const NodeBase& doc, bool lineBreaks, std::string& bytes, std::u16string& why) {
    std::u16string encoding;
    // If encoding is named more than once, the last one counts.
    for (const NodeBase* c : doc.children)
        if (c->IsDeclaration())
            for (const auto& [n, v] : PseudoAttributes(c->value))
                if (n == u"encoding") encoding = v;
    const bool utf8 = encoding.empty() || SameName(encoding, "UTF-8");
    const bool utf16 = SameName(encoding, "UTF-16");
    std::unique_ptr<UConverter, ConverterClose> cnv;
    std::unique_ptr<USet, SetClose> chars;
    UErrorCode status = U_ZERO_ERROR;
    if (!utf8 && !utf16) {
        std::string name;
        // ICU takes converter names as char strings.
        AppendUtf8(encoding, name);
        cnv.reset(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status)) {
            chars.reset(uset_openEmpty());
            // The round-trip set holds the characters that come back unchanged after encoding and
            // decoding. Escape writes the others as references, so a merely similar character is
            // not put in their place.
            ucnv_getUnicodeSet(cnv.get(), chars.get(), UCNV_ROUNDTRIP_SET, &status);
            // By default ICU writes a substitute for a character it cannot convert. Stopping makes
            // the conversion loop below fail instead of losing the character silently.
            ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        }
        // One test covers all the calls above, since ICU functions do nothing when handed a status
        // that already failed. bytes is still untouched on this return.
        if (U_FAILURE(status)) {
            why = u"cannot write the encoding \"" + encoding + u"\"";
            return false;
        }
    }
    std::u16string text;
    // For UTF-8 and UTF-16 chars is null, so no character is replaced for lack of room in the
    // encoding.
    const Target target{chars.get()};
    // The top-level nodes are written one by one, not through Write on the document, so that a
    // line break can follow each, the last included.
    for (const NodeBase* c : doc.children) {
        Write(*c, true, target, text);
        if (lineBreaks) text += u'\n';
    }
    bytes.clear();
    if (utf8) {
        bytes.reserve(text.size() + text.size() / 8);
        AppendUtf8(text, bytes);
        return true;
    }
    if (utf16) {
        bytes.reserve(2 + 2 * text.size());
        // The byte order mark for little-endian. The loop puts the low byte first by arithmetic,
        // so the result does not depend on the machine's byte order.
        bytes += "\xFF\xFE";
        for (char16_t c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        return true;
    }
    const UChar* src = text.data();
    const UChar* const srcEnd = src + text.size();
    char buffer[1 << 16];
    for (;;) {
        char* dst = buffer;
        // Must be reset each round, because the overflow status of the last one would make
        // ucnv_fromUnicode return at once.
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv.get(), &dst, buffer + sizeof buffer, &src, srcEnd, nullptr, true, &status);
        // Appended before the status is looked at, so a full buffer is saved before the next round
        // reuses it. src keeps its place between rounds. When the conversion fails, bytes holds
        // the part done so far, so it is complete only if the function returns true.
        bytes.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(status)) {
            // Outside text and attribute values nothing can stand for them.
            why = u"the document holds characters that the encoding \"" + encoding + u"\" cannot hold";
            return false;
        }
        return true;
    }
}

}  // namespace xmldom::detail
