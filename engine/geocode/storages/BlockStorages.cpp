/*
 * Reads the blocked storages of a lookup file entry by entry. Opening a table turns its stored
 * block positions into absolute ones; Get then finds the entry's block, looks for it in the cache,
 * decodes it into a slot on a miss and indexes into that slot. The tables share the caller's
 * reader, so loads move its position. Postings combine a value table with a table of cumulative
 * row ends.
 */
#include "engine/geocode/storages/BlockStorages.h"

#include <algorithm>

namespace geocode {

CFifoBlockCache::CFifoBlockCache(std::uint32_t slots, std::uint32_t blocks)
    : m_blocks(std::max<std::uint32_t>(slots, 1), -1) {
    for (std::size_t i = 0; i < m_blocks.size(); ++i) m_order.push_back(static_cast<int>(i));
    // The per-block index exists when each block can have its own slot; left empty, it tells Find
    // to search the slots instead.
    if (blocks > 0 && blocks <= m_blocks.size()) m_slotOf.assign(blocks, -1);
}

int CFifoBlockCache::Find(std::uint32_t block) const {
    if (!m_slotOf.empty()) return block < m_slotOf.size() ? m_slotOf[block] : -1;
    for (int slot : m_order) {
        const std::int64_t b = m_blocks[static_cast<std::size_t>(slot)];
        if (b == static_cast<std::int64_t>(block)) return slot;
    }
    return -1;
}

int CFifoBlockCache::Take() {
    // An empty slot keeps its place: slots fill from the front, and an evicted slot whose load
    // failed already stands at the end, so the order stays by age.
    for (int slot : m_order)
        if (m_blocks[static_cast<std::size_t>(slot)] < 0) return slot;
    const int oldest = m_order.front();
    m_order.erase(m_order.begin());
    m_order.push_back(oldest);
    const std::int64_t evicted = m_blocks[static_cast<std::size_t>(oldest)];
    if (evicted >= 0 && static_cast<std::uint64_t>(evicted) < m_slotOf.size()) m_slotOf[static_cast<std::size_t>(evicted)] = -1;
    m_blocks[static_cast<std::size_t>(oldest)] = -1;
    return oldest;
}

// m_recent can stay, since FindRecent compares the slot's block and -1 matches no block number.
void CFifoBlockCache::Reset() {
    std::fill(m_blocks.begin(), m_blocks.end(), -1);
    std::fill(m_slotOf.begin(), m_slotOf.end(), -1);
}

// Table offset 4012, 4 blocks and 64 entries per block give 1000 coded bytes a block: 4000 + 256 +
// 64 = 4320 for texts, 256 + 32 = 288 for integers. The constants keep the result above zero, as
// CacheSlotsFor divides by it.
std::uint64_t DecodedBlockBytes(const SStorageHeader& header, bool texts) {
    const std::uint32_t blocks = std::max<std::uint32_t>(header.BlockCount(), 1);
    const std::uint64_t coded = header.tableOffset > 12 ? (header.tableOffset - 12) / blocks : 0;
    return texts ? 4 * coded + 4ull * header.perBlock + 64 : 4ull * header.perBlock + 32;
}

std::uint32_t CacheSlotsFor(const SStorageHeader& header, bool texts, std::uint64_t budget, std::uint32_t least) {
    const std::uint64_t fit = budget / DecodedBlockBytes(header, texts);
    // least is applied last and may exceed the budget or the block count: 1000 bytes at 288 a
    // block fit 3, but a least of 8 gives 8.
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(least, std::min<std::uint64_t>(fit, header.BlockCount())));
}

namespace {

// Header and block positions (absolute), checked against the file.
std::vector<std::uint32_t> OpenStorage(CLookupFileReader& r, std::uint32_t position, const SStorageCodecs& codecs,
                                       const char* name, SStorageHeader& header) {
    header = ReadStorageHeader(r, position, name);
    std::vector<std::uint32_t> positions;
    if (header.count == 0) return positions;
    r.Seek(static_cast<std::uint64_t>(position) + header.tableOffset, 1, name);
    positions = codecs.readPositions(r, name);
    if (positions.size() != header.BlockCount())
        r.Fail(name, "block-position table of " + std::to_string(positions.size()) + " entries for " +
                         std::to_string(header.BlockCount()) + " blocks");
    for (std::uint32_t& p : positions) {
        // Added in 64 bits, so a large stored position cannot wrap and pass the length check.
        const std::uint64_t at = static_cast<std::uint64_t>(position) + p;
        if (p % 4 != 0 || at >= r.Length()) r.Fail(name, "block position " + std::to_string(p) + " outside the file");
        p = static_cast<std::uint32_t>(at);
    }
    return positions;
}

}  // namespace

