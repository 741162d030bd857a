#include "engine/table/Formatters.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/Decompressor/lineCompr.h"
#include "engine/core/Guid.h"
#include "engine/core/RefCounted.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/PortableFileReader.h"

namespace kvodb_utils {
namespace {

using Family = FormatterFamily;
using Variant = FormatterVariant;
using TypeRow = LogicalTypeInfo;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

void PutGuid(BYTE*& p, const GUID& g) {
    WriteGuidLE(g, p);
    p += 16;
}
void PutV7(BYTE*& p, std::uint64_t v) { p += decore::PutVluint7(v, p); }
void PutU32(BYTE*& p, std::uint32_t v) {
    decore::StoreUInt32(p, v);
    p += 4;
}
void PutU64(BYTE*& p, std::uint64_t v) {
    decore::StoreUInt64(p, v);
    p += 8;
}
void PutDouble(BYTE*& p, double d) {
    decore::StoreDouble(p, d);
    p += 8;
}

// Bounded cursor over specInfo bytes.
struct SpecReader : decore::CByteReader {
    SpecReader(const BYTE* p, std::uint32_t left) : CByteReader(p, left, "readVluint7: end of file") {}
    double Dbl() { return Double(); }
};

std::uint32_t GeometryKindOf(std::uint32_t shapeType) {
    if (shapeType == 0) return 0;
    if (!decore::IsBasicType(shapeType)) return shapeType & 0xFF;
    switch (shapeType) {
        case 1: case 9: case 11: case 21: return decore::kGeometryPoint;
        case 8: case 18: case 20: case 28: return decore::kGeometryMultipoint;
        case 3: case 10: case 13: case 23: return decore::kGeometryPolyline;
        case 5: case 15: case 19: case 25: return decore::kGeometryPolygon;
        case 31: case 32: return decore::kGeometryMultipatch;
        default: return 0;
    }
}

bool ShapeTypeHasZ(std::uint32_t t) {
    if (decore::IsBasicType(t)) return t == 9 || t == 10 || t == 11 || t == 13 || t == 15 || t == 18 || t == 19 || t == 20 || t == 32;
    return (t & decore::shp_t::kZ) != 0;
}
bool ShapeTypeHasM(std::uint32_t t) {
    if (decore::IsBasicType(t)) return t == 11 || t == 13 || t == 15 || t == 18 || t == 21 || t == 23 || t == 25 || t == 28 || t == 31 || t == 32;
    return (t & decore::shp_t::kM) != 0;
}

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
        std::memcpy(buffer, m_name.data(), m_name.size());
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
    // Wide text of a kind-7 row slot; false when the row holds no text.
    bool RowText(const BYTE* slot, int slotBytes, std::u16string* out);
    // Narrow text of a row for the parsing families.
    bool RowNarrow(const BYTE* slot, int slotBytes, std::string* out);
    bool FormatShapes(CDecodedBlock* in, CDecodedBlock* out);
    bool FormatStrings(CDecodedBlock* in, CDecodedBlock* out);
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
};

BYTE* CdfFormatter::WriteSpec(BYTE* p) {
    int flags = m_flags;
    const Family f = m_row.family;
    // These families store no offset: their flags go out without bit 0 so
    // that a reader does not look for one.
    if (f == Family::Time || f == Family::Shape || f == Family::Raster) flags &= ~1;
    if (f == Family::Blob) {
        flags &= 4;
        m_flags &= 4;
    }
    if (f == Family::Shape && HasZ()) {
        flags |= 0x20;
        m_flags |= 0x20;
    }
    PutV7(p, static_cast<std::uint32_t>(flags));
    PutGuid(p, m_physical);
    if (flags & 1) PutV7(p, static_cast<std::uint32_t>(m_offset));
    switch (f) {
        case Family::Integer:
        case Family::StrInteger:
            if (!IsV9() && (flags & 4)) {
                if (m_row.fieldType == kFieldInt64) PutU64(p, static_cast<std::uint64_t>(m_nullInt));
                else PutU32(p, static_cast<std::uint32_t>(m_nullInt));
            }
            PutV7(p, static_cast<std::uint32_t>(m_maxLength));
            break;
        case Family::Time: PutV7(p, static_cast<std::uint32_t>(m_maxLength)); break;
        case Family::Guid:
        case Family::Blob: break;
        case Family::Double:
        case Family::StrDouble:
            if (!IsV9() && (flags & 4)) PutDouble(p, m_nullDouble);
            PutV7(p, static_cast<std::uint32_t>(m_maxLength));
            PutV7(p, static_cast<std::uint32_t>(m_doubleSetting));
            break;
        case Family::String:
            if (flags & 8) PutV7(p, static_cast<std::uint32_t>(m_text.codePage));
            if (flags & 0x20) PutV7(p, static_cast<std::uint32_t>(m_text.maxSize));
            if (!IsV9() && (flags & 4)) PutV7(p, m_text.nullValue);
            if (flags & 0x3000) {
                PutV7(p, m_text.before);
                PutV7(p, m_text.after);
            }
            PutV7(p, static_cast<std::uint32_t>(m_maxLength));
            break;
        case Family::Shape: {
            if (flags & 0x10) PutV7(p, IsV9() ? m_shape.shapeType : GeometryKindOf(m_shape.shapeType));
            PutV7(p, m_shape.count1);
            PutV7(p, m_shape.count2);
            PutDouble(p, m_shape.value3);
            PutDouble(p, m_shape.gridSize);
            PutDouble(p, m_shape.xShift);
            PutDouble(p, m_shape.yShift);
            for (std::int64_t v : {m_shape.xmin, m_shape.ymin, m_shape.xmax, m_shape.ymax}) {
                if (m_shape.is64) PutU64(p, static_cast<std::uint64_t>(v));
                else PutU32(p, static_cast<std::uint32_t>(v));
            }
            if (HasZ()) {
                PutDouble(p, m_shape.gridSizeZ);
                PutDouble(p, m_shape.zShift);
                PutU64(p, static_cast<std::uint64_t>(m_shape.zmin));
                PutU64(p, static_cast<std::uint64_t>(m_shape.zmax));
            }
            if (HasM()) {
                PutDouble(p, m_shape.mmin);
                PutDouble(p, m_shape.mmax);
            }
            break;
        }
        case Family::Raster: {
            PutV7(p, static_cast<std::uint32_t>(m_maxLength));
            PutV7(p, static_cast<std::uint32_t>(m_raster.kind));
            const int n = m_raster.text.length();
            PutV7(p, static_cast<std::uint32_t>(n));
            if (n > 0) {
                const int w = CharWidth(m_codePage);
                std::vector<BYTE> tmp(static_cast<std::size_t>(n) * 6 + 8);
                const int got = CodePageFromWide(m_raster.text.w_str(), static_cast<std::uint32_t>(m_codePage), tmp.data(),
                                                 static_cast<int>(tmp.size()));
                if (got != n * w) {
                    char msg[96];
                    std::snprintf(msg, sizeof msg, "string conversion failed (%d byte(s) instead of %d)", got, n * w);
                    decore::ThrowMessage(DECORE_HERE("Formatter"), msg);
                }
                std::memcpy(p, tmp.data(), static_cast<std::size_t>(got));
                p += got;
            }
            const std::uint32_t m = m_raster.block.GetSize();
            PutV7(p, m);
            if (m) {
                std::memcpy(p, m_raster.block.GetData(), m);
                p += m;
            }
            break;
        }
    }
    return p;
}

int CdfFormatter::Bind(const BYTE** cursor, std::uint32_t* remaining, const GUID* physical) {
    SpecReader r{*cursor, *remaining};
    m_flags = static_cast<int>(r.V7());
    m_physical = r.Guid();
    if (physical) m_physical = *physical;
    m_offset = (m_flags & 1) ? static_cast<int>(r.V7()) : 0;
    int result = 0;
    switch (m_row.family) {
        case Family::Integer:
        case Family::StrInteger:
            if (!IsV9() && (m_flags & 4)) m_nullInt = m_row.fieldType == kFieldInt64 ? static_cast<std::int64_t>(r.U64()) : static_cast<std::int32_t>(r.U32());
            m_maxLength = static_cast<int>(r.V7());
            break;
        case Family::Time: m_maxLength = static_cast<int>(r.V7()); break;
        case Family::Guid:
        case Family::Blob: break;
        case Family::Double:
        case Family::StrDouble:
            if (!IsV9() && (m_flags & 4)) m_nullDouble = r.Dbl();
            m_maxLength = static_cast<int>(r.V7());
            m_doubleSetting = static_cast<int>(r.V7());
            break;
        case Family::String:
            m_text = CTextSettings{};
            if (m_flags & 8) m_text.codePage = static_cast<int>(r.V7());
            if (m_flags & 0x20) m_text.maxSize = static_cast<int>(r.V7());
            if (!IsV9() && (m_flags & 4)) {
                m_text.nullValue = r.V7();
                m_text.hasNullValue = true;
                if (m_text.maxSize == 0) result = -1;
            }
            m_text.caseMode = (m_flags >> 8) & 7;
            m_text.justification = (m_flags >> 12) & 3;
            if (m_flags & 0x3000) {
                m_text.before = r.V7();
                m_text.after = r.V7();
            }
            m_maxLength = static_cast<int>(r.V7());
            break;
        case Family::Shape: {
            const std::int32_t is64 = m_shape.is64;
            m_shape = CShapeSettings{};
            m_shape.is64 = is64;
            if (m_flags & 0x10) m_shape.shapeType = static_cast<std::uint32_t>(r.V7());
            m_shape.count1 = static_cast<std::uint32_t>(r.V7());
            m_shape.count2 = static_cast<std::uint32_t>(r.V7());
            m_shape.value3 = r.Dbl();
            m_shape.gridSize = r.Dbl();
            m_shape.xShift = r.Dbl();
            m_shape.yShift = r.Dbl();
            std::int64_t* ext[] = {&m_shape.xmin, &m_shape.ymin, &m_shape.xmax, &m_shape.ymax};
            for (std::int64_t* v : ext) *v = is64 ? static_cast<std::int64_t>(r.U64()) : static_cast<std::int64_t>(r.U32());
            if (HasZ()) {
                m_shape.gridSizeZ = r.Dbl();
                m_shape.zShift = r.Dbl();
                if (m_flags & 0x20) {
                    m_shape.zmin = static_cast<std::int64_t>(r.U64());
                    m_shape.zmax = static_cast<std::int64_t>(r.U64());
                } else {
                    m_shape.zmin = r.U32();
                    m_shape.zmax = r.U32();
                }
            }
            if (HasM()) {
                m_shape.mmin = r.Dbl();
                m_shape.mmax = r.Dbl();
            }
            break;
        }
        case Family::Raster: {
            m_maxLength = static_cast<int>(r.V7());
            m_raster = CRasterSettings{};
            m_raster.kind = static_cast<int>(r.V7());
            const std::uint64_t n = r.V7();
            if (n > 0) {
                const int w = CharWidth(m_codePage);
                if (n > r.Left() / static_cast<std::uint32_t>(w)) throw "readVluint7: end of file";
                const int bytes = static_cast<int>(n) * w;
                std::vector<WCHAR> wide(static_cast<std::size_t>(bytes) + 2);
                CodePageToWide(r.Take(static_cast<std::uint32_t>(bytes)), static_cast<std::uint32_t>(m_codePage), wide.data(), bytes,
                               static_cast<int>(wide.size()));
                m_raster.text = wide.data();
            }
            const std::uint64_t m = r.V7();
            if (m > r.Left()) throw "readVluint7: end of file";
            m_raster.block = decore::block_t(r.Take(static_cast<std::uint32_t>(m)), static_cast<std::uint32_t>(m));
            break;
        }
    }
    *cursor = r.Position();
    *remaining = r.Left();
    return result;
}

void CdfFormatter::GetColumnInfo(CColumnInfo* info) {
    *info = CColumnInfo{};
    info->type = GetType();
    info->nullFlag = (m_flags & 4) ? 1 : 0;
    info->physical = m_physical;
    switch (m_row.family) {
        case Family::Integer:
        case Family::StrInteger:
            if (m_row.fieldType == kFieldOid) {
                info->nullFlag = 0;
                info->width = 4;
                break;
            }
            info->width = m_row.fieldType == kFieldInt16 ? 2 : m_row.fieldType == kFieldInt64 ? 8 : 4;
            info->maxLength = m_maxLength;
            if (m_flags & 4) {
                info->nullValue.kind = m_row.fieldType == kFieldInt64 ? 3 : 2;
                info->nullValue.i = m_row.fieldType == kFieldInt64 ? m_nullInt : static_cast<std::int32_t>(m_nullInt);
            }
            break;
        case Family::Double:
        case Family::StrDouble:
            info->width = m_row.fieldType == kFieldFixed ? 4 : 8;
            info->maxLength = m_maxLength;
            info->doubleSetting = m_doubleSetting;
            if (m_flags & 4) {
                info->nullValue.kind = 6;
                info->nullValue.d = m_nullDouble;
            }
            break;
        case Family::Time: info->width = 8; break;
        case Family::Guid: info->width = 16; break;
        case Family::String: info->width = m_maxLength; break;
        case Family::Shape: info->shapeKind = static_cast<int>(GeometryKindOf(m_shape.shapeType)); break;
        case Family::Raster:
            info->width = m_raster.kind == 1 ? 4 : m_maxLength;
            if (m_raster.kind == 1) info->maxLength = m_maxLength;
            break;
        case Family::Blob: break;
    }
}

void CdfFormatter::SetCodePage(int id) {
    if (!m_name.empty() && m_codePage != 0 && id != 0 && id != m_codePage) {
        std::vector<WCHAR> wide(m_name.size() + 2);
        CodePageToWide(m_name.data(), static_cast<std::uint32_t>(m_codePage), wide.data(), static_cast<int>(m_name.size()),
                       static_cast<int>(wide.size()));
        std::vector<BYTE> bytes(m_name.size() * 6 + 8);
        const int n = CodePageFromWide(wide.data(), static_cast<std::uint32_t>(id), bytes.data(), static_cast<int>(bytes.size()));
        m_name.assign(bytes.begin(), bytes.begin() + std::max(0, n));
    }
    if (m_row.family == Family::String && m_text.codePage != 0 && m_text.codePage != id) m_flags |= 8;
    m_codePage = id;
}

bool CdfFormatter::RowText(const BYTE* slot, int slotBytes, std::u16string* out) {
    const int cp = TextCodePage();
    const int w = CharWidth(cp);
    const int bytes = CodePageTextBytes(slot, static_cast<std::uint32_t>(cp), slotBytes);
    if (bytes < w && slotBytes > 0 && bytes == 0) {
        out->clear();
        return true;  // empty text
    }
    std::vector<WCHAR> wide(static_cast<std::size_t>(bytes) + 2);
    const int got = CodePageToWide(slot, static_cast<std::uint32_t>(cp), wide.data(), bytes, static_cast<int>(wide.size()));
    out->assign(wide.data(), static_cast<std::size_t>(std::max(0, got / 2 - 1)));
    return true;
}

bool CdfFormatter::RowNarrow(const BYTE* slot, int slotBytes, std::string* out) {
    const int cp = m_codePage;
    const int w = CharWidth(cp);
    int limit = slotBytes;
    if (m_maxLength > 0 && w == 1) limit = std::min(limit, m_maxLength);
    const int bytes = CodePageTextBytes(slot, static_cast<std::uint32_t>(cp), limit);
    if (bytes == 0) return false;
    if (w == 1 && cp != static_cast<int>(kCodePageUtf8) && cp != static_cast<int>(kCodePageUtf7)) {
        out->assign(reinterpret_cast<const char*>(slot), static_cast<std::size_t>(bytes));
        return true;
    }
    std::vector<WCHAR> wide(static_cast<std::size_t>(bytes) + 2);
    CodePageToWide(slot, static_cast<std::uint32_t>(cp), wide.data(), bytes, static_cast<int>(wide.size()));
    std::vector<char> narrow(static_cast<std::size_t>(bytes) + 2);
    const int n = CodePageFromWide(wide.data(), 437, narrow.data(), static_cast<int>(narrow.size()));
    if (n <= 0) return false;
    out->assign(narrow.data(), static_cast<std::size_t>(n));
    return true;
}

// The bytes of row r of a text block (kind 7: a CDecodedBytesRecord per
// row, the texts behind them in the same value block). False for a null row
// (length 0) or a record that points outside the block.
bool TextRecord(const CDecodedBlock* in, int r, const BYTE** text, int* bytes) {
    const BYTE* base = in->values.GetData();
    const std::size_t size = in->values.GetSize();
    const std::size_t at = static_cast<std::size_t>(r) * sizeof(CDecodedBytesRecord);
    if (!base || at + sizeof(CDecodedBytesRecord) > size) return false;
    CDecodedBytesRecord rec;
    std::memcpy(&rec, base + at, sizeof rec);
    if (rec.length <= 0 || !rec.data || rec.data < base || rec.data > base + size ||
        static_cast<std::size_t>(rec.length) > static_cast<std::size_t>(base + size - rec.data))
        return false;
    *text = rec.data;
    *bytes = rec.length;
    return true;
}

void ApplyCase(std::u16string& s, int mode) {
    auto up = [](char16_t c) -> char16_t { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; };
    auto low = [](char16_t c) -> char16_t { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    bool start = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        switch (mode) {
            case 1: s[i] = up(s[i]); break;
            case 2: s[i] = low(s[i]); break;
            case 3: s[i] = i == 0 ? up(s[i]) : low(s[i]); break;
            case 4:
                s[i] = start ? up(s[i]) : low(s[i]);
                start = s[i] == u' ';
                break;
            default: return;
        }
    }
}

bool CdfFormatter::FormatStrings(CDecodedBlock* in, CDecodedBlock* out) {
    const int rows = in->rowCount;
    const BYTE* src = in->values.GetData();
    const int stride = in->stride;
    const bool records = in->valueKind == 7;
    const bool nulls = (in->flags & kBlockHasNulls) != 0;
    const std::uint32_t valueBytes = static_cast<std::uint32_t>(rows) * static_cast<std::uint32_t>(stride);
    if (rows > 0 && (stride <= 0 || in->values.GetSize() < valueBytes + (nulls && !records ? static_cast<std::uint32_t>(rows) : 0u)))
        return false;
    // Justified texts are padded to the maximum length, but never past what
    // a stored text of the field holds (its maximum size in characters).
    const int just = (m_flags >> 12) & 3;
    std::size_t padTo = 0;
    if (just && m_maxLength > 0 && m_text.maxSize > 0)
        padTo = std::min(static_cast<std::size_t>(m_maxLength),
                         static_cast<std::size_t>(m_text.maxSize) / static_cast<std::size_t>(CharWidth(TextCodePage())));
    if (static_cast<std::uint64_t>(rows) * (padTo + 1) * 2 > 0x7FFFFFFFu) return false;
    std::vector<std::u16string> texts(static_cast<std::size_t>(rows));
    std::vector<BYTE> rowNull(static_cast<std::size_t>(rows), 0);
    std::size_t longest = 0;
    for (int r = 0; r < rows; ++r) {
        const BYTE* v = src + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + m_offset;
        int avail = stride - m_offset;
        if (avail <= 0) return false;
        if (records && !TextRecord(in, r, &v, &avail)) {
            rowNull[static_cast<std::size_t>(r)] = 1;
            continue;
        }
        if (!records && nulls) rowNull[static_cast<std::size_t>(r)] = src[valueBytes + static_cast<std::size_t>(r)];
        std::u16string& t = texts[static_cast<std::size_t>(r)];
        char buf[64];
        switch (in->valueKind) {
            case 2: case 12: case 13: {
                std::int32_t x;
                std::memcpy(&x, v, 4);
                std::snprintf(buf, sizeof buf, "%d", x);
                t.assign(buf, buf + std::strlen(buf));
                break;
            }
            case 3: {
                std::int64_t x;
                std::memcpy(&x, v, 8);
                std::snprintf(buf, sizeof buf, "%" PRId64, x);
                t.assign(buf, buf + std::strlen(buf));
                break;
            }
            case 6: {
                double x;
                std::memcpy(&x, v, 8);
                std::snprintf(buf, sizeof buf, "%lf", x);
                t.assign(buf, buf + std::strlen(buf));
                break;
            }
            default: RowText(v, avail, &t); break;
        }
        if (m_maxLength > 0 && t.size() > static_cast<std::size_t>(m_maxLength)) t.resize(static_cast<std::size_t>(m_maxLength));
        ApplyCase(t, (m_flags >> 8) & 7);
        if (t.size() < padTo) {
            const std::size_t pad = padTo - t.size();
            if (just & 1) t.insert(0, pad, static_cast<char16_t>(m_text.before));
            else t.append(pad, static_cast<char16_t>(m_text.after));
        }
        longest = std::max(longest, t.size());
    }
    const bool anyNull = std::find(rowNull.begin(), rowNull.end(), 1) != rowNull.end();
    const std::size_t slot = (longest + 1) * 2;
    const std::size_t total = slot * static_cast<std::size_t>(rows) + (anyNull ? static_cast<std::size_t>(rows) : 0);
    if (total > 0x7FFFFFFFu) return false;
    decore::block_t values(static_cast<std::uint32_t>(total));
    BYTE* d = total ? values.GetWritableData() : nullptr;
    if (d) std::memset(d, 0, total);
    for (int r = 0; r < rows; ++r)
        std::memcpy(d + slot * static_cast<std::size_t>(r), texts[static_cast<std::size_t>(r)].data(), texts[static_cast<std::size_t>(r)].size() * 2);
    if (anyNull) std::memcpy(d + slot * static_cast<std::size_t>(rows), rowNull.data(), static_cast<std::size_t>(rows));
    if (d) values.EndWrite();
    out->flags = anyNull ? out->flags | kBlockHasNulls : out->flags & ~kBlockHasNulls;
    out->values = values;
    out->stride = static_cast<std::int32_t>(slot);
    return true;
}

bool CdfFormatter::FormatShapes(CDecodedBlock* in, CDecodedBlock* out) {
    auto* store = dynamic_cast<CDecodedShapes*>(in->extraStore.get());
    if (in->rowCount > 0 && (!store || store->shapes.size() < static_cast<std::size_t>(in->rowCount))) return false;
    const bool nulls = (in->flags & kBlockHasNulls) != 0;
    const BYTE* nullBytes = in->values.GetData();
    if (nulls && in->values.GetSize() < static_cast<std::uint32_t>(in->rowCount)) return false;
    const long double s = 1.0L / static_cast<long double>(m_shape.gridSize);
    const long double sz = 1.0L / static_cast<long double>(m_shape.gridSizeZ);
    for (int r = 0; r < in->rowCount; ++r) {
        if (nulls && nullBytes[r]) continue;
        decore::shp_t& shape = store->shapes[static_cast<std::size_t>(r)];
        const int n = shape.GetPointCount();
        if (n <= 0 || shape.IsEmpty()) continue;
        // Curve endpoints travel as raw doubles: their points are left alone.
        std::vector<int> starts;
        const int curves = shape.HasCurves() ? shape.GetCurveCount() : 0;
        for (int k = 0; k < curves; ++k)
            if (const BYTE* c = std::as_const(shape).GetCurve(k)) starts.push_back(decore::LoadInt32(c));
        shape.GetWritableData();
        BYTE* pts = shape.GetPoints();
        if (!pts) continue;
        std::size_t next = 0;
        for (int i = 0; i < n; ++i) {
            if (next < starts.size() && i == starts[next]) {
                ++next;
                ++i;  // and the point after it
                continue;
            }
            BYTE* p = pts + static_cast<std::size_t>(i) * 16;
            // Empty points: a 32-bit slot holds kEmptyGrid32, which no grid
            // value can equal; a 64-bit slot holds -1, which a real grid
            // value of -1 shares (a limitation of the 64-bit kinds).
            std::int64_t gx, gy;
            bool empty;
            if (m_shape.is64) {
                gx = static_cast<std::int64_t>(decore::LoadUInt64(p));
                gy = static_cast<std::int64_t>(decore::LoadUInt64(p + 8));
                empty = gx == -1 || gy == -1;
            } else {
                empty = decore::LoadUInt64(p) == kEmptyGrid32 || decore::LoadUInt64(p + 8) == kEmptyGrid32;
                gx = decore::LoadInt32(p);
                gy = decore::LoadInt32(p + 8);
            }
            if (empty) {
                decore::StoreDouble(p, decore::EmptyValue);
                decore::StoreDouble(p + 8, decore::EmptyValue);
                continue;
            }
            decore::StoreDouble(p, static_cast<double>(static_cast<long double>(gx) / s + m_shape.xShift));
            decore::StoreDouble(p + 8, static_cast<double>(static_cast<long double>(gy) / s + m_shape.yShift));
        }
        if (shape.HasZ()) {
            BYTE* z = shape.GetZs();
            for (int i = 0; z && i < n; ++i) {
                const double v = decore::LoadDouble(z + 8 * i);
                if (v != v) continue;
                decore::StoreDouble(z + 8 * i, static_cast<double>(static_cast<long double>(v) / sz + m_shape.zShift));
            }
        }
        shape.CommitWrite();
    }
    out->extraStore = std::move(in->extraStore);
    out->values = in->values;
    out->stride = 0;
    in->values = decore::block_t();
    return true;
}

bool CdfFormatter::Format(CDecodedBlock* in, CDecodedBlock* out) {
    if (!in || !out) return false;
    const int k = in->valueKind;
    bool accepted = false;
    switch (m_row.family) {
        case Family::Integer: accepted = m_row.variant == Variant::I64 ? k == 3 : (k == 2 || k == 12 || k == 13); break;
        case Family::StrInteger:
        case Family::StrDouble:
        case Family::Guid: accepted = k == 7; break;
        case Family::Double: accepted = k == 6; break;
        case Family::String: accepted = k == 2 || k == 3 || k == 6 || k == 7 || k == 12 || k == 13; break;
        case Family::Blob: accepted = k == 11; break;
        case Family::Time: accepted = k == 9; break;
        case Family::Shape: accepted = k == 8; break;
        case Family::Raster: accepted = k == 1 || k == 2 || k == 7; break;
    }
    if (!accepted || in->rowCount < 0) return false;
    if (in->rowCount > 0 && !(in->flags & kBlockAllNull) && !BindingFits(k, in->stride)) return false;
    out->rowCount = in->rowCount;
    out->flags = in->flags;
    out->valueKind = GetType();
    if (in->flags & kBlockAllNull) {
        out->values = decore::block_t();
        out->stride = 0;
        return true;
    }
    const int rows = in->rowCount;
    const bool nulls = (in->flags & kBlockHasNulls) != 0;
    const BYTE* src = in->values.GetData();
    const std::size_t have = in->values.GetSize();

    // Fixed-width conversions: width of an input row and of an output value.
    auto convert = [&](int outWidth, int nullStep, auto&& one) -> bool {
        const int stride = in->stride;
        if (rows > 0 && (stride <= 0 || m_offset < 0)) return false;
        const std::size_t valueBytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride);
        const std::size_t nullBytes = nulls ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(nullStep) : 0;
        if (have < valueBytes + nullBytes) return false;
        const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(outWidth) + (nulls ? static_cast<std::size_t>(rows) : 0);
        decore::block_t values(static_cast<std::uint32_t>(total));
        BYTE* d = total ? values.GetWritableData() : nullptr;
        if (d) std::memset(d, 0, total);
        for (int r = 0; r < rows; ++r) {
            const BYTE* v = src + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride) + m_offset;
            BYTE isNull = nulls ? src[valueBytes + static_cast<std::size_t>(r) * static_cast<std::size_t>(nullStep) + static_cast<std::size_t>(m_offset / 4) % static_cast<std::size_t>(nullStep)] : 0;
            if (!one(v, stride - m_offset, d + static_cast<std::size_t>(r) * static_cast<std::size_t>(outWidth), isNull)) isNull = 1;
            if (nulls) d[static_cast<std::size_t>(rows) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(r)] = isNull;
        }
        if (d) values.EndWrite();
        out->values = values;
        out->stride = outWidth;
        return true;
    };
    // Text rows that may be missing: output gets null bytes of its own.
    auto convertText = [&](int outWidth, auto&& one) -> bool {
        const int stride = in->stride;
        if (rows > 0 && (stride <= m_offset || m_offset < 0)) return false;
        const std::size_t valueBytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride);
        if (have < valueBytes) return false;
        const std::size_t total = static_cast<std::size_t>(rows) * static_cast<std::size_t>(outWidth + 1);
        decore::block_t values(static_cast<std::uint32_t>(total));
        BYTE* d = total ? values.GetWritableData() : nullptr;
        if (d) std::memset(d, 0, total);
        bool anyNull = false;
        for (int r = 0; r < rows; ++r) {
            const BYTE* v = nullptr;
            int bytes = 0;
            bool isNull = !TextRecord(in, r, &v, &bytes);
            if (!isNull) isNull = !one(v, bytes, d + static_cast<std::size_t>(r) * static_cast<std::size_t>(outWidth));
            if (isNull) {
                anyNull = true;
                d[static_cast<std::size_t>(rows) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(r)] = 1;
            }
        }
        if (d) values.EndWrite();
        out->values = values;
        out->stride = outWidth;
        out->flags = anyNull ? out->flags | kBlockHasNulls : out->flags & ~kBlockHasNulls;
        return true;
    };

    switch (m_row.family) {
        case Family::Integer: {
            if (m_row.variant == Variant::I64) {
                out->values = in->values;
                out->stride = 8;
                return true;
            }
            const int step = k == 12 ? 2 : k == 13 ? 4 : 1;
            if (k == 2 && m_row.variant != Variant::I16) {
                out->values = in->values;
                out->stride = 4;
                return true;
            }
            const bool narrow = m_row.variant == Variant::I16;
            return convert(narrow ? 2 : 4, step, [&](const BYTE* v, int, BYTE* o, BYTE) {
                std::int32_t x;
                std::memcpy(&x, v, 4);
                if (narrow) {
                    const std::int16_t y = static_cast<std::int16_t>(x);
                    std::memcpy(o, &y, 2);
                } else {
                    std::memcpy(o, &x, 4);
                }
                return true;
            });
        }
        case Family::Double:
            if (m_row.variant == Variant::Dbl) {
                out->values = in->values;
                out->stride = 8;
                return true;
            }
            return convert(4, 1, [](const BYTE* v, int, BYTE* o, BYTE) {
                double x;
                std::memcpy(&x, v, 8);
                const float f = static_cast<float>(x);
                std::memcpy(o, &f, 4);
                return true;
            });
        case Family::StrInteger: {
            const Variant var = m_row.variant;
            const int width = var == Variant::I16 ? 2 : var == Variant::I64 ? 8 : 4;
            return convertText(width, [&](const BYTE* v, int avail, BYTE* o) {
                std::string t;
                if (!RowNarrow(v, avail, &t)) return false;
                if (var == Variant::I64) {
                    const std::int64_t x = std::strtoll(t.c_str(), nullptr, 10);
                    std::memcpy(o, &x, 8);
                } else {
                    const std::int32_t x = static_cast<std::int32_t>(std::strtol(t.c_str(), nullptr, 10));
                    if (var == Variant::I16) {
                        const std::int16_t y = static_cast<std::int16_t>(x);
                        std::memcpy(o, &y, 2);
                    } else {
                        std::memcpy(o, &x, 4);
                    }
                }
                return true;
            });
        }
        case Family::StrDouble: {
            const bool fix = m_row.variant == Variant::Fix;
            return convertText(fix ? 4 : 8, [&](const BYTE* v, int avail, BYTE* o) {
                std::string t;
                if (!RowNarrow(v, avail, &t)) return false;
                const double x = std::strtod(t.c_str(), nullptr);
                if (fix) {
                    const float f = static_cast<float>(x);
                    std::memcpy(o, &f, 4);
                } else {
                    std::memcpy(o, &x, 8);
                }
                return true;
            });
        }
        case Family::Guid: {
            const int w = CharWidth(m_codePage);
            return convertText(16, [&](const BYTE* v, int avail, BYTE* o) {
                const int bytes = CodePageTextBytes(v, static_cast<std::uint32_t>(m_codePage), avail);
                if (bytes != 32 * w) return false;
                char hex[33];
                for (int i = 0; i < 32; ++i) hex[i] = static_cast<char>(v[i * w]);
                hex[32] = 0;
                GUID g{};
                if (!ParseGuidHex(hex, g)) return false;
                WriteGuidLE(g, o);
                return true;
            });
        }
        case Family::String: return FormatStrings(in, out);
        case Family::Time:
            return convert(8, 1, [](const BYTE* v, int avail, BYTE* o, BYTE isNull) {
                if (avail < 12) return false;
                if (isNull) return true;
                std::int64_t sec;
                std::int32_t ms;
                std::memcpy(&sec, v, 8);
                std::memcpy(&ms, v + 8, 4);
                const std::int64_t total = static_cast<std::int64_t>(static_cast<std::uint64_t>(sec) * 1000u + static_cast<std::uint64_t>(static_cast<std::int64_t>(ms)));
                std::memcpy(o, &total, 8);
                return true;
            });
        case Family::Shape: return FormatShapes(in, out);
        case Family::Blob:
        case Family::Raster:
            out->values = in->values;
            out->stride = in->stride;
            out->extraStore = std::move(in->extraStore);
            out->textStore = std::move(in->textStore);
            return true;
    }
    return false;
}

