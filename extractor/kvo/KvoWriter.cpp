/*
 * Writes rows into a new Kvo table block by block. The first row fixes the columns: each written
 * field gets a binding that joins its accessor, compressor, coded stream and formatter. Write
 * collects the rows of a cursor and cuts them into blocks, whose columns are coded side by side by
 * the crew and then stored one after another in binding order. Finish adds what is known only at
 * the end, namely the block count, the shape maxima, the field records and the block extents, and
 * closes the file. If records are kept, a copy of each coded block is also decoded in the
 * background, and a failure there marks the records broken without stopping the table.
 */
#include "extractor/kvo/KvoWriter.h"
#include "extractor/kvo/Released.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <vector>
#include <cmath>
#include <new>
#include <limits>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/Formatters.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/kvowriter/KVOFileWriter.h"

namespace dda {

using namespace kvodb_utils;

namespace {

constexpr int kVersion = 0x200;
constexpr int kCodePage = 0x3FF;
// Declared before the number of blocks is known; Finish replaces it with the real count.
constexpr int kDeclaredBlocks = 100000;
// Lies 65535 below the largest signed 32-bit value, which leaves some room for coordinates
// slightly past the extent.
constexpr double kMaxGrid = 2147418112.0;  // 0x7FFF0000

// {C682F4E4-5B79-421F-A3CC-1CA9632D5044}
constexpr GUID kNL32 = {0xC682F4E4, 0x5B79, 0x421F, {0xA3, 0xCC, 0x1C, 0xA9, 0x63, 0x2D, 0x50, 0x44}};
// {8DF92473-4CD6-4BB5-BE23-9B2B08ED8DBF}
constexpr GUID kSymbol = {0x8DF92473, 0x4CD6, 0x4BB5, {0xBE, 0x23, 0x9B, 0x2B, 0x08, 0xED, 0x8D, 0xBF}};
// {B987C269-FDEF-4B90-85C8-8EDC59F711B9}
constexpr GUID kPoint = {0xB987C269, 0xFDEF, 0x4B90, {0x85, 0xC8, 0x8E, 0xDC, 0x59, 0xF7, 0x11, 0xB9}};
// {0F5BEE0B-7929-4836-AE31-688FE185842C}
constexpr GUID kLine = {0x0F5BEE0B, 0x7929, 0x4836, {0xAE, 0x31, 0x68, 0x8F, 0xE1, 0x85, 0x84, 0x2C}};

[[noreturn]] void Fail(int line, const char* message) {
    throw decore::Exception(decore::SourcePosition("KvoWriter", line), decore::str_t(message));
}

// The shape code of the shape format: 52 point, 50 polyline, 51 polygon,
// 53 multipoint, 0 otherwise.
std::uint32_t ShapeCode(int shapeType) {
    switch (shapeType) {
        case kGeometryPoint: return 52;
        case kGeometryPolyline: return 50;
        case kGeometryPolygon: return 51;
        case kGeometryMultipoint: return 53;
        default: return 0;
    }
}

// trunc((v - origin) * scale) in 64 bits.
std::int64_t GridValue(double v, double origin, double scale) {
    const double g = std::trunc((v - origin) * scale);
    // Values that would not fit 64 bits are pinned to the limits, since casting them is undefined.
    // NaN fails the comparison too and gives the maximum, which BlockGridBox then rejects as out
    // of range.
    if (!(g >= -9.2e18 && g <= 9.2e18)) return g < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(g);
}

}  // namespace

// The scale is a million grid steps per unit until the larger side would pass kMaxGrid, and from
// there it shrinks so that this side lands on kMaxGrid. A side of 100 keeps 1000000, while a side
// of 10000 gives about 214741.8.
double ComputeCoordinateScale(const CDoubleBox8& extent) {
    const double m = std::max(extent.xmax - extent.xmin, extent.ymax - extent.ymin);
    if (!(1000000.0 * m > kMaxGrid)) return 1000000.0;  // also for an empty or NaN extent
    return kMaxGrid / m;
}

// A block size below 1 becomes 1, because Write advances by it and would not end with a step of 0.
KvoWriter::KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock)
    : m_path(path ? path : u""), m_extent(extent), m_recordsPerBlock(recordsPerBlock > 0 ? recordsPerBlock : 1) {
    m_writer = CreateKVOFileWriter();
    if (!m_writer) Fail(32, "Can't create KVO file writer object");
    if (m_writer->open(m_path.w_str(), false) != 0) {
        // The destructor does not run for an object whose constructor throws, so the writer is
        // released by hand here.
        m_writer->Release();
        m_writer = nullptr;
        throw kMsgCantCreateKvo;
    }
    m_extent.kind = CDoubleBox8::kBox;
    m_scale = ComputeCoordinateScale(m_extent);
}

