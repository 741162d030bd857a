/*
 * Reads a turn file: Open checks the header and loads the block indexes of every level, while the
 * blocks themselves are decoded on demand. The Find methods pick blocks by key range and filter
 * their records, and GetSequence picks a block by item number and keeps the last one decoded. All
 * reads move the position of one shared stream, so they must not overlap. Damage is reported
 * through Fail, which throws; LoadTurnFile turns such errors into a plain false.
 */
#include "engine/network/weights/turns/TurnFile.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace netturns {

namespace {

using netcoders::CDeltaFieldCoder;

// Reinterprets the signed value, so a decoded -1 becomes 4294967295.
std::uint32_t U(CDeltaFieldCoder& c) { return static_cast<std::uint32_t>(netcoders::ReadInt32Value(c)); }

// Positions are stored as whole steps of 0.00001: 50000 gives 0.5.
double Position(CDeltaFieldCoder& c) { return netcoders::ReadInt32Value(c) * 0.00001; }

// Coders begun in order on one stream; End checks every one.
class CCoders {
public:
    // Each coder begins on the stream at construction, so the set must be created exactly where
    // the coded data starts, after SeekBlock.
    CCoders(CBitStream& s, std::size_t n) : m_coders(n) {
        for (auto& c : m_coders) {
            c.SetStream(&s);
            c.Begin();
        }
    }
    CDeltaFieldCoder& operator[](std::size_t i) { return m_coders[i]; }
    bool End() {
        bool ok = true;
        // End is called before ok is tested, so every coder is ended even after one has failed.
        for (auto& c : m_coders) ok = c.End() && ok;
        return ok;
    }

private:
    std::vector<CDeltaFieldCoder> m_coders;
};

}  // namespace

// Callers rely on this not returning: they index vectors straight after their checks.
void CTurnFile::Fail(const char16_t* cause) const {
    ThrowIMException(-16, (m_path + u": " + cause).c_str());
}

std::vector<SBlockEntry> CTurnFile::ReadIndex(bool five) {
    CBitStream& s = *m_stream;
    const std::uint32_t k = s.ReadUInt32();
    const std::uint64_t words = five ? 5 : 4;
    // Bounds the allocation below by the file's size. The product is taken in 64 bits, as
    // 0x40000000 entries of 16 bytes would wrap to 0 in 32.
    if (std::uint64_t{k} * words * 4 > m_bytes) Fail(u"a block index passes the end of the file");
    std::vector<SBlockEntry> index(k);
    for (SBlockEntry& e : index) {
        e.position = s.ReadUInt32();
        e.count = s.ReadUInt32();
        e.extra = five ? s.ReadUInt32() : 0;
        e.first = s.ReadUInt32();
        e.last = s.ReadUInt32();
        if (e.position % 4 != 0 || e.position >= m_bytes) Fail(u"a block lies outside the file");
    }
    return index;
}

