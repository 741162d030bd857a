// The external sort of key records: runs, the balanced merge, its tie rule,
// cancel and failing sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "engine/geocode/writer/ExternalSorter.h"

namespace {

using namespace geocode;

struct Rec {
    std::u16string text;
    std::uint32_t value;
    bool operator==(const Rec& o) const { return text == o.text && value == o.value; }
};

std::vector<CKeyRecord> Records(const std::vector<Rec>& in) {
    std::vector<CKeyRecord> out;
    for (const Rec& r : in) {
        CKeyRecord k;
        k.text = r.text.c_str();
        k.value = r.value;
        out.push_back(k);
    }
    return out;
}

std::vector<Rec> ReadBack(const CMyUnkPtr<CByteStreamI>& sink, CTextValueCodec& codec) {
    const std::uint64_t end = sink->Seek(0, CByteStreamI::kEnd);
    sink->Seek(0, CByteStreamI::kBegin);
    std::vector<Rec> out;
    while (sink->Seek(0, CByteStreamI::kCurrent) < end) {
        CKeyRecord k;
        codec.Read(k, sink);
        out.push_back({k.text.GetString(), k.value});
    }
    return out;
}

struct Sorted {
    std::vector<Rec> out;
    std::uint32_t count = 0, runs = 0, stores = 0;
};

// The plain codec through a type of its own: the sorter then goes through
// the codec's operations for every record.
class CCountingCodec final : public CTextValueCodec {
public:
    void Write(const CKeyRecord& record, const CMyUnkPtr<CByteStreamI>& stream) override {
        ++writes;
        CTextValueCodec::Write(record, stream);
    }
    std::uint32_t writes = 0;
};

Sorted SortWith(CExternalSorter& sorter, const std::vector<Rec>& in, std::uint64_t budget, bool throughCodec = false) {
    const std::vector<CKeyRecord> records = Records(in);
    CArraySource<CKeyRecord> source(records);
    CMyUnkPtr<CTextValueCodec> codec(throughCodec ? new CCountingCodec() : new CTextValueCodec());
    CMyUnkPtr<CByteStreamI> sink = CreateTempStream(kRunStoreBuffer);
    Sorted s;
    s.count = sorter.Sort(source, static_cast<std::uint32_t>(budget), *codec, sink);
    s.out = ReadBack(sink, *codec);
    s.runs = sorter.RunsFormed();
    s.stores = sorter.StoresCreated();
    return s;
}

Sorted Sort(const std::vector<Rec>& in, std::uint64_t budget, bool caseSensitive = true,
            const CCharMap& map = CCharMap(), bool throughCodec = false) {
    CExternalSorter sorter(map, caseSensitive);
    return SortWith(sorter, in, budget, throughCodec);
}

const std::uint64_t kOne = CExternalSorter::RecordBytes(1);

TEST(ExternalSorter, EmptySourceAndOneRun) {
    Sorted empty = Sort({}, kSortBudget);
    EXPECT_EQ(empty.count, 0u);
    EXPECT_TRUE(empty.out.empty());
    EXPECT_EQ(empty.stores, 0u);

    Sorted one = Sort({{u"C", 1}, {u"A", 2}, {u"B", 3}}, kSortBudget);
    EXPECT_EQ(one.count, 3u);
    EXPECT_EQ(one.out, (std::vector<Rec>{{u"A", 2}, {u"B", 3}, {u"C", 1}}));
    EXPECT_EQ(one.stores, 0u);  // straight into the sink
}

TEST(ExternalSorter, MergeGoldens) {
    // A = (1, 3), B = (2): two runs, one merge into the sink.
    Sorted two = Sort({{u"3", 0}, {u"1", 0}, {u"2", 0}}, 2 * kOne);
    EXPECT_EQ(two.runs, 2u);
    EXPECT_EQ(two.stores, 2u);
    EXPECT_EQ(two.out, (std::vector<Rec>{{u"1", 0}, {u"2", 0}, {u"3", 0}}));
    // A = (5), B = (1, 2).
    const std::uint64_t four = CExternalSorter::RecordBytes(4);
    Sorted tail = Sort({{u"5555", 0}, {u"2", 0}, {u"1", 0}}, four);
    EXPECT_EQ(tail.runs, 2u);
    EXPECT_EQ(tail.out, (std::vector<Rec>{{u"1", 0}, {u"2", 0}, {u"5555", 0}}));
    // Three runs: runs 1 and 2 merge into a fourth store, then into the sink.
    Sorted three = Sort({{u"C", 0}, {u"A", 0}, {u"B", 0}}, kOne);
    EXPECT_EQ(three.runs, 3u);
    EXPECT_EQ(three.stores, 4u);
    EXPECT_EQ(three.out, (std::vector<Rec>{{u"A", 0}, {u"B", 0}, {u"C", 0}}));
}

TEST(ExternalSorter, TheSecondRunWinsTies) {
    Sorted s = Sort({{u"X", 1}, {u"X", 2}}, kOne);
    EXPECT_EQ(s.out, (std::vector<Rec>{{u"X", 2}, {u"X", 1}}));
    // Four runs: (X1) (X2) (X3) (X4): pass 1 gives (X2 X1) and (X4 X3), pass 2
    // puts the second list's run first.
    Sorted four = Sort({{u"X", 1}, {u"X", 2}, {u"X", 3}, {u"X", 4}}, kOne);
    EXPECT_EQ(four.out, (std::vector<Rec>{{u"X", 4}, {u"X", 3}, {u"X", 2}, {u"X", 1}}));
}

TEST(ExternalSorter, ASorterMadeFromAnotherSortsAsItDoes) {
    CCharMap map;
    const char16_t plain[] = {u'E'}, marked[] = {u'\u00C9'};
    map.SetPairs(plain, marked, 1);
    const std::vector<Rec> in{{u"\u00E9tat", 1}, {u"Etat", 2}, {u"etau", 3}, {u"ETAT", 4}, {u"\u00C9TAU", 5}, {u"", 6}};
    for (bool caseSensitive : {false, true}) {
        CExternalSorter first(map, caseSensitive);
        CExternalSorter early(first);  // before first has sorted: a table of its own
        const Sorted expected = SortWith(first, in, kSortBudget);
        CExternalSorter late(first);  // shares first's table
        EXPECT_EQ(SortWith(late, in, kSortBudget).out, expected.out) << caseSensitive;
        EXPECT_EQ(SortWith(early, in, kSortBudget).out, expected.out) << caseSensitive;
        // Many runs: the merge compares through the same weights.
        EXPECT_EQ(SortWith(late, in, 2 * CExternalSorter::RecordBytes(4)).out,
                  Sort(in, 2 * CExternalSorter::RecordBytes(4), caseSensitive, map).out)
            << caseSensitive;
    }
    // Folded and upper-cased: "", three ETAT, two ETAU.
    CExternalSorter folding(map, false);
    SortWith(folding, in, kSortBudget);
    CExternalSorter shared(folding);
    const Sorted again = SortWith(shared, in, kSortBudget);
    ASSERT_EQ(again.out.size(), in.size());
    EXPECT_EQ(again.out[0].value, 6u);
    std::vector<std::uint32_t> etat, etau;
    for (std::size_t i = 1; i < 4; ++i) etat.push_back(again.out[i].value);
    for (std::size_t i = 4; i < 6; ++i) etau.push_back(again.out[i].value);
    std::sort(etat.begin(), etat.end());
    std::sort(etau.begin(), etau.end());
    EXPECT_EQ(etat, (std::vector<std::uint32_t>{1, 2, 4}));
    EXPECT_EQ(etau, (std::vector<std::uint32_t>{3, 5}));
}

TEST(ExternalSorter, CaseForms) {
    Sorted folding = Sort({{u"abc", 1}, {u"ABC", 2}}, kOne, false);
    EXPECT_EQ(folding.out[0].value, 2u);  // equal texts: the second run first
    Sorted exact = Sort({{u"abc", 1}, {u"ABC", 2}, {u"abd", 3}}, kSortBudget, true);
    EXPECT_EQ(exact.out, (std::vector<Rec>{{u"ABC", 2}, {u"abc", 1}, {u"abd", 3}}));
}

TEST(ExternalSorter, ManyRunsEqualAStableReference) {
    std::mt19937 rng(7);
    std::vector<Rec> in;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        std::u16string t;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k) t.push_back(static_cast<char16_t>(u'A' + rng() % 4));
        in.push_back({t, i});
    }
    Sorted s = Sort(in, 40 * kOne);
    EXPECT_GT(s.runs, 100u);
    ASSERT_EQ(s.out.size(), in.size());
    std::vector<Rec> expected = in;
    std::stable_sort(expected.begin(), expected.end(), [](const Rec& a, const Rec& b) { return a.text < b.text; });
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(s.out[i].text, expected[i].text) << i;
    auto byValue = [](const Rec& a, const Rec& b) { return a.value < b.value; };
    std::sort(s.out.begin(), s.out.end(), byValue);
    EXPECT_EQ(s.out, in);
}

