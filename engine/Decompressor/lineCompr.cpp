// Decoders of the line kinds (layout: Compressor/lineCompr.h).
#include "engine/Decompressor/lineCompr.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/Compressor/ShapeRowFlags.h"
#include "engine/Decompressor/ColumnDecoders.h"
#include "engine/Decompressor/bitCompr.h"
#include "engine/Decompressor/dblCompr.h"
#include "engine/Decompressor/refDecompressor.h"
#include "engine/Decompressor/shapeParts.h"

namespace kvodb_utils {

namespace {

// Turns stored line, polygon and multipoint columns back into shapes. CLineReader holds the header
// state and the row reader, and CLineDecoder drives it over a whole column: header, per-row flag
// bits, rows in stored order, a check of the totals, then the Z, M and id values.
// DecodeSeparatedRow uses the same reader to jump to one row by its offset. Rows share the running
// point and the counts of points and parts seen, so BeginRows must run after the header and before
// the first ReadRow. Coordinates are stored as differences that are added to the running point.
constexpr const char* kFile = "Decompressor\\Line";
// Reader limits of one column: points and parts (a point may take no bits).
constexpr std::uint64_t kMaxPoints = std::uint64_t{1} << 24;
// Cap on the row count of a separated column, tested before the offset list is sized from it.
constexpr std::uint32_t kMaxRows = 0x7FFFFFF;

[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }

std::uint32_t GeometryKindOf(std::int32_t preset) {
    return preset == decore::kGeometryPolygon || preset == decore::kGeometryMultipoint ? static_cast<std::uint32_t>(preset)
                                                                                    : decore::kGeometryPolyline;
}

// Header state and the row reader shared by the sequential decoder and the
// single-row reader of separated columns.
class CLineReader {
public:
    CLineReader(bool separated, bool box, bool wide) : m_separated(separated), m_box(box), m_wideKind(wide) {}

