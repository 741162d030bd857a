/*
 * Turns field values into the unsigned integer keys of an attribute index, with one class for each
 * way of deriving a key. CreateKeyEncoder picks the class by its GUID; Setup then prepares it from
 * flags, a parameter element and the field descriptions, or Read takes its parameters from stored
 * bytes that Write produced. Encode returns an outcome code and sets the key only for a value that
 * gives one. The key width and mask taken from the flags are shared by the steps, so the flags
 * must be set before limits are checked or values encoded. Setup may throw for bad parameters,
 * while Encode turns exceptions into kReadFailed with a message.
 */
#include "engine/Bixx/encoders/Encoders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "engine/Bixx/encoders/Soundex.h"
#include "engine/Bixx/values/ParameterDocument.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvo2x0ixx {

// FILE FORMAT: class identifiers stored in the Header of index files.
const GUID UintEncoder::kClassId = {0xDCEBB60F, 0xF55B, 0x45E9, {0xBA, 0x63, 0x98, 0xC2, 0x6B, 0x57, 0xF9, 0x96}};
const GUID CharCodeEncoder::kClassId = {0xC45D406F, 0x4DD8, 0x488E, {0xB4, 0x07, 0x51, 0x27, 0xB2, 0xD6, 0x65, 0xF5}};
const GUID StrSimpleEncoder::kClassId = {0x12D3B9E4, 0xCCC7, 0x41A4, {0x95, 0x3B, 0xF2, 0xCD, 0xA6, 0xB8, 0x69, 0x6C}};
const GUID StrSoundexEncoder::kClassId = {0xA7543A9E, 0xE8FA, 0x43CF, {0x8B, 0x4A, 0x94, 0xA1, 0xFC, 0xDD, 0x55, 0x8F}};
const GUID SlEncoder::kClassId = {0x54CA4661, 0x7043, 0x4C04, {0x96, 0xFD, 0xA9, 0x13, 0xDF, 0xB8, 0x70, 0x9E}};
const GUID SlvEncoder::kClassId = {0x24A13A9E, 0x9727, 0x473E, {0x85, 0x87, 0x53, 0x66, 0x11, 0x2A, 0xC2, 0x11}};
const GUID StrSoundexIIEncoder::kClassId = {0x3146A5A9, 0x4E23, 0x41D7, {0x90, 0xB8, 0x17, 0x70, 0xA4, 0xA5, 0xB2, 0x8F}};
const GUID PostCodeEncoder::kClassId = {0x18F27E41, 0x51EA, 0x4069, {0xAD, 0x96, 0xDB, 0x0E, 0x0D, 0xE3, 0x2F, 0x4E}};

