#include "survey/explorer/panes/ListRows.h"

#include <gtest/gtest.h>

#include "survey/common/Module.h"
#include "tests/survey/support/ListFakes.h"

using namespace survey;
using namespace survey::listfakes;

namespace {

// A unit known by its name alone: two separate objects with the same name are equal. SameColumn
// can so be tested for comparing units by content.
class Unit final : public com::Object<IScalarReference> {
public:
    explicit Unit(std::u16string name) : name_(std::move(name)) {}
    HRESULT get_Identifier(BSTR* t) override { return get_Name(t); }
    HRESULT get_Name(BSTR* t) override {
        *t = Text(name_);
        return S_OK;
    }
    HRESULT get_Base(IScalarReferenceBase** b) override {
        *b = nullptr;
        return E_NOTIMPL;
    }
    HRESULT get_BaseUnitsPerUnit(double* u) override {
        *u = 1;
        return S_OK;
    }
    HRESULT get_UnitCode(LONG* c) override {
        *c = 0;
        return S_OK;
    }
    HRESULT IsEqual(IScalarReference* other, VARIANT_BOOL* equal) override {
        BSTR n = nullptr;
        other->get_Name(&n);
        *equal = Take(n) == name_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    std::u16string name_;
};

// Makes a UID from the text of a GUID. The variant owns the string passed in, so VariantClear also
// frees it.
_com_ptr_t<IUID> Category(const char16_t* guid) {
    com::RegisterComClasses();
    _com_ptr_t<IUID> id;
    EXPECT_EQ(CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&id)), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = Text(guid);
    id->put_Value(v);
    VariantClear(&v);
    return id;
}

_com_ptr_t<IListColumnSet> NewSet() {
    BramwickServer();
    _com_ptr_t<IListColumnSet> set;
    EXPECT_EQ(CoCreateInstance(CLSID_SurveyExpListCols, nullptr, CLSCTX_ALL, IID_IListColumnSet,
                               reinterpret_cast<void**>(&set)),
              S_OK);
    return set;
}

// An empty name is passed as a null string, which SysFreeString accepts. The unit, category and
// field can be left out by tests that look only at names.
HRESULT AddColumn(IListColumnSet* set, const std::u16string& name, IScalarReference* unit = nullptr,
                  IUID* category = nullptr, LONG field = 0) {
    BSTR n = name.empty() ? nullptr : Text(name);
    const HRESULT hr = set->Add(n, unit, category, field);
    SysFreeString(n);
    return hr;
}

// Reads from the start to the end. The end is S_OK with a null column, not an error code, so the
// pointer decides when to stop. The cursor stays at the end: a caller that wants to read again has
// to call Reset.
std::vector<std::u16string> Names(IListColumnEnum* columns) {
    std::vector<std::u16string> names;
    columns->Reset();
    for (;;) {
        _com_ptr_t<IListColumn> c;
        EXPECT_EQ(columns->Next(&c), S_OK);
        if (!c) break;
        BSTR n = nullptr;
        c->get_Name(&n);
        names.push_back(Take(n));
    }
    return names;
}

TEST(ListColumns, SetRefusesEmptyAndRepeatedNamesAndEnumeratesToANull) {
    _com_ptr_t<IListColumnSet> set = NewSet();
    EXPECT_EQ(AddColumn(set, u"Length"), S_OK);
    EXPECT_EQ(AddColumn(set, u""), E_INVALIDARG);
    // The repeated name comes with field 5, so the check of the field below can tell that the
    // first column was kept and not replaced.
    EXPECT_EQ(AddColumn(set, u"Length", nullptr, nullptr, 5), E_INVALIDARG);
    EXPECT_EQ(AddColumn(set, u"length"), S_OK);  // names compare with case
    EXPECT_EQ(set->Next(nullptr), E_POINTER);

    // A new set's cursor is -1 and counts as 0.
    _com_ptr_t<IListColumn> first;
    // Read without a Reset before it, to test the cursor of a new set.
    ASSERT_EQ(set->Next(&first), S_OK);
    LONG field = -1;
    first->get_FieldIndex(&field);
    EXPECT_EQ(field, 0);  // the first Add kept
    EXPECT_EQ(Names(set), (std::vector<std::u16string>{u"Length", u"length"}));
    // Names has just run to the end, so one more Next still succeeds and still gives nothing.
    _com_ptr_t<IListColumn> past;
    EXPECT_EQ(set->Next(&past), S_OK);
    EXPECT_FALSE(past);

    _com_ptr_t<IScalarReference> unit;
    _com_ptr_t<IUID> category;
    // A missing unit or category is reported as S_FALSE with a null pointer, which is a success
    // code; callers have to look at the pointer.
    EXPECT_EQ(first->get_ScalarReference(&unit), S_FALSE);
    EXPECT_EQ(first->get_UnitCategory(&category), S_FALSE);
    EXPECT_FALSE(unit);
    EXPECT_FALSE(category);
}

TEST(ListColumns, SameColumnNeedsEqualNamesUnitsAndCategories) {
    _com_ptr_t<IScalarReference> metre = Own<IScalarReference>(new Unit(u"metre"));
    _com_ptr_t<IScalarReference> foot = Own<IScalarReference>(new Unit(u"foot"));
    _com_ptr_t<IUID> height = Category(u"{09DFDB07-5875-4DD0-B04D-ADF852CAE3A4}");
    _com_ptr_t<IUID> coords = Category(u"{A8BA983D-C7A3-4914-9E76-7299B70ACDFD}");
    _com_ptr_t<IListColumnSet> a = NewSet(), b = NewSet();
    // The two sets are compared pair by pair: Z agrees in everything, Name has a unit on one side
    // only, X differs in its category and Y in its unit.
    AddColumn(a, u"Z", metre, height);
    AddColumn(a, u"Name");
    AddColumn(a, u"X", metre, coords);
    AddColumn(a, u"Y", metre);
    AddColumn(b, u"Z", metre, height);
    AddColumn(b, u"Name", metre);
    AddColumn(b, u"X", metre, height);
    AddColumn(b, u"Y", foot);
    a->Reset();
    b->Reset();
    const bool expected[] = {true, false, false, false};
    for (bool same : expected) {
        _com_ptr_t<IListColumn> ca, cb;
        a->Next(&ca);
        b->Next(&cb);
        EXPECT_EQ(SameColumn(ca, cb), same);
    }
}

// A class with a field of each kind the default renderer meets.
struct Fixture {
    Fixture() {
        BramwickServer();
        survey = Own(new Dataset(u"Survey 12"));
        dataset = Own(new Dataset(u"Parcels"));
        dataset->workspace = Own<IUnknown>(new Workspace(u"/data/parcels.gdb"));
        cls = Own(new Class(u"Parcel", dataset));
        domain = Own(new Domain());
        // One code is a number and one a text, so the lookup can be tested for type as well as
        // value.
        domain->codes.push_back({Var(LONG{1}), u"Fenced"});
        domain->codes.push_back({Var(std::u16string(u"a")), u"Lower a"});
        metre = Own<IScalarReference>(new Unit(u"metre"));
        // The place in this list is the field index that columns refer to: NAME is 2, KIND 3 and
        // AREA 4. Only KIND has a domain and only AREA a unit.
        cls->fields = {
            {u"OBJECTID", u"", 7, nullptr, nullptr, nullptr},
            {u"SHAPE", u"", 6, nullptr, nullptr, nullptr},
            {u"NAME", u"Parcel name", 4, nullptr, nullptr, nullptr},
            {u"KIND", u"", 1, nullptr, nullptr, domain},
            {u"AREA", u"", 3, metre, nullptr, nullptr},
            {u"DOC", u"", 8, nullptr, nullptr, nullptr},
        };
    }
    _com_ptr_t<Dataset> survey, dataset;
    _com_ptr_t<Class> cls;
    _com_ptr_t<Domain> domain;
    _com_ptr_t<IScalarReference> metre;
};

_com_ptr_t<IListRowRenderer> NewRenderer() {
    BramwickServer();
    _com_ptr_t<IListRowRenderer> r;
    EXPECT_EQ(CoCreateInstance(CLSID_SimpSvyObjListRow, nullptr, CLSCTX_ALL, IID_IListRowRenderer,
                               reinterpret_cast<void**>(&r)),
              S_OK);
    return r;
}

TEST(SimpleListRow, OneColumnPerOrdinaryFieldNamedByItsDisplayName) {
    Fixture f;
    _com_ptr_t<IListRowRenderer> r = NewRenderer();
    _com_ptr_t<IListColumnEnum> columns;
    VARIANT_BOOL handled = VARIANT_TRUE;
    EXPECT_EQ(r->GetColumns(f.cls, nullptr, &handled), E_POINTER);
    ASSERT_EQ(r->GetColumns(f.cls, &columns, &handled), S_OK);
    EXPECT_EQ(handled, VARIANT_TRUE);
    // OBJECTID, SHAPE and DOC get no column. NAME is headed by its display name; KIND and AREA
    // have none and fall back to the field name.
    EXPECT_EQ(Names(columns), (std::vector<std::u16string>{u"Parcel name", u"KIND", u"AREA"}));
    columns->Reset();
    // A column keeps the field's index in the class, not its own place: the first column is field
    // 2.
    const LONG fields[] = {2, 3, 4};
    for (LONG expected : fields) {
        _com_ptr_t<IListColumn> c;
        columns->Next(&c);
        LONG field = -1;
        c->get_FieldIndex(&field);
        EXPECT_EQ(field, expected);
        _com_ptr_t<IScalarReference> unit;
        EXPECT_EQ(c->get_ScalarReference(&unit), expected == 4 ? S_OK : S_FALSE);
    }

    // A class without a schema is not handled, and that is no failure.
    f.cls->schema = false;
    columns = nullptr;
    EXPECT_EQ(r->GetColumns(f.cls, &columns, &handled), S_OK);
    EXPECT_EQ(handled, VARIANT_FALSE);
    EXPECT_FALSE(columns);
}

TEST(SimpleListRow, CodedValuesShowTheirNamesAndOtherValuesTheirOwnText) {
    Fixture f;
    _com_ptr_t<IListRowRenderer> r = NewRenderer();
    _com_ptr_t<IListColumnEnum> columns;
    VARIANT_BOOL handled = VARIANT_FALSE;
    ASSERT_EQ(r->GetColumns(f.cls, &columns, &handled), S_OK);
    columns->Reset();
    // The columns come in field order, so these are NAME, KIND and AREA.
    _com_ptr_t<IListColumn> name, kind, area;
    columns->Next(&name);
    columns->Next(&kind);
    columns->Next(&area);

    BSTR text = nullptr;
    // Before any SetObject a cell has no text, and that is no error; a missing column is one.
    EXPECT_EQ(r->GetText(kind, &text), S_OK);  // no object yet
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(r->GetText(nullptr, &text), E_INVALIDARG);

    struct Case {
        Var value;
        const char16_t* text;  // null: no text
        VARTYPE valueType;      // of GetValue
    };
    // All these values go into KIND, the field with the domain. A value takes a code's name only
    // if type and value both match: the LONG 1 gives "Fenced", while the double 1.0 gives its own
    // text "1". GetValue returns a string each time, coded or not.
    const Case cases[] = {
        {Var(LONG{1}), u"Fenced", VT_BSTR},
        {Var(LONG{2}), u"2", VT_BSTR},                 // no code equals it
        {Var(std::u16string(u"a")), u"Lower a", VT_BSTR},
        {Var(std::u16string(u"A")), u"A", VT_BSTR},    // texts compared exactly
        {Var(1.0), u"1", VT_BSTR},                      // another type is another value
        {Var(), u"", VT_BSTR},                          // the value's own text
    };
    for (const Case& c : cases) {
        // A new object for each case, so no value carries over from the one before. Index 3 is the
        // field of KIND.
        _com_ptr_t<SurveyObj> o = Own(new SurveyObj(f.cls, 4));
        o->values[3] = c.value;
        r->SetObject(nullptr, o);
        text = nullptr;
        EXPECT_EQ(r->GetText(kind, &text), S_OK);
        if (c.text) {
            EXPECT_EQ(BstrText(text), c.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        SysFreeString(text);
        VARIANT v;
        EXPECT_EQ(r->GetValue(kind, &v), S_OK);
        EXPECT_EQ(v.vt, c.valueType);
        VariantClear(&v);
    }

    // Without a domain the value itself comes back, and empty gives no text.
    _com_ptr_t<SurveyObj> o = Own(new SurveyObj(f.cls, 4));
    o->values[4] = Var(12.5);
    r->SetObject(nullptr, o);
    VARIANT v;
    EXPECT_EQ(r->GetValue(area, &v), S_OK);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 12.5);
    // Nothing was put into NAME for this object. Having no domain, it gives a null string, where
    // the empty value in KIND gave an empty one.
    EXPECT_EQ(r->GetText(name, &text), S_OK);
    EXPECT_EQ(text, nullptr);
}

// A list stand-in: one entry per class, the project cache, and unit cells
// formatted as "<value> m".
class Owner final : public ListRowOwner {
public:
    // A class without an entry gives null, and its rows then have only the fixed columns.
    const ListRendererEntry* RendererEntry(ISurveyClass* cls) override {
        const auto it = entries.find(cls);
        return it == entries.end() ? nullptr : &it->second;
    }
    ProjectNameCache& ProjectNames() override { return cache; }
    // Answers each number with the same word, and leaves the text null for other types. The count
    // shows whether a cell was sent here at all, and lastSurvey for which survey.
    HRESULT FormatMeasure(IUnknown* survey, IScalarReference*, IUID*, VARIANT* value, BSTR* text) override {
        ++formats;
        lastSurvey = survey;
        *text = nullptr;
        if (value->vt != VT_R8) return S_OK;
        *text = Text(std::u16string(u"measure"));
        return S_OK;
    }
    std::map<ISurveyClass*, ListRendererEntry> entries;
    ProjectNameCache cache;
    int formats = 0;
    IUnknown* lastSurvey = nullptr;
};

// Makes a row through the factory. The owner is passed by its address, so each test declares it
// before its rows and it outlives them.
_com_ptr_t<IObjectGridRow> Row(Owner& owner, const std::u16string& group, ISurveyClass* cls, LONG id,
                               ISurveyObject* object) {
    _com_ptr_t<IObjectGridRow> row;
    EXPECT_EQ(CreateObjectListRow(&owner, group, cls, id, object, &row), S_OK);
    return row;
}

// Tells a null string, given as "<null>", from an empty one, since the two mean different things
// for a cell.
std::u16string Cell(IObjectGridRow* row, LONG column, HRESULT expected = S_OK) {
    BSTR text = nullptr;
    EXPECT_EQ(row->get_CellText(column, &text), expected);
    if (!text) return u"<null>";
    return Take(text);
}

TEST(ObjectListRow, FixedColumnsWithoutARendererEntryAndWithoutAnObject) {
    Fixture f;
    Owner owner;
    _com_ptr_t<SurveyObj> o = Own(new SurveyObj(f.cls, 31, f.survey, 12));
    // The row is given -1 as id, so the 31 in its name cell has to come from the object, and
    // idReads shows that it is read just once.
    _com_ptr_t<IObjectGridRow> row = Row(owner, u"", f.cls, -1, o);
    EXPECT_EQ(Cell(row, 0), u"Parcel");  // the class's name for an empty group name
    EXPECT_EQ(Cell(row, 1), u"31");
    EXPECT_EQ(Cell(row, 2), u"Survey 12");
    EXPECT_EQ(Cell(row, 3), u"<null>");
    EXPECT_EQ(o->idReads, 1);
    Cell(row, 1);
    EXPECT_EQ(o->idReads, 1);  // kept

    struct Case {
        const char16_t* group;
        bool cls;
        LONG id;
        const char16_t* type;
        const char16_t* name;
    };
    // Without an object the cells rest on the group, class and id alone. No class gives "--" in
    // both cells; with a class the id is shown as it is, even -1.
    const Case cases[] = {
        {u"", false, -1, u"--", u"--"},
        {u"Boundaries", true, -1, u"Boundaries", u"-1"},
        {u"Boundaries", true, 8, u"Boundaries", u"8"},
    };
    for (const Case& c : cases) {
        _com_ptr_t<IObjectGridRow> r = Row(owner, c.group, c.cls ? f.cls.GetInterfacePtr() : nullptr, c.id, nullptr);
        EXPECT_EQ(Cell(r, 0), c.type);
        EXPECT_EQ(Cell(r, 1), c.name);
        EXPECT_EQ(Cell(r, 2), u"--");
        // The one name in the cache is "Survey 12", from the first row.
        EXPECT_EQ(owner.cache.Size(), 1u);  // "--" is not cached
    }

    // A new row is needed, as the first has kept its name cell. An object's name is preferred to
    // its id.
    o->named = u"Lot 31";
    EXPECT_EQ(Cell(Row(owner, u"", f.cls, -1, o), 1), u"Lot 31");

    LONG value = 0;
    EXPECT_EQ(row->get_Kind(&value), S_OK);
    EXPECT_EQ(value, 2);
    row->get_CellForeColor(4, &value);
    EXPECT_EQ(value, -1);
    row->get_CellImage(4, &value);
    EXPECT_EQ(value, 0);

    _com_ptr_t<IObjectListRow> data(row);
    ASSERT_TRUE(data);
    LONG classId = 0;
    EXPECT_EQ(data->get_ClassID(&classId), S_OK);
    EXPECT_EQ(classId, 7);
    _com_ptr_t<ISurveyObject> back;
    EXPECT_EQ(data->get_Object(&back), S_OK);
    EXPECT_EQ(back.GetInterfacePtr(), static_cast<ISurveyObject*>(o.GetInterfacePtr()));
    // A row with neither class nor object fails on both calls, and the class id, 7 until now, is
    // set to -1 all the same.
    _com_ptr_t<IObjectListRow> empty(Row(owner, u"", nullptr, -1, nullptr));
    EXPECT_EQ(empty->get_Object(&back), E_FAIL);
    EXPECT_FALSE(back);
    EXPECT_EQ(empty->get_ClassID(&classId), E_FAIL);
    EXPECT_EQ(classId, -1);
}

TEST(ObjectListRow, ProjectCacheTakesTheFortyFirstKeyAndEmptiesOnTheNext) {
    Fixture f;
    Owner owner;
    // Keys 0 to 40 make 41 entries, and all of them are still held afterwards.
    for (LONG k = 0; k < 41; ++k) {
        _com_ptr_t<SurveyObj> o = Own(new SurveyObj(f.cls, k, f.survey, k));
        EXPECT_EQ(Cell(Row(owner, u"", f.cls, k, o), 2), u"Survey 12");
    }
    EXPECT_EQ(owner.cache.Size(), 41u);

    // A known key is answered from the cache: the survey is not asked.
    _com_ptr_t<SurveyObj> again = Own(new SurveyObj(f.cls, 5, f.survey, 5));
    EXPECT_EQ(Cell(Row(owner, u"", f.cls, 5, again), 2), u"Survey 12");
    EXPECT_EQ(again->surveyReads, 1);  // only at the row's start

    // Key 41 is the 42nd. It finds the cache full, which empties it, and then goes in alone: the
    // size falls from 41 to 1.
    _com_ptr_t<SurveyObj> next = Own(new SurveyObj(f.cls, 41, f.survey, 41));
    _com_ptr_t<IObjectGridRow> row = Row(owner, u"", f.cls, 41, next);
    EXPECT_EQ(Cell(row, 2), u"Survey 12");
    EXPECT_EQ(owner.cache.Size(), 1u);
    // The count is taken after the first read of the cell, so it must not move when the same row
    // is asked again.
    const int reads = f.survey->nameReads;
    EXPECT_EQ(Cell(row, 2), u"Survey 12");  // resolved once per row
    EXPECT_EQ(f.survey->nameReads, reads);
}

TEST(ObjectListRow, TooltipOnlyForTheProjectColumnAndBounded) {
    Fixture f;
    Owner owner;
    _com_ptr_t<SurveyObj> o = Own(new SurveyObj(f.cls, 3, f.survey, 12));
    _com_ptr_t<IObjectGridRow> row = Row(owner, u"", f.cls, 3, o);
    BSTR tip = nullptr;
    EXPECT_EQ(row->get_CellTip(1, &tip), E_INVALIDARG);
    EXPECT_EQ(row->get_CellTip(2, nullptr), E_POINTER);
    ASSERT_EQ(row->get_CellTip(2, &tip), S_OK);
    EXPECT_EQ(Take(tip), u"Project: Survey 12;  SurveyDataset: Parcels;  Workspace: /data/parcels.gdb");

    // Without a reachable workspace the tip is empty, and it is built again
    // once the workspace can be reached.
    f.dataset->workspace = nullptr;
    // A second row is used, since the first has already built its tip.
    _com_ptr_t<IObjectGridRow> other = Row(owner, u"", f.cls, 3, o);
    ASSERT_EQ(other->get_CellTip(2, &tip), S_OK);
    EXPECT_EQ(Take(tip), u"");
    // A path of 3000 characters runs over the limit. The tip is cut to kRowTipChars at its end, so
    // the project name in front survives.
    f.dataset->workspace = Own<IUnknown>(new Workspace(std::u16string(3000, u'w')));
    ASSERT_EQ(other->get_CellTip(2, &tip), S_OK);
    const std::u16string bounded = Take(tip);
    EXPECT_EQ(bounded.size(), kRowTipChars);
    EXPECT_EQ(bounded.substr(0, 20), u"Project: Survey 12; ");

    // No survey: no tip.
    _com_ptr_t<SurveyObj> lone = Own(new SurveyObj(f.cls, 4));
    ASSERT_EQ(Row(owner, u"", f.cls, 4, lone)->get_CellTip(2, &tip), S_OK);
    EXPECT_EQ(Take(tip), u"");
}

TEST(ObjectListRow, RendererColumnsAfterTheFixedOnesAndUnitCellsFormatted) {
    Fixture f;
    Owner owner;
    _com_ptr_t<IListRowRenderer> r = NewRenderer();
    _com_ptr_t<IListColumnEnum> columns;
    VARIANT_BOOL handled = VARIANT_FALSE;
    ASSERT_EQ(r->GetColumns(f.cls, &columns, &handled), S_OK);
    // Filled the way the list would do it: the renderer's class id and its columns, read from the
    // start to the null that ends them. The row makes its renderer from that id.
    ListRendererEntry& entry = owner.entries[f.cls];
    entry.renderer = CLSID_SimpSvyObjListRow;
    columns->Reset();
    for (_com_ptr_t<IListColumn> c; columns->Next(&c) == S_OK && c; c = nullptr) entry.columns.push_back(c);

    _com_ptr_t<SurveyObj> o = Own(new SurveyObj(f.cls, 9, f.survey, 12));
    // Fields 2, 3 and 4 are the renderer's three columns and land in cells 3, 4 and 5, after the
    // three fixed ones.
    o->values[2] = Var(std::u16string(u"North lot"));
    o->values[3] = Var(LONG{1});
    o->values[4] = Var(250.0);
    _com_ptr_t<IObjectGridRow> row = Row(owner, u"Parcels", f.cls, 9, o);
    EXPECT_EQ(Cell(row, 3), u"North lot");
    EXPECT_EQ(Cell(row, 4), u"Fenced");
    EXPECT_EQ(owner.formats, 0);
    // AREA is the column with a unit, so its value goes to the owner for formatting; the two cells
    // before it did not.
    EXPECT_EQ(Cell(row, 5), u"measure");
    EXPECT_EQ(owner.formats, 1);
    // An object with several interfaces can have more than one IUnknown address. The cast through
    // ISurveyDataset picks the one the row passes on, so that the pointers compare equal.
    EXPECT_EQ(owner.lastSurvey, static_cast<IUnknown*>(static_cast<ISurveyDataset*>(f.survey.GetInterfacePtr())));
    EXPECT_EQ(Cell(row, 6), u"<null>");   // beyond the entry's columns
    EXPECT_EQ(Cell(row, -4), u"<null>");

    // A renderer class that cannot be made leaves the extra cells empty.
    entry.renderer = GUID_NULL;
    // Read through a new row, because the earlier one already has its renderer.
    EXPECT_EQ(Cell(Row(owner, u"Parcels", f.cls, 9, o), 3), u"<null>");
}

}  // namespace