    // Reads the header; true when every row is null.
    bool ReadHeader(CBitReader& r, bool v9) {
        m_v9 = v9;
        // The 64-bit kinds are accepted with the V9 layout alone; under V2 the header is refused
        // before anything is read.
        if (m_wideKind && !v9) Raise(__LINE__, "int64Flag in Line decompressor (vers V2)");
        m_wide = m_wideKind;
        m_offsets.clear();
        if (m_separated) {
            const std::uint32_t n = r.ReadBits(32);
            // Each row takes 4 bytes of offset, plus 16 or 32 bytes of box when there is one. Ten
            // rows with narrow boxes need 10 * 20 * 8 = 1600 bits. The test comes before the
            // resize, so a damaged count cannot ask for memory that the data could not back.
            if (n > kMaxRows || std::uint64_t(n) * (m_box ? (m_wide ? 36 : 20) : 4) * 8 > r.Remaining()) Raise(__LINE__, "bad row count");
            m_offsets.resize(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                m_offsets[i] = r.ReadBits(32);
                // The box, four numbers of 32 or 64 bits, is stepped over and not kept.
                if (m_box) r.Skip(m_wide ? 256 : 128);
            }
        }
        // The second bit exists only when the first is set. If it says that all rows are null, the
        // header ends here and the coders below are not read, so the caller must not go on to read
        // rows.
        m_nullFlag = r.ReadBit() != 0;
        if (m_nullFlag) {
            const bool allNull = r.ReadBit() != 0;
            if (allNull) return true;
            if (m_separated) Raise(__LINE__, "nullLineFlag in sepLine decompressor");
        }
        // V2 and separated headers do not set these flags, so they are cleared here rather than
        // kept from an earlier header.
        m_zFlag = m_mFlag = m_idFlag = m_curveFlag = m_multipatchFlag = false;
        if (v9) {
            if (m_separated) {
                // The flags stay false for a separated column: its rows are read as plain points
                // without Z, M, ids, curves or part types.
                r.Skip(5);
            } else {
                m_zFlag = r.ReadBit() != 0;
                if (m_zFlag && r.ReadBit()) Raise(__LINE__, "zRleFlag currently not supported");
                m_mFlag = r.ReadBit() != 0;
                m_idFlag = r.ReadBit() != 0;
                m_curveFlag = r.ReadBit() != 0;
                if (m_curveFlag) {
                    // This width is later passed to ReadBits for each curve type, which is why it
                    // is bounded here.
                    m_curveWidth = r.ReadVar5();
                    if (m_curveWidth == 0 || m_curveWidth > 31) Raise(__LINE__, "bad curve type width");
                }
                m_multipatchFlag = r.ReadBit() != 0;
            }
        }
        m_firstPrev = r.ReadBit() != 0;
        m_firstBased = r.ReadBit() != 0;
        // A separated row must decode without its neighbours. It may neither start from the
        // previous row's last point nor carry the running point over, so both flags are held to
        // the one setting that allows this.
        if (m_separated && m_firstPrev) Raise(__LINE__, "firstPrevFlag in sepLine decompressor is not supported");
        if (m_separated && !m_firstBased) Raise(__LINE__, "\"firstPointBasedOnFlag=false\" in sepLine decompressor is not supported");
        m_onePart = r.ReadBit() != 0;
        // A narrow base is widened with zero bits. Sums run in 64 bits and are cut to the low 32
        // bits when stored, so the missing sign does no harm.
        m_baseX = m_wide ? r.ReadBits64(64) : r.ReadBits(32);
        m_baseY = m_wide ? r.ReadBits64(64) : r.ReadBits(32);
        m_totalPoints = r.ReadVar5();
        if (!v9) r.ReadVar5();  // largest point count
        m_totalParts = 0;
        if (!m_onePart) {
            m_totalParts = r.ReadVar5();
            if (!v9) r.ReadVar5();  // largest part count
        }
        // Row totals are held below these two numbers, which keeps a row's point count within
        // int32 and its point bytes within 16 * 2^24 = 2^28.
        if (m_totalPoints > kMaxPoints || m_totalParts > kMaxPoints) Raise(__LINE__, "bad point count");
        // Number of flag bits per row in V9: with null and Z set it is 2. It is 0 in V2 even when
        // there are nulls; there the row loop asks ReadRowFlags for them through v2Nulls.
        m_flagBits = v9 ? int(m_nullFlag) + int(m_zFlag) + int(m_mFlag) + int(m_idFlag) + int(m_curveFlag) + int(m_multipatchFlag) : 0;
        if (m_flagBits) m_bits.ReadHeader(r);
        static const CCoordHeaderTexts lineTexts{"repBit in Line decompressor", nullptr, "multFlag in Line decompressor"};
        static const CCoordHeaderTexts sepTexts{"repBit in sepLine decompressor", "nullFlag in sepLine decompressor",
                                                "multFlag in sepLine decompressor"};
        const std::int64_t nullLeaf = ReadCoordHeader(r, v9, m_wide, m_tree, m_separated ? sepTexts : lineTexts, kFile);
        // Prepare needs the tree that ReadCoordHeader has just filled, and m_fast is taken from
        // the prepared numbers. Keep these three steps in this order for each header.
        m_numbers.Prepare(m_tree, m_wide, nullLeaf, false, kFile);
        m_fast = m_numbers.Fast();
        // The coder headers follow each other in the stream, each present only when its flag is
        // set, so this order is part of the format. Note that part types come before ids, although
        // the id flag is stored before the multipatch flag.
        if (!m_onePart) m_partCoder.ReadHeader(r, v9, false);
        m_pointCoder.ReadHeader(r, v9, false);
        if (m_zFlag) m_z.ReadHeader(r, true, kFile);
        if (m_mFlag) m_m.ReadHeader(r, kFile);
        if (m_multipatchFlag) m_partTypes.ReadHeader(r, true, false);
        if (m_idFlag) m_ids.ReadHeader(r, true, false);
        return false;
    }

    bool NullFlag() const { return m_nullFlag; }
    int FlagBits() const { return m_flagBits; }
    const std::vector<std::uint32_t>& Offsets() const { return m_offsets; }

    // Must run once before the first ReadRow, also when a single row is read. The Z, M and id
    // readers are not reset here, since ReadSections does it when their data is reached.
    void BeginRows() {
        m_partTypes.ResetPrevious();
        m_partCoder.ResetPrevious();
        m_pointCoder.ResetPrevious();
        m_runX = m_baseX;
        m_runY = m_baseY;
        m_pointsSeen = 0;
        m_partsSeen = 0;
    }

