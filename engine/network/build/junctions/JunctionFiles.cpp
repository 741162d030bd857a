/*
 * Stores junction records in binary files of a fixed header and equal-sized records, and sorts
 * such files in place by position. CJunctionFile does the reading, the buffered appending and the
 * header. CJuncComparer, set up from a box and block counts, lays a grid over the box and ranks
 * the blocks by distance from its lower left corner; that rank decides both the file a record
 * belongs to and its place in it. CJunctionSorter reads a file whole, sorts it by keys worked out
 * beforehand and writes it back, on several threads, while the calling thread reports progress and
 * outcomes.
 */
#include "engine/network/build/junctions/JunctionFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

#include "engine/core/io/Coding.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

using decore::LoadDouble;
using decore::LoadInt32;
using decore::LoadUInt32;
using decore::StoreDouble;
using decore::StoreInt32;
using decore::StoreUInt32;

std::int32_t Now() { return static_cast<std::int32_t>(std::time(nullptr)); }

// Clearing first gives the bytes no field covers, such as 53 to 55 after the sorted flag, a fixed
// value. DecodeHeader reads the same offsets, so the two must change together.
void EncodeHeader(const SJunctionFileHeader& h, BYTE* p) {
    std::fill(p, p + kJunctionHeaderBytes, BYTE{0});
    StoreUInt32(p, h.tag);
    StoreUInt32(p + 4, h.count);
    StoreDouble(p + 8, h.xmin);
    StoreDouble(p + 16, h.ymin);
    StoreDouble(p + 24, h.xmax);
    StoreDouble(p + 32, h.ymax);
    StoreInt32(p + 40, h.xBlocks);
    StoreInt32(p + 44, h.yBlocks);
    StoreInt32(p + 48, h.fileIndex);
    p[52] = h.sorted;
    StoreInt32(p + 56, h.created);
    StoreInt32(p + 60, h.sortedAt);
}

SJunctionFileHeader DecodeHeader(const BYTE* p) {
    SJunctionFileHeader h;
    h.tag = LoadUInt32(p);
    h.count = LoadUInt32(p + 4);
    h.xmin = LoadDouble(p + 8);
    h.ymin = LoadDouble(p + 16);
    h.xmax = LoadDouble(p + 24);
    h.ymax = LoadDouble(p + 32);
    h.xBlocks = LoadInt32(p + 40);
    h.yBlocks = LoadInt32(p + 44);
    h.fileIndex = LoadInt32(p + 48);
    h.sorted = p[52];
    h.created = LoadInt32(p + 56);
    h.sortedAt = LoadInt32(p + 60);
    return h;
}

// The integer part of the decimal logarithm, cut toward zero (0 for 0).
int ILog(double v) {
    // The negated test also turns away NaN. Cutting toward zero matters below 1: 250 gives 2,
    // while 0.05 (logarithm about -1.3) gives -1, not -2.
    if (!(v > 0) || !std::isfinite(v)) return 0;
    return static_cast<int>(std::trunc(std::log10(v)));
}

