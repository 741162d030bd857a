/*
 * Turns the raw bytes of a table field into integers, dates, doubles, fixed-point numbers or text,
 * guided by parameters read from a bit stream. The factories near the end pick a class by kind,
 * ReadParams fills it, and the value getters refuse to work until m_ready is set. Kinds stored as
 * text prepare their recoder and buffers at the first value and reuse them, so decoded text held
 * by pointer lasts only until the next value. A getter that returns false could not deliver; a
 * null value is a success that leaves the holder null or empty.
 */
#include "engine/network/weights/ValueSources.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "engine/core/io/Coding.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/values/FixedNumber.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/coding/TableBlock.h"
#include "engine/network/weights/index/TableQueries.h"
#include "platform/mfc/exceptions.h"

namespace {

constexpr std::uint32_t kK7 = 7;
// Units a text buffer starts with before it grows to the longest value.
constexpr std::uint32_t kInitialUnits = 1024;

// Reading and writing must use the same coder parameter, or what WriteParams stores cannot be read
// back by ReadParams.
std::uint64_t Var7(CBitStream& s) { return CVarUIntCoder(kK7).Read(s); }
void PutVar7(CBitStream& s, std::uint64_t v) { CVarUIntCoder(kK7).Write64(v, s); }

// Copied byte by byte because raw field data need not be aligned for a 32-bit read.
std::int32_t AsInt32(const void* raw) {
    std::int32_t v;
    std::memcpy(&v, raw, 4);
    return v;
}

// The no-break space 0xA0 is listed by itself, so it is trimmed whatever WideIsSpace says about
// it.
bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0 || WideIsSpace(c); }

// Trims in place; returns the start.
WCHAR* Trim(WCHAR* text) {
    while (*text && IsSpace(*text)) ++text;
    // A text of spaces only has been walked to its terminator by now, so the result is an empty
    // string inside the buffer and not its first character.
    std::size_t n = 0;
    while (text[n]) ++n;
    while (n > 0 && IsSpace(text[n - 1])) text[--n] = 0;
    return text;
}