    // The counts and points of one non-null row into a shape whose memory
    // comes from alloc(size, zeroed): zeroed memory, or with zeroed false
    // memory that the row clears itself but for the point slots it writes.
    // flags: the row's Z (2), M (4) and id (8) flags.
    template <class Alloc>
    // sec receives the shape's layout.
    void ReadRow(CBitReader& r, std::uint32_t kind, std::uint8_t flags, Alloc&& alloc, decore::shp_t& out, std::int32_t& points,
                 decore::ShapeSections& sec) {
        std::uint32_t parts = 1;
        if (!m_onePart) {
            parts = m_partCoder.Next(r);
            // V2 counts at least one part per row. In V9 a part count of 0 stands: no point counts
            // follow and the row has no points.
            if (!m_v9 && parts == 0) parts = 1;
        }
        // Parts seen never exceed the total, so the subtraction cannot wrap. With 10 parts in all
        // and 8 seen, a row of 3 raises.
        if (parts > m_totalParts - m_partsSeen && !m_onePart) Raise(__LINE__, "corrupted part counts");
        m_partsSeen += m_onePart ? 0 : parts;
        const bool multipatch = (flags & kRowMultipatch) != 0;
        std::uint32_t extraSize = 0;
        m_rowTypes.clear();
        if (multipatch) {
            for (std::uint32_t k = 0; k < parts; ++k) m_rowTypes.push_back(m_partTypes.Next(r));
            extraSize = r.ReadBits(32);
            // The size is read here but the bytes come later, after the point counts and the curve
            // count. It is tested against what is left before a buffer of that size is made.
            if (std::uint64_t{extraSize} * 8 > r.Remaining()) Raise(__LINE__, "corrupted multipatch extras");
        }
        m_counts.clear();
        std::uint64_t n = 0;
        for (std::uint32_t k = 0; k < parts; ++k) {
            const std::uint32_t c = m_pointCoder.Next(r);
            n += c;
            // Tested after each part, so the sum stays small and bad counts stop early. With 100
            // points in all and 90 seen, parts of 6 and 5 points raise at the second.
            if (n > m_totalPoints - m_pointsSeen) Raise(__LINE__, "corrupted point counts");
            m_counts.push_back(c);
            if (m_v9 && k == 0 && c == 0) break;  // a row without points
        }
        m_pointsSeen += n;
        const auto np = static_cast<std::int32_t>(n);
        std::uint32_t curves = 0;
        if ((flags & kRowHasCurves) && np > 0) {
            curves = r.ReadVar5();
            // A curve spans two neighbouring points, so np points have room for np - 1 curves:
            // five points allow up to four.
            if (np < 2 || curves > static_cast<std::uint32_t>(np - 1)) Raise(__LINE__, "corrupted curve count");
        }
        // Kept aside because the place for the extras in the shape is not known until the shape is
        // laid out and its curve records are written.
        if (multipatch) {
            m_extras.resize(extraSize);
            for (std::uint32_t k = 0; k < extraSize; ++k) m_extras[k] = static_cast<BYTE>(r.ReadBits(8));
        }
        // Taken from the counts read, not from the stored part count: a V9 row that stopped at its
        // first zero count keeps one part. Multipoints have no part list.
        std::uint32_t shapeParts = kind == decore::kGeometryMultipoint ? 0u : static_cast<std::uint32_t>(m_counts.size());
        std::uint32_t type;
        if (multipatch) {
            // A multipatch without extras, curves and ids keeps the basic type word.
            shapeParts = static_cast<std::uint32_t>(m_counts.size());
            const bool general = extraSize || curves || (flags & kRowHasIds);
            type = decore::shp_t::MakeGeneralType(general ? std::uint32_t{decore::kGeometryMultipatch} : 32u, true, flags & kRowHasM, curves > 0, flags & kRowHasIds);
        } else {
            type = decore::shp_t::MakeGeneralType(kind, flags & kRowHasZ, flags & kRowHasM, curves > 0, flags & kRowHasIds);
        }
        const auto c = static_cast<std::int32_t>(curves);
        const std::uint32_t size = decore::shp_t::GetBufferSize(type, np, static_cast<std::int32_t>(shapeParts), c, extraSize);
        // Without curves and multipatch extras every point slot is written
        // below (or cleared when the row turns out damaged).
        const bool fillsPoints = np > 0 && !curves && !multipatch;
        BYTE* const mem = alloc(size, !fillsPoints);
        // Writes the header so that GetSections can tell where each section lies. On uncleared
        // memory this header is wiped below, once the offsets are known.
        out.Attach(mem, static_cast<std::int32_t>(size), type, np, static_cast<std::int32_t>(shapeParts), c);
        sec = out.GetSections();
        const std::size_t pointBytes = 16 * std::size_t(np);
        if (fillsPoints) {
            // Also guards the clearing below, where size - sec.points - pointBytes would wrap if
            // the points did not fit. The whole block is cleared before raising, as it came
            // uncleared.
            if (!sec.points || sec.points + pointBytes > size) {
                std::memset(mem, 0, size);
                Raise(__LINE__, "corrupted point counts");
            }
            // Clear around the point slots, then lay the header out again.
            std::memset(mem, 0, sec.points);
            std::memset(mem + sec.points + pointBytes, 0, size - sec.points - pointBytes);
            out.Attach(mem, static_cast<std::int32_t>(size), type, np, static_cast<std::int32_t>(shapeParts), c);
        }
        if (multipatch && sec.partTypes) {
            BYTE* types = mem + sec.partTypes;
            // Both bounds are needed: after a zero first count there may be more types than parts.
            for (std::uint32_t k = 0; k < shapeParts && k < m_rowTypes.size(); ++k) decore::StoreUInt32(types + 4 * k, m_rowTypes[k]);
        }
        if (shapeParts && sec.parts) {
            BYTE* starts = mem + sec.parts;
            std::uint32_t at = 0;
            for (std::uint32_t k = 0; k < shapeParts; ++k) {
                decore::StoreUInt32(starts + 4 * k, at);
                // A part's start is the sum of the counts before it: counts 4, 3, 5 give starts 0,
                // 4, 7.
                at += m_counts[k];
            }
        }
        points = np;
        // Each row starts again from the base point. Without this flag the running point carries
        // on from the row before, and rows must be read in order.
        if (m_firstBased) {
            m_runX = m_baseX;
            m_runY = m_baseY;
        }
        if (np == 0) {
            // V2 stores the start bit even for a row without points. It must be consumed or the
            // next row would be read one bit off.
            if (m_firstPrev && !m_v9) r.ReadBit();
            return;
        }
        BYTE* pts = mem + sec.points;
        if (!sec.points) Raise(__LINE__, "corrupted point counts");
        if (curves) {
            // Sized before ReadCurves, which marks the curve endpoints in it. The curve data
            // precedes the point differences in the stream.
            m_skip.assign(std::size_t(np), 0);
            ReadCurves(r, out, np, curves);
        }
        if (multipatch && extraSize) {
            // Behind the curve section: copied once the curve records are in.
            BYTE* extra = out.GetMultipatchExtra();
            // The extras are not written yet: the room is what the buffer
            // holds behind their start (walking them would read nothing).
            const std::size_t room =
                extra ? out.GetSize() - static_cast<std::size_t>(extra - std::as_const(out).GetData()) : 0;
            if (!extra || room < extraSize) Raise(__LINE__, "corrupted multipatch extras");
            std::memcpy(extra, m_extras.data(), extraSize);
            out.UpdateMultipatchFlags();
            sec = out.GetSections();  // the type word took the extras' flags
        }
        std::int32_t k = 0;
        try {
            // A set bit means that the first point equals the running point. It is stored as it is
            // and takes no codes.
            if (m_firstPrev && r.ReadBit()) {
                StorePoint(pts, m_runX, m_runY);
                k = 1;
            }
            if (curves) {
                for (; k < np; ++k) {
                    if (m_skip[std::size_t(k)]) continue;  // a curve endpoint: raw
                    // Read one at a time, since endpoints lie between the coded points. Endpoints
                    // do not move the running point, so the next difference counts from the last
                    // coded point before the curve.
                    ReadPoints(r, pts, k, k + 1, true);
                }
            } else {
                // The points that fit in what is left at the longest code run
                // unchecked; the rest check each number.
                const std::uint64_t safe = std::min<std::uint64_t>(std::uint64_t(np - k), r.SafeSteps(2 * m_numbers.MaxBits()));
                const auto end = static_cast<std::int32_t>(k + safe);
                ReadPoints(r, pts, k, end, false);
                ReadPoints(r, pts, end, np, true);
            }
        } catch (...) {
            // The row's memory came uncleared, so on a fault all its point slots are zeroed, those
            // already decoded included. Rows with curves or part types got cleared memory and need
            // nothing here.
            if (fillsPoints) std::memset(pts, 0, pointBytes);  // no slot left unwritten
            throw;
        }
    }