namespace {

// Marked noreturn, so callers can end a switch or a lambda with it and need no return value
// afterwards.
[[noreturn]] void Raise(const char* source, int line, const char* message) {
    decore::ThrowMessage(decore::SourcePosition(source, line), message);
}

constexpr const char* kNoString = "Failed to get a string value";

// Runs an encoder body; its exceptions become kReadFailed with their
// message (other for anything that is not an Exception).
template <class Body>
int Guarded(decore::str_t* error, const char* other, Body&& body) {
    // Outcomes the body returns by itself pass through unchanged. The second handler also takes
    // thrown values that are no Exception, such as string literals, and has only the fixed message
    // to offer for them.
    try {
        return body();
    } catch (const decore::Exception& e) {
        if (error) *error = e.Message();
    } catch (...) {
        if (error) *error = other;
    }
    return kReadFailed;
}

// Encode frame of the text encoders: ready, a value, empty -> no key; the
// body's exceptions become outcome 6 with their message.
template <class Body>
int TextFrame(bool ready, const decore::gis_variant_t* values, int count, decore::str_t* error, Body&& body) {
    // The order matters: the value is looked at only when the encoder is ready and at least one
    // value was passed. An empty value is no error and leaves the message alone.
    if (!ready) return kNotReady;
    if (values == nullptr || count < 1) return kReadFailed;
    if (values[0].IsEmpty()) return kNoKey;
    return Guarded(error, kNoString, [&] { return body(values[0]); });
}

// Refuses the key-width flags 0x0C in the name of the encoder.
void CheckWidthFlags(std::uint32_t flags, const char* name) {
    // Only both bits together are refused. 0x00, 0x04 and 0x08 stand for 16, 32 and 64-bit keys
    // and pass, whatever the other flag bits are.
    if ((flags & 0x0C) != 0x0C) return;
    const std::string source = std::string("Bixx/") + name;
    Raise(source.c_str(), __LINE__, (std::string(name) + " error: Unknown key size flag value").c_str());
}

// The stored parameters' head: class GUID, vluint7 length, field GUID.
void WriteHead(CIxxOutput* out, const GUID& classId, std::uint64_t length, const GUID& fieldId) {
    // The length covers what follows it and not the class GUID, so an encoder without parameters
    // of its own passes 16 for the field GUID.
    out->Guid(classId);
    out->Vluint7(length);
    out->Guid(fieldId);
}

// Starts at the length, so the class GUID must already have been consumed, as it is needed to
// choose the encoder. The length is only stepped over; each Read relies on its own fixed layout.
void ReadHead(kvodb_utils::CPortableFileReader* in, GUID* fieldId) {
    in->readVluint7();
    in->readGuid(fieldId);
}

}  // namespace

// Gives the text inside the parameter element, one byte per character, with '?' for characters
// from U+0100 upward. The output stays unchanged when the document is empty or doesn't parse.
bool ParameterElementText(const decore::str_t& document, std::string* text) {
    ParameterElement element;
    if (document.empty() || !ParseParameterElement(document.w_str(), &element)) return false;
    text->clear();
    for (char16_t c : element.text) *text += c < 0x100 ? static_cast<char>(c) : '?';
    return true;
}

// ---- UintEncoder ---------------------------------------------------------------

bool UintEncoder::Setup(std::uint32_t flags, const decore::str_t&, const std::vector<FieldDescription>& fields) {
    // The field comes first, because the test of its kind below depends on it. Text fields, the
    // kind 7 that the text encoders ask for, are turned away here.
    if (!TakeField(fields)) return false;
    switch (m_fieldKind) {
        case 1: case 2: case 3: case 5: case 6: break;
        default: return false;
    }
    return SetFlags(flags);
}

std::uint32_t UintEncoder::GetFlags() {
    return m_ready && (m_fieldKind == 1 || m_fieldKind == 2 || m_fieldKind == 3) ? 0x02 : 0;
}

