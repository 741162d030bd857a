#include "engine/network/weights/levels/LevelBlocks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/Coding.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/model/ExtRouteItems.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

void CTopologyBlock::Load() {
    CExtRouteBlockRef block = m_file->OpenBlock(m_n);
    const std::uint32_t count = block->V1(), entries = block->V4(), pairs = block->V5();
    // The offsets are read into their groups' pairs, each the group's
    // start and its fill mark, and made group starts there; a failed read
    // leaves the block not loaded.
    m_loaded = false;
    // One pair more than groups: the last start is the table's end.
    m_groups = std::make_unique_for_overwrite<std::uint32_t[]>(2 * (std::size_t{count} + 1));
    std::uint32_t* const groups = m_groups.get();
    const bool ascending = block->ReadValuesTwice(groups);

    const std::uint32_t first = m_first = block->V2();
    m_count = count;
    // The decoded entries are written below; the rest stay unwritten.
    m_entries = std::make_unique_for_overwrite<STopologyEntry[]>(entries);
    m_entryCount = entries;
    // Each mode's runs are made at its first walk (MakeOpenRun).
    for (std::uint32_t mode = 0; mode < 2; ++mode) {
        m_open[mode].reset();
        m_openSize[mode] = 0;
        m_runs[mode].reset();
    }
    // Offsets past the table (negative ones too) or going back give empty
    // groups. A sound block's offsets ascend inside the table, and each is
    // then its group's start as it stands.
    std::uint32_t floor = 0;
    const bool descending = !ascending || (count > 0 && groups[2 * std::size_t{count - 1}] > entries);
    if (entries > 0x7FFFFFFFu) {
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t s = groups[2 * std::size_t{k}];
            groups[2 * std::size_t{k}] = groups[2 * std::size_t{k} + 1] = floor =
                std::max(floor, static_cast<std::int32_t>(s) < 0 ? entries : std::min(s, entries));
        }
    } else if (descending) {
        // A negative offset read unsigned is past the table.
        for (std::uint32_t k = 0; k < count; ++k)
            groups[2 * std::size_t{k}] = groups[2 * std::size_t{k} + 1] = floor =
                std::max(floor, std::min(groups[2 * std::size_t{k}], entries));
    }
    groups[2 * std::size_t{count}] = groups[2 * std::size_t{count} + 1] = entries;
    // Each entry goes to the first free one of its junction's group, as
    // the items are decoded. The entries before a group's fill mark are
    // taken, those from it on free (an entry of edge 0xFFFFFFFF stays free:
    // the mark stays). A taken entry gets its sense as the walk from the
    // group's start meets it: a loop's two entries come one after the
    // other, the first forward, the second not.
    // Plain copies, captured by value: the entry writes cannot change them.
    STopologyEntry* table = m_entries.get();
    auto insert = [first, count, groups, table](std::uint32_t at, std::uint32_t other, std::uint32_t edge,
                                                std::uint8_t flags) {
        const std::uint32_t k = at - first;
        if (k >= count) return;
        std::uint32_t* const g = groups + 2 * std::size_t{k};
        const std::uint32_t i = g[1];
        if (i >= g[2]) return;
        if (edge == 0xFFFFFFFF) {
            table[i] = {other, edge, flags};
            return;
        }
        bool forward = at < other;
        if (other == at) {
            // Forward unless the entry before is a loop's first.
            const bool second = i > g[0] && table[i - 1].other == at && (table[i - 1].flags & 8) != 0;
            forward = !second;
        }
        table[i] = {other, edge, static_cast<std::uint8_t>(flags | (forward ? 8 : 0))};
        g[1] = i + 1;
    };
    CExtRouteItemReader items(*block.Get());
    {
        // The edge weights' column read last, of the weights block of the
        // first item's edge, decodes beside the items; its steps end with the
        // scope, when the items end or fail.
        netcoders::SValueSteps steps;
        struct SSteps {
            netweights::CWeightsFileI* weights = nullptr;
            netcoders::SValueSteps& steps;
            ~SSteps() {
                if (weights) weights->EndSteps(steps);
            }
        } stepping{nullptr, steps};
        auto start = [this, &stepping](std::uint32_t edge, netcoders::SValueSteps& s) {
            if (m_weights && m_weights->BeginSteps(edge, s)) stepping.weights = m_weights;
        };
        items.ReadAll([insert, first, count, groups, table](const CExtRouteItem& item) {
            const auto a = static_cast<std::uint32_t>(item.first), b = static_cast<std::uint32_t>(item.second);
            const auto c = static_cast<std::uint32_t>(item.third);
            const auto flags = static_cast<std::uint8_t>((item.value & 3) | (item.bit << 2));
            if (c == 0xFFFFFFFF) [[unlikely]] {
                insert(a, b, c, flags);
                insert(b, a, c, flags);
                return;
            }
            // An edge: its entry leaves forward at the lower junction, a
            // loop's first entry forward and its second not (as insert has
            // them: both go to one group, one after the other). The captures
            // are taken into locals before the first store, which could
            // otherwise reach them (a byte store may alias anything) and have
            // them read again.
            const std::uint32_t base = first, n = count;
            std::uint32_t* const pairs = groups;
            STopologyEntry* const slots = table;
            const std::uint32_t ka = a - base, kb = b - base;
            const std::uint8_t up = a <= b ? 8 : 0;
            if (ka < n) {
                // The group's fill mark and its end, side by side.
                std::uint32_t* const g = pairs + 2 * std::size_t{ka} + 1;
                const std::uint32_t i = g[0];
                if (i < g[1]) {
                    slots[i] = {b, c, static_cast<std::uint8_t>(flags | up)};
                    g[0] = i + 1;
                }
            }
            if (kb < n) {
                std::uint32_t* const g = pairs + 2 * std::size_t{kb} + 1;
                const std::uint32_t i = g[0];
                if (i < g[1]) {
                    slots[i] = {a, c, static_cast<std::uint8_t>(flags | (8 ^ up))};
                    g[0] = i + 1;
                }
            }
        }, start, steps);
    }
    // The entries no item took (before the first group, and each group's
    // from its fill mark on) are never read: every walk stops at the mark.
    std::vector<std::int32_t[2]> turns(pairs);
    block->ReadPairs(turns.data());
    m_turns.resize(pairs);
    for (std::uint32_t i = 0; i < pairs; ++i)
        m_turns[i] = {static_cast<std::uint32_t>(turns[i][0]), static_cast<std::uint32_t>(turns[i][1])};
    std::stable_sort(m_turns.begin(), m_turns.end(), [](const Pair& x, const Pair& y) { return x.key < y.key; });
    // About 32 bits per pair (a walk arriving on an edge without pairs
    // finds a set bit about once in 32), at least one word.
    std::uint32_t bits = 64;
    while (bits < 32ull * pairs && bits < (1u << 30)) bits *= 2;
    m_keyMask = bits - 1;
    m_keyBits.assign(bits / 64, 0);
    for (const Pair& p : m_turns) m_keyBits[(p.key & m_keyMask) >> 6] |= std::uint64_t{1} << (p.key & m_keyMask & 63);
    m_loaded = true;
}

