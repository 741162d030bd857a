/*
 * Tests the explorer items that turn a result set definition into a pageable list of objects. Most
 * tests follow one path: NewClass fills a fake table, Definition packs entries with a class,
 * filter and id set, and Init and Load run the queries. GetObjects, through Delivered, then reads
 * pages from the loaded ids. The fake class records the clauses and counts the calls it gets, so a
 * test can check both the rows that come back and the queries that fetched them. Init has to come
 * before Load, and an item counts no objects after Unload.
 */
#include "survey/editor/ExplorerItems.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

// The second column is the id modulo 3, which is what the filter "CLASS = 1" selects on: of the
// ids 1 to 30 it keeps 1, 4, ... 28, ten rows. Attach takes over the reference the new object
// starts with; assigning the raw pointer would add another and leak the class.
_com_ptr_t<FakeClass> NewClass(const std::vector<LONG>& ids) {
    Table t;
    for (LONG id : ids) t.rows.push_back({id, id % 3});
    _com_ptr_t<FakeClass> c;
    c.Attach(new FakeClass(t));
    return c;
}

// Both ends are included, so Range(1, 10) holds ten ids. An end below the start gives an empty
// list.
std::vector<LONG> Range(LONG from, LONG to, LONG step = 1) {
    std::vector<LONG> v;
    for (LONG i = from; i <= to; i += step) v.push_back(i);
    return v;
}

struct EntrySpec {
    const char16_t* name;
    // A raw pointer, so the caller's smart pointer has to keep the class alive until Definition
    // has run. The filter and the set are held by smart pointers because tests pass temporaries
    // for them.
    ISurveyClass* cls;
    _com_ptr_t<ISOFilter> filter;
    _com_ptr_t<IIDSet> ids;
    bool exclude = false;
};

// Entries are added in the order given, and the tests rely on that order for group names and for
// the sequence of ids. With merge left at true, entries of the same class end up in one group.
_com_ptr_t<IResultSetDef> Definition(const std::vector<EntrySpec>& entries, bool merge = true) {
    _com_ptr_t<IUnknown> unk;
    CreateMultiObjResSetDef(&unk);
    _com_ptr_t<IMultiObjResSetDef> d(unk);
    d->PutMergeByClass(merge ? VARIANT_TRUE : VARIANT_FALSE);
    for (const EntrySpec& e : entries) {
        BSTR n = SysAllocString(e.name);
        d->Add(n, e.cls, e.filter, e.ids, e.exclude ? VARIANT_TRUE : VARIANT_FALSE);
        SysFreeString(n);
    }
    return _com_ptr_t<IResultSetDef>(d);
}

// The count goes in as the number of records wanted and comes back as the number filled, so a page
// past the end gives a shorter list: 50 rows asked from 1990 of 2,000 give 10 ids. The array must
// have room for n records. With objectsPresent, one record lacking its object is enough to turn
// the flag false.
std::vector<LONG> Delivered(ExplorerItem& item, LONG first, LONG n, bool* objectsPresent = nullptr) {
    std::vector<ObjectData> records(static_cast<std::size_t>(n));
    LONG count = n;
    EXPECT_EQ(item.GetObjects(first, &count, records.data()), S_OK);
    std::vector<LONG> ids;
    if (objectsPresent) *objectsPresent = true;
    for (LONG i = 0; i < count; ++i) {
        ids.push_back(records[static_cast<std::size_t>(i)].id);
        if (objectsPresent && !records[static_cast<std::size_t>(i)].object) *objectsPresent = false;
    }
    return ids;
}

class ExplorerItems : public ::testing::Test {
protected:
    // Filters are created through registered classes, so they have to be registered before a test
    // makes one or loads an item.
    void SetUp() override { RegisterFilterClasses(); }
};

}  // namespace

