/*
 * Keeps the topology file, a short header followed by one {from, to} record per edge, and builds
 * it from a set of sorted junction files. The builder first lists and checks the files, then scans
 * them so that records with equal coordinates and level become one junction, then renumbers the
 * junctions by a key drawn from the blocks of their edges, and last turns the weight records to
 * match the new numbers. Each stage relies on the one before: the scan on the checked order and
 * total, the renumbering on the scan's keys, the weights on the final numbers.
 */
#include "engine/network/build/topology/Topology.h"

#include <algorithm>
#include <numeric>

#include "engine/core/io/Coding.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

using namespace decore;

constexpr std::uint32_t kWindow = 10000;
constexpr std::uint32_t kPiece = 1u << 16;  // edges per read or write of the bulk calls

// Keeps the separator, so a file name can be appended directly; a bare name gives an empty folder
// and hence relative names.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t s = path.find_last_of(u"\\/");
    return s == std::u16string::npos ? std::u16string() : path.substr(0, s + 1);
}

// A dot counts only behind the last separator: "net.top" gives "net.val", while "v1.2/net" has no
// extension and gives "v1.2/net.val".
std::u16string ValuePath(const std::u16string& topology) {
    const std::size_t s = topology.find_last_of(u"\\/");
    const std::size_t dot = topology.find_last_of(u'.');
    const std::u16string base = dot != std::u16string::npos && (s == std::u16string::npos || dot > s)
                                    ? topology.substr(0, dot)
                                    : topology;
    return base + u".val";
}

// Gives whole percentages, 3 of 8 being 37; an n of zero is skipped to avoid the division.
void Position(CBuildProgress* p, std::uint64_t i, std::uint64_t n) {
    if (p && n) p->SetPosition(static_cast<double>(i * 100 / n));
}

}  // namespace

// ---- CTopologyFile ---------------------------------------------------------------

CTopologyFile::CTopologyFile() = default;
CTopologyFile::~CTopologyFile() { Close(); }

// Gives the file its full size at once, with every edge {0, 0}, so that later writes can go to any
// slot in any order. The junction count starts at 0 and is set when it is known.
bool CTopologyFile::Create(const std::u16string& path, std::uint32_t count) {
    Close();
    try {
        auto file = std::make_unique<CFile>();
        CFileException error;
        if (!file->Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite | CFile::typeBinary,
                        &error))
            return false;
        m_file = std::move(file);
        m_window = false;
        m_loaded = false;
        m_count = count;
        m_junctions = 0;
        WriteHeader();
        std::vector<BYTE> zeros(8 * static_cast<std::size_t>(std::min(count, kWindow)), 0);
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t n = std::min(count - done, kWindow);
            m_file->Write(zeros.data(), 8 * n);
            done += n;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        m_file.reset();
        return false;
    }
}