// The type of the value decides the path, not the kind of the field. Integers are masked to the
// key width, reals and texts are rounded, and a value that doesn't fit is answered with
// kNotKeyable and a message. The key is written only just before kKey is returned.
int UintEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    if (!m_ready) return Done(kNotReady);
    if (values == nullptr || count < 1) return Done(kReadFailed);
    const decore::gis_variant_t& v = values[0];
    return Done(Guarded(error, "Failed to get a value", [&] {
        using decore::ValueKind;
        std::int64_t whole = 0;
        double real = 0;
        bool integer = true;
        switch (v.Kind()) {
            case ValueKind::None: return static_cast<int>(kNoKey);
            case ValueKind::Int16: whole = v.GetInt16(); break;
            case ValueKind::Int32: whole = v.GetInt32(); break;
            case ValueKind::Int64: whole = v.GetInt64(); break;
            case ValueKind::Float: real = v.GetFloat(), integer = false; break;
            case ValueKind::Double: real = v.GetDouble(), integer = false; break;
            // The text is read up to the first character that can't belong to a number, so "12 km"
            // gives 12 and a text without a leading number gives 0.
            case ValueKind::String: real = std::atof(v.GetString().c_str()), integer = false; break;
            default: Raise("Bixx/UintEncoder", __LINE__, "UintEncoder error: Inconsistent data type");
        }
        const char* tooBig = nullptr;
        if (integer) {
            // Only the upper end is tested for integers: 65536 is refused for a 16-bit key, while
            // -1 goes on to the mask and becomes 65535. For 32-bit keys the bound is the signed
            // maximum, unlike the bound for reals further down.
            if (m_width == 0x00 && whole > 65535) tooBig = "The numeric field value does not fit into a 16-bit key";
            if (m_width == 0x04 && whole > 2147483647) tooBig = "The numeric field value does not fit into a 32-bit key";
            if (tooBig != nullptr) {
                if (error) *error = tooBig;
                return static_cast<int>(kNotKeyable);
            }
            // Negative integers pass as their two's complement, cut to the width.
            *key = static_cast<std::uint64_t>(whole) & m_mask;
            return static_cast<int>(kKey);
        }
        // Must come before the other tests: every comparison with NaN is false, so it would pass
        // them all and reach a conversion that is undefined for it.
        if (std::isnan(real)) {
            if (error) *error = "The numeric field value is not a number";
            return static_cast<int>(kNotKeyable);
        }
        // Tested before rounding, so -0.3 is refused although it would round to 0.
        if (real < 0) {
            if (error) *error = "The numeric field value is negative";
            return static_cast<int>(kNotKeyable);
        }
        // Halves round up, and the range is tested on the rounded number: 65535.4 becomes 65535
        // and fits a 16-bit key, 65535.5 becomes 65536 and doesn't. In the 64-bit test the
        // constant is 2^63 once held as a double, so that value itself still passes, and it fits
        // the unsigned key. Infinity exceeds every bound and is refused.
        const double r = std::floor(real + 0.5);
        if (m_width == 0x00 && r > 65535) tooBig = "The numeric field value does not fit into a 16-bit key";
        else if (m_width == 0x04 && r > 4294967295.0) tooBig = "The numeric field value does not fit into a 32-bit key";
        else if (m_width != 0x00 && m_width != 0x04 && r > 9223372036854775807.0)
            tooBig = "The numeric field value does not fit into a 64-bit key";
        if (tooBig != nullptr) {
            if (error) *error = tooBig;
            return static_cast<int>(kNotKeyable);
        }
        *key = static_cast<std::uint64_t>(r);
        return static_cast<int>(kKey);
    }));
}

void UintEncoder::Write(CIxxOutput* out) { WriteHead(out, kClassId, 16, m_fieldId); }

void UintEncoder::Read(kvodb_utils::CPortableFileReader* in) { ReadHead(in, &m_fieldId); }

// ---- CharCodeEncoder -------------------------------------------------------------

void CharCodeEncoder::CheckCount() const {
    // Each character takes one byte of the key, so the key width in bytes is the largest count:
    // three characters are refused for a 16-bit key.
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
    // A parameter without a leading number counts as 0, and Encode then takes no character and
    // gives key 0 for every text.
    m_count = LeadingNumber(text, &n) ? static_cast<std::int32_t>(n) : 0;
    // CheckCount compares with the width, so the flags have to be set first.
    SetFlags(flags);
    CheckCount();
    return true;
}

bool CharCodeEncoder::SetFlags(std::uint32_t flags) {
    CheckWidthFlags(flags, "CharCodeEncoder");
    return IEncoder::SetFlags(flags);
}

int CharCodeEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(TextFrame(m_ready, values, count, error, [&](const decore::gis_variant_t& v) {
        const decore::str_t& text = v.GetString();
        std::uint64_t k = 0;
        const int n = text.length();
        // Puts the characters together as bytes, the first one highest: with a count of 2, "ABC"
        // gives 0x41 * 256 + 0x42 = 16706. Shorter texts are not padded, so "A" gives 65. Only the
        // low byte of a wide character enters the key.
        for (int i = 0; i < n && i < m_count; ++i) k = k * 256 + (text.at(i) & 0xFF);
        *key = k & m_mask;
        return static_cast<int>(kKey);
    }));
}