// Runs once, on the first row, and needs that row's field list. It may also change the field
// definitions through the edit interface, and the lengths set there are read back further down for
// the formatter's binding.
void KvoWriter::SetUpFields(IDDARow* row) {
    auto fields = DDAPtr<IDDAFields>::Attach(row->GetFields());
    m_fieldCount = fields ? fields->GetFieldCount() : 0;
    m_writer->setVersion(kVersion);
    m_writer->setCodePage(kCodePage);
    for (int i = 0; i < m_fieldCount; ++i) {
        auto field = DDAPtr<IDDAField>::Attach(fields->GetField(i));
        if (!field) continue;
        auto edit = dda_cast<IDDAFieldEdit>(field);
        auto b = std::make_shared<FieldBinding>();
        b->field = field;
        // The index is the position in the row, which differs from the position in m_bindings once
        // a field is skipped: if field 1 of 0, 1, 2 is not written, bindings 0 and 1 hold indexes
        // 0 and 2.
        b->index = i;
        b->type = field->GetType();
        const char* physical = nullptr;
        const char* logical = nullptr;
        switch (b->type) {
            case kFieldOID:
            case kFieldInteger:
                b->kind = kNL32;
                physical = logical = "INT32";
                b->valueSize = 4;
                if (edit) edit->SetLength(4);
                break;
            case kFieldString:
                b->kind = kSymbol;
                physical = logical = "STRING";
                // Two bytes for each 16-bit character, so a length of 50 gives 100.
                b->valueSize = 2 * field->GetLength();
                break;
            case kFieldDouble:
                b->kind = kSymbol;
                // Doubles are stored as text and declared as FLOAT64 on the logical side.
                // Precision and scale are filled in where they are 0, and this comes before the
                // length and value size are taken: a precision of 22 gives 44 bytes.
                physical = "STRING";
                logical = "FLOAT64";
                if (edit) {
                    if (field->GetPrecision() == 0) edit->SetPrecision(22);
                    if (field->GetScale() == 0) edit->SetScale(10);
                    edit->SetLength(field->GetPrecision());
                }
                b->valueSize = 2 * field->GetPrecision();
                break;
            case kFieldDate:
                b->kind = kSymbol;
                physical = logical = "STRING";
                b->valueSize = 20;
                if (edit) edit->SetLength(10);
                break;
            case kFieldShape: {
                auto def = DDAPtr<IDDAGeometryDef>::Attach(field->GetGeometryDef());
                b->shapeType = def ? def->GetGeometryType() : 0;
                // Inside the switch this continues the field loop, so a shape of another type gets
                // no column.
                if (ShapeCode(b->shapeType) == 0) continue;
                b->kind = b->shapeType == kGeometryPoint ? kPoint : kLine;
                physical = logical = "SHAPE";
                break;
            }
            default: continue;  // not written
        }
        b->compressor.reset(CreateCdfCompressor(b->kind, nullptr));
        b->formatter.reset(ParseFieldType(kVersion, physical, logical));
        if (!b->compressor || !b->formatter) continue;
        CdfParamSet* params = b->compressor->GetParams();
        if (b->type == kFieldShape) {
            params->originX = m_extent.xmin;
            params->originY = m_extent.ymin;
            // The grid size is the inverse of the scale. The shape settings and the block boxes
            // use the same origin and scale, and all three have to agree for coordinates to read
            // back in place.
            params->gridSize = 1.0 / m_scale;
        } else if (b->kind == kNL32) {
            params->atomSize = 1;
            // The compressor and the formatter of an integer field must share this null value. An
            // object id field sets it on the compressor alone.
            params->nullValue = 0x7FFFFFFF;
            if (b->type == kFieldInteger) b->formatter->SetNullValue(0x7FFFFFFF, 0);
        } else {
            params->atomSize = 2;
            params->nullAtom = 1;
            if (b->type == kFieldDouble) {
                // This bit pattern is a NaN, which compares unequal even to itself, so it is built
                // from its bits and not from a number.
                b->formatter->SetNullValue(std::bit_cast<double>(std::uint64_t{0x7FFF000000000000}));
                b->formatter->SetDoubleSetting(field->GetScale());
            }
        }
        b->formatter->SetBinding(b->type == kFieldInteger || b->type == kFieldOID, 0, GUID{}, field->GetLength());
        b->accessor.reset(new direct_variant_acc(field.get(), true));
        // Taken before the push below, so the size is the index this binding is about to get.
        if (b->type == kFieldShape) m_geometryBindings.push_back(static_cast<int>(m_bindings.size()));
        m_bindings.push_back(std::move(b));
    }
    // One list of block boxes per binding; the lists of columns without shapes stay empty.
    m_blockExtents.assign(m_bindings.size(), {});
    const int n = static_cast<int>(m_bindings.size());
    m_writer->setBlocksNumber(kDeclaredBlocks);
    m_writer->setPhysFieldNumber(n);
    for (const auto& b : m_bindings) m_writer->addPhysField(CPhysFieldDescriptor{b->kind, b->valueSize});
    m_writer->setLogFieldNumber(n);
    m_writer->setExtCount(static_cast<int>(m_geometryBindings.size()));
    if (m_records) {
        // A formatter of the same type and binding, given the settings the
        // table's gets, then made again from its record as a reader does.
        m_readBack.clear();
        m_readBack.resize(m_bindings.size());
        for (int g : m_geometryBindings) {
            const FieldBinding& b = *m_bindings[static_cast<std::size_t>(g)];
            Ref<ICdfFormatter9x0> f(ParseFieldType(kVersion, "SHAPE", "SHAPE"));
            if (!f) {
                m_records->SetBroken();
                continue;
            }
            f->SetBinding(false, 0, GUID{}, b.field->GetLength());
            // No row has been added yet, so the part and point maxima in these settings are not
            // final. Finish takes the settings again for the table itself.
            f->SetShapeSettings(ShapeSettings(b));
            std::vector<BYTE> spec(static_cast<std::size_t>(f->GetRecordSize()));
            CLogicalRecord r;
            f->WriteRecord(&r, spec.data());
            CLogicalFieldDescription d;
            d.logicalType = r.logicalType;
            d.specInfo = const_cast<BYTE*>(r.specInfo);
            d.specInfoSize = r.specInfoSize;
            m_readBack[static_cast<std::size_t>(g)].reset(CreateCdfFormatter(kVersion, &d, kCodePage, nullptr));
            // Without one the shapes cannot be kept as they will read.
            if (!m_readBack[static_cast<std::size_t>(g)]) m_records->SetBroken();
        }
    }
}