void CTurnFile::Open(const std::u16string& path) {
    m_path = path;
    m_levels.clear();
    // Marks the cache as empty, so a block of a previously opened file is not served for the new
    // one.
    m_cachedLevel = m_cachedBlock = 0xFFFFFFFF;
    m_stream = std::make_unique<CBitStream>(1);
    try {
        m_stream->Open(path.c_str(), 1024);
    } catch (CException* e) {
        e->Delete();
        m_stream.reset();
        Fail(u"the turn file cannot be opened");
    }
    CBitStream& s = *m_stream;
    m_bytes = s.GetFileLength();
    // The header is five 32-bit words, 20 bytes.
    if (m_bytes < 20) Fail(u"the header is cut short");
    const std::uint32_t magic = s.ReadUInt32();
    m_version = s.ReadUInt32();
    const std::uint32_t a = s.ReadUInt32(), b = s.ReadUInt32(), q = s.ReadUInt32();
    if (magic != kTurnFileMagic || (m_version != kTurnFileVersion && m_version != kTurnFileOldVersion))
        Fail(u"not a turn file");
    if (a >= b || b >= m_bytes || a % 4 != 0 || b % 4 != 0) Fail(u"the sections are out of order");
    if (q == 0 || q == 0xFFFFFFFF || std::uint64_t{q} * 4 > m_bytes) Fail(u"a bad level count");
    std::vector<SLevel> levels(q);
    s.Seek(b);
    for (SLevel& level : levels) {
        level.sequences = ReadIndex(false);
        // Running total of items, which must equal each block's first item: blocks of 100 and 80
        // items start at 0 and 100. GetSequence depends on this unbroken numbering for its search.
        std::uint64_t items = 0;
        for (SBlockEntry& e : level.sequences) {
            // {position, items, entries, first item}
            e.extra = e.first;
            e.first = e.last;
            e.last = 0;
            if (e.first != items) Fail(u"the sequence blocks do not follow each other");
            items += e.count;
        }
        // Item numbers are 32 bits wide, so a larger total could not be addressed.
        if (items > 0xFFFFFFFFull) Fail(u"too many sequence items");
        level.items = static_cast<std::uint32_t>(items);
    }
    // The tables lie before the sequence indexes in the file but are read after them, hence the
    // second seek.
    s.Seek(a);
    for (SLevel& level : levels)
        for (int t = 0; t < 4; ++t) level.tables[t] = ReadIndex(t == 3);
    // Stored only once everything has been checked; if Open throws earlier, the file has no levels
    // and lookups find nothing.
    m_levels = std::move(levels);
}

const std::vector<SBlockEntry>& CTurnFile::Index(std::uint32_t level, int table) const {
    if (level >= m_levels.size() || table < 0 || table > 3) Fail(u"no such turn table");
    return m_levels[level].tables[table];
}

std::uint32_t CTurnFile::GetItemCount(std::uint32_t t) const { return t < m_levels.size() ? m_levels[t].items : 0; }

void CTurnFile::SeekBlock(const SBlockEntry& entry, std::uint32_t rawBits) {
    m_stream->Seek(entry.position);
    // Records carry `rawBits` raw bits each; a coded value costs at least a
    // bit, but for 65,536 that may come free (a constant difference); a
    // written block holds far fewer.
    const std::uint64_t left = m_stream->GetBitsLeft();
    // The readers size their vectors from these counts, so the test must come before them; extra
    // is the number of entries or list values, depending on the table.
    if (std::uint64_t{entry.count} * rawBits > left || std::uint64_t{entry.count} + entry.extra > left + 65536)
        Fail(u"a block holds more values than its bits");
}

std::vector<SStartRecord> CTurnFile::ReadStartBlock(std::uint32_t level, std::uint32_t k) {
    const auto& index = Index(level, 0);
    if (k >= index.size()) Fail(u"no such block");
    SeekBlock(index[k], 2);
    CBitStream& s = *m_stream;
    // Key and second share the first coder, and raw bits lie between coded values on the same
    // stream, so the order of the reads below is part of the format.
    CCoders c(s, 3);
    std::vector<SStartRecord> out(index[k].count);
    for (SStartRecord& r : out) {
        r.key = U(c[0]);
        r.second = U(c[0]);
        r.flag = s.ReadBitValue() != 0;
        r.kind = s.ReadBitValue() != 0 ? 1 : 2;
        r.value = U(c[1]);
        r.count = U(c[2]);
        // Raises MFC's not-supported exception rather than the engine error that Fail gives.
        if (r.count > 65535) AfxThrowNotSupportedException();
    }
    if (!c.End()) Fail(u"a damaged block");
    return out;
}

std::vector<SPositionRecord> CTurnFile::ReadPositionBlock(std::uint32_t level, int table, std::uint32_t k) {
    const auto& index = Index(level, table);
    // Index accepts tables 0 to 3, but only 1 and 2 have this record layout.
    if (table != 1 && table != 2) Fail(u"no such turn table");
    if (k >= index.size()) Fail(u"no such block");
    SeekBlock(index[k], 1);
    CBitStream& s = *m_stream;
    // Both positions go through the second coder, so four coders serve five coded values.
    CCoders c(s, 4);
    std::vector<SPositionRecord> out(index[k].count);
    for (SPositionRecord& r : out) {
        r.key = U(c[0]);
        r.position1 = Position(c[1]);
        r.position2 = Position(c[1]);
        r.side = s.ReadBitValue() != 0;
        r.value1 = U(c[2]);
        r.value2 = U(c[3]);
    }
    if (!c.End()) Fail(u"a damaged block");
    return out;
}

