#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <tuple>
#include <vector>

#include "engine/index/aggregate.h"
#include "engine/index/b_tree.h"
#include "platform/win32/files.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using testsupport::TempDir;
using testsupport::Wide;
using kvodb_index::BTreeCursor;
using kvodb_index::BTreeEntryAggregate;
using kvodb_index::BTreeEntryString;
using kvodb_index::key_string_t;

using Triple = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>;
const int kTwoIntegers[] = {3, 3};

key_string_t StringKey(const std::string& s) {
    key_string_t k;
    k.text.assign(s.begin(), s.end());
    k.text.push_back(0);
    return k;
}
std::string Text(const key_string_t& k) { return std::string(k.text.begin(), k.text.end() - 1); }

// Inserts the triples into a two-field aggregate tree.
void InsertAll(BTreeEntryAggregate& tree, const std::vector<Triple>& triples) {
    key_string_t key;
    for (const auto& [a, b, v] : triples) {
        ASSERT_TRUE(tree.SetUInt64(&key, 0, a));
        ASSERT_TRUE(tree.SetUInt64(&key, 1, b));
        ASSERT_EQ(tree.Insert(key, v), 0);
    }
}

std::vector<Triple> Walk(BTreeEntryAggregate& tree) {
    std::vector<Triple> out;
    key_string_t key;
    std::uint32_t value = 0;
    BTreeCursor* cursor = nullptr;
    for (bool more = tree.First(&key, &value, &cursor); more; more = tree.Next(&key, &value, &cursor)) {
        std::uint64_t a = 0, b = 0;
        EXPECT_TRUE(tree.GetUInt64(key, 0, &a));
        EXPECT_TRUE(tree.GetUInt64(key, 1, &b));
        out.emplace_back(a, b, value);
    }
    EXPECT_EQ(cursor, nullptr);
    return out;
}

// Sorted by (key, value); equal pairs keep their insertion order.
std::vector<Triple> Expected(std::vector<Triple> t) {
    std::stable_sort(t.begin(), t.end(), [](const Triple& x, const Triple& y) {
        return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
    });
    return t;
}

TEST(BTree, EmptyTreeAndCursorEnds) {
    TempDir dir("empty");
    BTreeEntryString tree(Wide(dir.File("e.btr")).c_str(), u"names");
    key_string_t key;
    std::uint32_t value = 0;
    BTreeCursor* cursor = nullptr;
    EXPECT_FALSE(tree.First(&key, &value, &cursor));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_FALSE(tree.Failed());
    ASSERT_EQ(tree.Insert(StringKey("b"), 1), 0);
    key = StringKey("c");
    EXPECT_FALSE(tree.Next(&key, &value, &cursor));  // beyond every key
    EXPECT_EQ(cursor, nullptr);
    key = StringKey("a");
    ASSERT_TRUE(tree.Next(&key, &value, &cursor));  // lower bound
    EXPECT_EQ(Text(key), "b");
    EXPECT_FALSE(tree.Next(&key, &value, &cursor));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_FALSE(tree.Failed());
    EXPECT_EQ(tree.Close(), 0);
}

TEST(BTree, DuplicatesKeepInsertionOrderAndLowerBoundSpansPages) {
    TempDir dir("dups");
    const std::u16string path = Wide(dir.File("d.btr"));
    std::vector<std::string> keys;
    {
        BTreeEntryString tree(path.c_str(), u"names");
        for (std::uint32_t i = 0; i < 30000; ++i) {
            keys.push_back("street " + std::to_string(i % 7000));
            ASSERT_EQ(tree.Insert(StringKey(keys.back()), i), 0);
        }
        ASSERT_EQ(tree.Insert(StringKey("a first"), 99), 0);  // below every key of a deep tree
        EXPECT_EQ(tree.Close(), 0);
    }
    BTreeEntryString tree(path.c_str(), u"names");
    key_string_t key;
    std::uint32_t value = 0, n = 0;
    BTreeCursor* cursor = nullptr;
    ASSERT_TRUE(tree.First(&key, &value, &cursor));
    EXPECT_EQ(Text(key), "a first");
    std::string last;
    std::uint32_t lastValue = 0;
    while (tree.Next(&key, &value, &cursor)) {
        const std::string t = Text(key);
        ASSERT_LE(last, t);
        if (t == last) {
            ASSERT_LT(lastValue, value);  // equal keys in insertion order
        }
        last = t;
        lastValue = value;
        ++n;
    }
    EXPECT_EQ(n, keys.size());
    key = StringKey("street 5000");
    ASSERT_TRUE(tree.Next(&key, &value, &cursor));
    EXPECT_EQ(Text(key), "street 5000");
    EXPECT_EQ(value, 5000u);  // the first of the equal keys
    tree.CloseCursor(&cursor);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_FALSE(tree.Failed());
}

