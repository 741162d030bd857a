// One harness over {kind x column shape x table version}: every column is
// coded through the array accessor and through a walked accessor (same
// bits), decoded, and compared with a model of the decoded block.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// Generates integer columns and checks each pairing of kind, column shape and version. A shape
// function fills an IntColumn, with one null flag per value; Build turns it into an array
// accessor, a walked accessor and a Model of the expected block. Encode must give the same bits
// for both accessors, and CheckBlock compares the decoded block with the model. Two further tests
// send all shapes through one kept compressor or decompressor. The random shapes use fixed seeds,
// so a failure repeats.
struct IntColumn {
    std::vector<std::int64_t> values;
    std::vector<std::uint8_t> nulls;
};

using Shape = IntColumn (*)(bool wide);

// Values are held in 64 bits for both widths; the flag only picks the limits they must stay
// within.
std::int64_t Lo(bool wide) { return wide ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int32_t>::min(); }
std::int64_t Hi(bool wide) { return wide ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int32_t>::max(); }

// Starts with n zeros and no nulls, so a shape only writes what differs.
IntColumn Make(std::size_t n) {
    IntColumn c;
    c.values.assign(n, 0);
    c.nulls.assign(n, 0);
    return c;
}

IntColumn Random(bool wide) {
    std::mt19937_64 rng(1);
    IntColumn c = Make(1000);
    // The narrow form keeps the low 32 bits and extends their sign, so each value fits a 32-bit
    // column.
    for (auto& v : c.values) v = wide ? static_cast<std::int64_t>(rng()) : static_cast<std::int32_t>(rng());
    return c;
}
IntColumn Sorted(bool wide) {
    std::mt19937_64 rng(2);
    IntColumn c = Make(1000);
    // Starting at half the minimum leaves room to climb: 1000 steps of at most 999 add less than a
    // million, so neither width overflows.
    std::int64_t v = Lo(wide) / 2;
    for (auto& x : c.values) x = v += static_cast<std::int64_t>(rng() % 1000);
    return c;
}
IntColumn SmallRandom(bool) {
    std::mt19937_64 rng(3);
    IntColumn c = Make(777);
    for (auto& v : c.values) v = static_cast<std::int64_t>(rng() % 101) - 50;
    return c;
}
IntColumn Constant(bool wide) {
    IntColumn c = Make(500);
    // The wide constant needs more than 32 bits, so a lost high word would show.
    for (auto& v : c.values) v = wide ? 0x123456789ABLL : 123456;
    return c;
}
IntColumn Runs(bool wide) {
    std::mt19937_64 rng(4);
    IntColumn c;
    // The last run is finished even if it passes 900, so the column can reach 919 rows.
    while (c.values.size() < 900) {
        const std::int64_t v = static_cast<std::int64_t>(rng() % 1000) * (wide ? 1000000007LL : 7);
        const int len = 1 + static_cast<int>(rng() % 20);
        // Nullness is drawn once per run, giving whole runs of nulls with value 0.
        const bool isNull = rng() % 7 == 0;
        for (int k = 0; k < len; ++k) {
            c.values.push_back(isNull ? 0 : v);
            c.nulls.push_back(isNull ? 1 : 0);
        }
    }
    return c;
}
IntColumn WithNulls(bool) {
    std::mt19937_64 rng(5);
    IntColumn c = Make(600);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        // Null rows keep their random value in the column; the comparison later skips it.
        c.values[i] = static_cast<std::int64_t>(rng() % 101) - 50;
        c.nulls[i] = rng() % 10 == 0;
    }
    // Forces a null before the first real value, where no earlier value exists.
    c.nulls[0] = 1;
    return c;
}
IntColumn AllNull(bool) {
    IntColumn c = Make(100);
    for (auto& b : c.nulls) b = 1;
    return c;
}
IntColumn Single(bool wide) {
    IntColumn c = Make(1);
    // The wide value lies below the 32-bit range.
    c.values[0] = wide ? -5000000000LL : -50000;
    return c;
}
IntColumn Empty(bool) { return Make(0); }
IntColumn Extremes(bool wide) {
    const std::int64_t lo = Lo(wide), hi = Hi(wide);
    IntColumn c;
    // Neighbouring extremes make differences that overflow: in 32 bits hi - lo is 4294967295. The
    // doubled lo and hi add short runs at the limits.
    for (std::int64_t v : {lo, hi, std::int64_t{0}, std::int64_t{-1}, std::int64_t{1}, lo + 1, hi - 1, lo, lo, hi, hi, std::int64_t{0}}) {
        c.values.push_back(v);
        c.nulls.push_back(0);
    }
    return c;
}
IntColumn PowersOfTwo(bool wide) {
    IntColumn c;
    // The largest exponents are 62 and 30, so even the power plus 1 fits its width. An exponent of
    // 0 with d = -1 gives 0.
    for (int b = 0; b < (wide ? 63 : 31); ++b)
        for (std::int64_t d : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}})
            for (std::int64_t s : {std::int64_t{1}, std::int64_t{-1}}) {
                c.values.push_back(s * ((std::int64_t{1} << b) + d));
                c.nulls.push_back(0);
            }
    return c;
}
IntColumn NullsAtEnds(bool) {
    IntColumn c = Make(40);
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        c.values[i] = static_cast<std::int64_t>(i % 3);
        // Rows 0 to 4 and 35 to 39 are null.
        c.nulls[i] = i < 5 || i >= 35;
    }
    return c;
}

