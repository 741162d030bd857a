// The text codings (Word, RleWord, Symbol, RleSymbol, SepSymbol) over one
// table of {kind x column shape x table version x accessor}: every column is
// coded, decoded and compared with the model of the text block.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/Decompressor/ValueDecoders.h"
#include "engine/i18n/CodePages.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// The two vectors run in parallel and must have equal length. A null row may still hold a text,
// which the decoded block must not show.
struct TextColumn {
    std::vector<std::u16string> values;
    std::vector<std::uint8_t> nulls;
};

// The fixed seed makes a column repeatable. The vocabulary must be at least 1 and is capped at the
// 12 table entries; the empty text is entry 5, so a vocabulary of 4 never draws it. A nullEvery of
// 0 means no nulls.
TextColumn Words(std::size_t n, unsigned vocabulary, unsigned seed, int nullEvery) {
    static const char16_t* kWords[] = {u"Paris", u"London", u"Zürich", u"東京", u"a", u"", u"New York", u"São Paulo",
                                       u"x y z", u"Kraków", u"\U0001F600 smile", u"Reykjavík"};
    std::mt19937 rng(seed);
    TextColumn c;
    for (std::size_t i = 0; i < n; ++i) {
        c.values.push_back(kWords[rng() % std::min<unsigned>(vocabulary, 12)]);
        // The test of nullEvery comes first because a remainder by 0 is undefined.
        c.nulls.push_back(nullEvery && rng() % nullEvery == 0);
    }
    return c;
}

// Value and null flag are drawn once per run of 1 to 40 rows, and the last run is cut off at n.
// Neighbouring runs can draw the same value and merge into a longer one.
TextColumn Runs(std::size_t n) {
    TextColumn c = Words(0, 1, 0, 0);
    std::mt19937 rng(5);
    while (c.values.size() < n) {
        // One draw in four gives an empty text, the others "runA" to "runE".
        const std::u16string v = rng() % 4 ? std::u16string(u"run") + char16_t(u'A' + rng() % 5) : std::u16string();
        const bool null = rng() % 5 == 0;
        for (unsigned k = rng() % 40 + 1; k-- && c.values.size() < n;) {
            c.values.push_back(v);
            c.nulls.push_back(null);
        }
    }
    return c;
}

// The suffix is i in base 7, lowest digit first, so no two rows are equal: row 0 is "value " with
// no digit, row 9 (1 x 7 + 2) is "value 21".
TextColumn Distinct(std::size_t n) {
    TextColumn c;
    for (std::size_t i = 0; i < n; ++i) {
        std::u16string s = u"value ";
        for (std::size_t k = i; k; k /= 7) s += char16_t(u'0' + k % 7);
        c.values.push_back(s);
        c.nulls.push_back(0);
    }
    return c;
}

// The texts stay in place under the null flags, so the array accessor has to go by the flags and
// not by empty strings.
TextColumn AllNull(std::size_t n) {
    TextColumn c = Words(n, 3, 1, 0);
    c.nulls.assign(n, 1);
    return c;
}

TextColumn Long() {
    TextColumn c;
    for (int i = 0; i < 40; ++i) {
        // Lengths jump between rows: row 15 has 1455 units, row 16 has 1552 - 1500 = 52, and row 0
        // is empty.
        c.values.push_back(std::u16string(static_cast<std::size_t>(i * 97 % 1500), char16_t(u'a' + i % 26)));
        c.nulls.push_back(i % 13 == 5);
    }
    return c;
}

// A column is built by a call when a test needs it; lambdas without captures convert to this
// function pointer.
struct Shape {
    const char* name;
    TextColumn (*make)();
};

