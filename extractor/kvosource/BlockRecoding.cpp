/*
 * Decodes a stored column of one source block, turns the kept elements into variant values and
 * codes them again as the bytes of a new mini-block. Recode drives this: DecodeColumn fills a
 * block, text columns go straight to AddTextElement, other columns pass through FormatColumn and
 * AddValue, and Encode compresses what the accessor has gathered. The accessor carries the state
 * between these steps, so it has to be filled in output order before Encode reads it. Decoding and
 * coding both follow the format flag taken from the source table's version. OpenSourceTable
 * prepares the table and field map that a recoder works on.
 */
#include "extractor/kvosource/BlockRecoding.h"

#include <cstring>
#include <new>

#include "engine/Compressor/kvotypes.h"
#include "engine/Decompressor/ValueDecoders.h"

namespace QO {

namespace fmt = kvodb_utils;

namespace {

// The decoded value kind whose elements are CDecodedBytesRecord entries pointing at their bytes;
// Recode sends such columns past the formatters.
constexpr std::int32_t kTextElements = 7;

// A binary value of n bytes.
decore::gis_variant_t BytesValue(const BYTE* data, std::uint32_t n) {
    // The carrier serves as raw storage: a block_t is built in its payload while its kind stays
    // unset, so the block is destroyed by hand on both the normal and the throwing path. Convert
    // then makes the properly typed value in out.
    decore::gis_variant_t carrier;
    auto* held = new (carrier.Payload()) decore::block_t(data, n);
    decore::gis_variant_t out;
    try {
        out.Convert(decore::ValueKind::Bytes, carrier);
    } catch (...) {
        held->~block_t();
        throw;
    }
    held->~block_t();
    return out;
}

}  // namespace

kvodb_utils::CTableDriver* OpenSourceTable(const WCHAR* path, dda::KvoFieldMap& map) {
    // The Ref drops the table on every throwing path below; release() at the end hands that
    // reference to the caller, who must give it up.
    dda::Ref<fmt::CTableDriver> table(fmt::CreateTableDriver());
    if (!table) throw std::bad_alloc();
    try {
        table->Open(path, nullptr, nullptr);
        table->LoadBlocks();
        map.Build(table.get(), CDoubleBox8{});
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the source, so it passes through unchanged,
        // while other failures of opening, loading or mapping become InvalidSourceKvo with the
        // path.
        throw;
    } catch (...) {
        throw InvalidSourceKvo{kMsgInvalidSourceKvo, decore::str_t(path)};
    }
    return table.release();
}

BlockRecoder::BlockRecoder(kvodb_utils::CTableDriver* table, const dda::KvoFieldMap& map) : m_table(table), m_map(map) {
    // The Ref member takes over a reference without adding one, so this AddRef gives the recoder
    // its own and leaves the caller's untouched.
    table->AddRef();
    table->GetTableInfo(&m_info);
    m_newFormat = m_info.version >= 0x900;
}

std::vector<BYTE> BlockRecoder::StoredBytes(int p, int b) {
    const std::int64_t size = m_table->GetMiniBlockSize(p, b);
    // The buffer offered to the driver is 20 bytes longer than the mini-block; the surplus is cut
    // off again, so callers see exactly the stored size.
    std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 20);
    fmt::CMiniBlockBuffer buffer{static_cast<std::int32_t>(bytes.size()), bytes.data()};
    m_table->ReadMiniBlock(p, b, &buffer);
    bytes.resize(static_cast<std::size_t>(size));
    return bytes;
}

