#include "extractor/kvo/Kvo2KvoWriter.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/Decompressor/Decompressor.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "engine/core/io/Coding.h"
#include "engine/core/io/TempFiles.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/TableDriver.h"
#include "extractor/dda/Fields.h"
#include "extractor/kvowriter/KVOFileWriter.h"
#include "platform/win32/paths.h"

namespace dda {

using namespace kvodb_utils;
using decore::gis_variant_t;
namespace fs = std::filesystem;

// One decoded column of a source block: the decoder's values, and for a
// geometry column the formatter's shapes.
struct Kvo2KvoWriter::Column {
    CDecodedBlock values;
    CDecodedBlock shapes;
    const CDecodedShapes* decoded = nullptr;  // shapes' store, for a geometry column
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

// Kinds of the record file's values: a kind byte, then the payload.
enum SpillKind : BYTE { kSpillNone, kSpillInt32, kSpillInt64, kSpillDouble, kSpillText, kSpillShape };

// Bytes a value of the record file takes, its kind byte included.
std::size_t SpillSize(const BYTE* p) {
    switch (p[0]) {
        case kSpillInt32: return 5;
        case kSpillInt64:
        case kSpillDouble: return 9;
        case kSpillText: return 5 + 2 * decore::LoadUIntN(p + 1, 4);
        case kSpillShape: return 5 + decore::LoadUIntN(p + 1, 4);
        default: return 1;
    }
}

void WriteAll(int fd, const std::vector<BYTE>& bytes, std::uint64_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n <= 0) throw std::runtime_error("Kvo2KvoWriter: the record file cannot be written");
        done += static_cast<std::size_t>(n);
    }
}

// The value of the record file at v (null at or past end).
gis_variant_t SpilledValue(const BYTE* v, const BYTE* end) {
    if (v >= end) return {};
    switch (v[0]) {
        case kSpillInt32: return gis_variant_t::FromInt32(decore::LoadInt32(v + 1));
        case kSpillInt64: return gis_variant_t::FromInt64(static_cast<std::int64_t>(decore::LoadUInt64(v + 1)));
        case kSpillDouble: return gis_variant_t::FromDouble(decore::LoadDouble(v + 1));
        case kSpillText: {
            // Spilled texts hold no zero character.
            const std::size_t n = decore::LoadUIntN(v + 1, 4);
            if (n == 0) return gis_variant_t::FromString(decore::str_t(u""));
            decore::str_t text;
            text.Reserve(static_cast<int>(n));
            char16_t* out = text.GetBuffer();
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(decore::LoadUInt16(v + 5 + 2 * i));
            out[n] = 0;
            text.ReleaseBuffer();
            return gis_variant_t::FromString(text);
        }
        case kSpillShape: {
            decore::shp_t shape;
            shape.SetBytes(v + 5, static_cast<std::uint32_t>(decore::LoadUIntN(v + 1, 4)));
            return ShapeValue(shape);
        }
        default: return {};
    }
}

// Value p of one record of the record file, [v, end).
gis_variant_t RecordValue(const BYTE* v, const BYTE* end, std::size_t p) {
    for (std::size_t k = 0; k < p && v < end; ++k) v += SpillSize(v);
    return SpilledValue(v, end);
}

// Two lanes where the process may run on four processors or more: on fewer,
// a second lane's threads would only take turns with the first's.
std::size_t LaneCount() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) >= 4 ? 2 : 1;
}

}  // namespace

Kvo2KvoWriter::Kvo2KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock, int blocks)
    : m_recordsPerBlock(recordsPerBlock), m_blocks(blocks), m_extent(extent), m_laneCount(LaneCount()) {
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
    if (m_spill >= 0) ::close(m_spill);
    m_spill = -1;
    m_recordAt.Clear();
}