TEST(BTree, AggregateKeyParts) {
    TempDir dir("agg");
    BTreeEntryAggregate tree(Wide(dir.File("a.btr")).c_str(), u"hikey", 2, kTwoIntegers);
    EXPECT_EQ(tree.SectionClass(), 0x02070101u);
    EXPECT_EQ(tree.GetPartCount(), 2);
    key_string_t key;
    ASSERT_TRUE(tree.SetInt64(&key, 1, 12345));
    EXPECT_EQ(key.text, (std::vector<std::uint8_t>{0, '4', '1', '2', '3', '4', '5', 0}));
    ASSERT_TRUE(tree.SetInt64(&key, 0, 0));
    EXPECT_EQ(key.text, (std::vector<std::uint8_t>{'0', '0', 0, '4', '1', '2', '3', '4', '5', 0}));
    ASSERT_TRUE(tree.SetInt64(&key, 0, -5));
    EXPECT_EQ(key.text, (std::vector<std::uint8_t>{'1', '-', '5', 0, '4', '1', '2', '3', '4', '5', 0}));
    ASSERT_TRUE(tree.SetUInt64(&key, 0, ~0ull));
    std::uint64_t u = 0;
    ASSERT_TRUE(tree.GetUInt64(key, 0, &u));
    EXPECT_EQ(u, ~0ull);
    EXPECT_EQ(key.text[0], '0' + 19);
    std::int64_t v = 0;
    ASSERT_TRUE(tree.GetInt64(key, 1, &v));
    EXPECT_EQ(v, 12345);
    EXPECT_FALSE(tree.GetInt64(key, 2, &v));
    EXPECT_FALSE(tree.SetInt64(&key, -1, 0));
    EXPECT_FALSE(tree.GetInt64(key_string_t{}, 0, &v));
    // (1, 9) before (1, 10): fewer digits first.
    key_string_t k10, k9;
    tree.SetInt64(&k10, 0, 1), tree.SetInt64(&k10, 1, 10);
    tree.SetInt64(&k9, 0, 1), tree.SetInt64(&k9, 1, 9);
    EXPECT_LT(kvodb_index::CompareKeys(k9.text.data(), static_cast<std::uint32_t>(k9.text.size()), k10.text.data(),
                                       static_cast<std::uint32_t>(k10.text.size())),
              0);
}

// Two million triples; a tenth of them in sanitizer builds, whose checks
// would take the run past the test time limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kManyTriples = 200000;
#else
constexpr std::uint32_t kManyTriples = 2000000;
#endif

TEST(BTree, TwoMillionTriplesWalkInSortedOrderAfterReopen) {
    TempDir dir("big");
    const std::u16string path = Wide(dir.File("big.btr"));
    std::mt19937_64 rng(25);
    std::vector<Triple> triples;
    const std::uint64_t limits[] = {0, ~0ull, 1ull << 63, (1ull << 63) - 1, 1, 9, 10, 99, 100};
    for (std::uint32_t i = 0; i < kManyTriples; ++i) {
        std::uint64_t a = rng(), b = rng() % 1000;
        if (i % 50 == 0) a = limits[rng() % 9];       // the type limits, many times over
        if (i % 7 == 0) a = rng() % 5000;             // short keys and many duplicates
        if (i % 11 == 0) b = limits[rng() % 9];
        triples.emplace_back(a, b, i);
    }
    {
        // Random keys touch every leaf: the pool holds them all.
        BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers, std::size_t{512} << 20);
        InsertAll(tree, triples);
        EXPECT_EQ(tree.Close(), 0);
    }
    BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers, BTreeEntryAggregate::kMinPoolBytes);  // a walk needs few pages
    EXPECT_TRUE(Walk(tree) == Expected(triples));
    EXPECT_FALSE(tree.Failed());
}

