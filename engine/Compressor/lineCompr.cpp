/*
 * Codes a column of line shapes into one bit stream in two stages: the rows are first analysed and
 * sized, then written. Compress gathers the row pointers and picks 32-bit or 64-bit grid numbers,
 * and Run calls Analyze, reserves the stream from the estimated bits and calls Write. The analysis
 * appends counts, coordinate deltas, curves and attributes to flat lists in row order, and Write
 * consumes them through running cursors, so both stages have to visit rows, parts and points in
 * the same order. Shapes that cannot be coded raise during the analysis, before the first bit goes
 * out.
 */
#include "engine/Compressor/lineCompr.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/Compressor/ShapeRowFlags.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {

constexpr const char* kFile = "Compressor\\line";

[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

// A packed code holds its length in the top 8 bits and its bits in the low 24: 0x03000005 writes
// the three bits 1, 0, 1, lowest first.
void PutCode(CdfBitStream* out, std::uint32_t code) { out->WriteBits(code & 0xFFFFFFu, code >> 24); }

// A wide value goes out as two words, low word first. The narrow form drops the upper 32 bits,
// which loses nothing because the base was computed as a 32-bit number in that case; negative
// values travel as two's complement.
void WriteGrid(CdfBitStream* out, std::int64_t v, bool wide) {
    const auto u = static_cast<std::uint64_t>(v);
    if (wide)
        out->WriteWordPair(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(u >> 32));
    else
        out->WriteWord(static_cast<std::uint32_t>(u));
}

// The buffer grows first and the value is then stored into the new tail, so buf.data() has to be
// read after the resize, which may move the storage.
void PutLE(std::vector<std::uint8_t>& buf, std::uint64_t v, int bytes) {
    buf.resize(buf.size() + static_cast<std::size_t>(bytes));
    decore::StoreUIntN(buf.data() + buf.size() - static_cast<std::size_t>(bytes), v, bytes);
}

// Point counts of the parts of a row of n points (one count when the shape
// has no parts). Part starts must begin at 0 and never decrease.
void PartPointCounts(const decore::shp_t& s, std::int32_t n, std::vector<std::int32_t>& counts) {
    counts.clear();
    const std::int32_t p = s.GetPartCount();
    if (p <= 0) {
        counts.push_back(n);
        return;
    }
    const BYTE* parts = s.GetParts();
    if (!parts) Raise(__LINE__, "bad shape buffer");
    // Equal starts are accepted and give an empty part: starts 0, 4, 4 with n = 10 yield the
    // counts 4, 0, 6. The counts add up to n because the last part runs to the end of the row.
    std::int32_t prev = 0;
    for (std::int32_t k = 0; k < p; ++k) {
        const std::int32_t start = decore::LoadInt32(parts + 4 * k);
        if ((k == 0 && start != 0) || start < prev || start > n) Raise(__LINE__, "bad part starts");
        if (k) counts.push_back(start - prev);
        prev = start;
    }
    counts.push_back(n - prev);
}

}  // namespace

// Raises on both paths, so callers need no return after it. The null row case is recognised by its
// text, so the string here and the one passed by ScanRows have to stay equal.
void CdfGenLineCompressor::Refuse(const char* what, bool v9) const {
    if (!m_separated) {
        const std::string text = std::string(what) + " are not supported by the line writer";
        Raise(__LINE__, text.c_str());
    }
    std::string text = "\"Separated Lines/Box\" compressor does not support";
    if (std::string(what) == "null rows") {
        if (v9) text += " Null values";
    } else {
        text += std::string(" ") + what;
    }
    Raise(__LINE__, text.c_str());
}

