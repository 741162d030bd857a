/*
 * Loads a compressed table's per-block cells, either all into memory or through a chunk cache, and
 * converts between record numbers and block offsets. Load reads the section in one pass and, in
 * cache mode, notes where each chunk of rows starts, so that a later GetCell that misses can go
 * back there and decode the chunk again. The record numbering is built afterwards from the block
 * counts as prefix sums. Cache lookups move the cache's stream, and both they and Locate change
 * state, so they are not const.
 */
#include "engine/network/model/BlockDirectory.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"

#include "platform/mfc/exceptions.h"

namespace {

// Marks a cell that holds no value; lookups answer false for it.
constexpr std::uint32_t kUnset = 0xFFFFFFFFu;

}  // namespace

// Lays out the cache for a grid of blocks by fields and must run before SetChunkPosition and Set.
// A small table gets smaller chunks, but never less than 1 by 1, as the chunk sizes are divisors
// even when a dimension is 0.
void CBlockFieldCache::Init(std::uint32_t rows, std::uint32_t columns) {
    m_rows = rows;
    m_columns = columns;
    m_r = rows < 500 ? (rows ? rows : 1) : 500;
    m_c = columns < 10 ? (columns ? columns : 1) : 10;
    const std::uint32_t rowChunks = rows ? (rows - 1) / m_r + 1 : 0;
    m_columnChunks = columns ? (columns - 1) / m_c + 1 : 0;
    m_total = rowChunks * m_columnChunks;
    // A full chunk takes 500 x 10 x 4 = 20000 bytes. For 20000 blocks and 20 fields there are 40 x
    // 2 = 80 chunks: the 50 KB floor asks for 3, a tenth of all for 8 and the 500 KB ceiling
    // allows 26, so 8 are kept. The ceiling is applied last and wins over both lower limits.
    const std::uint64_t d = static_cast<std::uint64_t>(m_r) * m_c * 4;
    const std::uint64_t upper = std::min<std::uint64_t>(m_total, (m_maxKB * 1024ull - 1) / d + 1);
    std::uint64_t k = std::max<std::uint64_t>((m_minKB * 1024ull - 1) / d + 1, m_total ? (m_total - 1) / 10 + 1 : 0);
    k = std::min(k, upper);
    m_cached = static_cast<std::uint32_t>(k);
    m_positions.clear();
    m_slots.clear();
    // When all chunks fit, positions and slots stay empty: a chunk's number is then its slot, and
    // nothing is evicted or reread.
    if (m_cached < m_total) {
        m_positions.assign(rowChunks, -1);
        m_slots.assign(m_cached, Slot());
    }
    m_cells.assign(static_cast<std::size_t>(m_cached) * m_r * m_c, kUnset);
    m_age = 0;
}

void CBlockFieldCache::SetChunkPosition(std::uint32_t row, std::uint32_t position) {
    if (!m_positions.empty() && row % m_r == 0) m_positions[row / m_r] = position;
}

int CBlockFieldCache::SlotOf(std::uint32_t chunk) const {
    if (m_cached == m_total) return static_cast<int>(chunk);
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        if (m_slots[i].chunk == chunk) return static_cast<int>(i);
    return -1;
}

void CBlockFieldCache::Set(std::uint32_t row, std::uint32_t column, std::uint32_t value) {
    if (row >= m_rows || column >= m_columns) return;
    const std::uint32_t chunk = ChunkOf(row, column);
    int slot = SlotOf(chunk);
    // The first chunks to arrive take the free slots. Values of chunks that find none are dropped,
    // as Get can reread them from the stream; Set itself never evicts.
    if (slot < 0) {
        for (std::size_t i = 0; i < m_slots.size() && slot < 0; ++i) {
            if (m_slots[i].chunk != -1) continue;
            m_slots[i] = {chunk, 0};
            slot = static_cast<int>(i);
        }
        if (slot < 0) return;
    }
    m_cells[static_cast<std::size_t>(slot) * m_r * m_c + PlaceOf(row, column)] = value;
}