// Texts over a few units that the map or the case fold make equal, of 0 to
// 13 units (so groups tie across several four-unit steps), and one text
// longer than a store buffer: every budget and both record paths give the
// same records in the sorter's order.
TEST(ExternalSorter, OrdersMappedAndFoldedTextsOnEveryPath) {
    CCharMap map;
    const char16_t plain[] = {u'E', u'A'}, marked[] = {u'\u00C9', u'\u00C0'};
    map.SetPairs(plain, marked, 2);
    const char16_t alphabet[] = {u'a', u'A', u'E', u'\u00C9', u'e', u'\u00C0', u' ', 13, 0xD83D, 0xDE00};
    std::mt19937 rng(11);
    std::vector<Rec> in;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        std::u16string t(i % 40 == 0 ? 5 : 0, u'A');
        const int n = static_cast<int>(rng() % 14);
        for (int k = 0; k < n; ++k) t.push_back(alphabet[rng() % 4 + (rng() % 3 == 0 ? rng() % 6 : 0)]);
        in.push_back({t, i});
    }
    in.push_back({std::u16string(40000, u'E') + u"A", 90000});
    in.push_back({std::u16string(40000, u'\u00C9'), 90001});
    for (bool caseSensitive : {true, false}) {
        CExternalSorter order(map, caseSensitive);
        std::vector<Rec> expected = in;
        std::sort(expected.begin(), expected.end(),
                  [&](const Rec& a, const Rec& b) { return order.Compare(a.text.c_str(), b.text.c_str()) < 0; });
        auto byValue = [](const Rec& a, const Rec& b) { return a.value < b.value; };
        for (std::uint64_t budget : {std::uint64_t(kSortBudget), 200 * kOne, 3000 * kOne})
            for (bool throughCodec : {false, true}) {
                Sorted s = Sort(in, budget, caseSensitive, map, throughCodec);
                ASSERT_EQ(s.out.size(), in.size());
                for (std::size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ(order.Compare(s.out[i].text.c_str(), expected[i].text.c_str()), 0)
                        << caseSensitive << " " << budget << " " << throughCodec << " " << i;
                std::sort(s.out.begin(), s.out.end(), byValue);
                EXPECT_EQ(s.out, in);
            }
    }
}

