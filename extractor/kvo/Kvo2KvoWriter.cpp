#include "extractor/kvo/Kvo2KvoWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/Decompressor/Decompressor.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "engine/core/Exceptions.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/TableDriver.h"
#include "extractor/dda/Fields.h"
#include "extractor/kvowriter/KVOFileWriter.h"

namespace dda {

using namespace kvodb_utils;
using decore::gis_variant_t;

// One decoded column of a source block: the decoder's values, and for a
// geometry column the formatter's shapes.
struct Kvo2KvoWriter::Column {
    CDecodedBlock values;
    CDecodedBlock shapes;
    bool geometry = false;
};

struct Kvo2KvoWriter::DecodedBlock {
    std::vector<Column> columns;
    int rows = 0;
};

namespace {

bool NullAt(const CDecodedBlock& b, int rows, int row, std::size_t valueBytes) {
    if (b.flags & kBlockAllNull) return true;
    if (!(b.flags & kBlockHasNulls)) return false;
    const std::size_t at = valueBytes * static_cast<std::size_t>(rows) + static_cast<std::size_t>(row);
    return at < b.values.GetSize() && b.values.GetData()[at] != 0;
}

// The text of a decoded text record: length counts the closing zero atom.
gis_variant_t TextValue(const CDecodedBytesRecord& r, int atom) {
    if (r.length <= 0 || !r.data) return {};
    const int n = r.length / atom - 1;
    std::u16string text;
    text.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) {
        const BYTE* c = r.data + static_cast<std::ptrdiff_t>(i) * atom;
        if (atom == 1) text += static_cast<char16_t>(c[0]);
        else text += static_cast<char16_t>(c[0] | (c[1] << 8));
    }
    return gis_variant_t::FromString(decore::str_t(text.c_str()));
}

}  // namespace

Kvo2KvoWriter::Kvo2KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock, int blocks)
    : m_recordsPerBlock(recordsPerBlock), m_blocks(blocks), m_extent(extent) {
    m_writer = CreateKVOFileWriter();
    if (!m_writer)
        throw decore::Exception(decore::SourcePosition("Kvo2KvoWriter", 33), decore::str_t("Can't create KVO file writer object"));
    if (m_writer->open(path, false) != 0) {
        m_writer->Release();
        m_writer = nullptr;
        throw kMsgCantCreateKvo;
    }
    m_extent.kind = CDoubleBox8::kBox;
    m_scale = ComputeCoordinateScale(m_extent);
}

void Kvo2KvoWriter::ResetSource() {
    m_cache.clear();
    m_firstRecords.clear();
}

void Kvo2KvoWriter::AppendBlock(const decore::str_t& source, const std::uint32_t* records, int count) {
    if (count <= 0 || !records) return;
    if (!m_source || std::u16string(source.w_str()) != m_sourcePath.w_str()) {
        if (!m_first) throw std::runtime_error("Kvo2KvoWriter: one source table per output");
        Ref<CTableDriver> table(CreateTableDriver());
        table->Open(source.w_str(), nullptr, nullptr);
        m_source = std::move(table);
        ResetSource();
        m_sourcePath = source;
        m_source->GetTableInfo(&m_info);
        std::uint32_t first = 0;
        for (int b = 0; b < m_info.blockCount; ++b) {
            m_firstRecords.push_back(first);
            CBlockDescriptor d;
            m_source->GetBlock(b, &d);
            first += static_cast<std::uint32_t>(d.rowCount);
        }
        m_firstRecords.push_back(first);  // the end
    }
    if (m_first) Setup();
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < m_bindings.size(); ++p) {
            const gis_variant_t v = GetValue(records[i], static_cast<int>(p));
            if (v.Kind() == decore::ValueKind::None) m_bindings[p]->accessor->AddNull();
            else m_bindings[p]->accessor->Add(v);
        }
    }
    FlushBindings(m_writer, m_blocksWritten, count, m_bindings, m_blockExtents, m_extent, m_scale, m_info.version >= 0x900);
    ++m_blocksWritten;
}

