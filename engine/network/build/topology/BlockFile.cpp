/*
 * Cuts the adjacency table into blocks of consecutive junctions and writes each with its junction
 * offsets, edges and turns. Begin opens the inputs and reserves room for the index in a temporary
 * file, Process loads the turns and builds the blocks, and End fills in the index, stamps block
 * numbers into the weights and renames the file. BuildBlock gathers a block's records once, and
 * its offsets and edge list both derive from them. Blocks must be built in ascending order, since
 * they share one cursor over the sorted turns and each edge keeps the last block number stamped on
 * it.
 */
#include "engine/network/build/topology/BlockFile.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/Coding.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"

namespace netbuild {

using decore::LoadUInt32;
using decore::StoreUInt32;

namespace {

void Put(std::vector<BYTE>& out, std::uint32_t v) {
    BYTE b[4];
    StoreUInt32(b, v);
    out.insert(out.end(), b, b + 4);
}

// The operation's answer; false for a class-library exception, with code 63
// when memory runs out.
template <class Operation>
bool Guarded(Operation&& operation) {
    try {
        return operation();
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (const std::bad_alloc&) {
        ReportCode(63);
        return false;
    }
}

}  // namespace

std::uint32_t TurnJunction(const STopologyEdge& from, const STopologyEdge& to) {
    // Edges {3, 7} and {7, 9} fail the first test and meet at 7 by the second. For two edges
    // joining the same pair, {3, 7} and {7, 3}, the first test wins and gives 3.
    if (from.from == to.from || from.from == to.to) return from.from;
    if (from.to == to.from || from.to == to.to) return from.to;
    return kNoJunction;
}

CExtRoutBuilder::CExtRoutBuilder() = default;
// A builder dropped before End has finished still removes its temporary file; after a good End
// m_created is false and nothing is deleted.
CExtRoutBuilder::~CExtRoutBuilder() { Discard(); }

bool CExtRoutBuilder::Configure(const std::u16string& adjacencyPath, const std::u16string& topologyPath,
                                const std::u16string& turnPairPath, const std::u16string& blockPath,
                                const std::u16string& weightsPath, std::uint32_t blockSize,
                                const std::u16string& sourcePath) {
    m_adjacencyPath = adjacencyPath;
    m_topologyPath = topologyPath;
    m_turnPairPath = turnPairPath;
    m_blockPath = blockPath;
    m_weightsPath = weightsPath;
    // Begin divides by the block size, so zero becomes 1.
    m_blockSize = blockSize ? blockSize : 1;
    m_available = nullptr;
    if (sourcePath.empty()) return true;
    auto streets = std::make_unique<CSourceTableReader>();
    try {
        WCHAR shape[260];
        GetBuildParamString(u"FieldNames", u"Shape", u"", shape, 260);
        streets->Open(sourcePath, shape);
    } catch (CException* e) {
        e->Delete();
        return true;  // no table: no test
    }
    const std::uint32_t records = streets->GetCount();
    // The count is copied into the test because the reader is destroyed when this function
    // returns. With 500 records, edges 0 to 499 pass.
    m_available = [records](std::uint32_t edge) { return edge < records; };
    return true;
}

bool CExtRoutBuilder::IsEdgeAvailable(std::uint32_t edge) const { return !m_available || m_available(edge); }

// The block file is closed before it is deleted, as Windows refuses to delete a file held open
// without delete sharing. m_created limits the deletion to a temporary file this object made and
// lets a second call do nothing more.
void CExtRoutBuilder::Discard() {
    m_table.Close();
    m_topology.Close();
    m_weights.Close();
    if (m_turnFile) m_turnFile->Abort();
    m_turnFile.reset();
    if (m_blockFile) m_blockFile->Abort();
    m_blockFile.reset();
    if (m_created) DeleteFileW((m_blockPath + u".tmp").c_str());
    m_created = false;
}

bool CExtRoutBuilder::Begin() {
    return Guarded([&] {
        if (!m_table.Open(m_adjacencyPath, 0) || m_table.GetRecordSize() != kAdjacencyRecordBytes) {
            ReportCode(9, m_adjacencyPath.c_str());
            return false;
        }
        if (!m_topology.OpenRead(m_topologyPath)) {
            ReportCode(8, m_topologyPath.c_str());
            return false;
        }
        // Opened for writing here only to learn early that the weights can be changed and hold a
        // record for each edge; StampWeights opens the file again itself.
        if (!m_weights.OpenReadWrite(m_weightsPath) || m_weights.GetRecordCount() < m_topology.GetEdgeCount()) {
            ReportCode(12, m_weightsPath.c_str());
            return false;
        }
        m_weights.Close();
        m_stamps.assign(m_topology.GetEdgeCount(), kNoJunction);
        auto turns = std::make_unique<CFile>();
        CFileException error;
        // A turn pair file that does not open is accepted: m_turnFile stays null and LoadTurns
        // then finds no turns.
        if (turns->Open(m_turnPairPath.c_str(), CFile::modeRead | CFile::typeBinary, &error)) m_turnFile = std::move(turns);
        auto blocks = std::make_unique<CFile>();
        if (!blocks->Open((m_blockPath + u".tmp").c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary,
                          &error)) {
            ReportCode(13, m_blockPath.c_str());
            return false;
        }
        m_blockFile = std::move(blocks);
        m_created = true;
        const std::uint32_t junctions = m_topology.GetJunctionCount();
        // Rounds up, in 64 bits so that the sum cannot wrap: 2500 junctions in blocks of 1000 give
        // 3499 / 1000 = 3 blocks, and no junctions give none.
        m_blockCount = static_cast<std::uint32_t>((std::uint64_t{junctions} + m_blockSize - 1) / m_blockSize);
        std::vector<BYTE> header;
        for (std::uint32_t w : {kBlockFileTag, kBlockFileVersion, m_topology.GetEdgeCount(), junctions, m_blockCount,
                                m_blockSize, kBlockFileHeaderBytes, kBlockFileHeaderBytes + kBlockIndexEntryBytes * m_blockCount})
            Put(header, w);
        // The zeroed index holds the place of the real one, so block offsets taken during Process
        // are already final. For 3 blocks it spans bytes 32 to 67 and the first block starts at
        // 68.
        m_index.assign(std::size_t{kBlockIndexEntryBytes} * m_blockCount, 0);
        m_blockFile->Write(header.data(), static_cast<UINT>(header.size()));
        m_blockFile->Write(m_index.data(), static_cast<UINT>(m_index.size()));
        AnnounceStart(1010);
        return true;
    });
}

bool CExtRoutBuilder::Process() {
    try {
        CProgressRange range(m_progress);
        range.SetRange(0, 2);
        if (!LoadTurns(&range)) {
            ReportCode(14);
            return false;
        }
        range.SetRange(2, 100);
        if (!BuildBlocks(&range)) {
            ReportCode(15);
            return false;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        ReportCode(16);
        return false;
    }
}

bool CExtRoutBuilder::LoadTurns(CBuildProgress* progress) {
    try {
        progress->SetText(BuildCodeText(1012));
        progress->SetPosition(0);
        std::uint32_t count = 0;
        if (m_turnFile) {
            BYTE h[12];
            // A count the file cannot hold is a damaged file, not a size.
            if (m_turnFile->Read(h, 12) != 12 || LoadUInt32(h) != kTurnPairFileTag ||
                12 + 8 * std::uint64_t{LoadUInt32(h + 4)} > m_turnFile->GetLength()) {
                ReportCode(17);
                return false;
            }
            count = LoadUInt32(h + 4);
        }
        m_turns.clear();
        m_turns.reserve(count);
        const int limit = CBuildLog::GetMessageLimit();
        std::uint32_t problems = 0;
        std::vector<BYTE> pairs(std::size_t{8} * std::min<std::uint32_t>(count, 1024));
        for (std::uint32_t i = 0; i < count; i += 1024) {
            const std::uint32_t n = std::min<std::uint32_t>(count - i, 1024);
            if (m_turnFile->Read(pairs.data(), 8 * n) != 8 * n) {
                ReportCode(17);
                return false;
            }
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t p = LoadUInt32(&pairs[8 * k]), q = LoadUInt32(&pairs[8 * k + 4]);
                STopologyEdge a, b;
                std::uint32_t j = kNoJunction;
                // ReadEdge also fails for a number past the last edge, so such a pair ends up
                // without a junction, like one whose edges do not meet.
                if (m_topology.ReadEdge(p, a) && m_topology.ReadEdge(q, b)) j = TurnJunction(a, b);
                if (j == kNoJunction) {
                    if (limit < 0 || problems < static_cast<std::uint32_t>(limit))
                        WarnCode(2024, static_cast<int>(p), static_cast<int>(q));
                    ++problems;
                }
                // Pairs without a junction are kept too: kNoJunction is the largest number, so
                // they sort behind the real ones and CollectTurns never reaches them.
                m_turns.push_back({p, q, j});
            }
            progress->SetPosition(i * 100.0 / count);
        }
        if (problems) WarnCode(2017, static_cast<int>(problems), static_cast<int>(count));
        progress->SetText(BuildCodeText(1013));
        std::stable_sort(m_turns.begin(), m_turns.end(),
                         [](const STurn& x, const STurn& y) { return x.junction < y.junction; });
        progress->SetText(BuildCodeText(1014));
        return true;
    } catch (CException* e) {
        e->Delete();
        ReportCode(18);
        return false;
    } catch (const std::bad_alloc&) {
        ReportCode(63);
        return false;
    }
}

bool CExtRoutBuilder::BuildBlocks(CBuildProgress* progress) {
    m_turnCursor = 0;
    for (std::uint32_t a = 0; a < m_blockCount; ++a) {
        CProgressRange range(progress);
        range.SetRange(a * 100 / m_blockCount, (a + 1) * 100 / m_blockCount);
        if (!BuildBlock(a, &range)) return false;
    }
    return true;
}

// Binary search that needs the table sorted by junction; it gives the record count when no
// junction is high enough. For junctions 4, 4, 7 and a target of 5, mid 1 moves lo to 2, mid 2
// moves hi to 2, and the index is 2. The target is 64-bit because a block's end may lie past 32
// bits.
bool CExtRoutBuilder::LowerBound(std::uint64_t junction, std::uint32_t* index) {
    std::uint32_t lo = 0, hi = m_table.GetCount();
    BYTE r[12];
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (!m_table.Get(mid, r)) return false;
        if (LoadUInt32(r) < junction)
            lo = mid + 1;
        else
            hi = mid;
    }
    *index = lo;
    return true;
}

bool CExtRoutBuilder::BuildBlock(std::uint32_t a, CBuildProgress* progress) {
    // Fits in 32 bits, as a is below the rounded-up block count and lo is therefore a real
    // junction; the end of the last block may lie beyond, hence the wider hi.
    const std::uint32_t lo = a * m_blockSize;
    const std::uint64_t hi = std::uint64_t{lo} + m_blockSize;
    progress->SetText(FormatCodeText(1015, static_cast<long>(a), static_cast<long>(m_blockCount), static_cast<long>(lo),
                                     static_cast<long>(hi)));
    progress->SetPosition(0);
    std::uint32_t start = 0, end = 0;
    if (!LowerBound(lo, &start) || !LowerBound(hi, &end)) return false;
    m_collected.clear();
    std::uint32_t internal = 0, smallest = 0xFFFFFFFF, largest = 0;
    constexpr std::uint32_t kChunk = 4096;
    std::vector<BYTE> chunk(std::size_t{12} * std::min(end - start, kChunk));
    for (std::uint32_t i = start; i < end; i += kChunk) {
        const std::uint32_t n = std::min(end - i, kChunk);
        if (!m_table.GetRange(i, n, chunk.data())) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const SAdjacencyRecord rec = DecodeAdjacencyRecord(&chunk[12 * std::size_t{k}]);
            if (rec.junction < lo || rec.junction >= hi) return false;  // the table is out of order
            // Dropped before anything is counted, so that offsets, edge count and edge range all
            // describe the same records.
            if (!IsEdgeAvailable(rec.edge)) continue;
            m_collected.push_back(rec);
            if (rec.other >= lo && rec.other < hi) ++internal;  // rec.junction lies in the block
            smallest = std::min(smallest, rec.edge);
            largest = std::max(largest, rec.edge);
        }
    }
    // An edge with both ends in the block has two records here, one with a single end inside has
    // one. Edges 2-5 and 8-12 in a block of junctions 0 to 9 give 3 records, 2 of them internal,
    // so 3 - 1 = 2 edges.
    const std::uint32_t edgeRecords = static_cast<std::uint32_t>(m_collected.size()) - internal / 2;
    const std::uint64_t position = m_blockFile->GetPosition();
    if (position >= kBlockFileLimit) {
        ReportCode(238);
        return false;
    }
    BYTE* entry = &m_index[std::size_t{kBlockIndexEntryBytes} * a];
    StoreUInt32(entry, static_cast<std::uint32_t>(position));
    StoreUInt32(entry + 4, smallest);
    StoreUInt32(entry + 8, largest);
    progress->SetPosition(20);
    if (!BuildJunctionOffsets(lo)) {
        ReportCode(21, static_cast<int>(a));
        return false;
    }
    progress->SetPosition(40);
    if (!CollectEdges(a, lo, hi, edgeRecords)) {
        ReportCode(22, static_cast<int>(a));
        return false;
    }
    progress->SetPosition(60);
    if (!CollectTurns(hi)) {
        ReportCode(23, static_cast<int>(a));
        return false;
    }
    progress->SetPosition(80);
    if (!WriteBlock(lo, edgeRecords)) {
        ReportCode(24);
        return false;
    }
    progress->SetPosition(100);
    return true;
}