void CTopologyBlock::MakeOpenLists(std::uint32_t mode, std::uint32_t k) {
    // Every group's run fits: the list never moves once made.
    if (!m_open[mode]) m_open[mode] = std::make_unique_for_overwrite<OpenStep[]>(m_entryCount);
    if (!m_runs[mode]) {
        // Every group's run unmade: both its words kUnmade, all bits set.
        static_assert(kUnmade == 0xFFFFFFFF && sizeof(OpenRun) == 8);
        m_runs[mode] = std::make_unique_for_overwrite<OpenRun[]>(m_count);
        std::memset(m_runs[mode].get(), 0xFF, sizeof(OpenRun) * std::size_t{m_count});
    }
    MakeOpenRun(mode, k);
}

void CTopologyBlock::MakeOpenRun(std::uint32_t mode, std::uint32_t k) {
    // The lists made first, out of line: the walk below calls nothing.
    if (!m_open[mode] || !m_runs[mode]) [[unlikely]]
        return MakeOpenLists(mode, k);
    OpenStep* const list = m_open[mode].get();
    const std::uint32_t first = m_openSize[mode];
    // Each entry is written where the next step goes and taken when open:
    // the steps so far are fewer than the entries before it, so the write
    // stays inside the list.
    OpenStep* out = list + first;
    const STopologyEntry* const entries = m_entries.get();
    const STopologyEntry* const end = entries + Stop(k);
    for (const STopologyEntry* e = entries + Start(k); e < end; ++e) {
        const std::uint32_t flags = e->flags, sense = ((flags >> 3) & 1) ^ mode;
        *out = {e->other, 2 * e->edge + sense};
        out += (flags >> sense) & 1;
    }
    m_openSize[mode] = static_cast<std::uint32_t>(out - list);
    m_runs[mode][k] = {first, m_openSize[mode]};
}

void CTopologyBlock::Unload() {
    m_loaded = false;
    m_groups.reset();
    m_entries.reset();
    m_entryCount = 0;
    for (std::uint32_t mode = 0; mode < 2; ++mode) {
        m_open[mode].reset();
        m_openSize[mode] = 0;
        m_runs[mode].reset();
    }
    m_turns.clear();
    m_keyBits.clear();
    m_keyMask = 0;
}