// Casting a double beyond the range of the target is undefined in C++, so values are held at the
// limits first. NaN fails the first comparison and becomes the minimum.
std::int32_t ToInt32(double v) {
    if (!(v > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (!(v < std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::u16string Joined(std::int32_t code, const std::u16string& path) { return BuildCodeText(code) + u" " + path; }

}  // namespace

// Adding 1000 keeps four digits up to index 8999, so names sort in index order: index 7 gives
// j_1007.jnc. The folder is put in front as it is and must end with its separator.
std::u16string JunctionFileName(const std::u16string& workFolder, int index) {
    const std::string n = std::to_string(1000 + index);
    return workFolder + u"j_" + std::u16string(n.begin(), n.end()) + u".jnc";
}

// ---- CJunctionFile -------------------------------------------------------------

CJunctionFile::CJunctionFile() = default;
CJunctionFile::~CJunctionFile() { Close(); }

bool CJunctionFile::Open(const std::u16string& path, int mode) {
    // Mode 1 reads, 2 creates or empties, 3 changes an existing file. The new file is held in a
    // local until its header has passed, so after a failure the object stays closed.
    Close();
    if (path.empty() || mode < 1 || mode > 3) return false;
    try {
        auto file = std::make_unique<CFile>();
        CFileException error;
        const UINT flags = mode == 1   ? CFile::modeRead | CFile::shareDenyWrite
                           : mode == 2 ? CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyWrite
                                       : CFile::modeReadWrite | CFile::shareDenyWrite;
        if (!file->Open(path.c_str(), flags | CFile::typeBinary, &error)) return false;
        BYTE header[kJunctionHeaderBytes];
        if (mode != 2) {
            if (file->Read(header, kJunctionHeaderBytes) != kJunctionHeaderBytes) return false;
            m_header = DecodeHeader(header);
            if (m_header.tag != kJunctionFileTag) return false;
        } else {
            m_header = SJunctionFileHeader{};
            // Equal times satisfy the created <= sortedAt rule that Validate checks.
            m_header.created = m_header.sortedAt = Now();
            EncodeHeader(m_header, header);
            // Reserves the header's place with count 0; Close puts the final count there.
            file->Write(header, kJunctionHeaderBytes);
        }
        m_file = std::move(file);
        m_path = path;
        m_mode = mode;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CJunctionFile::Validate() {
    // Pending records must reach the file first, or the length tested below would fall short.
    if (!m_file || !Flush()) return false;
    try {
        m_file->SeekToBegin();
        BYTE header[kJunctionHeaderBytes];
        if (m_file->Read(header, kJunctionHeaderBytes) != kJunctionHeaderBytes) return false;
        const SJunctionFileHeader h = DecodeHeader(header);
        const ULONGLONG length = m_file->GetLength();
        // The header takes the room of five records, so a file of 3 records must be exactly 8
        // records long. The count tested is the one on disk, not the one in m_header.
        return h.tag == kJunctionFileTag && h.sorted <= 1 &&
               length == (std::uint64_t{h.count} + 5) * kJunctionRecordBytes && h.created <= h.sortedAt;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CJunctionFile::ReadRecord(std::uint32_t i, SJunctionRecord& out) {
    if (!m_file || !Flush()) return false;
    try {
        m_file->Seek(static_cast<LONGLONG>(kJunctionHeaderBytes + std::uint64_t{i} * kJunctionRecordBytes), CFile::begin);
        BYTE r[kJunctionRecordBytes];
        if (m_file->Read(r, kJunctionRecordBytes) != kJunctionRecordBytes) return false;
        out = {LoadInt32(r), LoadInt32(r + 4), LoadInt32(r + 8), LoadInt32(r + 12)};
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// The size of out on entry is the number of records wanted; the caller sets it beforehand. A
// shorter read fails as a whole and leaves out unchanged.
bool CJunctionFile::ReadRecords(std::uint32_t first, std::vector<SJunctionRecord>& out) {
    if (!m_file || !Flush()) return false;
    try {
        m_file->Seek(static_cast<LONGLONG>(kJunctionHeaderBytes + std::uint64_t{first} * kJunctionRecordBytes),
                     CFile::begin);
        std::vector<BYTE> bytes(out.size() * kJunctionRecordBytes);
        if (m_file->Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size()) return false;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const BYTE* r = bytes.data() + i * kJunctionRecordBytes;
            out[i] = {LoadInt32(r), LoadInt32(r + 4), LoadInt32(r + 8), LoadInt32(r + 12)};
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

namespace {

void Store(BYTE* r, const SJunctionRecord& record) {
    StoreInt32(r, record.x);
    StoreInt32(r + 4, record.y);
    StoreInt32(r + 8, record.level);
    StoreInt32(r + 12, record.edge);
}

void Put(std::vector<BYTE>& pending, const SJunctionRecord& record) {
    const std::size_t at = pending.size();
    pending.resize(at + kJunctionRecordBytes);
    Store(pending.data() + at, record);
}

}  // namespace

bool CJunctionFile::Rewrite(const SJunctionFileHeader& header, const std::vector<SJunctionRecord>& records) {
    // The count must stay the same because the file is overwritten in place and never cut or
    // lengthened here.
    if (!m_file || m_mode != 3 || header.count != m_header.count || records.size() != header.count) return false;
    try {
        std::vector<BYTE> bytes(kJunctionHeaderBytes + records.size() * kJunctionRecordBytes);
        EncodeHeader(header, bytes.data());
        BYTE* r = bytes.data() + kJunctionHeaderBytes;
        for (const SJunctionRecord& record : records) {
            Store(r, record);
            r += kJunctionRecordBytes;
        }
        m_file->SeekToBegin();
        m_file->Write(bytes.data(), static_cast<UINT>(bytes.size()));
        // Taken over only after the write has succeeded, so a failed write leaves the header in
        // memory as it was.
        m_header = header;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CJunctionFile::AppendRecord(const SJunctionRecord& record) {
    if (!m_file) return false;
    Put(m_pending, record);
    // The count includes records still waiting in m_pending, so it runs ahead of the file until
    // Flush.
    ++m_header.count;
    // Single records are gathered and written 256 at a time; below that the call succeeds without
    // touching the disk.
    return m_pending.size() < 256 * kJunctionRecordBytes || Flush();
}

bool CJunctionFile::AppendRecords(const std::vector<SJunctionRecord>& records) {
    if (!m_file) return false;
    m_pending.reserve(m_pending.size() + records.size() * kJunctionRecordBytes);
    for (const SJunctionRecord& r : records) Put(m_pending, r);
    m_header.count += static_cast<std::uint32_t>(records.size());
    return Flush();
}

bool CJunctionFile::Flush() {
    if (m_pending.empty()) return true;
    try {
        // Reads and header writes move the file position, so each flush looks for the end again.
        m_file->SeekToEnd();
        m_file->Write(m_pending.data(), static_cast<UINT>(m_pending.size()));
        m_pending.clear();
        return true;
    } catch (CException* e) {
        e->Delete();
        // The batch is dropped after a failure too, so a later Flush, such as the one in Close,
        // does not write it a second time.
        m_pending.clear();
        return false;
    }
}

bool CJunctionFile::WriteHeader(const SJunctionFileHeader& header) {
    // The flush comes before m_header is replaced. The new header replaces the old one entirely,
    // count included, so the caller must pass the right count.
    if (!m_file || !Flush()) return false;
    try {
        m_header = header;
        BYTE bytes[kJunctionHeaderBytes];
        EncodeHeader(m_header, bytes);
        m_file->SeekToBegin();
        m_file->Write(bytes, kJunctionHeaderBytes);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void CJunctionFile::Close() {
    // Makes a second call harmless, as when the destructor follows an explicit Close.
    if (!m_file) return;
    try {
        Flush();
        // A created file gets its true count here. A file opened in mode 3 has its header written
        // by Rewrite or WriteHeader, not by closing.
        if (m_mode == 2) WriteHeader(m_header);
        m_file->Close();
    } catch (CException* e) {
        e->Delete();
    }
    m_file.reset();
    m_pending.clear();
    m_path.clear();
    m_mode = 0;
}

// ---- CJuncComparer -------------------------------------------------------------

bool CJuncComparer::Init(double xmin, double ymin, double xmax, double ymax, int xBlocks, int yBlocks) {
    // Written as negations so that NaN bounds are refused as well; an empty width or height passes
    // and is widened below.
    if (!(xmin <= xmax) || !(ymin <= ymax)) {
        ReportCode(25);
        return false;
    }
    if (xBlocks <= 0 || yBlocks <= 0 || xBlocks * yBlocks > 10000) {
        ReportCode(26);
        return false;
    }
    m_xBlocks = xBlocks;
    m_yBlocks = yBlocks;
    // A box of no width (every end on one line) is widened by a unit of its
    // magnitude, so that it can be scaled and divided into blocks.
    auto widening = [](double lo, double hi) {
        // The usual margin is a thousandth of the extent on either side: 0 to 1000 becomes -1 to
        // 1001. Ends thus lie inside the box, not on its edge.
        const double d = (hi - lo) * 0.001;
        if (d > 0) return d;
        const double magnitude = std::max(std::fabs(lo), std::fabs(hi)) * 0.001;
        return magnitude > 0 ? magnitude : 1.0;
    };
    const double dx = widening(xmin, xmax), dy = widening(ymin, ymax);
    m_xmin = xmin - dx;
    m_xmax = xmax + dx;
    m_ymin = ymin - dy;
    m_ymax = ymax + dy;
    // The order counts: ToInt needs the scale, and BuildOrder needs the integer corners made with
    // ToInt.
    ComputeScale();
    const auto ll = ToInt(m_xmin, m_ymin), ur = ToInt(m_xmax, m_ymax);
    m_llx = ll[0];
    m_lly = ll[1];
    m_urx = ur[0];
    m_ury = ur[1];
    BuildOrder();
    return true;
}

// Picks one power of ten for both axes, so that distances are not distorted. For 499999 to 501001
// on both axes the width 1002 gives bx = 3 and the upper bound gives 5, so cx = 2 and dx = min(13,
// 9) = 9. Then e = 9 - 3 - 1 = 5, and the width becomes 100,200,000, which fits 32 bits.
void CJuncComparer::ComputeScale() {
    const int bx = ILog(m_xmax - m_xmin), by = ILog(m_ymax - m_ymin);
    const int cx = ILog(std::fabs(m_xmax)) - bx, cy = ILog(std::fabs(m_ymax)) - by;
    const int dx = std::min(15 - cx, 9), dy = std::min(15 - cy, 9);
    // When the coordinates are larger in magnitude than the box is wide, positions are measured
    // from the box's minimum, so no digits are spent on the common offset.
    m_xOrigin = cx > 0;
    m_yOrigin = cy > 0;
    const int e = std::min(dx, dy) - std::max(bx, by) - 1;
    m_scale = std::pow(10.0, e);
    m_inverse = 1 / m_scale;
    m_xo = m_xmin;
    m_yo = m_ymin;
}

std::array<std::int32_t, 2> CJuncComparer::ToInt(double x, double y) const {
    return {ToInt32(std::trunc((m_xOrigin ? x - m_xo : x) * m_scale)),
            ToInt32(std::trunc((m_yOrigin ? y - m_yo : y) * m_scale))};
}

std::array<double, 2> CJuncComparer::ToDouble(std::int32_t x, std::int32_t y) const {
    return {x / m_scale + (m_xOrigin ? m_xo : 0), y / m_scale + (m_yOrigin ? m_yo : 0)};
}

void CJuncComparer::BuildOrder() {
    const int n = m_xBlocks * m_yBlocks;
    std::vector<std::array<int, 2>> order;
    order.reserve(static_cast<std::size_t>(n));
    for (int row = 0; row < m_yBlocks; ++row)
        for (int column = 0; column < m_xBlocks; ++column) order.push_back({column, row});
    const double w = (static_cast<double>(m_urx) - m_llx) / m_xBlocks;
    const double h = (static_cast<double>(m_ury) - m_lly) / m_yBlocks;
    // Squared distance of the block's lower left corner from the box's. In a square 2 by 2 grid
    // the blocks (0,0), (1,0), (0,1), (1,1) get ranks 0 to 3; the middle two tie, and the stable
    // sort keeps them row by row, so the ranks are the same on every run.
    auto key = [&](const std::array<int, 2>& b) { return (b[0] * w) * (b[0] * w) + (b[1] * h) * (b[1] * h); };
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    m_rank.assign(static_cast<std::size_t>(n), 0);
    m_fileMap.assign(static_cast<std::size_t>(n), 0);
    const int files = GetFileCount();
    for (int j = 0; j < n; ++j) {
        const std::size_t at = static_cast<std::size_t>(order[static_cast<std::size_t>(j)][0] +
                                                        order[static_cast<std::size_t>(j)][1] * m_xBlocks);
        m_rank[at] = j;
        // Consecutive ranks share a file and a block is never split: with 4 blocks and 2 files,
        // ranks 0 and 1 go to file 0, ranks 2 and 3 to file 1. The file number does not fall as
        // the rank rises.
        m_fileMap[at] = static_cast<int>(static_cast<unsigned>(j) * static_cast<unsigned>(files) / static_cast<unsigned>(n));
    }
}

std::array<int, 2> CJuncComparer::BlockOf(const SJunctionRecord& r) const {
    const double fx = (static_cast<double>(r.x) - m_llx) / (static_cast<double>(m_urx) - m_llx);
    const double fy = (static_cast<double>(r.y) - m_lly) / (static_cast<double>(m_ury) - m_lly);
    // Positions outside the box (the (0, 0) of a street without geometry)
    // fall into the nearest block.
    auto clamp = [](double v, int n) {
        const double t = std::trunc(n * v);
        // With 4 blocks, 0.6 gives 2.4 and so block 2, while 1.0, the upper edge, gives 4 and is
        // moved back to block 3. NaN goes to block 0.
        return t < 0 || std::isnan(t) ? 0 : t >= n ? n - 1 : static_cast<int>(t);
    };
    return {clamp(fx, m_xBlocks), clamp(fy, m_yBlocks)};
}

int CJuncComparer::GetFileIndex(const SJunctionRecord& r) const {
    const auto b = BlockOf(r);
    return m_fileMap[static_cast<std::size_t>(b[0] + b[1] * m_xBlocks)];
}

CJuncComparer::SSortKey CJuncComparer::KeyOf(const SJunctionRecord& r) const {
    const auto block = BlockOf(r);
    const auto p = ToDouble(r.x, r.y);
    // Offset from the block's own lower left corner. In a box from 0 to 100 with 4 columns, x = 60
    // lies in block 2 and gives 60 - 2 * 25 = 10.
    double dx = p[0] - m_xmin - block[0] * ((m_xmax - m_xmin) / m_xBlocks);
    double dy = p[1] - m_ymin - block[1] * ((m_ymax - m_ymin) / m_yBlocks);
    // A position before the corner, through the cut in ToInt or because it lies outside the box,
    // counts as being on it; squaring a negative offset would move it away again.
    if (dx < 0) dx = 0;
    if (dy < 0) dy = 0;
    return {OrderOf(block[0], block[1]), dx * dx + dy * dy};
}

int CJuncComparer::CompareKeyed(const SSortKey& ka, const SJunctionRecord& a, const SSortKey& kb,
                                const SJunctionRecord& b) {
    if (ka.rank != kb.rank) return ka.rank < kb.rank ? -1 : 1;
    if (ka.distance != kb.distance) return ka.distance < kb.distance ? -1 : 1;
    // Equal distances: the position itself, so that two positions at one
    // distance never interleave.
    if (a.x != b.x) return a.x < b.x ? -1 : 1;
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    // Records at one position and level end up next to each other. The result is 0 only for
    // records equal in all four fields, so an unstable sort still gives one definite order.
    if (a.level != b.level) return a.level < b.level ? -1 : 1;
    if (a.edge != b.edge) return a.edge < b.edge ? -1 : 1;
    return 0;
}

int CJuncComparer::Compare(const SJunctionRecord& a, const SJunctionRecord& b) const {
    // Works out both keys on each call; for sorting many records, KeyOf once per record with
    // CompareKeyed is cheaper.
    return CompareKeyed(KeyOf(a), a, KeyOf(b), b);
}

// ---- CJunctionSorter -----------------------------------------------------------

bool CJunctionSorter::Begin() {
    AnnounceStart(1032);
    return true;
}

bool CJunctionSorter::End() {
    AnnounceEnd(1033);
    return true;
}

namespace {

// What sorting one file came to; reported by the caller's thread.
struct SSortOutcome {
    std::int32_t code = 0;  // 0 done, -1 failed without a report
    bool withPath = false;
};

// Sorts one file in place; reports nothing.
SSortOutcome SortOne(const std::u16string& path) {
    // This runs on worker threads, where an exception leaving the thread function would end the
    // program, so file errors and lack of memory become code 126.
    try {
        CJunctionFile file;
        if (!file.Open(path, 3)) {
            // Unreadable, or readable but not writable.
            CJunctionFile in;
            return {in.Open(path, 1) ? 128 : 51, true};
        }
        // Must come before the allocation below: it ties the count to the file's length, so a
        // damaged count cannot ask for an arbitrary amount of memory.
        if (!file.Validate()) return {-1, false};
        SJunctionFileHeader header = file.GetHeader();
        std::vector<SJunctionRecord> records(header.count);
        if (!file.ReadRecords(0, records)) return {-1, false};
        CJuncComparer comparer;
        // Only the low byte of each block count is used. GridAccepted applies the same mask, so a
        // grid it accepted is accepted here too and Init reports nothing on a worker.
        if (!comparer.Init(header.xmin, header.ymin, header.xmax, header.ymax, header.xBlocks & 0xFF,
                           header.yBlocks & 0xFF))
            return {-1, false};
        // Each record's block and distance once, not once per comparison.
        std::vector<std::pair<CJuncComparer::SSortKey, SJunctionRecord>> keyed;
        keyed.reserve(records.size());
        for (const SJunctionRecord& r : records) keyed.emplace_back(comparer.KeyOf(r), r);
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return CJuncComparer::CompareKeyed(a.first, a.second, b.first, b.second) < 0;
        });
        for (std::size_t i = 0; i < keyed.size(); ++i) records[i] = keyed[i].second;
        header.sorted = 1;
        // If the clock has been set back, the creation time is used, which keeps the file valid
        // for Validate.
        header.sortedAt = std::max(Now(), header.created);
        if (!file.Rewrite(header, records)) return {130, false};
        file.Close();
        return {};
    } catch (CException* e) {
        e->Delete();
        return {126, false};
    } catch (const std::bad_alloc&) {
        return {126, false};
    }
}

bool Reported(const SSortOutcome& o, const std::u16string& path) {
    // A code of -1 reports nothing but still counts as a failure.
    if (o.code > 0) {
        if (o.withPath)
            ReportCode(o.code, path.c_str());
        else
            ReportCode(o.code);
    }
    return o.code == 0;
}

// The comparer of the file's header, made here so that a refusal (codes 25
// and 26) is reported on the caller's thread; true when the file cannot be
// read (SortOne says so).
bool GridAccepted(const std::u16string& path) {
    CJunctionFile in;
    if (!in.Open(path, 1)) return true;
    const SJunctionFileHeader& h = in.GetHeader();
    CJuncComparer comparer;
    return comparer.Init(h.xmin, h.ymin, h.xmax, h.ymax, h.xBlocks & 0xFF, h.yBlocks & 0xFF);
}

}  // namespace

bool CJunctionSorter::Process() {
    // Files are independent: this thread and up to three workers take the
    // next file as they come free, at most a few files ahead of the
    // progress. This thread reports progress between its files, once per
    // file done, so it takes the cancel signal without waiting to be woken;
    // the outcomes are reported at the end in file order.
    const std::size_t n = m_paths.size();
    // All grids are tested before the first file is touched, so a refused one leaves every file
    // unsorted.
    for (const std::u16string& path : m_paths)
        if (!GridAccepted(path)) return false;
    // hardware_concurrency may return 0 when it does not know, hence the lower limit of 1. With no
    // files this is 0 and no thread is started.
    const std::size_t sorters = std::min(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4), n);
    // With 4 sorters and 10 files the window is 8: the ninth file is not taken until the first
    // finished one has been reported.
    const std::size_t ahead = 2 * sorters;
    std::vector<SSortOutcome> outcomes(n);
    std::mutex mutex;
    std::condition_variable changed;
    // Under mutex: files taken, done, reported; workers finished; stop.
    std::size_t next = 0, done = 0, reported = 0, finished = 0;
    bool stop = false;
    // To be called with the mutex held, as it reads the shared counters.
    auto mayTake = [&] { return !stop && next < n && next - reported < ahead; };
    // Sorts file i unlocked; the lock is held again on return.
    auto sortFile = [&](std::unique_lock<std::mutex>& lock, std::size_t i) {
        lock.unlock();
        const SSortOutcome outcome = SortOne(m_paths[i]);
        lock.lock();
        outcomes[i] = outcome;
        // No further files are taken after a failure; those already being sorted are finished.
        if (outcome.code != 0) stop = true;
        ++done;
    };
    auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Also wakes when nothing is left to take or the work has stopped. If mayTake is then
            // false, it stays false, and the worker can leave for good.
            changed.wait(lock, [&] { return stop || next >= n || next - reported < ahead; });
            if (!mayTake()) break;
            sortFile(lock, next++);
            changed.notify_all();
        }
        ++finished;
        changed.notify_all();
    };
    std::vector<std::thread> threads;
    auto stopAndJoin = [&] {
        {
            // Takes the mutex itself. The catch below can call this because unwinding has already
            // released the lock of the try block. Setting stop under the mutex keeps a worker from
            // missing it between its test and its sleep.
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
    };
    try {
        if (m_progress && n) m_progress->SetText(Joined(1034, m_paths[0]));
        // Starts at 1 because the calling thread is a sorter too: 4 sorters mean three new
        // threads.
        for (std::size_t k = 1; k < sorters; ++k) threads.emplace_back(work);
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            while (reported < done) {
                // Counted before the lock is released, which moves the window on for the workers
                // woken below. The progress call is made unlocked because it may take time or
                // throw the cancel signal. With 8 files, the third gives 37.5.
                const std::size_t d = ++reported;
                lock.unlock();
                changed.notify_all();
                if (m_progress) m_progress->SetPosition(static_cast<double>(d) * 100 / static_cast<double>(n));
                lock.lock();
            }
            if (mayTake()) {
                sortFile(lock, next++);
                continue;
            }
            // The calling thread is not sorting at this point, so once the workers have finished
            // no outcome can still arrive.
            if (finished == threads.size() && reported == done) break;
            changed.wait(lock, [&] { return done > reported || finished == threads.size() || mayTake(); });
        }
    } catch (...) {
        // The cancel signal from the progress: the workers stop first.
        stopAndJoin();
        throw;
    }
    // After the join the outcomes can be read without the mutex.
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < n; ++i)
        if (!Reported(outcomes[i], m_paths[i])) return false;
    if (m_progress) m_progress->SetPosition(100);
    return true;
}

// The grid is tested first, so a refusal reports its own code and the file is not opened for
// writing.
bool CJunctionSorter::SortFile(const std::u16string& path) { return GridAccepted(path) && Reported(SortOne(path), path); }

bool SortJunctionFiles(const std::vector<std::u16string>& paths, CBuildProgress* progress) {
    CJunctionSorter sorter;
    sorter.SetFiles(paths);
    const bool ok = sorter.Run(progress);
    // Comes in addition to the code of the failure itself, and is the only one where a file failed
    // with -1.
    if (!ok) ReportCode(213);
    return ok;
}

}  // namespace netbuild
