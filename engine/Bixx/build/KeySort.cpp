#include "engine/Bixx/build/KeySort.h"

#include <algorithm>
#include <array>

#include "engine/core/io/Coding.h"
#include "platform/win32/files.h"

namespace kvo2x0ixx {

namespace {

int BytesOf(std::uint64_t v) {
    int n = 0;
    while (v != 0) {
        ++n;
        v >>= 8;
    }
    return n;
}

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
    if (from != &records) records.swap(scratch);
    return passes;
}

namespace {

// Bytes of the read buffers of all runs together while merging.
constexpr std::size_t kMergeBufferBytes = std::size_t{4} << 20;
// Records of one write to the spill file.
constexpr std::size_t kWriteRecords = 3276;

bool Less(const KeyRecord& a, std::uint32_t ra, const KeyRecord& b, std::uint32_t rb) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return ra < rb;
}

}  // namespace

KeyRecordSort::KeyRecordSort(std::u16string spillPath, std::size_t runRecords)
    : m_path(std::move(spillPath)), m_runRecords(runRecords < 1 ? 1 : runRecords), m_file(INVALID_HANDLE_VALUE) {}

KeyRecordSort::~KeyRecordSort() {
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        DeleteFileW(m_path.c_str());
    }
}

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
    const std::size_t records =
        std::clamp<std::size_t>(kMergeBufferBytes / m_runs.size() / kSpilledBytes, 256, 8192);
    m_readers.assign(m_runs.size(), Reader{});
    for (Reader& reader : m_readers) reader.bytes.resize(records * kSpilledBytes);
    return true;
}

bool KeyRecordSort::Rewind() {
    m_next = 0;
    m_readFailed = false;
    if (m_runs.empty()) return true;
    m_heap.clear();
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Reader& reader = m_readers[i];
        reader.next = m_runs[i].start;
        reader.left = m_runs[i].records;
        reader.pos = reader.end = 0;
        if (Advance(i)) m_heap.push_back(static_cast<std::uint32_t>(i));
        if (m_readFailed) return false;
    }
    for (std::size_t i = m_heap.size() / 2; i-- > 0;) SiftDown(i);
    return true;
}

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
    if (reader.pos == reader.end && (reader.left == 0 || !Fill(reader))) return false;
    const std::uint8_t* p = reader.bytes.data() + reader.pos;
    reader.head.high = decore::LoadUInt64(p);
    reader.head.low = decore::LoadUInt64(p + 8);
    reader.head.id = decore::LoadUInt32(p + 16);
    reader.pos += kSpilledBytes;
    return true;
}

void KeyRecordSort::SiftDown(std::size_t at) {
    const std::size_t n = m_heap.size();
    const std::uint32_t run = m_heap[at];
    const KeyRecord& head = m_readers[run].head;
    for (;;) {
        std::size_t child = 2 * at + 1;
        if (child >= n) break;
        if (child + 1 < n && Less(m_readers[m_heap[child + 1]].head, m_heap[child + 1], m_readers[m_heap[child]].head,
                                  m_heap[child]))
            ++child;
        if (!Less(m_readers[m_heap[child]].head, m_heap[child], head, run)) break;
        m_heap[at] = m_heap[child];
        at = child;
    }
    m_heap[at] = run;
}

bool KeyRecordSort::NextMerged(KeyRecord* r) {
    if (m_heap.empty() || m_readFailed) return false;
    const std::uint32_t top = m_heap[0];
    *r = m_readers[top].head;
    if (!Advance(top)) {
        if (m_readFailed) return false;
        m_heap[0] = m_heap.back();
        m_heap.pop_back();
        if (m_heap.empty()) return true;
    }
    SiftDown(0);
    return true;
}

}  // namespace kvo2x0ixx