// The clause texts reach the host's database as they stand.
TEST_F(ExplorerItems, WhereClauseTexts) {
    // An empty id list is written as -1, an id no row in these tables has, since an empty IN () is
    // not valid SQL. Included, it matches nothing; excluded, it removes nothing. With a filter
    // text both parts get parentheses, so that an OR inside the filter cannot bind differently
    // once the AND is appended.
    struct Case {
        const char* where;
        std::vector<LONG> ids;
        bool exclude;
        const char* clause;
    } cases[] = {
        {"", {}, false, "OBJECTID = -1"},
        {"", {}, true, "OBJECTID NOT IN (-1)"},
        {"", {3, 5}, false, "OBJECTID IN (3,5)"},
        {"", {3, 5}, true, "OBJECTID NOT IN (3,5)"},
        {"CLASS = 1", {3, 5}, false, "(CLASS = 1) AND (OBJECTID IN (3,5))"},
        {"CLASS = 1", {3, 5}, true, "(CLASS = 1) AND (OBJECTID NOT IN (3,5))"},
        {"CLASS = 1", {}, false, "(CLASS = 1) AND (OBJECTID = -1)"},
        {"CLASS = 1", {}, true, "(CLASS = 1) AND (OBJECTID NOT IN (-1))"},
        {"", {2147483647}, false, "OBJECTID IN (2147483647)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(MultiObjectItem::BuildWhereClause(Wide(c.where), u"OBJECTID", c.ids, c.exclude)), c.clause)
            << c.clause;
}

TEST_F(ExplorerItems, FilterOfAnEntry) {
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 10));
    _com_ptr_t<ISOFilter> f = MakeFilter("CLASS = 1");
    _com_ptr_t<ISOFilter> out;
    // Neither: no filter. A filter alone: that very filter.
    EXPECT_EQ(MultiObjectItem::BuildObjectFilter(c, nullptr, nullptr, VARIANT_FALSE, &out), S_OK);
    // Asking for a filter where there is nothing to restrict still succeeds; the empty result is
    // what marks the whole class as selected.
    EXPECT_FALSE(out);
    EXPECT_EQ(MultiObjectItem::BuildObjectFilter(c, f, nullptr, VARIANT_FALSE, &out), S_OK);
    // The same pointer comes back, so no copy is made while there are no ids to add.
    EXPECT_EQ(out.GetInterfacePtr(), f.GetInterfacePtr());
    // A filter with an empty clause and ids: no outer parentheses; the
    // settings copied into a new filter of the same kind.
    _com_ptr_t<ISOFilter> spatial = MakeFilter("", true);
    EXPECT_EQ(MultiObjectItem::BuildObjectFilter(c, spatial, MakeIDSet({3, 5}), VARIANT_FALSE, &out), S_OK);
    // The caller's filter must not be changed, because the definition still holds it. The id
    // clause goes into a new object, and the copy count of 1 shows that the settings were carried
    // over in a single step.
    EXPECT_NE(out.GetInterfacePtr(), spatial.GetInterfacePtr());
    EXPECT_EQ(WhereOf(out), "OBJECTID IN (3,5)");
    EXPECT_TRUE(_com_ptr_t<IGOFilter>(out));
    EXPECT_EQ(static_cast<FakeFilter*>(out.GetInterfacePtr())->copies, 1);
    EXPECT_EQ(MultiObjectItem::BuildObjectFilter(c, nullptr, MakeIDSet({4}), VARIANT_FALSE, &out), S_OK);
    // Without a source filter the new one is of the plain kind, so it does not answer for the
    // spatial interface.
    EXPECT_FALSE(_com_ptr_t<IGOFilter>(out));
}

// The set's text form stops at 800 characters: the IN list comes from the
// enumerator, so every id is selected (and, excluded, none kept).
TEST_F(ExplorerItems, InListHoldsEveryIdBeyondTheTextLimit) {
    const std::vector<LONG> ids = Range(10000, 10599);  // 600 ids of 5 digits: 3,599 characters
    _com_ptr_t<FakeClass> c = NewClass(Range(10000, 10999));
    // The class holds 1,000 rows and the set names 600 of them, so including gives 600 and
    // excluding 400. A list cut short would give fewer in the first pass and more in the second.
    for (bool exclude : {false, true}) {
        MultiObjectItem item;
        ASSERT_EQ(item.Init(u"big", Definition({{u"e", c, nullptr, MakeIDSet(ids), exclude}}), 1), S_OK);
        ASSERT_EQ(item.Load(), S_OK);
        EXPECT_EQ(item.GetCount(), exclude ? 400 : 600);
        EXPECT_TRUE(c->malformed.empty());
    }
}