void CharCodeEncoder::Write(CIxxOutput* out) {
    // For a count of 3 the length is 17, one byte for the count and 16 for the field GUID.
    WriteHead(out, kClassId, static_cast<std::uint64_t>(Groups7(static_cast<std::uint32_t>(m_count)) + 16), m_fieldId);
    out->Vluint7(static_cast<std::uint32_t>(m_count));
}

void CharCodeEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    ReadHead(in, &m_fieldId);
    // Clearing the top bit keeps the count from turning negative in the signed member.
    m_count = static_cast<std::int32_t>(in->readVluint7() & 0x7FFFFFFF);
}

// Gives the bare number that stands inside the parameter element, not the element around it.
void CharCodeEncoder::GetParameterText(decore::str_t* out) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_count);
    *out = text;
}

// ---- SlEncoder and SlvEncoder ----------------------------------------------------------

namespace {
std::string Prefixed(const char* name, const char* rest) { return std::string(name) + rest; }
}  // namespace

// Reads the upper limit and holds it between 1 and the largest key of the current width, so the
// mask must already belong to the new flags. Both callers clear m_ready beforehand, and a limit
// that throws here leaves the encoder unusable.
void SlEncoder::ParseLimit(const std::string& rest) {
    const std::string name = m_name;
    // strtoull would accept blanks and a sign, and would wrap "-1" to a huge number; asking for a
    // digit first shuts these out.
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest[0])))
        Raise(("Bixx/" + name).c_str(), __LINE__,
              Prefixed(m_name, " error: Invalid Encoder parameter string (UpperLimit is zero)").c_str());
    // A number too large for 64 bits saturates at the maximum, which the mask test below refuses
    // for the narrower keys.
    m_limit = std::strtoull(rest.c_str(), nullptr, 10);
    if (m_limit == 0)
        Raise(("Bixx/" + name).c_str(), __LINE__,
              Prefixed(m_name, " error: Invalid Encoder parameter string (UpperLimit is zero)").c_str());
    if (m_limit > m_mask)
        Raise(("Bixx/" + name).c_str(), __LINE__,
              Prefixed(m_name, " error: Invalid Encoder parameter string (UpperLimit is greater than max key)").c_str());
}

bool SlEncoder::SetFlags(std::uint32_t flags) {
    CheckWidthFlags(flags, m_name);
    return IEncoder::SetFlags(flags);
}

// Expects a bit count and an upper limit separated by a semicolon: "4;1000" shifts by 4 bits per
// character and stops once the key is above 1000. The bit count is not refused when out of range,
// because Pack copes with any value.
bool SlEncoder::Setup(std::uint32_t flags, const decore::str_t& parameters, const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields) || m_fieldKind != 7) return false;
    SetFlags(flags);
    // Cleared until the parameters are accepted, so neither an early return nor an exception
    // leaves the encoder ready with half of them.
    m_ready = false;
    std::string text;
    if (!ParameterElementText(parameters, &text)) return false;
    const std::size_t semi = text.find(';');
    if (semi == std::string::npos)
        Raise("Bixx/SlEncoder", __LINE__, "SlEncoder error: Invalid Encoder parameter string (number conversion failed)");
    // Held to the 32-bit range (atoi would overflow).
    m_bits = static_cast<std::int32_t>(std::clamp<long long>(std::strtoll(text.substr(0, semi).c_str(), nullptr, 10),
                                                             INT32_MIN, INT32_MAX));
    const std::string rest = text.substr(semi + 1);
    if (rest.empty()) Raise("Bixx/SlEncoder", __LINE__, "SlEncoder error: Invalid Encoder parameter string (no UpperLimit)");
    ParseLimit(rest);
    m_ready = true;
    return true;
}

