/*
 * Turns field values into 64-bit index keys and splits keys into a high and a low part. The
 * factories at the end create an object by its class identifier; it is then readied either by
 * Setup, from a parameter text, or by Read followed by SetFlags, since Read leaves the ready flag
 * alone. Until then Encode answers kNotReady and Crack leaves its outputs untouched. Bits 0x0C of
 * the flags give the key width, which the encoders use to check or mask their keys.
 */
#include "engine/Bixx/Encoders.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Exceptions.h"

namespace kvo2x0ixx {

// FILE FORMAT: class identifiers stored in the Header of index files.
const GUID DivCracker::kClassId = {0x890754E2, 0x48A7, 0x4F70, {0xA1, 0xC4, 0xFB, 0xF2, 0x1F, 0xF4, 0xD6, 0x2F}};
const GUID UintEncoder::kClassId = {0xDCEBB60F, 0xF55B, 0x45E9, {0xBA, 0x63, 0x98, 0xC2, 0x6B, 0x57, 0xF9, 0x96}};
const GUID CharCodeEncoder::kClassId = {0xC45D406F, 0x4DD8, 0x488E, {0xB4, 0x07, 0x51, 0x27, 0xB2, 0xD6, 0x65, 0xF5}};

namespace {

[[noreturn]] void Raise(const char* source, int line, const char* message) {
    decore::ThrowMessage(decore::SourcePosition(source, line), message);
}

// Reads a decimal number as strtoll does from the start of the text (white
// space skipped, stops at the first non-digit); false when no digit is read.
bool LeadingNumber(const std::string& text, std::int64_t* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    *value = std::strtoll(begin, &end, 10);
    // Without digits strtoll leaves end at the start, so "abc" is refused while "4;99" gives 4. A
    // number beyond 64 bits still counts as read, clamped to the nearest int64 limit.
    return end != begin;
}

std::string Narrow(const decore::str_t& s) { return s.empty() ? std::string() : std::string(s.c_str()); }

}  // namespace

// Both 0x08 and 0x0C select the full 64 bits here; CharCodeEncoder refuses 0x0C before it gets
// this far.
std::uint64_t KeyMask(std::uint32_t widthBits) {
    switch (widthBits & 0x0C) {
        case 0x00: return 0xFFFFull;
        case 0x04: return 0xFFFFFFFFull;
        default: return ~0ull;
    }
}

// A plain scan, not an XML parser: attributes are skipped and entities stay as written. For
// <params>3</params> the name is "params", close is 7 and end is 9, so the text is the one
// character at 8. The output is written only when the result is true.
bool ParameterElementText(const decore::str_t& document, std::string* text) {
    const std::string doc = Narrow(document);
    std::size_t at = doc.find_first_not_of(" \t\r\n");
    if (at == std::string::npos || doc[at] != '<') return false;
    if (doc.compare(at, 5, "<?xml") == 0) {  // a declaration first
        at = doc.find("?>", at);
        if (at == std::string::npos) return false;
        at = doc.find('<', at);
        if (at == std::string::npos) return false;
    }
    std::size_t nameEnd = at + 1;
    while (nameEnd < doc.size() && (std::isalnum(static_cast<unsigned char>(doc[nameEnd])) || doc[nameEnd] == '_'))
        ++nameEnd;
    const std::string name = doc.substr(at + 1, nameEnd - at - 1);
    const std::size_t close = doc.find('>', nameEnd);
    if (name.empty() || close == std::string::npos) return false;
    // A self-closed element such as <params/> counts as valid with empty text, provided only white
    // space follows.
    if (doc[close - 1] == '/') {
        text->clear();
        return doc.find_first_not_of(" \t\r\n", close + 1) == std::string::npos;
    }
    const std::string endTag = "</" + name + ">";
    const std::size_t end = doc.find(endTag, close + 1);
    // The first '<' after the opening tag must begin the end tag, which rules out child elements
    // and comments.
    if (end == std::string::npos || doc.find('<', close + 1) != end) return false;
    if (doc.find_first_not_of(" \t\r\n", end + endTag.size()) != std::string::npos) return false;
    *text = doc.substr(close + 1, end - close - 1);
    return true;
}

long IEncoder::Release() {
    // The count is kept in a local because the member is gone after the delete. It is a plain
    // long, so threads sharing an object must synchronize AddRef and Release themselves.
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

long ICracker::Release() {
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

bool IEncoder::SetFlags(std::uint32_t flags) {
    m_width = flags & 0x0C;
    // Width and mask have to change together: UintEncoder tests the width, CharCodeEncoder applies
    // the mask.
    m_mask = KeyMask(m_width);
    m_ready = true;
    return true;
}

bool IEncoder::TakeField(const std::vector<FieldDescription>& fields) {
    if (fields.size() != 1) return false;
    m_fieldId = fields[0].id;
    m_fieldName = fields[0].name;
    m_fieldKind = fields[0].kind;
    return true;
}

// ---- DivCracker -------------------------------------------------------------

bool DivCracker::Setup(std::uint32_t flags, const decore::str_t& parameters) {
    if (parameters.empty()) return false;
    m_width = flags & 0x0C;
    std::int64_t d = 0;
    // Zero cannot divide, and -1 would turn into the largest unsigned value. Trailing text after
    // the number is ignored.
    if (!LeadingNumber(Narrow(parameters), &d) || d == 0 || d == -1) return false;
    m_divisor = static_cast<std::uint64_t>(d);
    m_ready = true;
    return true;
}

// Completes a cracker restored by Read. The divisor is not checked here, so Crack tests it for
// zero itself.
bool DivCracker::SetFlags(std::uint32_t flags) {
    m_width = flags & 0x0C;
    m_ready = true;
    return true;
}

void DivCracker::Crack(std::uint64_t key, std::uint64_t* high, std::uint64_t* low) {
    // The caller gets no failure signal and should set both outputs beforehand. With divisor 1000,
    // key 1234567 splits into high 1234 and low 567, so 1000 consecutive keys share one high key.
    if (!m_ready || m_divisor == 0) return;
    *high = key / m_divisor;
    *low = key % m_divisor;
}

void DivCracker::Write(CIxxOutput* out) {
    if (!m_ready || out == nullptr) return;
    out->Guid(kClassId);
    // The length precedes the divisor and must equal the bytes it takes, two for each 15-bit
    // group: 1000 fits one group, so 2 is written.
    out->Vluint7(static_cast<std::uint64_t>(2 * Groups15(m_divisor)));
    out->Vluint15(m_divisor);
}

void DivCracker::Read(kvodb_utils::CPortableFileReader* in) {
    // The length is read just to move past it, as the divisor's encoding marks its own end.
    in->readVluint7();
    m_divisor = in->readVluint15();
}

void DivCracker::GetParameterText(decore::str_t* out) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(m_divisor)));
    *out = text;
}