// Reads the cursor to its end before anything is coded, so all rows of one call are in memory
// together. With 1000 records per block, 2500 rows give blocks of 1000, 1000 and 500; the short
// block is not topped up by the next call. A cursor without rows leaves the column setup to a
// later call.
void KvoWriter::Write(RowCursorEdit& rows) {
    // The rows are held here and read, not counted, by the bindings' fills.
    m_pending.clear();
    for (;;) {
        auto row = DDAPtr<IDDARow>::Attach(rows.Next());
        if (!row) break;
        if (m_first) {
            m_first = false;
            SetUpFields(row.get());
        }
        m_pending.push_back(std::move(row));
    }
    for (std::size_t from = 0; from < m_pending.size(); from += static_cast<std::size_t>(m_recordsPerBlock))
        FlushRows(from, static_cast<int>(std::min<std::size_t>(m_pending.size() - from, static_cast<std::size_t>(m_recordsPerBlock))));
    m_pending.clear();
}

void KvoWriter::FlushRows(std::size_t from, int n) {
    m_rowsInBlock = n;
    // Called by the crew once per column, possibly for several columns at a time. It reads the
    // shared rows and changes nothing but its own binding.
    auto fill = [this, from, n](std::size_t j) {
        FieldBinding& b = *m_bindings[j];
        // The rows stay unchanged until the block is coded: their texts are
        // read where they are. The rows were made on the reading thread:
        // their value slots are gathered first, each asked for as it is
        // found, so that the loads of many rows overlap.
        std::vector<const decore::gis_variant_t*> values(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < values.size(); ++k) {
            IDDARow* row = m_pending[from + k].get();
            // A null field is passed on as a null pointer and keeps its place, so that position k
            // stays row k in all columns.
            const decore::gis_variant_t* value = row->IsNull(b.index) ? nullptr : row->GetValue(b.index);
            if (value) __builtin_prefetch(value);
            values[k] = value;
        }
        // The accessor gets pointers into the rows, which therefore have to stay in m_pending
        // until the block is coded.
        b.accessor->AddHeldValues(values.data(), values.size());
    };
    FlushBindings(m_writer, m_blocks, m_rowsInBlock, m_bindings, m_blockExtents, m_extent, m_scale, false, m_crew, fill);
    // Has to come before the next block is coded, because that replaces the streams this copies
    // from.
    if (m_records) KeepBlock(n);
    ++m_blocks;
    m_rowsInBlock = 0;
}