bool SameDouble(double a, double b) { return a == b; }

int CdfFormatter::IsCompatible(ICdfFormatter9x0* otherI) {
    m_reason.Empty();
    auto* o = dynamic_cast<CdfFormatter*>(otherI);
    if (!o) {
        Refuse("different formatters");
        return -1;
    }
    if (m_row.family == Family::Raster) return -1;
    if (!SameGuid(m_row.guid, o->m_row.guid)) {
        Refuse("different formatters");
        return -1;
    }
    if (m_version != o->m_version) {
        Refuse("different versions");
        return -1;
    }
    const bool v2 = !IsV9();
    switch (m_row.family) {
        case Family::Integer:
        case Family::StrInteger:
            if (v2 && ((m_flags ^ o->m_flags) & 4)) { Refuse("different nullFlags"); return -1; }
            if (v2 && (m_flags & 4) && m_nullInt != o->m_nullInt) { Refuse("different null values"); return -1; }
            break;
        case Family::Double:
        case Family::StrDouble:
            if (v2 && ((m_flags ^ o->m_flags) & 4)) { Refuse("different nullFlags"); return -1; }
            if (v2 && (m_flags & 4) && std::memcmp(&m_nullDouble, &o->m_nullDouble, 8) != 0) {
                std::uint64_t a, b;
                std::memcpy(&a, &m_nullDouble, 8);
                std::memcpy(&b, &o->m_nullDouble, 8);
                char msg[128];
                std::snprintf(msg, sizeof msg, "%s: %x%08x  %x%08x", "different null values", static_cast<unsigned>(a >> 32),
                              static_cast<unsigned>(a), static_cast<unsigned>(b >> 32), static_cast<unsigned>(b));
                Refuse(msg);
                return -1;
            }
            break;
        case Family::Guid:
            if (((m_flags ^ o->m_flags) & 1) || m_offset != o->m_offset) { Refuse("different offsets"); return -1; }
            break;
        case Family::Time:
        case Family::Blob: break;
        case Family::String: {
            if (TextCodePage() != o->TextCodePage()) { Refuse("different codePages"); return -1; }
            if ((m_flags ^ o->m_flags) & 0x20) { Refuse("different char_size properties"); return -1; }
            if (m_text.maxSize != o->m_text.maxSize) { Refuse("different max_size"); return -1; }
            if (v2) {
                if ((m_flags ^ o->m_flags) & 4) { Refuse("different nullFlags"); return -1; }
                if (m_flags & 4) {
                    if (m_text.maxSize == 0) { Refuse("'max_size' parameter is 0"); return -1; }
                    if (m_text.nullValue != o->m_text.nullValue) { Refuse("different null values"); return -1; }
                }
            }
            if ((m_flags ^ o->m_flags) & 0x3000) { Refuse("different 'justification rules'"); return -1; }
            if (m_flags & 0x3000) {
                if (m_text.maxSize == 0) { Refuse("'max_size' parameter is 0"); return -1; }
                if (m_text.before != o->m_text.before) { Refuse("different 'before char'"); return -1; }
                if (m_text.after != o->m_text.after) { Refuse("different 'after char'"); return -1; }
            }
            break;
        }
        case Family::Shape:
            if (((m_flags ^ o->m_flags) & 0x10) || ((m_flags & 0x10) && m_shape.shapeType != o->m_shape.shapeType)) {
                Refuse("different shape types");
                return -1;
            }
            if (!SameDouble(m_shape.gridSize, o->m_shape.gridSize)) { Refuse("different gridSize (XY)"); return -1; }
            if (!SameDouble(m_shape.xShift, o->m_shape.xShift)) { Refuse("different shifts (X)"); return -1; }
            if (!SameDouble(m_shape.yShift, o->m_shape.yShift)) { Refuse("different shifts (Y)"); return -1; }
            if (HasZ() && o->HasZ()) {
                if (!SameDouble(m_shape.gridSizeZ, o->m_shape.gridSizeZ)) { Refuse("different gridSize (Z)"); return -1; }
                if (!SameDouble(m_shape.zShift, o->m_shape.zShift)) { Refuse("different shifts (Z)"); return -1; }
            }
            break;
        case Family::Raster: return -1;
    }
    return 0;
}

