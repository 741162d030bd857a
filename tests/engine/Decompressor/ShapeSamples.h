// Sample columns of the double, point and line kinds for the damaged-column
// tests and the benchmarks' synthetic cases: three coded columns per kind
// and version.
#pragma once

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeTestUtil.h"

namespace codingtest {

// Builds repeatable coded columns for the double, point, line, separated-line and box kinds.
// ShapeSampleColumns fills records from a generator with a fixed seed, runs the kind's compressor
// over them and returns the finished bytes, with MakeShape building the ordinary shapes and
// CurveSample and MultipatchSample the two forms it cannot. The row count goes back through a
// reference because the decoder has to be given it next to the bytes. IsShapeKind tells a caller
// whether a kind belongs here; a kind it rejects must get its columns elsewhere.
inline bool IsShapeKind(CdfKind k) {
    switch (k) {
        case CdfKind::Dbl:
        case CdfKind::Point:
        case CdfKind::Point64:
        case CdfKind::Line:
        case CdfKind::Line64:
        case CdfKind::SepLine:
        case CdfKind::SepLine64:
        case CdfKind::BBox:
        case CdfKind::BBox64: return true;
        default: return false;
    }
}

// A polyline of 6 points with curves of the three types.
inline decore::shp_t CurveSample(int shift) {
    decore::shp_t s;
    s.Create(decore::shp_t::MakeGeneralType(50, false, false, true, false), 6, 1, 2);
    // Every section write below happens between GetWritableData and CommitWrite; MultipatchSample
    // and MakeShape keep the same order.
    s.GetWritableData();
    decore::StoreInt32(s.GetPart(0), 0);
    for (int k = 0; k < 6; ++k) {
        decore::StoreDouble(s.GetPoint(k), 3.0 * k);
        decore::StoreDouble(s.GetPoint(k) + 8, 1.0 + k);
    }
    // Shift 0 gives starts 0, 1 and types 1, 5; shift 1 gives starts 1, 3 and types 4, 5; shift 2
    // gives starts 2, 3 and types 1, 5. The starts ascend and stay below the last point, and
    // shifts 0 to 2 together cover types 1, 4 and 5.
    const std::int32_t starts[2] = {shift, shift + 1 + shift % 2}, types[2] = {1 + 3 * (shift % 2), 5};
    for (int c = 0; c < 2; ++c) {
        BYTE* rec = s.GetCurve(c);
        decore::StoreInt32(rec, starts[c]);
        decore::StoreInt32(rec + 4, types[c]);
        // A record is start, type, then a payload whose length depends on the type, so the filler
        // is sized per curve and begins at byte 8.
        for (std::uint32_t b = 0; b < decore::CurveDataSize(types[c]); ++b) rec[8 + b] = static_cast<BYTE>(b);
    }
    s.CommitWrite();
    return s;
}

// A general multipatch of two parts with one normal in its extras.
inline decore::shp_t MultipatchSample(int seed) {
    decore::shp_t s;
    s.Create(decore::shp_t::MakeGeneralType(54, true, false, false, false), 5, 2, 0, 24);
    s.GetWritableData();
    decore::StoreInt32(s.GetPart(0), 0);
    // The second part starts at point 2, so the five points split into two and three.
    decore::StoreInt32(s.GetPart(1), 2);
    decore::StoreInt32(s.GetPartType(0), seed % 4);
    decore::StoreInt32(s.GetPartType(1), 1);
    for (int k = 0; k < 5; ++k) {
        decore::StoreDouble(s.GetPoint(k), seed + k);
        decore::StoreDouble(s.GetPoint(k) + 8, seed - k);
        decore::StoreDouble(s.GetZ(k), k);
    }
    // Six words of 4 bytes fill exactly the 24 extra bytes requested in Create; a longer list
    // needs a larger size there.
    const std::int32_t words[6] = {1, seed, 2, 3, 0, 0};
    for (int k = 0; k < 6; ++k) decore::StoreInt32(s.GetMultipatchExtra() + 4 * k, words[k]);
    // Runs after the extras are in place and before the commit, so it sees the finished words.
    s.UpdateMultipatchFlags();
    s.CommitWrite();
    return s;
}

// Variant 0: plain; 1: clustered; 2: with nulls, Z, M and ids (V9 plain
// kinds), empty points, curves and multipatch rows (V9 lines).
inline std::vector<std::vector<std::uint8_t>> ShapeSampleColumns(CdfKind kind, bool v9, int& rows) {
    using shapetest::MakeShape;
    // One generator serves all three variants, so adding or removing a draw changes every value
    // after it.
    std::mt19937 rng(31);
    rows = 150;
    const bool separated = kind == CdfKind::SepLine || kind == CdfKind::SepLine64 || kind == CdfKind::BBox || kind == CdfKind::BBox64;
    std::vector<std::vector<std::uint8_t>> cols;
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<CdfValue> recs(static_cast<std::size_t>(rows));
        // Separated and box kinds get neither extras nor null rows, so their variant 2 differs
        // from variant 0 only in the random values.
        const bool extras = variant == 2 && v9 && !separated;
        for (int i = 0; i < rows; ++i) {
            CdfValue& r = recs[static_cast<std::size_t>(i)];
            // Rows 3, 10, 17 up to 143 keep the default record, 21 of the 150, and skip their
            // draws.
            if (variant == 2 && !separated && i % 7 == 3) continue;  // null row
            const double scale = variant == 1 ? 0.01 : 100.0;
            if (kind == CdfKind::Dbl) {
                r.kind = CdfValueKind::Double;
                // The record carries a double as its bit pattern in the integer field, not as a
                // converted number.
                r.i64 = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(static_cast<double>(rng() % 100000) * scale));
                continue;
            }
            const bool point = kind == CdfKind::Point || kind == CdfKind::Point64;
            const int parts = point ? 1 : 1 + static_cast<int>(rng() % 3);
            std::vector<std::vector<shapetest::Pt>> pts(static_cast<std::size_t>(parts));
            std::vector<double> zs, ms;
            std::vector<std::int32_t> ids;
            // The walk starts once per shape and continues across its parts in steps of -50 to 49.
            // With scale 0.01 the starts lie below 100, which makes variant 1 clustered; otherwise
            // they reach 999900.
            double x = static_cast<double>(rng() % 10000) * scale, y = static_cast<double>(rng() % 10000) * scale;
            for (auto& part : pts) {
                const int n = point ? 1 : 1 + static_cast<int>(rng() % 12);
                for (int k = 0; k < n; ++k) {
                    x += static_cast<double>(rng() % 100) - 50;
                    y += static_cast<double>(rng() % 100) - 50;
                    const bool empty = extras && !point && rng() % 15 == 0;
                    // Only the stored x becomes NaN; the walk keeps its own x, so the next point
                    // is a normal one.
                    part.push_back({empty ? std::nan("") : x, y});
                    zs.push_back(rng() % 9 == 0 ? std::nan("") : static_cast<double>(rng() % 500));
                    ms.push_back(static_cast<double>(rng() % 1000) / 8);
                    ids.push_back(static_cast<std::int32_t>(rng() % 100));
                }
            }
            r.kind = CdfValueKind::Shape;
            // The moduli mix the attributes from row to row: row 6 has ids only, row 7 has Z, M
            // and ids, row 12 has none.
            r.shape = MakeShape(point ? 52 : 50, pts, extras && i % 2 ? &zs : nullptr, extras && i % 3 ? &ms : nullptr,
                                extras && i % 4 ? &ids : nullptr);
            if (extras && !point && i % 5 == 1) r.shape = CurveSample(static_cast<int>(rng() % 3));
            if (extras && !point && i % 5 == 2) r.shape = MultipatchSample(i);
        }
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
        if (!c) throw std::runtime_error("no compressor");
        Ref<RecordAccessor> a(new RecordAccessor(recs));
        Ref<CdfBufStream> s(CdfBufStream::Create(v9));
        c->Compress(a.get(), v9, s.get());
        // The bytes are copied because the stream is released at the end of this pass.
        cols.emplace_back(s->GetData(), s->GetData() + s->GetLength());
    }
    return cols;
}

}  // namespace codingtest