// Counts the records of each junction, then replaces each count by the sum of those before it: 2,
// 0, 3 becomes 0, 2, 2. A junction's records in m_collected thus start at its offset and end at
// the next one. There are m_blockSize entries even if the final block has fewer junctions; the
// surplus ones hold the record total.
bool CExtRoutBuilder::BuildJunctionOffsets(std::uint32_t lo) {
    try {
        m_offsets.assign(m_blockSize, 0);
    } catch (const std::bad_alloc&) {
        ReportCode(63);
        return false;
    }
    for (const SAdjacencyRecord& r : m_collected) ++m_offsets[r.junction - lo];
    std::uint32_t sum = 0;
    for (std::uint32_t& o : m_offsets) {
        const std::uint32_t c = o;
        o = sum;
        sum += c;
    }
    return true;
}

// Reduces the records to one per edge, lower junction first, and sorts them. The expected number
// bounds each store and must be met exactly at the end, or the block fails.
bool CExtRoutBuilder::CollectEdges(std::uint32_t a, std::uint32_t lo, std::uint64_t hi, std::uint32_t edgeRecords) {
    if (!m_edges.Init(edgeRecords, 12, 0)) return false;
    std::uint32_t k = 0;
    std::uint32_t lastLoop = kNoJunction;
    auto store = [&](std::uint32_t x, std::uint32_t y, std::uint32_t e) {
        if (k >= edgeRecords) return false;
        const std::uint32_t t[3] = {x, y, e};
        std::memcpy(m_edges.At(k++), t, 12);
        return true;
    };
    for (const SAdjacencyRecord& r : m_collected) {
        if (r.edge >= m_stamps.size()) return false;
        // Blocks come in ascending order, so an edge between blocks 2 and 5 ends up stamped 5.
        m_stamps[r.edge] = a;
        const bool inner = r.other >= lo && r.other < hi;
        if (!inner) {
            // An edge that leaves the block has a single record here, which may start at its
            // higher end, so the ends are put in order.
            if (!store(std::min(r.junction, r.other), std::max(r.junction, r.other), r.edge)) return false;
        } else if (r.junction < r.other) {
            // The record from the lower end stands for an inner edge; its twin from the higher end
            // matches no branch and is skipped.
            if (!store(r.junction, r.other, r.edge)) return false;
        } else if (r.junction == r.other) {
            // The two records of a loop stand next to each other in the table.
            if (lastLoop != r.edge && !store(r.junction, r.junction, r.edge)) return false;
            lastLoop = r.edge;
        }
    }
    if (k != edgeRecords) return false;
    CWordSort(m_edges, {0, 1, 2}).Sort();
    return true;
}

