// Key encoder and cracker interfaces: an encoder turns the values of one
// record into a 64-bit key; a cracker splits the key into a high key (the
// block of the index file) and a low key (looked up inside the block). Both
// are chosen by class GUID and stored in the index Header:
//   | class GUID (16) | vluint7 L | L bytes of parameters |
//   DivCracker: vluint15 divisor, L = 2 * groups15(divisor)
// FILE FORMAT: the class GUIDs of the encoders and the cracker are stored in
// index files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/ixx/IxxStream.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/core/text/str_t.h"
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

// Class GUID of the formula encoder (keys computed by a formula program).
extern const GUID kFormulaEncoderId;

// Reads a decimal number as strtoll does from the start of the text (white
// space skipped, stops at the first non-digit); false when no digit is read.
bool LeadingNumber(const std::string& text, std::int64_t* value);
// The text as 8-bit characters; empty for an empty text.
std::string Narrow(const decore::str_t& s);

// New objects with one reference, not ready; null for an unknown GUID. The
// encoder's code page is codePage, or kDefaultCodePage when it is 0.
IEncoder* CreateKeyEncoder(const GUID& classId, std::uint32_t codePage);
ICracker* CreateKeyCracker(const GUID& classId);

}  // namespace kvo2x0ixx
