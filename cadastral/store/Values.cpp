/*
 * Converts numbers, file names, dates, colours and angles to and from text, keeping no state
 * between calls. The colour functions share one table, which ParseColour searches by name and
 * ColourText by value. ReadAngleText tidies the marks in an angle and hands it to ReadDmsAngle,
 * which passes texts starting with a compass letter to ReadQuadrantBearing; that function blanks
 * the letters and calls ReadDmsAngle back for the digits. The meaning of the int answers differs
 * between functions, so check each before testing one.
 */
#include "cadastral/store/Values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cadastral/store/Text.h"
#include "platform/com/variant.h"

namespace cadastral {

namespace {
std::u16string Widen(const char* s) { return std::u16string(s, s + std::strlen(s)); }
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsHex(char16_t c) { return IsDigit(c) || (Upper(c) >= u'A' && Upper(c) <= u'F'); }
}  // namespace

bool FixedDecimalText(double value, int decimals, std::u16string& text) {
    text.clear();
    if (!std::isfinite(value)) return false;
    if (decimals < 1) decimals = 1;
    if (decimals > 10) decimals = 10;
    // The largest double has 309 digits before the point, so with a sign, ten decimals and the end
    // it still fits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    text = Widen(buf);
    // For example, -0.004 with 2 decimals prints as "-0.00"; nothing but sign, zeros and point is
    // found, so the sign goes.
    if (text[0] == u'-' && text.find_first_not_of(u"-0.") == std::u16string::npos) text.erase(0, 1);
    return true;
}

double NormalizeAngle(double radians) {
    if (!std::isfinite(radians)) return radians;
    const double twoPi = 2.0 * kPi;
    double a = std::fmod(radians, twoPi);
    if (a < 0) a += twoPi;
    // Adding twoPi to a tiny negative remainder can round to twoPi itself, which would break the
    // half-open range.
    if (a >= twoPi) a = 0.0;
    return a;
}

int ReadIntegerText(int32_t& value, const char16_t* text, int width) {
    value = 0;
    std::u16string field;
    int n = width < 23 ? width : 23;
    for (int i = 0; text != nullptr && i < n && text[i] != 0; ++i) field.push_back(text[i]);
    std::size_t b = field.find_first_not_of(u' ');
    if (b == std::u16string::npos) return 0;
    field = field.substr(b, field.find_last_not_of(u' ') - b + 1);
    std::size_t i = 0;
    bool negative = false;
    if (field[0] == u'-' || field[0] == u'+') negative = field[i++] == u'-';
    if (i >= field.size() || !IsDigit(field[i])) return -1;
    int64_t v = 0;
    for (; i < field.size() && IsDigit(field[i]); ++i) {
        v = v * 10 + (field[i] - u'0');
        // Stopping here keeps v from overflowing on long digit runs. The limit is one above
        // INT32_MAX so that -2147483648 still passes; the positive 2147483648 is refused after the
        // sign is applied.
        if (v > 2147483648LL) return -1;
    }
    // "12 34" reads as 12, while "12.5" and "12a" are refused.
    if (i < field.size() && field[i] != u' ') return -1;
    if (negative) v = -v;
    if (v > INT32_MAX) return -1;
    value = static_cast<int32_t>(v);
    return 1;
}

const char16_t* YesNoText(int flag) { return flag != 0 ? u"Yes" : u"No"; }

namespace {
std::size_t NameStart(std::u16string_view path) {
    std::size_t slash = path.find_last_of(u"\\/:");
    return slash == std::u16string_view::npos ? 0 : slash + 1;
}
}  // namespace

std::u16string ChangeExtension(std::u16string_view path, std::u16string_view extension) {
    std::u16string out(path);
    std::size_t dot = out.rfind(u'.');
    // The length test counts the dot: "plan.dxf" loses ".dxf", but "plan.json" keeps its ending
    // and gets extension added after it. A dot before NameStart belongs to a folder and is
    // ignored.
    if (dot != std::u16string::npos && dot >= NameStart(path) && out.size() - dot == 4) out.resize(dot);
    out.append(extension);
    return out;
}

std::u16string AddDefaultExtension(std::u16string_view path, std::u16string_view extension) {
    std::u16string out(path);
    if (out.find(u'.', NameStart(path)) == std::u16string::npos) out.append(extension);
    return out;
}

std::u16string IsoDateFromDayFirst(const char16_t* text) {
    std::u16string t(text ? text : u"");
    // "25-12-2024" becomes "2024-12-25". Only the length and the first dash are tested; a text
    // that fails them, such as one already starting with the year, comes back unchanged.
    if (t.size() >= 10 && t[2] == u'-') return t.substr(6, 4) + u"-" + t.substr(3, 2) + u"-" + t.substr(0, 2);
    return t;
}

namespace {
// Reads "%d-%d-%d" the way scanf does (blanks before each number allowed).
bool ReadThreeNumbers(const char16_t* text, int v[3]) {
    if (text == nullptr) return false;
    const char16_t* p = text;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (*p != u'-') return false;
            ++p;
        }
        while (*p == u' ' || *p == u'\t') ++p;
        bool neg = false;
        // The separating dash has been consumed by now, so a second one is a sign: "2024--5" gives
        // -5 for the second number.
        if (*p == u'-' || *p == u'+') neg = *p++ == u'-';
        if (!IsDigit(*p)) return false;
        long long n = 0;
        while (IsDigit(*p)) {
            n = n * 10 + (*p++ - u'0');
            // The bound keeps n within int for the cast below, however many digits follow.
            if (n > 100000000) return false;
        }
        v[k] = static_cast<int>(neg ? -n : n);
    }
    return true;
}
}  // namespace