// Takes the run of sorted turns from the cursor up to the block's end, so the turns of earlier
// blocks must already be consumed. The end is cut to the junction count: with 2500 junctions, a
// last block reaching to 3000 stops at 2500.
bool CExtRoutBuilder::CollectTurns(std::uint64_t hi) {
    const std::uint64_t end = std::min<std::uint64_t>(hi, m_topology.GetJunctionCount());
    std::size_t last = m_turnCursor;
    while (last < m_turns.size() && m_turns[last].junction < end) ++last;
    const std::uint32_t count = static_cast<std::uint32_t>(last - m_turnCursor);
    if (!m_turnRecords.Init(count, 8, 0)) return false;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t t[2] = {m_turns[m_turnCursor + k].from, m_turns[m_turnCursor + k].to};
        std::memcpy(m_turnRecords.At(k), t, 8);
    }
    CWordSort(m_turnRecords, {0, 1}).Sort();
    m_turnCursor = last;
    return true;
}

// Assembles the block in memory first, so the size limit is checked before a byte of it reaches
// the file and the block goes out in one write.
bool CExtRoutBuilder::WriteBlock(std::uint32_t lo, std::uint32_t edgeRecords) {
    return Guarded([&] {
        std::vector<BYTE> out;
        out.reserve(kBlockHeaderBytes + 4 * std::size_t{m_blockSize} + 12 * std::size_t{edgeRecords} +
                    8 * std::size_t{m_turnRecords.GetCount()});
        for (std::uint32_t w : {m_blockSize, lo, edgeRecords, static_cast<std::uint32_t>(m_collected.size()),
                                m_turnRecords.GetCount()})
            Put(out, w);
        for (std::uint32_t o : m_offsets) Put(out, o);
        for (std::uint32_t k = 0; k < edgeRecords; ++k) {
            std::uint32_t t[3];
            std::memcpy(t, m_edges.At(k), 12);
            for (std::uint32_t v : t) Put(out, v);
        }
        for (std::uint32_t k = 0; k < m_turnRecords.GetCount(); ++k) {
            std::uint32_t t[2];
            std::memcpy(t, m_turnRecords.At(k), 8);
            for (std::uint32_t v : t) Put(out, v);
        }
        if (m_blockFile->GetPosition() + out.size() > kBlockFileLimit) {
            ReportCode(238);
            return false;
        }
        m_blockFile->Write(out.data(), static_cast<UINT>(out.size()));
        return true;
    });
}