TEST(BTree, ADamagedPageIsAnErrorNotAnEnd) {
    TempDir dir("damaged");
    const std::u16string path = Wide(dir.File("t.btr"));
    {
        BTreeEntryString tree(path.c_str(), u"names");
        for (std::uint32_t i = 0; i < 20000; ++i) ASSERT_EQ(tree.Insert(StringKey("k" + std::to_string(i)), i), 0);
        EXPECT_EQ(tree.Close(), 0);
    }
    // Scramble the data of page 6 (a tree page: 1-2 built-in, 3 the first root).
    {
        std::fstream f(dir.File("t.btr"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6 * PAGE_SIZE + 16 + 21);
        const char junk[64] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        f.write(junk, sizeof junk);
    }
    BTreeEntryString tree(path.c_str(), u"names");
    key_string_t key;
    std::uint32_t value = 0, n = 0;
    BTreeCursor* cursor = nullptr;
    for (bool more = tree.First(&key, &value, &cursor); more; more = tree.Next(&key, &value, &cursor)) ++n;
    EXPECT_LT(n, 20000u);
    EXPECT_TRUE(tree.Failed());
}

// Cuts off every write from the k-th on, for every k of a small session.
class WriteCut {
public:
    explicit WriteCut(long cutAt) {
        m_left = cutAt;
        win32::testing::SetFileFault([this](win32::FileOp op, const std::u16string&) -> DWORD {
            if (op != win32::FileOp::Write && op != win32::FileOp::SetLength) return 0;
            ++m_writes;
            return m_left >= 0 && m_writes > m_left ? ERROR_DISK_FULL : 0;
        });
    }
    ~WriteCut() { win32::testing::SetFileFault(nullptr); }
    long Writes() const { return m_writes; }

private:
    long m_left;
    long m_writes = 0;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(BTree, CutWritesLeaveTheOldOrTheNewContent) {
    TempDir dir("cut");
    const std::u16string path = Wide(dir.File("c.btr"));
    std::vector<Triple> first, second;
    for (std::uint32_t i = 0; i < 3000; ++i) first.emplace_back(i * 3, i % 17, i);
    for (std::uint32_t i = 0; i < 3000; ++i) second.emplace_back(i * 5 + 1, i % 13, 100000 + i);
    {
        BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers);
        InsertAll(tree, first);
        ASSERT_EQ(tree.Close(), 0);
    }
    const auto committed = ReadAll(dir.File("c.btr"));
    std::vector<Triple> both = first;
    both.insert(both.end(), second.begin(), second.end());
    const auto oldWalk = Expected(first), newWalk = Expected(both);

    long total = 0;
    for (long cut = 0;; ++cut) {
        std::ofstream(dir.File("c.btr"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(committed.data()), static_cast<std::streamsize>(committed.size()));
        bool finished = false;
        {
            WriteCut fault(cut);
            {
                BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers);
                key_string_t key;
                for (const auto& [a, b, v] : second) {
                    tree.SetUInt64(&key, 0, a);
                    tree.SetUInt64(&key, 1, b);
                    if (tree.Insert(key, v) != 0) break;
                }
                finished = tree.Close() == 0;
            }
            total = fault.Writes();
        }
        BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers);
        ASSERT_FALSE(tree.Failed()) << "cut at write " << cut;
        const auto walk = Walk(tree);
        if (finished)
            ASSERT_TRUE(walk == newWalk) << "cut at write " << cut;
        else
            ASSERT_TRUE(walk == oldWalk) << "cut at write " << cut;
        if (finished) break;
    }
    EXPECT_GT(total, 5);
}

}  // namespace

