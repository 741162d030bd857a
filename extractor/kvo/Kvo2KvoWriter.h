// Writer of a new Kvo table from the records of an existing one, block by
// block, each block made of the source records the caller names. The output
// keeps the source's fields, codings, format version and code page; only
// the grouping of records into blocks changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"
#include "engine/core/text/str_t.h"
#include "extractor/kvo/KvoFieldMap.h"
#include "extractor/kvo/KvoWriter.h"
#include "extractor/kvo/RecordFile.h"
#include "extractor/kvo/Worker.h"

namespace dda {

class Kvo2KvoWriter {
public:
    // Opens the output; throws decore::Exception when no container writer
    // can be made and kMsgCantCreateKvo when the file cannot be opened.
    Kvo2KvoWriter(const WCHAR* path, const CDoubleBox8& extent, int recordsPerBlock, int blocks);
    // Finishes the table unless it was closed or aborted; a failure, or an
    // exception leaving the writer's scope, aborts it (nothing under the
    // target).
    ~Kvo2KvoWriter();
    Kvo2KvoWriter(const Kvo2KvoWriter&) = delete;
    Kvo2KvoWriter& operator=(const Kvo2KvoWriter&) = delete;

    // Appends the records of the source table (opened when the path is new)
    // as one block, in the order given. A record number past the source's
    // rows raises a text.
    void AppendBlock(const decore::str_t& source, const std::uint32_t* records, int count);
    // The source's records as the caller kept them while writing its
    // table (one per row, in order), instead of decoding it again; given
    // before the first block. Records that are not whole, or not as many as
    // the source's rows, are dropped.
    void UseRecords(std::unique_ptr<RecordFile> records);
    // The value of one source record's physical field (empty for a null).
    decore::gis_variant_t GetValue(std::uint32_t record, int physical);

    // Finishes the table and moves it over the target; a failure aborts it
    // (an older table kept) and is thrown. Nothing may be appended after.
    void Close();
    // Drops the table: nothing under the target, an older table kept.
    void Abort();

    int BlocksWritten() const { return m_blocksWritten; }

    // A source of more blocks than this is read as fast as a small one:
    // each source block is decoded once.
    static constexpr std::size_t kCacheSize = 100;

private:
    void Setup();
    void ResetSource();
    std::shared_ptr<DecodedRows> DecodeBlock(int block);
    // Decodes every source block once, in order, and writes its records'
    // values to the record file.
    void SpillSource();
    // The records of a block being appended: their bytes, where each
    // starts (one more at the end) and, per record, its values' starts.
    struct Gathered {
        RecordBytes bytes;  // grown unset: each block's records are copied over it
        std::vector<std::size_t> at;
        std::vector<std::size_t> valueAt;
    };
    // Reads the named records into g and finds where each one's values
    // start, the record file read on the readers side by side.
    void ReadBlockRecords(const std::uint32_t* records, int count, Gathered& g);
    // One read of the record file: bytes [from, to), holding the records
    // at m_readOrder[first, last).
    struct Span {
        std::uint64_t from = 0, to = 0;
        std::size_t first = 0, last = 0;
    };
    // Two blocks are coded at once (where the processors allow), each in a
    // lane of its own: its own bindings (compressors, accessors, streams),
    // crew and thread. Block n takes lane n % lanes; a lane's block is
    // written by the caller once coded, in block order.
    static constexpr std::size_t kMaxLanes = 2;
    struct Lane {
        explicit Lane(std::size_t helpers) : crew(helpers) {}
        std::unique_ptr<KvoFieldMap> fieldMap;  // a later lane's compressors
        std::vector<std::shared_ptr<FieldBinding>> bindings;
        std::vector<GridBox> boxes;
        int block = -1;  // started and not yet written
        int rows = 0;
        CodingCrew crew;
        Worker coding;  // last: waited for before the rest goes
    };
    // Waits for the lane's block and writes it; its failure, or an earlier
    // block's, is raised. WaitCoding does so for both lanes in block
    // order; WaitQuietly only waits for them, failures dropped.
    void WriteLane(Lane& lane);
    void WaitCoding();
    void WaitQuietly();
    void Finish();

    bool m_first = true;
    bool m_ended = false;  // closed or aborted
    int m_uncaught = std::uncaught_exceptions();
    kvodb_utils::IKVOFileWriter* m_writer = nullptr;
    int m_blocksStarted = 0;
    std::atomic<int> m_blocksWritten{0};  // coded and added
    std::unique_ptr<KvoFieldMap> m_fieldMap;
    int m_recordsPerBlock;
    decore::str_t m_sourcePath;
    Ref<kvodb_utils::CTableDriver> m_source;
    kvodb_utils::CIndexParamSet m_info;
    int m_charBytes = 2;
    bool m_broken = false;  // a block failed: no block after it is written
    std::vector<std::vector<GridBox>> m_blockExtents;
    std::vector<int> m_logicalOf;  // per physical field, its first logical field
    int m_blocks;
    CDoubleBox8 m_extent;
    double m_scale = 1.0;
    // The source's records as plain values, read in the callers' order:
    // every source block is decoded once however the records are regrouped.
    std::unique_ptr<RecordFile> m_records;
    std::unique_ptr<RecordFile> m_given;  // the caller's, until the first block
    // Blocks are coded in the lanes while the next one's records are read:
    // one set of records more than lanes take turns.
    Gathered m_gathered[kMaxLanes + 1];
    std::size_t m_laneCount;  // 1 to kMaxLanes
    std::vector<int> m_readOrder;  // the block's records in file order
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_lies;  // each one's bytes in the file
    std::vector<Span> m_spans;     // the reads of a block's records
    // Helpers reading the record file, and writing it, beside the caller:
    // the caller's own thread would otherwise bound the pass. Four for a
    // table of many blocks where the process may run on six processors or
    // more (its reading then bounds the pass), else two.
    static constexpr std::size_t kRecordHelpers = 4;
    static constexpr int kManyBlocks = 512;
    std::size_t m_recordHelpers;
    CodingCrew m_readers{m_recordHelpers};
    std::vector<BYTE> m_spanBytes[kRecordHelpers + 1];  // each reader's, kept from block to block
    // A block takes as long as its largest column (the shapes): two
    // helpers a lane keep up with it.
    static constexpr std::size_t kLaneHelpers = 2;
    Lane m_lanes[kMaxLanes]{Lane(kLaneHelpers), Lane(kLaneHelpers)};  // last: their threads stop before the rest goes
};

}  // namespace dda