    // The Z, M and id sections for the rows whose flags say so.
    void ReadSections(CBitReader& r, std::vector<decore::shp_t>& shapes, const std::vector<decore::ShapeSections>& sections,
                      const std::vector<std::uint8_t>& rowFlags, const std::vector<std::int32_t>& rowPoints) {
        const std::size_t rows = shapes.size();
        if (m_zFlag) {
            // The Z values of all rows lie together behind the last row, so the reader is reset
            // once for the column, not per row. M values and ids are laid out the same way.
            m_z.ResetPrevious();
            for (std::size_t i = 0; i < rows; ++i) {
                // Null rows have flags 0 and a point count of -1, so they are passed over here
                // along with rows that have no points.
                if (!(rowFlags[i] & kRowHasZ) || rowPoints[i] <= 0) continue;
                if (!sections[i].zs) Raise(__LINE__, "corrupted z values");
                BYTE* z = shapes[i].GetWritableData() + sections[i].zs;
                for (std::int32_t k = 0; k < rowPoints[i]; ++k) {
                    bool isNull;
                    const std::uint64_t v = m_z.Next(r, isNull);
                    // A stored Z is a signed whole number, cast to double without scaling; a null
                    // becomes EmptyValue.
                    decore::StoreDouble(z + 8 * std::size_t(k), isNull ? decore::EmptyValue : static_cast<double>(static_cast<std::int64_t>(v)));
                }
            }
        }
        if (m_mFlag) {
            m_m.Reset();
            for (std::size_t i = 0; i < rows; ++i) {
                if (!(rowFlags[i] & kRowHasM) || rowPoints[i] <= 0) continue;
                if (!sections[i].ms) Raise(__LINE__, "corrupted m values");
                BYTE* m = shapes[i].GetWritableData() + sections[i].ms;
                for (std::int32_t k = 0; k < rowPoints[i]; ++k) {
                    bool isNull;
                    decore::StoreDouble(m + 8 * std::size_t(k), m_m.Next(r, isNull));
                }
            }
        }
        if (m_idFlag) {
            m_ids.ResetPrevious();
            for (std::size_t i = 0; i < rows; ++i) {
                if (!(rowFlags[i] & kRowHasIds) || rowPoints[i] <= 0) continue;
                BYTE* id = shapes[i].GetIDs();
                for (std::int32_t k = 0; k < rowPoints[i]; ++k) decore::StoreUInt32(id + 4 * std::size_t(k), m_ids.Next(r));
            }
        }
    }