// Sorted in one run and in many, in comes back in order with every text
// and value as it went in.
void ExpectOrderedAndWhole(const std::vector<Rec>& in) {
    CCharMap map;
    CExternalSorter order(map, true);
    for (std::uint64_t budget : {std::uint64_t(kSortBudget), 10 * kOne}) {
        Sorted s = Sort(in, budget);
        ASSERT_EQ(s.out.size(), in.size());
        for (std::size_t i = 1; i < s.out.size(); ++i)
            EXPECT_LE(order.Compare(s.out[i - 1].text.c_str(), s.out[i].text.c_str()), 0) << budget << " " << i;
        std::sort(s.out.begin(), s.out.end(), [](const Rec& a, const Rec& b) { return a.value < b.value; });
        EXPECT_EQ(s.out, in) << budget;
    }
}

// A run keeps a text whose units all lie below 256 in a byte a unit:
// texts on both sides of that line, sharing prefixes
// that refine past several steps, come back whole and in order.
TEST(ExternalSorter, TextsEitherSideOfTheByteLineComeBackWhole) {
    const std::vector<std::u16string> texts = {u"\u00FF",        u"\u0100",       u"\u00FF\u00FF\u00FFa",
                                               u"\u00FF\u00FF\u00FF\u0100", u"a\uFFFF",    u"a\u00FE",
                                               u"\u00FF\u00FF\u00FF",  u"a",           u"\u0101\u00FF"};
    std::vector<Rec> in;
    for (std::uint32_t i = 0; i < 90; ++i) in.push_back({texts[(i * 7) % texts.size()], i});
    ExpectOrderedAndWhole(in);
}