// The small shapes separate cases that are easily confused: a null against an empty text, a null
// in the first or last row, one row, and no rows at all.
const Shape kShapes[] = {
    {"few words", [] { return Words(1000, 4, 1, 0); }},
    {"many words with nulls", [] { return Words(777, 12, 2, 6); }},
    {"runs with nulls", [] { return Runs(900); }},
    {"distinct values", [] { return Distinct(300); }},
    {"one value", [] { return TextColumn{{u"only"}, {0}}; }},
    {"one empty value", [] { return TextColumn{{u""}, {0}}; }},
    {"equal values", [] { return TextColumn{std::vector<std::u16string>(1000, u"same"), std::vector<std::uint8_t>(1000, 0)}; }},
    {"only empty values", [] { return TextColumn{std::vector<std::u16string>(50, u""), std::vector<std::uint8_t>(50, 0)}; }},
    {"null then values", [] { return TextColumn{{u"", u"A", u"A", u"B"}, {1, 0, 0, 0}}; }},
    {"values then null", [] { return TextColumn{{u"A", u"B", u"B", u""}, {0, 0, 0, 1}}; }},
    {"empty and null", [] { return TextColumn{{u"", u"", u"x", u""}, {0, 1, 0, 0}}; }},
    {"all null", [] { return AllNull(37); }},
    {"one null", [] { return AllNull(1); }},
    {"no rows", [] { return TextColumn{}; }},
    {"long values", Long},
};

const CdfKind kKinds[] = {CdfKind::Word,      CdfKind::RleWord,  CdfKind::Symbol,     CdfKind::RleSymbol,
                          CdfKind::SepSymbol, CdfKind::FreqWord, CdfKind::RleFreqWord};

bool HasNulls(const TextColumn& c) {
    for (auto f : c.nulls)
        if (f) return true;
    return false;
}

// Codes the column through one of two accessors: walked hands over one record per row, otherwise a
// plain array goes in with the null flags beside it. Both routes must give the same bytes, which
// the round trip checks.
std::vector<std::uint8_t> EncodeText(CdfKind kind, bool v9, const TextColumn& c, bool walked, bool allowRuns = true) {
    Ref<ICdfCompressor> comp(CreateCdfCompressor(KindGuid(kind), nullptr));
    if (!comp) throw std::runtime_error("no compressor");
    comp->GetParams()->allowRuns = allowRuns;
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    if (walked) {
        std::vector<CdfValue> recs(c.values.size());
        for (std::size_t i = 0; i < recs.size(); ++i) {
            // A record left in its default state is what stands for null here; the text under the
            // flag is dropped.
            if (c.nulls[i]) continue;
            recs[i].kind = CdfValueKind::WideString;
            // Only a pointer is passed, so a text ends at its first zero unit and test columns
            // must not contain zeros inside a text.
            recs[i].text = decore::str_t(c.values[i].c_str());
        }
        Ref<RecordAccessor> a(new RecordAccessor(recs));
        comp->Compress(a.get(), v9, s.get());
    } else {
        std::vector<decore::str_t> strs;
        for (const auto& v : c.values) strs.emplace_back(v.c_str());
        Ref<ArrayAccessor<decore::str_t>> a(new ArrayAccessor<decore::str_t>(strs, &c.nulls));
        comp->Compress(a.get(), v9, s.get());
    }
    // The bytes are copied out before the stream's reference is released on return.
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

CDecodedBytesRecord RecordAt(const CDecodedBlock& b, std::size_t i) {
    CDecodedBytesRecord r;
    // Copying the record out avoids any demand on the alignment of the value buffer. The caller
    // keeps i below the row count.
    std::memcpy(&r, b.values.GetData() + i * sizeof r, sizeof r);
    return r;
}

// The decoded block against the column: text of each row with its zero
// atom, length 0 for nulls, flags bits 0 and 1, bytes used.
// An all-null column may leave nothing to decode: the frame then reports 0.
void ExpectBlock(const TextColumn& c, const std::vector<std::uint8_t>& bytes, const CDecodedBlock& out, int used, bool v9) {
    // Flags are counted as exactly 1, so columns must not use other nonzero values. With no rows 0
    // equals 0, so an empty column also counts as all null and may report 0 bytes used.
    const bool allNull = std::count(c.nulls.begin(), c.nulls.end(), 1) == static_cast<long>(c.nulls.size());
    if (!(allNull && used == 0)) {
        EXPECT_EQ(used, static_cast<int>(bytes.size()));
    }
    ASSERT_EQ(out.valueKind, 7);
    ASSERT_EQ(out.rowCount, static_cast<int>(c.values.size()));
    std::size_t nulls = 0;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
        const CDecodedBytesRecord r = RecordAt(out, i);
        if (c.nulls[i]) {
            ++nulls;
            EXPECT_EQ(r.length, 0) << "row " << i;
            continue;
        }
        // Lengths are in bytes and include the zero unit: "Paris" gives 2 x 5 + 2 = 12 and an
        // empty text 2, which keeps it apart from a null with 0.
        ASSERT_EQ(r.length, static_cast<int>(2 * c.values[i].size() + 2)) << "row " << i;
        std::u16string got(reinterpret_cast<const char16_t*>(r.data), c.values[i].size() + 1);
        EXPECT_EQ(got, c.values[i] + char16_t(0)) << "row " << i;
    }
    EXPECT_EQ((out.flags & kBlockHasNulls) != 0, nulls > 0);
    // The test for nulls > 0 matters with no rows, where the counts are equal but the all-null
    // flag must stay clear.
    EXPECT_EQ((out.flags & kBlockAllNull) != 0, nulls > 0 && nulls == c.values.size());
    EXPECT_EQ((out.flags & kBlockV9) != 0, v9);
}

