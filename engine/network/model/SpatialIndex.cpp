/*
 * Answers which table blocks can hold records inside a query box, so that the rest can be skipped.
 * The reader's Open checks an index stream against the table, pairs table blocks with index blocks
 * and makes one field index for each known field, all sharing that stream. A field index loads its
 * boxes at its first use, tests groups of pairs before single blocks and returns a selection of
 * table blocks. Finer cells noted from record boxes can rule a block out through RecordsMiss.
 * Format errors throw in the reader's Open, while Load turns them into false.
 */
#include "engine/network/model/SpatialIndex.h"

#include <algorithm>
#include <cstring>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace {

[[noreturn]] void Mismatch() { AfxThrowNotSupportedException(); }

bool AllFF(const BYTE* v) {
    for (int i = 0; i < 16; ++i)
        if (v[i] != 0xFF) return false;
    return true;
}

std::uint64_t Left(CBitStream& s) {
    const std::uint64_t len = s.GetFileLength(), at = s.GetBytePosition();
    return len > at ? len - at : 0;
}

}  // namespace

CTableIdentity::CTableIdentity() {
    // Sixteen FF bytes stand for an identity not set; GetFirst and GetSecond then answer false and
    // leave the caller's bytes alone.
    std::memset(m_first, 0xFF, 16);
    std::memset(m_second, 0xFF, 16);
}

bool CTableIdentity::GetFirst(BYTE out[16]) const {
    if (AllFF(m_first)) return false;
    std::memcpy(out, m_first, 16);
    return true;
}

bool CTableIdentity::GetSecond(BYTE out[16]) const {
    if (AllFF(m_second)) return false;
    std::memcpy(out, m_second, 16);
    return true;
}

void CTableIdentity::SetFirst(const BYTE v[16]) { std::memcpy(m_first, v, 16); }
void CTableIdentity::SetSecond(const BYTE v[16]) { std::memcpy(m_second, v, 16); }

// ---- field index -----------------------------------------------------------

CSpatialFieldIndex::CSpatialFieldIndex(CMyUnkPtr<CBitStream> stream, std::uint64_t listPosition,
                                       std::uint32_t totalBlocks,
                                       std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs,
                                       std::uint32_t indexBlocks, const BYTE first[16], const BYTE second[16])
    : m_stream(std::move(stream)), m_position(listPosition), m_totalBlocks(totalBlocks), m_pairs(std::move(pairs)),
      m_indexBlocks(indexBlocks) {
    std::memcpy(m_identity[0], first, 16);
    std::memcpy(m_identity[1], second, 16);
}

// Makes an index from boxes in memory. There is no stream, so m_loaded starts true and Load
// returns before touching it; table block i is index block i.
CSpatialFieldIndex::CSpatialFieldIndex(const std::vector<CGridBox>& extents)
    : m_position(0), m_totalBlocks(static_cast<std::uint32_t>(extents.size())),
      m_indexBlocks(static_cast<std::uint32_t>(extents.size())), m_loaded(true), m_halfOpen(true) {
    std::memset(m_identity, 0xFF, sizeof m_identity);
    m_boxes = extents;
    for (CGridBox& b : m_boxes) {
        // The upper edges come in inclusive and are kept exclusive: 0 to 9 becomes 0 to 10. An
        // edge at INT64_MAX stays, as adding one would overflow.
        if (b.v[2] < INT64_MAX) ++b.v[2];
        if (b.v[3] < INT64_MAX) ++b.v[3];
    }
    m_kinds.assign(m_boxes.size(), 2);
    for (std::uint32_t i = 0; i < m_totalBlocks; ++i) m_pairs.emplace_back(i, i);
    BuildGroups();
}

