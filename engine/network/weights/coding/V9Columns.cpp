/*
 * Reads a column's bytes from a stream, decodes them with the Kvo decompressor and rearranges the
 * result into the flat arrays of the routing columns. Both ways in share DecodeBytes, which checks
 * the size against the file and reports decoder failures as a damaged stream. DecodeV9Column then
 * builds fixed values or texts, chosen by the value kind the decoded block reports, while
 * CV9ShapeStore::Open fills the arrays inherited from its base. The stream has to stand at the
 * column's first byte, and a shape store needs its byte count set before Open.
 */
#include "engine/network/weights/coding/V9Columns.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "engine/Decompressor/shapeParts.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/Guid.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

using kvodb_utils::CDecodedBlock;

// V9FormOf compares this with the coding's table entry and DecodeV9Column with the decoded block,
// so both decide by the same number which columns carry offsets.
constexpr std::int32_t kTextValues = 7;

// Lets unique_ptr give a decompressor back through Release instead of delete, also when decoding
// throws.
struct Releaser {
    void operator()(kvodb_utils::CDecompressor* d) const noexcept {
        if (d) d->Release();
    }
};

// Raises the engine exception -9 for a GUID that is unknown or has no decoder, so callers use the
// returned reference without a check.
const kvodb_utils::CompressionKindInfo& InfoOf(const GUID& kind) {
    const kvodb_utils::CompressionKindInfo* info = kvodb_utils::FindCompressionKind(kind);
    if (!info || !info->decoder) {
        char buffer[40];
        GuidToText(kind, buffer, sizeof buffer);
        const std::string text = std::string("column decoder not found: {") + buffer + "}";
        const std::u16string wide(text.begin(), text.end());
        ThrowIMException(-9, wide.c_str());
    }
    return *info;
}

// The column's bytes at the stream's position through the V9 decompressor
// of the kind into out (rows preset, geometry kind preset for shapes).
void DecodeBytes(const GUID& kind, CBitStream& stream, std::uint32_t size, std::uint32_t rows, std::int32_t preset,
                 CDecodedBlock& out) {
    // Called only for its exception: an unknown coding is reported before the size is judged or a
    // byte is read.
    InfoOf(kind);
    const std::uint64_t at = stream.GetBytePosition();
    // The position is compared with the file length first, so the subtraction cannot wrap. With a
    // 100-byte file and the stream at 90, a size of 10 passes and 11 is damaged. The INT32_MAX
    // limits keep the later casts to signed integers from going negative.
    if (size > INT32_MAX || rows > INT32_MAX || at > stream.GetFileLength() || size > stream.GetFileLength() - at)
        ThrowDamaged(stream);
    // Declared before the decompressor, so the source bytes outlive it.
    std::vector<BYTE> bytes(size);
    if (size) stream.ReadBits(bytes.data(), size * 8);
    std::unique_ptr<kvodb_utils::CDecompressor, Releaser> d(kvodb_utils::CreateDecompressor(&kind, true));
    if (!d) AfxThrowNotSupportedException();
    out.rowCount = static_cast<std::int32_t>(rows);
    out.valueKind = preset;
    try {
        d->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &out);
    } catch (const decore::RootException&) {
        ThrowDamaged(stream);
    } catch (const char*) {
        ThrowDamaged(stream);
    }
}

// Null bytes of a fixed block: per row nullsPerRow bytes after the values;
// a row is null when all of its bytes are set.
std::vector<bool> NullRows(const CDecodedBlock& block, std::uint32_t rows, std::size_t valueBytes,
                           std::uint32_t nullsPerRow) {
    std::vector<bool> nulls;
    // The all-null flag wins over the null bytes. An empty result means that no row is null, so a
    // caller must test for that before indexing.
    if (block.flags & kvodb_utils::kBlockAllNull) return std::vector<bool>(rows, true);
    if (!(block.flags & kvodb_utils::kBlockHasNulls) || nullsPerRow == 0) return nulls;
    const BYTE* v = block.values.GetData();
    const std::size_t have = block.values.GetSize();
    nulls.assign(rows, false);
    for (std::uint32_t r = 0; r < rows; ++r) {
        bool all = true;
        for (std::uint32_t k = 0; k < nullsPerRow && all; ++k) {
            // With 3 rows of 8 bytes and two null bytes a row, row 1 has its null bytes at 26 and
            // 27. A byte past the end of the block counts as not set.
            const std::size_t i = valueBytes + static_cast<std::size_t>(r) * nullsPerRow + k;
            all = i < have && v[i] != 0;
        }
        nulls[r] = all;
    }
    return nulls;
}

}  // namespace

