/*
 * Sorts key records byte by byte in memory and, once a run has been spilled, merges the runs
 * through a tournament tree. Adding fills a buffer that Spill sorts and appends to the file;
 * Finish turns the rest into the last run and sizes the read buffers; Rewind then loads the first
 * head of each run and prepares the tree, so it has to come before Next when runs exist. One file
 * handle, and thus one file position, serves run reads, order writes and order reads, which is why
 * these seek before each transfer.
 */
#include "engine/Bixx/build/KeySort.h"

#include <algorithm>
#include <array>

#include "engine/core/io/Coding.h"
#include "platform/win32/files.h"

namespace kvo2x0ixx {

namespace {

// Zero gives 0, so a key half that is zero in all records costs no pass; 0x1234 gives 2.
int BytesOf(std::uint64_t v) {
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 8;
    }
    return n;
}

// One stable counting pass, on which the sort relies to keep the order of earlier, less
// significant digits. Counts go one slot above their digit, so after the running sum start[d] is
// the number of records with a smaller digit. Digits 2, 0, 2 give start[0] = 0 and start[2] = 1,
// and the records land at 1, 0 and 2.
template <class Digit>
void Pass(const std::vector<KeyRecord>& from, std::vector<KeyRecord>& to, Digit digit) {
    std::array<std::size_t, 257> start{};
    for (const KeyRecord& r : from) ++start[digit(r) + 1];
    for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    for (const KeyRecord& r : from) to[start[digit(r)]++] = r;
}

}  // namespace

int RadixSortKeyRecords(std::vector<KeyRecord>& records, std::vector<KeyRecord>& scratch) {
    std::uint64_t maxLow = 0, maxHigh = 0;
    for (const KeyRecord& r : records) {
        if (r.low > maxLow) maxLow = r.low;
        if (r.high > maxHigh) maxHigh = r.high;
    }
    scratch.resize(records.size());
    std::vector<KeyRecord>* from = &records;
    std::vector<KeyRecord>* to = &scratch;
    int passes = 0;
    for (int half = 0; half < 2; ++half) {
        const int bytes = BytesOf(half == 0 ? maxLow : maxHigh);
        for (int b = 0; b < bytes; ++b) {
            const int shift = 8 * b;
            if (half == 0)
                Pass(*from, *to, [shift](const KeyRecord& r) { return static_cast<std::size_t>((r.low >> shift) & 0xFF); });
            else
                Pass(*from, *to, [shift](const KeyRecord& r) { return static_cast<std::size_t>((r.high >> shift) & 0xFF); });
            std::swap(from, to);
            ++passes;
        }
    }
    // Each pass swaps the two vectors' roles, so an odd number of passes leaves the result in
    // scratch. A largest low key of 0x1FF and a largest high key of 5 make 2 + 1 = 3 passes and
    // need this swap.
    if (from != &records) records.swap(scratch);
    return passes;
}

namespace {

// Bytes of the read buffers of all runs together while merging.
constexpr std::size_t kMergeBufferBytes = std::size_t{2} << 20;
// Records of one write to the spill file.
constexpr std::size_t kWriteRecords = (std::size_t{64} << 10) / KeyRecordSort::kSpilledBytes;
// Bytes of the order of the records kept in memory: whole entries of every width.
constexpr std::size_t kOrderChunk = std::size_t{64} << 10;

// Marks a tree node that has no player yet; run numbers have to stay below it.
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

}  // namespace

KeyRecordSort::KeyRecordSort(std::u16string spillPath, std::size_t runRecords)
    : m_path(std::move(spillPath)), m_runRecords(runRecords < 1 ? 1 : runRecords), m_file(INVALID_HANDLE_VALUE) {}

// The handle is closed first because the file was opened without sharing, and deleting it by name
// would fail while it is open.
KeyRecordSort::~KeyRecordSort() {
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        DeleteFileW(m_path.c_str());
    }
}

// A short write counts as a failure too. Bytes go to the current file position, so callers either
// append or seek first.
bool KeyRecordSort::WriteBytes(const std::uint8_t* p, std::size_t n) {
    DWORD put = 0;
    return WriteFile(m_file, p, static_cast<DWORD>(n), &put, nullptr) && put == n;
}

