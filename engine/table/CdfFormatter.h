// The formatter class behind ICdfFormatter9x0: one class for every logical
// type, its family and variant taken from the type's row. The common parts
// (settings, specInfo, compatibility) are in Formatters.cpp, the conversions
// of each family in a file of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/RefCounted.h"
#include "engine/core/text/str_t.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/Formatters.h"

namespace kvodb_utils {
namespace formatters {

using Family = FormatterFamily;
using Variant = FormatterVariant;
using TypeRow = LogicalTypeInfo;

// Geometry kind (50..54) of a shape type; 0 for none.
std::uint32_t GeometryKindOf(std::uint32_t shapeType);
bool ShapeTypeHasZ(std::uint32_t t);
bool ShapeTypeHasM(std::uint32_t t);

// The bytes of row r of a text block (kind 7: a CDecodedBytesRecord per
// row, the texts behind them in the same value block). False for a null row
// (length 0) or a record that points outside the block.
bool TextRecord(const CDecodedBlock* in, int r, const BYTE** text, int* bytes);

class CdfFormatter : public decore::CRefCounted<ICdfFormatter9x0> {
public:
    CdfFormatter(const TypeRow& row, int version, int codePage) : m_row(row), m_version(version), m_codePage(codePage) {
        if (row.family == Family::Shape) {
            m_flags = 2;
            m_shape.is64 = row.variant == Variant::Shape64 ? 1 : 0;
        }
    }

    int GetType() override {
        if (m_row.family == Family::Guid && (m_flags & 0x10)) return kFieldGlobalId;
        return m_row.fieldType;
    }
    int GetFlags() override { return m_flags; }
    void SetBinding(bool flag, int offset, const GUID& physical, int maxLength) override {
        m_flags = flag ? m_flags | 4 : m_flags & ~4;
        m_offset = offset;
        if (offset != 0) m_flags |= 1;
        m_physical = physical;
        m_maxLength = maxLength;
    }
    void SetNullValue(int low, int high) override {
        if ((m_row.family == Family::Integer || m_row.family == Family::StrInteger) && !IsV9()) {
            m_nullInt = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
                                                  static_cast<std::uint32_t>(low));
            m_flags |= 4;
        }
    }
    void SetDoubleSetting(int value) override {
        if (IsDoubleFamily()) m_doubleSetting = value;
    }
    void SetNullValue(double value) override {
        if (IsDoubleFamily() && !IsV9()) {
            m_nullDouble = value;
            m_flags |= 4;
        }
    }
    void SetTimeSetting(bool on) override {
        if (m_row.family == Family::Time) m_flags = on ? m_flags | 0x20 : m_flags & ~0x20;
    }
    void SetTextSettings(const CTextSettings& s) override {
        if (m_row.family != Family::String) return;
        m_text = s;
        if (s.codePage != 0 && s.codePage != m_codePage) m_flags |= 8;
        if (s.maxSize > 0) m_flags |= 0x20;
        if (s.hasNullValue && !IsV9()) m_flags |= 4;
        m_flags = (m_flags & ~(0x700 | 0x3000)) | ((s.caseMode & 7) << 8) | ((s.justification & 3) << 12);
    }
    bool GetTextSettings(CTextSettings* s) override {
        if (m_row.family != Family::String || !s) return false;
        *s = m_text;
        return true;
    }
    void SetShapeSettings(const CShapeSettings& s) override {
        if (m_row.family != Family::Shape) return;
        const std::int32_t is64 = m_shape.is64;
        m_shape = s;
        m_shape.is64 = is64;
        m_flags |= 0x10;
    }
    bool GetShapeSettings(CShapeSettings* s) override {
        if (m_row.family != Family::Shape || !s) return false;
        *s = m_shape;
        return true;
    }
    void SetRasterSettings(const CRasterSettings& s) override {
        if (m_row.family != Family::Raster) return;
        m_raster = s;
        if (s.codePage != 0) m_codePage = s.codePage;
    }
    bool GetRasterSettings(CRasterSettings* s) override {
        if (m_row.family != Family::Raster || !s) return false;
        *s = m_raster;
        return true;
    }
    void GetColumnInfo(CColumnInfo* info) override;
    const GUID* GetPhysicalField() override { return &m_physical; }
    bool Format(CDecodedBlock* in, CDecodedBlock* out) override;
    bool Format2(CDecodedBlock*, CDecodedBlock*) override { return false; }
    int IsCompatible(ICdfFormatter9x0* other) override;
    const WCHAR* GetReason() override { return m_reason.w_str(); }
    int Merge(ICdfFormatter9x0* other) override;
    void ClearValue(CTypedValue* value) override {
        if (value) *value = CTypedValue{};
    }
    const GUID* GetLogicalType() override { return &m_row.guid; }
    void SetName(const BYTE* bytes, int length) override {
        m_name.assign(bytes, bytes + std::max(0, length));
    }
    int GetRecordSize() override { return static_cast<int>(m_name.size()) + GetSpecInfoSize(); }
    void WriteRecord(CLogicalRecord* record, BYTE* buffer) override {
        if (!m_name.empty()) std::memcpy(buffer, m_name.data(), m_name.size());
        WriteSpecInfo(buffer + m_name.size());
        record->nameLength = static_cast<int>(m_name.size());
        record->name = buffer;
        record->logicalType = m_row.guid;
        record->specInfoSize = GetSpecInfoSize();
        record->specInfo = buffer + m_name.size();
    }
    void SetCodePage(int id) override;
    int GetSpecInfoSize() override {
        std::vector<BYTE> tmp(4096 + m_raster.block.GetSize() + 8u * static_cast<std::size_t>(m_raster.text.length()));
        return static_cast<int>(WriteSpec(tmp.data()) - tmp.data());
    }
    void WriteSpecInfo(BYTE* buffer) override { WriteSpec(buffer); }
    int Bind(const BYTE** cursor, std::uint32_t* remaining, const GUID* physical) override;
    void SetFamilyFlag(bool on) override {
        if (m_row.family == Family::Guid) m_flags = on ? m_flags | 0x10 : m_flags & ~0x10;
    }