std::vector<SListRecord> CTurnFile::ReadListBlock(std::uint32_t level, std::uint32_t k,
                                                  std::vector<std::uint32_t>* list) {
    const auto& index = Index(level, 3);
    if (k >= index.size()) Fail(u"no such block");
    SeekBlock(index[k], 0);
    CBitStream& s = *m_stream;
    // Files of this version carry one more value per record. It is read and discarded to keep the
    // stream in step, and the coders after it move up by one.
    const bool dropped = m_version == kTurnFileVersion;
    std::vector<SListRecord> out(index[k].count);
    {
        CCoders c(s, dropped ? 4 : 3);
        for (SListRecord& r : out) {
            r.key = U(c[0]);
            if (dropped) U(c[1]);
            r.value1 = U(c[dropped ? 2 : 1]);
            r.value2 = U(c[dropped ? 3 : 2]);
        }
        if (!c.End()) Fail(u"a damaged block");
    }
    // The values follow the records on the same stream, so their coder may begin only after the
    // record coders have ended.
    CCoders values(s, 1);
    list->resize(index[k].extra);
    for (std::uint32_t& v : *list) v = U(values[0]);
    if (!values.End()) Fail(u"a damaged block");
    // Each record names an offset and a length in the list, and FindList builds iterators from
    // them unchecked. The sum is taken in 64 bits, since 4294967295 + 2 would wrap to 1.
    for (const SListRecord& r : out)
        if (std::uint64_t{r.value1} + r.value2 > list->size()) Fail(u"a list passes the block's values");
    return out;
}

std::vector<SSequence> CTurnFile::ReadSequenceBlock(std::uint32_t level, std::uint32_t k) {
    if (level >= m_levels.size()) Fail(u"no such level");
    const auto& index = m_levels[level].sequences;
    if (k >= index.size()) Fail(u"no such block");
    SeekBlock(index[k], 1);
    CBitStream& s = *m_stream;
    const bool upper = level > 0;
    // Level 0 stores just a length and its entries; higher levels add a value per sequence and a
    // pair of positions per entry.
    CCoders c(s, upper ? 5 : 2);
    std::vector<SSequence> out(index[k].count);
    std::uint64_t entries = 0;
    for (SSequence& item : out) {
        item.flag = s.ReadBitValue() != 0;
        const std::uint32_t n = U(c[0]);
        entries += n;
        // Tested before the entries are resized, so a damaged length cannot cause an allocation
        // beyond what the index allows.
        if (entries > index[k].extra) Fail(u"a sequence block holds more entries than its index says");
        if (upper) item.value = static_cast<std::int32_t>(U(c[1]));
        item.entries.resize(n);
        if (upper) item.positions.assign(n, {0.0, 0.0});
        for (std::uint32_t i = 0; i < n; ++i) {
            item.entries[i] = static_cast<std::int32_t>(U(c[upper ? 2 : 1]));
            // An entry of -1 has no positions in the stream, and reading some would put all later
            // values out of step; its pair stays 0, 0.
            if (upper && item.entries[i] != -1) {
                item.positions[i].first = Position(c[3]);
                item.positions[i].second = Position(c[4]);
            }
        }
    }
    if (!c.End()) Fail(u"a damaged block");
    return out;
}