// Shifts the key and adds the low four bits of each character, which for a digit is its value.
// With 4 bits and a limit of 100, "1234" goes 1, 18, 291 and stops there: the key is 291 and the
// last digit has no effect. Keys can therefore lie above the limit. With fewer than 4 bits
// neighbouring digits overlap, which is why they are added and not combined by OR.
int SlEncoder::Pack(const decore::str_t& text, int bits, std::uint64_t* key) {
    std::uint64_t k = 0;
    const int n = text.length();
    for (int i = 0; i < n; ++i) {
        k = (bits < 0 || bits >= 64 ? 0 : k << bits) + (text.at(i) & 0x0F);  // a shift past the key clears it
        if (k > m_limit) break;  // the key keeps this character
    }
    *key = k & m_mask;
    return kKey;
}

int SlEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(TextFrame(m_ready, values, count, error,
                          [&](const decore::gis_variant_t& v) { return Pack(v.GetString(), m_bits, key); }));
}

void SlEncoder::Write(CIxxOutput* out) {
    WriteHead(out, m_classId, static_cast<std::uint64_t>(Groups7(m_mask) + 2 * Groups15(m_limit) + 16), m_fieldId);
    out->Vluint7(static_cast<std::uint32_t>(m_bits));
    out->Vluint15(m_limit);
}

// The mask keeps the bit count between 0 and 63, the range in which Pack really shifts.
void SlEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    ReadHead(in, &m_fieldId);
    m_bits = static_cast<std::int32_t>(in->readVluint7() & 0x3F);
    m_limit = in->readVluint15();
}

void SlEncoder::GetParameterText(decore::str_t* out) {
    char text[48];
    std::snprintf(text, sizeof text, "%d;%ld", m_bits, static_cast<long>(static_cast<std::int32_t>(m_limit)));
    *out = text;
}

// Takes the upper limit alone as its parameter, since Encode chooses the bit count for each text.
// As in SlEncoder, the flags go first because ParseLimit needs the mask.
bool SlvEncoder::Setup(std::uint32_t flags, const decore::str_t& parameters, const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields) || m_fieldKind != 7) return false;
    SetFlags(flags);
    m_ready = false;
    if (parameters.empty()) return false;
    std::string text;
    if (!ParameterElementText(parameters, &text)) return false;
    ParseLimit(text);
    m_ready = true;
    return true;
}

int SlvEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(TextFrame(m_ready, values, count, error, [&](const decore::gis_variant_t& v) {
        const decore::str_t& text = v.GetString();
        const int n = text.length();
        // Longer texts get fewer bits per character, so that more of them count before the limit
        // stops Pack. "12345" has five characters and takes 3 bits: 1, 10, 83, 668, 5349, provided
        // the limit is at least 668. From nine characters on each adds a single bit.
        const int bits = n <= 4 ? 4 : n <= 6 ? 3 : n <= 8 ? 2 : 1;
        return Pack(text, bits, key);
    }));
}

void SlvEncoder::Write(CIxxOutput* out) {
    // A limit of 1000 fits one 15-bit group of two bytes, which makes the length 2 + 16 = 18.
    WriteHead(out, m_classId, static_cast<std::uint64_t>(2 * Groups15(m_limit) + 16), m_fieldId);
    out->Vluint15(m_limit);
}

void SlvEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    ReadHead(in, &m_fieldId);
    m_limit = in->readVluint15();
}

void SlvEncoder::GetParameterText(decore::str_t* out) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(m_limit)));
    *out = text;
}

// ---- PostCodeEncoder -----------------------------------------------------------------

bool PostCodeEncoder::SetFlags(std::uint32_t flags) {
    CheckWidthFlags(flags, "PostCodeEncoder");
    return IEncoder::SetFlags(flags);
}

bool PostCodeEncoder::Setup(std::uint32_t flags, const decore::str_t&, const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields) || m_fieldKind != 7) return false;
    return SetFlags(flags);
}

