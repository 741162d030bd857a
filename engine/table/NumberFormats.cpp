// Field formatters, fixed-width families: integers, doubles, times, and the
// numbers and GUIDs parsed from texts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/values/Guid.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/CdfFormatter.h"

namespace kvodb_utils {
namespace formatters {

// Fixed-width rows to values of outWidth bytes; nullStep null bytes a row
// follow the input values when it has nulls.
template <class One>
bool CdfFormatter::ConvertFixed(CDecodedBlock* in, CDecodedBlock* out, int outWidth, int nullStep, One&& one) {
    const int rows = in->rowCount;
    if (rows < 0) return false;
    const bool nulls = (in->flags & kBlockHasNulls) != 0;
    const BYTE* src = in->values.GetData();
    const std::size_t have = in->values.GetSize();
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
}

// Text rows (that may be missing) to values of outWidth bytes; the output
// gets null bytes of its own.
template <class One>
bool CdfFormatter::ConvertTexts(CDecodedBlock* in, CDecodedBlock* out, int outWidth, One&& one) {
    const int rows = in->rowCount;
    if (rows < 0) return false;
    const std::size_t have = in->values.GetSize();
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
}

// The fixed-width families: integers, doubles, times, and the numbers and
// GUIDs parsed from texts.
bool CdfFormatter::FormatFixed(CDecodedBlock* in, CDecodedBlock* out) {
    const int k = in->valueKind;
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
            return ConvertFixed(in, out, narrow ? 2 : 4, step, [&](const BYTE* v, int, BYTE* o, BYTE) {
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
            return ConvertFixed(in, out, 4, 1, [](const BYTE* v, int, BYTE* o, BYTE) {
                double x;
                std::memcpy(&x, v, 8);
                const float f = static_cast<float>(x);
                std::memcpy(o, &f, 4);
                return true;
            });
        case Family::StrInteger: {
            const Variant var = m_row.variant;
            const int width = var == Variant::I16 ? 2 : var == Variant::I64 ? 8 : 4;
            return ConvertTexts(in, out, width, [&](const BYTE* v, int avail, BYTE* o) {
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
            return ConvertTexts(in, out, fix ? 4 : 8, [&](const BYTE* v, int avail, BYTE* o) {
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
            return ConvertTexts(in, out, 16, [&](const BYTE* v, int avail, BYTE* o) {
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
        case Family::Time:
            return ConvertFixed(in, out, 8, 1, [](const BYTE* v, int avail, BYTE* o, BYTE isNull) {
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
        case Family::String:
        case Family::Shape:
        case Family::Blob:
        case Family::Raster: break;
    }
    return false;
}

}  // namespace formatters
}  // namespace kvodb_utils