struct ShapeRow {
    const char* name;
    Shape make;
};
const ShapeRow kShapes[] = {
    {"random", Random},         {"sorted", Sorted},       {"small random", SmallRandom},
    {"constant", Constant},     {"runs", Runs},           {"with nulls", WithNulls},
    {"all null", AllNull},      {"single row", Single},   {"no rows", Empty},
    {"extremes", Extremes},     {"powers of two", PowersOfTwo}, {"nulls at the ends", NullsAtEnds},
};

const CdfKind kKinds[] = {CdfKind::NL32, CdfKind::NL64, CdfKind::RleNL32, CdfKind::RleNL64, CdfKind::Zip, CdfKind::Range};

// Zip and Range are not wide here: their rows are blobs of 32-bit numbers. The tests still ask for
// wide columns for Zip.
bool IsWide(CdfKind k) { return k == CdfKind::NL64 || k == CdfKind::RleNL64; }
bool HasAny(const std::vector<std::uint8_t>& v) {
    for (auto b : v)
        if (b) return true;
    return false;
}

// Range rows from an integer column: the value picks the row's form.
constexpr std::int64_t kRangeNull = static_cast<std::int64_t>(0xFFFFFFFF80000000ull);
// Equals the low 32 bits of kRangeNull. The two must change together, because Build writes this
// marker into the rows and hands the other to the coder.
constexpr std::int32_t kRangeEmpty = std::numeric_limits<std::int32_t>::min();

// Only one of words and wides is filled, depending on the kind. The length of nulls, rows times
// perRow, is the number of integers CheckBlock walks.
struct Model {
    int rows = 0;
    int perRow = 1;                       // integers per row
    std::vector<std::uint32_t> words;     // expected low words (32-bit kinds)
    std::vector<std::uint64_t> wides;     // expected values (64-bit kinds)
    std::vector<std::uint8_t> nulls;      // per integer
};

struct Built {
    Ref<ICdfDataAccessor> array;
    Ref<ICdfDataAccessor> walked;
    Model model;
    // The low 32 bits are all ones, which is -1 as a 32-bit number; Build replaces the value for
    // Range.
    std::int64_t nullValue = 0x7FFFFFFFFFFFFFFFll;
};