// Packs up to five characters, four bits for a digit and eight for anything else, blanks included.
// "10115" gives 0x10115, or 65813, in a 32-bit key, while a 16-bit key keeps only 0x0115, or 277.
// "SW1A1" gives 0x53571411 and just fills 32 bits.
int PostCodeEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(TextFrame(m_ready, values, count, error, [&](const decore::gis_variant_t& v) {
        const decore::str_t& text = v.GetString();
        std::uint64_t k = 0;
        for (int i = 0; i < text.length() && i < 5; ++i) {
            WCHAR c = text.at(i);
            if (c >= u'0' && c <= u'9') {
                k = k * 16 + static_cast<std::uint64_t>(c - u'0');
            } else {
                // Small letters are raised first, so that "sw1" and "SW1" share a key.
                if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - 32);
                k = k * 256 + c;
            }
        }
        *key = k & m_mask;
        return static_cast<int>(kKey);
    }));
}

void PostCodeEncoder::Write(CIxxOutput* out) { WriteHead(out, kClassId, 16, m_fieldId); }

void PostCodeEncoder::Read(kvodb_utils::CPortableFileReader* in) { ReadHead(in, &m_fieldId); }

// ---- StrSimpleEncoder and the soundex encoders ------------------------------------------

bool StrSimpleEncoder::Setup(std::uint32_t flags, const decore::str_t&, const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields) || m_fieldKind != 7) return false;
    return SetFlags(flags);
}

// The frame for encoders that insist on a string value. Unlike TextFrame it also tests the type,
// and it does so inside Guarded, so a wrong type ends as kReadFailed with the message the calling
// encoder supplied.
template <class Body>
int StrSimpleEncoder::WithText(const decore::gis_variant_t* values, int count, decore::str_t* error,
                               const char* wrongKind, Body&& body) {
    return Guarded(error, kNoString, [&] {
        if (!m_ready) return static_cast<int>(kNotReady);
        if (values == nullptr || count < 1) return static_cast<int>(kReadFailed);
        if (values[0].IsEmpty()) return static_cast<int>(kNoKey);
        if (values[0].Kind() != decore::ValueKind::String) Raise("Bixx/StrSimpleEncoder", __LINE__, wrongKind);
        return static_cast<int>(body(values[0].GetString()));
    });
}

int StrSimpleEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(WithText(values, count, error, "StrSimpleEncoder error: Inconsistent data type", [&](const decore::str_t& text) {
        const std::string narrow = Narrow(text);
        // Digits, points and commas are the only characters allowed, so a minus sign or a blank
        // makes the value fail.
        if (narrow.find_first_not_of("0123456789.,") != std::string::npos)
            Raise("Bixx/StrSimpleEncoder", __LINE__, "StrSimpleEncoder error: Not digital value");
        // Everything from the first point or comma on is cut, not rounded: "12.7" gives 12, and
        // ".5" leaves no digits and gives 0.
        const std::string digits = narrow.substr(0, narrow.find_first_of(".,"));
        // Numbers too large for the key are cut to its low bits, not refused as in UintEncoder:
        // "70000" in a 16-bit key gives 70000 - 65536 = 4464. Both width flags together are not
        // caught by Setup and end in the default case.
        switch (m_width) {
            case 0x00: *key = static_cast<std::uint16_t>(static_cast<std::int32_t>(std::strtoll(digits.c_str(), nullptr, 10))); break;
            case 0x04: *key = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::strtoll(digits.c_str(), nullptr, 10))); break;
            case 0x08: *key = static_cast<std::uint64_t>(std::strtoll(digits.c_str(), nullptr, 10)); break;
            default: Raise("Bixx/StrSimpleEncoder", __LINE__, "StrSimpleEncoder error: Unknown key type");
        }
        return kKey;
    }));
}

void StrSimpleEncoder::Write(CIxxOutput* out) { WriteHead(out, m_classId, 16, m_fieldId); }

void StrSimpleEncoder::Read(kvodb_utils::CPortableFileReader* in) { ReadHead(in, &m_fieldId); }

