/*
 * Regroups the records of one source table into the blocks of a new one. The first AppendBlock
 * opens the source, sets up the columns and gets a record file, either the caller's or one made by
 * decoding the source. Each call then gathers its records on the caller's thread, writes the block
 * its lane still holds and starts coding the new one there, so blocks are written in order while
 * others are coded. Close, Abort or the destructor ends the table; m_broken and m_ended carry a
 * failure or an ending over to later calls.
 */
#include "extractor/kvo/Kvo2KvoWriter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/TableDriver.h"
#include "extractor/dda/Fields.h"
#include "extractor/kvowriter/KVOFileWriter.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

namespace dda {

using namespace kvodb_utils;
using decore::gis_variant_t;
namespace fs = std::filesystem;

namespace {

// Value p of one record, [v, end).
gis_variant_t RecordValue(const BYTE* v, const BYTE* end, std::size_t p) {
    // Values lie end to end with sizes of their own, so value p is reached by stepping over the p
    // values before it; the walk stops once it reaches the record's end.
    for (std::size_t k = 0; k < p && v < end; ++k) v += RecordValueSize(v);
    return RecordValueAt(v, end);
}

// Two lanes where the process may run on four processors or more: on fewer,
// a second lane's threads would only take turns with the first's.
std::size_t LaneCount() { return win32::UsableProcessors() >= 4 ? 2 : 1; }

}  // namespace

// Thread counts are fixed here, before the output is opened. On eight usable processors a table of
// 600 blocks gets two lanes and four record helpers, one of 100 blocks two lanes and two helpers.
Kvo2KvoWriter::Kvo2KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock, int blocks)
    : m_recordsPerBlock(recordsPerBlock),
      m_blocks(blocks),
      m_extent(extent),
      m_laneCount(LaneCount()),
      m_recordHelpers(win32::UsableProcessors() >= 6 && blocks >= kManyBlocks ? kRecordHelpers : 2) {
    m_writer = CreateKVOFileWriter();
    if (!m_writer)
        throw decore::Exception(decore::SourcePosition("Kvo2KvoWriter", 33), decore::str_t("Can't create KVO file writer object"));
    if (m_writer->open(path, false) != 0) {
        // The destructor doesn't run for a constructor that throws, so the container writer is
        // released here.
        m_writer->Release();
        m_writer = nullptr;
        throw kMsgCantCreateKvo;
    }
    // Set whatever kind the caller passed, and before the scale is computed from the extent.
    m_extent.kind = CDoubleBox8::kBox;
    m_scale = ComputeCoordinateScale(m_extent);
}

void Kvo2KvoWriter::ResetSource() { m_records.reset(); }

void Kvo2KvoWriter::UseRecords(std::unique_ptr<RecordFile> records) {
    if (!m_first) throw std::runtime_error("Kvo2KvoWriter: records are given before the first block");
    m_given = std::move(records);
}