TEST(TextCodings, RoundTripEveryShape) {
    for (CdfKind kind : kKinds)
        for (bool v9 : {false, true})
            for (const Shape& shape : kShapes)
                for (bool walked : {false, true})
                    for (bool allowRuns : {true, false}) {
                        SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + (v9 ? " V9 " : " V2 ") + shape.name +
                                     (walked ? " walked" : " array") + (allowRuns ? "" : " no runs"));
                        const TextColumn c = shape.make();
                        // This one combination has to fail with a fixed message, so there is
                        // nothing to decode and the sweep moves on.
                        if (kind == CdfKind::SepSymbol && v9 && HasNulls(c)) {
                            EXPECT_EQ(MessageOf([&] { EncodeText(kind, v9, c, walked); }),
                                      "Null values in \"CDF Separated Symbol\" compressor does not supported");
                            continue;
                        }
                        // An exception becomes a text to compare with "", so a failing combination
                        // is reported under its trace and the sweep goes on.
                        const std::string error = MessageOf([&] {
                            const auto bytes = EncodeText(kind, v9, c, walked, allowRuns);
                            // Comparing from the array pass alone is enough, as the walked pass
                            // would repeat the same comparison.
                            if (!walked) {
                                EXPECT_EQ(bytes, EncodeText(kind, v9, c, true, allowRuns));
                            }
                            CDecodedBlock out;
                            const int used = Decode(kind, v9, bytes, static_cast<int>(c.values.size()), out);
                            ExpectBlock(c, bytes, out, used, v9);
                        });
                        EXPECT_EQ(error, "");
                    }
}

// UTF-8 text, or ISO-8859-1 where the bytes are no valid UTF-8 (some of
// the sample tables are Latin-1).
std::u16string FromUtf8(const char* s) {
    const int n = static_cast<int>(std::strlen(s));
    // Neither encoding yields more UTF-16 units than it has bytes, so n units plus the closing
    // zero are enough.
    std::vector<WCHAR> wide(static_cast<std::size_t>(n) + 1);
    auto as = [&](std::uint32_t page) {
        const int bytes = CodePageToWide(s, page, wide.data(), n, n + 1);
        // The result counts bytes with the closing zero: 8 bytes are 8 / 2 - 1 = 3 units. A result
        // of 0 would give -1, hence the lower bound of 0.
        return std::u16string(wide.data(), static_cast<std::size_t>(std::max(0, bytes / 2 - 1)));
    };
    // Malformed UTF-8 comes back as U+FFFD: then the bytes are ISO-8859-1.
    const std::u16string text = as(kCodePageUtf8);
    // A replacement character that the source itself spells as EF BF BD is valid text and must not
    // trigger the fallback.
    const bool malformed = text.find(u'\uFFFD') != std::u16string::npos && !std::strstr(s, "\xEF\xBF\xBD");
    return malformed ? as(28591) : text;
}