void Kvo2KvoWriter::AppendBlock(const decore::str_t& source, const std::uint32_t* records, int count) {
    if (count <= 0 || !records) return;
    if (m_ended) throw std::runtime_error("Kvo2KvoWriter: the table is closed");
    if (!m_source || std::u16string(source.w_str()) != m_sourcePath.w_str()) {
        if (!m_first) throw std::runtime_error("Kvo2KvoWriter: one source table per output");
        Ref<CTableDriver> table(CreateTableDriver());
        table->Open(source.w_str(), nullptr, nullptr);
        m_source = std::move(table);
        ResetSource();
        m_sourcePath = source;
        m_source->GetTableInfo(&m_info);
    }
    if (m_first) Setup();
    if (m_spill < 0) {
        SpillSource();
        // The source's decoded blocks are gone: their pages go back to the
        // system before the blocks are coded.
        ::malloc_trim(0);
    }
    for (int i = 0; i < count; ++i)
        if (records[i] + std::size_t{1} >= m_recordAt.size())
            throw std::runtime_error("Kvo2KvoWriter: a record number past the source table");
    // The block's records are read here, then each column gathers its own
    // values from them in the block's lane.
    Gathered& g = m_gathered[static_cast<std::size_t>(m_blocksStarted) % (m_laneCount + 1)];
    ReadBlockRecords(records, count, g);
    Lane& lane = m_lanes[static_cast<std::size_t>(m_blocksStarted) % m_laneCount];
    WriteLane(lane);  // the block as many before this one as there are lanes
    const std::size_t fields = lane.bindings.size();
    lane.block = m_blocksStarted++;
    lane.rows = count;
    lane.coding.Start([this, &lane, &g, count, fields] {
        auto fill = [&lane, &g, count, fields](std::size_t p) {
            direct_variant_acc& accessor = *lane.bindings[p]->accessor;
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                const BYTE* at = g.bytes.data() + g.valueAt[i * fields + p];
                const BYTE* end = g.bytes.data() + g.at[i + 1];
                if (at < end && at[0] == kSpillText && decore::LoadUIntN(at + 1, 4) > 0) {
                    accessor.AddStoredText(at + 5, decore::LoadUIntN(at + 1, 4));
                    continue;
                }
                const gis_variant_t v = SpilledValue(at, end);
                if (v.Kind() == decore::ValueKind::None) accessor.AddNull();
                else accessor.Add(v);
            }
        };
        CodeBindings(lane.bindings, lane.boxes, m_extent, m_scale, m_info.version >= 0x900, lane.crew, fill);
    });
}

void Kvo2KvoWriter::WriteLane(Lane& lane) {
    if (lane.block < 0) return;
    const int block = std::exchange(lane.block, -1);
    try {
        lane.coding.Wait();
        if (m_broken) throw std::runtime_error("Kvo2KvoWriter: a block before this one failed");
        WriteBindings(m_writer, block, lane.rows, lane.bindings, lane.boxes, m_blockExtents);
    } catch (...) {
        m_broken = true;
        throw;
    }
    ++m_blocksWritten;
}