void BlockRecoder::DecodeColumn(int p, int b, kvodb_utils::CDecodedBlock* out) {
    fmt::CPhysicalFieldDescriptor pd;
    m_table->GetPhysicalField(p, &pd);
    dda::Ref<fmt::CDecompressor> decoder(fmt::CreateDecompressor(&pd.compressionKind, m_newFormat));
    if (!decoder) throw "Unsupported compression kind of a source field";
    std::vector<BYTE> bytes = StoredBytes(p, b);
    const std::size_t size = bytes.size();
    // The padding is zero-filled, and the decoder is still told the size without it.
    bytes.resize(size + 20);  // the decoders may read a little ahead
    fmt::CShapeSettings ss;
    const int l = m_map.FindLogicalField(p);
    if (l >= 0 && static_cast<std::size_t>(l) < m_map.Formatters().size() && m_map.Formatters()[static_cast<std::size_t>(l)]->GetShapeSettings(&ss)) {
        // The last decimal digit picks the kind: a shapeType of 13 gives 3 and so 50, 15 gives 5
        // and so 51, 18 gives 8 and so 53. Any other digit means points, 52. This has to be set
        // before the decode, which fills the same block.
        const std::uint32_t k = ss.shapeType % 10;
        out->valueKind = k == 3 ? 50 : k == 5 ? 51 : k == 8 ? 53 : 52;
    }
    fmt::CBlockDescriptor bd;
    m_table->GetBlock(b, &bd);
    out->rowCount = bd.rowCount;
    decoder->SetSourceAndDecode(bytes.data(), static_cast<int>(size), out);
}

void BlockRecoder::FormatColumn(int p, kvodb_utils::CDecodedBlock* decoded, kvodb_utils::CDecodedBlock* out) {
    const int l = m_map.FindLogicalField(p);
    if (l < 0 || static_cast<std::size_t>(l) >= m_map.Formatters().size()) throw "Unsupported logical field of the source table";
    if (!m_map.Formatters()[static_cast<std::size_t>(l)]->Format(decoded, out)) throw "A source column cannot be formatted";
    // AddValue finds the null flags from the row count, so the formatted block must carry it too.
    out->rowCount = decoded->rowCount;
}

void BlockRecoder::AddValue(int p, const kvodb_utils::CDecodedBlock& c, int i, dda::direct_variant_acc* acc) {
    const int type = m_map.Formatters()[static_cast<std::size_t>(m_map.FindLogicalField(p))]->GetType();
    const BYTE* v = c.values.GetData();
    const std::size_t have = c.values.GetSize();
    const std::size_t stride = static_cast<std::size_t>(c.stride > 0 ? c.stride : 0);
    const std::size_t at = static_cast<std::size_t>(i) * stride;
    // The values are followed by one flag byte per row. With 100 rows of stride 4, element 7 has
    // its value at byte 28 and its flag at 400 + 7 = 407. A flag beyond the data counts as not
    // null.
    const std::size_t flag = static_cast<std::size_t>(c.rowCount) * stride + static_cast<std::size_t>(i);
    bool isNull = (c.flags & fmt::kBlockAllNull) || ((c.flags & fmt::kBlockHasNulls) && v && flag < have && v[flag]);
    if (type == fmt::kFieldShape) {
        // Shapes live in the block's extra store instead of its value bytes, so they are handled
        // before the checks on v and stride. A missing store or an index past its end gives null.
        auto* shapes = dynamic_cast<const fmt::CDecodedShapes*>(c.extraStore.get());
        if (isNull || !shapes || static_cast<std::size_t>(i) >= shapes->shapes.size()) {
            acc->AddNull();
            return;
        }
        acc->Add(dda::ShapeValue(shapes->shapes[static_cast<std::size_t>(i)]));
        return;
    }
    // An element that does not lie wholly within the value bytes is added as null, which still
    // keeps one value per kept element.
    if (isNull || !v || stride == 0 || at + stride > have) {
        acc->AddNull();
        return;
    }
    const BYTE* e = v + at;
    switch (type) {
        case fmt::kFieldInt16: {
            std::int16_t x;
            std::memcpy(&x, e, 2);
            acc->Add(decore::gis_variant_t::FromInt16(x));
            break;
        }
        case fmt::kFieldInt32:
        case fmt::kFieldOid: {
            std::int32_t x;
            std::memcpy(&x, e, 4);
            acc->Add(decore::gis_variant_t::FromInt32(x));
            break;
        }
        case fmt::kFieldInt64: {
            std::int64_t x;
            std::memcpy(&x, e, 8);
            acc->Add(decore::gis_variant_t::FromInt64(x));
            break;
        }
        case fmt::kFieldFixed:
        case fmt::kFieldDouble: {
            double x;
            std::memcpy(&x, e, 8);
            acc->Add(decore::gis_variant_t::FromDouble(x));
            break;
        }
        case fmt::kFieldDate:
        case fmt::kFieldTime: {
            std::int64_t x;
            std::memcpy(&x, e, 8);
            acc->Add(decore::gis_variant_t::FromDateTime(x));
            break;
        }
        case fmt::kFieldGuid: {
            GUID g;
            std::memcpy(&g, e, sizeof g);
            acc->Add(decore::gis_variant_t::FromGuid(g));
            break;
        }
        default: {
            // Texts: fixed-size UTF-16 records, the value up to its first 0.
            std::u16string t;
            // Two bytes make one unit, low byte first; an odd last byte is ignored. A text that
            // starts with 0 ends up empty and is added as null.
            for (std::size_t k = 0; k + 1 < stride; k += 2) {
                const char16_t ch = static_cast<char16_t>(e[k] | (e[k + 1] << 8));
                if (!ch) break;
                t += ch;
            }
            if (t.empty()) acc->AddNull();
            else acc->Add(decore::gis_variant_t::FromString(decore::str_t(t.c_str())));
        }
    }
}