void Kvo2KvoWriter::Setup() {
    m_fieldMap = std::make_unique<KvoFieldMap>();
    m_fieldMap->Build(m_source.get(), CDoubleBox8());
    const int w = CodePageCharWidth(m_info.codePage);
    m_charBytes = w > 0 ? w : 1;
    m_writer->setVersion(static_cast<int>(m_info.version));
    m_writer->setCodePage(static_cast<int>(m_info.codePage));
    const auto& compressors = m_fieldMap->Compressors();
    const auto& physical = m_fieldMap->PhysicalFields();
    m_writer->setPhysFieldNumber(static_cast<int>(compressors.size()));
    m_logicalOf.assign(compressors.size(), -1);
    for (int l = static_cast<int>(m_fieldMap->Formatters().size()) - 1; l >= 0; --l) {
        CPhysicalFieldDescriptor pd;
        const int p = m_source->GetLogicalFieldPhysicalField(l, &pd);
        if (p >= 0 && static_cast<std::size_t>(p) < m_logicalOf.size()) m_logicalOf[static_cast<std::size_t>(p)] = l;
    }
    for (std::size_t p = 0; p < compressors.size(); ++p) {
        const int l = m_logicalOf[p];
        const int kind = l >= 0 ? m_fieldMap->Formatters()[static_cast<std::size_t>(l)]->GetType() : 0;
        auto b = std::make_shared<FieldBinding>();
        auto field = DDAPtr<DDAFieldBase>::Attach(NewDDA<DDAFieldBase>());
        field->SetType(kind == kvodb_utils::kFieldShape ? dda::kFieldShape : 0);
        b->field = field.get();
        b->type = field->GetType();
        compressors[p]->AddRef();
        b->compressor.reset(compressors[p].get());
        b->accessor.reset(new simple_variant_acc(nullptr, true));
        b->kind = physical[p].compressionKind;
        b->index = static_cast<int>(p);
        m_writer->addPhysField(physical[p]);
        if (kind == kvodb_utils::kFieldText) compressors[p]->GetParams()->atomSize = m_charBytes;
        m_bindings.push_back(std::move(b));
    }
    m_writer->setLogFieldNumber(static_cast<int>(m_fieldMap->Formatters().size()));
    m_writer->setBlocksNumber(m_blocks);
    m_writer->setExtCount(static_cast<int>(m_fieldMap->GeometryColumns().size()));
    m_blockExtents.assign(m_bindings.size(), {});
    m_first = false;
}

gis_variant_t Kvo2KvoWriter::GetValue(std::uint32_t record, int p) {
    if (m_firstRecords.size() < 2 || record >= m_firstRecords.back())
        throw std::runtime_error("Kvo2KvoWriter: a record number past the source table");
    const auto it = std::upper_bound(m_firstRecords.begin(), m_firstRecords.end(), record);
    const int b = static_cast<int>(it - m_firstRecords.begin()) - 1;
    const int row = static_cast<int>(record - m_firstRecords[static_cast<std::size_t>(b)]);
    const DecodedBlock& block = GetDecodedBlock(b);
    if (p < 0 || static_cast<std::size_t>(p) >= block.columns.size()) return {};
    const Column& c = block.columns[static_cast<std::size_t>(p)];
    const int rows = block.rows;
    if (c.geometry) {
        auto* shapes = dynamic_cast<CDecodedShapes*>(c.shapes.extraStore.get());
        if (!shapes || static_cast<std::size_t>(row) >= shapes->shapes.size() || NullAt(c.shapes, rows, row, 0)) return {};
        // A copy of its own: the decoded shapes may view the cached block's
        // memory, which goes when the block leaves the cache.
        const decore::shp_t& decoded = shapes->shapes[static_cast<std::size_t>(row)];
        decore::shp_t shape;
        shape.SetBytes(decoded.GetData(), decoded.GetSize());
        return ShapeValue(shape);
    }
    const CDecodedBlock& v = c.values;
    const BYTE* data = v.values.GetData();
    auto fits = [&](std::size_t bytes) { return v.values.GetSize() >= bytes * static_cast<std::size_t>(row + 1); };
    switch (v.valueKind) {
        case 2:
            if (!fits(4) || NullAt(v, rows, row, 4)) return {};
            return gis_variant_t::FromInt32(decore::LoadInt32(data + 4 * row));
        case 3:
            if (!fits(8) || NullAt(v, rows, row, 8)) return {};
            return gis_variant_t::FromInt64(static_cast<std::int64_t>(decore::LoadUInt64(data + 8 * static_cast<std::size_t>(row))));
        case 6:
            if (!fits(8) || NullAt(v, rows, row, 8)) return {};
            return gis_variant_t::FromDouble(decore::LoadDouble(data + 8 * static_cast<std::size_t>(row)));
        case 7: {
            if (!fits(sizeof(CDecodedBytesRecord))) return {};
            CDecodedBytesRecord r;
            std::memcpy(&r, data + sizeof r * static_cast<std::size_t>(row), sizeof r);
            return TextValue(r, m_charBytes);
        }
        default: return {};
    }
}