std::uint64_t StorageByteCount(CLookupFileReader& r, std::uint32_t position, const SStorageCodecs& codecs,
                               const char* name) {
    SStorageHeader header;
    OpenStorage(r, position, codecs, name, header);
    if (header.count == 0) return 12;
    // Relies on OpenStorage having read the table last. The bits consumed are rounded up to whole
    // words: 100 bytes with 390 bits left means 410 consumed, 13 words, byte 52.
    const std::uint64_t end = (r.Length() * 8 - r.BitsLeft() + 31) / 32 * 4;
    return end - position;
}

namespace {

// Elements in block b of a storage.
std::uint32_t BlockSize(const SStorageHeader& h, std::uint32_t b) {
    // The last block may be short: 10 entries at 4 per block leave 2 for block 2.
    return std::min(h.perBlock, h.count - b * h.perBlock);
}

// The decoded block holding entry i, loaded into the cache when missing.
// decode(data) fills the slot's data.
template <class Storage, class Decode>
auto& Slot(Storage& s, CLookupFileReader& r, const std::string& name, CFifoBlockCache& cache, std::uint32_t i,
           const SStorageHeader& h, const std::vector<std::uint32_t>& positions, std::uint64_t& loads, Decode decode) {
    if (i >= h.count) r.Fail(name.c_str(), "entry " + std::to_string(i) + " at or above the count " + std::to_string(h.count));
    const std::uint32_t block = h.BlockOf(i);
    if (block >= positions.size()) r.Fail(name.c_str(), "block " + std::to_string(block) + " is not in the block table");
    int slot = cache.FindRecent(block);
    if (slot < 0) slot = cache.Find(block);
    if (slot < 0) {
        slot = cache.Take();
        auto& data = s[static_cast<std::size_t>(slot)];
        data.clear();
        r.Seek(positions[block], 1, name.c_str());
        decode(data);
        if (data.size() != BlockSize(h, block))
            r.Fail(name.c_str(), "block " + std::to_string(block) + " holds " + std::to_string(data.size()) +
                                     " entries, not " + std::to_string(BlockSize(h, block)));
        // Recorded after the size check, so a block that throws midway is not found later.
        cache.Loaded(slot, block);
        ++loads;
    }
    cache.SetRecent(slot);
    return s[static_cast<std::size_t>(slot)];
}

}  // namespace

CBlockStringTable::CBlockStringTable(CLookupFileReader& r, std::uint32_t position, std::uint32_t slots,
                                     const SStorageCodecs& codecs, const char* name)
    : m_reader(r), m_codecs(codecs), m_name(name), m_cache(1) {
    m_positions = OpenStorage(r, position, codecs, name, m_header);
    // Replaces the one-slot cache from the initialiser now that the block count is known.
    m_cache = CFifoBlockCache(slots, static_cast<std::uint32_t>(m_positions.size()));
    m_slots.resize(m_cache.Slots());
}

// The pointer leads into the slot's buffer and is good until a later Get loads another block into
// that slot.
const char16_t* CBlockStringTable::Get(std::uint32_t i) {
    const STextBlock& b = Slot(m_slots, m_reader, m_name, m_cache, i, m_header, m_positions, m_loads,
                               [&](STextBlock& out) {
                                   if (m_codecs.readTextBlock) return m_codecs.readTextBlock(m_reader, m_name.c_str(), out);
                                   // Slot cleared the starts alone; without this, new texts would
                                   // pile up behind those of the replaced block.
                                   out.units.clear();
                                   for (const std::u16string& t : m_codecs.readTexts(m_reader, m_name.c_str())) {
                                       out.starts.push_back(static_cast<std::uint32_t>(out.units.size()));
                                       out.units.insert(out.units.end(), t.begin(), t.end());
                                       out.units.push_back(0);
                                   }
                               });
    return b[m_header.SlotOf(i)];
}