    // Flag kinds of the per-row bits, in stored order.
    int FlagKinds(std::uint8_t* kinds) const {
        int nk = 0;
        if (m_nullFlag) kinds[nk++] = 1;
        if (m_zFlag) kinds[nk++] = 2;
        if (m_mFlag) kinds[nk++] = 4;
        if (m_idFlag) kinds[nk++] = 8;
        if (m_curveFlag) kinds[nk++] = 16;
        if (m_multipatchFlag) kinds[nk++] = 32;
        return nk;
    }
    CBitDecompressor& Bits() { return m_bits; }
    bool V9() const { return m_v9; }
    bool Wide() const { return m_wide; }
    bool Separated() const { return m_separated; }
    // After the last row: the counts must add up to the header's totals.
    void CheckTotals() const {
        // ReadRow stops a row that would go beyond the totals; this catches a column that falls
        // short of them. It has no meaning after a single row.
        if (m_pointsSeen != m_totalPoints || (!m_onePart && m_partsSeen != m_totalParts)) Raise(__LINE__, "corrupted point counts");
    }

private:
    // Points from..to-1 of a row: each difference added to the running
    // point (an empty coordinate leaves it alone). Unchecked only where
    // SafeSteps proved the numbers inside the limit.
    void ReadPoints(CBitReader& r, BYTE* pts, std::int32_t from, std::int32_t to, bool checked) {
        // Either half of ReadRow's split may be empty, for instance when no point could be proved
        // to fit.
        if (from >= to) return;
        // Numbers of at most 57 bits: both numbers of a point from one load
        // (which holds at least 57 bits).
        if (m_numbers.MaxBits() <= 57) ReadPointsAs<true>(r, pts, from, to, checked);
        else ReadPointsAs<false>(r, pts, from, to, checked);
    }
    template <bool Buffered>
    void ReadPointsAs(CBitReader& r, BYTE* pts, std::int32_t from, std::int32_t to, bool checked) {
        // Turns the run-time choices into template arguments, so the loop over the points does not
        // test them again.
        if (m_wide) checked ? ReadPointsOf<true, true, Buffered>(r, pts, from, to) : ReadPointsOf<true, false, Buffered>(r, pts, from, to);
        else checked ? ReadPointsOf<false, true, Buffered>(r, pts, from, to) : ReadPointsOf<false, false, Buffered>(r, pts, from, to);
    }
    template <bool Wide, bool Checked, bool Buffered>
    void ReadPointsOf(CBitReader& r, BYTE* pts, std::int32_t from, std::int32_t to) {
        // Coder, position and running point are held in locals during the loop and written back
        // after it. If Check raises, the running point keeps its value from before the call.
        const CNumLenFast fast = m_fast;
        const std::uint8_t* data = r.Data();
        std::uint64_t pos = r.Position();
        const std::uint64_t limit = r.Limit();
        std::uint64_t x = m_runX, y = m_runY;
        BYTE* p = pts + 16 * std::size_t(from);
        // The bits at pos that the previous point's load held (leftBits of
        // them): the next x code is looked up in them while the load at pos
        // is on its way, unless its code runs past them.
        std::uint64_t left = 0;
        // Starts at 0, so for the first point a code of one or more bits is looked up in that
        // point's own load.
        unsigned leftBits = 0;
        for (std::int32_t k = from; k < to; ++k, p += 16) {
            bool nullX, nullY;
            std::uint64_t dx, dy;
            if constexpr (Buffered) {
                // The second number loaded again only when the two ran past
                // the load.
                std::uint64_t buf = CNumLenFast::PeekAt(data, pos);
                // The load starts at the byte that holds pos, and the bits before pos are lost. At
                // pos 13 the load starts at byte 1 and loses 5 bits, leaving 59; the worst case is
                // 57.
                const unsigned loaded = 64 - static_cast<unsigned>(pos & 7);
                std::uint32_t ex = fast.table[left & fast.rootMask];
                // An entry whose code fits in leftBits was chosen by real bits alone, so it is
                // right. A longer code may have been matched against bits that were not there, and
                // a sub-table needs more bits, so both are looked up again in the fresh load.
                if ((ex & CHuffmanTable::kSub) || CNumLenFast::CodeBits(ex) > leftBits) [[unlikely]]
                    ex = fast.Entry(buf);
                unsigned used = 0;
                dx = CNumLenFast::NumberOf(ex, buf, used, nullX);
                const unsigned first = used;
                dy = fast.ReadBuffered(buf, used, nullY);
                // The limit is the worst case of 57 bits, whatever this load held, which also
                // keeps loaded - used from going below zero. If x takes 40 bits and y 30, used is
                // 70: y is read again from a load at pos + 40, and leftBits is what that load
                // holds beyond y's 30 bits.
                if (used > 57) [[unlikely]] {
                    buf = CNumLenFast::PeekAt(data, pos + first);
                    const unsigned again = 64 - static_cast<unsigned>((pos + first) & 7);
                    used = first;
                    dy = fast.ReadBuffered(buf, used, nullY);
                    leftBits = again - (used - first);
                } else {
                    leftBits = loaded - used;
                }
                left = buf;
                pos += used;
            } else {
                dx = fast.Read(data, pos, nullX);
                dy = fast.Read(data, pos, nullY);
            }
            // Tested after the two numbers are read but before they are stored. The reader is
            // given the overrun position so that Check can judge it.
            if (Checked && pos > limit) {
                r.SetPositionUnchecked(pos);
                r.Check();
            }
            // An empty coordinate reads as the number 0: the point stays.
            x += dx;
            y += dy;
            if constexpr (Wide) {
                StoreGrid64(p, nullX ? ~std::uint64_t{0} : x);
                StoreGrid64(p + 8, nullY ? ~std::uint64_t{0} : y);
            } else {
                // Only the low 32 bits of the sum are kept and the high word is 0. From 5, a
                // difference of -7 gives a low word of 0xFFFFFFFE, the grid value -2, which cannot
                // be taken for kEmptyGrid32.
                decore::StoreUInt64(p, nullX ? kEmptyGrid32 : std::uint64_t{static_cast<std::uint32_t>(x)});
                decore::StoreUInt64(p + 8, nullY ? kEmptyGrid32 : std::uint64_t{static_cast<std::uint32_t>(y)});
            }
        }
        r.SetPositionUnchecked(pos);
        m_runX = x;
        m_runY = y;
    }