// Works through the weights 1024 records at a time and changes four bytes in each stamped one. An
// edge that was in no block keeps what its record held, and a chunk without stamps is not written
// back.
bool CExtRoutBuilder::StampWeights() {
    CFile file;
    CFileException error;
    if (!file.Open(m_weightsPath.c_str(), CFile::modeReadWrite | CFile::typeBinary, &error)) return false;
    constexpr std::uint32_t kChunk = 1024;
    std::vector<BYTE> records(std::size_t{kChunk} * kWeightRecordBytes);
    const std::uint32_t count = static_cast<std::uint32_t>(m_stamps.size());
    for (std::uint32_t first = 0; first < count; first += kChunk) {
        const std::uint32_t n = std::min(count - first, kChunk);
        const LONGLONG at = kWeightsHeaderBytes + LONGLONG{first} * kWeightRecordBytes;
        const UINT bytes = n * kWeightRecordBytes;
        file.Seek(at, CFile::begin);
        if (file.Read(records.data(), bytes) != bytes) {
            file.Abort();
            return false;
        }
        bool changed = false;
        for (std::uint32_t k = 0; k < n; ++k)
            if (m_stamps[first + k] != kNoJunction) {
                StoreUInt32(&records[std::size_t{k} * kWeightRecordBytes + 40], m_stamps[first + k]);
                changed = true;
            }
        if (!changed) continue;
        file.Seek(at, CFile::begin);
        file.Write(records.data(), bytes);
    }
    file.Close();
    return true;
}