TEST_F(ExplorerItems, EmptySetSelectsNothingOrEverything) {
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 30));
    MultiObjectItem none;
    none.Init(u"n", Definition({{u"e", c, nullptr, MakeIDSet({}), false}}), 1);
    // A load that finds no object at all is a failure, yet the query was still sent, which is why
    // its clause can be checked on the next line.
    EXPECT_EQ(none.Load(), E_FAIL);
    EXPECT_EQ(c->calls.fillClauses.back(), "OBJECTID = -1");
    MultiObjectItem all;
    all.Init(u"a", Definition({{u"e", c, MakeFilter("CLASS = 1"), MakeIDSet({}), true}}), 1);
    EXPECT_EQ(all.Load(), S_OK);
    EXPECT_EQ(c->calls.fillClauses.back(), "(CLASS = 1) AND (OBJECTID NOT IN (-1))");
    // Excluding an empty set leaves the filter alone in charge: ids 1 to 30 with remainder 1 are
    // ten rows.
    EXPECT_EQ(all.GetCount(), 10);
    // Neither filter nor set: a null filter for the fill.
    MultiObjectItem plain;
    plain.Init(u"p", Definition({{u"e", c, nullptr, nullptr, false}}), 1);
    EXPECT_EQ(plain.Load(), S_OK);
    EXPECT_EQ(c->calls.fillClauses.back(), "");
    EXPECT_EQ(plain.GetCount(), 30);
}

TEST_F(ExplorerItems, GroupsByClassAndInEntryOrder) {
    _com_ptr_t<FakeClass> a = NewClass(Range(1, 10));
    _com_ptr_t<FakeClass> b = NewClass(Range(1, 10));
    {
        MultiObjectItem item;
        item.Init(u"m", Definition({{u"first", a, nullptr, MakeIDSet({1, 2})}, {u"second", a, nullptr, MakeIDSet({3})}}), 1);
        ASSERT_EQ(item.Load(), S_OK);
        // Two entries of the same class merge into one group, which takes the name of the first
        // entry and the ids of both.
        ASSERT_EQ(item.GetGroupCount(), 1);
        BSTR name = nullptr;
        _com_ptr_t<ISurveyClass> cls;
        _com_ptr_t<IIDSet> set;
        EXPECT_EQ(item.GetGroup(0, &name, &cls, &set), S_OK);
        EXPECT_EQ(TextOf(name), u"first");
        SysFreeString(name);
        EXPECT_EQ(IDsOf(set), (std::vector<LONG>{1, 2, 3}));
        EXPECT_EQ(item.GetGroupObjectCount(0), 3);
        // Past the last group the object count is simply 0, while GetGroup reports E_INVALIDARG
        // for the same index.
        EXPECT_EQ(item.GetGroupObjectCount(1), 0);
        EXPECT_EQ(static_cast<FakeIDSet*>(set.GetInterfacePtr())->options, (std::vector<LONG>{256, 256}));
        EXPECT_EQ(item.GetGroup(1, &name, &cls, &set), E_INVALIDARG);
    }
    MultiObjectItem item;
    item.Init(u"m",
              Definition({{u"one", a, nullptr, MakeIDSet({1, 2})},
                          {u"empty", b, nullptr, MakeIDSet({})},
                          {u"three", a, nullptr, MakeIDSet({5})}},
                         false),
              1);
    ASSERT_EQ(item.Load(), S_OK);
    // Without merging, each entry that finds objects keeps its own group, even when the class
    // repeats. The entry with the empty set gets no group, so "three" moves up to index 1, and the
    // load succeeds because other entries found objects.
    ASSERT_EQ(item.GetGroupCount(), 2);
    BSTR name = nullptr;
    // The class and set results may be left out by passing null.
    item.GetGroup(1, &name, nullptr, nullptr);
    EXPECT_EQ(TextOf(name), u"three");
    SysFreeString(name);
    EXPECT_EQ(item.GetCount(), 3);
    // The flat index runs through the groups in order: positions 0 and 1 belong to "one", position
    // 2 to "three".
    EXPECT_EQ(Delivered(item, 0, 3), (std::vector<LONG>{1, 2, 5}));
}