namespace {

// Seeded mutations of a storage file: opening and walking a damaged tree
// ends (with or without an error), never reads or writes outside its data.
TEST(BTree, MutatedFilesAreWalkedSafely) {
    TempDir dir("mutate");
    const std::u16string path = Wide(dir.File("m.btr"));
    {
        BTreeEntryString tree(path.c_str(), u"names");
        for (std::uint32_t i = 0; i < 4000; ++i) ASSERT_EQ(tree.Insert(StringKey("k" + std::to_string(i * 7)), i), 0);
        ASSERT_EQ(tree.Close(), 0);
    }
    const auto good = ReadAll(dir.File("m.btr"));
    std::mt19937 rng(132);
    for (int round = 0; round < 200; ++round) {
        auto bad = good;
        for (int e = 0; e < 1 + static_cast<int>(rng() % 6); ++e) {
            // Mostly inside page headers and coded page heads, where damage matters most.
            const std::size_t page = rng() % (bad.size() / PAGE_SIZE);
            const std::size_t at = page * PAGE_SIZE + (rng() % 2 ? rng() % 64 : rng() % PAGE_SIZE);
            bad[at] = static_cast<std::uint8_t>(rng());
        }
        std::ofstream(dir.File("bad.btr"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
        BTreeEntryString tree(Wide(dir.File("bad.btr")).c_str(), u"names");
        key_string_t key;
        std::uint32_t value = 0, n = 0;
        BTreeCursor* cursor = nullptr;
        for (bool more = tree.First(&key, &value, &cursor); more && n < 100000; more = tree.Next(&key, &value, &cursor)) ++n;
        tree.CloseCursor(&cursor);
    }
}

}  // namespace

namespace {

TEST(BTree, APoolWithEveryBufferPinnedFailsInsteadOfEvicting) {
    TempDir dir("pinned");
    BTreeEntryString tree(Wide(dir.File("p.btr")).c_str(), u"names", BTreeEntryString::kMinPoolBytes);
    for (std::uint32_t i = 0; i < 200000; ++i) ASSERT_EQ(tree.Insert(StringKey("key " + std::to_string(1000000 + i)), i), 0);
    // One cursor per distant key: each pins its own leaf.
    std::vector<BTreeCursor*> cursors;
    bool refused = false;
    for (std::uint32_t i = 0; i < 40 && !refused; ++i) {
        key_string_t key = StringKey("key " + std::to_string(1000000 + i * 5000));
        std::uint32_t value = 0;
        BTreeCursor* c = nullptr;
        if (tree.Next(&key, &value, &c)) {
            EXPECT_EQ(value, i * 5000);
            cursors.push_back(c);
        } else {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_LT(cursors.size(), 32u);
    EXPECT_TRUE(tree.Failed());
    // The cursors already open still read their own pages.
    key_string_t key;
    std::uint32_t value = 0;
    ASSERT_FALSE(cursors.empty());
    EXPECT_TRUE(tree.Next(&key, &value, &cursors[0]));
    EXPECT_EQ(value, 1u);
    for (BTreeCursor*& c : cursors) tree.CloseCursor(&c);
}

}  // namespace

namespace {

TEST(BTree, AggregateWithoutANameReadsItsFieldsFromTheSection) {
    TempDir dir("descriptor");
    const std::u16string path = Wide(dir.File("d.btr"));
    {
        // "2_" then two integer fields named ROAD (4) and ID (2).
        BTreeEntryAggregate tree(path.c_str(), u"2_i_4_ROAD_i_2_ID_", 2, kTwoIntegers);
        key_string_t key;
        tree.SetUInt64(&key, 0, 7);
        tree.SetUInt64(&key, 1, 8);
        ASSERT_EQ(tree.Insert(key, 9), 0);
        ASSERT_EQ(tree.Close(), 0);
    }
    BTreeEntryAggregate tree(path.c_str(), nullptr, 0, nullptr);
    EXPECT_TRUE(tree.Valid());
    EXPECT_EQ(tree.GetPartCount(), 2);
    const auto walk = Walk(tree);
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0], Triple(7, 8, 9));
    {
        TempDir other("baddescriptor");
        const std::u16string p2 = Wide(other.File("x.btr"));
        { BTreeEntryString named(p2.c_str(), u"3_q"); }
        BTreeEntryAggregate bad(p2.c_str(), nullptr, 0, nullptr);
        EXPECT_FALSE(bad.Valid());
        EXPECT_TRUE(bad.Failed());
    }
}

}  // namespace

namespace {

// Overwrites the coded head of a page: its entry count and level.
void SetPageHead(const std::string& host, std::uint32_t page, std::uint32_t count, std::uint32_t level) {
    std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(page) * PAGE_SIZE + 16);
    const char head[8] = {static_cast<char>(count >> 24), static_cast<char>(count >> 16), static_cast<char>(count >> 8),
                          static_cast<char>(count), static_cast<char>(level >> 24), static_cast<char>(level >> 16),
                          static_cast<char>(level >> 8), static_cast<char>(level)};
    f.write(head, sizeof head);
}

// A root page whose level is more than a cursor holds makes the tree fail,
// whichever operation loads the root first.
TEST(BTree, RootLevelFromTheFileUnchecked) {
    TempDir dir("rootlevel");
    const std::u16string path = Wide(dir.File("t.btr"));
    for (int op = 0; op < 3; ++op) {
        {
            BTreeEntryString tree(path.c_str(), u"names");
            ASSERT_EQ(tree.Insert(StringKey("a"), 1), 0);
            ASSERT_EQ(tree.Close(), 0);
        }
        SetPageHead(dir.File("t.btr"), 3, 0, 82);  // page 3: the tree's root
        BTreeEntryString tree(path.c_str(), u"names");
        key_string_t key = StringKey("a");
        std::uint32_t value = 0;
        BTreeCursor* cursor = nullptr;
        const bool done = op == 0   ? tree.First(&key, &value, &cursor)
                          : op == 1 ? tree.Next(&key, &value, &cursor)
                                    : tree.Insert(key, 2) == 0;
        EXPECT_FALSE(done) << op;
        EXPECT_EQ(cursor, nullptr);
        EXPECT_TRUE(tree.Failed());
        tree.Close();
        std::filesystem::remove(dir.File("t.btr"));
    }
}

// Keys that are not exactly the tree's parts are refused; the tree and its
// file stay sound.
TEST(BTree, KeyWithTooFewPartsIsRefused) {
    TempDir dir("parts");
    const std::u16string path = Wide(dir.File("a.btr"));
    const std::vector<Triple> good = {{1, 2, 10}, {3, 4, 11}};
    {
        BTreeEntryAggregate tree(path.c_str(), u"pairs", 2, kTwoIntegers);
        InsertAll(tree, good);
        key_string_t one;
        ASSERT_TRUE(tree.SetUInt64(&one, 0, 5));
        const std::vector<std::uint8_t> first(one.text.begin(), std::find(one.text.begin(), one.text.end(), 0) + 1);
        const std::vector<std::vector<std::uint8_t>> bad = {
            first,                                    // one part of two
            {'1', '5', 0, '1', '6', 0, '1', '7', 0},  // three parts
            {'1', '5', 0, '1', '6'},                  // the last part not ended
        };
        for (const auto& text : bad) {
            key_string_t k;
            k.text = text;
            EXPECT_EQ(tree.Insert(k, 99), -1) << text.size();
            EXPECT_FALSE(tree.Failed());
        }
        EXPECT_EQ(tree.Close(), 0);
    }
    BTreeEntryAggregate tree(path.c_str(), u"pairs", 2, kTwoIntegers);
    EXPECT_EQ(Walk(tree), good);
    EXPECT_FALSE(tree.Failed());
}

}  // namespace

namespace {

// A pool far below the tree evicts and re-reads pages throughout; the tree it
// writes and the answers it gives are those of a pool that holds everything.
TEST(BTree, ATinyPoolGivesTheResultsOfALargeOne) {
    TempDir dir("pool");
    std::mt19937_64 rng(41);
    std::vector<Triple> triples;
    for (std::uint32_t i = 0; i < 60000; ++i) triples.emplace_back(rng() % 20000 * 7919, rng() % 3, i);
    const std::size_t bounds[] = {BTreeEntryAggregate::kMinPoolBytes, std::size_t{1} << 30};
    std::vector<std::vector<std::uint8_t>> files;
    for (std::size_t bound : bounds) {
        const std::string name = "b" + std::to_string(bound) + ".btr";
        const std::u16string path = Wide(dir.File(name));
        {
            BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers, bound);
            InsertAll(tree, triples);
            EXPECT_EQ(tree.Close(), 0);
        }
        std::ifstream in(dir.File(name), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        BTreeEntryAggregate tree(path.c_str(), u"hikey", 2, kTwoIntegers, bound);
        EXPECT_TRUE(Walk(tree) == Expected(triples)) << "bound " << bound;
        // Look-ups in random order: each lands on the first of its equal keys.
        const std::vector<Triple> sorted = Expected(triples);
        for (std::size_t i = 0; i < 20000; ++i) {
            const Triple& want = triples[static_cast<std::size_t>(rng() % triples.size())];
            const auto at = std::lower_bound(sorted.begin(), sorted.end(), want, [](const Triple& x, const Triple& y) {
                return std::tie(std::get<0>(x), std::get<1>(x)) < std::tie(std::get<0>(y), std::get<1>(y));
            });
            key_string_t key;
            ASSERT_TRUE(tree.SetUInt64(&key, 0, std::get<0>(want)));
            ASSERT_TRUE(tree.SetUInt64(&key, 1, std::get<1>(want)));
            std::uint32_t value = 0;
            BTreeCursor* cursor = nullptr;
            ASSERT_TRUE(tree.Next(&key, &value, &cursor));
            EXPECT_EQ(value, std::get<2>(*at));
            tree.CloseCursor(&cursor);
        }
        EXPECT_FALSE(tree.Failed());
    }
    EXPECT_TRUE(files[0] == files[1]);
}

using Model = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

// Lower bounds of count random keys below range (present and absent)
// against the sorted model; every goOnEvery-th found, the entry after it too,
// going on from the leaf found.
void LookUpsMatch(BTreeEntryAggregate& tree, const Model& model, std::mt19937_64& rng, std::uint64_t range,
                  int count = 20000, int goOnEvery = 0) {
    for (int i = 0; i < count; ++i) {
        const std::uint64_t want = rng() % range;
        const auto at = std::lower_bound(model.begin(), model.end(), want,
                                         [](const auto& x, std::uint64_t k) { return x.first < k; });
        key_string_t key;
        ASSERT_TRUE(tree.SetUInt64(&key, 0, want));
        std::uint32_t value = 0;
        BTreeCursor* cursor = nullptr;
        ASSERT_EQ(tree.Next(&key, &value, &cursor), at != model.end()) << want;
        if (at != model.end()) {
            std::uint64_t got = 0;
            ASSERT_TRUE(tree.GetUInt64(key, 0, &got));
            ASSERT_EQ(got, at->first);
            ASSERT_EQ(value, at->second);
            if (goOnEvery != 0 && i % goOnEvery == 0) {
                ASSERT_EQ(tree.Next(&key, &value, &cursor), at + 1 != model.end());
                if (at + 1 != model.end()) {
                    ASSERT_EQ(value, at[1].second);
                }
            }
        }
        tree.CloseCursor(&cursor);
    }
}

// A tree at path of n random even keys below `below`, some repeated;
// model: them sorted.
void WriteEvenKeys(const std::u16string& path, std::mt19937_64& rng, Model& model, std::uint32_t n = 200000,
                   std::uint64_t below = 600000) {
    const int kinds[] = {3};
    model.clear();
    for (std::uint32_t i = 0; i < n; ++i) model.emplace_back(rng() % (below / 2) * 2, i);
    BTreeEntryAggregate tree(path.c_str(), u"k", 1, kinds);
    key_string_t key;
    for (const auto& [k, v] : model) {
        ASSERT_TRUE(tree.SetUInt64(&key, 0, k));
        ASSERT_EQ(tree.Insert(key, v), 0);
    }
    ASSERT_EQ(tree.Close(), 0);
    std::stable_sort(model.begin(), model.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

// Leaves dropped from a tiny pool are searched again through the marks they
// leave: lower bounds of present, absent and past-the-end keys, and the
// entry after each, against a sorted model, over rounds that revisit them.
TEST(BTree, LookUpsInDroppedLeavesMatchASortedModel) {
    TempDir dir("span");
    const std::u16string path = Wide(dir.File("s.btr"));
    const int kinds[] = {3};
    std::mt19937_64 rng(73);
    Model model;
    ASSERT_NO_FATAL_FAILURE(WriteEvenKeys(path, rng, model, 300000, 800000));
    BTreeEntryAggregate tree(path.c_str(), u"k", 1, kinds, BTreeEntryAggregate::kMinPoolBytes);
    // Odd keys are absent, the last past the end.
    for (int round = 0; round < 4; ++round) ASSERT_NO_FATAL_FAILURE(LookUpsMatch(tree, model, rng, 800004, 30000, 4));
    EXPECT_FALSE(tree.Failed());
}

}  // namespace

namespace {

// n random odd keys into tree, which holds model's; merged: both sorted.
void InsertOddKeys(BTreeEntryAggregate& tree, const Model& model, std::uint32_t n, std::mt19937_64& rng,
                   Model& merged) {
    Model more;
    key_string_t key;
    for (std::uint32_t i = 0; i < n; ++i) {
        more.emplace_back(rng() % 300000 * 2 + 1, 200000 + i);
        ASSERT_TRUE(tree.SetUInt64(&key, 0, more.back().first));
        ASSERT_EQ(tree.Insert(key, more.back().second), 0);
    }
    std::stable_sort(more.begin(), more.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    merged.clear();
    std::merge(model.begin(), model.end(), more.begin(), more.end(), std::back_inserter(merged),
               [](const auto& x, const auto& y) { return x.first < y.first; });
}

// Leaves read where the file is mapped give the answers of leaves read into
// the pool, also after inserts of the same session rewrote leaves that the
// mapping holds in their old form.
TEST(BTree, LeavesReadInPlaceAndRewrittenOnesAnswerAlike) {
    const int kinds[] = {3};
    const std::size_t pools[] = {std::size_t{2} << 20, BTreeEntryAggregate::kDefaultPoolBytes};
    for (const std::size_t pool : pools) {
        SCOPED_TRACE(pool);
        TempDir dir("inplace");
        const std::u16string path = Wide(dir.File("m.btr"));
        std::mt19937_64 rng(97);
        Model model;
        ASSERT_NO_FATAL_FAILURE(WriteEvenKeys(path, rng, model));
        BTreeEntryAggregate tree(path.c_str(), u"k", 1, kinds, pool);
        {
            SCOPED_TRACE("before inserts");
            LookUpsMatch(tree, model, rng, 600002);
        }
        // Odd keys land in leaves all over the tree; a look-up applies them.
        Model merged;
        ASSERT_NO_FATAL_FAILURE(InsertOddKeys(tree, model, 10000, rng, merged));
        LookUpsMatch(tree, merged, rng, 600002);
        LookUpsMatch(tree, merged, rng, 600002);
        EXPECT_FALSE(tree.Failed());
        EXPECT_EQ(tree.Close(), 0);
    }
}

TEST(BTree, ASmallPoolMakesRoomForBufferedInsertsFromSearchMarks) {
    // The marks that searches keep of leaves outside the pool give way to
    // the insert buffer: look-ups of a 1 MiB pool with more inserts
    // buffered than the pool's pages could hold beside the marks.
    const int kinds[] = {3};
    TempDir dir("smallpool");
    const std::u16string path = Wide(dir.File("m.btr"));
    std::mt19937_64 rng(41);
    Model model;
    ASSERT_NO_FATAL_FAILURE(WriteEvenKeys(path, rng, model));
    BTreeEntryAggregate tree(path.c_str(), u"k", 1, kinds, std::size_t{1} << 20);
    LookUpsMatch(tree, model, rng, 600002);
    Model merged;
    ASSERT_NO_FATAL_FAILURE(InsertOddKeys(tree, model, 60000, rng, merged));
    LookUpsMatch(tree, merged, rng, 600002);
    EXPECT_FALSE(tree.Failed());
    EXPECT_EQ(tree.Close(), 0);
}

}  // namespace