// Checks the curves of one row, appends them to m_curves ordered by start point and marks their
// end points in m_skip, which the caller must already have sized to n. With n = 5 and one curve
// starting at 1, points 1 and 2 are marked and CodeRows codes only points 0, 3 and 4.
void CdfGenLineCompressor::CollectCurves(const decore::shp_t& s, std::int32_t n) {
    const std::int32_t c = s.GetCurveCount();
    // m_curves is shared by all rows, so sorting and checking below touch only the tail that
    // begins here.
    const std::size_t first = m_curves.size();
    for (std::int32_t k = 0; k < c; ++k) {
        const BYTE* rec = s.GetCurve(k);
        const BYTE* end = s.GetCurve(k + 1);
        if (!rec || !end) Raise(__LINE__, "bad shape buffer");
        const std::int32_t start = decore::LoadInt32(rec), type = decore::LoadInt32(rec + 4);
        // The accepted types all fit the 3 bits that WriteCurves spends on a type.
        if (type != 1 && type != 4 && type != 5) Raise(__LINE__, "bad curve type");
        // A segment runs from its start point to the next point.
        if (start < 0 || start > n - 2) Raise(__LINE__, "bad curve start index");
        m_curves.push_back({start, type, rec + 8});
    }
    // Sorting puts equal starts side by side for the duplicate check below, and puts a curve
    // directly behind the one whose end point it shares, which WriteCurves relies on to leave that
    // point out.
    std::stable_sort(m_curves.begin() + static_cast<std::ptrdiff_t>(first), m_curves.end(),
                     [](const CurveRecord& a, const CurveRecord& b) { return a.start < b.start; });
    for (std::size_t k = first; k < m_curves.size(); ++k) {
        const std::int32_t start = m_curves[k].start;
        if (k > first && start == m_curves[k - 1].start) Raise(__LINE__, "bad curve start index");
        m_skip[static_cast<std::size_t>(start)] = 1;
        m_skip[static_cast<std::size_t>(start) + 1] = 1;
        // Upper bound for one curve: 3 bits of type, up to 32 bits of start index, two raw points
        // of 128 bits each, and its data bytes. A curve sharing its start point needs 128 bits
        // less.
        m_curveBits += 3 + 32 + 256 + 8 * decore::CurveDataSize(m_curves[k].type);
    }
    // Room for the curve count, which Write sends as Var5: a 32-bit number takes at most 7 groups,
    // or 42 bits.
    m_curveBits += 64;
    m_rowCurves.push_back(static_cast<std::int32_t>(m_curves.size() - first));
}

// Writes the curves of one row: first all types, then for each curve its start index, raw end
// points and data. The row and first arguments are cursors into m_rowCurves and m_curves that
// advance here, so this must run exactly once, in row order, for each row flagged with curves.
void CdfGenLineCompressor::WriteCurves(CdfBitStream* out, const decore::shp_t& s, std::int32_t n, std::size_t& row,
                                       std::size_t& first) {
    const std::int32_t count = m_rowCurves[row++];
    for (std::int32_t k = 0; k < count; ++k) out->WriteBits(static_cast<std::uint32_t>(m_curves[first + k].type), 3);
    // The largest possible start is n - 2, so n = 10 needs 4 bits for starts up to 8. With n = 2
    // the only start is 0, and one bit is still spent. The curve flag is set only for n > 1, so
    // the difference cannot go negative.
    const unsigned b = static_cast<unsigned>(std::max(1, BitLength(static_cast<std::uint64_t>(n - 2))));
    const BYTE* pts = s.GetPoints();
    // No start equals -1, so the first curve sends both end points. With starts 1 and 2, the
    // second curve then sends only point 3.
    std::int32_t prevEnd = -1;
    for (std::int32_t k = 0; k < count; ++k) {
        const CurveRecord& c = m_curves[first + k];
        out->WriteBits(static_cast<std::uint32_t>(c.start), b);
        // A start that is the previous curve's end point travelled already.
        if (c.start == prevEnd)
            out->WriteBytes(pts + 16 * (c.start + 1), 16);
        else
            out->WriteBytes(pts + 16 * c.start, 32);
        out->WriteBytes(c.data, decore::CurveDataSize(c.type));
        prevEnd = c.start + 1;
    }
    first += static_cast<std::size_t>(count);
}

// Empties what an earlier column left behind; the later passes append to these lists and add to
// these totals, so stale entries would shift the cursors in Write.
void CdfGenLineCompressor::ResetAnalysis(std::size_t rows) {
    // -1 stands for a null row. ScanRows replaces it with the point count of each row that has a
    // shape, and CodeRows and Write pass over what stays negative.
    m_rowPoints.assign(rows, -1);
    m_codedPoints.assign(rows, 0);
    m_curves.clear();
    m_rowCurves.clear();
    m_curveBits = 0;
    m_hasCurves = m_hasMultipatch = false;
    m_partTypes.clear();
    m_extras.clear();
    m_flags.assign(rows, 0);
    m_partCounts.clear();
    m_pointCounts.clear();
    m_dx.clear();
    m_dy.clear();
    m_pairs.clear();
    m_boxes.clear();
    m_zs.clear();
    m_zNan.clear();
    m_ms.clear();
    m_idValues.clear();
    m_nullCount = m_emptyPoints = m_flagBits = 0;
    m_totalPoints = m_totalParts = 0;
    m_maxPoints = m_maxParts = 0;
    m_hasZ = m_hasM = m_hasId = m_hasNanZ = false;
}