void Kvo2KvoWriter::WaitCoding() {
    // The lane the next block would take holds the oldest block started.
    for (std::size_t k = 0; k < m_laneCount; ++k)
        WriteLane(m_lanes[(static_cast<std::size_t>(m_blocksStarted) + k) % m_laneCount]);
    // A failure raised before leaves the table incomplete however it ends.
    if (m_broken) throw std::runtime_error("Kvo2KvoWriter: a block failed");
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
    // A second lane codes with compressors of its own, set up alike.
    if (m_laneCount > 1) {
        m_lanes[1].fieldMap = std::make_unique<KvoFieldMap>();
        m_lanes[1].fieldMap->Build(m_source.get(), CDoubleBox8());
    }
    for (std::size_t k = 0; k < m_laneCount; ++k) {
        Lane& lane = m_lanes[k];
        const auto& coders = lane.fieldMap ? lane.fieldMap->Compressors() : compressors;
        if (coders.size() != compressors.size()) throw std::runtime_error("Kvo2KvoWriter: the source's columns changed");
        for (std::size_t p = 0; p < compressors.size(); ++p) {
            const int l = m_logicalOf[p];
            const int kind = l >= 0 ? m_fieldMap->Formatters()[static_cast<std::size_t>(l)]->GetType() : 0;
            auto b = std::make_shared<FieldBinding>();
            auto field = DDAPtr<DDAFieldBase>::Attach(NewDDA<DDAFieldBase>());
            field->SetType(kind == kvodb_utils::kFieldShape ? dda::kFieldShape : 0);
            b->field = field.get();
            b->type = field->GetType();
            coders[p]->AddRef();
            b->compressor.reset(coders[p].get());
            b->accessor.reset(new simple_variant_acc(nullptr, true));
            b->kind = physical[p].compressionKind;
            b->index = static_cast<int>(p);
            if (kind == kvodb_utils::kFieldText) coders[p]->GetParams()->atomSize = m_charBytes;
            lane.bindings.push_back(std::move(b));
        }
    }
    for (std::size_t p = 0; p < compressors.size(); ++p) m_writer->addPhysField(physical[p]);
    m_writer->setLogFieldNumber(static_cast<int>(m_fieldMap->Formatters().size()));
    m_writer->setBlocksNumber(m_blocks);
    m_writer->setExtCount(static_cast<int>(m_fieldMap->GeometryColumns().size()));
    m_blockExtents.assign(compressors.size(), {});
    m_first = false;
}


void Kvo2KvoWriter::SpillValue(const Column& c, int rows, int row, std::vector<BYTE>& out) const {
    if (c.geometry) {
        const CDecodedShapes* shapes = c.decoded;
        if (!shapes || static_cast<std::size_t>(row) >= shapes->shapes.size() || NullAt(c.shapes, rows, row, 0)) {
            out.push_back(kSpillNone);
            return;
        }
        const decore::shp_t& decoded = shapes->shapes[static_cast<std::size_t>(row)];
        const std::size_t size = decoded.GetSize();
        out.push_back(kSpillShape);
        decore::AppendUIntN(out, size, 4);
        decore::AppendBytes(out, decoded.GetData(), size);
        return;
    }
    const CDecodedBlock& v = c.values;
    const BYTE* data = v.values.GetData();
    auto fits = [&](std::size_t bytes) { return v.values.GetSize() >= bytes * static_cast<std::size_t>(row + 1); };
    switch (v.valueKind) {
        case 2:
            if (!fits(4) || NullAt(v, rows, row, 4)) break;
            out.push_back(kSpillInt32);
            decore::AppendBytes(out, data + 4 * static_cast<std::size_t>(row), 4);
            return;
        case 3:
        case 6:
            if (!fits(8) || NullAt(v, rows, row, 8)) break;
            out.push_back(v.valueKind == 3 ? kSpillInt64 : kSpillDouble);
            decore::AppendBytes(out, data + 8 * static_cast<std::size_t>(row), 8);
            return;
        case 7: {
            if (!fits(sizeof(CDecodedBytesRecord))) break;
            CDecodedBytesRecord r;
            std::memcpy(&r, data + sizeof r * static_cast<std::size_t>(row), sizeof r);
            // length counts the closing zero atom; the text ends at its
            // first zero character.
            if (r.length <= 0 || !r.data) break;
            const int atom = m_charBytes;
            const int n = r.length / atom - 1;
            int chars = 0;
            while (chars < n) {
                const BYTE* a = r.data + static_cast<std::ptrdiff_t>(chars) * atom;
                if ((atom == 1 ? a[0] : a[0] | a[1]) == 0) break;
                ++chars;
            }
            out.push_back(kSpillText);
            decore::AppendUIntN(out, static_cast<std::uint64_t>(chars), 4);
            if (atom == 2) {
                // Two-byte atoms are the record file's characters as they are.
                out.insert(out.end(), r.data, r.data + 2 * static_cast<std::ptrdiff_t>(chars));
            } else if (atom == 1) {
                for (int i = 0; i < chars; ++i) out.insert(out.end(), {r.data[i], BYTE{0}});
            } else {
                for (int i = 0; i < chars; ++i) {
                    const BYTE* a = r.data + static_cast<std::ptrdiff_t>(i) * atom;
                    out.insert(out.end(), {a[0], a[1]});
                }
            }
            return;
        }
        default: break;
    }
    out.push_back(kSpillNone);
}