TEST(TextCodings, RoundTripShapefileAttributes) {
    const std::pair<const char*, const char*> fields[] = {
        {"naturalearth_lowres.dbf", "name"}, {"naturalearth_lowres.dbf", "continent"},
        {"naturalearth_cities.dbf", "name"}, {"world.dbf", "subregion"}, {"nc.dbf", "NAME"}};
    for (const auto& [file, field] : fields) {
        const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + file;
        DBFHandle h = DBFOpen(path.c_str(), "rb");
        ASSERT_NE(h, nullptr) << path;
        const int f = DBFGetFieldIndex(h, field);
        ASSERT_GE(f, 0) << field;
        TextColumn c;
        for (int i = 0; i < DBFGetRecordCount(h); ++i) {
            // The library returns a buffer of its own that the next read may overwrite, so the
            // text is converted and copied at once, before the handle closes.
            c.values.push_back(FromUtf8(DBFReadStringAttribute(h, i, f)));
            c.nulls.push_back(i % 10 == 9);
        }
        DBFClose(h);
        for (CdfKind kind : kKinds)
            for (bool v9 : {false, true}) {
                SCOPED_TRACE(std::string(file) + " " + field + " " + CompressionKindOf(kind).name + (v9 ? " V9" : " V2"));
                TextColumn col = c;
                // This coding refuses nulls in V9; clearing them in the copy keeps the rows under
                // test and leaves the nulls for the other kinds.
                if (kind == CdfKind::SepSymbol && v9) col.nulls.assign(col.nulls.size(), 0);
                const auto bytes = EncodeText(kind, v9, col, false);
                CDecodedBlock out;
                const int used = Decode(kind, v9, bytes, static_cast<int>(col.values.size()), out);
                ExpectBlock(col, bytes, out, used, v9);
            }
    }
}

// 60000 rows of more than 0x7FFF distinct values: the word coding refuses
// them (a reader takes at most 0x7FFF leaves), the others code them.
TEST(TextCodings, LargeColumns) {
    std::mt19937 rng(77);
    TextColumn c;
    for (int i = 0; i < 60000; ++i) {
        std::u16string s;
        const int words = 1 + rng() % 4;
        for (int w = 0; w < words; ++w) {
            if (w) s += u' ';
            const int len = 1 + rng() % (rng() % 10 == 0 ? 60 : 6);
            // First words use 26 letters and later ones just a to d, so letter frequencies are
            // uneven.
            for (int k = 0; k < len; ++k) s += static_cast<char16_t>(u'a' + rng() % (w == 0 ? 26 : 4));
        }
        // About a third of the rows repeat their predecessor and form runs; the check of i keeps
        // back() off an empty vector.
        if (rng() % 3 == 0 && i) s = c.values.back();
        c.values.push_back(s);
        c.nulls.push_back(rng() % 50 == 0);
    }
    for (CdfKind kind : kKinds)
        for (bool v9 : {false, true}) {
            SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + (v9 ? " V9" : " V2"));
            TextColumn col = c;
            if (kind == CdfKind::SepSymbol && v9) col.nulls.assign(col.nulls.size(), 0);
            // Only these two kinds must refuse the column. The two FreqWord kinds are expected to
            // code it in spite of their names.
            const bool words = kind == CdfKind::Word || kind == CdfKind::RleWord;
            const std::string error = MessageOf([&] {
                const auto bytes = EncodeText(kind, v9, col, false);
                CDecodedBlock out;
                const int used = Decode(kind, v9, bytes, static_cast<int>(col.values.size()), out);
                ExpectBlock(col, bytes, out, used, v9);
            });
            EXPECT_EQ(error, words ? "too many distinct values for the Word coding" : "");
        }
}

}  // namespace
