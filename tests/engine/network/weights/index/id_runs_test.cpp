// The name list's order, id arrays reusing their enumerators, and runs of
// ids grouped by key as a selection stream.
#include <gtest/gtest.h>

#include <map>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/index/IdRuns.h"

namespace {

using Ids = std::vector<std::uint32_t>;

// Reads from wherever the iterator stands and leaves it at its end, a state that the enumerator
// reuse test depends on.
Ids Drain(IRecordIterator& it) {
    Ids out;
    std::uint32_t v = 0;
    while (it.Next(&v)) out.push_back(v);
    return out;
}

// Every selection of a stream as {key, records}.
std::vector<std::pair<std::uint32_t, Ids>> Runs(ISelectionStream& s) {
    std::vector<std::pair<std::uint32_t, Ids>> out;
    // Rewinds first, so a stream that was already read gives its full list again.
    s.First();
    CMyUnkPtr<ISelection> sel;
    while (s.GetNext(sel)) {
        std::uint32_t key = 0;
        sel->GetKey(&key);
        CMyUnkPtr<IRecordIterator> it;
        EXPECT_TRUE(sel->GetIterator(it));
        out.push_back({key, Drain(*it)});
    }
    return out;
}

TEST(NameList, SortsByLengthThenAddressAndKeepsAKeyOnce) {
    const WCHAR text[] = u"abcdefghij";
    CNameList list;
    // Five inserts give four keys, because offset 0 with length 3 comes twice. The two keys of
    // length 3 come out by address, offset 0 before 4, although they went in the other way round.
    list.Insert(text + 4, 3);
    list.Insert(text + 2, 1);
    list.Insert(text + 0, 3);
    list.Insert(text + 7, 2);
    list.Insert(text + 0, 3);
    ASSERT_EQ(list.Size(), 4u);
    std::vector<std::pair<std::size_t, std::ptrdiff_t>> got;
    ASSERT_TRUE(list.Reset());
    CNameList::SKey k{};
    while (list.Next(&k)) got.push_back({k.length, k.text - text});
    EXPECT_TRUE(list.IsEnd());
    const std::vector<std::pair<std::size_t, std::ptrdiff_t>> want = {{1, 2}, {2, 7}, {3, 0}, {3, 4}};
    EXPECT_EQ(got, want);
}

TEST(IdArray, ReusesAFinishedEnumeratorAndMakesAFourthWhileThreeRun) {
    const std::uint32_t ids[] = {4, 8, 15};
    CMyUnkPtr<CIdArray> array;
    CIdArray* a = CreateCounted<CIdArray>(array, nullptr, false);
    CMyUnkPtr<IRecordIterator> none;
    // Before Set has supplied ids there is nothing to enumerate, and the request is refused.
    EXPECT_FALSE(a->CreateEnumerator(none));
    a->Set(3, ids, 3, 7);
    EXPECT_EQ(a->GetMode(), 7u);
    EXPECT_EQ(a->GetCount(), 3u);
    CMyUnkPtr<IRecordIterator> e[4];
    for (auto& h : e) ASSERT_TRUE(a->CreateEnumerator(h));
    // Three enumerators come with the array itself, so only the fourth simultaneous one counts as
    // extra.
    EXPECT_EQ(a->ExtraEnumerators(), 1u);
    EXPECT_EQ(Drain(*e[3]), (Ids{4, 8, 15}));
    EXPECT_EQ(Drain(*e[0]), (Ids{4, 8, 15}));
    // The first one ran out and is let go: it is handed out again.
    IRecordIterator* first = e[0].Object();
    // Both conditions are needed for reuse: the enumerator was drained above, and its last outside
    // handle is released here. The pointer comparison below shows that the same object comes back
    // and no further extra is made.
    e[0].Reset();
    CMyUnkPtr<IRecordIterator> again;
    ASSERT_TRUE(a->CreateEnumerator(again));
    EXPECT_EQ(again.Object(), first);
    EXPECT_EQ(a->ExtraEnumerators(), 1u);
    // A fresh enumerator keeps its array alive.
    IRecordIterator* extra = e[3].Object();
    CMyUnkPtr<IRecordIterator> kept = e[3];
    for (auto& h : e) h.Reset();
    again.Reset();
    array.Reset();
    // All other handles are gone by now, so the ids can be read only if the enumerator holds its
    // array. It was drained earlier and must be rewound before it yields them again.
    ASSERT_TRUE(kept->Reset());
    EXPECT_EQ(kept.Object(), extra);
    EXPECT_EQ(Drain(*kept), (Ids{4, 8, 15}));
}

TEST(IdRunList, GroupsConsecutiveValuesOfAKey) {
    // Values 0..3 resolve to keys A, A, B, A: three runs of 2, 1 and 1.
    const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> resolved = {
        {10, {1, 100}}, {11, {1, 101}}, {12, {2, 200}}, {13, {1, 102}}};
    CIdLookup lookup = [&](std::uint32_t v, std::uint32_t* key, std::uint32_t* object) {
        auto it = resolved.find(v);
        // A value without an entry returns false and leaves both outputs unset.
        if (it == resolved.end()) return false;
        *key = it->second.first;
        *object = it->second.second;
        return true;
    };
    const std::uint32_t values[] = {10, 11, 12, 13};
    CMyUnkPtr<CIdRunList> runs;
    CreateCounted<CIdRunList>(runs);
    EXPECT_TRUE(runs->IsAtEnd());
    ASSERT_TRUE(runs->Build(4, lookup, true, values));
    // A list is built only once; a second Build is refused, and the runs read below are those of
    // the first.
    EXPECT_FALSE(runs->Build(4, lookup, true, values));
    // Key 1 appears twice because only neighbours are merged: value 12 with key 2 separates 13
    // from 10 and 11.
    const std::vector<std::pair<std::uint32_t, Ids>> want = {{1, {100, 101}}, {2, {200}}, {1, {102}}};
    EXPECT_EQ(Runs(*runs), want);

    CMyUnkPtr<CIdRunList> plain;
    CreateCounted<CIdRunList>(plain);
    // Without a lookup each value serves as its own key and its own record, so four values give
    // four runs.
    ASSERT_TRUE(plain->Build(4, nullptr, false, values));
    const std::vector<std::pair<std::uint32_t, Ids>> each = {{10, {10}}, {11, {11}}, {12, {12}}, {13, {13}}};
    EXPECT_EQ(Runs(*plain), each);
    plain->First();
    CMyUnkPtr<ISelection> sel;
    // Seeking finds the run whose key is 12, and fails for 14, which is past the last key.
    ASSERT_TRUE(plain->SeekTo(12, sel));
    std::uint32_t key = 0;
    sel->GetKey(&key);
    EXPECT_EQ(key, 12u);
    EXPECT_FALSE(plain->SeekTo(14, sel));

    // Four selections held at once: the run list makes one beyond its own.
    runs->First();
    CMyUnkPtr<ISelection> held[3];
    for (auto& h : held) ASSERT_TRUE(runs->GetNext(h));
    // The keys are read only after all three selections were handed out, so a selection reused
    // while still held would show a later run's key.
    for (std::uint32_t i = 0; i < 3; ++i) {
        held[i]->GetKey(&key);
        EXPECT_EQ(key, want[i].first);
    }

    // A value that does not resolve fails the build.
    const std::uint32_t bad[] = {10, 99};
    CMyUnkPtr<CIdRunList> failing;
    CreateCounted<CIdRunList>(failing);
    EXPECT_FALSE(Guarded([&] { return failing->Build(2, lookup, true, bad); }, [] { return false; }));
}

TEST(IdRunSource, BuildsOnceAndIsEmptyBefore) {
    CIdLookup byHundreds = [](std::uint32_t v, std::uint32_t* key, std::uint32_t* object) {
        *key = v / 100;
        *object = v % 100;
        return true;
    };
    CMyUnkPtr<CIdRunSource> source;
    CreateCounted<CIdRunSource>(source);
    EXPECT_TRUE(source->IsAtEnd());
    CMyUnkPtr<ISelection> sel;
    EXPECT_FALSE(source->GetNext(sel));
    // The count passed below is 4, so 301 is left out and no run with key 3 appears. The two
    // largest values check unsigned arithmetic: 4294967294 / 100 is 42949672 with remainder 94,
    // and the next value leaves 95.
    const std::uint32_t ids[] = {5, 7, 0xFFFFFFFFu - 1, 0xFFFFFFFFu, 301};
    ASSERT_TRUE(CreateIdRunSource(*source, 4, byHundreds, ids));
    EXPECT_FALSE(CreateIdRunSource(*source, 4, byHundreds, ids));
    const std::vector<std::pair<std::uint32_t, Ids>> want = {{0, {5, 7}}, {42949672, {94, 95}}};
    EXPECT_EQ(Runs(*source), want);
    CMyUnkPtr<CIdRunSource> failing;
    CreateCounted<CIdRunSource>(failing);
    // When the lookup refuses a value, creation fails and the source still reads as empty, with no
    // partial run to be seen.
    EXPECT_FALSE(CreateIdRunSource(*failing, 2, [](std::uint32_t, std::uint32_t*, std::uint32_t*) { return false; }, ids));
    EXPECT_TRUE(failing->IsAtEnd());
}

}  // namespace