void BlockRecoder::AddTextElement(int p, const kvodb_utils::CDecodedBlock& decoded, int i, dda::direct_variant_acc* acc) {
    const std::size_t at = static_cast<std::size_t>(i) * sizeof(fmt::CDecodedBytesRecord);
    if ((decoded.flags & fmt::kBlockAllNull) || at + sizeof(fmt::CDecodedBytesRecord) > decoded.values.GetSize()) {
        acc->AddNull();
        return;
    }
    fmt::CDecodedBytesRecord r;
    std::memcpy(&r, decoded.values.GetData() + at, sizeof r);
    // The stored length counts the closing character.
    const std::int32_t n = r.length - m_map.Compressors()[static_cast<std::size_t>(p)]->GetParams()->atomSize;
    if (n <= 0 || !r.data) acc->AddNull();
    else acc->Add(BytesValue(r.data, static_cast<std::uint32_t>(n)));
}

std::vector<BYTE> BlockRecoder::Encode(int p, dda::direct_variant_acc* acc) {
    dda::Ref<fmt::CdfBufStream> stream(fmt::CdfBufStream::Create(m_newFormat));
    if (!stream) throw std::bad_alloc();
    // Adding values leaves the accessor at its end; the compressor has to read from the first
    // value.
    acc->Rewind();
    m_map.Compressors()[static_cast<std::size_t>(p)]->Compress(acc, m_newFormat, stream.get());
    const int n = stream->GetLength();
    return n > 0 ? std::vector<BYTE>(stream->GetData(), stream->GetData() + n) : std::vector<BYTE>();
}

std::vector<BYTE> BlockRecoder::RecodeColumn(int p, int b, const std::vector<int>& kept) {
    dda::Ref<dda::direct_variant_acc> acc(new dda::simple_variant_acc(nullptr, true));
    return Recode(p, b, kept, acc.get());
}

std::vector<BYTE> BlockRecoder::RecodeColumn(int p, int b, const std::vector<int>& kept, dda::IDDASpatialReference* source,
                                             dda::IDDASpatialReference* output, CDoubleBox8* extent) {
    dda::Ref<dda::direct_variant_acc> acc(new dda::reproject_variant_acc(source, output, 0, nullptr, true));
    std::vector<BYTE> bytes = Recode(p, b, kept, acc.get());
    // The extent covers the projected shapes, so it is complete only after Recode has added every
    // kept one.
    if (extent) *extent = acc->GetExtent();
    return bytes;
}

std::vector<BYTE> BlockRecoder::Recode(int p, int b, const std::vector<int>& kept, dda::direct_variant_acc* acc) {
    fmt::CDecodedBlock decoded, formatted;
    DecodeColumn(p, b, &decoded);
    // Text records already point at their stored bytes and are coded from those, without a
    // formatter in between.
    if (decoded.valueKind == kTextElements) {
        for (int i : kept) AddTextElement(p, decoded, i, acc);
        return Encode(p, acc);
    }
    FormatColumn(p, &decoded, &formatted);
    for (int i : kept) AddValue(p, formatted, i, acc);
    return Encode(p, acc);
}

}  // namespace QO