int CdfFormatter::Merge(ICdfFormatter9x0* otherI) {
    if (IsCompatible(otherI) != 0) return -1;
    auto* o = static_cast<CdfFormatter*>(otherI);
    m_maxLength = std::max(m_maxLength, o->m_maxLength);
    if (m_row.family == Family::Shape) {
        const bool hadZ = HasZ(), hadM = HasM();
        const bool otherZ = o->HasZ(), otherM = o->HasM();
        m_flags |= o->m_flags;
        CShapeSettings& a = m_shape;
        const CShapeSettings& b = o->m_shape;
        a.count1 = std::max(a.count1, b.count1);
        a.count2 = std::max(a.count2, b.count2);
        a.value3 = std::max(a.value3, b.value3);
        auto umin = [](std::int64_t x, std::int64_t y) { return static_cast<std::uint64_t>(x) < static_cast<std::uint64_t>(y) ? x : y; };
        auto umax = [](std::int64_t x, std::int64_t y) { return static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(y) ? x : y; };
        a.xmin = umin(a.xmin, b.xmin);
        a.ymin = umin(a.ymin, b.ymin);
        a.xmax = umax(a.xmax, b.xmax);
        a.ymax = umax(a.ymax, b.ymax);
        if (otherZ) {
            if (hadZ) {
                a.zmin = umin(a.zmin, b.zmin);
                a.zmax = umax(a.zmax, b.zmax);
            } else {
                a.zmin = b.zmin;
                a.zmax = b.zmax;
                a.shapeType |= decore::shp_t::kZ;
            }
        }
        if (otherM) {
            if (hadM) {
                a.mmin = std::min(a.mmin, b.mmin);
                a.mmax = std::max(a.mmax, b.mmax);
            } else {
                a.mmin = b.mmin;
                a.mmax = b.mmax;
                a.shapeType |= decore::shp_t::kM;
            }
        }
    } else {
        m_flags |= o->m_flags;
    }
    return 0;
}

}  // namespace