void KvoWriter::KeepBlock(int rows) {
    if (m_records->Broken()) return;
    // The block's coded columns, as the table holds them.
    auto coded = std::make_shared<std::vector<CodedColumn>>(m_bindings.size());
    for (std::size_t j = 0; j < m_bindings.size(); ++j) {
        const FieldBinding& b = *m_bindings[j];
        CodedColumn& c = (*coded)[j];
        c.coding = b.kind;
        c.size = std::max(0, b.stream->GetLength());
        c.bytes.resize(static_cast<std::size_t>(c.size) + kCodedPadding);
        if (c.size > 0) std::memcpy(c.bytes.data(), b.stream->GetData(), static_cast<std::size_t>(c.size));
        // Null for columns other than shapes, as SetUpFields makes read-back formatters for
        // geometry bindings alone.
        c.formatter = m_readBack[j].get();
    }
    const int w = CodePageCharWidth(kCodePage);
    m_keeping.Start([this, coded, rows, charBytes = w > 0 ? w : 1] {
        // Asked again because the records may have been marked broken since the task was started.
        if (m_records->Broken()) return;
        try {
            m_records->Append(*DecodeColumns(*coded, rows, false, nullptr), charBytes, nullptr);
        } catch (...) {
            m_records->SetBroken();
        }
    });
}

