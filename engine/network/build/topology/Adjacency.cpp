/*
 * Turns the topology's edges into a table of (junction, neighbour, edge) records ordered by those
 * three words, and separately marks which records take part in turns. An edge is entered twice,
 * once from either end. Junctions are handled in ascending slices: a slice's triples are gathered
 * from the edges, sorted in memory and appended at m_stored, so the table comes out ordered
 * without a sort over the whole of it. Begin, Process and End have to run in that order, and the
 * result stays in a .tmp file until End renames it.
 */
#include "engine/network/build/topology/Adjacency.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>

#include "engine/core/io/Coding.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace netbuild {

using decore::LoadUInt32;
using decore::StoreUInt32;

// The variadic arguments are not converted to what the code's text expects, so callers must cast
// them to the exact type, as BuildSlice does with long. A text that cannot be formatted gives an
// empty string.
std::u16string FormatCodeText(std::int32_t code, ...) {
    va_list args;
    va_start(args, code);
    std::u16string out;
    if (!FormatBuildText(out, BuildCodeText(code).c_str(), args)) out.clear();
    va_end(args);
    return out;
}

// Fills exactly 12 bytes at out; Store packs its chunk on that stride.
void EncodeAdjacencyRecord(const SAdjacencyRecord& r, BYTE* out) {
    StoreUInt32(out, r.junction);
    StoreUInt32(out + 4, r.other);
    StoreUInt32(out + 8, r.edge);
}

SAdjacencyRecord DecodeAdjacencyRecord(const BYTE* in) { return {LoadUInt32(in), LoadUInt32(in + 4), LoadUInt32(in + 8)}; }

// The step is junctions / 32 rounded up, computed in 64 bits so that adding 31 cannot wrap. For
// 100 junctions it is 131 / 32 = 4, giving 0-4, 4-8 and so on, ends exclusive. Later slices may
// lie past the last junction and match no edge; the final one may even start after its end, which
// BuildSlice skips.
std::vector<SJunctionSlice> AdjacencySlices(std::uint32_t junctions) {
    const std::uint32_t step = static_cast<std::uint32_t>((std::uint64_t{junctions} + 31) / 32);
    std::vector<SJunctionSlice> slices;
    for (std::uint32_t i = 0; i + 1 < kAdjacencySliceCount; ++i) slices.push_back({i * step, (i + 1) * step});
    slices.push_back({(kAdjacencySliceCount - 1) * step, junctions});
    return slices;
}

// w counts 32-bit words, not bytes; memcpy makes the read independent of the record's alignment.
std::uint32_t CWordSort::Word(int i, int w) const {
    std::uint32_t v;
    std::memcpy(&v, m_buffer.At(static_cast<std::uint32_t>(i)) + 4 * w, 4);
    return v;
}

// Records may be at most 64 bytes, the size of the temporary. Equal indices return early because
// memcpy must not be given overlapping ranges.
void CWordSort::Swap(int i, int j) {
    if (i == j) return;
    std::uint8_t* a = m_buffer.At(static_cast<std::uint32_t>(i));
    std::uint8_t* b = m_buffer.At(static_cast<std::uint32_t>(j));
    std::uint8_t t[64];
    const std::uint32_t size = m_buffer.GetRecordSize();
    std::memcpy(t, a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, t, size);
}

