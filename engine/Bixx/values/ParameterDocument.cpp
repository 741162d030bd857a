/*
 * Parses a one-element document in a single forward pass, without building a tree. A reader holds
 * the text and one position, and its small steps either consume what they recognise or report
 * failure. The parse function chains these steps in document order: leading blanks and comments,
 * the start tag with its attributes, then either the short end or text and a closing tag. The
 * first failing step ends the parse, and success also requires that nothing is left over.
 */
#include "engine/Bixx/values/ParameterDocument.h"

namespace kvo2x0ixx {

namespace {

bool Space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
// Every unit from 0x80 up counts as a name character, surrogate halves included, so names outside
// ASCII pass unit by unit.
bool NameStart(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':' || c >= 0x80; }
bool NameChar(char16_t c) { return NameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; }

class Reader {
public:
    explicit Reader(const std::u16string& s) : s_(s) {}
    bool End() const { return i_ >= s_.size(); }
    // The 0 at the end is neither a blank, a name character nor one of the marks the parser takes,
    // so callers can test the current unit without asking for the end first.
    char16_t Cur() const { return End() ? 0 : s_[i_]; }
    bool Starts(const char16_t* t) const { return s_.compare(i_, std::char_traits<char16_t>::length(t), t) == 0; }
    void SkipSpace() {
        while (!End() && Space(Cur())) ++i_;
    }
    // Blanks, comments and (before the element) a declaration.
    bool SkipMisc(bool declaration) {
        for (;;) {
            SkipSpace();
            if (Starts(u"<!--")) {
                // The search begins behind the four opening units, so the dashes of the opening
                // cannot serve as part of the closing: "<!-->" is still open.
                const std::size_t end = s_.find(u"-->", i_ + 4);
                if (end == std::u16string::npos) return false;
                i_ = end + 3;
            } else if (declaration && Starts(u"<?")) {
                const std::size_t end = s_.find(u"?>", i_ + 2);
                if (end == std::u16string::npos) return false;
                i_ = end + 2;
            } else {
                return true;
            }
        }
    }
    bool Name(std::u16string* out) {
        if (!NameStart(Cur())) return false;
        const std::size_t start = i_;
        while (!End() && NameChar(Cur())) ++i_;
        *out = s_.substr(start, i_ - start);
        return true;
    }
    // Character data up to `stop`, entities expanded; "<" is refused.
    bool Chars(char16_t stop, std::u16string* out) {
        out->clear();
        for (;;) {
            if (End()) return false;
            const char16_t c = Cur();
            // The stop test precedes the refusal of "<" because element text is read with "<"
            // itself as the stop.
            if (c == stop) return true;
            if (c == u'<') return false;
            if (c != u'&') {
                out->push_back(c);
                ++i_;
                continue;
            }
            const std::size_t semi = s_.find(u';', i_);
            // The semicolon may stand at most 10 units after the ampersand; the longest
            // hexadecimal reference without leading zeros, &#x10FFFF;, needs 9.
            if (semi == std::u16string::npos || semi - i_ > 10) return false;
            const std::u16string entity = s_.substr(i_ + 1, semi - i_ - 1);
            i_ = semi + 1;
            if (entity == u"lt") out->push_back(u'<');
            else if (entity == u"gt") out->push_back(u'>');
            else if (entity == u"amp") out->push_back(u'&');
            else if (entity == u"quot") out->push_back(u'"');
            else if (entity == u"apos") out->push_back(u'\'');
            else if (entity.size() > 1 && entity[0] == u'#') {
                const bool hex = entity[1] == u'x';
                std::uint32_t v = 0;
                std::size_t k = hex ? 2 : 1;
                if (k >= entity.size()) return false;
                for (; k < entity.size(); ++k) {
                    const char16_t d = entity[k];
                    int digit;
                    if (d >= u'0' && d <= u'9') digit = d - u'0';
                    else if (hex && d >= u'a' && d <= u'f') digit = d - u'a' + 10;
                    else if (hex && d >= u'A' && d <= u'F') digit = d - u'A' + 10;
                    else return false;
                    v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
                    // Testing after each digit also keeps v from overflowing: the largest accepted
                    // value times 16 plus 15 still fits in 32 bits.
                    if (v > 0x10FFFF) return false;
                }
                if (v == 0) return false;
                if (v >= 0x10000) {
                    // Values beyond 16 bits become a surrogate pair: 0x1F600 leaves 0xF600, whose
                    // upper part 0x3D gives 0xD83D and whose low ten bits 0x200 give 0xDE00.
                    v -= 0x10000;
                    out->push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
                    out->push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
                } else {
                    out->push_back(static_cast<char16_t>(v));
                }
            } else {
                return false;
            }
        }
    }
    bool Take(char16_t c) {
        if (Cur() != c) return false;
        ++i_;
        return true;
    }

private:
    // Held by reference, so the string must outlive the reader.
    const std::u16string& s_;
    std::size_t i_ = 0;
};

}  // namespace

bool ParameterElement::Attribute(const std::u16string& key, std::u16string* value) const {
    for (const auto& a : attributes)
        if (a.first == key) {
            *value = a.second;
            return true;
        }
    return false;
}

// The output is reset first and filled while reading, so after a false result it may hold the name
// and some attributes; use it only after true.
bool ParseParameterElement(const std::u16string& document, ParameterElement* out) {
    *out = ParameterElement();
    Reader r(document);
    if (!r.SkipMisc(true) || !r.Take(u'<') || !r.Name(&out->name)) return false;
    for (;;) {
        // Noted before the blanks are skipped, because an attribute needs one in front of it:
        // a="1"b="2" is refused, while "/" and ">" may follow directly.
        const bool spaced = Space(r.Cur());
        r.SkipSpace();
        if (r.Take(u'/')) {
            if (!r.Take(u'>')) return false;
            return r.SkipMisc(false) && r.End();
        }
        if (r.Take(u'>')) break;
        std::u16string name, value;
        if (!spaced || !r.Name(&name)) return false;
        r.SkipSpace();
        if (!r.Take(u'=')) return false;
        r.SkipSpace();
        const char16_t quote = r.Cur();
        if ((quote != u'"' && quote != u'\'') || !r.Take(quote)) return false;
        // The opening quote is also the stop, so the other kind of quote may appear inside the
        // value.
        if (!r.Chars(quote, &value) || !r.Take(quote)) return false;
        if (out->Attribute(name, &value)) return false;  // each attribute once
        out->attributes.emplace_back(std::move(name), std::move(value));
    }
    // Text ends at the first "<", and only the closing tag may start there; a comment or child
    // element inside the element fails this test.
    if (!r.Chars(u'<', &out->text) || !r.Starts((u"</" + out->name).c_str())) return false;
    r.Take(u'<'), r.Take(u'/');
    std::u16string closing;
    // The prefix test above would also accept a longer name, such as </params2> for params, so the
    // whole name is read and compared.
    if (!r.Name(&closing) || closing != out->name) return false;
    r.SkipSpace();
    if (!r.Take(u'>')) return false;
    return r.SkipMisc(false) && r.End();
}

}  // namespace kvo2x0ixx