void Kvo2KvoWriter::SpillSource() {
    // Beside the source, else in the temporary folder.
    std::string folder = fs::path(win32::HostPath(m_sourcePath.w_str())).parent_path().string();
    for (int attempt = 0; attempt < 2 && m_spill < 0; ++attempt) {
        if (attempt == 1) {
            std::error_code ec;
            folder = fs::temp_directory_path(ec).string();
        }
        try {
            const decore::TempFile file = decore::CreateTempFile(folder, ".kvo_records_");
            ::unlink(file.path.c_str());  // gone with the descriptor
            m_spill = file.fd;
        } catch (const std::system_error&) {
        }
    }
    if (m_spill < 0) throw std::runtime_error("Kvo2KvoWriter: the record file cannot be created");
    try {
        WriteRecords();
    } catch (...) {
        ResetSource();
        throw;
    }
}

void Kvo2KvoWriter::WriteRecords() {
    m_recordAt.Clear();
    m_recordAt.Push(0);
    // A block's rows are written in as many runs as there are threads, each
    // run on a thread of its own, into bytes of its own; each run's vectors
    // on lines of their own, as every value written changes them.
    struct alignas(64) Run {
        std::vector<BYTE> bytes;
        std::vector<std::size_t> ends;  // where each of its records ends
    };
    Run runs[kRecordHelpers + 1];
    std::uint64_t base = 0;
    // The next block is decoded on a thread of its own while this one's
    // records are written; only that thread reads the source meanwhile.
    std::shared_ptr<DecodedBlock> decoded;
    Worker decoder;  // after what it fills: waited for before that goes
    auto decode = [this, &decoder, &decoded](int b) { decoder.Start([this, b, &decoded] { decoded = DecodeBlock(b); }); };
    if (m_info.blockCount > 0) decode(0);
    for (int b = 0; b < m_info.blockCount; ++b) {
        decoder.Wait();
        const std::shared_ptr<DecodedBlock> block = std::move(decoded);
        if (b + 1 < m_info.blockCount) decode(b + 1);
        // Rows of a few records are not worth a hand-over.
        const std::size_t count = block->rows >= 256 ? kRecordHelpers + 1 : 1;
        m_readers.ForEach(count, [&](std::size_t k) {
            Run& run = runs[k];
            run.bytes.clear();
            run.ends.clear();
            const int from = static_cast<int>(static_cast<std::size_t>(block->rows) * k / count);
            const int to = static_cast<int>(static_cast<std::size_t>(block->rows) * (k + 1) / count);
            for (int row = from; row < to; ++row) {
                for (const Column& c : block->columns) SpillValue(c, block->rows, row, run.bytes);
                run.ends.push_back(run.bytes.size());
            }
        });
        std::uint64_t at[kRecordHelpers + 1];
        for (std::size_t k = 0; k < count; ++k) {
            at[k] = base;
            for (std::size_t end : runs[k].ends) m_recordAt.Push(base + end);
            base += runs[k].bytes.size();
        }
        // The runs go to the file side by side as well.
        m_readers.ForEach(count, [&](std::size_t k) { WriteAll(m_spill, runs[k].bytes, at[k]); });
    }
}

void Kvo2KvoWriter::ReadRecord(std::uint32_t r, std::vector<BYTE>& out) const {
    const std::uint64_t at = m_recordAt[r];
    const std::size_t size = static_cast<std::size_t>(m_recordAt[r + 1] - at), from = out.size();
    out.resize(from + size);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(m_spill, out.data() + from + done, size - done, static_cast<off_t>(at + done));
        if (n <= 0) throw std::runtime_error("Kvo2KvoWriter: the record file cannot be read");
        done += static_cast<std::size_t>(n);
    }
}