TEST_F(ExplorerItems, IdsCountUpAndBoundsOfTheIndex) {
    MultiObjectItem first;
    SingleObjectItem second;
    // Both item types draw from the same counter, so the two must be created one right after the
    // other for the difference to be 1.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 5));
    MultiObjectItem item;
    // An item that was never loaded already counts as being at the first position.
    EXPECT_TRUE(item.IsAtFirst());
    item.Init(u"m", Definition({{u"e", c, nullptr, nullptr}}), 1);
    ASSERT_EQ(item.Load(), S_OK);
    EXPECT_EQ(item.GetCurrentIndex(), 0);
    EXPECT_TRUE(item.IsAtFirst());
    EXPECT_FALSE(item.IsAtLast());
    EXPECT_EQ(item.SetCurrentIndex(4), S_OK);
    EXPECT_TRUE(item.IsAtLast());
    // Setting the index it already has is no error but gives S_FALSE, so a caller can tell that
    // nothing moved. Valid indexes for five objects are 0 to 4.
    EXPECT_EQ(item.SetCurrentIndex(4), S_FALSE);
    EXPECT_EQ(item.SetCurrentIndex(5), E_INVALIDARG);
    EXPECT_EQ(item.SetCurrentIndex(-1), E_INVALIDARG);
    _com_ptr_t<ISurveyObject> o;
    EXPECT_EQ(item.GetCurrentObject(&o), S_OK);
    LONG id = -1;
    o->get_ID(&id);
    EXPECT_EQ(id, 5);
}

TEST_F(ExplorerItems, WindowStarts) {
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 2000));
    MultiObjectItem item;
    item.Init(u"m", Definition({{u"e", c, nullptr, nullptr}}), 1);
    ASSERT_EQ(item.Load(), S_OK);
    EXPECT_EQ(Delivered(item, 0, 10), Range(1, 10));
    EXPECT_EQ(item.WindowStart(), 0);
    EXPECT_EQ(item.WindowSize(), 200);
    EXPECT_EQ(Delivered(item, 500, 10), Range(501, 510));
    // The window of 200 is centred on the page asked for: 10 rows from 500 leave 190 to share, 95
    // on each side, so it starts at 500 - 95 = 405.
    EXPECT_EQ(item.WindowStart(), 405);
    EXPECT_EQ(Delivered(item, 1000, 300), Range(1001, 1300));
    // A large page enlarges the window, here to three times the 300 rows asked for.
    EXPECT_EQ(item.WindowSize(), 900);
    EXPECT_EQ(Delivered(item, 1990, 50), Range(1991, 2000));
}

// A chunk of 200 ten-digit ids passes the 2,189 characters of one query:
// it is fetched in several queries, each within the limit, and every
// record gets its object.
TEST_F(ExplorerItems, ChunkOfTenDigitIdsGetsItsObjects) {
    // 200 ids of 10 digits with 199 commas make 2,199 characters, just over the limit, so this
    // chunk has to be split.
    _com_ptr_t<FakeClass> c = NewClass(Range(2000000000, 2000000399));
    MultiObjectItem item;
    item.Init(u"m", Definition({{u"e", c, nullptr, nullptr}}), 1);
    ASSERT_EQ(item.Load(), S_OK);
    bool present = false;
    EXPECT_EQ(Delivered(item, 0, 200, &present).size(), 200u);
    EXPECT_TRUE(present);
    EXPECT_GT(c->calls.searches, 1);
    // The fixed text around the list is subtracted, so what is compared with the limit is the ids
    // and commas alone.
    for (const std::string& clause : c->calls.searchClauses)
        EXPECT_LE(clause.size() - std::string("OBJECTID IN ()").size(), kChunkQueryChars);
    // Page of about 120 rows of 5-digit ids, as the list shows them.
    _com_ptr_t<FakeClass> d = NewClass(Range(10000, 19999));
    MultiObjectItem page;
    page.Init(u"p", Definition({{u"e", d, nullptr, nullptr}}), 1);
    ASSERT_EQ(page.Load(), S_OK);
    // 400 ids of 5 digits with 399 commas make 2,399 characters, so this page does not fit into
    // one query either.
    EXPECT_EQ(Delivered(page, 3000, 400, &present).size(), 400u);
    EXPECT_TRUE(present);
}