const Kvo2KvoWriter::DecodedBlock& Kvo2KvoWriter::GetDecodedBlock(int b) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->first == b) {
            if (std::next(it) != m_cache.end()) m_cache.splice(m_cache.end(), m_cache, it);
            return *m_cache.back().second;
        }
    }
    if (m_cache.size() >= kCacheSize) m_cache.pop_front();
    m_cache.emplace_back(b, DecodeBlock(b));
    return *m_cache.back().second;
}

std::shared_ptr<Kvo2KvoWriter::DecodedBlock> Kvo2KvoWriter::DecodeBlock(int b) {
    auto block = std::make_shared<DecodedBlock>();
    CBlockDescriptor d;
    m_source->GetBlock(b, &d);
    block->rows = d.rowCount;
    block->columns.resize(m_bindings.size());
    for (std::size_t p = 0; p < m_bindings.size(); ++p) {
        CPhysicalFieldDescriptor pd;
        m_source->GetPhysicalField(static_cast<int>(p), &pd);
        Ref<CDecompressor> decoder(CreateDecompressor(&pd.compressionKind, m_info.version >= 0x900));
        if (!decoder) throw std::runtime_error("Kvo2KvoWriter: a source coding without a decoder");
        const std::int64_t size = m_source->GetMiniBlockSize(static_cast<int>(p), b);
        std::vector<BYTE> bytes(static_cast<std::size_t>(size > 0 ? size : 0) + 20);
        CMiniBlockBuffer buffer{static_cast<std::int32_t>(bytes.size()), bytes.data()};
        if (size > 0) m_source->ReadMiniBlock(static_cast<int>(p), b, &buffer);
        Column& c = block->columns[p];
        const int l = m_logicalOf[p];
        ICdfFormatter9x0* formatter = l >= 0 ? m_fieldMap->Formatters()[static_cast<std::size_t>(l)].get() : nullptr;
        c.geometry = m_bindings[p]->type == dda::kFieldShape && formatter;
        c.values.rowCount = d.rowCount;
        if (c.geometry) {
            CShapeSettings s;
            formatter->GetShapeSettings(&s);
            c.values.valueKind = static_cast<int>(s.shapeType);
        }
        decoder->SetSourceAndDecode(bytes.data(), static_cast<int>(size > 0 ? size : 0), &c.values);
        if (c.geometry && !formatter->Format(&c.values, &c.shapes))
            throw std::runtime_error("Kvo2KvoWriter: the source's shapes cannot be read");
    }
    return block;
}

void Kvo2KvoWriter::Finish() {
    if (m_blocksWritten == 0) {
        m_writer->abort();  // no table of no blocks
        return;
    }
    m_writer->setBlocksNumber(m_blocksWritten);
    const auto& formatters = m_fieldMap->Formatters();
    for (std::size_t i = 0; i < formatters.size(); ++i) {
        CPhysicalFieldDescriptor pd;
        AddLogicalField(m_writer, m_source->GetLogicalFieldPhysicalField(static_cast<int>(i), &pd), formatters[i].get());
    }
    for (int g : m_fieldMap->GeometryColumns())
        AddSpatialIndex(m_writer, m_logicalOf[static_cast<std::size_t>(g)], m_extent, m_scale,
                        m_blockExtents[static_cast<std::size_t>(g)]);
    m_writer->close();
}

Kvo2KvoWriter::~Kvo2KvoWriter() {
    if (!m_writer) return;
    FinishOrAbort(m_writer, [this] { Finish(); });
    m_cache.clear();
    m_bindings.clear();
    m_source.reset();
    m_fieldMap.reset();
    m_writer->Release();
}

}  // namespace dda
