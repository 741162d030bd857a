/*
 * Turns a stream of street edges into two kinds of work file in one pass: a weights file addressed
 * by record number and a grid of junction files that take the edge ends. Begin lays out the grid
 * and opens the outputs, Process reads the source and fills them, End closes them, and
 * BuildJunctions drives the step through Run. Process depends on Begin, since it takes origin and
 * scale back from the weights header and appends to the files left open in m_files.
 */
#include "engine/network/build/junctions/JunctionStep.h"

#include <algorithm>
#include <cmath>

#include "engine/network/build/driver/BuildLog.h"
#include "platform/mfc/exceptions.h"

#if __has_include(<sys/resource.h>)
#include <sys/resource.h>
#endif

namespace netbuild {

namespace {

// Drops the fraction toward zero and pins values outside the range to its ends, because casting
// such a double would be undefined. The tests are negated so that a NaN fails the first one and
// yields INT32_MIN.
std::int32_t Trunc32(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// Room for `files` more open files: the soft limit raised toward the hard
// one when it is lower (a 32 x 32 grid holds 1,024 files open).
void ReserveOpenFiles(std::uint64_t files) {
#if __has_include(<sys/resource.h>)
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const std::uint64_t wanted = files + 64;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<std::uint64_t>(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#else
    (void)files;
#endif
}

}  // namespace

std::optional<double> SegmentAngle(const SStreetPoint& p, const SStreetPoint& q) {
    if (p.x == q.x && p.y == q.y) return std::nullopt;
    double a = std::atan2(q.y - p.y, q.x - p.x);
    // atan2 gives -pi to pi, so directions below the x axis are lifted by a full turn: straight
    // down is -pi/2, becomes 3pi/2 and leaves as 270 degrees.
    if (a < 0) a += 6.283185307179586;
    return a * 57.29577951308232;
}

int SectorOf(const SStreetPoint& p, const SStreetPoint& q) {
    const auto a = SegmentAngle(p, q);
    if (!a) return 0;
    // 95 degrees gives 95 / 30 + 1 = 4.17, so sector 4. The cap is for an angle that rounds up to
    // 360, which would give 13.
    return std::min(12, Trunc32(*a * 0.03333333333333333 + 1));
}

int AzimuthCode(const SStreetPoint& p, const SStreetPoint& q) {
    const auto a = SegmentAngle(p, q);
    if (!a) return 72;
    // Swaps the zero direction and the sense of rotation: 270 counter-clockwise from +x is 90 -
    // 270 + 360 = 180, code 36.
    double b = 90 - *a;
    if (b < 0) b += 360;
    const int z = Trunc32(b / 5 + 0.5);
    // Rounding can reach 72, as 359 / 5 + 0.5 = 72.3 does; that is the same bearing as 0, and 72
    // is taken by equal points.
    return z >= 72 ? 0 : z;
}

SWeightRecord MakeWeightRecord(const SStreetEdge& edge, double xOrigin, double yOrigin, double scale, bool disabled) {
    SWeightRecord r;
    const double inverse = 1 / scale;
    r.length = edge.length * 16093.3;
    r.time = edge.time * 1000;
    r.objectId = edge.objectId;
    // Offsets are cut, not rounded, to whole scale steps: with origin 100 and scale 0.5, x = 101.3
    // is stored as 2.
    r.x1 = Trunc32((edge.first.x - xOrigin) * inverse);
    r.y1 = Trunc32((edge.first.y - yOrigin) * inverse);
    r.x2 = Trunc32((edge.last.x - xOrigin) * inverse);
    r.y2 = Trunc32((edge.last.y - yOrigin) * inverse);
    r.roadClass = static_cast<std::uint32_t>(edge.speedClass);
    const bool absent = edge.dataState == kAbsentRecord;
    r.dataState = absent ? 255 : 1;
    // A disabled street loses just its directions; geometry, length and time are still written.
    r.flags = absent || disabled ? 0 : static_cast<std::uint8_t>(edge.oneWay & 3);
    if (absent) {
        r.sector1 = r.sector2 = 1;
        r.azimuth1 = r.azimuth2 = 1;
    } else {
        r.sector1 = static_cast<std::uint8_t>(SectorOf(edge.first, edge.second));
        // The second end looks back along the edge, so both directions point away from their own
        // junction.
        r.sector2 = static_cast<std::uint8_t>(SectorOf(edge.last, edge.beforeLast));
        r.azimuth1 = static_cast<std::uint16_t>(AzimuthCode(edge.first, edge.second));
        r.azimuth2 = static_cast<std::uint16_t>(AzimuthCode(edge.last, edge.beforeLast));
    }
    r.timeZone = edge.timeZone;
    r.timeDomains = edge.timeDomains;
    r.flagByte = 8;
    return r;
}

// The -1 - n form keeps the two ends apart even for record 0, which gives -1 and 0. An absent edge
// still yields both records, at scaled position 0, 0.
void MakeJunctionRecords(const SStreetEdge& edge, const CJuncComparer& comparer, SJunctionRecord out[2]) {
    const std::int32_t n = static_cast<std::int32_t>(edge.record);
    if (edge.dataState == kAbsentRecord) {
        out[0] = {0, 0, edge.level1, -1 - n};
        out[1] = {0, 0, edge.level2, n};
        return;
    }
    const auto a = comparer.ToInt(edge.first.x, edge.first.y), b = comparer.ToInt(edge.last.x, edge.last.y);
    out[0] = {a[0], a[1], edge.level1, -1 - n};
    out[1] = {b[0], b[1], edge.level2, n};
}

// ---- CJunctionBuilder ----------------------------------------------------------

bool CJunctionBuilder::Setup(CStreetEdgeSource* source, const std::u16string& weightsPath,
                             const std::u16string& workFolder, int xBlocks, int yBlocks) {
    if (!source || weightsPath.empty()) return false;
    m_source = source;
    m_weightsPath = weightsPath;
    m_workFolder = workFolder;
    m_xBlocks = xBlocks;
    m_yBlocks = yBlocks;
    return true;
}

bool CJunctionBuilder::Begin() {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    m_source->GetExtent(&xmin, &ymin, &xmax, &ymax);
    // Block counts are cut to their low byte, so 256 becomes 0, which the comparer refuses.
    if (!m_comparer.Init(xmin, ymin, xmax, ymax, m_xBlocks & 0xFF, m_yBlocks & 0xFF)) {
        ReportCode(30);
        return false;
    }
    m_fileCount = m_comparer.GetFileCount();
    m_files.clear();
    ReserveOpenFiles(static_cast<std::uint64_t>(m_fileCount));
    try {
        for (int i = 0; i < m_fileCount; ++i) {
            const std::u16string name = JunctionFileName(m_workFolder, i);
            auto file = std::make_unique<CJunctionFile>();
            if (!file->Open(name, 2)) {
                ReportCode(33, name.c_str());
                return false;
            }
            SJunctionFileHeader h = file->GetHeader();
            // The headers get the extent as the source gave it, not the box the comparer widened,
            // so passing these values to Init again does not widen it twice.
            h.xmin = xmin;
            h.ymin = ymin;
            h.xmax = xmax;
            h.ymax = ymax;
            h.xBlocks = m_xBlocks;
            h.yBlocks = m_yBlocks;
            h.fileIndex = i;
            h.sorted = 0;
            if (!file->WriteHeader(h)) AfxThrowFileException(CFileException::generic);
            m_files.push_back(std::move(file));
        }
    } catch (CException* e) {
        e->Delete();
        ReportCode(34);
        return false;
    }
    if (!m_weights.Create(m_weightsPath, m_source->GetCount(), xmin, ymin, m_source->GetScale())) {
        ReportCode(35, m_weightsPath.c_str());
        return false;
    }
    AnnounceStart(1018);
    return true;
}

bool CJunctionBuilder::Append(const SJunctionRecord& r) {
    const int k = m_comparer.GetFileIndex(r);
    // The unsigned compare also turns away negative indexes: -1 becomes 4294967295.
    if (static_cast<unsigned>(k) >= static_cast<unsigned>(m_fileCount)) {
        ReportCode(39);
        return false;
    }
    if (!m_files[static_cast<std::size_t>(k)]->AppendRecord(r)) {
        ReportCode(40);
        return false;
    }
    return true;
}

bool CJunctionBuilder::Process() {
    const std::uint32_t n = m_source->GetCount();
    if (n == 0) return false;
    m_source->Rewind();
    const double x0 = m_weights.GetHeaderValue1(), y0 = m_weights.GetHeaderValue2(), scale = m_weights.GetHeaderValue3();
    // Weight records of consecutive street records go out in one write.
    constexpr std::uint32_t kBatch = 4096;
    std::vector<BYTE> batch;
    batch.reserve(std::size_t{kBatch} * kWeightRecordBytes);
    std::uint32_t batchFirst = 0;
    auto flush = [&] {
        const auto count = static_cast<std::uint32_t>(batch.size() / kWeightRecordBytes);
        const bool ok = m_weights.WriteRecords(batchFirst, count, batch.data());
        batch.clear();
        return ok;
    };
    for (std::uint32_t i = 0; i < n; ++i) {
        SStreetEdge edge;
        if (!m_source->ReadNext(edge)) return false;
        // A binary search, so m_disabled has to be in ascending order or streets are missed.
        const bool disabled = std::binary_search(m_disabled.begin(), m_disabled.end(), edge.record);
        const auto pending = static_cast<std::uint32_t>(batch.size() / kWeightRecordBytes);
        // A batch covers one unbroken run of record numbers. With batchFirst 100 and 3 pending,
        // record 103 joins it; record 105 first sends out 100 to 102 and then starts a new batch.
        if (pending && (pending == kBatch || edge.record != batchFirst + pending) && !flush()) return false;
        if (batch.empty()) batchFirst = edge.record;
        batch.resize(batch.size() + kWeightRecordBytes);
        EncodeWeightRecord(MakeWeightRecord(edge, x0, y0, scale, disabled), batch.data() + batch.size() - kWeightRecordBytes);
        SJunctionRecord ends[2];
        MakeJunctionRecords(edge, m_comparer, ends);
        if (!Append(ends[0]) || !Append(ends[1])) return false;
        // The product is formed in 64 bits, since 100 times 50,000,000 streets would overflow 32;
        // the division leaves whole percents.
        if (m_progress && (i + 1) % 1024 == 0) m_progress->SetPosition(static_cast<double>((100ull * (i + 1)) / n));
    }
    // The last batch is rarely full, and without this write its records would be lost.
    if (!batch.empty() && !flush()) return false;
    if (m_progress) m_progress->SetPosition(100);
    return true;
}

bool CJunctionBuilder::End() {
    AnnounceEnd(1019);
    for (auto& f : m_files) f->Close();
    m_files.clear();
    m_weights.Close();
    return true;
}

bool BuildJunctions(CStreetEdgeSource* source, const std::u16string& weightsPath, const std::u16string& workFolder,
                    int xBlocks, int yBlocks, CBuildProgress* progress, std::vector<std::uint32_t> disabled) {
    try {
        auto builder = std::make_unique<CJunctionBuilder>();
        if (!builder->Setup(source, weightsPath, workFolder, xBlocks, yBlocks)) {
            ReportCode(209);
            return false;
        }
        builder->SetDisabled(std::move(disabled));
        if (!builder->Run(progress)) {
            ReportCode(210);
            return false;
        }
        return true;
    } catch (CException* e) {
        ReportException(211, e);
        return false;
    }
}

}  // namespace netbuild
