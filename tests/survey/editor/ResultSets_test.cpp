/*
 * Checks the two definition classes as a COM client meets them: through the Create functions, the
 * class factory and the result codes of their methods. The multi-object tests build entries over
 * fake classes, add or merge id sets into them and read the entries back by index. Small helpers
 * take over the BSTR and VARIANT_BOOL handling, so a test states just names, ids and flags. The
 * tests share no definitions, so they can run in any order.
 */
#include "survey/editor/ResultSets.h"

#include <gtest/gtest.h>

#include "survey/common/Module.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using namespace survey::fakes;

namespace {

// The returned pointer queries for IMultiObjResSetDef, since creation hands out a plain IUnknown.
// EXPECT is used because the bare return inside ASSERT does not compile in a function that returns
// a value.
_com_ptr_t<IMultiObjResSetDef> NewMulti() {
    _com_ptr_t<IUnknown> unk;
    EXPECT_EQ(CreateMultiObjResSetDef(&unk), S_OK);
    return _com_ptr_t<IMultiObjResSetDef>(unk);
}

// Rows get the ids 1 to rows and i % 3 as second value, so NewClass(5) holds (1,1), (2,2), (3,0),
// (4,1) and (5,2). Ids 1 and 4 share the value 1, the pair that the filtered-entry test stores.
_com_ptr_t<FakeClass> NewClass(LONG rows) {
    Table t;
    for (LONG i = 1; i <= rows; ++i) t.rows.push_back({i, i % 3});
    _com_ptr_t<FakeClass> c;
    // Attach takes over the reference that new gives. An assignment would add a second one and
    // leak the object.
    c.Attach(new FakeClass(t));
    return c;
}

// The name is freed as soon as the call returns, so the definition has to keep its own copy;
// reading back "a" later depends on that.
HRESULT Add(IMultiObjResSetDef* d, const char16_t* name, ISurveyClass* c, ISOFilter* f, IIDSet* s, bool exclude) {
    BSTR n = SysAllocString(name);
    const HRESULT hr = d->Add(n, c, f, s, exclude ? VARIANT_TRUE : VARIANT_FALSE);
    SysFreeString(n);
    return hr;
}

HRESULT AddMerged(IMultiObjResSetDef* d, ISurveyClass* c, ISOFilter* f, IIDSet* s, bool exclude, bool merge) {
    BSTR n = SysAllocString(u"merged");
    const HRESULT hr = d->AddMerged(n, c, f, s, exclude ? VARIANT_TRUE : VARIANT_FALSE, merge ? VARIANT_TRUE : VARIANT_FALSE);
    SysFreeString(n);
    return hr;
}

// An entry without an id set gives an empty vector, the same as an entry whose set is empty.
std::vector<LONG> EntryIDs(IMultiObjResSetDef* d, LONG index) {
    _com_ptr_t<ISurveyClass> c;
    _com_ptr_t<IIDSet> s;
    EXPECT_EQ(d->GetEntry(index, nullptr, &c, nullptr, &s, nullptr), S_OK);
    return s ? IDsOf(s) : std::vector<LONG>{};
}

}  // namespace

TEST(ResultSetDefinition, FreshDefinitions) {
    _com_ptr_t<IMultiObjResSetDef> m = NewMulti();
    // The start values must be overwritten to pass: -5 is neither a kind nor a count, and merge at
    // 0 differs from the expected -1, which is VARIANT_TRUE.
    LONG v = -5;
    VARIANT_BOOL merge = 0;
    EXPECT_EQ(m->GetKind(&v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m->GetCount(&v), S_OK);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(m->GetMergeByClass(&merge), S_OK);
    EXPECT_EQ(merge, -1);
    EXPECT_EQ(m->GetKind(nullptr), E_POINTER);
    EXPECT_EQ(m->GetCount(nullptr), E_POINTER);
    EXPECT_EQ(m->GetMergeByClass(nullptr), E_POINTER);

    _com_ptr_t<IUnknown> unk;
    ASSERT_EQ(CreateSingleObjResSetDef(&unk), S_OK);
    _com_ptr_t<ISingleObjResSetDef> s(unk);
    EXPECT_EQ(s->GetKind(&v), S_OK);
    EXPECT_EQ(v, 0);
    _com_ptr_t<ISurveyObject> o;
    EXPECT_EQ(s->get_Object(&o), S_OK);
    EXPECT_FALSE(o);
    BSTR name = nullptr;
    EXPECT_EQ(s->GetName(&name), S_OK);
    // SysStringLen gives 0 for a null BSTR too, so a null name and an empty one both pass.
    EXPECT_EQ(SysStringLen(name), 0u);
    SysFreeString(name);
}

TEST(ResultSetDefinition, ModuleCreatesBothClassesByIdentifier) {
    for (const CLSID& clsid : {CLSID_MultiObjResSetDef, CLSID_SingleObjResSetDef}) {
        IClassFactory* f = nullptr;
        ASSERT_EQ(BramwickGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
        IResultSetDef* d = nullptr;
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IResultSetDef, reinterpret_cast<void**>(&d)), S_OK);
        LONG kind = -1;
        d->GetKind(&kind);
        EXPECT_EQ(kind, clsid == CLSID_MultiObjResSetDef ? 1 : 0);
        // The multi class alone answers the marker interface, which lets a client tell the two
        // classes apart by QueryInterface.
        IUnknown* marker = nullptr;
        EXPECT_EQ(d->QueryInterface(IID_MultiObjResSetDefMarker, reinterpret_cast<void**>(&marker)),
                  clsid == CLSID_MultiObjResSetDef ? S_OK : E_NOINTERFACE);
        if (marker) marker->Release();
        d->Release();
        f->Release();
    }
}

