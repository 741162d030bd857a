// The formula compiler of attribute indexes: the standard built-ins plus the
// index key functions (group 5), and record fields read by name ("Name" in
// double quotes) from the record the formula encoder points it at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Bixx/encoders/KeyEncoder.h"
#include "engine/Bixx/values/TypedValue.h"
#include "engine/Bixx/vexlan/VxlStdComp.h"

// The values of the current record.
class IRecordSlice {
public:
    virtual ~IRecordSlice() = default;
    // Fills *out with the value of field `index`; nothing beyond the record.
    virtual bool GetValue(int index, decore::gis_variant_t* out) = 0;
};

class CIxxPreCompiler : public TTVxlStdComp {
public:
    int Initialize() override;
};

class CIxxCompiler : public CIxxPreCompiler {
public:
    struct Field {
        int index = 0;
        std::u16string name;
        bool used = false;
        int type = 0;
        GUID id{};
    };

    // The field table, in descriptor order; clears the error code.
    void SetFields(const std::vector<kvo2x0ixx::FieldDescription>& fields, std::uint32_t codePage);
    void SetRecord(IRecordSlice* record) { m_record = record; }
    // Field types 1, 2: integer (from a 16- or 32-bit value); 5 real (single
    // float); 6 real (double); 7 string; an empty value null; other types
    // none (14). An unknown name (case-sensitive): 1. A value of another kind
    // than its field's type raises decore::Exception out of Run.
    int GetFieldValue(const char16_t* name) override;

    const std::vector<Field>& Fields() const noexcept { return m_fields; }
    const std::u16string& MissingField() const noexcept { return m_missing; }
    std::uint32_t CodePage() const noexcept { return m_codePage; }

private:
    std::vector<Field> m_fields;
    IRecordSlice* m_record = nullptr;
    std::u16string m_missing;
    std::uint32_t m_codePage = 0;
};

namespace vxl {

// The key functions' building blocks, shared with the tests.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t n);  // CRC-32/BZIP2
std::uint64_t Crc64(const std::uint8_t* bytes, std::size_t n);
bool Like(const std::u16string& text, const std::u16string& pattern, char16_t escape);
bool IsEqualUncertain(const std::u16string& a, const std::u16string& b, std::uint32_t threshold);
std::int64_t HouseBucket(std::int64_t n);

}  // namespace vxl