bool KeyRecordSort::Spill() {
    if (m_buffer.empty()) return true;
    if (m_file == INVALID_HANDLE_VALUE) {
        m_file = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) return false;
    }
    RadixSortKeyRecords(m_buffer, m_scratch);
    std::vector<std::uint8_t> chunk(kWriteRecords * kSpilledBytes);
    // A block holds 65536 / 20 = 3276 records, so a run of 65536 records takes 20 full blocks and
    // one of 16 records.
    for (std::size_t i = 0; i < m_buffer.size(); i += kWriteRecords) {
        const std::size_t n = std::min(kWriteRecords, m_buffer.size() - i);
        std::uint8_t* q = chunk.data();
        for (std::size_t k = i; k < i + n; ++k, q += kSpilledBytes) {
            decore::StoreUInt64(q, m_buffer[k].high);
            decore::StoreUInt64(q + 8, m_buffer[k].low);
            decore::StoreUInt32(q + 16, m_buffer[k].id);
        }
        if (!WriteBytes(chunk.data(), n * kSpilledBytes)) return false;
    }
    // Entered only after all blocks are written. Runs are numbered in the order of adding, which
    // lets the rank settle equal keys in favour of the earlier record.
    m_runs.push_back({m_written, m_buffer.size()});
    m_written += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool KeyRecordSort::Finish() {
    if (m_runs.empty()) {
        RadixSortKeyRecords(m_buffer, m_scratch);
        std::vector<KeyRecord>().swap(m_scratch);
        return true;
    }
    if (!Spill()) return false;
    std::vector<KeyRecord>().swap(m_buffer);
    std::vector<KeyRecord>().swap(m_scratch);
    // The shared budget is split among the runs, within limits: 100 runs get 1048 records each, 10
    // runs are capped at 8192. Beyond 409 runs the floor of 256 applies and the total grows past
    // the budget.
    const std::size_t records =
        std::clamp<std::size_t>(kMergeBufferBytes / m_runs.size() / kSpilledBytes, 256, 8192);
    m_readers.assign(m_runs.size(), Reader{});
    m_heads.assign(m_runs.size(), Head{});
    // The highest run number is one less than the count, so 256 runs still fit one byte and 65536
    // fit two.
    m_orderWidth = m_runs.size() <= 0x100 ? 1 : m_runs.size() <= 0x10000 ? 2 : 4;
    m_orderStart = m_written * kSpilledBytes;
    m_order.resize(kOrderChunk);
    for (Reader& reader : m_readers) reader.bytes.resize(records * kSpilledBytes);
    return true;
}

bool KeyRecordSort::Rewind() {
    m_next = 0;
    m_readFailed = false;
    if (m_runs.empty()) return true;
    const std::uint32_t runs = static_cast<std::uint32_t>(m_runs.size());
    for (std::uint32_t i = 0; i < runs; ++i) {
        Reader& reader = m_readers[i];
        reader.next = m_runs[i].start;
        reader.left = m_runs[i].records;
        reader.pos = reader.end = 0;
        Advance(i);
        if (m_readFailed) return false;
    }
    m_orderAt = 0;
    m_orderPos = m_orderEnd = 0;
    // Replaying needs the readers and heads set up above but not the tree, hence the early return.
    // An unfinished recording is started over from the first entry.
    m_replaying = m_ordered;
    m_recording = !m_ordered;
    if (m_replaying) return true;
    m_tree.assign(runs, kEmpty);
    for (std::uint32_t i = 0; i < runs; ++i) {
        // Each leaf plays up to the first node without a player yet.
        std::uint32_t winner = i;
        // Leaf i sits at the virtual node i + runs. With three runs, run 0 waits at node 1 and run
        // 1 at node 2; run 2 meets run 1 there, and the winner goes on to play run 0. A single run
        // has no inner node and goes straight to m_tree[0].
        std::uint32_t node = (i + runs) / 2;
        for (; node > 0; node /= 2) {
            if (m_tree[node] == kEmpty) {
                m_tree[node] = winner;
                break;
            }
            if (Before(m_tree[node], winner)) std::swap(m_tree[node], winner);
        }
        if (node == 0) m_tree[0] = winner;
    }
    return true;
}

// Expects a consumed buffer and records left in the run; the last read of a run may be shorter
// than the buffer.
bool KeyRecordSort::Fill(Reader& reader) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(reader.left, reader.bytes.size() / kSpilledBytes));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(reader.next * kSpilledBytes);
    DWORD got = 0;
    if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(m_file, reader.bytes.data(), static_cast<DWORD>(n * kSpilledBytes), &got, nullptr) ||
        got != n * kSpilledBytes) {
        m_readFailed = true;
        return false;
    }
    reader.next += n;
    reader.left -= n;
    reader.pos = 0;
    reader.end = n * kSpilledBytes;
    return true;
}