    // Types, then per curve start index, raw endpoints and parameters.
    void ReadCurves(CBitReader& r, decore::shp_t& out, std::int32_t np, std::uint32_t curves) {
        m_types.resize(curves);
        for (std::uint32_t k = 0; k < curves; ++k) {
            m_types[k] = static_cast<std::int32_t>(r.ReadBits(m_curveWidth));
            // The type sets how many parameter bytes are read further down, so other values are
            // refused before any curve is read.
            if (m_types[k] != 1 && m_types[k] != 4 && m_types[k] != 5) Raise(__LINE__, "bad curve type");
        }
        // Start indexes run from 0 to np - 2, and their width follows from that: np = 10 gives 8,
        // so 4 bits. With np = 2 the largest index is 0, but one bit is still stored. ReadRow has
        // made sure that np is at least 2.
        const unsigned b = static_cast<unsigned>(std::max(1, BitLengthOf(static_cast<std::uint32_t>(np - 2))));
        BYTE* pts = out.GetPoints();
        std::int64_t prevStart = -1;
        for (std::uint32_t k = 0; k < curves; ++k) {
            const auto start = static_cast<std::int32_t>(r.ReadBits(b));
            // Starts must rise strictly, and -1 lets the first one be 0. This keeps the endpoints
            // within the row and rules out two curves on one segment.
            if (start > np - 2 || start <= prevStart) Raise(__LINE__, "bad curve start index");
            // Touching curves share a point that is stored once. After a curve from 3 to 4, one
            // that starts at 4 brings only point 5, 16 bytes; otherwise both endpoints follow, 32
            // bytes.
            if (prevStart >= 0 && start == prevStart + 1) {  // the previous curve's end
                ReadRaw(r, pts + 16 * std::size_t(start + 1), 16);
            } else {
                ReadRaw(r, pts + 16 * std::size_t(start), 32);
            }
            // Both endpoints are now in place as raw bytes, and ReadRow must not read differences
            // for them.
            m_skip[std::size_t(start)] = m_skip[std::size_t(start) + 1] = 1;
            BYTE* rec = out.GetCurve(static_cast<std::int32_t>(k));
            if (!rec) Raise(__LINE__, "bad curve record");
            decore::StoreInt32(rec, start);
            decore::StoreInt32(rec + 4, m_types[k]);
            // The parameters go behind the two 4-byte fields of the record, start index and type.
            ReadRaw(r, rec + 8, decore::CurveDataSize(m_types[k]));
            prevStart = start;
        }
    }
    // Zero is handled apart because __builtin_clz has no defined result for it.
    static int BitLengthOf(std::uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }
    static void ReadRaw(CBitReader& r, BYTE* to, std::uint32_t bytes) {
        // Byte by byte, since the raw data may start at any bit of the stream.
        for (std::uint32_t k = 0; k < bytes; ++k) to[k] = static_cast<BYTE>(r.ReadBits(8));
    }