// First pass over the rows: sets point counts, row flags and maxima, and collects the first
// non-empty point of each row, from which ChooseBase derives the base.
void CdfGenLineCompressor::ScanRows(bool v9, FirstPoints& f) {
    const std::size_t rows = m_rows.size();
    for (std::size_t i = 0; i < rows; ++i) {
        const decore::shp_t* s = m_rows[i];
        if (!s) {
            if (m_separated) Refuse("null rows", v9);
            m_flags[i] = kRowNull;
            ++m_nullCount;
            continue;
        }
        // A negative count becomes 0, an empty row, and so cannot be confused with the -1 of a
        // null row.
        const std::int32_t n = std::max(0, s->GetPointCount());
        const BYTE* pts = s->GetPoints();
        if (n > 0 && !pts) Raise(__LINE__, "bad shape buffer");
        const bool multipatch = s->GetGeneralType() == decore::kGeometryMultipatch;
        if (multipatch && m_separated) Refuse("Multipatch", v9);
        const bool curves = s->HasCurves() && s->GetCurveCount() > 0;
        if (curves && m_separated) Refuse("Curves", v9);
        m_rowPoints[i] = n;
        if (n == 0) {
            // V2 writes an empty row as one part of 0 points, while V9 gives it 0 parts; CodeRows
            // stores the counts accordingly.
            if (!v9) m_maxParts = std::max(m_maxParts, 1);
            continue;
        }
        m_totalPoints += n;
        m_maxPoints = std::max(m_maxPoints, n);
        m_maxParts = std::max(m_maxParts, std::max(1, s->GetPartCount()));
        // The loop ends at the first point with two real coordinates. NaN is the only value
        // unequal to itself, and one NaN coordinate makes the point empty; V9 goes on to the next
        // point, so a row of empty points adds nothing to the sums.
        for (std::int32_t k = 0; k < n; ++k) {
            const double x = decore::LoadDouble(pts + 16 * k), y = decore::LoadDouble(pts + 16 * k + 8);
            if (x != x || y != y) {
                if (m_separated) Refuse("empty points", v9);
                if (!v9) Raise(__LINE__, "empty points are not supported in V2 columns");
                continue;
            }
            if (!f.haveFirst) {
                f.haveFirst = true;
                f.firstX = x;
                f.firstY = y;
            }
            // V9 averages raw coordinates and quantizes the mean later, whereas V2 averages
            // unrounded grid positions. The two can round differently, so they are not
            // interchangeable.
            if (v9) {
                f.sumX += x;
                f.sumY += y;
            } else {
                f.sumX += (static_cast<long double>(x) - originX) / gridSize;
                f.sumY += (static_cast<long double>(y) - originY) / gridSize;
            }
            ++f.firsts;
            break;
        }
        // The attribute flags below are set for V9 only. V2 rows keep them clear, so the later
        // steps that test them do nothing there.
        if (!v9) continue;
        if (s->HasZ()) {
            if (m_separated) Refuse("Z's", v9);
            m_hasZ = true;
            m_flags[i] |= kRowHasZ;
        }
        if (s->HasM()) {
            if (m_separated) Refuse("M's", v9);
            m_hasM = true;
            m_flags[i] |= kRowHasM;
        }
        if (s->HasID()) {
            if (m_separated) Refuse("PointOid", v9);
            m_hasId = true;
            m_flags[i] |= kRowHasIds;
        }
        // A curve spans two points, so a row of a single point is not flagged.
        if (curves && n > 1) {
            m_hasCurves = true;
            m_flags[i] |= kRowHasCurves;
        }
        if (multipatch) {
            m_hasMultipatch = true;
            m_flags[i] |= kRowMultipatch;
        }
    }
}

