// Columns written by the packed column writers, read back through the
// decoder factory by their type codes: one harness over {type code x value
// shape x block size}.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "engine/codecs/packed/CompositeColumns.h"
#include "engine/codecs/packed/PackedColumn.h"
#include "engine/codecs/packed/RunColumns.h"
#include "engine/codecs/packed/WordColumns.h"
#include "engine/network/weights/coding/CoderFactory.h"

namespace {

using namespace netcoders;

// Builds repeatable value lists, writes them through a packed column into a memory stream and
// reads the same stream back with the coder made for the type code. Shape supplies the numbers and
// Texts the strings. Written drives the column twice over the same values, first to scan and then
// to write, and leaves the stream rewound for the reader. One test covers the number, pair, fixed
// and range columns, the other the text columns, and both count their cases so that a dropped
// combination shows.
std::vector<std::int32_t> Shape(int shape, std::size_t n) {
    std::vector<std::int32_t> v;
    // The seed depends on shape and n alone, so a failing case gives the same values on every run.
    std::mt19937 rng(static_cast<unsigned>(shape * 7919 + n));
    // Of these 17 values a block of 7 sees the first seven, and a block of 300 sees all of them
    // many times. The largest value is followed directly by the smallest, a difference that does
    // not fit in 32 bits.
    const std::int32_t limits[] = {0, -1, 1, 2, 3, 7, 8, 9, 255, 256, 65535, 65536, -65537,
                                   std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
                                   (1 << 30) + 1, -(1 << 30) - 1};
    for (std::size_t i = 0; i < n; ++i) {
        switch (shape) {
        case 0: v.push_back(limits[i % (sizeof limits / sizeof limits[0])]); break;           // limits
        // The cast comes before the subtraction because rng() is unsigned: 5 - 1000 would
        // otherwise wrap instead of giving -995.
        case 1: v.push_back(static_cast<std::int32_t>(rng() % 2001) - 1000); break;           // random
        // Five equal values in a row, so a block of 7 is 0 five times and then 3 twice.
        case 2: v.push_back(static_cast<std::int32_t>(i / 5) * 3); break;                     // runs
        default: v.push_back(static_cast<std::int32_t>(rng() % 100000)); break;                // wide
        }
    }
    return v;
}

// Both passes over values into the column's memory stream, then rewound.
void Written(packed::CPackedColumn& column, CBitStream* s, const std::function<void(bool)>& each) {
    // The scan must finish before writing begins, and each must deliver identical values in both
    // passes, since what is written follows a scan of those values.
    column.BeginScan();
    each(false);
    EXPECT_EQ(column.EndScan(), 1);
    column.BeginWrite();
    each(true);
    EXPECT_NE(column.EndWrite(), 0);
    // The reader gets this same stream object, so writing is closed and the position set back to
    // the start before it is handed over.
    s->Finish();
    s->RewindForRead();
    s->Seek(0);
}

// A type code needs two matching branches here: one that builds the column and its each function,
// and one in the read loop that computes the expected value again from v.
TEST(PackedRoundTrip, EveryTypeCodeReadsBackWhatWasWritten) {
    int cases = 0;
    for (std::uint32_t code : {1u, 11u, 22u, 4u, 21u}) {
        for (int shape = 0; shape < 4; ++shape) {
            for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
                const std::vector<std::int32_t> v = Shape(shape, n);
                const std::string where = "code " + std::to_string(code) + " shape " + std::to_string(shape) +
                                          " block " + std::to_string(n);
                // Declared before column and reader, which receive it as a raw pointer, so it is
                // destroyed after both.
                auto s = std::make_unique<CBitStream>(0);
                s->OpenMemory(1 << 16, 1024);
                CBitStream* out = s.get();
                std::unique_ptr<packed::CPackedColumn> column;
                std::function<void(bool)> each;
                if (code == 1) {
                    auto c = std::make_unique<packed::CPackedIntColumn>();
                    CIntCoderParams p;
                    p.Repeat = shape == 2;
                    c->Attach(p, out);
                    // From here on c is empty. The functions below capture column by reference, so
                    // it must be set before Written calls them.
                    column = std::move(c);
                    each = [&](bool w) {
                        // Both arms of the conditional must have type void, hence the cast on the
                        // scan's result.
                        for (std::int32_t x : v) w ? column->WriteInt(x) : (void)column->ScanInt(x);
                    };
                } else if (code == 11 || code == 22) {
                    packed::SRunIntParams p;
                    // Attach is called on the concrete class, before the pointer is turned into
                    // one to the base class.
                    std::unique_ptr<packed::CPackedColumn> c;
                    if (code == 11) {
                        auto r = std::make_unique<packed::CPackedRunIntColumn>();
                        r->Attach(p, out);
                        c = std::move(r);
                    } else {
                        auto r = std::make_unique<packed::CPackedIntPairColumn>();
                        r->Attach(p, out);
                        c = std::move(r);
                    }
                    column = std::move(c);
                    each = [&](bool w) {
                        if (code == 11) {
                            for (std::int32_t x : v) w ? column->WriteInt(x) : (void)column->ScanInt(x);
                            return;
                        }
                        for (std::size_t i = 0; i < v.size(); ++i) {
                            // The second number is the next value, wrapping at the end, so a block
                            // of 1 pairs the value with itself. Two 32-bit integers make the 64
                            // bits passed below.
                            const std::int32_t pair[2] = {v[i], v[(i + 1) % v.size()]};
                            w ? column->Write({64, pair}) : (void)column->Scan({64, pair});
                        }
                    };
                } else if (code == 4) {
                    auto c = std::make_unique<packed::CPackedFixedColumn>();
                    packed::SFixedParams p;
                    p.decimals = 2;
                    c->Attach(p, out);
                    column = std::move(c);
                    each = [&](bool w) {
                        for (std::int32_t x : v) {
                            // Keeps the number within two decimals and below 10000 in size. The
                            // remainder has the sign of x: -65537 gives -655.37, and the largest
                            // integer gives 4836.47.
                            const double d = (x % 1000000) / 100.0;
                            w ? column->Write({64, &d}) : (void)column->Scan({64, &d});
                        }
                    };
                } else {
                    auto c = std::make_unique<packed::CPackedRangePairColumn>();
                    packed::SRangeParams p;
                    p.hasNull = true;
                    p.marker = 0;
                    p.run = shape == 2;
                    c->Attach(p, out);
                    column = std::move(c);
                    each = [&](bool w) {
                        // Local to the function, so the scan and the write both start from 0 and
                        // produce the same ranges.
                        std::int32_t at = 0;
                        for (std::size_t i = 0; i < v.size(); ++i) {
                            // The remainder is taken before abs because the absolute value of the
                            // smallest integer does not fit: -2147483648 % 50 is -48, which gives
                            // 48.
                            const std::int32_t len = std::abs(v[i] % 50);
                            // Two ranges of equal length, the second shifted by one. With values 0
                            // and -1 the first records are (1, 1, 2, 2) and, after at grows by 3,
                            // (4, 5, 5, 6). Present records start at 1 or above, so they cannot be
                            // mistaken for the all-zero absent one.
                            std::int32_t r[4] = {at + 1, at + 1 + len, at + 2, at + 2 + len};
                            if (i % 3 == 2) r[0] = r[1] = r[2] = r[3] = 0;  // absent
                            else at += len + 3;
                            w ? column->Write({128, r}) : (void)column->Scan({128, r});
                        }
                    };
                }
                Written(*column, out, each);
                // The reader is given the type code and the stream but not the parameters p, so it
                // has to work from what the column wrote.
                std::unique_ptr<CFieldCoder> reader = CreateFieldCoderByCode(code, nullptr);
                reader->SetStream(s.get());
                reader->Begin();
                std::int32_t at = 0;
                for (std::size_t i = 0; i < v.size(); ++i) {
                    // Sixteen bytes, enough for the widest value here, the four integers of a
                    // range record.
                    std::int32_t got[4] = {};
                    CCodedValue value;
                    value.dest = got;
                    reader->Read(value);
                    if (code == 1 || code == 11) {
                        ASSERT_EQ(got[0], v[i]) << where << " at " << i;
                    } else if (code == 22) {
                        ASSERT_EQ(got[0], v[i]) << where << " at " << i;
                        ASSERT_EQ(got[1], v[(i + 1) % v.size()]) << where << " at " << i;
                    } else if (code == 4) {
                        double d;
                        // Copied out because got is an array of integers and may not be read
                        // directly as a double.
                        std::memcpy(&d, got, sizeof d);
                        ASSERT_NEAR(d, (v[i] % 1000000) / 100.0, 1e-9) << where << " at " << i;
                    } else {
                        const std::int32_t len = std::abs(v[i] % 50);
                        if (i % 3 == 2) {
                            for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], 0) << where << " at " << i;
                        } else {
                            ASSERT_EQ(got[0], at + 1) << where << " at " << i;
                            ASSERT_EQ(got[1], at + 1 + len) << where << " at " << i;
                            ASSERT_EQ(got[2], at + 2) << where << " at " << i;
                            ASSERT_EQ(got[3], at + 2 + len) << where << " at " << i;
                            // Advances exactly as the writer did, and not for absent records, or
                            // all later expectations would shift.
                            at += len + 3;
                        }
                    }
                }
                // Asked after exactly as many reads as values were written.
                EXPECT_TRUE(reader->End()) << where;
                ++cases;
            }
        }
    }
    // 5 codes x 4 shapes x 3 block sizes.
    EXPECT_EQ(cases, 60);
}

}  // namespace