// ---- UintEncoder ---------------------------------------------------------------

bool UintEncoder::Setup(std::uint32_t flags, const decore::str_t&, const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields)) return false;
    // Whole-number kinds (1, 2, 3) and floating-point kinds (5, 6) are accepted. Encode goes by
    // the kind of the value it is given, not by this field kind.
    switch (m_fieldKind) {
        case 1: case 2: case 3: case 5: case 6: break;
        default: return false;
    }
    return SetFlags(flags);
}

std::uint32_t UintEncoder::GetFlags() {
    // The field kind is set by Setup alone. After Read it is still 0, so a restored encoder
    // reports no flag.
    return m_ready && (m_fieldKind == 1 || m_fieldKind == 2 || m_fieldKind == 3) ? 0x02 : 0;
}

int UintEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    if (!m_ready) return Done(kNotReady);
    if (values == nullptr || count < 1) return Done(kReadFailed);
    const decore::gis_variant_t& v = values[0];
    // Exceptions stop here: the one raised below for an unsupported kind also ends as kReadFailed
    // with an error text.
    try {
        using decore::ValueKind;
        std::int64_t whole = 0;
        double real = 0;
        bool integer = true;
        switch (v.Kind()) {
            case ValueKind::None: return Done(kNoKey);
            case ValueKind::Int16: whole = v.GetInt16(); break;
            case ValueKind::Int32: whole = v.GetInt32(); break;
            case ValueKind::Int64: whole = v.GetInt64(); break;
            case ValueKind::Float: real = v.GetFloat(), integer = false; break;
            case ValueKind::Double: real = v.GetDouble(), integer = false; break;
            // Text joins the floating-point path and so gets its sign test and rounding: "12.5"
            // becomes key 13.
            case ValueKind::String: real = std::atof(v.GetString().c_str()), integer = false; break;
            default: Raise("Bixx/UintEncoder", __LINE__, "UintEncoder error: Inconsistent data type");
        }
        const char* tooBig = nullptr;
        if (integer) {
            // Just the upper end is tested for integers. A negative one passes at any width and is
            // sign-extended, so -1 gives a key with all 64 bits set.
            if (m_width == 0x00 && whole > 65535) tooBig = "The numeric field value does not fit into a 16-bit key";
            if (m_width == 0x04 && whole > 2147483647) tooBig = "The numeric field value does not fit into a 32-bit key";
            if (tooBig != nullptr) {
                if (error) *error = tooBig;
                return Done(kNotKeyable);
            }
            *key = static_cast<std::uint64_t>(whole);
            return Done(kKey);
        }
        // Tested before rounding, so -0.2 is refused instead of becoming 0.
        if (real < 0) {
            if (error) *error = "The numeric field value is negative";
            return Done(kNotKeyable);
        }
        // Halves round up and the limits apply to the rounded value: at 16 bits 65535.4 is kept as
        // 65535, while 65535.5 becomes 65536 and is refused.
        const double r = std::floor(real + 0.5);
        if (m_width == 0x00 && r > 65535) tooBig = "The numeric field value does not fit into a 16-bit key";
        else if (m_width == 0x04 && r > 4294967295.0) tooBig = "The numeric field value does not fit into a 32-bit key";
        else if (m_width != 0x00 && m_width != 0x04 && r > 9223372036854775807.0)
            tooBig = "The numeric field value does not fit into a 64-bit key";
        if (tooBig != nullptr) {
            if (error) *error = tooBig;
            return Done(kNotKeyable);
        }
        *key = static_cast<std::uint64_t>(r);
        return Done(kKey);
    } catch (const decore::Exception& e) {
        if (error) *error = e.Message();
    } catch (...) {
        if (error) *error = "Failed to get a value";
    }
    return Done(kReadFailed);
}