// Texts kept a byte a unit after their page (units below 128 or in one
// 128-unit page above it) beside narrow and wide ones: order and texts
// come back whole in one run and in many.
TEST(ExternalSorter, TextsOfOnePageComeBackWhole) {
    const std::vector<std::u16string> texts = {
        u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u041C\u043E\u0441-\u043A", u"\u041C\u043E\u0441\u0480",
        u"\u041C\u043E", u"\u047F\u0400", u"\u047F\u0480", u"\uFFFF\uFFFE", u"\uFFFF", u"Mo\u0441",
        u"Mos", u"\u0100a", u"\u00FF"};
    std::vector<Rec> in;
    for (std::uint32_t i = 0; i < 96; ++i) in.push_back({texts[(i * 5) % texts.size()], i});
    ExpectOrderedAndWhole(in);
}

// A run keeps no values while they go on one by one from its first (each
// is its text's rank), and stores them beside the texts from the first
// record that breaks the sequence, or whose start bits would pass what the
// run's records account for (long wide texts). Every sequence comes back
// with its values, in one run and in many.
TEST(ExternalSorter, ValuesComeBackWhateverTheirSequence) {
    const std::u16string longWide(300, u'\u4E2D');
    struct SCase {
        const char* name;
        std::uint32_t (*value)(std::uint32_t i);
        bool longWide;  // every seventh text a long wide one
    };
    const SCase cases[] = {
        {"from 0", [](std::uint32_t i) { return i; }, false},
        {"from 7, long wide texts", [](std::uint32_t i) { return 7 + i; }, true},
        {"across 2^32", [](std::uint32_t i) { return 0xFFFFFFF0u + i; }, false},
        {"a jump at 50", [](std::uint32_t i) { return i < 50 ? i : i + 1000; }, false},
        {"a step back at 120", [](std::uint32_t i) { return i < 120 ? i : i - 1; }, true},
        {"descending", [](std::uint32_t i) { return 5000 - i; }, false},
        {"all equal", [](std::uint32_t) { return 3u; }, false},
    };
    const std::vector<std::u16string> texts = {u"Moskva", u"\u041C\u043E\u0441", u"\u00C9tat", u"a", u"",
                                               u"\u4E2D\u6587", u"Mos", u"zz"};
    auto byValue = [](const Rec& a, const Rec& b) { return a.value != b.value ? a.value < b.value : a.text < b.text; };
    CCharMap map;
    CExternalSorter order(map, true);
    for (const SCase& c : cases) {
        std::vector<Rec> in;
        for (std::uint32_t i = 0; i < 240; ++i)
            in.push_back({c.longWide && i % 7 == 3 ? longWide + texts[i % texts.size()] : texts[(i * 5) % texts.size()],
                          c.value(i)});
        std::vector<Rec> expected = in;
        std::sort(expected.begin(), expected.end(), byValue);
        for (std::uint64_t budget : {std::uint64_t(kSortBudget), 20 * CExternalSorter::RecordBytes(8)}) {
            Sorted s = Sort(in, budget);
            ASSERT_EQ(s.out.size(), in.size()) << c.name;
            for (std::size_t i = 1; i < s.out.size(); ++i)
                ASSERT_LE(order.Compare(s.out[i - 1].text.c_str(), s.out[i].text.c_str()), 0) << c.name << " " << i;
            std::sort(s.out.begin(), s.out.end(), byValue);
            EXPECT_EQ(s.out, expected) << c.name << ", budget " << budget;
        }
    }
}