bool CSpatialFieldIndex::Load() {
    if (m_loaded) return true;
    CBitStream& s = *m_stream;
    bool ok = Guarded(
        [&] {
            s.Seek(static_cast<std::uint32_t>(m_position));
            for (std::uint64_t& h : m_header) {
                const std::uint64_t lo = s.ReadUInt32();
                h = lo | (static_cast<std::uint64_t>(s.ReadUInt32()) << 32);
            }
            // Each entry takes at least a byte for its kind, so a count above the bytes left is
            // bad and is refused before memory is set aside for it.
            if (m_indexBlocks > Left(s)) AfxThrowArchiveException(CArchiveException::badIndex);
            m_boxes.assign(m_indexBlocks, CGridBox());
            m_kinds.assign(m_indexBlocks, 1);
            for (std::uint32_t i = 0; i < m_indexBlocks; ++i) {
                const std::uint64_t kind = ReadVarUInt(s, 7);
                CGridBox& b = m_boxes[i];
                if (kind == 2) {
                    for (std::int64_t& v : b.v) v = static_cast<std::int32_t>(s.ReadUInt32());
                } else if (kind == 6) {
                    for (std::int64_t& v : b.v) {
                        const std::uint64_t lo = s.ReadUInt32();
                        v = static_cast<std::int64_t>(lo | (static_cast<std::uint64_t>(s.ReadUInt32()) << 32));
                    }
                }
                if (kind == 2 || kind == 6) {
                    if (b.v[2] < INT64_MAX) ++b.v[2];
                    if (b.v[3] < INT64_MAX) ++b.v[3];
                    m_kinds[i] = 2;
                } else {
                    // Kinds end as 0 for a block that no query selects, 1 for one selected without
                    // a box test, and 2 for one tested by its box. A kind other than 0, 2 and 6
                    // becomes 1, so that its block is not missed.
                    m_kinds[i] = kind == 0 ? 0 : 1;
                }
            }
            RequireInside(s);
            BuildGroups();
            return true;
        },
        [&] {
            // A half-read index is dropped, and m_loaded stays false, so the next query reads
            // again.
            m_boxes.clear();
            m_kinds.clear();
            m_groups.clear();
            return false;
        });
    m_loaded = ok;
    return ok;
}

void CSpatialFieldIndex::BuildGroups() {
    // Rounded up so that a last, partly filled group counts: with 16 to a group, 33 pairs would
    // make 3 groups.
    m_groups.assign((m_pairs.size() + kGroup - 1) / kGroup, Group());
    for (std::size_t i = 0; i < m_pairs.size(); ++i) {
        const std::uint32_t index = m_pairs[i].second;
        if (index >= m_kinds.size()) continue;
        Group& g = m_groups[i / kGroup];
        // One block without a box makes the whole group pass, as the joined box says nothing about
        // that block.
        if (m_kinds[index] == 1) g.always = true;
        if (m_kinds[index] != 2) continue;
        const CGridBox& b = m_boxes[index];
        if (!g.boxed) {
            g.box = b;
            g.boxed = true;
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            g.box.v[k] = std::min(g.box.v[k], b.v[k]);
            g.box.v[k + 2] = std::max(g.box.v[k + 2], b.v[k + 2]);
        }
    }
}

bool CSpatialFieldIndex::Query(const CGridBox& q, CMyUnkPtr<CBitSetSelection>& out, int* flag) {
    if (!Load()) return false;
    // The own selection is reused while no caller holds it.
    if (m_result.IsEmpty() || m_result.Get()->GetCount() > 1) CreateCounted<CBitSetSelection>(m_result);
    CBitSetSelection& r = *m_result;
    r.Resize(m_totalBlocks);
    const bool halfOpen = m_halfOpen;
    const auto meetsBox = [&q, halfOpen](const CGridBox& b) {
        // Half-open boxes that only touch do not meet: with an upper edge of 10, a query from 10
        // misses in this test and meets in the one below.
        if (halfOpen) return b.v[2] > q.v[0] && q.v[2] > b.v[0] && b.v[3] > q.v[1] && q.v[3] > b.v[1];
        return b.v[2] >= q.v[0] && q.v[2] >= b.v[0] && b.v[3] >= q.v[1] && q.v[3] >= b.v[1];
    };
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const Group& group = m_groups[g];
        if (!group.always && !(group.boxed && meetsBox(group.box))) continue;
        const std::size_t end = std::min(m_pairs.size(), (g + 1) * kGroup);
        for (std::size_t i = g * kGroup; i < end; ++i) {
            const auto& [table, index] = m_pairs[i];
            if (index >= m_kinds.size()) continue;
            if (m_kinds[index] == 1 || (m_kinds[index] == 2 && meetsBox(m_boxes[index]))) r.Set(table);
        }
    }
    out = m_result;
    if (flag) *flag = 0;
    return true;
}