CBlockIntTable::CBlockIntTable(CLookupFileReader& r, std::uint32_t position, std::uint32_t slots,
                               const SStorageCodecs& codecs, const char* name)
    : m_reader(r), m_codecs(codecs), m_name(name), m_cache(1) {
    m_positions = OpenStorage(r, position, codecs, name, m_header);
    m_cache = CFifoBlockCache(slots, static_cast<std::uint32_t>(m_positions.size()));
    m_slots.resize(m_cache.Slots());
}

std::uint32_t CBlockIntTable::Get(std::uint32_t i) {
    return Slot(m_slots, m_reader, m_name, m_cache, i, m_header, m_positions, m_loads,
                [&](std::vector<std::uint32_t>& out) { out = m_codecs.readValues(m_reader, m_name.c_str()); })
        [m_header.SlotOf(i)];
}

void CheckStorageBlocks(CLookupFileReader& r, const SNamedStorage& storage, const SStorageCodecs& codecs) {
    const SStorageHeader h = ReadStorageHeader(r, storage.position, storage.name.c_str());
    auto walk = [&](auto& table) {
        // A block's first entry is enough, because Slot decodes and counts the whole block; at 4
        // per block these are entries 0, 4, 8.
        for (std::uint32_t b = 0; b < h.BlockCount(); ++b) table.Get(b * h.perBlock);
    };
    if (storage.texts) {
        CBlockStringTable table(r, storage.position, 1, codecs, storage.name.c_str());
        walk(table);
    } else {
        CBlockIntTable table(r, storage.position, 1, codecs, storage.name.c_str());
        walk(table);
    }
}

}  // namespace geocode

namespace geocode {

COidPostings::COidPostings(CLookupFileReader& r, std::uint32_t position, const SStorageCodecs& codecs)
    : m_reader(r), m_valueCodecs(codecs) {
    // The value table decodes through readValues, so the posting codec takes that place in a
    // private copy. The row ends use the caller's codecs by reference, which must outlive this
    // object.
    if (codecs.readPostingValues) m_valueCodecs.readValues = codecs.readPostingValues;
    static const char* const kWhat = "OID posting structure";
    r.Seek(position, 12, kWhat);
    m_rows = r.U32(kWhat);
    const std::uint32_t values = r.U32(kWhat);
    const std::uint32_t ends = r.U32(kWhat);
    if (values % 4 != 0 || ends % 4 != 0 || static_cast<std::uint64_t>(position) + values >= r.Length() ||
        static_cast<std::uint64_t>(position) + ends >= r.Length())
        r.Fail(kWhat, "storage offsets outside the file");
    // Opening a table moves the shared reader, so the three words are read first.
    m_values = std::make_unique<CBlockIntTable>(r, position + values, 20, m_valueCodecs, "posting value storage");
    m_ends = std::make_unique<CBlockIntTable>(r, position + ends, 20, codecs, "posting row-end storage");
    if (m_ends->GetCount() != m_rows)
        r.Fail(kWhat, std::to_string(m_rows) + " rows but " + std::to_string(m_ends->GetCount()) + " row ends");
}

// Ends of 3, 3, 7 make row 0 values 0 to 2, row 1 empty and row 2 values 3 to 6.
std::vector<std::uint32_t> COidPostings::Row(std::uint32_t row) {
    static const char* const kWhat = "OID posting structure";
    if (row >= m_rows) m_reader.Fail(kWhat, "row " + std::to_string(row) + " at or above the row count");
    const std::uint32_t from = row == 0 ? 0 : m_ends->Get(row - 1);
    const std::uint32_t to = m_ends->Get(row);
    // Falling ends would make the unsigned subtraction below wrap to a huge reserve.
    if (from > to || to > m_values->GetCount()) m_reader.Fail(kWhat, "row ends out of order or past the values");
    std::vector<std::uint32_t> out;
    out.reserve(to - from);
    for (std::uint32_t i = from; i < to; ++i) out.push_back(m_values->Get(i));
    return out;
}

}  // namespace geocode