// Decodes one chunk into a slot. Records vary in length, so it walks whole rows from the noted
// start and keeps the wanted columns. With 500 x 10 chunks and two column chunks, chunk 5 is row
// chunk 2 and column chunk 1: rows 1000 to 1499, columns 10 to 19.
bool CBlockFieldCache::ReadChunk(std::uint32_t chunk, std::uint32_t slot) {
    const std::uint32_t rowChunk = chunk / m_columnChunks;
    const std::uint32_t c0 = (chunk % m_columnChunks) * m_c;
    if (rowChunk >= m_positions.size() || m_positions[rowChunk] < 0 || m_stream.IsEmpty()) return false;
    std::uint32_t* cells = &m_cells[static_cast<std::size_t>(slot) * m_r * m_c];
    // The last rows may not fill the chunk, and the slot's previous numbers must not show through
    // there.
    std::fill(cells, cells + static_cast<std::size_t>(m_r) * m_c, kUnset);
    CBitStream& s = *m_stream;
    return Guarded(
        [&] {
            s.Seek(static_cast<std::uint32_t>(m_positions[rowChunk]));
            const std::uint32_t first = rowChunk * m_r;
            const std::uint32_t last = std::min(m_rows, first + m_r);
            for (std::uint32_t row = first; row < last; ++row) {
                // Has to mirror the record layout in Load: key, record count, then a cell and a
                // size per field. Unwanted values are still decoded, since that is how the next
                // one is found.
                s.SkipBits(128);
                ReadVarUInt(s, 7);
                for (std::uint32_t col = 0; col < m_columns; ++col) {
                    const std::uint64_t cell = ReadVarUInt(s, 15);
                    ReadVarUInt(s, 15);
                    if (col >= c0 && col < c0 + m_c) cells[(row - first) * m_c + (col - c0)] = static_cast<std::uint32_t>(cell);
                }
            }
            return true;
        },
        [] { return false; });
}

bool CBlockFieldCache::Get(std::uint32_t row, std::uint32_t column, std::uint32_t* value) {
    if (row >= m_rows || column >= m_columns || m_cells.empty()) return false;
    const std::uint32_t chunk = ChunkOf(row, column);
    int slot = SlotOf(chunk);
    if (slot < 0) {
        // The lowest age goes first; an empty slot has age -1 and so is taken before a used one.
        std::size_t oldest = 0;
        for (std::size_t i = 1; i < m_slots.size(); ++i)
            if (m_slots[i].age < m_slots[oldest].age) oldest = i;
        // Emptied before the read, so that a failed read leaves the slot free and not labelled
        // with a chunk it no longer holds.
        m_slots[oldest] = Slot();
        if (!ReadChunk(chunk, static_cast<std::uint32_t>(oldest))) return false;
        m_slots[oldest] = {chunk, 0};
        slot = static_cast<int>(oldest);
    }
    const std::uint32_t v = m_cells[static_cast<std::size_t>(slot) * m_r * m_c + PlaceOf(row, column)];
    if (v == kUnset) return false;
    if (m_cached < m_total) {
        if (m_age == 0x7FFFFFFF) {
            std::uint32_t n = 0;
            for (Slot& sl : m_slots)
                if (sl.chunk != -1) sl.age = n++;
            m_age = n;
        }
        m_slots[static_cast<std::size_t>(slot)].age = ++m_age;
    }
    *value = v;
    return true;
}