TEST_F(ExplorerItems, PagingDeliversEveryIdOnceWithOneQueryPerChunk) {
    const std::vector<LONG> ids = Range(1, 10000);
    _com_ptr_t<FakeClass> c = NewClass(ids);
    MultiObjectItem item;
    item.Init(u"m", Definition({{u"e", c, nullptr, MakeIDSet(ids)}}), 1);
    ASSERT_EQ(item.Load(), S_OK);
    ASSERT_EQ(item.GetCount(), 10000);
    std::vector<LONG> seen;
    int rebuilds = 0;
    // Starts at -1, which no window has, so the first window is counted as well.
    LONG lastStart = -1;
    for (LONG first = 0; first < 10000; first += 50) {
        const std::vector<LONG> page = Delivered(item, first, 50);
        seen.insert(seen.end(), page.begin(), page.end());
        if (item.WindowStart() != lastStart) ++rebuilds, lastStart = item.WindowStart();
    }
    EXPECT_EQ(seen, ids);
    // One search per chunk loaded (one group: one chunk per window).
    EXPECT_LE(c->calls.searches, rebuilds);
    // A page of the window already loaded asks nothing.
    const int before = c->calls.searches;
    Delivered(item, item.WindowStart(), 20);
    EXPECT_EQ(c->calls.searches, before);

    // The fixed seed makes the jumps the same in each run, so a failure can be repeated. They go
    // backwards as well as forwards, with 1 to 60 rows, and may run past the end, where the
    // expected page is cut at 10,000.
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const LONG first = static_cast<LONG>(rng() % 10000);
        const LONG n = 1 + static_cast<LONG>(rng() % 60);
        const std::vector<LONG> page = Delivered(item, first, n);
        const std::vector<LONG> want(ids.begin() + first, ids.begin() + std::min<LONG>(10000, first + n));
        ASSERT_EQ(page, want) << first << "+" << n;
    }
}

TEST_F(ExplorerItems, UnloadAndLoadKeepTheCurrentObject) {
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 20));
    _com_ptr_t<IIDSet> set = MakeIDSet(Range(1, 20));
    MultiObjectItem item;
    item.Init(u"m", Definition({{u"e", c, nullptr, set}}), 1);
    ASSERT_EQ(item.Load(), S_OK);
    item.SetCurrentIndex(10);  // id 11
    // Unloading drops the objects but keeps the current id and index, which the next load uses to
    // find its place again.
    EXPECT_EQ(item.Unload(), S_OK);
    EXPECT_EQ(item.GetCount(), 0);
    // Objects before it are gone from the table.
    c->table.rows.erase(c->table.rows.begin(), c->table.rows.begin() + 4);
    ASSERT_EQ(item.Load(), S_OK);
    // Ids 1 to 4 are gone, so id 11 moves from index 10 to index 6. The object is found again by
    // its id, not by its old position.
    EXPECT_EQ(item.GetCurrentIndex(), 6);
    _com_ptr_t<ISurveyObject> o;
    item.GetCurrentObject(&o);
    LONG id = -1;
    o->get_ID(&id);
    EXPECT_EQ(id, 11);
    // The current object gone: the index stays, limited to the last.
    item.SetCurrentIndex(15);  // id 20
    item.Unload();
    c->table.rows.resize(8);   // ids 5..12
    ASSERT_EQ(item.Load(), S_OK);
    // Id 20 no longer exists and the old index 15 lies beyond the eight rows left, so the index
    // falls back to 7, the last one.
    EXPECT_EQ(item.GetCurrentIndex(), 7);
    BSTR name = nullptr;
    EXPECT_EQ(item.GetCurrentGroupName(&name), S_OK);
    EXPECT_EQ(TextOf(name), u"e");
    SysFreeString(name);
}