// The first differing word in m_words order decides, compared unsigned. A result of 0 only means
// that the key words agree; other words of the records may differ.
int CWordSort::Compare(int i, int j) const {
    for (int w : m_words) {
        const std::uint32_t a = Word(i, w), b = Word(j, w);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

// std::array compares word by word from index 0, which matches Compare only when the key is words
// 0 to N-1 in order and fills the record. Sort checks this first. It needs a second copy of all
// records while it runs.
template <std::size_t N>
void CWordSort::SortWhole() {
    const std::uint32_t n = m_buffer.GetCount();
    std::vector<std::array<std::uint32_t, N>> records(n);
    for (std::uint32_t i = 0; i < n; ++i) std::memcpy(records[i].data(), m_buffer.At(i), 4 * N);
    std::sort(records.begin(), records.end());
    for (std::uint32_t i = 0; i < n; ++i) std::memcpy(m_buffer.At(i), records[i].data(), 4 * N);
}

void CWordSort::Sort() {
    bool whole = m_buffer.GetRecordSize() == 4 * m_words.size();
    // A key of {0, 1, 2} on 12-byte records passes; {1, 0} on 8-byte records fails at the first
    // word and goes to SortAll.
    for (std::size_t w = 0; whole && w < m_words.size(); ++w) whole = m_words[w] == static_cast<int>(w);
    if (whole && m_words.size() == 2)
        SortWhole<2>();
    else if (whole && m_words.size() == 3)
        SortWhole<3>();
    else
        SortAll();
}

CAdjacencyBuilder::~CAdjacencyBuilder() { Discard(); }

void CAdjacencyBuilder::SetFiles(const std::u16string& topologyPath, const std::u16string& adjacencyPath) {
    m_topologyPath = topologyPath;
    m_adjacencyPath = adjacencyPath;
}

// Also run by the destructor, so a build dropped before End leaves no .tmp behind. m_created is
// cleared to keep a later call from deleting a file that is no longer this build's.
void CAdjacencyBuilder::Discard() {
    m_table.Close();
    m_topology.Close();
    if (m_created) DeleteFileW((m_adjacencyPath + u".tmp").c_str());
    m_created = false;
}

bool CAdjacencyBuilder::Begin() {
    if (!m_topology.OpenRead(m_topologyPath)) {
        ReportCode(8, m_topologyPath.c_str());
        return false;
    }
    const std::uint64_t count = 2 * std::uint64_t{m_topology.GetEdgeCount()};
    // Set before Create, so that Discard also removes a file that was only partly made.
    m_created = true;
    if (count > 0x7FFFFFFF || !m_table.Create(m_adjacencyPath + u".tmp", static_cast<std::uint32_t>(count),
                                              kAdjacencyRecordBytes, kAdjacencyRecordType)) {
        ReportCode(5);
        Discard();
        return false;
    }
    m_stored = 0;
    m_chunk.clear();
    AnnounceStart(1001);
    return true;
}

bool CAdjacencyBuilder::Process() {
    const std::vector<SJunctionSlice> slices = AdjacencySlices(m_topology.GetJunctionCount());
    CProgressRange range(m_progress);
    for (std::uint32_t i = 0; i < slices.size(); ++i) {
        const bool last = i + 1 == slices.size();
        // The slices before the last share 0 to 95 percent, 95 / 32 = 2.96875 each; the second
        // runs from 2.96875 to 5.9375.
        range.SetRange(last ? 95 : i * 2.96875, last ? 100 : (i + 1) * 2.96875);
        if (!BuildSlice(slices[i].first, slices[i].end, &range)) {
            Discard();
            return false;
        }
    }
    return true;
}

bool CAdjacencyBuilder::BuildSlice(std::uint32_t first, std::uint32_t end, CBuildProgress* progress) {
    if (first >= end) return true;
    const std::uint32_t edges = m_topology.GetEdgeCount(), junctions = m_topology.GetJunctionCount();
    const std::uint64_t all = 2 * std::uint64_t{edges};
    CProgressRange r(progress);
    r.SetRange(0, 50);
    auto inside = [&](std::uint32_t j) { return j >= first && j < end; };
    std::uint64_t count = all;
    STopologyEdge e;
    // A slice holding all junctions needs no counting pass, as both ends of an edge fall inside
    // it.
    if (!(first == 0 && end == junctions)) {
        if (progress) progress->SetText(FormatCodeText(1003, static_cast<long>(first), static_cast<long>(end)));
        count = 0;
        for (std::uint32_t i = 0; i < edges; ++i) {
            if (!ReadEdge(i, e)) return false;
            // Adds 0, 1 or 2. In slice 4-8, edge 5 to 7 adds two triples, (5, 7, i) and (7, 5, i),
            // while edge 5 to 20 adds one.
            count += inside(e.from) + inside(e.to);
            if (i % 1024 == 0) r.SetPosition(i * 50.0 / edges);
        }
    }
    if (progress) progress->SetText(FormatCodeText(1005, static_cast<long>(first), static_cast<long>(end)));
    if (!m_triples.Init(static_cast<std::uint32_t>(count), 12, 0)) return false;
    std::uint32_t k = 0;
    auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t i) {
        if (k >= count) return false;  // the file changed under the count
        const std::uint32_t t[3] = {a, b, i};
        std::memcpy(m_triples.At(k++), t, 12);
        return true;
    };
    for (std::uint32_t i = 0; i < edges; ++i) {
        if (!ReadEdge(i, e)) return false;
        if (inside(e.from) && !add(e.from, e.to, i)) return false;
        if (inside(e.to) && !add(e.to, e.from, i)) return false;
        if (i % 1024 == 0) r.SetPosition(count == all ? i * 100.0 / edges : 50 + i * 50.0 / edges);
    }
    // Too few triples would leave unfilled records in the buffer, so the slice fails instead.
    if (k != count) return false;
    r.SetRange(50, 75);
    if (!Sort()) return false;
    r.SetRange(75, 100);
    return Store(&r);
}

// Serves edges from a block starting at the requested index, so ascending access reads the file
// once per 16384 edges. A failed read empties the block, so that stale edges are not returned
// later.
bool CAdjacencyBuilder::ReadEdge(std::uint32_t i, STopologyEdge& e) {
    if (i < m_chunkStart || i - m_chunkStart >= m_chunk.size()) {
        constexpr std::uint32_t kChunk = 16384;
        if (i >= m_topology.GetEdgeCount()) return false;
        m_chunk.resize(std::min(kChunk, m_topology.GetEdgeCount() - i));
        if (!m_topology.ReadEdges(i, static_cast<std::uint32_t>(m_chunk.size()), m_chunk.data())) {
            m_chunk.clear();
            return false;
        }
        m_chunkStart = i;
    }
    e = m_chunk[i - m_chunkStart];
    return true;
}

bool CAdjacencyBuilder::Sort() {
    if (m_progress) m_progress->SetText(BuildCodeText(1007));
    CWordSort sort(m_triples, {0, 1, 2});
    sort.Sort();
    if (m_progress) m_progress->SetText(BuildCodeText(1008));
    if (!sort.IsSorted()) {
        ReportCode(6);
        return false;
    }
    return true;
}

bool CAdjacencyBuilder::Store(CBuildProgress* progress) {
    if (progress) {
        progress->SetText(BuildCodeText(1009));
        progress->SetPosition(0);
    }
    const std::uint32_t count = m_triples.GetCount();
    // Keeps m_stored within the table's count, which also keeps this subtraction from wrapping.
    if (count > m_table.GetCount() - m_stored) return false;
    constexpr std::uint32_t kChunk = 4096;
    std::vector<BYTE> chunk(std::size_t{12} * std::min(count, kChunk));
    for (std::uint32_t k = 0; k < count; k += kChunk) {
        const std::uint32_t n = std::min(count - k, kChunk);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t t[3];
            std::memcpy(t, m_triples.At(k + i), 12);
            EncodeAdjacencyRecord({t[0], t[1], t[2]}, &chunk[12 * std::size_t{i}]);
        }
        if (!m_table.SetRange(m_stored, n, chunk.data())) return false;
        m_stored += n;
        if (progress) progress->SetPosition(k * 100.0 / count);
    }
    return true;
}