bool FormatterBindingFits(ICdfFormatter9x0* f, const CompressionKindInfo& coding) {
    const auto* impl = dynamic_cast<const CdfFormatter*>(f);
    return impl && impl->BindingFits(coding.valueKind, coding.valueStride);
}

ICdfFormatter9x0* CreateCdfFormatterByType(int version, const GUID* logicalType, int codePage) {
    if (!logicalType) return nullptr;
    const TypeRow* row = FindLogicalTypeRow(*logicalType);
    if (!row) return nullptr;
    return new (std::nothrow) CdfFormatter(*row, version, codePage);
}

ICdfFormatter9x0* CreateCdfFormatter(int version, const CLogicalFieldDescription* desc, int codePage, const GUID* physical) {
    if (!desc) return nullptr;
    ICdfFormatter9x0* f = CreateCdfFormatterByType(version, &desc->logicalType, codePage);
    if (!f) return nullptr;
    // The name goes into the code page (wide form: as UTF-16LE units).
    const WCHAR* wide = desc->name.w_str();
    const int len = desc->name.length();
    std::vector<BYTE> bytes(static_cast<std::size_t>(len) * 6 + 8);
    const int n = CodePageFromWide(wide, static_cast<std::uint32_t>(codePage ? codePage : static_cast<int>(kCodePageUtf16LE)),
                                   bytes.data(), static_cast<int>(bytes.size()));
    f->SetName(bytes.data(), std::max(0, n));
    const BYTE* cursor = desc->specInfo;
    std::uint32_t remaining = desc->specInfo ? static_cast<std::uint32_t>(std::max(0, desc->specInfoSize)) : 0;
    try {
        if (f->Bind(&cursor, &remaining, physical) != 0) {
            f->Release();
            return nullptr;
        }
    } catch (const char*) {
        f->Release();
        return nullptr;
    }
    return f;
}

