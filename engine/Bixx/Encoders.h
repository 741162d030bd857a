// Key encoders and crackers: an encoder turns the values of one record into
// a 64-bit key; a cracker splits the key into a high key (the block of the
// index file) and a low key (looked up inside the block).
//
// Stored block of an encoder or cracker in the index Header:
//   | class GUID (16) | vluint7 L | L bytes of parameters |
//   DivCracker: vluint15 divisor, L = 2 * groups15(divisor)
//   UintEncoder: field GUID, L = 16
//   CharCodeEncoder: field GUID, vluint7 N, L = groups7(N) + 16
// FILE FORMAT: the class GUIDs below are stored in index files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/IxxStream.h"
#include "engine/Bixx/TypedValue.h"
#include "engine/core/str_t.h"
#include "engine/table/PortableFileReader.h"
#include "platform/win32/types.h"

namespace kvo2x0ixx {

// Encoder outcomes.
enum EncodeOutcome : int {
    kKey = 0,          // a key was produced
    kKeyAndMore = 1,   // a key, and more follow for the same values
    kNoKey = 2,        // null value, null or empty result
    kNotKeyable = 3,   // the error text says why
    kNotReady = 5,
    kReadFailed = 6,   // the error text holds the exception's message
    kProgramStop = 7,
};

// Code-page identifier used when none is given.
constexpr std::uint32_t kDefaultCodePage = 0x04E40409;

struct FieldDescription {
    GUID id{};
    decore::str_t name;
    int kind = 0;  // text fields: 7
};

// Key mask of the key-width bits (index flags & 0x0C): 16, 32 or 64 bits.
std::uint64_t KeyMask(std::uint32_t widthBits);

class IEncoder {
public:
    virtual ~IEncoder() = default;
    long AddRef() { return ++m_refs; }
    long Release();

    virtual int Encode(const decore::gis_variant_t* values, int count, std::uint64_t* key, decore::str_t* error) = 0;
    // Index flag bits the encoder adds.
    virtual std::uint32_t GetFlags() { return 0; }
    virtual void GetFieldId(GUID* out) { *out = m_fieldId; }
    virtual void Write(CIxxOutput* out) = 0;
    virtual void Read(kvodb_utils::CPortableFileReader* in) = 0;
    // Configures a new encoder; false when the description does not fit.
    virtual bool Setup(std::uint32_t flags, const decore::str_t& parameters,
                       const std::vector<FieldDescription>& fields) = 0;
    // Configures the key width of an encoder read from a file; ready.
    virtual bool SetFlags(std::uint32_t flags);
    virtual void GetParameterText(decore::str_t* out) { *out = decore::str_t(); }

    const GUID& GetClassId() const noexcept { return m_classId; }
    void SetCodePage(std::uint32_t id) { m_codePage = id == 0 ? kDefaultCodePage : id; }
    std::uint32_t CodePage() const noexcept { return m_codePage; }
    bool Ready() const noexcept { return m_ready; }

protected:
    explicit IEncoder(const GUID& classId) : m_classId(classId) {}
    // Takes the one field of a single-field encoder; false for another count.
    bool TakeField(const std::vector<FieldDescription>& fields);
    int Done(int outcome) { return m_last = outcome; }

    GUID m_classId;
    GUID m_fieldId{};
    decore::str_t m_fieldName;
    int m_fieldKind = 0;
    std::uint32_t m_codePage = kDefaultCodePage;
    std::uint32_t m_width = 0;
    std::uint64_t m_mask = 0xFFFF;
    bool m_ready = false;
    int m_last = 0;

private:
    long m_refs = 1;
};

class ICracker {
public:
    virtual ~ICracker() = default;
    long AddRef() { return ++m_refs; }
    long Release();
    virtual bool Setup(std::uint32_t flags, const decore::str_t& parameters) = 0;
    virtual bool SetFlags(std::uint32_t flags) = 0;
    virtual void Crack(std::uint64_t key, std::uint64_t* high, std::uint64_t* low) = 0;
    virtual void Write(CIxxOutput* out) = 0;
    virtual void Read(kvodb_utils::CPortableFileReader* in) = 0;
    virtual void GetParameterText(decore::str_t* out) = 0;
    virtual const GUID& GetClassId() const = 0;

private:
    long m_refs = 1;
};

// high = key / divisor, low = key mod divisor (unsigned).
class DivCracker final : public ICracker {
public:
    static const GUID kClassId;
    bool Setup(std::uint32_t flags, const decore::str_t& parameters) override;
    bool SetFlags(std::uint32_t flags) override;
    void Crack(std::uint64_t key, std::uint64_t* high, std::uint64_t* low) override;
    void Write(CIxxOutput* out) override;
    void Read(kvodb_utils::CPortableFileReader* in) override;
    void GetParameterText(decore::str_t* out) override;
    const GUID& GetClassId() const override { return kClassId; }
    std::uint64_t Divisor() const noexcept { return m_divisor; }

private:
    bool m_ready = false;
    std::uint32_t m_width = 0;
    std::uint64_t m_divisor = 0;
};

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
    // The one text value, or an outcome other than kKey.
    int TextOf(const decore::gis_variant_t* values, int count, const decore::str_t** text, decore::str_t* error,
               const char* wrongKind);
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

// New objects with one reference, not ready; null for an unknown GUID.
IEncoder* CreateKeyEncoder(const GUID& classId, std::uint32_t codePage);
ICracker* CreateKeyCracker(const GUID& classId);

}  // namespace kvo2x0ixx