void Kvo2KvoWriter::ReadBlockRecords(const std::uint32_t* records, int count, Gathered& g) {
    // Each record's place in the block, in the order given.
    g.at.assign(1, 0);
    for (int i = 0; i < count; ++i) g.at.push_back(g.at.back() + (m_recordAt[records[i] + 1] - m_recordAt[records[i]]));
    g.bytes.resize(g.at.back());
    const std::size_t fields = m_lanes[0].bindings.size();
    g.valueAt.resize(static_cast<std::size_t>(count) * fields);
    // Read in file order, records close to each other in one read.
    constexpr std::uint64_t kGap = 4096, kSpan = 1 << 20;
    m_readOrder.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_readOrder[static_cast<std::size_t>(i)] = i;
    std::sort(m_readOrder.begin(), m_readOrder.end(), [records](int a, int b) { return records[a] < records[b]; });
    m_spans.clear();
    for (std::size_t k = 0; k < m_readOrder.size();) {
        Span s;
        s.first = k;
        s.from = m_recordAt[records[m_readOrder[k]]];
        s.to = m_recordAt[records[m_readOrder[k]] + 1];
        for (++k; k < m_readOrder.size(); ++k) {
            const std::uint32_t r = records[m_readOrder[k]];
            if (m_recordAt[r] > s.to + kGap || m_recordAt[r + 1] - s.from > kSpan) break;
            s.to = std::max(s.to, m_recordAt[r + 1]);
        }
        s.last = k;
        m_spans.push_back(s);
    }
    // The reads share out among the readers; each copies its records into
    // place and finds where each one's values start, in one walk of it.
    const std::size_t readers = std::min(m_spans.size(), kRecordHelpers + 1);
    std::exception_ptr failures[kRecordHelpers + 1];
    std::atomic<std::size_t> next{0}, slots{0};
    auto read = [&] {
        const std::size_t slot = slots.fetch_add(1);
        std::vector<BYTE> span;
        try {
            for (std::size_t j; (j = next.fetch_add(1)) < m_spans.size();) {
                const Span& s = m_spans[j];
                span.resize(static_cast<std::size_t>(s.to - s.from));
                for (std::size_t done = 0; done < span.size();) {
                    const ssize_t n = ::pread(m_spill, span.data() + done, span.size() - done, static_cast<off_t>(s.from + done));
                    if (n <= 0) throw std::runtime_error("Kvo2KvoWriter: the record file cannot be read");
                    done += static_cast<std::size_t>(n);
                }
                for (std::size_t k = s.first; k < s.last; ++k) {
                    const std::size_t i = static_cast<std::size_t>(m_readOrder[k]);
                    const std::uint32_t r = records[i];
                    std::memcpy(g.bytes.data() + g.at[i], span.data() + (m_recordAt[r] - s.from),
                                static_cast<std::size_t>(m_recordAt[r + 1] - m_recordAt[r]));
                    std::size_t at = g.at[i];
                    for (std::size_t p = 0; p < fields; ++p) {
                        g.valueAt[i * fields + p] = at;
                        if (at < g.at[i + 1]) at = std::min(at + SpillSize(g.bytes.data() + at), g.at[i + 1]);
                    }
                }
            }
        } catch (...) {
            failures[slot] = std::current_exception();
            next = m_spans.size();  // the others stop at their next read
        }
    };
    if (readers > 0) m_readers.Run(readers - 1, read);
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

gis_variant_t Kvo2KvoWriter::GetValue(std::uint32_t record, int p) {
    if (m_recordAt.size() < 2 || record + std::size_t{1} >= m_recordAt.size())
        throw std::runtime_error("Kvo2KvoWriter: a record number past the source table");
    if (p < 0) return {};
    std::vector<BYTE> bytes;
    ReadRecord(record, bytes);
    return RecordValue(bytes.data(), bytes.data() + bytes.size(), static_cast<std::size_t>(p));
}

std::shared_ptr<Kvo2KvoWriter::DecodedBlock> Kvo2KvoWriter::DecodeBlock(int b) {
    auto block = std::make_shared<DecodedBlock>();
    CBlockDescriptor d;
    m_source->GetBlock(b, &d);
    block->rows = d.rowCount;
    const std::size_t columns = m_lanes[0].bindings.size();
    block->columns.resize(columns);
    // The source is read here, column by column; the columns are then
    // decoded side by side, each by its own decoder and formatter.
    struct Work {
        Ref<CDecompressor> decoder;
        std::vector<BYTE> bytes;
        int size = 0;
        ICdfFormatter9x0* formatter = nullptr;
    };
    std::vector<Work> work(columns);
    for (std::size_t p = 0; p < columns; ++p) {
        CPhysicalFieldDescriptor pd;
        m_source->GetPhysicalField(static_cast<int>(p), &pd);
        Work& w = work[p];
        w.decoder = Ref<CDecompressor>(CreateDecompressor(&pd.compressionKind, m_info.version >= 0x900));
        if (!w.decoder) throw std::runtime_error("Kvo2KvoWriter: a source coding without a decoder");
        const std::int64_t size = m_source->GetMiniBlockSize(static_cast<int>(p), b);
        w.size = static_cast<int>(size > 0 ? size : 0);
        w.bytes.resize(static_cast<std::size_t>(w.size) + 20);
        CMiniBlockBuffer buffer{static_cast<std::int32_t>(w.bytes.size()), w.bytes.data()};
        if (size > 0) m_source->ReadMiniBlock(static_cast<int>(p), b, &buffer);
        Column& c = block->columns[p];
        const int l = m_logicalOf[p];
        w.formatter = l >= 0 ? m_fieldMap->Formatters()[static_cast<std::size_t>(l)].get() : nullptr;
        c.geometry = m_lanes[0].bindings[p]->type == dda::kFieldShape && w.formatter;
        c.values.rowCount = d.rowCount;
        if (c.geometry) {
            CShapeSettings s;
            w.formatter->GetShapeSettings(&s);
            c.values.valueKind = static_cast<int>(s.shapeType);
        }
    }
    // The first lane's crew: no block is coded while the source is decoded.
    m_lanes[0].crew.ForEach(columns, [&](std::size_t p) {
        Work& w = work[p];
        Column& c = block->columns[p];
        w.decoder->SetSourceAndDecode(w.bytes.data(), w.size, &c.values);
        if (c.geometry && !w.formatter->Format(&c.values, &c.shapes))
            throw std::runtime_error("Kvo2KvoWriter: the source's shapes cannot be read");
        if (c.geometry) c.decoded = dynamic_cast<const CDecodedShapes*>(c.shapes.extraStore.get());
    });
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

void Kvo2KvoWriter::Close() {
    if (!m_writer || m_ended) throw std::runtime_error("Kvo2KvoWriter: the table is closed");
    m_ended = true;
    try {
        WaitCoding();
        Finish();
    } catch (...) {
        AbortQuietly(m_writer);
        throw;
    }
}

void Kvo2KvoWriter::Abort() {
    if (!m_writer || m_ended) return;
    m_ended = true;
    WaitQuietly();
    AbortQuietly(m_writer);
}

void Kvo2KvoWriter::WaitQuietly() {
    for (Lane& lane : m_lanes) {
        lane.block = -1;
        try {
            lane.coding.Wait();
        } catch (...) {
        }
    }
}

Kvo2KvoWriter::~Kvo2KvoWriter() {
    if (!m_writer) return;
    if (!m_ended) {
        // A block that failed to be coded leaves the table incomplete.
        bool coded = true;
        try {
            WaitCoding();
        } catch (...) {
            coded = false;
        }
        if (coded) FinishOrAbort(m_writer, [this] { Finish(); }, m_uncaught);
        else AbortQuietly(m_writer);
    }
    WaitQuietly();
    ResetSource();
    for (Lane& lane : m_lanes) {
        lane.bindings.clear();
        lane.fieldMap.reset();
    }
    m_source.reset();
    m_fieldMap.reset();
    m_writer->Release();
}

}  // namespace dda