namespace {

// The words include an empty text, a single letter and names whose letters take two bytes in
// UTF-8. The longest is 19 bytes, below the limit of 40 that the columns are given.
std::vector<std::string> Texts(int shape, std::size_t n) {
    const char* words[] = {"Adlergestell", "Rudower Chaussee", "Groß-Berliner Damm", "Köpenicker Straße", "", "A",
                           "Ernst-Ruska-Ufer", "Wegedornstraße"};
    std::vector<std::string> out;
    std::mt19937 rng(static_cast<unsigned>(shape * 31 + n));
    // Shape 0 cycles through the words, shape 1 draws them at random, and shape 2 repeats each
    // word four times: a block of 7 is "Adlergestell" four times, then "Rudower Chaussee" three
    // times.
    for (std::size_t i = 0; i < n; ++i) out.push_back(shape == 0 ? words[i % 8] : shape == 1 ? words[rng() % 8] : words[(i / 4) % 8]);
    return out;
}

// What variant switches depends on the code: dense for 2, keyDense for 12, lengthHasBase for 13,
// split for 5, keySplit for 15 and repeat for 3.
TEST(PackedRoundTrip, TextDictionaryAndRunColumnsReadBackWhatWasWritten) {
    int cases = 0;
    for (std::uint32_t code : {2u, 3u, 12u, 13u, 5u, 15u}) {
        for (int variant = 0; variant < 2; ++variant) {
            for (int shape = 0; shape < 3; ++shape) {
                for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
                    const std::vector<std::string> v = Texts(shape, n);
                    const std::string where = "code " + std::to_string(code) + " variant " + std::to_string(variant) +
                                              " shape " + std::to_string(shape) + " block " + std::to_string(n);
                    auto s = std::make_unique<CBitStream>(0);
                    s->OpenMemory(1 << 16, 1024);
                    std::unique_ptr<packed::CPackedColumn> column;
                    if (code == 2) {
                        auto c = std::make_unique<packed::CPackedTextColumn>();
                        packed::STextParams p;
                        // Here repeat follows the shape with runs, because variant is already used
                        // for dense. The dictionary column below ties it to variant instead.
                        p.repeat = shape == 2;
                        p.dense = variant == 1;
                        p.maxBytes = 40;
                        c->Attach(p, s.get());
                        column = std::move(c);
                    } else if (code == 12) {
                        auto c = std::make_unique<packed::CPackedRunTextColumn>();
                        packed::SRunTextParams p;
                        p.keyMaxBytes = 40;
                        p.keyDense = variant == 1;
                        c->Attach(p, s.get());
                        column = std::move(c);
                    } else if (code == 13) {
                        auto c = std::make_unique<packed::CPackedRunDictColumn>();
                        packed::SRunDictParams p;
                        p.keyMaxBytes = 40;
                        p.lengthHasBase = variant == 1;
                        c->Attach(p, s.get());
                        column = std::move(c);
                    } else if (code == 5) {
                        // Variant 1 splits texts at blanks into words.
                        auto c = std::make_unique<packed::CPackedWordColumn>();
                        packed::SWordParams p;
                        p.maxBytes = 40;
                        p.threshold = 8;
                        p.split = variant == 1;
                        c->Attach(p, s.get());
                        column = std::move(c);
                    } else if (code == 15) {
                        auto c = std::make_unique<packed::CPackedRunWordColumn>();
                        packed::SRunWordParams p;
                        p.keyMaxBytes = 40;
                        p.keyThreshold = 8;
                        p.keySplit = variant == 1;
                        c->Attach(p, s.get());
                        column = std::move(c);
                    } else {
                        auto c = std::make_unique<packed::CPackedDictColumn>();
                        packed::SDictParams p;
                        p.repeat = variant == 1;
                        p.maxBytes = 40;
                        c->Attach(p, s.get());
                        column = std::move(c);
                    }
                    Written(*column, s.get(), [&](bool w) {
                        for (const std::string& t : v) {
                            // The length is in bits and leaves out the terminating zero, so an
                            // empty text is 0 bits. The value points into t and is used while t is
                            // alive.
                            const packed::SBitValue value{static_cast<std::uint32_t>(8 * t.size()), t.data()};
                            w ? column->Write(value) : (void)column->Scan(value);
                        }
                    });
                    std::unique_ptr<CFieldCoder> reader = CreateFieldCoderByCode(code, nullptr);
                    reader->SetStream(s.get());
                    reader->Begin();
                    // The size is asked after Begin, and one buffer serves all values of the
                    // block.
                    std::vector<char> got(reader->GetMaxValueBytes() + 16);
                    for (std::size_t i = 0; i < v.size(); ++i) {
                        CCodedValue value;
                        value.dest = got.data();
                        reader->Read(value);
                        // The length comes from value.bits, since the buffer may still hold bytes
                        // of a longer earlier text, as when "" follows "Köpenicker Straße".
                        ASSERT_EQ(std::string(got.data(), value.bits / 8), v[i]) << where << " at " << i;
                    }
                    EXPECT_TRUE(reader->End()) << where;
                    ++cases;
                }
            }
        }
    }
    // 6 codes x 2 variants x 3 shapes x 3 block sizes.
    EXPECT_EQ(cases, 108);
}

}  // namespace
