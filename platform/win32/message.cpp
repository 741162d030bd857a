/*
 * Expands message patterns with numbered inserts such as %1 or %2!04d! into UTF-16 text.
 * FormatInserts walks the pattern, copies plain text and escapes, and passes each insert's spec
 * with its argument to FormatOne. That parses the spec itself, lets snprintf produce only the
 * digits, sign and prefix of numbers, and leaves the width to Pad. A spec that does not suit its
 * argument's kind makes the whole call fail with empty output.
 */
#include "platform/win32/message.h"

#include <cstdio>

namespace win32 {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The width is a minimum, so longer text is never cut. Left alignment always fills with spaces.
// Zero fill goes between sign and digits: "-5" at width 5 becomes "-0005".
void Pad(std::u16string& out, std::u16string_view body, std::size_t width, bool left, char16_t fill) {
    std::size_t pad = body.size() < width ? width - body.size() : 0;
    if (left) {
        out.append(body);
        out.append(pad, u' ');
    } else if (fill == u'0' && !body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) {
        out.push_back(body[0]);
        out.append(pad, u'0');
        out.append(body.substr(1));
    } else {
        out.append(pad, fill);
        out.append(body);
    }
}

// Formats one argument by the conversion spec (without '%' and the '!'s).
bool FormatOne(std::u16string_view spec, const MessageArg& arg, std::u16string& out) {
    std::size_t i = 0;
    bool left = false, plus = false, space = false, alt = false, zero = false;
    // Flags may come in any order and repeat. Leading zeros are used up here, so in "08x" the 0 is
    // a flag and the width is 8.
    for (; i < spec.size(); ++i) {
        char16_t c = spec[i];
        if (c == u'-') left = true;
        else if (c == u'+') plus = true;
        else if (c == u' ') space = true;
        else if (c == u'#') alt = true;
        else if (c == u'0') zero = true;
        else break;
    }
    std::size_t width = 0;
    for (; i < spec.size() && IsDigit(spec[i]); ++i) {
        width = width * 10 + (spec[i] - u'0');
        // Tested after each digit, which bounds the padding and keeps the number from overflowing.
        if (width > 4096) return false;
    }
    // -1 means no precision was given; a '.' without digits means 0.
    long precision = -1;
    if (i < spec.size() && spec[i] == u'.') {
        precision = 0;
        for (++i; i < spec.size() && IsDigit(spec[i]); ++i) {
            precision = precision * 10 + (spec[i] - u'0');
            if (precision > 4096) return false;
        }
    }
    // Size prefixes change nothing here: every integer is taken whole.
    while (i < spec.size() && (spec[i] == u'l' || spec[i] == u'h' || spec[i] == u'w')) ++i;
    if (i + 3 < spec.size() + 1 && spec.substr(i, 3) == u"I64") i += 3;
    // Exactly one character, the conversion, must be left. This refuses an empty spec, a '*' width
    // and trailing text, and makes the read of spec[i] valid.
    if (i + 1 != spec.size()) return false;
    char16_t conv = spec[i];
    if (conv == u's' || conv == u'S') {
        if (arg.kind != MessageArg::Kind::Text) return false;
        std::u16string_view text = arg.text ? std::u16string_view(arg.text) : std::u16string_view(u"(null)");
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) text = text.substr(0, precision);
        Pad(out, text, width, left, u' ');
        return true;
    }
    if (arg.kind != MessageArg::Kind::Integer) return false;
    if (conv == u'c') {
        char16_t ch = static_cast<char16_t>(arg.value);
        Pad(out, std::u16string_view(&ch, 1), width, left, u' ');
        return true;
    }
    // The longest format built here is "%+ #.4096lld", 12 characters and the terminator. Width,
    // '-' and '0' are left out because Pad applies them.
    char fmt[16];
    std::size_t f = 0;
    fmt[f++] = '%';
    if (plus) fmt[f++] = '+';
    if (space) fmt[f++] = ' ';
    if (alt) fmt[f++] = '#';
    if (precision >= 0) {
        f += std::snprintf(fmt + f, sizeof fmt - f, ".%ld", precision);
    }
    long long v = arg.value;
    // For the unsigned conversions -1 is narrowed to 32 bits and prints as ffffffff under 'x',
    // while -4294967296 is outside that range and keeps all 64 bits: ffffffff00000000.
    unsigned long long u = static_cast<unsigned long long>(v);
    char buf[128];
    switch (conv) {
        case u'd':
        case u'i':
            fmt[f++] = 'l', fmt[f++] = 'l', fmt[f++] = 'd', fmt[f] = 0;
            std::snprintf(buf, sizeof buf, fmt, v);
            break;
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            // 32-bit values show as the unsigned 32-bit number.
            if (v >= INT32_MIN && v <= UINT32_MAX) u = static_cast<uint32_t>(v);
            fmt[f++] = 'l', fmt[f++] = 'l', fmt[f++] = static_cast<char>(conv), fmt[f] = 0;
            std::snprintf(buf, sizeof buf, fmt, u);
            break;
        default:
            return false;
    }
    std::u16string body(buf, buf + std::char_traits<char>::length(buf));
    // As in C, a precision or '-' turns zero fill off: 42 gives "00042" under "05d" but "  042"
    // under "05.3d".
    Pad(out, body, width, left, (zero && !left && precision < 0) ? u'0' : u' ');
    return true;
}

}  // namespace

// Inserts are numbered from 1 and may be used in any order, repeatedly or not at all. With 7 and
// "ab", "%1!04d!: %2" gives "0007: ab". Every failure clears out, so no partial text is left.
bool FormatInserts(std::u16string_view pattern, const MessageArg* args, std::size_t count, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c != u'%') {
            out.push_back(c);
            continue;
        }
        if (++i >= pattern.size()) {
            out.clear();
            return false;
        }
        c = pattern[i];
        // %0 ends the message successfully at once; the rest of the pattern is neither copied nor
        // checked.
        if (c == u'0') return true;
        if (!IsDigit(c)) {
            switch (c) {
                case u'n': out.append(u"\r\n"); break;
                case u't': out.push_back(u'\t'); break;
                default: out.push_back(c); break;  // %% %. %! and "% "
            }
            continue;
        }
        std::size_t number = 0;
        // At most two digits belong to the number, so "%123" is insert 12 followed by the text
        // "3".
        for (int digits = 0; i < pattern.size() && IsDigit(pattern[i]) && digits < 2; ++i, ++digits)
            number = number * 10 + (pattern[i] - u'0');
        // An insert without a '!' spec is taken as a string, so it fails for an integer argument.
        std::u16string_view spec = u"s";
        if (i < pattern.size() && pattern[i] == u'!') {
            std::size_t close = pattern.find(u'!', i + 1);
            if (close == std::u16string_view::npos) {
                out.clear();
                return false;
            }
            spec = pattern.substr(i + 1, close - i - 1);
            i = close;
        } else {
            // i already stands past the number and the loop will advance it again; without the
            // step back, the character after "%1" would be lost.
            --i;
        }
        // The range test must come first, as it keeps args[number - 1] inside the array.
        if (number == 0 || number > count || !FormatOne(spec, args[number - 1], out)) {
            out.clear();
            return false;
        }
    }
    return true;
}

}  // namespace win32