// With a codec of its own type, runs go through its operations: once per
// record per run and once per record per merge pass.
TEST(ExternalSorter, ACodecOfItsOwnTypeWritesEveryRecord) {
    CCharMap map;
    CExternalSorter sorter(map, true);
    const std::vector<CKeyRecord> records = Records({{u"C", 0}, {u"A", 1}, {u"B", 2}});
    CArraySource<CKeyRecord> source(records);
    CMyUnkPtr<CCountingCodec> codec(new CCountingCodec());
    CMyUnkPtr<CByteStreamI> sink = CreateTempStream(kRunStoreBuffer);
    sorter.Sort(source, static_cast<std::uint32_t>(kOne), *codec, sink);
    EXPECT_EQ(codec->writes, 3u + 2u + 3u);  // three runs, (A C) merged, then all three
    EXPECT_EQ(ReadBack(sink, *codec), (std::vector<Rec>{{u"A", 1}, {u"B", 2}, {u"C", 0}}));
}

// SortInto hands over what Sort writes, in the same order (equal texts
// included, which a run's sort does not keep in input order), from one run
// or many, whatever size hint it is given; one run makes no store.
TEST(ExternalSorter, SortIntoHandsOverWhatSortWrites) {
    const std::u16string forms[] = {u"ab", u"AB", u"Ab", u"aB", u"b", u"\u00E9t\u00E9", u"", u"a"};
    std::vector<Rec> in;
    std::uint64_t bytes = 0;
    for (std::uint32_t i = 0; i < 300; ++i) {
        in.push_back({forms[(i * 7) % 8], i % 5 == 4 ? 1000 - i : i});  // values out of sequence too
        bytes += CExternalSorter::RecordBytes(in.back().text.size());
    }
    const std::vector<CKeyRecord> records = Records(in);
    CCharMap map;
    struct SCase {
        const char* name;
        std::uint64_t budget, hint;
        bool throughCodec;
    };
    const SCase cases[] = {
        {"one run", kSortBudget, 0, false},
        {"one run, its bytes hinted", kSortBudget, bytes, false},
        {"one run, a hint too small", kSortBudget, 40, false},
        {"one run, a codec of its own type", kSortBudget, bytes, true},
        {"many runs", 7 * kOne, bytes, false},
        {"many runs, a codec of its own type", 7 * kOne, 0, true},
    };
    for (bool caseSensitive : {false, true})
        for (const SCase& c : cases) {
            CExternalSorter sorter(map, caseSensitive);
            const Sorted expected = SortWith(sorter, in, c.budget, c.throughCodec);
            CArraySource<CKeyRecord> source(records);
            CMyUnkPtr<CTextValueCodec> codec(c.throughCodec ? new CCountingCodec() : new CTextValueCodec());
            std::vector<Rec> taken;
            const std::uint32_t count = sorter.SortInto(
                source, static_cast<std::uint32_t>(c.budget), *codec,
                [&](std::uint32_t value, const char16_t* text, std::size_t units) {
                    ASSERT_EQ(text[units], 0);
                    taken.push_back({std::u16string(text, units), value});
                },
                {}, c.hint);
            EXPECT_EQ(count, in.size()) << c.name;
            EXPECT_EQ(taken, expected.out) << c.name << ", case-sensitive " << caseSensitive;
            EXPECT_EQ(sorter.RunsFormed(), expected.runs) << c.name;
            if (expected.runs == 0) {
                EXPECT_EQ(sorter.StoresCreated(), 0u) << c.name;
            }
        }
    // A consumer that throws stops the sort; the sorter sorts again after it.
    for (std::uint64_t budget : {std::uint64_t(kSortBudget), 7 * kOne}) {
        CExternalSorter sorter(map, true);
        CArraySource<CKeyRecord> source(records);
        CMyUnkPtr<CTextValueCodec> codec = CreateTextValueCodec();
        int left = 10;
        EXPECT_THROW(sorter.SortInto(source, static_cast<std::uint32_t>(budget), *codec,
                                     [&](std::uint32_t, const char16_t*, std::size_t) {
                                         if (--left == 0) throw std::runtime_error("enough");
                                     }),
                     std::runtime_error);
        std::vector<Rec> again;
        sorter.SortInto(source, static_cast<std::uint32_t>(budget), *codec,
                        [&](std::uint32_t value, const char16_t* text, std::size_t units) {
                            again.push_back({std::u16string(text, units), value});
                        });
        EXPECT_EQ(again, SortWith(sorter, in, budget).out) << budget;
    }
}