    // Whether the binding offset and the bytes read there fit in a row of a
    // decoded block of valueKind with stride bytes a row.
    bool BindingFits(int valueKind, int stride) const {
        const int width = ReadWidth(valueKind);
        return width == 0 || (m_offset >= 0 && width <= stride && m_offset <= stride - width);
    }

private:
    // Bytes of a row read from the binding offset on (0: the family reads
    // no offset).
    int ReadWidth(int valueKind) const {
        switch (m_row.family) {
            case Family::Integer: return m_row.variant == Variant::I64 ? 8 : 4;
            case Family::Double: return 8;
            case Family::Time: return 12;
            case Family::StrInteger:
            case Family::StrDouble:
            case Family::Guid: return 1;
            case Family::String: return valueKind == 3 || valueKind == 6 ? 8 : valueKind == 7 ? 1 : 4;
            case Family::Blob:
            case Family::Shape:
            case Family::Raster: return 0;
        }
        return 0;
    }
    bool IsV9() const { return m_version > 0x8FF; }
    bool IsDoubleFamily() const { return m_row.family == Family::Double || m_row.family == Family::StrDouble; }
    bool IsIntegerFamily() const { return m_row.family == Family::Integer || m_row.family == Family::StrInteger; }
    bool HasZ() const { return IsV9() && (m_flags & 0x10) && ShapeTypeHasZ(m_shape.shapeType); }
    bool HasM() const { return IsV9() && (m_flags & 0x10) && ShapeTypeHasM(m_shape.shapeType); }
    int TextCodePage() const { return (m_flags & 8) && m_text.codePage ? m_text.codePage : m_codePage; }
    int CharWidth(int cp) const {
        if (cp == 0) decore::ThrowMessage(DECORE_HERE("Formatter"), "codePage is undefined");
        return std::max(1, CodePageCharWidth(static_cast<std::uint32_t>(cp)));
    }
    BYTE* WriteSpec(BYTE* p);
    // Wide text of a kind-7 row slot appended to out; false when the row
    // holds no text.
    bool AppendRowText(const BYTE* slot, int slotBytes, std::u16string& out);
    // Narrow text of a row for the parsing families.
    bool RowNarrow(const BYTE* slot, int slotBytes, std::string* out);
    // One file a family: ShapeFormats.cpp, StringFormats.cpp, NumberFormats.cpp.
    bool FormatShapes(CDecodedBlock* in, CDecodedBlock* out);
    // Grid integers of points from..to-1 to coordinates, in place.
    template <bool Wide>
    void GridToCoordinates(BYTE* pts, int from, int to, double g) const;
    bool FormatStrings(CDecodedBlock* in, CDecodedBlock* out);
    bool FormatFixed(CDecodedBlock* in, CDecodedBlock* out);
    template <class One>
    bool ConvertFixed(CDecodedBlock* in, CDecodedBlock* out, int outWidth, int nullStep, One&& one);
    template <class One>
    bool ConvertTexts(CDecodedBlock* in, CDecodedBlock* out, int outWidth, One&& one);
    void Refuse(const char* reason) { m_reason = reason; }

    const TypeRow& m_row;
    int m_version;
    int m_codePage;
    GUID m_physical{};
    int m_flags = 0;
    int m_offset = 0;
    int m_maxLength = 0;
    std::vector<BYTE> m_name;
    std::int64_t m_nullInt = 0;
    double m_nullDouble = 0.0;
    int m_doubleSetting = 0;
    CTextSettings m_text;
    CShapeSettings m_shape;
    CRasterSettings m_raster;
    decore::str_t m_reason;
    std::vector<int> m_curveStarts;  // of the shape being formatted
    // The texts of the block being formatted, one after another, and each
    // row's start and length in them (kept between blocks).
    std::u16string m_rowTexts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_rowSpans;
    std::vector<const BYTE*> m_rowSources;  // copied straight: each row's text in the decoded block
    std::vector<BYTE> m_rowNulls;
};

}  // namespace formatters
}  // namespace kvodb_utils