    void StorePoint(BYTE* p, std::uint64_t x, std::uint64_t y) const {
        if (m_wide) {
            StoreGrid64(p, x);
            StoreGrid64(p + 8, y);
        } else {
            StoreGrid32(p, static_cast<std::uint32_t>(x));
            StoreGrid32(p + 8, static_cast<std::uint32_t>(y));
        }
    }

    bool m_separated, m_box, m_wideKind;
    bool m_v9 = false, m_wide = false;
    bool m_nullFlag = false, m_zFlag = false, m_mFlag = false, m_idFlag = false, m_curveFlag = false;
    bool m_multipatchFlag = false;
    std::uint32_t m_curveWidth = 3;
    bool m_firstPrev = false, m_firstBased = false, m_onePart = true;
    int m_flagBits = 0;
    // Kept in 64 bits for narrow columns too, where just the low 32 bits count.
    std::uint64_t m_baseX = 0, m_baseY = 0, m_runX = 0, m_runY = 0;
    std::uint64_t m_totalPoints = 0, m_totalParts = 0, m_pointsSeen = 0, m_partsSeen = 0;
    // Byte offsets of the rows from the start of the column data; filled for separated columns.
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::uint32_t> m_counts;
    std::vector<std::int32_t> m_types;
    // One mark per point of the current row, 1 for a curve endpoint. Refreshed only for rows with
    // curves, so it is stale for others.
    std::vector<std::uint8_t> m_skip;
    CStoredTree m_tree;
    CNumLenNumbers m_numbers;
    CNumLenFast m_fast{};
    CBitDecompressor m_bits;
    CRefDecompressor m_partCoder;
    CRefDecompressor m_pointCoder;
    CRef64Reader m_z;
    CDoubleReader m_m;
    CRefDecompressor m_ids;
    CRefDecompressor m_partTypes;
    std::vector<std::uint32_t> m_rowTypes;
    std::vector<BYTE> m_extras;
};

class CLineDecoder final : public CColumnDecoder {
public:
    CLineDecoder(bool separated, bool box, bool wide) : m_reader(separated, box, wide) {}

    void Setup(CDecompressor& d) override {
        m_kind = GeometryKindOf(d.Output()->valueKind);
        CBitReader& r = d.Reader();
        if (m_reader.ReadHeader(r, d.IsV9())) {
            // The header stopped early and no coder is ready, so Decode must not run after this.
            MarkAllNull(d, m_reader.Wide());
            d.SetNothingToDecode();
        }
    }