namespace {
// The place of the first character in a fixed order, 0 to 25 for letters and 26 for any other
// character, which fits the five bits SoundexCode reserves. Digits reuse 0 to 9 and are told apart
// from letters by the key's top bit. Changing the order would change the keys, and indexes already
// written would no longer match.
int FirstCode(unsigned char c) {
    static const char kOrder[] = "AEIUYOHWBPVFDTMNCSZKGJQXLR";
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    if (c >= '0' && c <= '9') return c - '0';
    const char* at = c != 0 ? std::strchr(kOrder, c) : nullptr;
    return at != nullptr ? static_cast<int>(at - kOrder) : 26;
}
// Gives letters that sound alike one code. Code 8 goes exactly to the characters Skipped names, so
// the codes that reach a key are 1 to 7 and fit three bits. The tests for zero are needed because
// strchr finds the terminator when asked for 0.
int DigitCode(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    if (c >= '0' && c <= '9') return "8853422617"[c - '0'] - '0';
    if (c != 0 && std::strchr("BFPV", c)) return 1;
    if (c != 0 && std::strchr("CGJKQSXZ", c)) return 2;
    if (c == 'D' || c == 'T') return 3;
    if (c == 'L') return 4;
    if (c == 'M' || c == 'N') return 5;
    if (c == 'R') return 6;
    if (c != 0 && std::strchr("AEHIOUWY", c)) return 8;
    return 7;
}
bool Skipped(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    return c == '0' || c == '1' || (c != 0 && std::strchr("AEHIOUWY", c) != nullptr);
}
}  // namespace

// Builds the key from the top down: one bit for a first character that is no letter, five bits for
// that character, then three bits for each further code. The narrow form holds three codes, the
// wide form seven. "Robert" in the narrow form is 25 << 10, then 1 << 7, 6 << 4 and 3 << 1 for b,
// r and t, together 25830; "Rupert" gives the same key.
std::uint32_t SoundexCode(const std::string& text, bool wide) {
    if (text.empty()) return 0;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    const bool letter = std::isalpha(first) != 0 && first < 0x80;
    const int places = wide ? 7 : 3;
    std::uint32_t key = (letter ? 0u : 1u) << (wide ? 31 : 15);
    key |= static_cast<std::uint32_t>(FirstCode(first)) << (wide ? 26 : 10);
    // The first character's code counts as already seen, so a second character with the same code
    // directly after it adds nothing.
    int prev = DigitCode(first), used = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int e = DigitCode(c);
        if (e != prev && !Skipped(c) && used < places) {
            key |= static_cast<std::uint32_t>(e) << ((wide ? 23 : 7) - 3 * used);
            ++used;
        }
        // Skipped characters are remembered too, so a vowel separates equal codes: the second b of
        // "Bob" is stored, while "Bb" stores none.
        prev = e;
    }
    return key;
}

int StrSoundexEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(WithText(values, count, error, "gis_variant_t::Get() Invalid variant type", [&](const decore::str_t& text) {
        // The key layout exists for 16 and 32 bits only, and a 64-bit index is refused here, at
        // the first value, not in Setup.
        if (m_width != 0x00 && m_width != 0x04)
            Raise("Bixx/StrSndxEncoder", __LINE__, "StrSoundexEncoder error: Unsupported key size");
        *key = SoundexCode(Narrow(text), m_width == 0x04);
        return kKey;
    }));
}

// The parameter text names a built-in rule set. The set loaded here only proves that the name is
// known and is then dropped; Encode passes the name on again for each value.
bool StrSoundexIIEncoder::Setup(std::uint32_t flags, const decore::str_t& parameters,
                                const std::vector<FieldDescription>& fields) {
    if (!TakeField(fields) || m_fieldKind != 7) return false;
    std::string text;
    if (!ParameterElementText(parameters, &text)) return false;
    St_Soundex::CSoundexRuleSet rules;
    if (!St_Soundex::BuiltInRuleSet(text, &rules))
        Raise("Bixx/StrSndxIIEncoder", __LINE__, "StrSoundexIIEncoder error: Invalid Encoder parameter string");
    m_variant = text;
    return SetFlags(flags);
}