// Expects year, month, day. Whatever cannot be read or converted gives 123456789.0, so callers
// must compare with that value; text after the third number is ignored.
double DateTextToVariantDate(const char16_t* text) {
    int v[3];
    if (!ReadThreeNumbers(text, v)) return 123456789.0;
    if (v[0] < 100 || v[0] > 9999 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31) return 123456789.0;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(v[0]);
    st.wMonth = static_cast<WORD>(v[1]);
    st.wDay = static_cast<WORD>(v[2]);
    DATE date = 0;
    if (!SystemTimeToVariantTime(&st, &date)) return 123456789.0;
    SYSTEMTIME back{};
    // The range test above lets day 31 through for every month. Converting back catches a day that
    // the month does not have, should the conversion have moved it to another date.
    if (!VariantTimeToSystemTime(date, &back) || back.wDay != st.wDay || back.wMonth != st.wMonth) return 123456789.0;
    return date;
}

int VariantDateToText(double date, std::u16string& text) {
    text.clear();
    SYSTEMTIME st{};
    if (!std::isfinite(date) || !VariantTimeToSystemTime(date, &st)) return 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", st.wYear, st.wMonth, st.wDay);
    text = Widen(buf);
    return 0;
}

namespace {
struct NamedColour {
    const char16_t* name;
    uint32_t value;
};
// Order matters: both searches take the first entry that fits, so a repeated name or value
// resolves to its earlier entry. Names must be in capitals, because ParseColour raises only the
// input text.
constexpr NamedColour kColours[] = {
    {u"BLACK", 0x000000},    {u"BLUE", 0xFF0000},     {u"GREEN", 0x008000},       {u"TEAL", 0x808000},
    {u"RED", 0x0000FF},      {u"PURPLE", 0x800080},   {u"BROWN", 0x003399},       {u"GREY", 0x8C8C8C},
    {u"LTGREY", 0xC8C8C8},   {u"PALEBLUE", 0xFFB482}, {u"BRIGHTGREEN", 0x32FF32}, {u"AQUA", 0xC8C800},
    {u"PINK", 0x9696FF},     {u"MAGENTA", 0xD200D2},  {u"YELLOW", 0x00E6E6},      {u"WHITE", 0xFFFFFF},
    {u"LIME", 0x00CC99},     {u"LTGREEN", 0xC8FFC8},  {u"SEAGREEN", 0x669933},    {u"CYAN", 0xFFFF00},
    {u"SKYBLUE", 0xFFCC00},  {u"DARKRED", 0x000080},  {u"LTORANGE", 0x0099FF},     {u"GOLD", 0x00CCFF},
    {u"LTBLUE", 0xFFB482},   {u"LTGREEN", 0x32FF32},  {u"LTCYAN", 0xC8C800},
};

// Exchanges the lowest and third bytes and leaves the other two: 0xFF0000 becomes 0x0000FF.
// Applying it twice restores the value.
uint32_t SwapRedBlue(uint32_t v) { return (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF); }

// Reads an unsigned number (the low 32 bits kept); false when no digit.
bool ReadUnsigned(const char16_t* p, int base, uint32_t& out) {
    uint64_t v = 0;
    bool any = false;
    for (;; ++p) {
        int d;
        if (IsDigit(*p)) d = *p - u'0';
        else if (base == 16 && IsHex(*p)) d = Upper(*p) - u'A' + 10;
        else break;
        if (d >= base) break;
        any = true;
        // Cutting to 32 bits at each digit keeps the 64-bit product from overflowing on long
        // numbers.
        v = (v * base + d) & 0xFFFFFFFFull;
    }
    out = static_cast<uint32_t>(v);
    return any;
}
}  // namespace