bool CSpatialFieldIndex::GetBlockBox(std::uint32_t tableBlock, CGridBox* box, int* kind) {
    // The pairs are sorted by table block, and 0 is the lowest index number, so the bound lands on
    // the block's first pair.
    const auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), std::make_pair(tableBlock, 0u));
    if (it == m_pairs.end() || it->first != tableBlock || !Load()) return false;
    *kind = m_kinds[it->second];
    if (*kind == 2) *box = m_boxes[it->second];
    return true;
}

namespace {

// The cell of v among cells cells over [lo, hi) (v inside, hi above lo).
std::uint32_t CellOf(std::int64_t v, std::int64_t lo, std::int64_t hi, std::uint32_t cells) {
    // A v below hi keeps the result below cells: with lo 0, hi 100 and 4 cells, 25 falls in cell 1
    // and 99 in cell 3, while 100 would give 4. The 64-bit difference spans the whole int32 range.
    return static_cast<std::uint32_t>((v - lo) * cells / (hi - lo));
}

// Columns first .. last of a row's cells.
std::uint16_t CellMask(std::uint32_t first, std::uint32_t last) {
    // Sets bits first to last, both included: 1 and 3 give 16 - 2 = 14, binary 1110. For 0 and 15
    // the 32-bit shift gives 65536, and the result 65535 still fits the row.
    return static_cast<std::uint16_t>((2u << last) - (1u << first));
}

}  // namespace