// Replaces earlier content; an unsupported mode is refused before anything is cleared. IsLoaded
// turns true at the end, or at once for an absent section, and stays false when reading raises an
// exception.
void CTableBlockDirectory::Load(CBitStream& stream, const CSectionDirectory& sections,
                                const CFieldDictionary& dictionary, int mode, CMyUnkPtr<CBitStream> cacheStream) {
    if (mode != 0 && mode != 1) AfxThrowNotSupportedException();
    m_keys.clear();
    m_counts.clear();
    m_cells.clear();
    m_sizes.clear();
    m_cache.reset();
    m_loaded = false;
    m_fields = static_cast<std::uint32_t>(dictionary.GetPhysicalFieldCount());
    if (!sections.SeekTo(stream, 20)) {
        m_loaded = true;
        return;
    }
    const std::uint64_t b = ReadVarUInt(stream, 7);
    // Each block takes at least its key, a count byte and two words a field.
    const std::uint64_t left = stream.GetFileLength() - stream.GetBytePosition();
    // Checked before the arrays are sized from the count. With 10 fields a block takes at least 17
    // + 40 = 57 bytes, so 1000 blocks need 57000 bytes left.
    if (b > 0xFFFFFF || b * (17 + 4ull * m_fields) > left) AfxThrowArchiveException(CArchiveException::badIndex);
    const std::uint32_t blocks = static_cast<std::uint32_t>(b);
    m_keys.resize(blocks);
    m_counts.resize(blocks);
    if (mode == 0) {
        m_cells.assign(static_cast<std::size_t>(blocks) * m_fields, kUnset);
        m_sizes.assign(static_cast<std::size_t>(blocks) * m_fields, 0);
    } else {
        m_cache = std::make_unique<CBlockFieldCache>(cacheStream);
        m_cache->Init(blocks, m_fields);
    }
    for (std::uint32_t i = 0; i < blocks; ++i) {
        // Noted before the key is read, because ReadChunk begins by skipping the key.
        if (m_cache) m_cache->SetChunkPosition(i, stream.GetBytePosition());
        stream.ReadBits(m_keys[i].bytes, 128);
        const std::uint64_t count = ReadVarUInt(stream, 7);
        if (count > 0xFFFFFFFFu) AfxThrowArchiveException(CArchiveException::badIndex);
        m_counts[i] = static_cast<std::uint32_t>(count);
        for (std::uint32_t j = 0; j < m_fields; ++j) {
            const std::uint32_t cell = static_cast<std::uint32_t>(ReadVarUInt(stream, 15));
            if (m_cache) m_cache->Set(i, j, cell);
            else m_cells[static_cast<std::size_t>(i) * m_fields + j] = cell;
            const std::uint64_t size = ReadVarUInt(stream, 15);
            if (!m_cache) m_sizes[static_cast<std::size_t>(i) * m_fields + j] = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu));
        }
    }
    RequireInside(stream);
    m_loaded = true;
}

bool CTableBlockDirectory::SelectedToBlock(std::uint32_t index, std::uint32_t* block) const {
    if (index >= GetCount()) return false;
    *block = index;
    return true;
}

bool CTableBlockDirectory::BlockToSelected(std::uint32_t block, std::uint32_t* index) const {
    if (block >= GetCount()) return false;
    *index = block;
    return true;
}

bool CTableBlockDirectory::GetCell(std::uint32_t block, std::uint32_t field, std::uint32_t* number) {
    if (block >= GetCount() || field >= m_fields) return false;
    if (m_cache) return m_cache->Get(block, field, number);
    const std::uint32_t v = m_cells[static_cast<std::size_t>(block) * m_fields + field];
    if (v == kUnset) return false;
    *number = v;
    return true;
}

bool CTableBlockDirectory::GetCellSize(std::uint32_t block, std::uint32_t field, std::uint32_t* size) const {
    if (m_cache || block >= GetCount() || field >= m_fields) return false;
    *size = m_sizes[static_cast<std::size_t>(block) * m_fields + field];
    return true;
}

bool CTableBlockDirectory::GetBox(std::uint32_t block, CBlockKey* out) const {
    if (block >= GetCount()) return false;
    *out = m_keys[block];
    return true;
}

bool CTableBlockDirectory::GetRecordCount(std::uint32_t block, std::uint32_t* count) const {
    if (block >= GetCount()) return false;
    *count = m_counts[block];
    return true;
}

void CBlockRecordIndex::Build(const CTableBlockDirectory& blocks) {
    std::vector<std::uint32_t> counts(blocks.GetCount(), 0);
    for (std::uint32_t j = 0; j < counts.size(); ++j) blocks.GetRecordCount(j, &counts[j]);
    BuildFromCounts(counts);
}