// Returns 0 when a colour was read, else 1 with colour untouched. Names match as prefixes without
// regard to case, so "Blue line" reads as BLUE.
int ParseColour(const char16_t* text, uint32_t& colour) {
    if (text == nullptr) return 1;
    for (const NamedColour& c : kColours) {
        std::size_t n = std::char_traits<char16_t>::length(c.name);
        std::size_t i = 0;
        while (i < n && text[i] != 0 && Upper(text[i]) == c.name[i]) ++i;
        if (i == n) {
            colour = c.value;
            return 0;
        }
    }
    uint32_t v;
    // Both number forms hold red in the third byte, hence the swap below: "#FF0000" ends as
    // 0x0000FF. The first digit has been checked already, so the answer of ReadUnsigned is not
    // needed.
    if (text[0] == u'#' && IsHex(text[1])) ReadUnsigned(text + 1, 16, v);
    else if (IsDigit(text[0])) ReadUnsigned(text, 10, v);
    else return 1;
    colour = SwapRedBlue(v);
    return 0;
}

// More lenient than ParseColour, which is tried first: it also takes "RGB(r,g,b)" and signed
// numbers, and reads a '#' without a hex digit as 0. Only a null text or a malformed RGB list
// gives 1.
int ReadColourText(const char16_t* text, uint32_t& colour) {
    if (ParseColour(text, colour) == 0) return 0;
    if (text == nullptr) return 1;
    if (text[0] == u'#') {
        colour = 0;
        return 0;
    }
    std::u16string t(text);
    if (t.size() >= 4 && Upper(t[0]) == u'R' && Upper(t[1]) == u'G' && Upper(t[2]) == u'B' && t[3] == u'(') {
        int rgb[3];
        const char16_t* p = text + 4;
        for (int k = 0; k < 3; ++k) {
            if (k > 0) {
                if (*p != u',') return 1;
                ++p;
            }
            while (*p == u' ') ++p;
            bool neg = false;
            if (*p == u'-' || *p == u'+') neg = *p++ == u'-';
            if (!IsDigit(*p)) return 1;
            long long n = 0;
            while (IsDigit(*p)) n = (n * 10 + (*p++ - u'0')) % 4294967296LL;
            // Negative numbers wrap to 32 bits, so -1 becomes 0xFFFFFFFF in unsigned form.
            rgb[k] = static_cast<int>(static_cast<uint32_t>(neg ? -n : n));
        }
        colour = static_cast<uint32_t>(rgb[0]) + 256u * static_cast<uint32_t>(rgb[1]) +
                 65536u * static_cast<uint32_t>(rgb[2]);
        return 0;
    }
    // Any other text is a decimal number, 0 when it holds none.
    const char16_t* p = text;
    while (*p == u' ') ++p;
    bool neg = false;
    if (*p == u'-' || *p == u'+') neg = *p++ == u'-';
    uint32_t v = 0;
    ReadUnsigned(p, 10, v);
    colour = neg ? 0u - v : v;
    return 0;
}

// A text that cannot be read gives 0, which is also the value of BLACK.
uint32_t ColourValueOf(const char16_t* text) {
    uint32_t c = 0;
    return ParseColour(text, c) == 0 ? c : 0;
}

