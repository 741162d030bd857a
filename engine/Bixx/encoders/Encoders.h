// The key encoders of one field: character packings, postal codes, numeric
// texts, numbers and two soundex codes (interfaces: KeyEncoder.h).
//
// Stored parameters after the class GUID and vluint7 L:
//   UintEncoder, PostCodeEncoder, StrSimpleEncoder, StrSoundexEncoder:
//     field GUID, L = 16
//   CharCodeEncoder: field GUID, vluint7 N, L = groups7(N) + 16
//   SlEncoder: field GUID, vluint7 B, vluint15 U,
//     L = groups7(mask) + 2 * groups15(U) + 16
//   SlvEncoder: field GUID, vluint15 U, L = 2 * groups15(U) + 16
//   StrSoundexIIEncoder: vluint7 n, n characters of the variant, field GUID,
//     L = n + 8 * groups7(n) + 16
// Every key is cut to the key width (KeyMask), on the writing and the
// searching side alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/KeyEncoder.h"

namespace kvo2x0ixx {

// Numbers as keys: integers widened with their sign, floating-point values
// and numeric texts rounded; checked against the key width.
class UintEncoder final : public IEncoder {
public:
    static const GUID kClassId;
    UintEncoder() : IEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    std::uint32_t GetFlags() override;
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;
};

// The low bytes of the first N characters of a text, first most significant.
class CharCodeEncoder final : public IEncoder {
public:
    static const GUID kClassId;
    CharCodeEncoder() : IEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;
    bool SetFlags(std::uint32_t flags) override;
    void GetParameterText(decore::str_t* out) override;

private:
    void CheckCount() const;
    std::int32_t m_count = 0;
};

// Packs the low 4 bits of each character: key = (key << B) + bits, stopping
// after the character that takes the key above the upper limit U.
class SlEncoder : public IEncoder {
public:
    static const GUID kClassId;
    SlEncoder() : IEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;
    bool SetFlags(std::uint32_t flags) override;
    void GetParameterText(decore::str_t* out) override;

protected:
    SlEncoder(const GUID& id, const char* name) : IEncoder(id), m_name(name) {}
    // Reads U from the start of the text and checks it against the mask.
    void ParseLimit(const std::string& text);
    int Pack(const decore::str_t& text, int bits, std::uint64_t* key);
    const char* m_name = "SlEncoder";
    std::int32_t m_bits = 0;
    std::uint64_t m_limit = 0;
};

// SlEncoder with the bits per character chosen by the text length.
class SlvEncoder final : public SlEncoder {
public:
    static const GUID kClassId;
    SlvEncoder() : SlEncoder(kClassId, "SlvEncoder") {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;
    void GetParameterText(decore::str_t* out) override;
};

// Up to 5 characters: a digit adds 4 bits, any other character 8.
class PostCodeEncoder final : public IEncoder {
public:
    static const GUID kClassId;
    PostCodeEncoder() : IEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;
    bool SetFlags(std::uint32_t flags) override;
};

// A numeric text read as a decimal integer.
class StrSimpleEncoder : public IEncoder {
public:
    static const GUID kClassId;
    StrSimpleEncoder() : IEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    std::uint32_t GetFlags() override { return 0x02; }
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;

protected:
    explicit StrSimpleEncoder(const GUID& id) : IEncoder(id) {}
    // The outcome of body on the one text value, or the outcome without one;
    // a value of another kind raises wrongKind, and exceptions become
    // kReadFailed with their message.
    template <class Body>
    int WithText(const decore::gis_variant_t* values, int count, decore::str_t* error, const char* wrongKind,
                 Body&& body);
};

// The 16-bit (width 0x00) or 32-bit (0x04) soundex code of a text.
class StrSoundexEncoder final : public StrSimpleEncoder {
public:
    static const GUID kClassId;
    StrSoundexEncoder() : StrSimpleEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    std::uint32_t GetFlags() override { return 0; }
};

// The extended soundex key of a text under a variant ("CENSUS-16", ...).
class StrSoundexIIEncoder final : public StrSimpleEncoder {
public:
    static const GUID kClassId;
    StrSoundexIIEncoder() : StrSimpleEncoder(kClassId) {}
    int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) override;
    std::uint32_t GetFlags() override { return 0; }
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters,
               const std::vector<FieldDescription>& fields) override;
    void GetParameterText(decore::str_t* out) override { *out = m_variant.c_str(); }

private:
    std::string m_variant;
};

// 16-bit form: bit 15 first character not a letter, bits 14-10 its code,
// three 3-bit digit codes at bits 9-1; 32-bit form: bit 31, bits 30-26,
// seven digit codes at bits 25-5. An empty text gives 0.
std::uint32_t SoundexCode(const std::string& text, bool wide);

// The text content of a parameter document that is one element (for
// example <params>4;99999</params>); false when it is not such a document.
bool ParameterElementText(const decore::str_t& document, std::string* text);

}  // namespace kvo2x0ixx