// Held records come in the order SortInto hands over the same records in
// one run, ties included (the run's sort is not stable): texts the fold or
// the map make equal in groups small and past the keyed group size, under
// a weighted map and one whose terminator weighs as a letter.
TEST(ExternalSorter, HeldRecordsSortAsOneRun) {
    CCharMap folding, unweighted;
    const char16_t plain[] = {u'E', u'A'}, marked[] = {u'\u00C9', u'\u00C0'};
    folding.SetPairs(plain, marked, 2);
    // The terminator weighs as '#', which no text holds.
    const char16_t zeroPlain[] = {u'#'}, zeroMarked[] = {0};
    unweighted.SetPairs(zeroPlain, zeroMarked, 1);
    const char16_t alphabet[] = {u'a', u'A', u'e', u'E', u'\u00C9', u'\u00C0', u'z', 13};
    struct SCase {
        const char* name;
        const CCharMap* map;
        std::uint32_t count, units;
    };
    const SCase cases[] = {
        {"a few", &folding, 5, 3},
        {"more than an insertion sort", &folding, 60, 4},
        {"a tied group past the keyed size", &folding, 9000, 2},
        {"long tied texts", &folding, 700, 12},
        {"unweighted", &unweighted, 400, 3},
    };
    std::mt19937 rng(5);
    for (const SCase& c : cases)
        for (bool caseSensitive : {false, true}) {
            std::vector<Rec> in;
            SHeldRecords held;
            for (std::uint32_t i = 0; i < c.count; ++i) {
                std::u16string t;
                const std::uint32_t n = rng() % (c.units + 1);
                for (std::uint32_t k = 0; k < n; ++k) t.push_back(alphabet[rng() % std::size(alphabet)]);
                const std::uint32_t value = i % 3 == 0 ? c.count - i : i;
                in.push_back({t, value});
                // A record holds its text up to the first 0 unit.
                held.Add(i % 11 == 0 ? t + std::u16string(1, 0) + u"tail" : t, value);
            }
            CExternalSorter sorter(*c.map, caseSensitive);
            const std::vector<CKeyRecord> records = Records(in);
            CArraySource<CKeyRecord> source(records);
            CMyUnkPtr<CTextValueCodec> codec = CreateTextValueCodec();
            std::vector<Rec> expected;
            sorter.SortInto(source, kSortBudget, *codec, [&](std::uint32_t value, const char16_t* text, std::size_t units) {
                expected.push_back({std::u16string(text, units), value});
            });
            CExternalSorter other(sorter);
            std::vector<std::uint32_t> order{7, 7};  // reused: its old contents do not count
            other.SortHeld(held, order);
            std::vector<Rec> got;
            for (const std::uint32_t r : order) got.push_back({held.Text(r), held.values[r]});
            EXPECT_EQ(got, expected) << c.name << ", case-sensitive " << caseSensitive;
        }
}

class CFailingSource final : public CLookupSourceI<CKeyRecord> {
public:
    explicit CFailingSource(bool failBegin) : m_failBegin(failBegin) {}
    bool Begin() override { return !m_failBegin; }
    bool Next(CKeyRecord& r) override {
        if (m_read == 3) return false;
        r.text = u"K";
        r.value = m_read++;
        return true;
    }
    bool AtEnd() override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CFailingSource> m_member{this, TRUE};
    bool m_failBegin;
    std::uint32_t m_read = 0;
};

TEST(ExternalSorter, FailuresAndCancel) {
    CCharMap map;
    CMyUnkPtr<CTextValueCodec> codec = CreateTextValueCodec();
    for (bool failBegin : {true, false}) {
        CExternalSorter sorter(map, true);
        CFailingSource source(failBegin);
        EXPECT_THROW(sorter.Sort(source, kOne, *codec, CreateTempStream(kRunStoreBuffer)), std::runtime_error);
    }
    std::vector<CKeyRecord> records = Records({{u"B", 0}, {u"A", 1}, {u"C", 2}});
    for (int allowed : {0, 2, 5, 7}) {
        CExternalSorter sorter(map, true);
        CArraySource<CKeyRecord> source(records);
        int asked = 0;
        EXPECT_THROW(sorter.Sort(source, kOne, *codec, CreateTempStream(kRunStoreBuffer),
                                 [&] { return asked++ < allowed; }),
                     CLookupCancelled)
            << allowed;
    }
}

}  // namespace