// Chooses the grid point from which the deltas start: the mean of the rows' first points when each
// row restarts at the base, otherwise the first point found in the column. Without any non-empty
// point the base is 0, 0.
template <class Int>
void CdfGenLineCompressor::ChooseBase(bool v9, const FirstPoints& f, double sx) {
    if (m_firstPointBased) {
        m_baseX = m_baseY = 0;
        if (f.firsts) {
            if (v9) {
                m_baseX = QuantizeChecked<Int>(static_cast<double>(f.sumX / f.firsts), sx, originX, kFile);
                m_baseY = QuantizeChecked<Int>(static_cast<double>(f.sumY / f.firsts), sx, originY, kFile);
            } else {
                // The mean grid position, rounded half up.
                const long double mx = std::floor(f.sumX / f.firsts + 0.5L), my = std::floor(f.sumY / f.firsts + 0.5L);
                constexpr long double lim = static_cast<long double>(std::numeric_limits<Int>::max());
                // The negated form also catches a NaN mean. The strict bounds keep the casts
                // defined even where long double rounds the 64-bit maximum up to 2^63.
                if (!(mx > -lim && mx < lim && my > -lim && my < lim)) Raise(__LINE__, "coordinate outside the grid");
                m_baseX = static_cast<Int>(mx);
                m_baseY = static_cast<Int>(my);
            }
        }
    } else {
        m_baseX = f.haveFirst ? QuantizeChecked<Int>(f.firstX, sx, originX, kFile) : 0;
        m_baseY = f.haveFirst ? QuantizeChecked<Int>(f.firstY, sx, originY, kFile) : 0;
    }
}