// Draws the block's record boxes, four values each, onto a coarse grid over their joint extent. A
// block's cells are noted once, and later calls leave them.
void CSpatialFieldIndex::NoteRecordBoxes(std::uint32_t tableBlock, const std::int32_t* boxes, std::uint32_t records) {
    if (tableBlock >= m_totalBlocks || records == 0) return;
    if (m_recordCells.empty()) m_recordCells.resize(m_totalBlocks);
    RecordCells& cells = m_recordCells[tableBlock];
    if (cells.known) return;
    std::int32_t e[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (std::uint32_t r = 0; r < records; ++r) {
        const std::int32_t* b = boxes + 4 * static_cast<std::size_t>(r);
        // An empty or reversed box leaves the whole block unknown, so RecordsMiss will not rule it
        // out. The test also makes the extent wider than zero, which the division in CellOf needs.
        if (!(b[2] > b[0] && b[3] > b[1])) return;
        e[0] = std::min(e[0], b[0]);
        e[1] = std::min(e[1], b[1]);
        e[2] = std::max(e[2], b[2]);
        e[3] = std::max(e[3], b[3]);
    }
    RecordCells made;
    std::copy(e, e + 4, made.extent);
    for (std::uint32_t r = 0; r < records; ++r) {
        const std::int32_t* b = boxes + 4 * static_cast<std::size_t>(r);
        // Upper edges are exclusive, so the last value inside is one less; the edge itself could
        // mark a cell past the record's last.
        const std::uint16_t mask = CellMask(CellOf(b[0], e[0], e[2], kCells), CellOf(b[2] - 1, e[0], e[2], kCells));
        const std::uint32_t last = CellOf(b[3] - 1, e[1], e[3], kCells);
        for (std::uint32_t y = CellOf(b[1], e[1], e[3], kCells); y <= last; ++y) made.rows[y] |= mask;
    }
    made.known = true;
    cells = made;
}

// True only when no noted box can meet the query. False also covers unknown blocks and records
// that merely share a cell with it, so the caller still has to look at those.
bool CSpatialFieldIndex::RecordsMiss(std::uint32_t tableBlock, const CGridBox& q) const {
    if (tableBlock >= m_recordCells.size() || !m_recordCells[tableBlock].known) return false;
    const RecordCells& cells = m_recordCells[tableBlock];
    const std::int32_t* e = cells.extent;
    // The query's part inside the extent (the box's last cells included).
    const std::int64_t left = std::max<std::int64_t>(q.v[0], e[0]), right = std::min<std::int64_t>(q.v[2], e[2] - 1);
    const std::int64_t bottom = std::max<std::int64_t>(q.v[1], e[1]), top = std::min<std::int64_t>(q.v[3], e[3] - 1);
    // With an extent of 0 to 100, a query from 100 gives left 100 and right 99: nothing is shared.
    if (left > right || bottom > top) return true;
    const std::uint16_t mask = CellMask(CellOf(left, e[0], e[2], kCells), CellOf(right, e[0], e[2], kCells));
    const std::uint32_t last = CellOf(top, e[1], e[3], kCells);
    for (std::uint32_t y = CellOf(bottom, e[1], e[3], kCells); y <= last; ++y)
        if (cells.rows[y] & mask) return false;
    return true;
}

// ---- reader ----------------------------------------------------------------

void CSpatialIndexReader::Open(const CFieldDictionary& dictionary, const CTableBlockDirectory& blocks,
                               const CTableIdentity& identity, CMyUnkPtr<CBitStream> stream) {
    m_dictionary = &dictionary;
    m_totalBlocks = blocks.GetCount();
    m_fields.clear();
    m_pairs.clear();
    m_identityMap = true;
    std::memset(m_identity, 0xFF, sizeof m_identity);
    for (std::uint32_t i = 0; i < m_totalBlocks; ++i) m_pairs.emplace_back(i, i);
    m_indexBlocks = m_totalBlocks;
    if (stream.IsEmpty()) return;

    CBitStream& s = *stream;
    s.Seek(0);
    const std::uint32_t magic = s.ReadUInt32();
    const std::uint32_t version = s.ReadUInt32();
    const bool v2 = magic == 0x4B564932u && (version & 0xFF00) == 0x200;
    const bool v9 = magic == 0x4B564939u && (version & 0xFF00) == 0x900;
    if (!v2 && !v9) Mismatch();
    BYTE own[16];
    s.ReadBits(own, 128);
    s.ReadUInt32();
    const std::uint64_t dir = ReadVarUInt(s, 15);
    if (dir >= s.GetFileLength() || s.GetBytePosition() > s.GetFileLength()) Mismatch();
    s.Seek(static_cast<std::uint32_t>(dir));
    CSectionDirectory sections;
    sections.Read(s);

    if (!sections.SeekTo(s, 49)) Mismatch();
    s.ReadBits(m_identity[0], 128);
    // An index without an identity of its own, all FF, is taken for any table; otherwise it must
    // carry the table's first identity.
    if (!AllFF(m_identity[0]) && std::memcmp(m_identity[0], identity.First(), 16) != 0) Mismatch();
    s.ReadBits(m_identity[1], 128);
    const std::uint64_t indexBlocks = ReadVarUInt(s, 7);
    const std::uint64_t fieldCount = ReadVarUInt(s, 7);
    if (indexBlocks > s.GetFileLength() || fieldCount > s.GetFileLength() || s.GetBytePosition() > s.GetFileLength())
        Mismatch();
    m_indexBlocks = static_cast<std::uint32_t>(indexBlocks);

    m_pairs.clear();
    if (m_totalBlocks > 0 && sections.SeekTo(s, 52)) {
        if (16 * indexBlocks > Left(s)) Mismatch();
        // Each index block takes the first table block not yet matched whose
        // key equals its own.
        std::vector<bool> matched(m_totalBlocks, false);
        std::uint32_t firstFree = 0;
        for (std::uint32_t i = 0; i < m_indexBlocks; ++i) {
            CBlockKey key;
            s.ReadBits(key.bytes, 128);
            for (std::uint32_t t = firstFree; t < m_totalBlocks; ++t) {
                if (matched[t]) continue;
                CBlockKey tableKey;
                blocks.GetBox(t, &tableKey);
                if (std::memcmp(tableKey.bytes, key.bytes, 16) != 0) continue;
                // Both numbers must equal the pair count so far. Index block 0 matching table
                // block 1 ends the one-to-one map, and so does an index block left unmatched
                // before a later match.
                if (t != m_pairs.size() || i != m_pairs.size()) m_identityMap = false;
                m_pairs.emplace_back(t, i);
                // Marking keeps a table block from being taken twice, so equal keys pair up in
                // order: table blocks 2 and 5 with one key go to the first and second index block
                // that carry it.
                matched[t] = true;
                while (firstFree < m_totalBlocks && matched[firstFree]) ++firstFree;
                break;
            }
        }
        std::sort(m_pairs.begin(), m_pairs.end());
        // Every table block needs a partner, while index blocks may be left over.
        if (m_pairs.size() != m_totalBlocks || s.GetBytePosition() > s.GetFileLength()) Mismatch();
    } else {
        // Without keys the blocks can only be paired by position, so the counts must agree.
        if (m_indexBlocks != m_totalBlocks) Mismatch();
        for (std::uint32_t i = 0; i < m_indexBlocks; ++i) m_pairs.emplace_back(i, i);
    }

    if (fieldCount == 0) return;
    if (!sections.SeekTo(s, 53)) Mismatch();
    if (16 * fieldCount > Left(s)) Mismatch();
    std::vector<int> numbers;
    for (std::uint64_t f = 0; f < fieldCount; ++f) {
        GUID id;
        s.ReadGuid(&id);
        int number = -1;
        if (!dictionary.FindLogicalField(id, &number)) number = -1;
        numbers.push_back(number);
    }
    if (s.GetBytePosition() > s.GetFileLength()) Mismatch();
    if (!sections.SeekTo(s, 54)) Mismatch();
    for (std::uint64_t f = 0; f < fieldCount; ++f) {
        const std::uint64_t position = ReadVarUInt(s, 15);
        if (position >= s.GetFileLength()) Mismatch();
        Field entry;
        entry.number = numbers[static_cast<std::size_t>(f)];
        // A field the dictionary does not know keeps an empty index, but its position is still
        // read so that the next one lines up.
        if (entry.number >= 0)
            CreateCounted<CSpatialFieldIndex>(entry.index, stream, position, m_totalBlocks, m_pairs, m_indexBlocks,
                                              m_identity[0], m_identity[1]);
        m_fields.push_back(std::move(entry));
    }
    if (s.GetBytePosition() > s.GetFileLength()) Mismatch();
}

bool CSpatialIndexReader::GetFieldIndex(int field, CMyUnkPtr<CSpatialFieldIndex>& out) {
    for (const Field& f : m_fields) {
        if (f.number == field && !f.index.IsEmpty()) {
            out = f.index;
            return true;
        }
    }
    return false;
}

bool CSpatialIndexReader::MapBlock(std::uint32_t tableBlock, std::uint32_t* indexBlock) const {
    if (m_identityMap) {
        if (tableBlock >= m_totalBlocks) return false;
        *indexBlock = tableBlock;
        return true;
    }
    const auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), std::make_pair(tableBlock, 0u));
    if (it == m_pairs.end() || it->first != tableBlock) return false;
    *indexBlock = it->second;
    return true;
}