void Kvo2KvoWriter::AppendBlock(const decore::str_t& source, const std::uint32_t* records, int count) {
    // An empty block takes no block number, so fewer blocks than announced may be written; Finish
    // sets the number again.
    if (count <= 0 || !records) return;
    if (m_ended) throw std::runtime_error("Kvo2KvoWriter: the table is closed");
    // The same path goes on with the open table. Another path is taken only until Setup has run,
    // as the output's columns are those of one source.
    if (!m_source || std::u16string(source.w_str()) != m_sourcePath.w_str()) {
        if (!m_first) throw std::runtime_error("Kvo2KvoWriter: one source table per output");
        Ref<CTableDriver> table(CreateTableDriver());
        table->Open(source.w_str(), nullptr, nullptr);
        // Kept only once Open has succeeded, and the path after it, so a failed open is tried
        // again by the next call.
        m_source = std::move(table);
        ResetSource();
        m_sourcePath = source;
        m_source->GetTableInfo(&m_info);
    }
    if (m_first) Setup();
    // Records the caller kept of this source serve when they are whole and
    // as many as its rows.
    if (!m_records && m_given && !m_given->Broken() && m_info.rowCount >= 0 &&
        m_given->Records() == static_cast<std::size_t>(m_info.rowCount)) {
        // A failure to seal isn't raised: the reset below drops the given records and the source
        // is decoded instead.
        try {
            m_given->Seal();
            m_records = std::move(m_given);
        } catch (const std::exception&) {
        }
    }
    m_given.reset();
    if (!m_records) {
        SpillSource();
        // The source's decoded blocks are gone: their pages go back to the
        // system before the blocks are coded.
        ::malloc_trim(0);
    }
    // All numbers are checked before anything is gathered or a lane is touched, so a bad one
    // leaves the blocks already started as they were.
    for (int i = 0; i < count; ++i)
        if (records[i] >= m_records->Records())
            throw std::runtime_error("Kvo2KvoWriter: a record number past the source table");
    // The block's records are read here, then each column gathers its own
    // values from them in the block's lane.
    Gathered& g = m_gathered[static_cast<std::size_t>(m_blocksStarted) % (m_laneCount + 1)];
    // The set filled here is one that no running block reads. With two lanes, block 5 fills set 2
    // while blocks 3 and 4 may still be coded from sets 0 and 1; it then takes lane 1, which held
    // block 3.
    ReadBlockRecords(records, count, g);
    Lane& lane = m_lanes[static_cast<std::size_t>(m_blocksStarted) % m_laneCount];
    WriteLane(lane);  // the block as many before this one as there are lanes
    const std::size_t fields = lane.bindings.size();
    lane.block = m_blocksStarted++;
    lane.rows = count;
    // The lane and g are captured by reference: neither is used for another block until WriteLane
    // has waited for this one.
    lane.coding.Start([this, &lane, &g, count, fields] {
        // A call for column p only reads g and changes that column's accessor, so calls for
        // different columns share nothing that is written.
        auto fill = [&lane, &g, count, fields](std::size_t p) {
            direct_variant_acc& accessor = *lane.bindings[p]->accessor;
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                // Starts are kept record by record: with five fields, value 2 of record 3 is at
                // valueAt[17].
                const BYTE* at = g.bytes.data() + g.valueAt[i * fields + p];
                const BYTE* end = g.bytes.data() + g.at[i + 1];
                if (at < end && (at[0] == kRecordText || at[0] == kRecordNarrowText)) {
                    // Text is passed on straight from the record's bytes: a tag byte, a four-byte
                    // character count, then the characters from offset 5. A count of zero falls
                    // through to the general path below.
                    if (const std::size_t chars = decore::LoadUIntN(at + 1, 4); chars > 0) {
                        if (at[0] == kRecordText) accessor.AddStoredText(at + 5, chars);
                        else accessor.AddNarrowText(at + 5, chars);
                        continue;
                    }
                }
                const gis_variant_t v = RecordValueAt(at, end);
                if (v.Kind() == decore::ValueKind::None) accessor.AddNull();
                else accessor.Add(v);
            }
        };
        CodeBindings(lane.bindings, lane.boxes, m_extent, m_scale, m_info.version >= 0x900, lane.crew, fill);
    });
}

void Kvo2KvoWriter::WriteLane(Lane& lane) {
    if (lane.block < 0) return;
    // The lane counts as empty from here on, whatever happens below, so a block that fails is not
    // taken up a second time.
    const int block = std::exchange(lane.block, -1);
    try {
        lane.coding.Wait();
        // Tested after the wait, so this lane's thread is at rest even when an earlier block is
        // the one that failed.
        if (m_broken) throw std::runtime_error("Kvo2KvoWriter: a block before this one failed");
        WriteBindings(m_writer, block, lane.rows, lane.bindings, lane.boxes, m_blockExtents);
    } catch (...) {
        m_broken = true;
        throw;
    }
    ++m_blocksWritten;
}

// Writes what the lanes still hold, oldest first. With two lanes and five blocks started, lane 1
// (block 3) comes before lane 0 (block 4).
void Kvo2KvoWriter::WaitCoding() {
    // The lane the next block would take holds the oldest block started.
    for (std::size_t k = 0; k < m_laneCount; ++k)
        WriteLane(m_lanes[(static_cast<std::size_t>(m_blocksStarted) + k) % m_laneCount]);
    // A failure raised before leaves the table incomplete however it ends.
    if (m_broken) throw std::runtime_error("Kvo2KvoWriter: a block failed");
}