// Second pass: turns each row into counts, attribute values and coordinate deltas, and counts the
// length classes of both axes in one histogram, since x and y share one code tree.
template <class Int>
void CdfGenLineCompressor::CodeRows(bool v9, double sx, double sz, std::uint32_t* hist) {
    // The last class, 255 or 127, marks empty points. Write computes the same number on its own,
    // so the two must change together.
    constexpr std::uint32_t kNullClass = (sizeof(Int) == 8 ? 256 : 128) - 1;
    const std::size_t rows = m_rows.size();
    std::vector<std::int32_t> counts;
    Int runX = static_cast<Int>(m_baseX), runY = static_cast<Int>(m_baseY);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int32_t n = m_rowPoints[i];
        if (n < 0) continue;
        const decore::shp_t& s = *m_rows[i];
        if (n == 0) {
            if (m_onePart) {
                m_pointCounts.push_back(0);
            } else if (v9) {
                m_partCounts.push_back(0);
            } else {
                m_partCounts.push_back(1);
                m_pointCounts.push_back(0);
            }
            // An empty row still takes four box values, because Write finds the box of row i at
            // index 4 * i.
            if (m_box) m_boxes.insert(m_boxes.end(), 4, 0);
            continue;
        }
        if (m_onePart) {
            m_pointCounts.push_back(n);
        } else {
            PartPointCounts(s, n, counts);
            m_partCounts.push_back(static_cast<std::int32_t>(counts.size()));
            m_pointCounts.insert(m_pointCounts.end(), counts.begin(), counts.end());
        }
        if (m_flags[i] & kRowHasZ) {
            const BYTE* z = s.GetZs();
            if (!z) Raise(__LINE__, "bad shape buffer");
            for (std::int32_t k = 0; k < n; ++k) {
                const double v = decore::LoadDouble(z + 8 * k);
                // A NaN Z is stored as 0 with its mark set. The marks grow with m_zs so that both
                // share one index, but they are handed on only if the column has at least one NaN.
                m_zNan.push_back(v != v);
                m_hasNanZ = m_hasNanZ || v != v;
                m_zs.push_back(v != v ? 0 : QuantizeChecked<std::int64_t>(v, sz, originZ, kFile));
            }
        }
        if (m_flags[i] & kRowHasM) {
            const BYTE* m = s.GetMs();
            if (!m) Raise(__LINE__, "bad shape buffer");
            for (std::int32_t k = 0; k < n; ++k) m_ms.push_back(decore::LoadDouble(m + 8 * k));
        }
        if (m_flags[i] & kRowHasIds) {
            const BYTE* id = s.GetIDs();
            if (!id) Raise(__LINE__, "bad shape buffer");
            for (std::int32_t k = 0; k < n; ++k) m_idValues.push_back(decore::LoadInt32(id + 4 * k));
        }
        // Restarting at the base makes the row independent of its predecessors. Otherwise the
        // running position carries over from the last coded point of the previous rows.
        if (m_firstPointBased) {
            runX = static_cast<Int>(m_baseX);
            runY = static_cast<Int>(m_baseY);
        }
        const BYTE* pts = s.GetPoints();
        // Has to come before CollectCurves, which sets marks by point index; it also clears those
        // of the previous row.
        m_skip.assign(static_cast<std::size_t>(n), 0);
        const std::size_t codedBefore = m_pairs.size();
        if (m_flags[i] & kRowHasCurves) CollectCurves(s, n);
        if (m_flags[i] & kRowMultipatch) {
            // Part types (0 for a part the shape does not type) and the extras.
            const std::size_t parts = m_onePart ? 1 : static_cast<std::size_t>(m_partCounts.back());
            const BYTE* types = s.GetPartTypes();
            const std::int32_t typed = types ? s.GetPartCount() : 0;
            for (std::size_t k = 0; k < parts; ++k)
                m_partTypes.push_back(static_cast<std::int32_t>(k) < typed ? decore::LoadInt32(types + 4 * k) : 0);
            const std::uint32_t extra = decore::IsBasicType(s.GetType()) ? 0 : s.GetMultipatchExtraSize();
            const BYTE* at = extra ? s.GetMultipatchExtra() : nullptr;
            if (extra && !at) Raise(__LINE__, "bad shape buffer");
            m_extras.push_back({at, extra});
            // Room for the size word and the extra bytes, although the total is named after the
            // curves.
            m_curveBits += 32 + 8 * std::uint64_t{extra};
        }
        Int minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool any = false;
        for (std::int32_t k = 0; k < n; ++k) {
            if (m_skip[static_cast<std::size_t>(k)]) continue;  // a curve endpoint: raw
            const double x = decore::LoadDouble(pts + 16 * k), y = decore::LoadDouble(pts + 16 * k + 8);
            if (x != x || y != y) {
                // Also the empty points behind a row's first point.
                if (m_separated) Refuse("empty points", v9);
                if (!v9) Raise(__LINE__, "empty points are not supported in V2 columns");
                // The running position stays where it is, so the next real point is coded relative
                // to the last real one. The two zero deltas are never written; they keep m_dx and
                // m_dy in step with m_pairs.
                ++m_emptyPoints;
                ++hist[kNullClass];
                m_pairs.push_back(kNullClass << 16 | kNullClass);
                m_dx.push_back(0);
                m_dy.push_back(0);
                continue;
            }
            const Int gx = QuantizeChecked<Int>(x, sx, originX, kFile);
            const Int gy = QuantizeChecked<Int>(y, sx, originY, kFile);
            // Deltas chain from point to point: from a running x of 100, the grid values 103 and
            // 101 give 3 and -2.
            const Int dx = GridSub(gx, runX), dy = GridSub(gy, runY);
            const std::uint32_t cx = NumLenClass(dx), cy = NumLenClass(dy);
            ++hist[cx];
            ++hist[cy];
            // The x class sits in the upper 16 bits and the y class in the lower: classes 5 and 9
            // are stored as 0x50009, and Write splits them again.
            m_pairs.push_back(cx << 16 | cy);
            m_dx.push_back(dx);
            m_dy.push_back(dy);
            runX = gx;
            runY = gy;
            // Until a point has been coded the zeros in the box are placeholders, so the first one
            // sets all four sides; comparing with them would pull every box to the origin.
            if (!any || gx < minX) minX = gx;
            if (!any || gy < minY) minY = gy;
            if (!any || gx > maxX) maxX = gx;
            if (!any || gy > maxY) maxY = gy;
            any = true;
        }
        // Curve end points were left out of m_pairs, so this can be less than n; Write needs it to
        // know how many pairs belong to the row.
        m_codedPoints[i] = m_pairs.size() - codedBefore;
        if (m_box) {
            m_boxes.push_back(minX);
            m_boxes.push_back(minY);
            m_boxes.push_back(maxX);
            m_boxes.push_back(maxY);
        }
    }
}