bool CAdjacencyBuilder::End() {
    m_triples.Init(0, 12, 0);
    // An edge end that fell in no slice leaves m_stored below twice the edge count, and the table
    // is then discarded.
    const bool complete = m_stored == m_table.GetCount();
    m_table.Close();
    m_topology.Close();
    // Replacing by rename leaves an earlier adjacency file in place until the new one is complete.
    // Both files are closed beforehand.
    if (!complete || !MoveFileExW((m_adjacencyPath + u".tmp").c_str(), m_adjacencyPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        Discard();
        return false;
    }
    m_created = false;
    AnnounceEnd(1002);
    return true;
}

// Marks the first and last segment of a turn with kind 2 in their own direction, and those between
// with kind 1 in both. A missing turn file is no error: a result without marks is saved. Saving
// comes last, so a failure while reading or marking writes nothing.
bool BuildTurnParticipation(const std::u16string& turnPath, const std::u16string& participationPath) {
    try {
        CTurnParticipationBuilder marks;
        if (GetFileAttributesW(turnPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
            CTurnFileIO io;
            CMyUnkPtr<CTurnPathList> turns;
            if (!io.ReadTurns(turnPath, turns)) return false;
            auto mark = [&](const CTurnPath& t, std::size_t k, bool both, std::int32_t kind) {
                const std::int32_t record = t.GetRecord(k);
                if (record == -1) return true;
                const std::uint8_t d = t.GetDirection(k);
                if (!marks.Add(record, d, kind)) return false;
                // Directions 0 and 1 swap through 1 - d. 255 is kept as it is, since 1 - 255 cast
                // to a byte would become 2.
                return !both || marks.Add(record, d == 255 ? d : static_cast<std::uint8_t>(1 - d), kind);
            };
            for (std::size_t i = 0; i < turns->GetCount(); ++i) {
                CMyUnkPtr<CTurnPath> turn;
                turns->GetAt(i, turn);
                const std::size_t n = turn->GetSegmentCount();
                // Without this, n - 1 would wrap for a turn with no segments. With a single
                // segment, the first and last mark fall on the same one.
                if (n == 0) continue;
                if (!mark(*turn, 0, false, 2) || !mark(*turn, n - 1, false, 2)) return false;
                for (std::size_t k = 1; k + 1 < n; ++k)
                    if (!mark(*turn, k, true, 1)) return false;
            }
        }
        return marks.Save(participationPath);
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the handler that ends one has to call Delete.
        e->Delete();
        return false;
    }
}

}  // namespace netbuild
