// Key records of an index build, their batch sort and the bounded sort of
// a whole build's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace kvo2x0ixx {

// {high key, low key, identifier}; the identifier is a record or block number.
struct KeyRecord {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t id = 0;
};

// Stable least-significant-digit radix sort on (high, low), ascending and
// unsigned: one 8-bit pass per byte of the largest low key up to its highest
// non-zero byte, then likewise for the high keys; no pass for a key half
// that is 0 throughout. `scratch` is resized to the count. Returns the
// number of passes made.
int RadixSortKeyRecords(std::vector<KeyRecord>& records, std::vector<KeyRecord>& scratch);

// Sorts any number of key records in bounded memory. Records are gathered in
// runs of at most runRecords, each radix-sorted; a full run is written to
// the spill file when a record follows it (created at the first spill,
// removed when the sort is destroyed). Reading merges the runs: ascending
// (high, low), equal keys in the order they were added, as one stable sort
// of all records. A pass read to its end leaves the run of each record
// after the runs in the file; the passes after it follow that order instead
// of merging again.
class KeyRecordSort {
public:
    static constexpr std::size_t kRunRecords = std::size_t{1} << 16;
    // Bytes of one record in the spill file: high, low (8 each), id (4), LE.
    static constexpr std::size_t kSpilledBytes = 20;

    explicit KeyRecordSort(std::u16string spillPath, std::size_t runRecords = kRunRecords);
    ~KeyRecordSort();
    KeyRecordSort(const KeyRecordSort&) = delete;
    KeyRecordSort& operator=(const KeyRecordSort&) = delete;

    // False when a full run could not be written to the spill file.
    bool Add(const KeyRecord& r) {
        if (m_buffer.size() >= m_runRecords && !Spill()) return false;
        m_buffer.push_back(r);
        ++m_count;
        return true;
    }
    // Ends the input; false when the last run could not be written.
    bool Finish();
    // Starts reading (again) from the first record in key order; false when
    // the spill file cannot be read.
    bool Rewind();
    // The next record in key order; false at the end and when a read failed
    // (then ReadFailed() is true).
    bool Next(KeyRecord* r) {
        if (m_runs.empty()) {
            if (m_next >= m_buffer.size()) return false;
            *r = m_buffer[m_next++];
            return true;
        }
        return NextMerged(r);
    }
    bool ReadFailed() const noexcept { return m_readFailed; }
    std::uint64_t Count() const noexcept { return m_count; }
    // Runs written to the spill file (0 when every record stayed in memory).
    std::size_t SpilledRuns() const noexcept { return m_runs.size(); }

private:
    struct Run {
        std::uint64_t start = 0, records = 0;  // in records of the spill file
    };
    struct Reader {
        std::uint64_t next = 0, left = 0;  // the run's records not yet buffered
        std::vector<std::uint8_t> bytes;
        std::size_t pos = 0, end = 0;
    };
    // A run's next record; a read run's head is above every record: the
    // greatest key and rank runs + its run (a record's rank is its run).
    struct Head {
        std::uint64_t high = 0, low = 0;
        std::uint32_t rank = 0, id = 0;
    };
    bool Spill();
    bool WriteBytes(const std::uint8_t* p, std::size_t n);
    bool Fill(Reader& reader);
    bool Advance(std::size_t run);  // the run's next record to its head; false at its end
    bool NextMerged(KeyRecord* r);
    bool FillOrder();
    void RecordOrder(std::uint32_t run);
    bool WriteOrder();
    // True when run a's head comes before run b's.
    bool Before(std::uint32_t a, std::uint32_t b) const {
        const Head& x = m_heads[a];
        const Head& y = m_heads[b];
        return (x.high < y.high) | ((x.high == y.high) & ((x.low < y.low) | ((x.low == y.low) & (x.rank < y.rank))));
    }
    // Plays the run's head up the tree from its leaf; the winner to m_tree[0].
    void Replay(std::uint32_t run);

    std::u16string m_path;
    std::size_t m_runRecords;
    HANDLE m_file;
    std::vector<KeyRecord> m_buffer, m_scratch;
    std::vector<Run> m_runs;
    std::vector<Reader> m_readers;
    std::vector<Head> m_heads;
    // Tournament of the runs' heads: m_tree[0] the least (high, low, run),
    // the nodes 1 .. runs - 1 the loser of their match.
    std::vector<std::uint32_t> m_tree;
    std::size_t m_next = 0;  // records delivered by this pass
    // The runs of the records in key order: orderWidth bytes each, from
    // orderStart in the spill file; a chunk of them at a time in m_order.
    std::uint64_t m_orderStart = 0, m_orderAt = 0;
    int m_orderWidth = 1;
    std::vector<std::uint8_t> m_order;
    std::size_t m_orderPos = 0, m_orderEnd = 0;
    bool m_ordered = false, m_recording = false, m_replaying = false;
    std::uint64_t m_count = 0, m_written = 0;
    bool m_readFailed = false;
};

}  // namespace kvo2x0ixx