bool CTopologyFile::Open(const std::u16string& path, bool write) {
    Close();
    try {
        auto file = std::make_unique<CFile>();
        CFileException error;
        const UINT flags = write ? CFile::modeReadWrite | CFile::shareDenyWrite : CFile::modeRead | CFile::shareDenyWrite;
        if (!file->Open(path.c_str(), flags | CFile::typeBinary, &error)) return false;
        BYTE h[kTopologyHeaderBytes];
        if (file->Read(h, kTopologyHeaderBytes) != kTopologyHeaderBytes || LoadUInt32(h) != kTopologyTag) return false;
        m_count = LoadUInt32(h + 4);
        m_junctions = LoadUInt32(h + 8);
        m_file = std::move(file);
        // Only a file opened for reading uses the window, since WriteEdge changes the file but not
        // the cached bytes.
        m_window = !write;
        m_loaded = false;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTopologyFile::OpenRead(const std::u16string& path) { return Open(path, false); }
bool CTopologyFile::OpenReadWrite(const std::u16string& path) { return Open(path, true); }

// Swallows a failed close so that the destructor cannot throw, and does nothing when no file is
// open.
void CTopologyFile::Close() {
    if (!m_file) return;
    try {
        m_file->Close();
    } catch (CException* e) {
        e->Delete();
    }
    m_file.reset();
    m_loaded = false;
}

// Leaves the file position right behind the header, where Create goes on writing its zero records.
// Failures are thrown to the caller.
void CTopologyFile::WriteHeader() {
    BYTE h[kTopologyHeaderBytes];
    StoreUInt32(h, kTopologyTag);
    StoreUInt32(h + 4, m_count);
    StoreUInt32(h + 8, m_junctions);
    m_file->SeekToBegin();
    m_file->Write(h, kTopologyHeaderBytes);
}

void CTopologyFile::SetJunctionCount(std::uint32_t count) {
    m_junctions = count;
    if (!m_file) return;
    try {
        WriteHeader();
    } catch (CException* e) {
        e->Delete();
    }
}

// In a file opened for reading, edges come from a window of up to 10000 kept in memory, so that
// neighbouring numbers share one read; a writable file is read eight bytes at a time.
bool CTopologyFile::ReadEdge(std::uint32_t i, STopologyEdge& out) {
    if (!m_file || i >= m_count) return false;
    try {
        if (!m_window) {
            BYTE r[8];
            // The offset is computed in 64 bits: from edge 536870912 on, 8 x i alone passes 32
            // bits.
            m_file->Seek(static_cast<LONGLONG>(kTopologyHeaderBytes + 8ull * i), CFile::begin);
            if (m_file->Read(r, 8) != 8) return false;
            out = {LoadUInt32(r), LoadUInt32(r + 4)};
            return true;
        }
        if (!m_loaded || i < m_windowStart || i >= m_windowStart + m_windowCount) {
            std::uint32_t start = i;
            // Near the end the window slides back to stay full: with 25000 edges, asking for 22000
            // loads 15000 to 24999. A smaller file is loaded whole from 0.
            if (start + kWindow > m_count) start = m_count > kWindow ? m_count - kWindow : 0;
            const std::uint32_t n = std::min(kWindow, m_count - start);
            m_buffer.resize(8 * static_cast<std::size_t>(n));
            m_file->Seek(static_cast<LONGLONG>(kTopologyHeaderBytes + 8ull * start), CFile::begin);
            if (m_file->Read(m_buffer.data(), 8 * n) != 8 * n) return false;
            m_windowStart = start;
            m_windowCount = n;
            m_loaded = true;
        }
        const BYTE* r = m_buffer.data() + 8 * static_cast<std::size_t>(i - m_windowStart);
        out = {LoadUInt32(r), LoadUInt32(r + 4)};
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTopologyFile::WriteEdge(std::uint32_t i, const STopologyEdge& edge) {
    if (!m_file || i >= m_count) return false;
    try {
        BYTE r[8];
        StoreUInt32(r, edge.from);
        StoreUInt32(r + 4, edge.to);
        m_file->Seek(static_cast<LONGLONG>(kTopologyHeaderBytes + 8ull * i), CFile::begin);
        m_file->Write(r, 8);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Comparing n with what is left after first avoids the wrap that first + n could have. One seek is
// enough, because the pieces follow each other, and the window is neither used nor changed.
bool CTopologyFile::ReadEdges(std::uint32_t first, std::uint32_t n, STopologyEdge* out) {
    if (!m_file || first > m_count || n > m_count - first) return false;
    try {
        std::vector<BYTE> r(8 * std::size_t{std::min(n, kPiece)});
        m_file->Seek(static_cast<LONGLONG>(kTopologyHeaderBytes + 8ull * first), CFile::begin);
        for (std::uint32_t done = 0; done < n;) {
            const std::uint32_t piece = std::min(n - done, kPiece);
            if (m_file->Read(r.data(), 8 * piece) != 8 * piece) return false;
            for (std::uint32_t k = 0; k < piece; ++k)
                out[done + k] = {LoadUInt32(&r[8 * std::size_t{k}]), LoadUInt32(&r[8 * std::size_t{k} + 4])};
            done += piece;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTopologyFile::WriteEdges(std::uint32_t first, std::uint32_t n, const STopologyEdge* edges) {
    if (!m_file || first > m_count || n > m_count - first) return false;
    try {
        std::vector<BYTE> r(8 * std::size_t{std::min(n, kPiece)});
        m_file->Seek(static_cast<LONGLONG>(kTopologyHeaderBytes + 8ull * first), CFile::begin);
        for (std::uint32_t done = 0; done < n;) {
            const std::uint32_t piece = std::min(n - done, kPiece);
            for (std::uint32_t k = 0; k < piece; ++k) {
                StoreUInt32(&r[8 * std::size_t{k}], edges[done + k].from);
                StoreUInt32(&r[8 * std::size_t{k} + 4], edges[done + k].to);
            }
            m_file->Write(r.data(), 8 * piece);
            done += piece;
        }
        m_loaded = false;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// ---- keys and numbers ---------------------------------------------------------------

std::uint32_t ChooseJunctionKey(const std::vector<std::uint32_t>& blocks) {
    // The key is the block number nearest the mean, so it is one that really occurs in the list:
    // 2, 3 and 10 have mean 5 and give 3. On a tie the earlier one stays, as in 4 and 6, which
    // give 4. A junction without known blocks gets key 0.
    if (blocks.empty()) return 0;
    const double mean =
        std::accumulate(blocks.begin(), blocks.end(), 0.0, [](double s, std::uint32_t b) { return s + b; }) /
        static_cast<double>(blocks.size());
    std::uint32_t best = blocks.front();
    double bestDistance = std::abs(best - mean);
    for (std::uint32_t b : blocks) {
        const double d = std::abs(b - mean);
        if (d < bestDistance) {
            best = b;
            bestDistance = d;
        }
    }
    return best;
}

// Ranks the junctions by key and returns the new number of each old one. Keys 5, 7, 1 give the
// order 2, 0, 1, and inverting that gives the map 1, 2, 0: old junction 2 becomes 0, old 0 becomes
// 1 and old 1 becomes 2.
std::vector<std::uint32_t> RenumberJunctions(const std::vector<std::uint32_t>& keys) {
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        // The old number breaks ties, which makes the result unique although std::sort is not
        // stable.
        return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });
    std::vector<std::uint32_t> map(keys.size());
    for (std::size_t p = 0; p < order.size(); ++p) map[order[p]] = static_cast<std::uint32_t>(p);
    return map;
}

// ---- CTopologyBuilder ------------------------------------------------------------------

void CTopologyBuilder::Configure(const std::u16string& topologyPath, const std::u16string& firstJunctionFile,
                                 const std::u16string& weightsPath, const CRecordBlocks* blocks) {
    m_topologyPath = topologyPath;
    m_firstFile = firstJunctionFile;
    m_weightsPath = weightsPath;
    m_workFolder = FolderOf(firstJunctionFile);
    // Only the pointer is kept, so the blocks must outlive the run. With null every key is 0 and
    // the numbering stays as scanned.
    m_blocks = blocks;
}

bool CTopologyBuilder::Begin() {
    if (m_progress) m_progress->SetPosition(0);
    return true;
}

bool CTopologyBuilder::Process() {
    CProgressRange range(m_progress);
    // Points at a local and is usable only while Process runs; it is null without a progress
    // object, which Position allows.
    m_range = m_progress ? &range : nullptr;
    range.SetRange(0, 1);
    if (!BuildFileList()) return false;
    range.SetRange(1, 2);
    if (!ValidateFiles()) return false;
    range.SetRange(2, 40);
    if (!BuildEdges()) return false;
    range.SetRange(40, 70);
    if (!Renumber()) return false;
    range.SetRange(70, 100);
    return OrientWeights();
}

bool CTopologyBuilder::End() {
    AnnounceEnd(1019);
    return true;
}

bool CTopologyBuilder::BuildFileList() {
    {
        CJunctionFile first;
        if (!first.Open(m_firstFile, 1)) {
            ReportCode(33, m_firstFile.c_str());
            return false;
        }
        m_reference = first.GetHeader();
    }
    CJuncComparer comparer;
    if (!comparer.Init(m_reference.xmin, m_reference.ymin, m_reference.xmax, m_reference.ymax,
                       m_reference.xBlocks & 0xFF, m_reference.yBlocks & 0xFF)) {
        ReportCode(134);
        return false;
    }
    // The first file's extent and block counts decide how many files there must be; all are
    // expected in its folder under numbered names.
    const int n = comparer.GetFileCount();
    m_files.clear();
    if (m_progress) m_progress->SetText(BuildCodeText(1038));
    for (int i = 0; i < n; ++i) {
        m_files.push_back(JunctionFileName(m_workFolder, i));
        Position(m_range, static_cast<std::uint64_t>(i + 1), static_cast<std::uint64_t>(n));
    }
    return true;
}

bool CTopologyBuilder::ValidateFiles() {
    if (m_progress) m_progress->SetText(BuildCodeText(1039));
    std::int32_t previous = -1;
    m_total = 0;
    const auto n = static_cast<std::uint32_t>(m_files.size());
    for (const std::u16string& path : m_files) {
        CJunctionFile f;
        if (!f.Open(path, 1)) {
            ReportCode(33, path.c_str());
            return false;
        }
        const bool valid = f.Validate();
        const SJunctionFileHeader h = f.GetHeader();
        f.Close();
        if (!valid) {
            ReportCode(136, path.c_str());
            return false;
        }
        // Indexes must rise and stay below n, which for n files leaves only 0, 1, 2 and so on
        // without a gap; starting from -1 lets 0 pass.
        if (h.fileIndex <= previous || static_cast<std::uint32_t>(h.fileIndex) >= n) {
            ReportCode(138, path.c_str());
            return false;
        }
        // BuildEdges finds junctions by comparing neighbouring records, which works only in sorted
        // files.
        if (h.sorted != 1) {
            ReportCode(140, path.c_str());
            return false;
        }
        // Compares bits, not values: the headers must carry identical doubles, so 0.0 and -0.0
        // count as different.
        auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        if (!same(h.xmin, m_reference.xmin) || !same(h.ymin, m_reference.ymin) || !same(h.xmax, m_reference.xmax) ||
            !same(h.ymax, m_reference.ymax) || h.xBlocks != m_reference.xBlocks || h.yBlocks != m_reference.yBlocks) {
            ReportCode(142, path.c_str());
            return false;
        }
        previous = h.fileIndex;
        m_total += h.count;
        Position(m_range, static_cast<std::uint64_t>(h.fileIndex), n);
    }
    // Each edge has one record for each of its two ends, so an odd total cannot be a whole set of
    // edges.
    if (m_total % 2) {
        ReportCode(144);
        return false;
    }
    return true;
}

// Edges without a known block are left out of the choice. The scratch vector keeps its memory from
// junction to junction.
void CTopologyBuilder::CloseJunction(std::uint32_t junction, const std::vector<std::uint32_t>& edges) {
    std::vector<std::uint32_t>& blocks = m_blockScratch;
    blocks.clear();
    for (std::uint32_t e : edges) {
        std::uint32_t b = 0;
        if (m_blocks && m_blocks->GetBlockOfRecord(e, &b)) blocks.push_back(b);
    }
    m_keys[junction] = ChooseJunctionKey(blocks);
}

bool CTopologyBuilder::BuildEdges() {
    const std::uint64_t edgeCount = m_total / 2;
    if (edgeCount > 0xFFFFFFFFull) {
        ReportCode(145, m_topologyPath.c_str());
        return false;
    }
    CTopologyFile topology;
    if (!topology.Create(m_topologyPath, static_cast<std::uint32_t>(edgeCount))) {
        ReportCode(145, m_topologyPath.c_str());
        return false;
    }
    // Both ends of every edge, set once each while the files are scanned.
    std::vector<STopologyEdge> edges(edgeCount);
    std::vector<std::uint8_t> seen(edgeCount, 0);
    // At most every record is a junction of its own, so m_total entries suffice until the real
    // count trims them.
    m_keys.assign(m_total, 0xFFFFFFFFu);
    std::int64_t current = -1;
    std::vector<std::uint32_t> list;
    for (std::size_t k = 0; k < m_files.size(); ++k) {
        const std::u16string& path = m_files[k];
        CJunctionFile f;
        if (!f.Open(path, 1)) {
            ReportCode(33, path.c_str());
            return false;
        }
        if (m_progress) m_progress->SetText(BuildCodeText(1040) + u" " + path + u" ...");
        std::vector<SJunctionRecord> records(f.GetCount());
        if (!f.ReadRecords(0, records)) {
            ReportCode(147, path.c_str(), 0);
            return false;
        }
        SJunctionRecord previous;
        for (std::uint32_t r = 0; r < records.size(); ++r) {
            const SJunctionRecord& record = records[r];
            // Sorted records of one junction stand together, so a change of place or level starts
            // the next number. The start of a file does so too, and a junction therefore may not
            // be spread over two files.
            if (r == 0 || record.x != previous.x || record.y != previous.y || record.level != previous.level) {
                if (current >= 0 && !list.empty()) CloseJunction(static_cast<std::uint32_t>(current), list);
                ++current;
                list.clear();
            }
            previous = record;
            // A negative value -1 - e marks the first end of edge e, which lets edge 0 have two
            // distinct forms: -1 is the first end of edge 0, -5 that of edge 4, and 4 the second
            // end of edge 4.
            const bool first = record.edge < 0;
            const std::uint32_t e = static_cast<std::uint32_t>(first ? -1 - record.edge : record.edge);
            const std::uint8_t bit = first ? 1 : 2;
            // Each end may be set once, bit 1 for the first and bit 2 for the second. As the
            // records number exactly two per edge, a scan without repeats also leaves no end
            // unset.
            if (e >= edgeCount || (seen[e] & bit)) {
                ReportCode(149, m_topologyPath.c_str(), static_cast<int>(e));
                return false;
            }
            seen[e] |= bit;
            list.push_back(e);
            (first ? edges[e].from : edges[e].to) = static_cast<std::uint32_t>(current);
        }
        f.Close();
        Position(m_range, k, m_files.size());
    }
    // No later record follows to close the last junction.
    if (current >= 0 && !list.empty()) CloseJunction(static_cast<std::uint32_t>(current), list);
    const std::uint32_t junctions = static_cast<std::uint32_t>(current + 1);
    m_keys.resize(junctions);
    for (std::uint32_t e = 0; e < edgeCount; e += kWindow) {
        const std::uint32_t n = std::min<std::uint32_t>(kWindow, static_cast<std::uint32_t>(edgeCount - e));
        if (!topology.WriteEdges(e, n, &edges[e])) {
            ReportCode(151, m_topologyPath.c_str(), static_cast<int>(e));
            return false;
        }
    }
    topology.SetJunctionCount(junctions);
    topology.Close();
    return true;
}

bool CTopologyBuilder::Renumber() {
    CTopologyFile topology;
    if (!topology.OpenReadWrite(m_topologyPath)) {
        ReportCode(153, m_topologyPath.c_str());
        return false;
    }
    const std::uint32_t j = topology.GetJunctionCount();
    std::vector<std::uint32_t> map;
    try {
        m_keys.resize(j, 0xFFFFFFFFu);
        map = RenumberJunctions(m_keys);
    } catch (const std::bad_alloc&) {
        ReportCode(253, static_cast<int>(j), static_cast<int>(12ull * j));
        AfxThrowMemoryException();
    }
    if (m_progress) m_progress->SetText(BuildCodeText(1043));
    // Every end counts, junction 0 included: all ends are set by the scan.
    std::vector<std::uint32_t> counters(j, 0);
    m_largest = 0;
    const std::uint32_t e = topology.GetEdgeCount();
    std::vector<STopologyEdge> chunk;
    for (std::uint32_t start = 0; start < e; start += kWindow) {
        chunk.resize(std::min(kWindow, e - start));
        const auto n = static_cast<std::uint32_t>(chunk.size());
        if (!topology.ReadEdges(start, n, chunk.data())) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            STopologyEdge& edge = chunk[k];
            for (std::uint32_t* end : {&edge.from, &edge.to}) {
                // Counters and map are both indexed by the old number, so the end is counted
                // before it is replaced.
                if (*end >= j) return false;
                // Each end adds 2, so a junction with 3 ends reaches 6, and a loop adds 4 at its
                // junction.
                counters[*end] += 2;
                m_largest = std::max(m_largest, counters[*end]);
                *end = map[*end];
            }
            if ((start + k) % 1024 == 0) Position(m_range, start + k, e);
        }
        if (!topology.WriteEdges(start, n, chunk.data())) return false;
    }
    topology.SetJunctionCount(j);
    topology.Close();
    try {
        CFile value;
        CFileException error;
        if (!value.Open(ValuePath(m_topologyPath).c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary,
                        &error))
            return false;
        // Five words, the last two left zero. With a largest counter of 6 the third word is 12.
        BYTE v[20] = {};
        StoreUInt32(v, kValueFileTag);
        StoreUInt32(v + 4, 1);
        StoreUInt32(v + 8, 2 * m_largest);
        value.Write(v, 20);
        value.Flush();
        value.Close();
    } catch (CException* ex) {
        ex->Delete();
        return false;
    }
    return true;
}

// Runs after Renumber, because the final numbers decide which end is lower. Record i belongs to
// edge i. A second pass over the same file would swap the ends back, so it runs once per set of
// weights.
bool CTopologyBuilder::OrientWeights() {
    CTopologyFile topology;
    if (!topology.OpenRead(m_topologyPath)) {
        ReportCode(153, m_topologyPath.c_str());
        return false;
    }
    CWeightsFile weights;
    if (!weights.OpenReadWrite(m_weightsPath)) {
        ReportCode(154, m_weightsPath.c_str());
        return false;
    }
    if (m_progress) m_progress->SetText(BuildCodeText(1041));
    const std::uint32_t e = topology.GetEdgeCount();
    std::vector<STopologyEdge> chunk;
    std::vector<BYTE> records;
    for (std::uint32_t start = 0; start < e; start += kWindow) {
        chunk.resize(std::min(kWindow, e - start));
        const auto n = static_cast<std::uint32_t>(chunk.size());
        records.resize(std::size_t{n} * kWeightRecordBytes);
        if (!topology.ReadEdges(start, n, chunk.data()) || !weights.ReadRecords(start, n, records.data())) return false;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t i = start + k;
            BYTE* at = &records[std::size_t{k} * kWeightRecordBytes];
            SWeightRecord r = DecodeWeightRecord(at);
            Orient(chunk[k], r);
            EncodeWeightRecord(r, at);
            if (i % 1024 == 0) Position(m_range, i, e);
        }
        if (!weights.WriteRecords(start, n, records.data())) return false;
    }
    weights.Close();
    topology.Close();
    return true;
}

// Bit 4 of the flags says that the edge runs from the lower junction to the higher. Otherwise the
// bit is cleared, the paired fields trade places and the codes 1 and 2 in the low two bits are
// exchanged, while 0 and 3 stay. Flags 13 on edge {9, 4} hold code 1 and become 8 | 2 = 10. A
// loop, with equal ends, takes the swapping path too.
void CTopologyBuilder::Orient(const STopologyEdge& edge, SWeightRecord& r) {
    if (edge.from < edge.to) {
        r.flags |= 4;
        return;
    }
    const std::uint8_t code = r.flags & 3;
    r.flags = static_cast<std::uint8_t>((r.flags & ~7u) | (code == 1 ? 2 : code == 2 ? 1 : code));
    std::swap(r.sector1, r.sector2);
    std::swap(r.azimuth1, r.azimuth2);
    std::swap(r.x1, r.x2);
    std::swap(r.y1, r.y2);
}

bool BuildTopology(const std::u16string& topologyPath, const std::u16string& firstJunctionFile,
                   const std::u16string& weightsPath, const CRecordBlocks* blocks, CBuildProgress* progress) {
    CTopologyBuilder builder;
    builder.Configure(topologyPath, firstJunctionFile, weightsPath, blocks);
    if (!builder.Run(progress)) {
        ReportCode(215);
        return false;
    }
    return true;
}

}  // namespace netbuild