V9ColumnForm V9FormOf(const GUID& kind) {
    const kvodb_utils::CompressionKindInfo& info = InfoOf(kind);
    // Shapes have no fixed bytes per row, so a zero stride marks them; this is tested before the
    // value kind.
    if (info.valueStride == 0) return V9ColumnForm::Shapes;
    return info.valueKind == kTextValues ? V9ColumnForm::Texts : V9ColumnForm::Fixed;
}

void DecodeV9Column(const GUID& kind, CBitStream& stream, std::uint32_t size, std::uint32_t rows, CV9Column& out) {
    // Earlier contents must go: texts are appended to data, and an empty nulls vector stands for
    // no null row.
    out = CV9Column();
    CDecodedBlock block;
    DecodeBytes(kind, stream, size, rows, 0, block);
    const BYTE* v = block.values.GetData();
    const std::size_t have = block.values.GetSize();
    if (block.valueKind == kTextValues) {
        out.offsets.assign(rows, 0);
        std::uint32_t used = 0;
        for (std::uint32_t r = 0; r < rows; ++r) {
            // A text block holds one record per row, pointing at the row's text in the same
            // buffer. The record is copied out because a byte buffer promises no alignment for it.
            // A row past the buffer keeps a zeroed record and becomes null.
            kvodb_utils::CDecodedBytesRecord rec{};
            const std::size_t at = static_cast<std::size_t>(r) * sizeof rec;
            if (v && at + sizeof rec <= have) std::memcpy(&rec, v + at, sizeof rec);
            if (rec.length <= 0 || !rec.data) {
                if (out.nulls.empty()) out.nulls.assign(rows, false);
                out.nulls[r] = true;
            } else {
                // The text without its closing zero atom.
                std::size_t n = static_cast<std::size_t>(rec.length);
                if (rec.data < v || n > static_cast<std::size_t>(v + have - rec.data)) ThrowDamaged(stream);
                // A text that is only the zero atom ends up empty but not null.
                if (n > 0 && rec.data[n - 1] == 0) --n;
                out.data.insert(out.data.end(), rec.data, rec.data + n);
                used += static_cast<std::uint32_t>(n);
            }
            // A null row repeats the previous end: "ab", null, "c" give 2, 2, 3. Row r runs from
            // offsets[r - 1], or 0 for the first row, to offsets[r].
            out.offsets[r] = used;
        }
        // Four zero bytes follow the last text; the offsets do not count them.
        out.data.resize(static_cast<std::size_t>(used) + 4, 0);
        return;
    }
    // Value kind 12 (zip pairs) and 13 (ranges) hold one null byte per word.
    const std::uint32_t stride = static_cast<std::uint32_t>(std::max(0, block.stride));
    const std::uint32_t nullsPerRow = block.valueKind == 12 ? 2 : block.valueKind == 13 ? 4 : 1;
    const std::size_t valueBytes = static_cast<std::size_t>(rows) * stride;
    out.size = stride;
    out.data.assign(valueBytes, 0);
    // The null bytes follow the values in the same buffer, so the copy stops at valueBytes. A
    // shorter block leaves the remaining values zero.
    if (v && !(block.flags & kvodb_utils::kBlockAllNull)) std::memcpy(out.data.data(), v, std::min(valueBytes, have));
    out.nulls = NullRows(block, rows, valueBytes, nullsPerRow);
}

// ---- shapes -------------------------------------------------------------------

CV9ShapeStore::CV9ShapeStore(const GUID& kind, CMyUnknownI* owner) : CShapeArrayStore(owner), m_kind(kind) {
    const kvodb_utils::CompressionKindInfo& info = InfoOf(kind);
    m_points = info.kind == kvodb_utils::CdfKind::Point || info.kind == kvodb_utils::CdfKind::Point64;
}

CV9ShapeStore::~CV9ShapeStore() = default;

