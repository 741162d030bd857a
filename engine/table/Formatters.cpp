/*
 * Stores, restores, compares and merges the settings of a CdfFormatter, and passes decoded blocks
 * to the conversion of its family. CreateCdfFormatter finds the type's row, builds the formatter,
 * gives it its name and lets Bind parse the specInfo bytes. WriteSpec produces those bytes, so it
 * and Bind must agree field by field. m_flags ties the parts together: its bits say which optional
 * fields are present, and some bits mean different things in different families. Merge relies on
 * IsCompatible having accepted the other formatter first.
 */
#include "engine/table/Formatters.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/values/Guid.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/CdfFormatter.h"
#include "engine/table/PortableFileReader.h"
#include "platform/win32/guid.h"

namespace kvodb_utils {
namespace formatters {
namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Like the other Put helpers, this moves the caller's pointer past what it wrote and checks no
// bounds. The buffer has to be sized beforehand, which GetSpecInfoSize does.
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
    // The text is the one Bind throws itself when a length exceeds the bytes left.
    SpecReader(const BYTE* p, std::uint32_t left) : CByteReader(p, left, "readVluint7: end of file") {}
    double Dbl() { return Double(); }
};

}  // namespace

// Returns the position after the last byte written. GetSpecInfoSize calls this on a scratch buffer
// just to measure, so repeated calls must give the same bytes.
BYTE* CdfFormatter::WriteSpec(BYTE* p) {
    int flags = m_flags;
    const Family f = m_row.family;
    // These families store no offset: their flags go out without bit 0 so
    // that a reader does not look for one.
    if (f == Family::Time || f == Family::Shape || f == Family::Raster) flags &= ~1;
    // Only the null flag survives for this family, in the member as well as in the output. Bit 0
    // is dropped with the rest, so no offset follows.
    if (f == Family::Blob) {
        flags &= 4;
        m_flags &= 4;
    }
    // For a shape, bit 0x20 tells Bind that the Z extent is stored as 64-bit values, the only
    // width written below. In the String family the same bit announces maxSize.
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
            // Before V9 the null value is part of the stored settings, 8 bytes for a 64-bit field
            // and 4 for the others. From V9 on it is left out even when the flag is set.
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
            // The optional fields carry no tags; the flag bits alone tell the reader which follow,
            // so their order is fixed. Case mode and justification get no field of their own, as
            // they travel inside the flags.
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
            // Older versions keep just the geometry kind (50..54), so a shape type read back from
            // them is that kind and not the full type.
            if (flags & 0x10) PutV7(p, IsV9() ? m_shape.shapeType : GeometryKindOf(m_shape.shapeType));
            PutV7(p, m_shape.count1);
            PutV7(p, m_shape.count2);
            PutDouble(p, m_shape.value3);
            PutDouble(p, m_shape.gridSize);
            PutDouble(p, m_shape.xShift);
            PutDouble(p, m_shape.yShift);
            for (std::int64_t v : {m_shape.xmin, m_shape.ymin, m_shape.xmax, m_shape.ymax}) {
                // The 32-bit form keeps the low half of each extent. Bind widens it without a
                // sign, which is why Merge compares extents as unsigned.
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
            // The length is counted in characters, not bytes; Bind multiplies it by the code
            // page's character width.
            PutV7(p, static_cast<std::uint32_t>(n));
            if (n > 0) {
                const int w = CharWidth(m_codePage);
                std::vector<BYTE> tmp(static_cast<std::size_t>(n) * 6 + 8);
                const int got = CodePageFromWide(m_raster.text.w_str(), static_cast<std::uint32_t>(m_codePage), tmp.data(),
                                                 static_cast<int>(tmp.size()));
                // The reader expects exactly n * w bytes, so any other count would shift all
                // fields after the text. Five characters in a two-byte code page must give 10
                // bytes.
                if (got != n * w) {
                    char msg[96];
                    std::snprintf(msg, sizeof msg, "string conversion failed (%d byte(s) instead of %d)", got, n * w);
                    decore::ThrowMessage(DECORE_HERE("Formatter"), msg);
                }
                std::memcpy(p, tmp.data(), static_cast<std::size_t>(got));
                p += got;
            }
            // The length is written even when it is 0, since Bind reads it unconditionally.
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

// Reads the fields in the order WriteSpec puts them and replaces the current settings. The
// caller's cursor and count move only at the end, so a throw leaves them as they were while the
// formatter may be half changed. A result other than 0 means the settings were read but are
// refused.
int CdfFormatter::Bind(const BYTE** cursor, std::uint32_t* remaining, const GUID* physical) {
    SpecReader r{*cursor, *remaining};
    m_flags = static_cast<int>(r.V7());
    m_physical = r.Guid();
    // The stored GUID is consumed in any case, to reach the next field; a GUID from the caller
    // then takes its place.
    if (physical) m_physical = *physical;
    m_offset = (m_flags & 1) ? static_cast<int>(r.V7()) : 0;
    int result = 0;
    switch (m_row.family) {
        case Family::Integer:
        case Family::StrInteger:
            // The 32-bit form is sign-extended: a stored FFFFFFFF becomes -1, not 4294967295.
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
                // A null value without a maximum size is refused, but parsing goes on so that the
                // cursor still ends after the settings.
                if (m_text.maxSize == 0) result = -1;
            }
            // Undoes the packing of SetTextSettings. Flags of 0x1200 give case mode 2 (0x12 & 7)
            // and justification 1.
            m_text.caseMode = (m_flags >> 8) & 7;
            m_text.justification = (m_flags >> 12) & 3;
            if (m_flags & 0x3000) {
                m_text.before = r.V7();
                m_text.after = r.V7();
            }
            m_maxLength = static_cast<int>(r.V7());
            break;
        case Family::Shape: {
            // The width comes from the type's row and is not in the bytes. It has to outlive the
            // reset, because it decides how many bytes each extent takes.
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
                // Without the bit the Z extent is in 32-bit values, so both widths can be read
                // although WriteSpec writes one.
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
                // Dividing the bytes left avoids an overflow in n * w for a huge n. With 9 bytes
                // left and a width of 2 the limit is 4 characters, so 5 are rejected.
                if (n > r.Left() / static_cast<std::uint32_t>(w)) throw "readVluint7: end of file";
                const int bytes = static_cast<int>(n) * w;
                // The buffer starts zeroed and has two spare units, so a terminator remains even
                // when each byte turns into one unit.
                std::vector<WCHAR> wide(static_cast<std::size_t>(bytes) + 2);
                CodePageToWide(r.Take(static_cast<std::uint32_t>(bytes)), static_cast<std::uint32_t>(m_codePage), wide.data(), bytes,
                               static_cast<int>(wide.size()));
                m_raster.text = wide.data();
            }
            const std::uint64_t m = r.V7();
            // Compared at full 64-bit width, before the casts below cut the length to 32 bits.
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
            // An object id is reported as not nullable whatever the flags say, and leaves before
            // the length and null value are filled in.
            if (m_row.fieldType == kFieldOid) {
                info->nullFlag = 0;
                info->width = 4;
                break;
            }
            info->width = m_row.fieldType == kFieldInt16 ? 2 : m_row.fieldType == kFieldInt64 ? 8 : 4;
            info->maxLength = m_maxLength;
            if (m_flags & 4) {
                info->nullValue.kind = m_row.fieldType == kFieldInt64 ? 3 : 2;
                // Narrowing to 32 bits restores the sign of a value set in two halves: low -1 with
                // high 0 is held as 4294967295 and reported as -1.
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
            // For kind 1 the width is a fixed 4 and the maximum length is reported separately; for
            // other kinds the maximum length is the width.
            info->width = m_raster.kind == 1 ? 4 : m_maxLength;
            if (m_raster.kind == 1) info->maxLength = m_maxLength;
            break;
        case Family::Blob: break;
    }
}

// The name is held as bytes in the current code page, so it is re-encoded through wide text before
// m_codePage changes. When either code page is 0 the bytes stay as they are. A negative conversion
// result leaves the name empty.
void CdfFormatter::SetCodePage(int id) {
    if (!m_name.empty() && m_codePage != 0 && id != 0 && id != m_codePage) {
        std::vector<WCHAR> wide(m_name.size() + 2);
        CodePageToWide(m_name.data(), static_cast<std::uint32_t>(m_codePage), wide.data(), static_cast<int>(m_name.size()),
                       static_cast<int>(wide.size()));
        std::vector<BYTE> bytes(m_name.size() * 6 + 8);
        const int n = CodePageFromWide(wide.data(), static_cast<std::uint32_t>(id), bytes.data(), static_cast<int>(bytes.size()));
        m_name.assign(bytes.begin(), bytes.begin() + std::max(0, n));
    }
    // Marks that the text keeps a code page of its own, so that TextCodePage does not fall back to
    // the new one.
    if (m_row.family == Family::String && m_text.codePage != 0 && m_text.codePage != id) m_flags |= 8;
    m_codePage = id;
}

// Checks the input before it writes to out, so a refused block leaves out untouched. Which value
// kinds are accepted depends on the family, and for integers on the variant too.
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
    // Done once here for the whole block. A double in a stride of 12 fits at offset 4 but not at
    // 5. Blocks without rows or with nulls alone are exempt, as no row of theirs is read.
    if (in->rowCount > 0 && !(in->flags & kBlockAllNull) && !BindingFits(k, in->stride)) return false;
    out->rowCount = in->rowCount;
    out->flags = in->flags;
    out->valueKind = GetType();
    // The copied flags already say that all rows are null, so out gets no values and a stride of
    // 0.
    if (in->flags & kBlockAllNull) {
        out->values = decore::block_t();
        out->stride = 0;
        return true;
    }
    switch (m_row.family) {
        case Family::String: return FormatStrings(in, out);
        case Family::Shape: return FormatShapes(in, out);
        case Family::Blob:
        case Family::Raster:
            out->values = in->values;
            out->stride = in->stride;
            // The values are shared or copied by assignment, but the two stores are moved out of
            // the input, so in cannot be formatted a second time.
            out->extraStore = std::move(in->extraStore);
            out->textStore = std::move(in->textStore);
            return true;
        default: return FormatFixed(in, out);
    }
}

namespace {
// Compares by value: 0.0 equals -0.0, and a NaN differs even from itself. The null values of
// doubles are compared by their bits instead.
bool SameDouble(double a, double b) { return a == b; }
}  // namespace

// Returns 0 when both formatters can be merged, otherwise -1, with the first difference found kept
// for GetReason. The reason is emptied first, so it belongs to the latest call.
int CdfFormatter::IsCompatible(ICdfFormatter9x0* otherI) {
    m_reason.Empty();
    auto* o = dynamic_cast<CdfFormatter*>(otherI);
    if (!o) {
        Refuse("different formatters");
        return -1;
    }
    // Rasters are refused even against themselves, and without a reason text.
    if (m_row.family == Family::Raster) return -1;
    if (!SameGuid(m_row.guid, o->m_row.guid)) {
        Refuse("different formatters");
        return -1;
    }
    if (m_version != o->m_version) {
        Refuse("different versions");
        return -1;
    }
    // The versions are equal by now, so one test covers both sides. Before V9 the null settings
    // are part of the stored type and have to match.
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
            // A bitwise comparison, so two identical NaN patterns match while 0.0 and -0.0 do not.
            if (v2 && (m_flags & 4) && std::memcmp(&m_nullDouble, &o->m_nullDouble, 8) != 0) {
                std::uint64_t a, b;
                std::memcpy(&a, &m_nullDouble, 8);
                std::memcpy(&b, &o->m_nullDouble, 8);
                char msg[128];
                // Prints the bits as high and low halves; 1.0 appears as 3ff0000000000000.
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
            // Compares the code pages in effect, so a text setting on one side can match the
            // default of the other.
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
            // Extents are stored as grid integers, so Merge can compare them directly only when
            // grid size and shifts are the same.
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

// Widens this formatter so that it covers the values of both; the other one is not changed. When
// IsCompatible refuses, it returns -1 and nothing but the reason has changed.
int CdfFormatter::Merge(ICdfFormatter9x0* otherI) {
    if (IsCompatible(otherI) != 0) return -1;
    // No check is needed, because IsCompatible has already confirmed the class with dynamic_cast.
    auto* o = static_cast<CdfFormatter*>(otherI);
    m_maxLength = std::max(m_maxLength, o->m_maxLength);
    if (m_row.family == Family::Shape) {
        // Taken before the flags are combined, since HasZ and HasM read m_flags and the shape
        // type, both of which are changed below.
        const bool hadZ = HasZ(), hadM = HasM();
        const bool otherZ = o->HasZ(), otherM = o->HasM();
        m_flags |= o->m_flags;
        CShapeSettings& a = m_shape;
        const CShapeSettings& b = o->m_shape;
        a.count1 = std::max(a.count1, b.count1);
        a.count2 = std::max(a.count2, b.count2);
        a.value3 = std::max(a.value3, b.value3);
        // Ordered as unsigned, to suit the way extents are stored. A value of -1 has all bits set
        // and counts as the largest: umin(-1, 5) gives 5 and umax gives -1.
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
                // Unlike the X, Y and Z extents, the M range is held in doubles, so the plain
                // minimum and maximum apply.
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

}  // namespace formatters

using formatters::CdfFormatter;

// Tests the binding against the kind and stride of a coding, without needing a decoded block. A
// null pointer or another implementation of the interface gives false.
bool FormatterBindingFits(ICdfFormatter9x0* f, const CompressionKindInfo& coding) {
    const auto* impl = dynamic_cast<const CdfFormatter*>(f);
    return impl && impl->BindingFits(coding.valueKind, coding.valueStride);
}

// Returns null for a missing or unknown type and when memory runs out. The formatter keeps a
// reference to the row, not a copy, so the row must outlive it.
ICdfFormatter9x0* CreateCdfFormatterByType(int version, const GUID* logicalType, int codePage) {
    if (!logicalType) return nullptr;
    const LogicalTypeInfo* row = FindLogicalTypeRow(*logicalType);
    if (!row) return nullptr;
    return new (std::nothrow) CdfFormatter(*row, version, codePage);
}

// The caller owns the result and gives it back with Release. A null result means an unknown type
// or settings that Bind refused or could not read to the end; the half-built formatter is released
// first.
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
    // A failed conversion gives an empty name and does not stop the creation.
    f->SetName(bytes.data(), std::max(0, n));
    const BYTE* cursor = desc->specInfo;
    // A null pointer or a negative size counts as no bytes, so the negative value cannot turn into
    // a huge unsigned one.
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

// Takes the hyphenated form with or without an opening brace. All 36 characters must be read,
// otherwise the result is the zero GUID; what follows them, such as a closing brace, is not looked
// at.
GUID ParseGuidText(const char* text) {
    if (!text) return GUID{};
    if (*text == '{') ++text;
    GUID g;
    return win32::ReadGuidDigits(text, strnlen(text, 36), true, &g) == 36 ? g : GUID{};
}

// The form with braces needs 39 bytes including the terminator, the other 33. The latter also has
// no hyphens, so ParseGuidText does not read it back. A smaller buffer gets a cut but terminated
// text.
void PrintGuidText(const GUID& g, bool braces, char* out, std::size_t size) {
    std::snprintf(out, size,
                  braces ? "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}" : "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
}

}  // namespace kvodb_utils