int StrSoundexIIEncoder::Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) {
    return Done(WithText(values, count, error, "StrSoundexIIEncoder error: Inconsistent data type", [&](const decore::str_t& text) {
        if (m_width == 0x0C)
            Raise("Bixx/StrSndxIIEncoder", __LINE__, "StrSoundexIIEncoder error: Unknown or unexpected key size flag value");
        // A variant wider than the index keeps the low bits the index keeps.
        *key = St_Soundex::GetSoundexFixValue(text.empty() ? std::u16string() : std::u16string(text.w_str()), m_variant) &
               m_mask;
        return kKey;
    }));
}

// The variant name stands between the length and the field GUID, so the shared WriteHead and
// ReadHead can't be used. Read has to follow the same order.
void StrSoundexIIEncoder::Write(CIxxOutput* out) {
    const std::uint64_t n = m_variant.size();
    out->Guid(kClassId);
    out->Vluint7(n + 8 * static_cast<std::uint64_t>(Groups7(n)) + 16);
    out->Vluint7(n);
    out->Bytes(m_variant.data(), m_variant.size());
    out->Guid(m_fieldId);
}

void StrSoundexIIEncoder::Read(kvodb_utils::CPortableFileReader* in) {
    in->readVluint7();
    const std::uint64_t n = in->readVluint7();
    // Checked before the string is sized, so a damaged length can neither ask for a huge block nor
    // read past the end. What is thrown is a plain string literal, which a handler for
    // decore::Exception doesn't catch.
    if (n > 64 || n > in->Remaining()) throw "readVluint7: corrupted value";
    std::string name(static_cast<std::size_t>(n), '\0');
    if (n > 0) in->readBytes(name.data(), static_cast<std::uint32_t>(n));
    m_variant = name;
    in->readGuid(&m_fieldId);
}

// ---- factories ----------------------------------------------------------------------

namespace {
// Holds the address of the identifier, not a copy, so the table doesn't depend on when the
// identifiers themselves are initialised.
struct EncoderRow {
    const GUID* id;
    IEncoder* (*create)();
};
// An encoder missing from this table can't be created from its identifier, so each new class needs
// a row.
const EncoderRow kEncoders[] = {
    {&UintEncoder::kClassId, [] () -> IEncoder* { return new UintEncoder; }},
    {&StrSimpleEncoder::kClassId, [] () -> IEncoder* { return new StrSimpleEncoder; }},
    {&StrSoundexEncoder::kClassId, [] () -> IEncoder* { return new StrSoundexEncoder; }},
    {&kFormulaEncoderId, [] () -> IEncoder* { return new FormulaEncoder; }},
    {&CharCodeEncoder::kClassId, [] () -> IEncoder* { return new CharCodeEncoder; }},
    {&SlEncoder::kClassId, [] () -> IEncoder* { return new SlEncoder; }},
    {&SlvEncoder::kClassId, [] () -> IEncoder* { return new SlvEncoder; }},
    {&StrSoundexIIEncoder::kClassId, [] () -> IEncoder* { return new StrSoundexIIEncoder; }},
    {&PostCodeEncoder::kClassId, [] () -> IEncoder* { return new PostCodeEncoder; }},
};
}  // namespace

// The caller owns the encoder it gets, and must expect null for an unknown identifier. The code
// page is set before anything else can use the encoder, but Setup or Read is still to be called.
IEncoder* CreateKeyEncoder(const GUID& classId, std::uint32_t codePage) {
    for (const EncoderRow& row : kEncoders) {
        if (!(*row.id == classId)) continue;
        IEncoder* e = row.create();
        e->SetCodePage(codePage);
        return e;
    }
    return nullptr;
}

// DivCracker is the one cracker known here; any other identifier gives null.
ICracker* CreateKeyCracker(const GUID& classId) {
    return classId == DivCracker::kClassId ? new DivCracker : nullptr;
}

}  // namespace kvo2x0ixx