TEST(ResultSetDefinition, EntriesAddReadRemove) {
    _com_ptr_t<IMultiObjResSetDef> m = NewMulti();
    _com_ptr_t<FakeClass> c = NewClass(5);
    // The class is mandatory; filter and id set may be null, as the entries x, y and z show.
    EXPECT_EQ(Add(m, u"none", nullptr, nullptr, nullptr, false), E_INVALIDARG);
    _com_ptr_t<ISOFilter> f = MakeFilter("CLASS = 1");
    _com_ptr_t<IIDSet> s = MakeIDSet({1, 2});
    ASSERT_EQ(Add(m, u"a", c, f, s, true), S_OK);
    // Only the class out given: the class alone.
    _com_ptr_t<ISurveyClass> got;
    EXPECT_EQ(m->GetEntry(0, nullptr, &got, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(got.GetInterfacePtr(), static_cast<ISurveyClass*>(c.GetInterfacePtr()));
    // Index 0 is valid here, so E_POINTER comes from having no out pointer at all. The next two
    // calls have one and fail on the index, just past the end and below 0.
    EXPECT_EQ(m->GetEntry(0, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(m->GetEntry(1, nullptr, &got, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(m->GetEntry(-1, nullptr, &got, nullptr, nullptr, nullptr), E_INVALIDARG);
    BSTR name = nullptr;
    _com_ptr_t<ISOFilter> gf;
    _com_ptr_t<IIDSet> gs;
    VARIANT_BOOL ex = 0;
    EXPECT_EQ(m->GetEntry(0, &name, &got, &gf, &gs, &ex), S_OK);
    EXPECT_EQ(TextOf(name), u"a");
    SysFreeString(name);
    // Pointer equality shows that Add keeps the caller's own filter and set, not copies.
    EXPECT_EQ(gf.GetInterfacePtr(), f.GetInterfacePtr());
    EXPECT_EQ(gs.GetInterfacePtr(), s.GetInterfacePtr());
    EXPECT_EQ(ex, VARIANT_TRUE);

    EXPECT_EQ(m->Remove(1), E_INVALIDARG);
    EXPECT_EQ(m->Remove(0), S_OK);
    LONG n = -1;
    m->GetCount(&n);
    EXPECT_EQ(n, 0);
    // Plain Add keeps three entries of one class apart. Removing index 2 leaves two, with y still
    // at index 1.
    for (const char16_t* e : {u"x", u"y", u"z"}) Add(m, e, c, nullptr, nullptr, false);
    EXPECT_EQ(m->Remove(2), S_OK);
    m->GetCount(&n);
    EXPECT_EQ(n, 2);
    m->GetEntry(1, &name, &got, nullptr, nullptr, nullptr);
    EXPECT_EQ(TextOf(name), u"y");
    SysFreeString(name);
}

TEST(ResultSetDefinition, AddMergedIntoBothEntriesOfTheClass) {
    _com_ptr_t<IMultiObjResSetDef> m = NewMulti();
    _com_ptr_t<FakeClass> c = NewClass(20);
    _com_ptr_t<FakeClass> other = NewClass(20);
    _com_ptr_t<IIDSet> s1 = MakeIDSet({1, 2});
    _com_ptr_t<IIDSet> s2 = MakeIDSet({3});
    Add(m, u"a", c, nullptr, s1, false);
    Add(m, u"b", c, nullptr, s2, false);
    // The merge reaches both entries of the class, not just the first match, and the count stays
    // 2.
    EXPECT_EQ(AddMerged(m, c, nullptr, MakeIDSet({7, 8}), false, true), S_OK);
    LONG n = 0;
    m->GetCount(&n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(EntryIDs(m, 0), (std::vector<LONG>{1, 2, 7, 8}));
    EXPECT_EQ(EntryIDs(m, 1), (std::vector<LONG>{3, 7, 8}));
    // The entries' own sets, which another definition may hold, are untouched.
    EXPECT_EQ(IDsOf(s1), (std::vector<LONG>{1, 2}));
    EXPECT_EQ(IDsOf(s2), (std::vector<LONG>{3}));
    // Another class, or merge false: a new entry.
    EXPECT_EQ(AddMerged(m, other, nullptr, MakeIDSet({4}), false, true), S_OK);
    EXPECT_EQ(AddMerged(m, c, nullptr, MakeIDSet({5}), false, false), S_OK);
    m->GetCount(&n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(AddMerged(m, nullptr, nullptr, MakeIDSet({5}), false, true), E_INVALIDARG);
}

TEST(ResultSetDefinition, AddMergedIntoAnExcludeEntryIncludesTheIds) {
    // The entry means every object but 1..5; merging 2 and 3 takes them
    // back out of the exclusion.
    _com_ptr_t<IMultiObjResSetDef> m = NewMulti();
    _com_ptr_t<FakeClass> c = NewClass(10);
    Add(m, u"all but", c, nullptr, MakeIDSet({1, 2, 3, 4, 5}), true);
    // In an exclusion, merging means taking ids out of the stored set: {1, 2, 3, 4, 5} less {2, 3}
    // leaves {1, 4, 5}. Adding them would change nothing and keep both objects shut out.
    EXPECT_EQ(AddMerged(m, c, nullptr, MakeIDSet({2, 3}), false, true), S_OK);
    LONG n = 0;
    m->GetCount(&n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(EntryIDs(m, 0), (std::vector<LONG>{1, 4, 5}));
    VARIANT_BOOL ex = 0;
    _com_ptr_t<ISurveyClass> got;
    m->GetEntry(0, nullptr, &got, nullptr, nullptr, &ex);
    // The flag has to survive the merge; without it the entry would mean just 1, 4 and 5.
    EXPECT_EQ(ex, VARIANT_TRUE);
}

TEST(ResultSetDefinition, AddMergedKeepsIdsOutsideAFilteredEntry) {
    // An entry with a filter would drop merged ids the filter does not
    // select: they go into an entry of their own.
    _com_ptr_t<IMultiObjResSetDef> m = NewMulti();
    _com_ptr_t<FakeClass> c = NewClass(10);
    Add(m, u"class 1", c, MakeFilter("CLASS = 1"), MakeIDSet({1, 4}), false);
    // Rows 2 and 3 carry the values 2 and 0, so the filter for 1 would drop them. The first entry
    // must keep its set and a second one takes the new ids.
    EXPECT_EQ(AddMerged(m, c, nullptr, MakeIDSet({2, 3}), false, true), S_OK);
    LONG n = 0;
    m->GetCount(&n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(EntryIDs(m, 0), (std::vector<LONG>{1, 4}));
    EXPECT_EQ(EntryIDs(m, 1), (std::vector<LONG>{2, 3}));
}

TEST(ResultSetDefinition, SingleDefinitionHoldsObjectAndName) {
    _com_ptr_t<IUnknown> unk;
    ASSERT_EQ(CreateSingleObjResSetDef(&unk), S_OK);
    _com_ptr_t<ISingleObjResSetDef> s(unk);
    _com_ptr_t<FakeClass> c = NewClass(3);
    _com_ptr_t<ISurveyObject> o;
    c->GetObjectByID(2, &o);
    BSTR name = SysAllocString(u"Parcel 2");
    EXPECT_EQ(s->Set(name, o), S_OK);
    SysFreeString(name);
    _com_ptr_t<ISurveyObject> got;
    EXPECT_EQ(s->get_Object(&got), S_OK);
    // The definition hands back the very object it was given, not an equal one.
    EXPECT_EQ(got.GetInterfacePtr(), o.GetInterfacePtr());
    EXPECT_EQ(s->get_Object(nullptr), E_POINTER);
    EXPECT_EQ(s->GetName(&name), S_OK);
    EXPECT_EQ(TextOf(name), u"Parcel 2");
    SysFreeString(name);
    // Nulls are accepted and empty the definition; get_Object then still answers S_OK, with no
    // object.
    EXPECT_EQ(s->Set(nullptr, nullptr), S_OK);
    EXPECT_EQ(s->get_Object(&got), S_OK);
    EXPECT_FALSE(got);
}