// Runs once, from the first AppendBlock, when the source is open and m_info is filled. It
// describes the source's columns to the output and gives each lane a binding per physical column;
// the rest of the class takes the column count from lane 0's bindings.
void Kvo2KvoWriter::Setup() {
    m_fieldMap = std::make_unique<KvoFieldMap>();
    m_fieldMap->Build(m_source.get(), CDoubleBox8());
    const int w = CodePageCharWidth(m_info.codePage);
    // A width of zero or less counts as one byte. The result becomes the atom size of the text
    // columns and is also passed on when the source's records are written out.
    m_charBytes = w > 0 ? w : 1;
    m_writer->setVersion(static_cast<int>(m_info.version));
    m_writer->setCodePage(static_cast<int>(m_info.codePage));
    const auto& compressors = m_fieldMap->Compressors();
    const auto& physical = m_fieldMap->PhysicalFields();
    m_writer->setPhysFieldNumber(static_cast<int>(compressors.size()));
    m_logicalOf.assign(compressors.size(), -1);
    // Walked from the last field down so that the lowest one stays: if logical fields 1 and 4
    // share a physical column, 4 is stored first and 1 replaces it. A column that no logical field
    // uses keeps -1.
    for (int l = static_cast<int>(m_fieldMap->Formatters().size()) - 1; l >= 0; --l) {
        CPhysicalFieldDescriptor pd;
        const int p = m_source->GetLogicalFieldPhysicalField(l, &pd);
        if (p >= 0 && static_cast<std::size_t>(p) < m_logicalOf.size()) m_logicalOf[static_cast<std::size_t>(p)] = l;
    }
    // A second lane codes with compressors of its own, set up alike.
    for (std::size_t k = 1; k < m_laneCount; ++k) {
        m_lanes[k].fieldMap = std::make_unique<KvoFieldMap>();
        m_lanes[k].fieldMap->Build(m_source.get(), CDoubleBox8());
    }
    for (std::size_t k = 0; k < m_laneCount; ++k) {
        Lane& lane = m_lanes[k];
        // Lane 0 has no field map of its own and takes the compressors of the shared one.
        const auto& coders = lane.fieldMap ? lane.fieldMap->Compressors() : compressors;
        // The loop below indexes the shared map's columns and this lane's compressors with the
        // same p, so the counts must agree.
        if (coders.size() != compressors.size()) throw std::runtime_error("Kvo2KvoWriter: the source's columns changed");
        for (std::size_t p = 0; p < compressors.size(); ++p) {
            const int l = m_logicalOf[p];
            const int kind = l >= 0 ? m_fieldMap->Formatters()[static_cast<std::size_t>(l)]->GetType() : 0;
            auto b = std::make_shared<FieldBinding>();
            auto field = DDAPtr<DDAFieldBase>::Attach(NewDDA<DDAFieldBase>());
            field->SetType(kind == kvodb_utils::kFieldShape ? dda::kFieldShape : 0);
            b->field = field.get();
            b->type = field->GetType();
            // This reference is the binding's; the field map keeps its own.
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
    // One list per physical column, filled as blocks are written; Finish reads those of the
    // geometry columns.
    m_blockExtents.assign(compressors.size(), {});
    // From here on UseRecords and a change of source are refused.
    m_first = false;
}


void Kvo2KvoWriter::SpillSource() {
    // Beside the source, else in the temporary folder.
    m_records = std::make_unique<RecordFile>(fs::path(win32::HostPath(m_sourcePath.w_str())).parent_path().string());
    try {
        // The next block is decoded on a thread of its own while this one's
        // records are written; only that thread reads the source meanwhile.
        std::shared_ptr<DecodedRows> decoded;
        Worker decoder;  // after what it fills: waited for before that goes
        auto decode = [this, &decoder, &decoded](int b) { decoder.Start([this, b, &decoded] { decoded = DecodeBlock(b); }); };
        // Decoding stays one block ahead: block 1 is decoded while block 0 is appended, so at most
        // two decoded blocks are held here at once.
        if (m_info.blockCount > 0) decode(0);
        for (int b = 0; b < m_info.blockCount; ++b) {
            decoder.Wait();
            // Moved out before the next decode starts, since that thread assigns the same
            // variable.
            const std::shared_ptr<DecodedRows> block = std::move(decoded);
            if (b + 1 < m_info.blockCount) decode(b + 1);
            // Uses the readers' crew, as the decoding thread may be running rounds on lane 0's
            // crew and a crew takes rounds from one thread at a time.
            m_records->Append(*block, m_charBytes, &m_readers);
        }
        m_records->Seal();
    } catch (...) {
        // AppendBlock takes any record file in m_records for a complete one, so a partly filled
        // one must not stay.
        ResetSource();
        throw;
    }
}

void Kvo2KvoWriter::ReadBlockRecords(const std::uint32_t* records, int count, Gathered& g) {
    // Where each record lies in the file, found once; and its place in the
    // block, in the order given.
    const RecordFile& file = *m_records;
    m_lies.resize(static_cast<std::size_t>(count));
    // Running offsets with the total at the end: records of 40, 25 and 60 bytes give 0, 40, 65,
    // 125.
    g.at.assign(1, 0);
    for (int i = 0; i < count; ++i) {
        m_lies[static_cast<std::size_t>(i)] = file.Extent(records[i]);
        g.at.push_back(g.at.back() + (m_lies[static_cast<std::size_t>(i)].second - m_lies[static_cast<std::size_t>(i)].first));
    }
    g.bytes.resize(g.at.back());
    const std::size_t fields = m_lanes[0].bindings.size();
    g.valueAt.resize(static_cast<std::size_t>(count) * fields);
    // Read in file order, records close to each other in one read.
    constexpr std::uint64_t kGap = 16384, kSpan = 1 << 18;
    m_readOrder.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_readOrder[static_cast<std::size_t>(i)] = i;
    // The order holds places in the block, not record numbers, so a record named twice has two
    // places and is copied to both. Sorting by number stands for sorting by file position.
    std::sort(m_readOrder.begin(), m_readOrder.end(), [records](int a, int b) { return records[a] < records[b]; });
    m_spans.clear();
    for (std::size_t k = 0; k < m_readOrder.size();) {
        Span s;
        s.first = k;
        s.from = m_lies[static_cast<std::size_t>(m_readOrder[k])].first;
        s.to = m_lies[static_cast<std::size_t>(m_readOrder[k])].second;
        for (++k; k < m_readOrder.size(); ++k) {
            const auto [from, to] = m_lies[static_cast<std::size_t>(m_readOrder[k])];
            // After a read that covers bytes 0 to 1000, a record starting at 17000 still joins it,
            // while one at 18000 starts a new read. The first record of a read is taken untested,
            // so one longer than kSpan gets a read to itself.
            if (from > s.to + kGap || to - s.from > kSpan) break;
            s.to = std::max(s.to, to);
        }
        s.last = k;
        m_spans.push_back(s);
    }
    // The reads share out among the readers; each copies its records into
    // place and finds where each one's values start, in one walk of it.
    const std::size_t readers = std::min(m_spans.size(), m_recordHelpers + 1);
    std::exception_ptr failures[kRecordHelpers + 1];
    std::atomic<std::size_t> next{0}, slots{0};
    auto read = [&] {
        // Each thread takes one slot for its buffer and its failure, so neither needs a lock; the
        // number of readers keeps slots within kRecordHelpers + 1.
        const std::size_t slot = slots.fetch_add(1);
        std::vector<BYTE>& span = m_spanBytes[slot];
        try {
            for (std::size_t j; (j = next.fetch_add(1)) < m_spans.size();) {
                const Span& s = m_spans[j];
                span.resize(static_cast<std::size_t>(s.to - s.from));
                file.ReadAt(s.from, span.data(), span.size());
                for (std::size_t k = s.first; k < s.last; ++k) {
                    const std::size_t i = static_cast<std::size_t>(m_readOrder[k]);
                    // Each place i belongs to one span, so the readers write to separate parts of
                    // g.
                    std::memcpy(g.bytes.data() + g.at[i], span.data() + (m_lies[i].first - s.from),
                                static_cast<std::size_t>(m_lies[i].second - m_lies[i].first));
                    std::size_t at = g.at[i];
                    for (std::size_t p = 0; p < fields; ++p) {
                        g.valueAt[i * fields + p] = at;
                        // Cut off at the record's end, so a value can't lead the walk into the
                        // next record. A record with fewer values than fields leaves the remaining
                        // starts at its end.
                        if (at < g.at[i + 1]) at = std::min(at + RecordValueSize(g.bytes.data() + at), g.at[i + 1]);
                    }
                }
            }
        } catch (...) {
            // Kept instead of thrown, since a crew's task must not throw; it is raised below once
            // all readers have returned.
            failures[slot] = std::current_exception();
            next = m_spans.size();  // the others stop at their next read
        }
    };
    // The caller is a reader too: three spans with two helpers allowed make three readers, two of
    // them helpers.
    if (readers > 0) m_readers.Run(readers - 1, read);
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

// Reads the whole record and walks to the value, so each call costs a read of the file. It raises
// until a first AppendBlock has made the records; a negative p gives an empty value.
gis_variant_t Kvo2KvoWriter::GetValue(std::uint32_t record, int p) {
    if (!m_records || record >= m_records->Records())
        throw std::runtime_error("Kvo2KvoWriter: a record number past the source table");
    if (p < 0) return {};
    std::vector<BYTE> bytes;
    m_records->Read(record, bytes);
    return RecordValue(bytes.data(), bytes.data() + bytes.size(), static_cast<std::size_t>(p));
}

// Called on SpillSource's decoding thread, the only one to read the source meanwhile. Setup must
// have run, as the columns are counted from lane 0's bindings.
std::shared_ptr<DecodedRows> Kvo2KvoWriter::DecodeBlock(int b) {
    CBlockDescriptor d;
    m_source->GetBlock(b, &d);
    const std::size_t columns = m_lanes[0].bindings.size();
    // The source is read here, column by column; the columns are then
    // decoded side by side.
    std::vector<CodedColumn> coded(columns);
    for (std::size_t p = 0; p < columns; ++p) {
        CPhysicalFieldDescriptor pd;
        m_source->GetPhysicalField(static_cast<int>(p), &pd);
        CodedColumn& w = coded[p];
        w.coding = pd.compressionKind;
        const std::int64_t size = m_source->GetMiniBlockSize(static_cast<int>(p), b);
        // A size of zero or less makes an empty column: nothing is read, but the padded buffer is
        // still there.
        w.size = static_cast<int>(size > 0 ? size : 0);
        // The padding is extra room behind the coded bytes; w.size keeps their real length.
        w.bytes.resize(static_cast<std::size_t>(w.size) + kCodedPadding);
        CMiniBlockBuffer buffer{static_cast<std::int32_t>(w.bytes.size()), w.bytes.data()};
        if (size > 0) m_source->ReadMiniBlock(static_cast<int>(p), b, &buffer);
        const int l = m_logicalOf[p];
        // Only shape columns that a logical field uses are given a formatter.
        if (m_lanes[0].bindings[p]->type == dda::kFieldShape && l >= 0)
            w.formatter = m_fieldMap->Formatters()[static_cast<std::size_t>(l)].get();
    }
    // The first lane's crew: no block is coded while the source is decoded.
    return DecodeColumns(coded, d.rowCount, m_info.version >= 0x900, &m_lanes[0].crew);
}

void Kvo2KvoWriter::Finish() {
    if (m_blocksWritten == 0) {
        m_writer->abort();  // no table of no blocks
        return;
    }
    // Replaces the number announced in Setup, which may be higher when empty blocks were dropped
    // or the caller stopped early.
    m_writer->setBlocksNumber(m_blocksWritten);
    const auto& formatters = m_fieldMap->Formatters();
    for (std::size_t i = 0; i < formatters.size(); ++i) {
        CPhysicalFieldDescriptor pd;
        AddLogicalField(m_writer, m_source->GetLogicalFieldPhysicalField(static_cast<int>(i), &pd), formatters[i].get());
    }
    // Comes after the last block, as the index is made from the extents gathered while the blocks
    // were written.
    for (int g : m_fieldMap->GeometryColumns())
        AddSpatialIndex(m_writer, m_logicalOf[static_cast<std::size_t>(g)], m_extent, m_scale,
                        m_blockExtents[static_cast<std::size_t>(g)]);
    m_writer->close();
}

void Kvo2KvoWriter::Close() {
    if (!m_writer || m_ended) throw std::runtime_error("Kvo2KvoWriter: the table is closed");
    // Set before the work, so that after a failure the destructor doesn't try to finish the table
    // again.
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
    // The lanes come to rest before the container is dropped; their blocks are given up, not
    // written.
    WaitQuietly();
    AbortQuietly(m_writer);
}

void Kvo2KvoWriter::WaitQuietly() {
    for (Lane& lane : m_lanes) {
        // Marks the block as given up, so a later WriteLane returns at once.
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
        // Caught because a destructor must not throw; the failure only decides between finishing
        // and aborting.
        try {
            WaitCoding();
        } catch (...) {
            coded = false;
        }
        // m_uncaught was counted at construction, which tells an exception now leaving the
        // writer's scope from one already in flight then.
        if (coded) FinishOrAbort(m_writer, [this] { Finish(); }, m_uncaught);
        else AbortQuietly(m_writer);
    }
    // WaitCoding stops at the first lane that fails, so the other may still be coding; both must
    // be at rest before what they use is released.
    WaitQuietly();
    ResetSource();
    // The bindings go before the field maps their compressors came from, and the container writer
    // goes last.
    for (Lane& lane : m_lanes) {
        lane.bindings.clear();
        lane.fieldMap.reset();
    }
    m_source.reset();
    m_fieldMap.reset();
    m_writer->Release();
}

}  // namespace dda