GridBox BlockGridBox(const CDoubleBox8& e, const CDoubleBox8& table, double scale) {
    GridBox box{};
    if (e.BaseKind() != CDoubleBox8::kBox) return box;
    const std::int64_t v[4] = {GridValue(e.xmin, table.xmin, scale), GridValue(e.ymin, table.ymin, scale),
                               GridValue(e.xmax, table.xmin, scale), GridValue(e.ymax, table.ymin, scale)};
    box[0] = 2;
    for (int k = 0; k < 4; ++k) {
        // The limit is the 32-bit range and not the extent itself: a coordinate a little below the
        // origin gives a negative value and passes.
        if (v[k] < std::numeric_limits<std::int32_t>::min() || v[k] > std::numeric_limits<std::int32_t>::max())
            Fail(__LINE__, "Shape outside the table extent");
        box[static_cast<std::size_t>(k + 1)] = static_cast<std::int32_t>(v[k]);
    }
    return box;
}

void CodeBindings(const std::vector<std::shared_ptr<FieldBinding>>& bindings, std::vector<GridBox>& boxes,
                  const CDoubleBox8& table, double scale, bool aligned, CodingCrew& crew, const FillBinding& fill) {
    // The columns are filled and coded side by side: each binding has its
    // own compressor, accessor and stream, and its values share no
    // reference-counted storage with another column's. Each column's block
    // box is taken and its values dropped there too. The first failure in binding order is
    // raised, as a loop over the bindings would.
    boxes.assign(bindings.size(), GridBox{});
    try {
        crew.ForEach(bindings.size(), [&](std::size_t j) {
            FieldBinding& b = *bindings[j];
            // An empty fill means that the accessors already hold the block's values.
            if (fill) fill(j);
            // A fresh stream per block: the coded bytes of the last one are gone.
            b.stream.reset(CdfBufStream::Create(aligned));
            if (!b.stream) throw std::bad_alloc();
            // Compress reads the accessor from its current position, so it is set back to the
            // first value after filling.
            b.accessor->Rewind();
            b.compressor->Compress(b.accessor.get(), aligned, b.stream.get());
            // The block's box on the table grid, checked to fit 32 bits: a
            // shape outside the table extent never wraps.
            if (b.type == kFieldShape) boxes[j] = BlockGridBox(b.accessor->GetExtent(), table, scale);
            // Clearing has to wait until the coding is done and the extent has been read.
            b.accessor->Clear();
        });
    } catch (...) {
        // The other columns' values go as well: the block is not written.
        for (const auto& b : bindings) b->accessor->Clear();
        throw;
    }
}

// Needs the streams and boxes that CodeBindings has just left, and runs on the calling thread so
// that the miniblocks reach the file in column order.
void WriteBindings(IKVOFileWriter* writer, int block, int rows, const std::vector<std::shared_ptr<FieldBinding>>& bindings,
                   const std::vector<GridBox>& boxes, std::vector<std::vector<GridBox>>& extents) {
    writer->addBlock(static_cast<std::uint32_t>(rows));
    for (std::size_t j = 0; j < bindings.size(); ++j) {
        FieldBinding& b = *bindings[j];
        const int size = b.stream->GetLength();
        // A column with no coded bytes gets no miniblock, but a shape column still adds its box
        // below, which keeps its list at one entry per block.
        if (size > 0) writer->writeMiniblock(block, static_cast<int>(j), b.stream->GetData(), static_cast<std::uint32_t>(size));
        if (b.type == kFieldShape) extents[j].push_back(boxes[j]);
    }
}

void FlushBindings(IKVOFileWriter* writer, int block, int rows, const std::vector<std::shared_ptr<FieldBinding>>& bindings,
                   std::vector<std::vector<GridBox>>& extents, const CDoubleBox8& table, double scale, bool aligned,
                   CodingCrew& crew, const FillBinding& fill) {
    std::vector<GridBox> boxes;
    // Coding comes first so that an exception leaves before addBlock and the file gets no
    // half-filled block.
    CodeBindings(bindings, boxes, table, scale, aligned, crew, fill);
    WriteBindings(writer, block, rows, bindings, boxes, extents);
}