// A character a number in text is written with.
template <class C>
bool IsNumberChar(C c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// The whole text [+-]digits as a 32-bit number.
template <class C>
bool ParseInt(const C* t, std::size_t n, std::int32_t* out) {
    std::size_t i = 0;
    bool neg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    // Refuses both an empty text and a sign with no digits after it.
    if (i == n) return false;
    std::int64_t v = 0;
    for (; i < n; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // The bound is one above the largest positive value because the sign is applied later and
        // -2147483648 must pass. Checking at each digit also keeps v from overflowing, however
        // long the text is.
        if (v > 2147483648ll) return false;
    }
    if (neg) v = -v;
    // Catches what the loop let through for the negative case: "2147483648" without a minus sign
    // is refused here.
    if (v > 2147483647ll || v < -2147483648ll) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// The whole text a decimal number with '.' as the decimal point, as strtod
// reads it. A plain decimal ([-]digits[.digits], no exponent) of up to 15
// digits is their integer over a power of ten, a longer one is read by
// from_chars: no overflow or underflow is possible and all three reads
// round correctly, so the value is strtod's.
template <class C>
bool ParseDouble(const C* t, std::size_t n, double* out) {
    // Leaves room in buf for the terminator that strtod needs, so the longest accepted text has
    // 126 characters.
    if (n == 0 || n >= 127) return false;
    char buf[128];
    // plain stays true for an optional leading minus, digits and one point. A plus sign, an
    // exponent, a second point or a later minus clears it and leaves the text to strtod.
    bool plain = true, point = false;
    std::size_t digits = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const C c = t[k];
        if (!IsNumberChar(c)) return false;
        buf[k] = static_cast<char>(c);
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else if (!(c == '-' && k == 0)) plain = false;
    }
    if (plain && digits > 0 && digits <= 15) {
        // Below 10^15 the digits and the power of ten are exact doubles:
        // their quotient is the one rounding of the value, as from_chars's.
        static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // "-12.50" gives m = 1250 and decimals = 2, so 1250 / 100 = 12.5, negated at the end to
        // -12.5. Leading zeros count towards the 15 digits as well.
        std::uint64_t m = 0;
        std::size_t decimals = 0;
        bool after = false;
        for (std::size_t k = 0; k < n; ++k) {
            const char c = buf[k];
            if (c >= '0' && c <= '9') {
                m = 10 * m + static_cast<std::uint64_t>(c - '0');
                // after counts as 0 or 1, so only digits behind the point raise the number of
                // decimals.
                decimals += after;
            } else if (c == '.') {
                after = true;
            }
        }
        const double v = static_cast<double>(m) / kPowers[decimals];
        *out = buf[0] == '-' ? -v : v;
        return true;
    }
    if (plain && digits > 0) {
        // Must consume the whole text; anything else falls through to strtod below.
        const std::from_chars_result r = std::from_chars(buf, buf + n, *out);
        if (r.ec == std::errc() && r.ptr == buf + n) return true;
    }
    // The character check lets malformed mixes such as "1e" or "1-2" come this far. strtod stops
    // early on them, end does not reach the terminator, and the text is refused.
    buf[n] = 0;
    char* end = nullptr;
    *out = std::strtod(buf, &end);
    return end && *end == 0;
}

double Pow10(std::int32_t d) { return std::pow(10.0, d); }

// Wide text of up to four packed bytes of the code page (0 bytes end it).
bool PackedText(CTextRecoder& recoder, std::uint32_t packed, std::uint32_t unit, CWideString* out) {
    BYTE bytes[4];
    decore::StoreUInt32(bytes, packed);
    // A unit of 0 would look like an all-zero unit at once and find no text at all.
    if (unit == 0) unit = 1;
    int length = 0;
    // Counts whole units up to the first one that is all zero. The bytes 2A 00 00 00 give length 2
    // with unit 2 and length 1 with unit 1; four nonzero bytes use the full length.
    while (length + static_cast<int>(unit) <= 4) {
        bool zero = true;
        for (std::uint32_t j = 0; j < unit; ++j) zero = zero && bytes[length + static_cast<int>(j)] == 0;
        if (zero) break;
        length += static_cast<int>(unit);
    }
    // Four wide characters and the terminator. A text that does not fit, or comes out empty,
    // counts as no text, and the callers then switch off the null text or the padding.
    WCHAR wide[5] = {};
    if (length == 0 || recoder.ToWide(bytes, length, wide, 5) != kConvertComplete) return false;
    *out = wide;
    return !out->IsEmpty();
}

// Numeric values have no setter back to null; their null flag is reached
// through a derived class's view of the protected member.
template <class V>
struct NullFlag : V {
    // Naming the member through NullFlag satisfies the access check for a protected member, and
    // the resulting member pointer can be applied to a plain V.
    static void Set(V& value) { value.*(&NullFlag::m_isNull) = true; }
};

void SetNull(CIntFieldValue& v) { NullFlag<CIntFieldValue>::Set(v); }
void SetNull(CDoubleFieldValue& v) { NullFlag<CDoubleFieldValue>::Set(v); }

// Case mode 1 upper, 2 lower, 3 capitalise (the first code point in title
// case, the rest in lower case), 4 title case by words; other modes and a
// failed step leave the text. keepOnUnpaired: capitalising a text that
// starts with an unpaired surrogate leaves it as it was.
void CaseText(CWideString& text, std::uint32_t mode, bool keepOnUnpaired) {
    if (text.IsEmpty() || mode < 1 || mode > 4) return;
    const UChar* src = text.GetString();
    const int32_t n = text.GetLength();
    // Changing case can lengthen a text, as when the German sharp s becomes SS, hence the spare
    // room. If it still does not fit, ICU reports a failure and the text stays unchanged.
    std::vector<UChar> out(static_cast<std::size_t>(n) * 3 + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    if (mode == 1) len = u_strToUpper(out.data(), static_cast<int32_t>(out.size()), src, n, "", &status);
    else if (mode == 2) len = u_strToLower(out.data(), static_cast<int32_t>(out.size()), src, n, "", &status);
    else if (mode == 4) len = u_strToTitle(out.data(), static_cast<int32_t>(out.size()), src, n, nullptr, "", &status);
    else {
        // CTextValueSource passes true and CTextValueSource2 false; with false an unpaired
        // surrogate is kept as the first character and the rest is still put in lower case.
        if (keepOnUnpaired) {
            int st = 0;
            WideNextLineChar(src, &st);
            if (st == 7) return;
        }
        UChar32 first;
        int32_t i = 0;
        // Moves i by one or two units, so the rest of the text starts at src + i even after a
        // surrogate pair.
        U16_NEXT(src, i, n, first);
        first = u_totitle(first);
        int32_t j = 0;
        U16_APPEND_UNSAFE(out.data(), j, first);
        // Writes behind the j units of the first character; len then counts only the rest until j
        // is added.
        len = u_strToLower(out.data() + j, static_cast<int32_t>(out.size()) - j, src + i, n - i, "", &status);
        len += j;
    }
    // U_FAILURE ignores ICU warnings, such as the one for a result without a terminator. That is
    // enough, since the new string is built with an explicit length.
    if (U_FAILURE(status) || len < 0) return;
    text = CWideString(out.data(), len);
}

// The signed decimal text of a 32-bit value.
CWideString DecimalText(std::int32_t v) {
    // The longest text, -2147483648, has 11 characters, so 16 leave room for the terminator.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", v);
    WCHAR wide[16] = {};
    for (int i = 0; digits[i]; ++i) wide[i] = static_cast<WCHAR>(digits[i]);
    return CWideString(wide);
}

// A decoded text into a text holder: a null empties the holder as its kind
// does (a null text, an empty buffer).
template <class Holder, class Decode>
bool DeliverText(Holder& out, Decode decode) {
    // Decoding goes into a local text first, so a failed decode leaves the holder as it was.
    CWideString text;
    bool isNull = false;
    if (!decode(&text, &isNull)) return false;
    if (!isNull) out.SetText(text.GetString());
    else if constexpr (std::is_same_v<Holder, CStringFieldValue>) out.SetNull();
    else out.Clear();
    return true;
}

}  // namespace

// ---- base -----------------------------------------------------------------

bool CValueSource::GetDate(const void*, int, CDateFieldValue&) { return false; }
// These defaults answer for the value types a kind does not override. False here tells the caller
// that the type is not offered, which differs from true with a null value.
bool CValueSource::GetTextBuffer(const void*, int, CStringBufferFieldValue&) { return false; }
bool CValueSource::GetText(const void*, int, CStringFieldValue&) { return false; }
bool CValueSource::GetFixed(const void*, int, CFixedFieldValue&) { return false; }
bool CValueSource::GetDouble(const void*, int, CDoubleFieldValue&) { return false; }
bool CValueSource::GetInt(const void*, int, CIntFieldValue&) { return false; }

// Reads flags, GUID, the optional count and then the part of the derived class, and returns the
// number of bytes taken. The order is that of the stream, and WriteParams has to keep to it.
std::uint32_t CValueSource::ReadParams(CBitStream& stream, std::uint32_t version) {
    const std::uint32_t start = stream.GetBytePosition();
    m_flags = static_cast<std::uint32_t>(Var7(stream));
    stream.ReadGuid(&m_guid);
    // Only the second byte of the version matters: 0x0205 & 0xFF00 is 0x0200. The null value of
    // the derived classes exists in the stream only for this version.
    const bool v2 = (version & 0xFF00) == 0x200;
    // Shapes and kept-only types carry no count here.
    if (m_kind != 7 && m_kind != -1 && (m_flags & 1)) m_count = Var7(stream);
    ReadOwn(stream, v2);
    // Set last, so an exception while reading does not mark a new object as ready with half of its
    // parameters.
    m_ready = true;
    return stream.GetBytePosition() - start;
}

void CValueSource::WriteParams(CBitStream& stream, std::uint32_t version) const {
    // ReadParams starts at the flags, so a reader has to take this leading 0 from the stream
    // first.
    CVarUIntCoder(5).Write(0, stream);
    const std::uint32_t flags = WrittenFlags();
    PutVar7(stream, flags);
    stream.WriteGuid(m_guid);
    // Tested on the flags just written, not on m_flags, so that the count is present exactly when
    // the stream says so.
    if (m_kind != 7 && m_kind != -1 && (flags & 1)) PutVar7(stream, m_count);
    WriteOwn(stream, (version & 0xFF00) == 0x200);
}

// ---- integers and dates ----------------------------------------------------

void CIntValueSource::ReadOwn(CBitStream& stream, bool v2) {
    m_hasNull = v2 && (m_flags & 4) != 0;
    // The null value has a fixed width of 32 bits, unlike the variable-length numbers around it.
    if (m_hasNull) m_null = static_cast<std::int32_t>(stream.ReadUInt32());
    m_maxLength = static_cast<std::uint32_t>(Var7(stream));
}

void CIntValueSource::WriteOwn(CBitStream& stream, bool v2) const {
    // For another version the null value is left out, matching ReadOwn, which does not look for
    // one there.
    if (v2 && m_hasNull) stream.WriteUInt32(static_cast<std::uint32_t>(m_null));
    PutVar7(stream, m_maxLength);
}

bool CIntValueSource::GetNullValue(std::int32_t* out) const {
    if (!m_hasNull) return false;
    *out = m_null;
    return true;
}

bool CIntValueSource::GetInt(const void* raw, int size, CIntFieldValue& out) {
    if (!m_ready) return false;
    // Null comes first, so that a wrong size or the null value can simply return; the holder never
    // keeps the value of an earlier record.
    SetNull(out);
    if (size != 4) return true;
    const std::int32_t v = AsInt32(raw);
    if (!IsNullRaw(v)) out.SetValue(v);
    return true;
}

// Takes eight-byte integers as well, which GetInt delivers as null. Either way the scale is 0.
bool CIntValueSource::GetFixed(const void* raw, int size, CFixedFieldValue& out) {
    if (!m_ready) return false;
    out.SetNull();
    if (size == 4) {
        const std::int32_t v = AsInt32(raw);
        if (!IsNullRaw(v)) out.Set(v, 0);
    } else if (size == 8) {
        std::int64_t v;
        std::memcpy(&v, raw, 8);
        out.Set(v, 0);
    }
    return true;
}

bool CDateValueSource::GetDate(const void* raw, int size, CDateFieldValue& out) {
    if (!m_ready) return false;
    out.SetNull();
    if (size != 4) return true;
    const std::int32_t v = AsInt32(raw);
    // The date is packed as year << 9 | month << 5 | day. 1036399 is 2024 * 512 + 3 * 32 + 15, so
    // it gives the year 2024, month 3 and day 15.
    const std::int32_t month = (v >> 5) & 15;
    // Four bits can hold 13 to 15, hence the check on the month. The lower bound turns years
    // before 1900 and negative numbers into null.
    if (IsNullRaw(v) || month > 12 || v < (1900 << 9)) return true;
    // SetDate is given month and day counted from 0, so 15 March is passed as 2 and 14. Whatever
    // it refuses ends as null.
    if (!out.SetDate(v >> 9, month - 1, (v & 31) - 1)) out.SetNull();
    return true;
}

// ---- doubles ---------------------------------------------------------------

void CDoubleValueSource::ReadOwn(CBitStream& stream, bool v2) {
    m_hasNull = v2 && (m_flags & 4) != 0;
    if (m_hasNull) m_null = stream.ReadDouble();
    m_maxLength = static_cast<std::uint32_t>(Var7(stream));
    // Narrowed to 32 bits before it becomes signed, so a stored 4294967295 is read as -1.
    m_decimals = static_cast<std::int32_t>(static_cast<std::uint32_t>(Var7(stream)));
}

void CDoubleValueSource::WriteOwn(CBitStream& stream, bool v2) const {
    if (v2 && m_hasNull) {
        // The bits of the double are written as two 32-bit halves, the low one first.
        std::uint64_t bits;
        std::memcpy(&bits, &m_null, 8);
        stream.WriteUInt32(static_cast<std::uint32_t>(bits));
        stream.WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
    }
    PutVar7(stream, m_maxLength);
    // Made unsigned before it is widened to 64 bits; otherwise -1 would be sign-extended and
    // written as a much larger number than ReadOwn expects.
    PutVar7(stream, static_cast<std::uint32_t>(m_decimals));
}

void CDoubleValueSource::SetDoubleParams(bool hasNull, std::uint64_t nullBits, std::uint32_t maxLength,
                                         std::uint32_t decimals) {
    m_hasNull = hasNull;
    // The null value arrives as a bit pattern and is copied unchanged, not converted from an
    // integer to a double.
    std::memcpy(&m_null, &nullBits, 8);
    m_maxLength = maxLength;
    m_decimals = static_cast<std::int32_t>(decimals);
}

bool CDoubleValueSource::GetDouble(const void* raw, int size, CDoubleFieldValue& out) {
    if (!m_ready) return false;
    SetNull(out);
    if (size != 8) return true;
    double v;
    std::memcpy(&v, raw, 8);
    // The null is compared by value, so with a null of 0.0 a stored -0.0 is null too.
    if (!(m_hasNull && v == m_null)) out.SetValue(v);
    return true;
}

bool CDoubleValueSource::GetFixed(const void* raw, int size, CFixedFieldValue& out) {
    CDoubleFieldValue d;
    // The qualified name bypasses virtual dispatch, so an override of GetDouble in a derived class
    // is not used and raw is read as eight bytes.
    if (!CDoubleValueSource::GetDouble(raw, size, d)) return false;
    out.SetNull();
    if (d.IsNull()) return true;
    const std::int32_t digits = Decimals();
    // The value becomes an integer scaled by the decimals, halves rounded away from zero: 0.125
    // with two decimals is 12.5 and is stored as 13.
    const double scaled = digits <= 0 ? d.GetValue() : d.GetValue() * Pow10(digits);
    // The limit lies just below 2^63, so llround stays within 64 bits. Infinite, undefined and
    // larger numbers stay null.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18) return true;
    out.Set(std::llround(scaled), static_cast<ULONG>(digits));
    return true;
}

// ---- numbers in text -------------------------------------------------------

bool CTextNumberSource::SetUp(std::uint32_t maxLength) {
    // Runs in full once; the first maxLength passed sizes the buffer, and later ones have no
    // effect.
    if (m_setUp) return true;
    if (!m_recoder.SetCodePage(m_codePage)) return false;
    try {
        // The buffer grows with the longest value; the width read from the
        // file only sizes its start.
        m_buffer.assign(static_cast<std::size_t>(std::min<std::uint32_t>(maxLength, kInitialUnits)) + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The bytes a number is written with, each recoded alone: those that
    // come back as themselves may be read without recoding.
    for (int b = 1; b < 128; ++b) {
        // Fills m_ascii with 1 for a space, 2 for a number character and 0 for a byte the quick
        // path must not read itself. Byte 0 is left out because it ends a text.
        const bool space = IsSpace(static_cast<WCHAR>(b));
        const bool number = IsNumberChar(b);
        if (!space && !number) continue;
        const BYTE byte = static_cast<BYTE>(b);
        WCHAR wide[4] = {};
        if (m_recoder.ToWide(&byte, 1, wide, 4) == kConvertComplete && wide[0] == b && wide[1] == 0)
            m_ascii[b] = space ? 1 : 2;
    }
    // No digit stands for itself alone: the units {byte, 0} of a two-byte
    // form may.
    if (m_ascii[static_cast<unsigned char>('0')] == 0) {
        // With id 1023 the single byte 30 decodes to an empty text, but the unit 30 00 gives "0",
        // so m_units2 is set. The big-endian id 767 passes neither test and its numbers go through
        // Decode.
        for (int b = 1; b < 128; ++b) {
            const bool space = IsSpace(static_cast<WCHAR>(b));
            if (m_ascii[b] != 0 || (!space && !IsNumberChar(b))) continue;
            const BYTE unit[2] = {static_cast<BYTE>(b), 0};
            WCHAR wide[4] = {};
            if (m_recoder.ToWide(unit, 2, wide, 4) == kConvertComplete && wide[0] == b && wide[1] == 0) {
                m_ascii[b] = space ? 1 : 2;
                m_units2 = true;
            }
        }
    }
    m_setUp = true;
    return true;
}

// Yields the trimmed text, which lies in m_buffer, or is a shared empty string for a size of 0 or
// less. It is valid only until the next call, as the buffer is reused.
bool CTextNumberSource::Decode(const void* raw, int size, std::uint32_t maxLength, const WCHAR** text) {
    if (!SetUp(maxLength)) return false;
    static const WCHAR kEmpty[1] = {0};
    *text = kEmpty;
    if (size <= 0) return true;
    if (m_recoder.ToWideGrowing(static_cast<const BYTE*>(raw), size, m_buffer) == kConvertFailed) return false;
    *text = Trim(m_buffer.data());
    return true;
}

// The quick path around the recoder. False is no error but sends the caller to Decode. On success
// the text is n characters long and need not be terminated, since it may point straight into raw.
bool CTextNumberSource::AsciiText(const void* raw, int size, std::uint32_t maxLength, const char** text,
                                  std::size_t* n) {
    if (size < 0 || !SetUp(maxLength)) return false;
    if (m_units2) return AsciiUnits(static_cast<const BYTE*>(raw), static_cast<std::size_t>(size), text, n);
    const char* const bytes = static_cast<const char*>(raw);
    const std::size_t length = static_cast<std::size_t>(size);
    std::size_t end = 0;
    for (; end < length && bytes[end] != 0; ++end) {
        // Taken as unsigned first: a plain char may be negative for bytes from 128 up and would
        // then index before the table.
        const auto b = static_cast<unsigned char>(bytes[end]);
        if (b >= 128 || m_ascii[b] == 0) return false;
    }
    // Past a 0 byte only 0 bytes: the recoded rest could fail.
    for (std::size_t i = end; i < length; ++i)
        if (bytes[i] != 0) return false;
    std::size_t first = 0;
    while (first < end && m_ascii[static_cast<unsigned char>(bytes[first])] == 1) ++first;
    while (end > first && m_ascii[static_cast<unsigned char>(bytes[end - 1])] == 1) --end;
    *text = bytes + first;
    *n = end - first;
    return true;
}

bool CTextNumberSource::AsciiUnits(const BYTE* bytes, std::size_t length, const char** text, std::size_t* n) {
    // A last odd byte, a unit past the buffer, or a nonzero byte after the
    // ending unit: Decode's.
    if (length % 2 != 0) return false;
    // end counts units of two bytes. The bytes 20 00 34 00 32 00 put " 42" into m_narrow, and
    // trimming leaves "42" with n = 2.
    std::size_t end = 0;
    for (; 2 * end < length && (bytes[2 * end] != 0 || bytes[2 * end + 1] != 0); ++end) {
        const BYTE b = bytes[2 * end];
        // The capacity test comes before the store below, so a longer text goes to Decode instead
        // of running past m_narrow.
        if (end == sizeof m_narrow || bytes[2 * end + 1] != 0 || b >= 128 || m_ascii[b] == 0) return false;
        m_narrow[end] = static_cast<char>(b);
    }
    for (std::size_t i = 2 * end; i < length; ++i)
        if (bytes[i] != 0) return false;
    std::size_t first = 0;
    while (first < end && m_ascii[static_cast<unsigned char>(m_narrow[first])] == 1) ++first;
    while (end > first && m_ascii[static_cast<unsigned char>(m_narrow[end - 1])] == 1) --end;
    *text = m_narrow + first;
    *n = end - first;
    return true;
}

// False only when the parameters are not ready or the bytes cannot be decoded. Blank text, text
// that is no 32-bit integer and the null value itself all give true with isNull set.
bool CTextIntValueSource::Parse(const void* raw, int size, std::int32_t* value, bool* isNull) {
    if (!m_ready) return false;
    const char* ascii = nullptr;
    std::size_t n = 0;
    // The order of the tests matters: ParseInt writes value only on success, so IsNullRaw must not
    // look at it earlier.
    if (AsciiText(raw, size, m_maxLength, &ascii, &n)) {
        *isNull = n == 0 || !ParseInt(ascii, n, value) || IsNullRaw(*value);
        return true;
    }
    const WCHAR* text = nullptr;
    if (!Decode(raw, size, m_maxLength, &text)) return false;
    *isNull = !*text || !ParseInt(text, std::char_traits<WCHAR>::length(text), value) || IsNullRaw(*value);
    return true;
}

bool CTextIntValueSource::GetInt(const void* raw, int size, CIntFieldValue& out) {
    std::int32_t v = 0;
    bool isNull = true;
    if (!Parse(raw, size, &v, &isNull)) return false;
    // The holder is touched only after Parse succeeded, so a failure leaves its former value.
    SetNull(out);
    if (!isNull) out.SetValue(v);
    return true;
}

bool CTextIntValueSource::GetFixed(const void* raw, int size, CFixedFieldValue& out) {
    std::int32_t v = 0;
    bool isNull = true;
    if (!Parse(raw, size, &v, &isNull)) return false;
    out.SetNull();
    if (!isNull) out.Set(v, 0);
    return true;
}

bool CTextDecimalValueSource::GetDouble(const void* raw, int size, CDoubleFieldValue& out) {
    if (!m_ready) return false;
    double v = 0;
    const char* ascii = nullptr;
    std::size_t n = 0;
    if (AsciiText(raw, size, m_maxLength, &ascii, &n)) {
        SetNull(out);
        // Blank or malformed text leaves the holder null, just as the null value does, and the
        // call still succeeds.
        if (n > 0 && ParseDouble(ascii, n, &v) && !(m_hasNull && v == m_null)) out.SetValue(v);
        return true;
    }
    const WCHAR* text = nullptr;
    if (!Decode(raw, size, m_maxLength, &text)) return false;
    SetNull(out);
    if (*text && ParseDouble(text, std::char_traits<WCHAR>::length(text), &v) && !(m_hasNull && v == m_null)) out.SetValue(v);
    return true;
}

bool CTextDecimalValueSource::GetFixed(const void* raw, int size, CFixedFieldValue& out) {
    const WCHAR* text = nullptr;
    // Goes to Decode directly, as ParsePlain takes terminated wide text, which AsciiText does not
    // supply.
    if (!m_ready || !Decode(raw, size, m_maxLength, &text)) return false;
    out.SetNull();
    CFixedNumber n;
    if (!*text || !n.ParsePlain(static_cast<unsigned>(Decimals()), text, 0)) return true;
    // The parsed number is an integer scaled by the decimals, so it is divided back before the
    // comparison: with two decimals, -9900 / 100 matches a null of -99.
    if (m_hasNull && static_cast<double>(n.Value()) / Pow10(Decimals()) == m_null) return true;
    out.Set(n.Value(), n.Scale());
    return true;
}

// ---- texts -----------------------------------------------------------------

void CTextValueSource::ReadOwn(CBitStream& stream, bool v2) {
    // The flags decide which of the following numbers are in the stream at all; reading one that
    // is absent would shift the rest. Without bit 8 the code page stays the one the object already
    // had.
    if (m_flags & 8) m_codePage = static_cast<std::uint32_t>(Var7(stream));
    m_unitSize = (m_flags & 0x20) ? static_cast<std::uint32_t>(Var7(stream)) : 0;
    m_hasNullText = v2 && (m_flags & 4) != 0;
    if (m_hasNullText) m_nullText = static_cast<std::uint32_t>(Var7(stream));
    if (m_flags & 0xF000) {
        m_prepend = static_cast<std::uint32_t>(Var7(stream));
        m_append = static_cast<std::uint32_t>(Var7(stream));
    }
    m_maxLength = static_cast<std::uint32_t>(Var7(stream));
}

void CTextValueSource::WriteOwn(CBitStream& stream, bool v2) const {
    if (m_flags & 8) PutVar7(stream, m_codePage);
    if (m_flags & 0x20) PutVar7(stream, m_unitSize);
    // Goes by the flag and not by m_hasNullText, because SetUp clears that one when the packed
    // text cannot be decoded, and the number would be lost on writing.
    if (v2 && (m_flags & 4)) PutVar7(stream, m_nullText);
    {
        PutVar7(stream, m_prepend);
        PutVar7(stream, m_append);
    }
    PutVar7(stream, m_maxLength);
}

bool CTextValueSource::SetUp() {
    if (m_setUp) return true;
    // Lasting failures are remembered in m_setUpFailed and not tried again for each value; a
    // refused code page is simply refused anew.
    if (m_setUpFailed || !m_recoder.SetCodePage(m_codePage)) return false;
    std::uint32_t unit = m_unitSize;
    // With no unit size given, the UTF-16 ids use 2 bytes, the UTF-32 ids 4 and the others 1.
    // PackedText needs it to find where a packed text ends.
    if (unit == 0) unit = m_codePage == 767 || m_codePage == 1023 ? 2 : m_codePage == 1279 || m_codePage == 1535 ? 4 : 1;
    try {
        // Only a starting size, as ToWideGrowing enlarges it: a maximum length of 20 gives 81
        // units, and anything from 1024 up gives 4097.
        m_work.assign(static_cast<std::size_t>(std::min<std::uint32_t>(m_maxLength, kInitialUnits)) * 4 + 1, 0);
    } catch (const std::bad_alloc&) {
        m_setUpFailed = true;
        return false;
    }
    // An integer-backed value is compared with the packed bytes themselves in Decode, so there the
    // null text is not decoded. Elsewhere a null text that cannot be decoded is dropped, and no
    // text counts as null.
    if (m_hasNullText && !IntegerBacked() && !PackedText(m_recoder, m_nullText, unit, &m_nullWide)) m_hasNullText = false;
    m_padMode = m_flags & 0xF000;
    // Mode 0x1000 pads behind the text and 0x2000 in front of it. Without a readable pad text the
    // padding is turned off and the values are still delivered.
    if (m_padMode == 0x1000 && !PackedText(m_recoder, m_append, unit, &m_padWide)) m_padMode = 0;
    if (m_padMode == 0x2000 && !PackedText(m_recoder, m_prepend, unit, &m_padWide)) m_padMode = 0;
    // Padding fills short values up to m_maxLength, so the limit bounds how much text is built for
    // each of them.
    if (m_padMode != 0 && m_maxLength > kMaxPadWidth) {
        m_setUpFailed = true;
        return false;
    }
    m_setUp = true;
    return true;
}

bool CTextValueSource::ApplyCase(CWideString& text) const {
    // The case mode sits in bits 8 to 11 of the flags: 0x0300 gives mode 3.
    CaseText(text, (m_flags & 0xF00) >> 8, true);
    return true;
}

// recoded tells that PlainText has just converted this same value into m_work, which saves the
// second conversion. Passing true at any other time would deliver the text of an earlier value.
bool CTextValueSource::Decode(const void* raw, int size, bool recoded, CWideString* text, bool* isNull) {
    if (!m_ready || !SetUp()) return false;
    *isNull = false;
    text->Empty();
    if (IntegerBacked()) {
        if (size != 4) {
            *isNull = true;
            return true;
        }
        const std::int32_t v = AsInt32(raw);
        if (m_hasNullText) {
            char a[5] = {}, b[5] = {};
            // Both sides are compared as strings of up to four bytes, the fifth being the
            // terminator. The comparison ends at the first 0 byte, so later bytes do not count.
            std::memcpy(a, raw, 4);
            for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(m_nullText >> (8 * i));
            if (std::strcmp(a, b) == 0) {
                *isNull = true;
                return true;
            }
        }
        *text = DecimalText(v);
    } else if (size > 0) {
        if (!recoded && m_recoder.ToWideGrowing(static_cast<const BYTE*>(raw), size, m_work) == kConvertFailed)
            return false;
        *text = m_work.data();
        // The null text is compared before case, cutting and padding, that is with the text as
        // stored.
        if (m_hasNullText && text->Compare(m_nullWide.GetString()) == 0) {
            *isNull = true;
            text->Empty();
            return true;
        }
    }
    ApplyCase(*text);
    // At most the maximum number of whole characters. A text of no more
    // units than that holds no more characters; only padding needs their
    // count.
    if (m_maxLength == 0 || (!Pads() && static_cast<std::uint32_t>(text->GetLength()) <= m_maxLength)) return true;
    // Counts characters as WideNextLineChar steps, not units, so the cut does not fall inside one.
    // It runs after the case change, which may have altered the length.
    std::uint32_t kept = 0;
    const WCHAR* p = text->GetString();
    const WCHAR* const begin = p;
    while (*p && (m_maxLength == 0 || kept < m_maxLength)) {
        int st = 0;
        const WCHAR* next = WideNextLineChar(p, &st);
        // Takes one unit if the step did not move, so that the loop ends.
        p = next == p ? p + 1 : next;
        ++kept;
    }
    // begin points into *text itself, so the shortened copy is complete before it replaces the
    // text.
    if (*p) *text = CWideString(begin, static_cast<int>(p - begin));
    // One pad text is added for each missing character: with maximum 5 and pad "*", "ab" becomes
    // "ab***" or "***ab". An empty value is filled to the full width as well.
    if (Pads() && kept < m_maxLength) {
        CWideString pad;
        for (std::uint32_t i = kept; i < m_maxLength; ++i) pad += m_padWide.GetString();
        if (m_padMode == 0x1000) *text += pad.GetString();
        else {
            pad += text->GetString();
            *text = pad;
        }
    }
    return true;
}

// The short way for text that needs no change: a pointer into m_work, with no copy made here. Null
// sends the caller to Decode, and recoded then tells whether m_work already holds this value.
const WCHAR* CTextValueSource::PlainText(const void* raw, int size, bool* recoded) {
    *recoded = false;
    if (!m_ready || !SetUp() || IntegerBacked() || size <= 0) return nullptr;
    const std::uint32_t caseMode = (m_flags & 0xF00) >> 8;
    // Case changes and padding build a new text, which is Decode's work.
    if ((caseMode >= 1 && caseMode <= 4) || Pads()) return nullptr;
    if (m_recoder.ToWideGrowing(static_cast<const BYTE*>(raw), size, m_work) == kConvertFailed) return nullptr;
    *recoded = true;
    const WCHAR* text = m_work.data();
    if (m_hasNullText && m_nullWide.Compare(text) == 0) return nullptr;
    // Compares units with a limit on characters. More units may still be few enough characters, so
    // Decode counts them and cuts if needed.
    if (m_maxLength != 0 && std::char_traits<WCHAR>::length(text) > m_maxLength) return nullptr;
    return text;
}

template <class Holder>
bool CTextValueSource::Deliver(const void* raw, int size, Holder& out) {
    // Carried from PlainText to Decode, so that a value the short way converted but could not
    // deliver is not converted again.
    bool recoded = false;
    if (const WCHAR* text = PlainText(raw, size, &recoded)) {
        out.SetText(text);
        return true;
    }
    return DeliverText(out, [&](CWideString* text, bool* isNull) { return Decode(raw, size, recoded, text, isNull); });
}

bool CTextValueSource::GetText(const void* raw, int size, CStringFieldValue& out) { return Deliver(raw, size, out); }

bool CTextValueSource::GetTextBuffer(const void* raw, int size, CStringBufferFieldValue& out) {
    return Deliver(raw, size, out);
}

// ---- fixed-point parameters ------------------------------------------------

void CEmptyValueSource::ReadOwn(CBitStream& stream, bool) {
    m_hasOption = false;
    if (m_flags & 0x10) {
        // The code is taken from the stream even if it is none of the four; m_hasOption then stays
        // false and the numbers below are still read from the right place.
        switch (Var7(stream)) {
            case 50: m_option = 1; m_hasOption = true; break;
            case 51: m_option = 2; m_hasOption = true; break;
            case 52: m_option = 0; m_hasOption = true; break;
            case 53: m_option = 3; m_hasOption = true; break;
            default: break;
        }
    }
    m_numbers[0] = Var7(stream);
    m_numbers[1] = Var7(stream);
    for (double& d : m_doubles) d = stream.ReadDouble();
    for (std::int32_t& w : m_words) w = static_cast<std::int32_t>(stream.ReadUInt32());
}

void CEmptyValueSource::WriteOwn(CBitStream& stream, bool) const {
    if (m_hasOption) {
        // The inverse of the switch in ReadOwn, indexed by option: option 0 writes 52, option 1
        // writes 50.
        static const std::uint32_t kCodes[4] = {52, 50, 51, 53};
        PutVar7(stream, kCodes[m_option & 3]);
    }
    PutVar7(stream, m_numbers[0]);
    PutVar7(stream, m_numbers[1]);
    for (double d : m_doubles) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        stream.WriteUInt32(static_cast<std::uint32_t>(bits));
        stream.WriteUInt32(static_cast<std::uint32_t>(bits >> 32));
    }
    for (std::int32_t w : m_words) stream.WriteUInt32(static_cast<std::uint32_t>(w));
}

bool CEmptyValueSource::GetOption(std::uint32_t* out) const {
    if (!m_hasOption) return false;
    *out = m_option;
    return true;
}

// ---- second generation -------------------------------------------------------

bool CTextValueSource2::SetUp() {
    if (m_setUp) return true;
    // The code page is a constant here and not a parameter, unlike in CTextValueSource.
    if (!m_recoder.SetCodePage(kSecondSourceCodePage)) return false;
    // Bits 4 to 7 of Value1 hold the padding mode, 1 behind and 2 in front, and the low four bits
    // the case mode: 0x12 pads behind and puts the text in lower case.
    m_padMode = (m_params.Value1 & 0xF0) >> 4;
    if (m_padMode == 1 || m_padMode == 2) {
        const BYTE pad[2] = {static_cast<BYTE>(m_params.Byte1), static_cast<BYTE>(m_params.Byte2)};
        // The pad text is one or two bytes long and ends at the first 0 byte. If it is empty or
        // cannot be decoded, padding is off.
        const int length = pad[0] == 0 ? 0 : pad[1] == 0 ? 1 : 2;
        WCHAR wide[3] = {};
        if (length == 0 || m_recoder.ToWide(pad, length, wide, 3) != kConvertComplete || !wide[0]) m_padMode = 0;
        m_padWide = wide;
    } else {
        m_padMode = 0;
    }
    // m_setUp stays false, so each later value runs into the same refusal.
    if (m_padMode != 0 && m_params.Value2 > kMaxPadWidth) return false;
    m_setUp = true;
    return true;
}

namespace {

// Code points of a text (a surrogate pair counts once).
std::uint32_t CodePoints(const CWideString& text) {
    const UChar* p = text.GetString();
    return static_cast<std::uint32_t>(u_countChar32(p, text.GetLength()));
}

}  // namespace

bool CTextValueSource2::Decode(const void* raw, int size, CWideString* text, bool* isNull) {
    if (!m_ready || !SetUp()) return false;
    *isNull = false;
    text->Empty();
    // With HasValue3 the field holds a four-byte integer to be shown as decimal text; another size
    // is null, and so is an integer equal to Value4 if that is given.
    if (m_params.HasValue3) {
        if (size != 4) {
            *isNull = true;
            return true;
        }
        const std::int32_t v = AsInt32(raw);
        if (m_params.HasValue4 && static_cast<std::uint32_t>(v) == m_params.Value4) {
            *isNull = true;
            return true;
        }
        *text = DecimalText(v);
    } else if (size > 0) {
        // The first value's byte count sizes the buffer; later values reuse it, and ToWideGrowing
        // enlarges it when needed.
        if (m_work.empty()) {
            try {
                m_work.assign(static_cast<std::size_t>(size) + 1, 0);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        if (m_recoder.ToWideGrowing(static_cast<const BYTE*>(raw), size, m_work) == kConvertFailed) return false;
        *text = m_work.data();
    }
    CaseText(*text, m_params.Value1 & 0xF, false);
    if (m_padMode != 0) {
        // At least 1, as SetUp keeps a padding mode only with a pad text that is not empty; the
        // loop below therefore moves on with each round.
        const std::uint32_t padLength = CodePoints(m_padWide);
        CWideString pad;
        // The width counts code points and only whole pad texts are added: with width 6, "abc" and
        // pad "xy" stop at 5, since 5 + 2 exceeds 6. A longer text is not cut.
        for (std::uint32_t length = CodePoints(*text); length + padLength <= m_params.Value2; length += padLength)
            pad += m_padWide.GetString();
        if (m_padMode == 1) {
            *text += pad.GetString();
        } else {
            pad += text->GetString();
            *text = pad;
        }
    }
    return true;
}

bool CTextValueSource2::GetText(const void* raw, int size, CStringFieldValue& out) {
    return DeliverText(out, [&](CWideString* text, bool* isNull) { return Decode(raw, size, text, isNull); });
}

bool CTextValueSource2::GetTextBuffer(const void* raw, int size, CStringBufferFieldValue& out) {
    return DeliverText(out, [&](CWideString* text, bool* isNull) { return Decode(raw, size, text, isNull); });
}

std::uint32_t CEmptyValueSource2::ReadParams(CBitStream& stream, std::uint32_t version) {
    const std::uint32_t n = CSecondValueSource::ReadParams(stream, version);
    // Copied after the base class has read m_params; the unsigned numbers are kept as signed
    // words.
    const std::uint32_t words[4] = {m_params.Value5, m_params.Value6, m_params.Value7, m_params.Value8};
    for (int i = 0; i < 4; ++i) m_words[i] = static_cast<std::int32_t>(words[i]);
    return n;
}

bool CEmptyValueSource2::GetCode(std::uint32_t* out) const {
    if (!m_params.HasValue3) return false;
    *out = m_params.Value3;
    return true;
}

double CEmptyValueSource2::ScaleParameter() const {
    double d;
    // Reinterprets the eight bytes starting at Value4 as a double; no numeric conversion takes
    // place.
    std::memcpy(&d, &m_params.Value4, 8);
    return d;
}

// An unknown kind gives a null pointer, which callers must check, whereas CreateValueSource
// answers with a COpaqueValueSource. Kind 8, the packed date, is unknown here too.
std::unique_ptr<CValueSource> CreateSecondValueSource(int kind) {
    switch (kind) {
        case 0: return std::make_unique<CTextValueSource2>();
        case 1: return std::make_unique<CIntValueSource2>();
        case 2: return std::make_unique<CDoubleValueSource2>();
        case 3: return std::make_unique<CTextIntValueSource2>();
        case 4: return std::make_unique<CTextDecimalValueSource2>();
        case 7: return std::make_unique<CEmptyValueSource2>();
        default: return nullptr;
    }
}

// ---- link data ---------------------------------------------------------------

bool ReadText(std::uint32_t codePage, CBitStream& stream, CWideString* text) {
    // The length counts bytes, not characters. Length 0 means no text and returns false; real
    // errors are thrown, so false must not be taken for one.
    const std::uint64_t n = Var7(stream);
    text->Empty();
    if (n == 0) return false;
    // Checked before anything is allocated, so a damaged length cannot ask for more memory than
    // the file could fill.
    if (n > stream.GetFileLength()) AfxThrowArchiveException(CArchiveException::badIndex);
    CTextRecoder recoder;
    if (!recoder.SetCodePage(codePage)) AfxThrowNotSupportedException();
    std::vector<BYTE> bytes(static_cast<std::size_t>(n));
    stream.ReadBits(bytes.data(), static_cast<std::uint32_t>(n * 8));
    const int length = static_cast<int>(n);
    std::vector<WCHAR> wide(static_cast<std::size_t>(4 * n + 1));
    // A truncated result is refused too: a name is either read whole or the exception ends the
    // reading.
    if (recoder.ToWideGrowing(bytes.data(), length, wide) != kConvertComplete) AfxThrowNotSupportedException();
    *text = wide.data();
    return true;
}

// Must consume just what ReadText does, the length and then that many bytes, or the next field is
// read from the wrong place.
void SkipText(CBitStream& stream) { stream.SkipBits(8 * Var7(stream)); }

void ReadFieldLink(std::uint32_t codePage, CBitStream& stream, CFieldLink* link) {
    stream.ReadGuid(&link->id);
    link->hasName = ReadText(codePage, stream, &link->name);
}

void SkipFieldLink(CBitStream& stream) {
    // The 128 bits are the GUID that ReadFieldLink reads first.
    stream.SkipBits(128);
    SkipText(stream);
}

// The code page goes only to the kinds stored as text: 0, 3 and 4. The result is not null for any
// kind, as unlisted ones get a COpaqueValueSource.
std::unique_ptr<CValueSource> CreateValueSource(int kind, std::uint32_t codePage) {
    switch (kind) {
        case 0: return std::make_unique<CTextValueSource>(codePage);
        case 1: return std::make_unique<CIntValueSource>();
        case 2: return std::make_unique<CDoubleValueSource>();
        case 3: return std::make_unique<CTextIntValueSource>(codePage);
        case 4: return std::make_unique<CTextDecimalValueSource>(codePage);
        case 7: return std::make_unique<CEmptyValueSource>();
        case 8: return std::make_unique<CDateValueSource>();
        default: return std::make_unique<COpaqueValueSource>();
    }
}

namespace {

// Hands the functions of this unit to code that knows only the CFieldSourceMaker interface. It has
// no state, so one instance can serve everyone.
class CValueSourceMaker final : public CFieldSourceMaker {
public:
    std::unique_ptr<CFieldSource> Create(int kind, std::uint32_t codePage) const override {
        return CreateValueSource(kind, codePage);
    }
    std::unique_ptr<CFieldSource> CreateSecond(int kind) const override { return CreateSecondValueSource(kind); }
    // The leading :: picks the free function. Without it the call would find this member with the
    // same parameters and recurse without end.
    void ReadFieldLink(std::uint32_t codePage, CBitStream& stream, CFieldLink* link) const override {
        ::ReadFieldLink(codePage, stream, link);
    }
    void SkipFieldLink(CBitStream& stream) const override { ::SkipFieldLink(stream); }
    const CTableBlockMaker* GetBlockMaker() const override { return &netcoders::ColumnBlockMaker(); }
    const CTableQueryMaker* GetQueryMaker() const override { return &NetworkTableQueryMaker(); }
};

}  // namespace

const CFieldSourceMaker& ValueSourceMaker() {
    // Built at the first call and kept until the program ends, so the reference may be stored.
    static const CValueSourceMaker maker;
    return maker;
}

// The overload for callers that want the value sources of this unit; it passes their maker on.
bool CreateSourceTableFactory(CMyUnkPtr<CCountedSourceTableFactory>& out) {
    return CreateSourceTableFactory(ValueSourceMaker(), out);
}