    void Decode(CDecompressor& d) override {
        const std::int32_t rows = d.Rows(kShapeRowBytes);
        CArenaShapes& store = PrepareShapes(d, m_reader.NullFlag(), m_reader.Wide());
        std::uint8_t* nulls = m_reader.NullFlag() ? d.OutputBytes() : nullptr;
        CBitReader& r = d.Reader();
        // ReadHeader tested the count against the data size alone; here it must also match the
        // number of rows to be produced.
        if (m_reader.Separated() && m_reader.Offsets().size() != static_cast<std::size_t>(rows)) Raise(__LINE__, "bad row count");
        std::uint8_t kinds[6];
        const int nk = m_reader.FlagKinds(kinds);
        const std::uint8_t* bits = nullptr;
        if (m_reader.FlagBits()) {
            // The flags of all rows form one block ahead of the rows, nk bits per row: 1000 rows
            // with 3 kinds make 3000 bits. In V2 there is no such block and bits stays null.
            m_reader.Bits().Decode(r, static_cast<std::int32_t>(std::int64_t(rows) * nk));
            bits = m_reader.Bits().GetBuffer(nullptr);
        }
        m_rowFlags.assign(std::size_t(rows), 0);
        // -1 marks a row that was never read, apart from 0 for a row without points.
        m_rowPoints.assign(std::size_t(rows), -1);
        store.sections.resize(std::size_t(rows));
        m_reader.BeginRows();
        std::int32_t nullRows = 0;
        auto alloc = [&](std::uint32_t size, bool zeroed) { return zeroed ? store.Alloc(size) : store.AllocUncleared(size); };
        const bool v2Nulls = m_reader.NullFlag() && !m_reader.V9();
        for (std::int32_t i = 0; i < rows; ++i) {
            // Row offsets are whole bytes, so each separated row starts on a byte boundary and the
            // bits left over from the row before are dropped.
            if (m_reader.Separated()) r.AlignByte();
            const std::uint8_t f = ReadRowFlags(r, bits, kinds, nk, i, v2Nulls);
            if (f & kRowNull) {
                nulls[i] = 1;
                ++nullRows;
                // A null row has no data in the stream, so neither the running point nor the
                // totals change.
                continue;
            }
            m_rowFlags[std::size_t(i)] = f;
            m_reader.ReadRow(r, m_kind, f, alloc, store.shapes[std::size_t(i)], m_rowPoints[std::size_t(i)], store.sections[std::size_t(i)]);
        }
        // The order is fixed: the sections follow the last row in the stream, and they need the
        // flags, point counts and layouts gathered by the loop.
        m_reader.CheckTotals();
        m_reader.ReadSections(r, store.shapes, store.sections, m_rowFlags, m_rowPoints);
        FlagNullShapes(d.Output(), nullRows, rows);
    }

private:
    CLineReader m_reader;
    std::uint32_t m_kind = decore::kGeometryPolyline;
    std::vector<std::uint8_t> m_rowFlags;
    std::vector<std::int32_t> m_rowPoints;
};

}  // namespace

std::unique_ptr<CColumnDecoder> CreateLineDecoder(CdfKind kind, bool wide) {
    // A box column is a separated column with a box beside each offset, so box implies separated.
    const bool box = kind == CdfKind::BBox || kind == CdfKind::BBox64;
    const bool separated = box || kind == CdfKind::SepLine || kind == CdfKind::SepLine64;
    return std::make_unique<CLineDecoder>(separated, box, wide);
}

void DecodeSeparatedRow(CdfKind kind, bool v9, const BYTE* data, int size, std::int32_t row, std::uint32_t geometryKind,
                        decore::shp_t& out) {
    const bool box = kind == CdfKind::BBox || kind == CdfKind::BBox64;
    const bool wide = kind == CdfKind::SepLine64 || kind == CdfKind::BBox64;
    if (!box && kind != CdfKind::SepLine && kind != CdfKind::SepLine64) Raise(__LINE__, "not a separated-line kind");
    if (size < 0 || (size > 0 && !data)) Raise(__LINE__, "bad source buffer");
    // The reader loads whole words and may touch bytes behind the end, so the data is copied into
    // zeroed, word-aligned memory with room to spare. A size of 13 takes 2 words plus the padding.
    std::vector<std::uint64_t> copy((std::size_t(size) + 7) / 8 + CBitReader::kPadding / 8 + 1, 0);
    if (size) std::memcpy(copy.data(), data, std::size_t(size));
    CBitReader r;
    r.Attach(reinterpret_cast<const std::uint8_t*>(copy.data()), static_cast<std::uint32_t>(size), false);
    if (v9) r.SkipBytes(4);
    CLineReader reader(true, box, wide);
    // Three cases meet here: an all-null column gives an empty shape, a row number out of range
    // raises, and a column with no rows gives an empty shape for any row number from 0 up.
    if (reader.ReadHeader(r, v9) || row < 0 || static_cast<std::size_t>(row) >= reader.Offsets().size()) {
        out.Reset();
        if (row < 0 || (!reader.Offsets().empty() && static_cast<std::size_t>(row) >= reader.Offsets().size()))
            Raise(__LINE__, "bad row number");
        return;
    }
    r.SetPosition(std::uint64_t{reader.Offsets()[std::size_t(row)]} * 8);
    // Sets the running point and zero counts. The row is therefore checked against the totals of
    // the whole column, and CheckTotals is not called since one row need not reach them.
    reader.BeginRows();
    std::vector<BYTE> buffer;
    decore::shp_t view;
    std::int32_t points = 0;
    decore::ShapeSections sections;
    // Flags are 0 because separated rows carry no Z, M, ids, curves or part types.
    reader.ReadRow(r, GeometryKindOf(static_cast<std::int32_t>(geometryKind)), 0,
                   [&](std::uint32_t n, bool) {
                       // The request for uncleared memory is ignored: the buffer is always zeroed.
                       // ReadRow asks for memory once per row, so the pointer stays valid while
                       // view uses it.
                       buffer.assign(n, 0);
                       return buffer.data();
                   },
                   view, points, sections);
    // view lies in the local buffer, so the bytes must be handed to out before returning. If
    // ReadRow raises, out has not been touched.
    out.SetBytes(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
}

}  // namespace kvodb_utils