// One more offset than blocks, so block j spans offsets[j] to offsets[j + 1]: counts 3, 0, 5 give
// 0, 3, 3, 8. The sums are built aside and swapped in, so an overflow leaves the old index intact.
void CBlockRecordIndex::BuildFromCounts(const std::vector<std::uint32_t>& counts) {
    std::vector<std::uint32_t> offsets(counts.size() + 1, 0);
    std::uint64_t total = 0;
    for (std::size_t j = 0; j < counts.size(); ++j) {
        total += counts[j];
        if (total > 0xFFFFFFFEu) AfxThrowArchiveException(CArchiveException::badIndex);
        offsets[j + 1] = static_cast<std::uint32_t>(total);
    }
    m_offsets.swap(offsets);
    m_total = static_cast<std::uint32_t>(total);
    m_hint = 0;
}

bool CBlockRecordIndex::GetBlockRecordCounts(const std::uint32_t* blocks, std::uint32_t* counts, std::uint32_t n) const {
    if (n == 0) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (blocks[i] >= GetBlockCount()) return false;
        counts[i] = m_offsets[blocks[i] + 1] - m_offsets[blocks[i]];
    }
    return true;
}

bool CBlockRecordIndex::ToGlobalNumbers(const std::uint32_t* numbers, std::uint32_t* out, std::uint32_t n) const {
    if (n == 0) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (numbers[i] >= m_total) return false;
        out[i] = numbers[i];
    }
    return true;
}

bool CBlockRecordIndex::ToSelectedNumbers(const std::uint32_t* numbers, std::uint32_t* out, std::uint32_t n) const {
    return ToGlobalNumbers(numbers, out, n);
}

bool CBlockRecordIndex::SelectedToBlocks(const std::uint32_t* indexes, std::uint32_t* blocks, std::uint32_t n) const {
    for (std::uint32_t i = 0; i < n; ++i) {
        if (indexes[i] >= GetBlockCount()) return false;
        blocks[i] = indexes[i];
    }
    return true;
}

// Starts at the last block found and jumps by the average block size. With sums 0, 3, 3, 8 the
// average d is 8 / 3 = 2. From block 0, record 6 jumps (6 - 3) / 2 = 1 to block 1, which is empty,
// then 1 more to block 2, at offset 6 - 3 = 3.
bool CBlockRecordIndex::Locate(std::uint32_t r, std::uint32_t* block, std::uint32_t* offset) {
    const std::uint32_t n = GetBlockCount();
    if (r >= m_total || n == 0) return false;
    std::uint32_t d = m_total / n;
    // With more blocks than records the average is 0, which cannot be a divisor.
    if (d == 0) d = 1;
    std::uint32_t lo = 0;
    std::uint32_t h = m_hint < n ? m_hint : 0;
    // Every pass narrows [lo, n): the search ends within n + 1 passes.
    for (std::uint32_t guard = 0; guard <= 2 * n + 2; ++guard) {
        const std::uint32_t e = h;
        if (m_offsets[e] <= r) {
            if (r < m_offsets[e + 1]) {
                m_hint = e;
                *block = e;
                *offset = r - m_offsets[e];
                return true;
            }
            lo = e + 1;
            const std::uint32_t j = (r - m_offsets[e + 1]) / d;
            h = e + j >= n ? n - 1 : j == 0 ? e + 1 : e + j;
        } else {
            // Not reached for block 0, whose sum is 0, so e - 1 cannot wrap.
            const std::uint32_t j = (m_offsets[e] - r) / d;
            h = j > e ? 0 : j == 0 ? e - 1 : e - j;
            // Blocks below lo are ruled out, so a guess that falls there probes lo itself.
            if (h < lo) h = lo++;
        }
        if (h >= n) h = n - 1;
    }
    return false;
}

// The inverse of Locate: with sums 0, 3, 3, 8, block 2 and offset 3 give 6. The offset must be
// below the block's record count.
bool CBlockRecordIndex::ToRecord(std::uint32_t block, std::uint32_t offset, std::uint32_t* record) const {
    if (block >= GetBlockCount()) return false;
    *record = m_offsets[block] + offset;
    return true;
}