// Adds up the bits that Run reserves, and also builds the tree and analyses the count and
// attribute coders that Write uses afterwards. It is therefore a required step before writing, not
// just an estimate.
void CdfGenLineCompressor::EstimateSizes(bool v9, const std::uint32_t* hist, int classes) {
    const std::size_t rows = m_rows.size();
    for (std::int32_t c : m_partCounts) m_totalParts += c;

    m_dataBits = m_tree.Build(hist, classes) + HistogramPayloadBits(hist, classes);
    m_dataBits += m_tree.EstimateSize(v9);
    // Empty points are counted once but written twice.
    m_dataBits += std::uint64_t(m_emptyPoints) * 48;
    // Separated rows are read one by one: their counts never depend on the
    // previous row (base form only).
    m_partCoder.allowDelta = v9 && !m_separated;
    m_pointCoder.allowDelta = v9 && !m_separated;
    if (!m_onePart) {
        m_partCoder.AnalyzeArray(m_partCounts.data(), static_cast<int>(m_partCounts.size()));
        m_dataBits += m_partCoder.EstimatedBits(v9) + 96;
    }
    m_pointCoder.AnalyzeArray(m_pointCounts.data(), static_cast<int>(m_pointCounts.size()));
    m_dataBits += m_pointCoder.EstimatedBits(v9) + 96;

    m_extraBits = 0;
    // V2 has no attribute sections; beyond the coordinates and counts it needs one null bit per
    // row, and only if the column has nulls.
    if (!v9) {
        if (m_nullCount) m_extraBits += rows;
        return;
    }
    if (m_hasZ) {
        m_z.AnalyzeZ(m_zs.data(), m_hasNanZ ? m_zNan.data() : nullptr, static_cast<int>(m_zs.size()));
        m_extraBits += m_z.ZBits();
    }
    if (m_hasM) {
        m_m.precision = precision;
        m_extraBits += m_m.Analyze(m_ms.data(), nullptr, static_cast<int>(m_ms.size()));
    }
    if (m_hasId) {
        m_ids.AnalyzeArray(m_idValues.data(), static_cast<int>(m_idValues.size()));
        m_extraBits += m_ids.EstimatedBits(true) + 96;
    }
    if (m_hasMultipatch) {
        m_partTypeCoder.AnalyzeArray(m_partTypes.data(), static_cast<int>(m_partTypes.size()));
        m_extraBits += m_partTypeCoder.EstimatedBits(true) + 96;
    }
    m_extraBits += m_curveBits;
    const bool present[6] = {m_nullCount > 0, m_hasZ, m_hasM, m_hasId, m_hasCurves, m_hasMultipatch};
    m_extraBits += AnalyzeFlagBits(m_flags, present, 6, m_bitArray, m_bits, m_flagBits);
}

template <class Int>
void CdfGenLineCompressor::Analyze(bool v9) {
    constexpr int kClasses = sizeof(Int) == 8 ? 256 : 128;
    ResetAnalysis(m_rows.size());
    const double sx = GridScale(gridSize, "no gridSize", kFile);
    // First pass: statistics and the first points of the base point.
    FirstPoints first;
    ScanRows(v9, first);
    // Also true for a column of 0 rows, since 0 equals 0. No base, tree or coder is prepared then,
    // so Run must take its short path and not call Write.
    m_allNull = m_nullCount == static_cast<int>(m_rows.size());
    if (m_allNull) return;
    // A missing Z grid size matters only when some row really has Z.
    const double sz = m_hasZ ? GridScale(gridSizeZ, "no gridSizeZ", kFile) : 0.0;
    m_onePart = m_maxParts < 2;
    ChooseBase<Int>(v9, first, sx);
    // Second pass: count lists, coordinate classes, Z, M and ids.
    std::uint32_t hist[kClasses] = {};
    CodeRows<Int>(v9, sx, sz, hist);
    EstimateSizes(v9, hist, kClasses);
}