void CV9ShapeStore::Open(std::uint32_t records, CBitStream& stream) {
    Close();
    if (records == 0) return;
    CDecodedBlock block;
    DecodeBytes(m_kind, stream, m_size, records, m_points ? decore::kGeometryPoint : decore::kGeometryPolyline, block);
    m_count = records;
    // Without a shape store in the block every row is treated as null, which also keeps the loop
    // from using the null pointer.
    const auto* shapes = dynamic_cast<const kvodb_utils::CDecodedShapes*>(block.extraStore.get());
    m_allNull = (block.flags & kvodb_utils::kBlockAllNull) != 0 || !shapes;
    const bool wide = (block.flags & kvodb_utils::kBlockWideShapes) != 0;
    // Point rows are written by index, two numbers a row, so a null point keeps its place as
    // zeros. Lines append to xy instead.
    if (m_points) m_a->xy.assign(2 * static_cast<std::size_t>(records), 0);
    // starts[r] is the row's first part and partStarts[p] the part's first point; each array has
    // one closing entry. A row of 5 points split at 3, a null row and a row of 2 points give
    // partStarts 0, 3, 5, 7 and starts 0, 2, 2, 3.
    m_a->starts.assign(static_cast<std::size_t>(records) + 1, 0);
    m_a->boxes.assign(4 * static_cast<std::size_t>(records), 0);
    m_a->partStarts.assign(1, 0);
    for (std::uint32_t r = 0; r < records; ++r) {
        m_a->starts[r] = static_cast<std::uint32_t>(m_a->partStarts.size() - 1);
        const decore::shp_t* s = m_allNull || r >= shapes->shapes.size() ? nullptr : &shapes->shapes[r];
        const std::int32_t n = s && s->GetSize() ? s->GetPointCount() : 0;
        if (n <= 0) {
            SetNull(r);
            continue;
        }
        // x and y lie 8 bytes apart in both widths. Wide coordinates must still fit 32 bits, else
        // the not-supported exception is raised.
        const auto coordinate = [&](std::int32_t i, int k) {
            const BYTE* p = s->GetPoint(i) + 8 * k;
            const std::int64_t v = wide ? static_cast<std::int64_t>(decore::LoadUInt64(p)) : decore::LoadInt32(p);
            if (v < INT32_MIN || v > INT32_MAX) AfxThrowNotSupportedException();
            return static_cast<std::int32_t>(v);
        };
        if (m_points) {
            m_a->xy[2 * static_cast<std::size_t>(r)] = coordinate(0, 0);
            m_a->xy[2 * static_cast<std::size_t>(r) + 1] = coordinate(0, 1);
            continue;
        }
        const std::uint32_t first = static_cast<std::uint32_t>(m_a->xy.size() / 2);
        std::int32_t* box = &m_a->boxes[4 * static_cast<std::size_t>(r)];
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t x = coordinate(i, 0), y = coordinate(i, 1);
            if (i == 0) {
                box[0] = box[2] = x;
                box[1] = box[3] = y;
            }
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
            m_a->xy.push_back(x);
            m_a->xy.push_back(y);
        }
        // Maxima exclusive, held at the coordinate range's end.
        if (box[2] < INT32_MAX) ++box[2];
        if (box[3] < INT32_MAX) ++box[3];
        // A shape without part entries counts as one part. The start of part p is the end of the
        // part before it, and the last part ends at n. Ends that run backwards or past n are
        // damage; equal ends give an empty part.
        const std::int32_t parts = std::max<std::int32_t>(1, s->GetPartCount());
        for (std::int32_t p = 1; p <= parts; ++p) {
            std::int32_t end = n;
            if (p < parts) {
                const BYTE* at = s->GetPart(p);
                end = at ? decore::LoadInt32(at) : n;
            }
            if (end < 0 || end > n || first + static_cast<std::uint32_t>(end) < m_a->partStarts.back()) ThrowDamaged(stream);
            m_a->partStarts.push_back(first + static_cast<std::uint32_t>(end));
        }
    }
    m_a->starts[records] = static_cast<std::uint32_t>(m_a->partStarts.size() - 1);
    // Comes last, so a column that throws midway is not marked as loaded.
    MarkLoaded();
}

}  // namespace netcoders