TEST_F(ExplorerItems, DescribesItselfWithACopyOfTheDefinition) {
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 5));
    MultiObjectItem item;
    item.Init(u"m", Definition({{u"e", c, MakeFilter("CLASS = 1"), MakeIDSet({1}), true}}, false), 1);
    _com_ptr_t<IResultSetDef> def;
    // The definition is available without a Load, since it describes what was asked for and not
    // what was found.
    ASSERT_EQ(item.CreateResultSetDef(&def), S_OK);
    _com_ptr_t<IMultiObjResSetDef> m(def);
    // Both start with the opposite of the expected value (-1 is VARIANT_TRUE), so a getter that
    // writes nothing makes the test fail.
    VARIANT_BOOL merge = -1, ex = 0;
    LONG n = 0;
    m->GetMergeByClass(&merge);
    m->GetCount(&n);
    EXPECT_EQ(merge, VARIANT_FALSE);
    EXPECT_EQ(n, 1);
    _com_ptr_t<ISurveyClass> cls;
    m->GetEntry(0, nullptr, &cls, nullptr, nullptr, &ex);
    EXPECT_EQ(ex, VARIANT_TRUE);
    // A definition of the other kind: Init changes nothing, Load fails.
    _com_ptr_t<IUnknown> unk;
    CreateSingleObjResSetDef(&unk);
    MultiObjectItem other;
    EXPECT_EQ(other.Init(u"x", _com_ptr_t<IResultSetDef>(unk), 2), S_OK);
    // The kind 2 passed to Init is not taken over; with no usable definition the item still
    // reports 1.
    EXPECT_EQ(other.GetViewKind(), 1);
    EXPECT_EQ(other.Load(), E_FAIL);
}

TEST_F(ExplorerItems, SingleObjectItem) {
    _com_ptr_t<FakeClass> c = NewClass(Range(1, 5));
    _com_ptr_t<ISurveyObject> o;
    c->GetObjectByID(3, &o);
    _com_ptr_t<IUnknown> unk;
    CreateSingleObjResSetDef(&unk);
    _com_ptr_t<ISingleObjResSetDef> def(unk);
    BSTR n = SysAllocString(u"Parcel 3");
    def->Set(n, o);
    SysFreeString(n);
    SingleObjectItem item;
    ASSERT_EQ(item.Init(u"item", _com_ptr_t<IResultSetDef>(def), 2), S_OK);
    EXPECT_EQ(item.GetViewKind(), 2);
    EXPECT_EQ(item.IsProvisional(), 0);
    ASSERT_EQ(item.Load(), S_OK);
    EXPECT_EQ(item.GetCount(), 1);
    EXPECT_TRUE(item.IsAtFirst() && item.IsAtLast());
    std::vector<ObjectData> r(2);
    LONG count = 2;
    // The item has one object, and a count of 2 is refused outright instead of being cut to 1,
    // although the array has room for two.
    EXPECT_EQ(item.GetObjects(0, &count, r.data()), E_INVALIDARG);
    count = 1;
    EXPECT_EQ(item.GetObjects(0, &count, r.data()), S_OK);
    EXPECT_EQ(r[0].id, 3);
    // The name comes from the definition, not from the title given to Init.
    EXPECT_EQ(r[0].name, u"Parcel 3");
    EXPECT_EQ(item.GetGroupCount(), 1);
    BSTR name = nullptr;
    _com_ptr_t<ISurveyClass> cls;
    _com_ptr_t<IIDSet> set;
    EXPECT_EQ(item.GetGroup(0, &name, &cls, &set), S_OK);
    SysFreeString(name);
    EXPECT_EQ(IDsOf(set), (std::vector<LONG>{3}));
    EXPECT_EQ(item.Unload(), S_OK);
    // Reload needs a loaded object, so it fails after Unload; Load brings the object back from the
    // definition.
    EXPECT_EQ(item.Reload(), E_FAIL);
    EXPECT_EQ(item.Load(), S_OK);
    // A new object: provisional, no group, not re-read.
    _com_ptr_t<ISurveyObject> held;
    ASSERT_EQ(item.GetCurrentObject(&held), S_OK);
    // The flag is set on the very object the item holds, so the item sees the change without
    // loading again.
    static_cast<FakeObject*>(held.GetInterfacePtr())->isNew = true;
    EXPECT_EQ(item.IsProvisional(), 1);
    EXPECT_EQ(item.GetGroupCount(), 0);
    const int reads = c->calls.getObject;
    EXPECT_EQ(item.Reload(), S_OK);
    // An unsaved object has no stored row to read, so Reload succeeds without asking the class for
    // it.
    EXPECT_EQ(c->calls.getObject, reads);
}