// Writes the column from the analysed lists. The order of the calls is the stream layout: flags,
// base, totals and coder headers, then the rows, then the Z, M and id sections.
template <class Int>
void CdfGenLineCompressor::Write(bool v9) {
    constexpr std::uint32_t kNullClass = sizeof(Int) == 8 ? 255 : 127;
    CdfBitStream* out = m_out;
    const std::size_t rows = m_rows.size();
    // A table entry is a 4-byte offset, plus four box values of 4 or 8 bytes. Three rows with
    // narrow boxes take 4 + 3 * 20 = 64 bytes, the leading 4 being the row count.
    const int entry = m_box ? (m_wide ? 36 : 20) : 4;
    int tablePos = 0;
    if (m_separated) {
        out->AlignByte();
        tablePos = out->GetBytePosition();
        // Row offsets are known only once the rows are written, so the table is left as zeros here
        // and filled by WriteAt near the end.
        out->WriteZeroBytes(static_cast<unsigned>(4 + entry * static_cast<std::int64_t>(rows)));
    }
    out->WriteBit(m_nullCount ? 1 : 0);
    if (m_nullCount) out->WriteBit(0);
    if (v9) {
        out->WriteBit(m_hasZ);
        if (m_hasZ) out->WriteBit(0);  // zRleFlag
        out->WriteBit(m_hasM);
        out->WriteBit(m_hasId);
        out->WriteBit(m_hasCurves);
        if (m_hasCurves) out->WriteVar5(3);  // curve type width
        out->WriteBit(m_hasMultipatch);
    }
    out->WriteBit(0);  // firstPrevFlag
    out->WriteBit(m_firstPointBased);
    out->WriteBit(m_onePart);
    WriteGrid(out, m_baseX, m_wide);
    WriteGrid(out, m_baseY, m_wide);
    out->WriteVar5(static_cast<std::uint32_t>(m_totalPoints));
    if (!v9) out->WriteVar5(static_cast<std::uint32_t>(m_maxPoints));
    if (!m_onePart) {
        out->WriteVar5(static_cast<std::uint32_t>(m_totalParts));
        if (!v9) out->WriteVar5(static_cast<std::uint32_t>(m_maxParts));
    }
    if (v9 && m_flagBits) m_bits.WriteHeader(out);
    WriteCoordHeader(out, v9, v9 && m_emptyPoints ? m_tree.IndexOf(kNullClass) : -1);
    m_tree.WriteTree(out, v9);
    if (!m_onePart) {
        m_partCoder.SetStream(out);
        m_partCoder.WriteNumLenHeader(v9);
    }
    m_pointCoder.SetStream(out);
    m_pointCoder.WriteNumLenHeader(v9);
    const CShapeSections sections{m_z, m_zs, m_hasNanZ ? m_zNan.data() : nullptr, m_m, m_ids, m_idValues, m_hasZ, m_hasM, m_hasId};
    if (v9) sections.WriteHeaders(out, m_hasMultipatch ? &m_partTypeCoder : nullptr);
    std::uint16_t headerSum = 0;
    if (v9) {
        // Closes the header part; the sum taken after the rows starts from this mark, so nothing
        // of the header may be written below.
        headerSum = out->AlignAndSum();
        if (m_flagBits) m_bits.WriteBody(out);
    }

    const std::uint32_t* codes = m_tree.GetCodeTable();
    const std::uint32_t nullCode = codes[kNullClass];
    // Only V2 sends nulls as a bit in front of each row; V9 carries them in the row flags.
    const bool nullBits = !v9 && m_nullCount;
    m_partCoder.ResetPrevious();
    m_pointCoder.ResetPrevious();
    std::vector<std::uint8_t> table;
    if (m_separated) PutLE(table, rows, 4);
    // Cursors into the flat lists: part counts, point counts, coordinate pairs, curve counts,
    // curves, part types and multipatch extras. They run across rows and are never reset.
    std::size_t pc = 0, ptc = 0, q = 0, cr = 0, curveAt = 0, pt = 0, ex = 0;
    m_partTypeCoder.ResetPrevious();
    for (std::size_t i = 0; i < rows; ++i) {
        if (m_separated) {
            // Each separated row starts on a byte boundary, because its table entry can only hold
            // a byte position.
            out->AlignByte();
            PutLE(table, static_cast<std::uint32_t>(out->GetBytePosition()), 4);
            if (m_box)
                for (int k = 0; k < 4; ++k) PutLE(table, static_cast<std::uint64_t>(m_boxes[4 * i + k]), m_wide ? 8 : 4);
        }
        const std::int32_t n = m_rowPoints[i];
        if (n < 0) {
            if (nullBits) out->WriteBit(1);
            continue;
        }
        if (nullBits) out->WriteBit(0);
        std::int32_t parts = 1;
        if (!m_onePart) {
            // 0 for an empty V9 row in a column with parts; the loops over parts below then write
            // nothing, matching the missing entry in m_pointCounts.
            parts = m_partCounts[pc];
            m_partCoder.WriteValue(parts, static_cast<int>(pc));
            ++pc;
        }
        const bool multipatch = (m_flags[i] & kRowMultipatch) != 0;
        if (multipatch) {
            for (std::int32_t k = 0; k < parts; ++k, ++pt) m_partTypeCoder.WriteValue(m_partTypes[pt], static_cast<int>(pt));
            // The size goes out ahead of the point counts, but the extra bytes follow only after
            // the curve count, so ex may not advance until then.
            out->WriteWord(m_extras[ex].size);
        }
        if (m_onePart || parts > 0) {
            for (std::int32_t k = 0; k < parts; ++k, ++ptc) m_pointCoder.WriteValue(m_pointCounts[ptc], static_cast<int>(ptc));
        }
        if (m_flags[i] & kRowHasCurves) out->WriteVar5(static_cast<std::uint32_t>(m_rowCurves[cr]));
        if (multipatch) {
            out->WriteBytes(m_extras[ex].data, m_extras[ex].size);
            ++ex;
        }
        if (m_flags[i] & kRowHasCurves) WriteCurves(out, *m_rows[i], n, cr, curveAt);
        const std::size_t coded = m_codedPoints[i];
        for (std::size_t k = 0; k < coded; ++k, ++q) {
            const std::uint32_t pair = m_pairs[q];
            if (pair == (kNullClass << 16 | kNullClass)) {
                PutCode(out, nullCode);
                PutCode(out, nullCode);
                continue;
            }
            PutCodedNumber(out, codes, static_cast<Int>(m_dx[q]), pair >> 16);
            PutCodedNumber(out, codes, static_cast<Int>(m_dy[q]), pair & 0xFFFFu);
        }
    }
    if (v9) sections.Write(out);
    if (m_separated) out->WriteAt(tablePos, table.data(), static_cast<int>(table.size()));
    if (v9) {
        const std::uint16_t bodySum = out->AlignAndSum();
        // The table was still zero when the first sum was taken: its bytes
        // are added now (byte sums like every other sum of the stream).
        std::uint32_t sum = headerSum;
        for (std::uint8_t b : table) sum += b;
        // The total wraps at 16 bits: a header sum of 65530 and table bytes adding up to 10 are
        // stored as 4.
        out->WriteHeader(static_cast<std::uint16_t>(sum), bodySum);
    }
    out->Finish();
}