GUID ParseGuidText(const char* text) {
    GUID g{};
    if (!text) return g;
    if (*text == '{') ++text;
    unsigned d1 = 0;
    unsigned short d2 = 0, d3 = 0;
    unsigned b[8] = {};
    int n[11] = {};
    const int got = std::sscanf(text, "%8x%n-%4hx%n-%4hx%n-%2x%n%2x%n-%2x%n%2x%n%2x%n%2x%n%2x%n%2x%n", &d1, &n[0], &d2, &n[1],
                                &d3, &n[2], &b[0], &n[3], &b[1], &n[4], &b[2], &n[5], &b[3], &n[6], &b[4], &n[7], &b[5],
                                &n[8], &b[6], &n[9], &b[7], &n[10]);
    static constexpr int kEnds[11] = {8, 13, 18, 21, 23, 26, 28, 30, 32, 34, 36};
    if (got != 11) return GUID{};
    for (int i = 0; i < 11; ++i)
        if (n[i] != kEnds[i]) return GUID{};
    g.Data1 = d1;
    g.Data2 = d2;
    g.Data3 = d3;
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(b[i]);
    return g;
}

void PrintGuidText(const GUID& g, bool braces, char* out, std::size_t size) {
    std::snprintf(out, size,
                  braces ? "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}" : "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace kvodb_utils
