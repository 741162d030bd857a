// Record iterators, record selections and the merges of selection streams,
// against std::set operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/network/model/BlockDirectory.h"
#include "engine/network/model/SelectionMerges.h"
#include "engine/network/model/Selections.h"

namespace {

using Numbers = std::vector<std::uint32_t>;

// An iterator over a fixed ascending list.
class CListIterator final : public IRecordIterator {
public:
    // The values must be ascending, as the combining iterators expect of their inputs. failReset
    // makes Reset report failure, to play a broken input.
    explicit CListIterator(Numbers values, bool failReset = false)
        : m_values(std::move(values)), m_failReset(failReset) {}
    bool Reset() override {
        // The index goes back to the start even when failure is reported.
        m_index = 0;
        return !m_failReset;
    }
    bool Next(std::uint32_t* out) override {
        if (m_index >= m_values.size()) return false;
        *out = m_values[m_index++];
        return true;
    }
    bool IsEnd() const override { return m_index >= m_values.size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CListIterator> m_member{this, FALSE};
    Numbers m_values;
    std::size_t m_index = 0;
    bool m_failReset;
};

CMyUnkPtr<IRecordIterator> List(Numbers v) {
    CMyUnkPtr<IRecordIterator> out;
    CreateCounted<CListIterator>(out, std::move(v));
    return out;
}

// Resets the iterator and reads it to the end, so the same iterator can be drained repeatedly.
Numbers Drain(IRecordIterator& it) {
    Numbers out;
    // The marker 99999 is in none of the lists expected here, so a failed reset shows up as a
    // mismatch, not as an empty result.
    if (!it.Reset()) return {99999};
    std::uint32_t v = 0;
    while (!it.IsEnd() && it.Next(&v)) out.push_back(v);
    // Once the end is reached, Next must refuse as well; IsEnd and Next have to agree.
    EXPECT_FALSE(it.Next(&v));
    return out;
}

Numbers Combine(CIdSetCombination::Kind kind, Numbers a, Numbers b) {
    CMyUnkPtr<IRecordIterator> it;
    CreateCounted<CIdSetCombination>(it, kind, List(std::move(a)), List(std::move(b)));
    return Drain(*it);
}

// Takes the complement within the numbers 0 to n - 1.
Numbers Complement(Numbers a, std::uint32_t n) {
    CMyUnkPtr<IRecordIterator> it;
    CreateCounted<CIdComplement>(it, List(std::move(a)), n);
    return Drain(*it);
}

using K = CIdSetCombination::Kind;

TEST(RecordIterators, WorkedCases) {
    EXPECT_EQ(Combine(K::Intersection, {1, 3, 5}, {3, 4, 5}), (Numbers{3, 5}));
    EXPECT_EQ(Combine(K::Union, {1, 3, 5}, {3, 4, 5}), (Numbers{1, 3, 4, 5}));
    EXPECT_EQ(Combine(K::Difference, {1, 3, 5}, {3, 4, 5}), (Numbers{1}));
    EXPECT_EQ(Combine(K::Union, {}, {2, 7}), (Numbers{2, 7}));
    EXPECT_EQ(Combine(K::Union, {2, 7}, {}), (Numbers{2, 7}));
    EXPECT_EQ(Combine(K::Intersection, {}, {2, 7}), (Numbers{}));
    EXPECT_EQ(Complement({2, 3}, 6), (Numbers{0, 1, 4, 5}));
    EXPECT_EQ(Complement({}, 3), (Numbers{0, 1, 2}));
    EXPECT_EQ(Complement({0, 1, 2}, 3), (Numbers{}));
    CMyUnkPtr<IRecordIterator> range;
    // Both ends belong to the range: 4 and 6 give 4, 5, 6.
    CreateCounted<CIdRange>(range, 4u, 6u);
    EXPECT_EQ(Drain(*range), (Numbers{4, 5, 6}));
    EXPECT_EQ(Drain(*range), (Numbers{4, 5, 6}));  // restarts
}

TEST(RecordIterators, LargestNumberIsARecordNotTheEnd) {
    // The largest 32-bit number is valid data. An iterator that used it as its end mark would lose
    // the last record in these cases.
    const std::uint32_t top = 0xFFFFFFFFu;
    EXPECT_EQ(Combine(K::Intersection, {1, top}, {top}), (Numbers{top}));
    EXPECT_EQ(Combine(K::Union, {1}, {top}), (Numbers{1, top}));
    EXPECT_EQ(Combine(K::Difference, {1, top}, {1}), (Numbers{top}));
    EXPECT_EQ(Combine(K::Difference, {top}, {top}), (Numbers{}));
    CMyUnkPtr<IRecordIterator> range;
    CreateCounted<CIdRange>(range, top - 1, top);
    EXPECT_EQ(Drain(*range), (Numbers{top - 1, top}));
}

TEST(RecordIterators, FailedInputReset) {
    CMyUnkPtr<IRecordIterator> bad, it;
    CreateCounted<CListIterator>(bad, Numbers{1}, true);
    CreateCounted<CIdSetCombination>(it, K::Union, List({1}), bad);
    // A combination passes on the failure of an input's Reset, unlike the complement below.
    EXPECT_FALSE(it->Reset());
    CMyUnkPtr<IRecordIterator> bad2, c;
    CreateCounted<CListIterator>(bad2, Numbers{1}, true);
    CreateCounted<CIdComplement>(c, bad2, 3u);
    EXPECT_EQ(Drain(*c), (Numbers{0, 1, 2}));  // a failed input counts as empty
}

// Random sets: empty, complete, single, adjacent blocks, scattered.
Numbers RandomSet(std::mt19937& rng, std::uint32_t n) {
    // n must be at least 1, since it is used as a divisor. The result is ascending and free of
    // duplicates in every case, as the std set algorithms need.
    Numbers out;
    switch (rng() % 5) {
        case 0: break;
        case 1:
            for (std::uint32_t i = 0; i < n; ++i) out.push_back(i);
            break;
        case 2: out.push_back(rng() % n); break;
        case 3: {
            // Builds runs of 1 to 6 neighbours. The size is tested between runs only, so a set can
            // reach 39 + 6 = 45 numbers.
            std::uint32_t at = rng() % n;
            while (at < n && out.size() < 40) {
                const std::uint32_t len = 1 + rng() % 6;
                for (std::uint32_t i = 0; i < len && at < n; ++i) out.push_back(at++);
                // The gap is at least 1, so two runs do not touch: a run 3, 4 leaves at on 5, and
                // a gap of 2 starts the next run at 7.
                at += rng() % 4 + 1;
            }
            break;
        }
        default:
            for (std::uint32_t i = 0; i < n; ++i)
                if (rng() % 3 == 0) out.push_back(i);
    }
    return out;
}

// The reference result, from the standard algorithms over sorted ranges.
Numbers SetOp(K kind, const Numbers& a, const Numbers& b) {
    Numbers out;
    if (kind == K::Intersection) std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    if (kind == K::Union) std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    if (kind == K::Difference) std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

TEST(RecordIterators, RandomSetsEqualSetOperations) {
    // A fixed seed repeats the same sets on each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 rng(45);
    for (int round = 0; round < 400; ++round) {
        const std::uint32_t n = 1 + rng() % 60;
        const Numbers a = RandomSet(rng, n), b = RandomSet(rng, n);
        for (K kind : {K::Intersection, K::Union, K::Difference})
            ASSERT_EQ(Combine(kind, a, b), SetOp(kind, a, b)) << round;
        Numbers all(n);
        for (std::uint32_t i = 0; i < n; ++i) all[i] = i;
        // The complement is checked as the difference between all n numbers and a.
        ASSERT_EQ(Complement(a, n), SetOp(K::Difference, all, a)) << round;
    }
}

// A stream over a map key -> records; an empty record list means complete.
class CMapStream final : public ISelectionStream {
public:
    explicit CMapStream(std::map<std::uint32_t, Numbers> items) : m_items(std::move(items)) {}
    void First() override { m_at = m_items.begin(); }
    bool GetNext(CMyUnkPtr<ISelection>& out) override {
        if (m_at == m_items.end()) return false;
        Make(out);
        return true;
    }
    bool IsAtEnd() const override { return m_at == m_items.end(); }
    // Searches the whole map, so it can also move backwards. It delivers the first key at or above
    // the wanted one, and false if there is none.
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override {
        // Counted so that a test can tell whether a merge sought its input or stepped through it.
        ++m_seeks;
        m_at = m_items.lower_bound(key);
        return GetNext(out);
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }
    int Seeks() const { return m_seeks; }

private:
    void Make(CMyUnkPtr<ISelection>& out) {
        // An empty list stands for all records of the key, so a selection without records cannot
        // be expressed by this stream.
        if (m_at->second.empty()) CreateCounted<CSingleCompleteSelection>(out, m_at->first);
        else CreateCounted<CRecordSelection>(out, m_at->first, List(m_at->second));
        // The stream moves on after the selection is made, so m_at is on the next undelivered item
        // between calls.
        ++m_at;
    }
    CMyUnkMember<CMapStream> m_member{this, FALSE};
    std::map<std::uint32_t, Numbers> m_items;
    // Declared after m_items, because its initializer uses that map. Until First is called the
    // stream counts as being at its end.
    std::map<std::uint32_t, Numbers>::iterator m_at = m_items.end();
    int m_seeks = 0;
};

// Every key holds n(key) records.
class CUniverse final : public ISelectionUniverse {
public:
    bool GetKeyRecordCount(std::uint32_t key, std::uint32_t* count) override {
        *count = Size(key);
        return true;
    }
    // Gives sizes from 5 to 11; key 4, for example, has 9 records. Merges need the count to turn a
    // complete selection into record numbers.
    static std::uint32_t Size(std::uint32_t key) { return 5 + key % 7; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CUniverse> m_member{this, FALSE};
};

using Flat = std::map<std::uint32_t, Numbers>;

// Spells out the empty list that means complete: for key 4 it becomes 0 to 8. Other lists are
// returned as they are.
Numbers Expand(std::uint32_t key, const Numbers& v) {
    if (!v.empty()) return v;
    Numbers all(CUniverse::Size(key));
    for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

// Reads a stream into a map with complete selections spelled out, so they compare equal to a full
// list of records. With first false it goes on from the current position, as after a SeekTo.
Flat Collect(ISelectionStream& s, bool first = true) {
    Flat out;
    if (first) s.First();
    CMyUnkPtr<ISelection> sel;
    std::uint64_t last = 0;
    bool any = false;
    while (!s.IsAtEnd() && s.GetNext(sel)) {
        std::uint32_t key = 0;
        sel->GetKey(&key);
        // Keys must rise strictly. The flag any lets the first key be 0, which would not be
        // greater than the initial last.
        EXPECT_TRUE(!any || key > last) << key;
        any = true;
        last = key;
        Numbers records;
        CMyUnkPtr<IRecordIterator> it;
        if (sel->IsComplete()) records = Expand(key, {});
        else if (sel->GetIterator(it)) records = Drain(*it);
        // A key whose records cancel out is dropped, as in Expected, so a merge may deliver an
        // empty selection without failing the comparison.
        if (!records.empty()) out[key] = records;
    }
    return out;
}

// Builds a merge of two map streams over the test universe. The pointer returned through pa is
// borrowed, so the caller has to keep the merge while using it.
template <class Merge>
CMyUnkPtr<ISelectionStream> MakeMerge(const Flat& a, const Flat& b, CMapStream** pa = nullptr) {
    CMyUnkPtr<ISelectionStream> sa, sb, m;
    CMapStream* raw = CreateCounted<CMapStream>(sa, a);
    if (pa) *pa = raw;
    CreateCounted<CMapStream>(sb, b);
    CMyUnkPtr<ISelectionUniverse> u;
    CreateCounted<CUniverse>(u);
    CreateCounted<Merge>(m, u, sa, sb);
    return m;
}

// Works out the merge key by key with plain set operations, leaving out keys that end up without
// records.
Flat Expected(K kind, const Flat& a, const Flat& b) {
    std::set<std::uint32_t> keys;
    for (auto& [k, v] : a) keys.insert(k);
    for (auto& [k, v] : b) keys.insert(k);
    Flat out;
    for (std::uint32_t k : keys) {
        // A missing key gives no records, while a key with an empty list gives all of them, so
        // presence has to be tested before expanding.
        const Numbers ra = a.count(k) ? Expand(k, a.at(k)) : Numbers{};
        const Numbers rb = b.count(k) ? Expand(k, b.at(k)) : Numbers{};
        Numbers r = SetOp(kind, ra, rb);
        if (!r.empty()) out[k] = r;
    }
    return out;
}

Flat RandomStream(std::mt19937& rng, bool withTop) {
    Flat out;
    const int count = rng() % 8;
    for (int i = 0; i < count; ++i) {
        // At most 7 draws from 12 keys; a key drawn again replaces its earlier list.
        const std::uint32_t key = rng() % 12;
        Numbers v = RandomSet(rng, CUniverse::Size(key));
        out[key] = v;  // empty: complete
    }
    // Puts the largest possible key into about half of the streams, to catch a merge that takes it
    // for an end mark.
    if (withTop && rng() % 2) out[0xFFFFFFFFu] = RandomSet(rng, CUniverse::Size(0xFFFFFFFFu));
    return out;
}

TEST(SelectionMerges, WorkedCases) {
    const Flat u = Collect(*MakeMerge<CSelectionOr>({{1, {0}}, {3, {1}}}, {{2, {0}}, {3, {2}}}));
    // Key 3 occurs in both inputs, so its records 1 and 2 are united; keys 1 and 2 pass through
    // from one side.
    EXPECT_EQ(u, (Flat{{1, {0}}, {2, {0}}, {3, {1, 2}}}));
    CMapStream* a = nullptr;
    auto and_ = MakeMerge<CSelectionAnd>({{1, {}}, {5, {}}, {9, {}}}, {{5, {}}, {9, {}}, {12, {}}}, &a);
    const Flat i = Collect(*and_);
    EXPECT_EQ(i.size(), 2u);
    EXPECT_TRUE(i.count(5) && i.count(9));
    EXPECT_GE(a->Seeks(), 1);  // the input behind is sought, not stepped
    const Flat d = Collect(*MakeMerge<CSelectionMinus>({{1, {1, 2}}, {4, {}}}, {}));
    EXPECT_EQ(d, (Flat{{1, {1, 2}}, {4, Expand(4, {})}}));
    // The second input holds key 4 complete, which removes records 0 and 1, so the key vanishes
    // from the result.
    const Flat d2 = Collect(*MakeMerge<CSelectionMinus>({{1, {1, 2}}, {4, {0, 1}}}, {{4, {}}}));
    EXPECT_EQ(d2, (Flat{{1, {1, 2}}}));
}

TEST(SelectionMerges, LastKeyOfTheLargestValueIsDelivered) {
    const std::uint32_t top = 0xFFFFFFFFu;
    EXPECT_EQ(Collect(*MakeMerge<CSelectionOr>({{1, {0}}, {top, {1}}}, {{2, {0}}})),
              (Flat{{1, {0}}, {2, {0}}, {top, {1}}}));
    // Only record 2 is common to {1, 2} and {2, 3} under the shared top key.
    EXPECT_EQ(Collect(*MakeMerge<CSelectionAnd>({{1, {0}}, {top, {1, 2}}}, {{top, {2, 3}}})), (Flat{{top, {2}}}));
    EXPECT_EQ(Collect(*MakeMerge<CSelectionMinus>({{top, {1, 2}}}, {{3, {1}}})), (Flat{{top, {1, 2}}}));
    EXPECT_EQ(Collect(*MakeMerge<CSelectionMinus>({{top, {1, 2}}}, {{top, {2}}})), (Flat{{top, {1}}}));
    auto m = MakeMerge<CSelectionOr>({{1, {0}}, {top, {1}}}, {});
    m->First();
    CMyUnkPtr<ISelection> sel;
    ASSERT_TRUE(m->SeekTo(top, sel));
    std::uint32_t key = 0;
    sel->GetKey(&key);
    EXPECT_EQ(key, top);
}

TEST(SelectionMerges, RandomStreamsEqualSetOperations) {
    std::mt19937 rng(4545);
    for (int round = 0; round < 500; ++round) {
        const Flat a = RandomStream(rng, true), b = RandomStream(rng, true);
        ASSERT_EQ(Collect(*MakeMerge<CSelectionAnd>(a, b)), Expected(K::Intersection, a, b)) << round;
        ASSERT_EQ(Collect(*MakeMerge<CSelectionOr>(a, b)), Expected(K::Union, a, b)) << round;
        ASSERT_EQ(Collect(*MakeMerge<CSelectionMinus>(a, b)), Expected(K::Difference, a, b)) << round;
        // SeekTo delivers the first merged key at or above the wanted one.
        const std::uint32_t want = rng() % 14;
        auto m = MakeMerge<CSelectionOr>(a, b);
        m->First();
        CMyUnkPtr<ISelection> sel;
        const Flat all = Expected(K::Union, a, b);
        auto it = all.lower_bound(want);
        if (it == all.end()) {
            EXPECT_FALSE(m->SeekTo(want, sel));
        } else {
            ASSERT_TRUE(m->SeekTo(want, sel)) << round;
            std::uint32_t key = 0;
            sel->GetKey(&key);
            EXPECT_EQ(key, it->first);
            // SeekTo has already delivered the key it found, so collecting without First must give
            // what comes after it.
            Flat rest = Collect(*m, false);
            Flat expectRest(std::next(it), all.end());
            EXPECT_EQ(rest, expectRest) << round;
        }
    }
}

TEST(SelectionStreams, KeyRangeOverBlocks) {
    CBlockRecordIndex numbering;
    numbering.BuildFromCounts({10, 10, 10});
    // The range 5 to 25 over three blocks of ten takes rows 5 to 9 of block 0, all of block 1 and
    // rows 0 to 5 of block 2. The key is the block number, and the records are counted from the
    // block's start.
    CKeyRangeSelections s(numbering, {}, 5, 25);
    s.First();
    CMyUnkPtr<ISelection> sel;
    std::uint32_t key = 0;
    ASSERT_TRUE(s.GetNext(sel));
    sel->GetKey(&key);
    CMyUnkPtr<IRecordIterator> it;
    EXPECT_EQ(key, 0u);
    ASSERT_FALSE(sel->IsComplete());
    ASSERT_TRUE(sel->GetIterator(it));
    EXPECT_EQ(Drain(*it), (Numbers{5, 6, 7, 8, 9}));
    ASSERT_TRUE(s.GetNext(sel));
    sel->GetKey(&key);
    EXPECT_EQ(key, 1u);
    // A block covered in full comes as a complete selection, without a list of its rows.
    EXPECT_TRUE(sel->IsComplete());
    ASSERT_TRUE(s.GetNext(sel));
    sel->GetKey(&key);
    EXPECT_EQ(key, 2u);
    ASSERT_TRUE(sel->GetIterator(it));
    EXPECT_EQ(Drain(*it), (Numbers{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(s.IsAtEnd());
    EXPECT_FALSE(s.GetNext(sel));
    s.First();
    ASSERT_TRUE(s.SeekTo(2, sel));
    sel->GetKey(&key);
    EXPECT_EQ(key, 2u);
    // The range ends exactly on the last row of block 0, so the block is complete and no selection
    // follows for block 1.
    CKeyRangeSelections whole(numbering, {}, 0, 9);
    whole.First();
    ASSERT_TRUE(whole.GetNext(sel));
    EXPECT_TRUE(sel->IsComplete());
    EXPECT_TRUE(whole.IsAtEnd());
}

TEST(SelectionStreams, PassThroughAndPooledSelections) {
    CMyUnkPtr<ISelectionStream> s;
    // The listed numbers themselves become the keys of the selections.
    CreateCounted<CPassThroughSelection>(s, List({4, 5, 6}));
    s->First();
    CMyUnkPtr<ISelection> a, b, c;
    ASSERT_TRUE(s->GetNext(a));
    ASSERT_TRUE(s->GetNext(b));
    EXPECT_NE(a.Object(), b.Object());  // key 4 still held: a second one
    // Kept for comparing addresses only; it holds no reference, so the selection can go back for
    // reuse.
    const ISelection* first = a.Object();
    // Both selections are let go before the next call. The one that was handed out first is then
    // expected again, now carrying key 6.
    a.Reset();
    b.Reset();
    ASSERT_TRUE(s->GetNext(c));
    EXPECT_EQ(c.Object(), first);  // reused
    std::uint32_t key = 0;
    c->GetKey(&key);
    EXPECT_EQ(key, 6u);
    s->First();
    ASSERT_TRUE(s->SeekTo(5, c));
    c->GetKey(&key);
    EXPECT_EQ(key, 5u);
    // No key is at or above 9, so the search fails.
    EXPECT_FALSE(s->SeekTo(9, c));
}

}  // namespace