// The stream is reserved only after the analysis, which supplies the sizes, and before any write,
// because Reserve drops old contents.
template <class Int>
void CdfGenLineCompressor::Run(bool v9) {
    Analyze<Int>(v9);
    CdfBitStream* out = m_out;
    const std::uint64_t rows = m_rows.size();
    if (m_allNull) {
        // Only a column of 0 rows reaches here in the separated kinds (their
        // nulls are refused): it keeps its offset table {0}.
        out->Reserve(20);
        out->AlignByte();
        if (m_separated) out->WriteZeroBytes(4);
        // Both bits are set: nulls exist, and there is nothing else. In a column that mixes nulls
        // and shapes, Write sends 0 as the second bit.
        out->WriteBits(3, 2);
        if (v9) {
            // Taken in a statement of its own so that it runs before the second call, which then
            // covers no bytes and gives the sum of an empty body.
            const std::uint16_t a = out->AlignAndSum();
            out->WriteHeader(a, out->AlignAndSum());
        }
        out->Finish();
        return;
    }
    // Each separated row is allowed its table entry plus one byte for alignment, hence 5, 21 and
    // 37 for entries of 4, 20 and 36 bytes. With 100 rows and narrow boxes the spare is 64 + 44 +
    // 2100 = 2208 bytes.
    const std::uint64_t spare = 64 + (m_separated ? 44 + rows * (m_box ? (m_wide ? 37 : 21) : 5) : 20);
    out->Reserve(ReserveFor(m_dataBits + m_extraBits, spare));
    Write<Int>(v9);
}

void CdfGenLineCompressor::Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) {
    if (m_wide && !newFormat) Raise(__LINE__, "Line64Compressor in V2 does not supported");
    m_out = out;
    // Matches the constant 0 that Write sends for this flag.
    firstPrevFlag = false;
    // Separated rows are read one by one, so none may depend on the last point of the row before
    // it. This overrides the setting made by the caller and stays in force after the call.
    if (m_separated) firstPointBasedOnFlag = true;
    m_firstPointBased = firstPointBasedOnFlag;
    // Stays in scope until Run has returned, because Write reads curve points from the shapes in
    // m_rows again.
    const CollectedShapes collected(m_store, m_rows);
    CollectShapes(values, m_store, m_rows);
    if (m_wide)
        Run<std::int64_t>(newFormat);
    else
        Run<std::int32_t>(newFormat);
}

}  // namespace kvodb_utils