bool KeyRecordSort::Advance(std::size_t run) {
    Reader& reader = m_readers[run];
    Head& head = m_heads[run];
    // The end of a run and a failed read both leave the closing head, so callers look at
    // m_readFailed to tell them apart. With three runs, run 1 ends with rank 4, and even a record
    // whose key is all ones still sorts before it.
    if (reader.pos == reader.end && (reader.left == 0 || !Fill(reader))) {
        head = {~std::uint64_t{0}, ~std::uint64_t{0}, static_cast<std::uint32_t>(m_runs.size() + run), 0};
        return false;
    }
    const std::uint8_t* p = reader.bytes.data() + reader.pos;
    head.high = decore::LoadUInt64(p);
    head.low = decore::LoadUInt64(p + 8);
    head.id = decore::LoadUInt32(p + 16);
    head.rank = static_cast<std::uint32_t>(run);
    reader.pos += kSpilledBytes;
    return true;
}

// Valid only for the run that won last: the losers on its path are then the sole matches its new
// head can change.
void KeyRecordSort::Replay(std::uint32_t run) {
    const std::uint32_t runs = static_cast<std::uint32_t>(m_tree.size());
    std::uint32_t winner = run;
    for (std::uint32_t node = (run + runs) / 2; node > 0; node /= 2) {
        const std::uint32_t other = m_tree[node];
        const bool lost = Before(other, winner);
        m_tree[node] = lost ? winner : other;
        winner = lost ? other : winner;
    }
    m_tree[0] = winner;
}

bool KeyRecordSort::WriteOrder() {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_orderStart + m_orderAt);
    const bool ok = SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) && WriteBytes(m_order.data(), m_orderEnd);
    // Advances even when the write failed; the callers give up recording in that case, so the
    // position is not used again before Rewind.
    m_orderAt += m_orderEnd;
    m_orderEnd = 0;
    return ok;
}

void KeyRecordSort::RecordOrder(std::uint32_t run) {
    decore::StoreUIntN(m_order.data() + m_orderEnd, run, m_orderWidth);
    m_orderEnd += static_cast<std::size_t>(m_orderWidth);
    // A failed write leaves the later passes merging.
    if (m_orderEnd == m_order.size() && !WriteOrder()) m_recording = false;
}

bool KeyRecordSort::FillOrder() {
    // The total relies on m_count matching the records in the runs, so nothing may be added after
    // Finish.
    const std::uint64_t total = m_count * static_cast<std::uint64_t>(m_orderWidth);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - m_orderAt, m_order.size()));
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_orderStart + m_orderAt);
    DWORD got = 0;
    if (n == 0 || !SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) ||
        !ReadFile(m_file, m_order.data(), static_cast<DWORD>(n), &got, nullptr) || got != n)
        return false;
    m_orderAt += n;
    m_orderPos = 0;
    m_orderEnd = n;
    return true;
}

bool KeyRecordSort::NextMerged(KeyRecord* r) {
    if (m_readFailed) return false;
    const std::uint32_t runs = static_cast<std::uint32_t>(m_runs.size());
    std::uint32_t top = 0;
    if (m_replaying) {
        if (m_next == m_count) return false;
        if (m_orderPos == m_orderEnd && !FillOrder()) return m_readFailed = true, false;
        top = static_cast<std::uint32_t>(decore::LoadUIntN(m_order.data() + m_orderPos, m_orderWidth));
        m_orderPos += static_cast<std::size_t>(m_orderWidth);
        // A run number can be in range and still name a run already read out; its closing head
        // must not be delivered as a record.
        if (top >= runs || m_heads[top].rank >= runs) return m_readFailed = true, false;  // damaged
    } else {
        top = m_tree[0];
        // Closing heads sort after all records, so one at the top means that every run is
        // exhausted. The order becomes usable only if its last chunk was written and all counted
        // records were delivered.
        if (m_heads[top].rank >= runs) {
            if (m_recording && WriteOrder() && m_next == m_count) m_ordered = true;
            m_recording = false;
            return false;
        }
    }
    const Head& head = m_heads[top];
    *r = {head.high, head.low, head.id};
    // Overwrites the head that was just copied out, so the copy has to come first. If loading the
    // successor fails, this call returns false and the copied record is not counted.
    Advance(top);
    if (m_readFailed) return false;
    if (!m_replaying) {
        if (m_recording) RecordOrder(top);
        Replay(top);
    }
    ++m_next;
    return true;
}

}  // namespace kvo2x0ixx