bool CTopologyBlock::GetEdgeEnds(std::uint32_t directed, SAdjacentEdge& out, bool* passable) const {
    if (!m_loaded) return false;
    *passable = false;
    const std::uint32_t edge = directed >> 1, low = directed & 1;
    for (std::uint32_t k = 0; k < m_count; ++k) {
        for (std::uint32_t i = Start(k), e = Stop(k); i < e; ++i) {
            const STopologyEntry& entry = m_entries[i];
            if (entry.edge != edge) continue;
            const std::uint32_t j = m_first + k;
            const std::uint32_t lo = std::min(j, entry.other), hi = std::max(j, entry.other);
            out = low ? SAdjacentEdge{hi, lo, directed} : SAdjacentEdge{lo, hi, directed};
            *passable = (entry.flags >> low) & 1;
            return true;
        }
    }
    return true;
}

std::int64_t CTopologyBlock::FirstOfKey(std::uint32_t key) const {
    auto it = std::lower_bound(m_turns.begin(), m_turns.end(), key,
                               [](const Pair& p, std::uint32_t k) { return p.key < k; });
    return it != m_turns.end() && it->key == key ? it - m_turns.begin() : -1;
}

bool CTopologyBlock::GetTurnCost(std::uint32_t value, const STurnCursor& cursor, double* cost) const {
    if (!m_loaded) return false;
    *cost = 0;
    const std::uint32_t key = cursor.kind == 1 ? cursor.key : value;
    const std::uint32_t wanted = cursor.kind == 1 ? value : cursor.key;
    const std::int64_t first = cursor.kind == 1 ? cursor.first : MayHaveKey(value) ? FirstOfKey(value) : -1;
    if (first < 0) return true;
    for (auto i = static_cast<std::size_t>(first); i < m_turns.size() && m_turns[i].key == key; ++i) {
        if (m_turns[i].value == wanted) {
            *cost = -1.0;
            break;
        }
    }
    return true;
}

void CRecordIdMap::Attach(const CMyUnkPtr<CRecordIdSourceI>& source) {
    m_source = source;
    m_count = m_source ? m_source->GetCount() : 0;
    m_memoSet = false;
}

std::int32_t CRecordIdMap::MapRecordToId(std::int32_t record) {
    if (m_memoSet && record == m_memoRecord) return m_memoId;
    std::int32_t id = -1;
    m_memoSet = m_source && m_source->RecordToId(record, &id);
    m_memoRecord = m_memoSet ? record : -1;
    m_memoId = m_memoSet ? id : -1;
    return m_memoId;
}

std::int32_t CRecordIdMap::MapIdToRecord(std::int32_t id) {
    if (m_memoSet && id == m_memoId) return m_memoRecord;
    std::int32_t record = -1;
    m_memoSet = m_source && m_source->IdToRecord(id, &record);
    m_memoRecord = m_memoSet ? record : -1;
    m_memoId = m_memoSet ? id : -1;
    return m_memoRecord;
}

void CLevelFieldMap::Take(int field, const std::u16string& name) {
    if (name == u"SHAPE") {
        m_shape = field;
        m_shapeName = name;
    } else {
        m_entries.push_back({field, name});
    }
}

void CLevelFieldMap::Fill(const std::vector<std::u16string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) Take(static_cast<int>(i), fields[i]);
}

bool CLevelFieldMap::AddLast(const std::vector<std::u16string>& fields, const char16_t* name) {
    if (fields.empty() || WideStrCompareNoCase(fields.back().c_str(), name) != 0) return false;
    const std::u16string& last = fields.back();
    Take(static_cast<int>(fields.size() - 1), WideStrCompareNoCase(last.c_str(), u"SHAPE") == 0 ? u"SHAPE" : last);
    return true;
}

const std::u16string& CLevelFieldMap::GetName(std::uint32_t entry) const {
    return entry == m_entries.size() ? m_shapeName : m_entries.at(entry).name;
}

int CLevelFieldMap::GetSourceField(std::uint32_t entry) const {
    return entry == m_entries.size() ? m_shape : m_entries.at(entry).field;
}

int CLevelFieldMap::Find(const char16_t* name) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (WideStrCompareNoCase(m_entries[i].name.c_str(), name) == 0) return static_cast<int>(i);
    if (m_shape >= 0 && WideStrCompareNoCase(u"SHAPE", name) == 0) return static_cast<int>(m_entries.size());
    return -1;
}

void CWordTable::Read(CFile& file, std::uint32_t count) {
    const std::uint64_t length = file.GetLength(), at = file.GetPosition();
    const std::u16string path = file.GetFilePath();
    if (at > length || (length - at) / 4 < std::uint64_t{count} + 1)
        AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
    std::vector<BYTE> bytes(4 * (std::size_t{count} + 1));
    if (file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size())
        AfxThrowFileException(CFileException::endOfFile, -1, path.c_str());
    m_first = decore::LoadUInt32(bytes.data());
    m_words.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) m_words[i] = decore::LoadUInt32(bytes.data() + 4 * (i + 1));
}