// Fills both accessors and the model from the same column in one pass. The four numeric kinds take
// one number per row; Zip and Range pack 2 or 4 numbers into a blob, and a null row makes all of
// them null.
Built Build(CdfKind kind, const IntColumn& col, bool v9) {
    Built b;
    const int n = static_cast<int>(col.values.size());
    Model& m = b.model;
    m.rows = n;
    const bool anyNull = HasAny(col.nulls);
    std::vector<CdfValue> records(static_cast<std::size_t>(n));
    if (kind == CdfKind::NL32 || kind == CdfKind::RleNL32 || kind == CdfKind::NL64 || kind == CdfKind::RleNL64) {
        const bool wide = IsWide(kind);
        const std::uint64_t nv = wide ? 0x7FFFFFFFFFFFFFFFull : 0xFFFFFFFFull;
        for (int i = 0; i < n; ++i) {
            const std::int64_t v = col.values[i];
            // V2 columns with nulls mark them by value, so a real value equal to the marker is
            // expected back as null. In the "with nulls" shape a 32-bit -1 becomes 0xFFFFFFFF and
            // matches, while "powers of two" has no null and keeps its -1.
            const bool isNull = col.nulls[i] || (!v9 && anyNull && (wide ? static_cast<std::uint64_t>(v) : static_cast<std::uint32_t>(v)) == nv);
            m.nulls.push_back(isNull);
            if (wide)
                m.wides.push_back(static_cast<std::uint64_t>(v));
            else
                m.words.push_back(static_cast<std::uint32_t>(v));
            CdfValue& r = records[static_cast<std::size_t>(i)];
            // The record of a null row stays as constructed, which the coder must read as null.
            if (!col.nulls[i]) {
                r.kind = wide ? CdfValueKind::Int64 : CdfValueKind::Int32;
                r.i64 = v;
                r.i32 = static_cast<std::int32_t>(v);
            }
        }
        if (wide) {
            std::vector<std::int64_t> vals(col.values.begin(), col.values.end());
            b.array.reset(new ArrayAccessor<std::int64_t>(vals, &col.nulls));
        } else {
            std::vector<int> vals;
            for (auto v : col.values) vals.push_back(static_cast<int>(v));
            b.array.reset(new ArrayAccessor<int>(vals, &col.nulls));
        }
    } else {
        const bool range = kind == CdfKind::Range;
        m.perRow = range ? 4 : 2;
        if (range) b.nullValue = kRangeNull;
        std::vector<decore::blob_t> blobs(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            std::int32_t ints[4] = {0, 0, 0, 0};
            std::uint8_t nb[4] = {0, 0, 0, 0};
            const std::int64_t v = col.values[i];
            if (col.nulls[i]) {
                nb[0] = nb[1] = nb[2] = nb[3] = 1;
            } else if (range) {
                std::int32_t f1 = static_cast<std::int32_t>(v), f2 = static_cast<std::int32_t>(v ^ 0x5555);
                // A real first number equal to the marker would make its pair empty, so it moves
                // up by one. The "extremes" shape reaches this with its minimum.
                if (f1 == kRangeEmpty) ++f1;
                if (f2 == kRangeEmpty) ++f2;
                ints[0] = f1;
                // The sum is made unsigned, since adding up to 255 near the 32-bit maximum would
                // overflow a signed integer, which is undefined; this way it wraps.
                ints[1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(f1) + static_cast<std::uint32_t>(v & 0xFF));
                ints[2] = f2;
                ints[3] = static_cast<std::int32_t>(static_cast<std::uint32_t>(f2) + static_cast<std::uint32_t>((v >> 8) & 0xFFFF));
                // Remainder 1 empties the second pair, 2 the first, 0 and 3 neither. The unsigned
                // cast keeps negatives in range: -1 gives 3.
                const int form = static_cast<int>(static_cast<std::uint64_t>(v) % 4);
                if (form == 1) ints[2] = kRangeEmpty, nb[2] = nb[3] = 1;
                if (form == 2) ints[0] = kRangeEmpty, nb[0] = nb[1] = 1;
            } else {
                ints[0] = static_cast<std::int32_t>(v);
                // The second number takes the high word and changes every three rows. In the
                // constant column it is 0x123 in rows 0 to 2 and 0x122 in rows 3 to 5.
                ints[1] = static_cast<std::int32_t>(v >> 32) ^ static_cast<std::int32_t>(i / 3);
                // Under V2 with a null row, numbers of -1 match the null value's low word and are
                // expected as null, each on its own.
                if (!v9 && anyNull) {
                    nb[0] = ints[0] == -1;
                    nb[1] = ints[1] == -1;
                }
            }
            // Integer k of row i lands at i * perRow + k, the order in which the decoded block is
            // read.
            for (int k = 0; k < m.perRow; ++k) {
                m.words.push_back(static_cast<std::uint32_t>(ints[k]));
                m.nulls.push_back(nb[k]);
            }
            if (!col.nulls[i]) {
                blobs[static_cast<std::size_t>(i)] = decore::blob_t(ints, range ? 16 : 8);
                records[static_cast<std::size_t>(i)].kind = CdfValueKind::Bytes;
                records[static_cast<std::size_t>(i)].bytes = blobs[static_cast<std::size_t>(i)];
            }
        }
        b.array.reset(new ArrayAccessor<decore::blob_t>(blobs, &col.nulls));
    }
    b.walked.reset(new RecordAccessor(std::move(records)));
    return b;
}