void UintEncoder::Write(CIxxOutput* out) {
    out->Guid(kClassId);
    out->Vluint7(16);
    out->Guid(m_fieldId);
}

// The key width is not part of the block; it arrives through SetFlags, which must follow before
// Encode works.
void UintEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    in->readVluint7();
    in->readGuid(&m_fieldId);
}

// ---- CharCodeEncoder -------------------------------------------------------------

void CharCodeEncoder::CheckCount() const {
    // Each character takes one byte of the key. With more characters than bytes, the mask would
    // cut off the leading ones.
    const std::int32_t room = m_width == 0x00 ? 2 : m_width == 0x04 ? 4 : 8;
    if (m_count > room)
        Raise("Bixx/CharCodeEncoder", __LINE__, "CharCodeEncoder error: Too many characters required for that key size");
}

bool CharCodeEncoder::Setup(std::uint32_t flags, const decore::str_t& parameters,
                            const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields) || m_fieldKind != 7) return false;
    std::string text;
    if (!ParameterElementText(parameters, &text)) return false;
    std::int64_t n = 0;
    // Text without a leading number gives a count of 0, and Encode then yields key 0 for any
    // string.
    m_count = LeadingNumber(text, &n) ? static_cast<std::int32_t>(n) : 0;
    // Thrown, not returned as false, so callers have to expect both outcomes from Setup.
    if ((flags & 0x0C) == 0x0C) Raise("Bixx/CharCodeEncoder", __LINE__, "CharCodeEncoder error: Unknown key size flag value");
    IEncoder::SetFlags(flags);
    // Must come after SetFlags, because the room depends on m_width.
    CheckCount();
    return true;
}

bool CharCodeEncoder::SetFlags(std::uint32_t flags) {
    if ((flags & 0x0C) == 0x0C) Raise("Bixx/CharCodeEncoder", __LINE__, "CharCodeEncoder error: Unknown key size flag value");
    return IEncoder::SetFlags(flags);
}

int CharCodeEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    if (!m_ready) return Done(kNotReady);
    if (values == nullptr || count < 1) return Done(kReadFailed);
    if (values[0].IsEmpty()) return Done(kNoKey);
    try {
        const decore::str_t& text = values[0].GetString();
        std::uint64_t k = 0;
        const int n = text.length();
        // With a count of 2, "AB" gives 0x41 * 256 + 0x42 = 16706. Shorter text is not padded: "A"
        // gives 65. Characters that share a low byte share a key.
        for (int i = 0; i < n && i < m_count; ++i) k = k * 256 + (text.at(i) & 0xFF);
        *key = k & m_mask;
        return Done(kKey);
    } catch (const decore::Exception& e) {
        if (error) *error = e.Message();
    } catch (...) {
        if (error) *error = "Failed to get a string value";
    }
    return Done(kReadFailed);
}

void CharCodeEncoder::Write(CIxxOutput* out) {
    out->Guid(kClassId);
    // 16 bytes of field GUID plus the bytes of the count, one per 7-bit group: a count of 2 gives
    // 17.
    out->Vluint7(static_cast<std::uint64_t>(Groups7(static_cast<std::uint32_t>(m_count)) + 16));
    out->Guid(m_fieldId);
    out->Vluint7(static_cast<std::uint32_t>(m_count));
}

void CharCodeEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    in->readVluint7();
    in->readGuid(&m_fieldId);
    // Clearing the top bit keeps the count from turning negative in the signed cast.
    m_count = static_cast<std::int32_t>(in->readVluint7() & 0x7FFFFFFF);
}

void CharCodeEncoder::GetParameterText(decore::str_t* out) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_count);
    *out = text;
}

// ---- factories ----------------------------------------------------------------------

namespace {
// An encoder class can be created from a stored identifier only if it has a row in this table. The
// row holds the identifier's address, so the table does not depend on the order of static
// initialization.
struct EncoderRow {
    const GUID* id;
    IEncoder* (*create)();
};
const EncoderRow kEncoders[] = {
    {&UintEncoder::kClassId, [] () -> IEncoder* { return new UintEncoder; }},
    {&CharCodeEncoder::kClassId, [] () -> IEncoder* { return new CharCodeEncoder; }},
};
}  // namespace

IEncoder* CreateKeyEncoder(const GUID& classId, std::uint32_t codePage) {
    for (const EncoderRow& row : kEncoders) {
        if (!(*row.id == classId)) continue;
        IEncoder* e = row.create();
        // A code page of 0 is replaced by kDefaultCodePage in the setter.
        e->SetCodePage(codePage);
        return e;
    }
    return nullptr;
}

ICracker* CreateKeyCracker(const GUID& classId) {
    return classId == DivCracker::kClassId ? new DivCracker : nullptr;
}

}  // namespace kvo2x0ixx