bool CTurnFile::GetSequence(std::uint32_t t, std::uint32_t b, SSequence& out) {
    if (t >= m_levels.size() || b >= m_levels[t].items) return false;
    const auto& index = m_levels[t].sequences;
    // Finds the last block starting at or before item b. With first items 0, 100 and 180, item 150
    // lies in block 1 at place 50. An empty block shares its first item with the next one, and the
    // later of the two is chosen.
    auto it = std::upper_bound(index.begin(), index.end(), b,
                               [](std::uint32_t v, const SBlockEntry& e) { return v < e.first; });
    if (it == index.begin()) return false;
    const auto k = static_cast<std::uint32_t>(it - index.begin() - 1);
    if (m_cachedLevel != t || m_cachedBlock != k) {
        // Decoded before the cache marks change, so if this throws, the marks still describe the
        // block that is held.
        m_cached = ReadSequenceBlock(t, k);
        m_cachedLevel = t;
        m_cachedBlock = k;
    }
    const std::uint32_t i = b - index[k].first;
    if (i >= m_cached.size()) return false;
    out = m_cached[i];
    return true;
}

std::vector<std::uint32_t> CTurnFile::BlocksOf(const std::vector<SBlockEntry>& index, std::uint32_t key) {
    std::vector<std::uint32_t> blocks;
    // Needs the index in key order. With key ranges 1-5, 5-9 and 12-20, key 5 gives blocks 0 and
    // 1, as equal keys may run across a boundary; key 10 lands on the third block, whose first key
    // is too high, and gives none.
    auto it = std::lower_bound(index.begin(), index.end(), key,
                               [](const SBlockEntry& e, std::uint32_t v) { return e.last < v; });
    for (; it != index.end() && it->first <= key; ++it) blocks.push_back(static_cast<std::uint32_t>(it - index.begin()));
    return blocks;
}

// Decodes each candidate block in full through read and keeps every record with the key,
// duplicates included, in file order. Nothing is cached, so each call decodes again.
template <class Record, class Read>
std::vector<Record> CTurnFile::RecordsOf(const std::vector<SBlockEntry>& index, std::uint32_t key, Read read) {
    std::vector<Record> out;
    for (std::uint32_t k : BlocksOf(index, key))
        for (const Record& r : read(k))
            if (r.key == key) out.push_back(r);
    return out;
}

std::vector<SStartRecord> CTurnFile::FindStarts(std::uint32_t level, std::uint32_t key) {
    return RecordsOf<SStartRecord>(Index(level, 0), key, [&](std::uint32_t k) { return ReadStartBlock(level, k); });
}

std::vector<SPositionRecord> CTurnFile::FindPositions(std::uint32_t level, int table, std::uint32_t key) {
    return RecordsOf<SPositionRecord>(Index(level, table), key,
                                      [&](std::uint32_t k) { return ReadPositionBlock(level, table, k); });
}

std::vector<std::uint32_t> CTurnFile::FindList(std::uint32_t level, std::uint32_t key) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t k : BlocksOf(Index(level, 3), key)) {
        // Offsets count from the start of their own block's values, so each block gets its own
        // list. An empty result can mean no record or only empty lists.
        std::vector<std::uint32_t> list;
        for (const SListRecord& r : ReadListBlock(level, k, &list))
            if (r.key == key) out.insert(out.end(), list.begin() + r.value1, list.begin() + r.value1 + r.value2);
    }
    return out;
}

bool LoadTurnFile(const std::u16string& networkPath, std::unique_ptr<CTurnFile>& out) {
    const std::size_t slash = networkPath.find_last_of(u"\\/");
    const std::size_t title = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = networkPath.find_last_of(u'.');
    // The dot counts as an extension only after the first character of the file name: "a.b\roads"
    // becomes "a.b\roads.tur", while "a.b\roads.x" loses its ".x" first.
    const std::size_t end = dot != std::u16string::npos && dot > title ? dot : networkPath.size();
    if (end == title) return false;
    const std::u16string path = networkPath.substr(0, end) + u".tur";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    auto file = std::make_unique<CTurnFile>();
    try {
        file->Open(path);
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be deleted. The caller cannot tell a
        // damaged file from a missing one, and out keeps its value in both cases.
        e->Delete();
        return false;
    }
    out = std::move(file);
    return true;
}

}  // namespace netturns