bool CExtRoutBuilder::End() {
    try {
        // The offsets are known only now; the index goes over the zeros that Begin wrote, at the
        // same size.
        m_blockFile->Seek(kBlockFileHeaderBytes, CFile::begin);
        m_blockFile->Write(m_index.data(), static_cast<UINT>(m_index.size()));
        m_blockFile->Close();
        m_blockFile.reset();
        m_table.Close();
        m_topology.Close();
        if (m_turnFile) m_turnFile->Close();
        m_turnFile.reset();
        // The weights are stamped before the rename, so a failure here leaves an earlier block
        // file in place.
        if (!StampWeights()) {
            ReportCode(12, m_weightsPath.c_str());
            Discard();
            return false;
        }
        if (!MoveFileExW((m_blockPath + u".tmp").c_str(), m_blockPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            ReportCode(13, m_blockPath.c_str());
            Discard();
            return false;
        }
        m_created = false;
        AnnounceEnd(1011);
        return true;
    } catch (CException* e) {
        e->Delete();
        Discard();
        return false;
    }
}

bool BuildExtendedTopology(const std::u16string& topologyPath, const std::u16string& turnPairPath,
                           const std::u16string& adjacencyPath, const std::u16string& blockPath,
                           const std::u16string& weightsPath, const std::u16string& turnPath,
                           const std::u16string& participationPath, std::uint32_t blockSize,
                           const std::u16string& sourcePath, CBuildProgress* progress) {
    if (!BuildTurnParticipation(turnPath, participationPath)) {
        ReportCode(214);
        return false;
    }
    CProgressRange range(progress);
    {
        // The braces end this builder's life, and with it the topology file it holds, before the
        // block builder opens the same files.
        CAdjacencyBuilder adjacency;
        adjacency.SetFiles(topologyPath, adjacencyPath);
        range.SetRange(0, 65);
        if (!adjacency.Run(&range)) {
            ReportCode(215);
            return false;
        }
    }
    CExtRoutBuilder blocks;
    if (!blocks.Configure(adjacencyPath, topologyPath, turnPairPath, blockPath, weightsPath, blockSize, sourcePath)) {
        ReportCode(218);
        return false;
    }
    range.SetRange(65, 100);
    if (!blocks.Run(&range)) {
        ReportCode(219);
        return false;
    }
    return true;
}

}  // namespace netbuild