std::u16string ColourText(uint32_t colour) {
    for (const NamedColour& c : kColours) {
        if (c.value != colour) continue;
        uint32_t back = 0;
        // The name is used only if reading it gives this colour again, which guards against a
        // repeated name that stands for an earlier value.
        if (ParseColour(c.name, back) == 0 && back == colour) return c.name;
        break;
    }
    char buf[48];
    // Swapped here because ParseColour swaps the decimal number again when reading it.
    if ((colour & 0xFF000000u) != 0) std::snprintf(buf, sizeof buf, "%u", SwapRedBlue(colour));
    else std::snprintf(buf, sizeof buf, "RGB(%d,%d,%d)", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return Widen(buf);
}

void PrintableOnly(std::u16string& text) {
    for (char16_t& c : text)
        if (c < 32 || c > 126) c = u' ';
}

// Reads degrees, minutes and seconds packed as digits and returns 1 for an angle, 0 for a text
// starting with seven blanks, and -1 for an error. "123.4530" gives 123 degrees, 45 minutes, 30
// seconds, that is 445530 seconds, before the change to radians.
int ReadDmsAngle(const char16_t* text, double& angle) {
    angle = 0.0;
    if (text == nullptr) return -1;
    std::u16string t(text);
    if (t.size() >= 7 && t.compare(0, 7, u"       ") == 0) return 0;
    if (!t.empty()) {
        char16_t c = Upper(t[0]);
        if (c == u'N' || c == u'S' || c == u'E' || c == u'W') return ReadQuadrantBearing(text, angle);
    }
    // Nine characters hold the longest form, such as "-123.4530"; the rest is ignored.
    std::u16string b = t.substr(0, 9);
    double sign = 1.0;
    if (!b.empty() && b[0] == u'-') {
        sign = -1.0;
        b.erase(0, 1);
    }
    if (b.empty()) return -1;
    if (b[0] != u' ') {
        // A blank after one or two degree digits stands for the point: "5 1530" becomes "5.1530".
        if (b.size() > 1 && b[1] == u' ') b[1] = u'.';
        else if (b.size() > 2 && b[2] == u' ') b[2] = u'.';
    }
    if (b[0] == u'.') b.insert(b.begin(), u'0');
    // Without a point the first three characters are the degrees, so "1234530" reads like
    // "123.4530". A point sets the width to its own position.
    std::size_t width = 3;
    for (std::size_t i = 0; i < b.size() && i < 8; ++i) {
        if (b[i] == u' ') b[i] = u'0';
        if (b[i] == u'.') width = i;
    }
    // Degrees: the digits of the field's width (fewer when the text ends).
    std::size_t i = 0;
    long d = 0;
    bool any = false;
    for (; i < width && i < b.size(); ++i) {
        if (!IsDigit(b[i])) return -1;
        d = d * 10 + (b[i] - u'0');
        any = true;
    }
    if (!any) return -1;
    if (i < b.size() && b[i] == u'.') ++i;
    auto two = [&](long& v) {
        v = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            if (i >= b.size()) continue;  // a short text counts as zeros
            if (!IsDigit(b[i])) return false;
            v = v * 10 + (b[i] - u'0');
        }
        return true;
    };
    long m = 0, s = 0;
    if (!two(m) || !two(s)) return -1;
    if (d >= 360 || m >= 60 || s >= 60) return -1;
    angle = static_cast<double>((d * 60 + m) * 60 + s) * sign * kRadiansPerSecond;
    return 1;
}

// Measures the angle from north or south towards east or west and returns the full-circle bearing.
// For 45.3000, which is 45.5 degrees, NE gives 45.5, SE 134.5, SW 225.5 and NW 314.5.
int ReadQuadrantBearing(const char16_t* text, double& bearing) {
    bearing = 0.0;
    if (text == nullptr) return -1;
    std::u16string t(text);
    PrintableOnly(t);
    for (char16_t& c : t) c = Upper(c);
    if (t.rfind(u"NORTH", 0) == 0) return bearing = 0.0, 1;
    if (t == u"EAST") return bearing = kPi / 2, 1;
    if (t.rfind(u"SOUTH", 0) == 0) return bearing = kPi, 1;
    if (t.rfind(u"WEST", 0) == 0) return bearing = 3 * kPi / 2, 1;
    bool n = false, s = false, e = false, w = false;
    // Blanking the letters keeps the digits in place and ends the mutual calls, since ReadDmsAngle
    // no longer sees a compass letter first.
    for (char16_t& c : t) {
        if (c == u'N') n = true, c = u' ';
        else if (c == u'S') s = true, c = u' ';
        else if (c == u'E') e = true, c = u' ';
        else if (c == u'W') w = true, c = u' ';
    }
    double a = 0.0;
    if (ReadDmsAngle(t.c_str(), a) < 0) return -1;
    if (n && w) a = 2 * kPi - a;
    else if (s && w) a = a + kPi;
    else if (s && e) a = kPi - a;
    bearing = a;
    return 1;
}

// Takes at most ten characters, turns the degree sign into a point and drops minute and second
// marks: 45°30'15" becomes "45.3015".
int ReadAngleText(const char16_t* text, double& angle) {
    std::u16string f(20, u' ');
    std::size_t len = 0;
    for (; text != nullptr && len < 10 && text[len] != 0; ++len) f[len] = text[len];
    std::u16string kept;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char16_t c = f[i];
        if (i < 13) {
            if (c == u'\u00B0') c = u'.';
            else if (c == u'\'' || c == u'"') {
                // Each dropped mark shortens the text, so that the resize below leaves no padding
                // blanks at the end.
                --len;
                continue;
            }
        }
        kept.push_back(c);
    }
    kept.resize(len);
    // Leading blanks go only when a point marks the degrees. Without one they hold places in the
    // three-digit field: "  51530" must stay 005, 15, 30.
    if (kept.find(u'.') != std::u16string::npos) {
        std::size_t b = kept.find_first_not_of(u' ');
        kept.erase(0, b == std::u16string::npos ? kept.size() : b);
    }
    return ReadDmsAngle(kept.c_str(), angle);
}

}  // namespace cadastral