CShapeSettings KvoWriter::ShapeSettings(const FieldBinding& b) const {
    CShapeSettings s;
    s.shapeType = ShapeCode(b.shapeType);
    // Finish asks for these after the blocks' values were cleared, so the maxima have to outlast
    // the accessor's Clear.
    s.count1 = static_cast<std::uint32_t>(b.accessor->GetMaxPartCount());
    s.count2 = static_cast<std::uint32_t>(b.accessor->GetMaxPointCount());
    s.value3 = 0.0;
    s.gridSize = 1.0 / m_scale;
    s.xShift = m_extent.xmin;
    s.yShift = m_extent.ymin;
    // The upper corner is given in grid steps from the origin: a width of 100 at scale 1000000
    // gives 100000000.
    s.xmax = GridValue(m_extent.xmax, m_extent.xmin, m_scale);
    s.ymax = GridValue(m_extent.ymax, m_extent.ymin, m_scale);
    return s;
}

void KvoWriter::Finish() {
    // Every block is kept before the table is closed.
    m_keeping.Wait();
    // No block means that no columns were written, so the file is closed without field records or
    // extents.
    if (m_blocks == 0) {
        m_writer->close();
        return;
    }
    for (int g : m_geometryBindings) {
        FieldBinding& b = *m_bindings[static_cast<std::size_t>(g)];
        // The settings have to be in the formatter before AddLogicalField writes its record below.
        b.formatter->SetShapeSettings(ShapeSettings(b));
    }
    m_writer->setBlocksNumber(m_blocks);
    for (std::size_t i = 0; i < m_bindings.size(); ++i) {
        FieldBinding& b = *m_bindings[i];
        const std::u16string name = b.field->GetName() ? b.field->GetName() : u"";
        std::vector<BYTE> nameBytes;
        // Names go out as 16-bit characters with the low byte first, so an A becomes the bytes 41
        // 00.
        for (char16_t c : name) nameBytes.insert(nameBytes.end(), {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>(c >> 8)});
        b.formatter->SetName(nameBytes.data(), static_cast<int>(nameBytes.size()));
        AddLogicalField(m_writer, static_cast<int>(i), b.formatter.get());
    }
    // Each column has exactly one logical field here, so the binding index g also serves as the
    // logical index.
    for (int g : m_geometryBindings) AddSpatialIndex(m_writer, g, m_extent, m_scale, m_blockExtents[static_cast<std::size_t>(g)]);
    m_writer->close();
}

// The buffer is sized by the formatter's current settings, so name, binding and shape settings
// must be complete by now. It stays alive until addLogField has returned.
void AddLogicalField(IKVOFileWriter* writer, int physical, ICdfFormatter9x0* formatter) {
    std::vector<BYTE> spec(static_cast<std::size_t>(formatter->GetRecordSize()));
    CLogicalRecord r;
    formatter->WriteRecord(&r, spec.data());
    writer->addLogField(physical, CLogFieldDescription{r.nameLength, r.name, r.logicalType, r.specInfoSize, r.specInfo});
}

// Takes the scale itself, where the shape settings take its inverse. The boxes carry no block
// number, so they must come in block order, one per block.
void AddSpatialIndex(IKVOFileWriter* writer, int logical, const CDoubleBox8& table, double scale,
                     const std::vector<GridBox>& boxes) {
    writer->addExtent(logical, table.xmin, table.ymin, scale);
    for (const GridBox& box : boxes) writer->addBlockExtentByLogIndex(logical, box[0], box.data() + 1);
}

KvoWriter::~KvoWriter() {
    if (!m_writer) return;
    // Waits even if Finish is not going to run, since a background task still uses this object's
    // records and read-back formatters.
    m_keeping.Wait();
    FinishOrAbort(m_writer, [this] { Finish(); }, m_uncaught);
    m_bindings.clear();
    m_blockExtents.clear();
    m_writer->Release();
}

}  // namespace dda