// Compares kind, row count and stride first, because the offsets used below rest on them.
void CheckBlock(CdfKind kind, bool v9, const Model& m, const CDecodedBlock& out) {
    const bool wide = IsWide(kind);
    const int kindCode = kind == CdfKind::Zip ? 12 : kind == CdfKind::Range ? 13 : wide ? 3 : 2;
    ASSERT_EQ(out.valueKind, kindCode);
    ASSERT_EQ(out.rowCount, m.rows);
    ASSERT_EQ(out.stride, wide ? 8 : 4 * m.perRow);
    const std::size_t ints = m.nulls.size();
    std::size_t nullCount = 0;
    for (auto b : m.nulls) nullCount += b;
    EXPECT_EQ((out.flags & kBlockV9) != 0, v9);
    EXPECT_EQ((out.flags & kBlockHasNulls) != 0, nullCount > 0);
    // An empty column has 0 nulls out of 0 integers, which must not count as all null.
    EXPECT_EQ((out.flags & kBlockAllNull) != 0, ints > 0 && nullCount == ints);
    const BYTE* p = out.values.GetData();
    const std::size_t valueBytes = ints * (wide ? 8 : 4);
    // One null byte per integer follows the values if there is a null. A Range block of 40 rows
    // has 160 integers, so its null bytes run from 640 to 799.
    if (nullCount) ASSERT_GE(out.values.GetSize(), valueBytes + ints);
    else ASSERT_GE(out.values.GetSize(), valueBytes);
    for (std::size_t i = 0; i < ints; ++i) {
        // The flag is tested first, as the null bytes need not exist without it.
        const bool isNull = (out.flags & kBlockHasNulls) && p[valueBytes + i];
        ASSERT_EQ(isNull, m.nulls[i] != 0) << "integer " << i;
        // The value under a null is left to the decoder, so it is not compared.
        if (isNull) continue;
        if (wide) {
            std::uint64_t v;
            std::memcpy(&v, p + 8 * i, 8);
            ASSERT_EQ(v, m.wides[i]) << "row " << i;
        } else {
            std::uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            ASSERT_EQ(v, m.words[i]) << "integer " << i;
        }
    }
}

TEST(CodingRoundTrip, EveryKindShapeAndVersion) {
    for (CdfKind kind : kKinds) {
        for (const ShapeRow& shape : kShapes) {
            for (bool v9 : {false, true}) {
                SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + " / " + shape.name + (v9 ? " / V9" : " / V2"));
                // Zip gets the wide column because Build splits each value into its two 32-bit
                // halves.
                const IntColumn col = shape.make(IsWide(kind) || kind == CdfKind::Zip);
                Built b = Build(kind, col, v9);
                std::vector<std::uint8_t> bytes, walked;
                ASSERT_NO_THROW(bytes = Encode(kind, v9, b.array.get(), b.nullValue));
                ASSERT_NO_THROW(walked = Encode(kind, v9, b.walked.get(), b.nullValue));
                EXPECT_EQ(bytes, walked);
                CDecodedBlock out;
                int used = -1;
                ASSERT_NO_THROW(used = Decode(kind, v9, bytes, b.model.rows, out));
                // A V9 column of kind NL32 or NL64 with no real value returns 0 bytes used. The
                // check is also true for no rows, since all_of holds on an empty range; in all
                // other cases every byte must be used.
                const bool nothingToDecode = v9 && (kind == CdfKind::NL32 || kind == CdfKind::NL64) &&
                                             std::all_of(col.nulls.begin(), col.nulls.end(), [](auto x) { return x != 0; });
                EXPECT_EQ(used, nothingToDecode ? 0 : static_cast<int>(bytes.size()));
                CheckBlock(kind, v9, b.model, out);
            }
        }
    }
}

// A compressor codes further columns with its kept trees and arrays: the
// bits equal those of a fresh compressor.
TEST(CodingRoundTrip, CompressorIsReused) {
    for (CdfKind kind : kKinds) {
        for (bool v9 : {false, true}) {
            // Created outside the shape loop, so trees and arrays left by one shape are still
            // there for the next.
            Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
            for (const ShapeRow& shape : kShapes) {
                SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + " / " + shape.name);
                Built b = Build(kind, shape.make(IsWide(kind) || kind == CdfKind::Zip), v9);
                // Must be set before Compress, and to the value Encode gets below, or the two
                // codings could differ for reasons other than reuse.
                c->GetParams()->nullValue = b.nullValue;
                Ref<CdfBufStream> s(CdfBufStream::Create(v9));
                c->Compress(b.array.get(), v9, s.get());
                const std::vector<std::uint8_t> reused(s->GetData(), s->GetData() + s->GetLength());
                EXPECT_EQ(reused, Encode(kind, v9, b.array.get(), b.nullValue));
            }
        }
    }
}

// A decompressor decodes further blocks of its column with its kept tables.
TEST(CodingRoundTrip, DecompressorIsReused) {
    // One decoder serves all shapes in table order, so tables left by "random" must not affect
    // "sorted", nor nulls affect a later column without them.
    Ref<CDecompressor> d(CreateDecompressor(&KindGuid(CdfKind::RleNL32), true));
    for (const ShapeRow& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const IntColumn col = shape.make(false);
        Built b = Build(CdfKind::RleNL32, col, true);
        const auto bytes = Encode(CdfKind::RleNL32, true, b.array.get());
        CDecodedBlock out;
        // The row count goes in through the block, since the call below passes only the bytes and
        // their length.
        out.rowCount = b.model.rows;
        d->SetSourceAndDecode(bytes.data(), static_cast<int>(bytes.size()), &out);
        CheckBlock(CdfKind::RleNL32, true, b.model, out);
    }
}

}  // namespace
