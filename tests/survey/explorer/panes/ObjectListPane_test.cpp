#include "survey/explorer/panes/ObjectListPane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/com/classes.h"
#include "survey/common/Module.h"
#include "tests/survey/support/ListFakes.h"
#include "tests/survey/support/SurveyFakes.h"

using namespace survey;
using listfakes::Own;
using listfakes::Take;

namespace {

// Records what the list asks of the grid; rows come from the list itself.
class FakeGrid final : public ObjectGrid {
public:
    // The list pointer may stay null for a grid that merely records, but FetchAll dereferences it
    // and so needs a real one.
    explicit FakeGrid(ObjectListModel* list = nullptr) : list_(list) {}
    // Drops columns and the row count but keeps the scroll position, active cell, selection and
    // fetched rows, so a test that calls Show twice still sees those from before until something
    // overwrites them.
    HRESULT RemoveAll() override {
        columns.clear();
        rows = 0;
        calls.push_back("clear");
        return S_OK;
    }
    // Not written to the call log, and neither is SetRowCount; expected logs therefore go straight
    // from "clear" to "topleft", and the columns and rows are checked through their own fields.
    HRESULT AddColumn(const std::u16string& caption, LONG width, bool numeric) override {
        columns.push_back({caption, width, numeric});
        return S_OK;
    }
    HRESULT SetRowCount(LONG count) override {
        rows = count;
        return S_OK;
    }
    HRESULT GetRowCount(LONG* count) override {
        *count = rows;
        return S_OK;
    }
    HRESULT SetTopLeft(LONG row, LONG column) override {
        top = row;
        left = column;
        calls.push_back("topleft " + std::to_string(row) + " " + std::to_string(column));
        return S_OK;
    }
    HRESULT GetTopLeft(LONG* row, LONG* column) override {
        *row = top;
        *column = left;
        return S_OK;
    }
    HRESULT SetCurrentCell(LONG row, LONG column) override {
        activeRow = row;
        activeColumn = column;
        calls.push_back("current " + std::to_string(row) + " " + std::to_string(column));
        return S_OK;
    }
    HRESULT GetActiveCell(LONG* row, LONG* column) override {
        *row = activeRow;
        *column = activeColumn;
        return S_OK;
    }
    // Samples ProgrammaticChange while the call is running. The " (own)" suffix thus proves that
    // the model had its flag raised at the moment it moved the selection, which a check after the
    // call could not show.
    HRESULT SelectRow(LONG row) override {
        activeRow = row;
        calls.push_back("select " + std::to_string(row) + (list_ && list_->ProgrammaticChange() ? " (own)" : ""));
        return S_OK;
    }
    HRESULT EnsureVisible(LONG row, LONG column) override {
        calls.push_back("visible " + std::to_string(row) + " " + std::to_string(column));
        return S_OK;
    }
    HRESULT Redraw() override {
        calls.push_back("redraw");
        return S_OK;
    }
    HRESULT GetSelectedCount(LONG* count) override {
        *count = static_cast<LONG>(selected.size());
        return S_OK;
    }
    // Returns a zero-based array of row indexes that the caller must release with VariantClear.
    // With nothing selected the array has no elements, but the variant type is still an array of
    // VT_I4.
    HRESULT GetSelectedRows(VARIANT* out) override {
        VariantInit(out);
        SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(selected.size()));
        for (LONG i = 0; i < static_cast<LONG>(selected.size()); ++i)
            SafeArrayPutElement(a, &i, &selected[static_cast<std::size_t>(i)]);
        out->vt = VT_ARRAY | VT_I4;
        out->parray = a;
        return S_OK;
    }
    // Clears the output before the range check, so a bad index leaves null along with
    // E_INVALIDARG. On success the temporary pointer takes a reference and Detach passes it to the
    // caller, while rowObjects keeps its own.
    HRESULT GetRow(LONG index, IUnknown** row) override {
        *row = nullptr;
        if (index < 0 || index >= static_cast<LONG>(rowObjects.size())) return E_INVALIDARG;
        *row = _com_ptr_t<IUnknown>(rowObjects[static_cast<std::size_t>(index)]).Detach();
        return S_OK;
    }
    // Fetches every row from the list, as the grid does when it shows them.
    void FetchAll() {
        std::vector<_com_ptr_t<IObjectGridRow>> got;
        // Asks for as many rows as SetRowCount last stored. A failed ASSERT here leaves FetchAll
        // but not the calling test, which would go on with the old rowObjects.
        ASSERT_EQ(list_->RowsWanted(0, rows, got), S_OK);
        rowObjects.clear();
        for (auto& r : got) rowObjects.push_back(_com_ptr_t<IUnknown>(r.GetInterfacePtr()));
    }

    struct Column {
        std::u16string caption;
        LONG width;
        bool numeric;
    };
    std::vector<Column> columns;
    std::vector<std::string> calls;
    // Row indexes set directly by a test; SelectRow moves activeRow and does not touch this list.
    std::vector<LONG> selected;
    std::vector<_com_ptr_t<IUnknown>> rowObjects;
    // An activeRow of -1 means no cell has been made active yet.
    LONG rows = 0, top = 0, left = 0, activeRow = -1, activeColumn = 0;

private:
    // Not owned; the model has to outlive any grid call that uses it.
    ObjectListModel* list_;
};

// A category renderer offering fixed columns for the classes it knows.
class Renderer final : public com::Object<IListRowRenderer> {
public:
    // Keyed by raw class pointer without holding a reference, so the test keeps the classes alive.
    // A class missing here is answered with S_OK and handled set to false, which is a refusal and
    // not an error.
    std::map<ISurveyClass*, std::vector<std::u16string>> offers;
    HRESULT GetColumns(ISurveyClass* cls, IListColumnEnum** columns, VARIANT_BOOL* handled) override {
        *columns = nullptr;
        *handled = VARIANT_FALSE;
        const auto it = offers.find(cls);
        if (it == offers.end()) return S_OK;
        _com_ptr_t<IUnknown> unk;
        CreateListColumnSet(&unk);
        _com_ptr_t<IListColumnSet> set(unk);
        for (const auto& n : it->second) {
            BSTR b = NewBstr(n);
            set->Add(b, nullptr, nullptr, 0);
            SysFreeString(b);
        }
        *handled = VARIANT_TRUE;
        // QueryInterface gives the caller its own reference, so the columns survive when the local
        // set pointer is released on return.
        return set->QueryInterface(IID_IListColumnEnum, reinterpret_cast<void**>(columns));
    }
    HRESULT SetObject(BSTR, ISurveyObject*) override { return S_OK; }
    HRESULT GetText(IListColumn*, BSTR* text) override {
        *text = nullptr;
        return S_OK;
    }
    HRESULT GetValue(IListColumn*, VARIANT* v) override {
        VariantInit(v);
        return S_OK;
    }
};

// The id under which Owner() lists the renderer; a renderer entry carrying it shows that its
// columns came from there and not from the default renderer.
constexpr CLSID kRendererClass = TessalyGuid(0x11112222, 0x3333, 0x4444, 0x5555666677778888ull);

// Both ends are included: NewClass(10, 12) has rows 10, 11 and 12. Ids used in a Group are picked
// from this range.
_com_ptr_t<fakes::FakeClass> NewClass(LONG from, LONG to) {
    fakes::Table t;
    for (LONG id = from; id <= to; ++id) t.rows.push_back({id, 0});
    return Own(new fakes::FakeClass(t));
}

// Borrows the name and the class pointer, so both must live until Definition has run.
struct Group {
    const char16_t* name;
    ISurveyClass* cls;
    std::vector<LONG> ids;
};

// Builds one entry per group, each with an id set, no filter and the exclude flag off. With merge
// false, groups of the same class stay apart and in the given order, which tests that count groups
// or map rows to ids depend on.
_com_ptr_t<IResultSetDef> Definition(const std::vector<Group>& groups, bool merge) {
    _com_ptr_t<IUnknown> unk;
    CreateMultiObjResSetDef(&unk);
    _com_ptr_t<IMultiObjResSetDef> d(unk);
    d->PutMergeByClass(merge ? VARIANT_TRUE : VARIANT_FALSE);
    for (const Group& g : groups) {
        BSTR n = NewBstr(g.name);
        d->Add(n, g.cls, nullptr, fakes::MakeIDSet(g.ids), VARIANT_FALSE);
        SysFreeString(n);
    }
    return _com_ptr_t<IResultSetDef>(d);
}

// Keeps the column order, so comparing two results checks order as well as membership.
std::vector<std::u16string> ColumnNames(const ListRendererEntry& e) {
    std::vector<std::u16string> names;
    for (const auto& c : e.columns) {
        BSTR n = nullptr;
        c->get_Name(&n);
        names.push_back(Take(n));
    }
    return names;
}

struct ObjectList : ::testing::Test {
    ObjectList() {
        BramwickServer();
        fakes::RegisterFilterClasses();
        renderer = Own(new Renderer());
    }
    // The callbacks capture the fixture and look at its fields when called, not when the owner is
    // built. A test can therefore load another item or set current to null after the model exists,
    // and the model sees the change.
    ListPaneOwner Owner() {
        ListPaneOwner o;
        o.currentItem = [this]() -> ExplorerItem* { return current; };
        // Reports -1 when there is no current entry, and still succeeds.
        o.objectIndex = [this](LONG* i) {
            *i = current ? current->GetCurrentIndex() : -1;
            return S_OK;
        };
        o.refreshHighlight = [this] { ++highlights; };
        // The first number is one-based for display: index 2 of four objects arrives as {3, 4},
        // and no row arrives as {0, 4}.
        o.positionText = [this](LONG shown, LONG count) { positions.push_back({shown, count}); };
        o.renderers.push_back({kRendererClass, _com_ptr_t<IListRowRenderer>(renderer.GetInterfacePtr())});
        _com_ptr_t<IUnknown> simple;
        CreateSimpleListRow(&simple);
        o.defaultRenderer = _com_ptr_t<IListRowRenderer>(simple);
        return o;
    }
    // Sets current last, so an item that failed to initialise or load never becomes the current
    // entry. The item stays owned by the test; use ASSERT-style checks after it with care, since a
    // failure here returns from Load alone.
    void Load(MultiObjectItem& item, const std::vector<Group>& groups, bool merge = true) {
        ASSERT_EQ(item.Init(u"set", Definition(groups, merge), 1), S_OK);
        ASSERT_EQ(item.Load(), S_OK);
        current = &item;
    }
    _com_ptr_t<Renderer> renderer;
    ExplorerItem* current = nullptr;
    int highlights = 0;
    std::vector<std::pair<LONG, LONG>> positions;
};

// The two offers share X, Z and Owner; Name and Extra appear in one class each and must go from
// both entries.
TEST_F(ObjectList, ClassesOfASetKeepOnlyTheColumnsAllOfThemHave) {
    _com_ptr_t<fakes::FakeClass> a = NewClass(1, 5), b = NewClass(10, 12);
    renderer->offers[a] = {u"X", u"Name", u"Z", u"Owner"};
    renderer->offers[b] = {u"Owner", u"Z", u"Extra", u"X"};
    MultiObjectItem item;
    Load(item, {{u"A", a, {1, 2}}, {u"B", b, {10}}});
    ObjectListModel list(Owner());
    ASSERT_EQ(list.PrepareColumns(&item), S_OK);
    ASSERT_EQ(list.Renderers().size(), 2u);
    const auto& first = list.Renderers().begin()->second.renderer;
    const auto& second = std::next(list.Renderers().begin())->second.renderer;
    EXPECT_EQ(ColumnNames(first), ColumnNames(second));
    const std::vector<std::u16string> fromA{u"X", u"Z", u"Owner"};
    const std::vector<std::u16string> fromB{u"Owner", u"Z", u"X"};
    // The test doesn't assume which class the renderer map yields first, so it finds out and picks
    // the matching expected order.
    const bool aFirst = list.Renderers().begin()->second.cls.GetInterfacePtr() == static_cast<ISurveyClass*>(a);
    EXPECT_EQ(ColumnNames(first), aFirst ? fromA : fromB);  // in the first class's order
    EXPECT_EQ(first.renderer, kRendererClass);
}

TEST_F(ObjectList, RepeatedClassSharesItsColumnsAndLaterClassesKeepTheirs) {
    _com_ptr_t<fakes::FakeClass> a = NewClass(1, 5), b = NewClass(10, 12);
    renderer->offers[a] = {u"X", u"Z"};
    renderer->offers[b] = {u"X", u"Z"};
    MultiObjectItem item;
    // Merging is off, so class a appears in two groups. Three groups must still give two renderer
    // entries, and b, which comes after the repeat, must keep both of its columns.
    Load(item, {{u"A1", a, {1}}, {u"A2", a, {2, 3}}, {u"B", b, {10}}}, false);
    ASSERT_EQ(item.GetGroupCount(), 3);
    ObjectListModel list(Owner());
    EXPECT_EQ(list.PrepareColumns(&item), S_OK);
    ASSERT_EQ(list.Renderers().size(), 2u);
    ASSERT_NE(list.RendererEntry(b), nullptr);
    EXPECT_EQ(ColumnNames(*list.RendererEntry(b)), (std::vector<std::u16string>{u"X", u"Z"}));
    EXPECT_EQ(ColumnNames(*list.RendererEntry(a)), (std::vector<std::u16string>{u"X", u"Z"}));
}

TEST_F(ObjectList, ShowFillsTheColumnsAndRestoresTheSavedCell) {
    _com_ptr_t<fakes::FakeClass> a = NewClass(1, 40);
    renderer->offers[a] = {u"Length"};
    MultiObjectItem item;
    Load(item, {{u"A", a, {1, 2, 3, 4, 5, 6, 7}}});
    // The restored row comes from this index, not from the stream, which is why the log below says
    // row 4.
    item.SetCurrentIndex(4);
    ObjectListModel list(Owner());
    FakeGrid grid(&list);
    list.SetGrid(&grid);

    _com_ptr_t<IStream> state;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &state), S_OK);
    // Three little-endian 32-bit values: top row 2, left column 1, active column 3.
    const std::uint8_t saved[12] = {2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    state->Write(saved, 12, nullptr);
    LARGE_INTEGER zero{};
    // Writing leaves the stream position at the end; without the rewind Show would find nothing to
    // read.
    state->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(list.Show(17, state), S_OK);
    EXPECT_EQ(list.GetItemId(), 17);
    // Three fixed columns come first, then the one the renderer offers.
    ASSERT_EQ(grid.columns.size(), 4u);
    EXPECT_EQ(grid.columns[0].caption, u"Type");
    EXPECT_EQ(grid.columns[1].caption, u"Object Name");
    EXPECT_EQ(grid.columns[2].caption, u"Project");
    EXPECT_EQ(grid.columns[3].caption, u"Length");
    EXPECT_EQ(grid.columns[0].width, 120);
    EXPECT_EQ(grid.columns[2].width, 80);
    EXPECT_EQ(grid.rows, 7);
    // The order matters: the old content goes first, scrolling is restored before the cell is set,
    // the cell is then brought into view, and the redraw comes last.
    EXPECT_EQ(grid.calls, (std::vector<std::string>{"clear", "topleft 2 1", "current 4 3", "visible 4 3", "redraw"}));
    EXPECT_FALSE(list.ProgrammaticChange());

    // What SaveState writes, Show reads back.
    grid.top = 5;
    grid.left = 0;
    grid.activeColumn = 2;
    _com_ptr_t<IStream> again;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &again), S_OK);
    EXPECT_EQ(list.SaveState(again), S_OK);
    EXPECT_EQ(list.SaveState(nullptr), E_POINTER);
    again->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Larger than the saved state on purpose, so that a read of 12 bytes proves nothing more was
    // written.
    std::uint8_t bytes[16] = {};
    ULONG got = 0;
    again->Read(bytes, 16, &got);
    EXPECT_EQ(got, 12u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[8], 2);
    again->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Empties the log so that entry 0 is "clear" again and entries 1 and 2 are the scroll and cell
    // calls.
    grid.calls.clear();
    list.Show(17, again);
    EXPECT_EQ(grid.calls[1], "topleft 5 0");
    EXPECT_EQ(grid.calls[2], "current 4 2");

    // Without a stream the saved values are zero.
    grid.calls.clear();
    list.Show(17, nullptr);
    EXPECT_EQ(grid.calls[1], "topleft 0 0");

    // No current entry: an empty grid.
    current = nullptr;
    grid.calls.clear();
    // A stream is passed, yet no "topleft" or "current" is logged: without an entry the saved cell
    // is not applied.
    list.Show(18, state);
    EXPECT_TRUE(grid.columns.empty());
    EXPECT_EQ(grid.calls, (std::vector<std::string>{"clear", "redraw"}));
}

TEST_F(ObjectList, RowsBeyondTheDeliveredOnesShowDashes) {
    _com_ptr_t<fakes::FakeClass> a = NewClass(1, 10);
    MultiObjectItem item;
    // Two objects are loaded but four rows are requested, so rows 0 and 1 show the group name and
    // id while rows 2 and 3 are padding.
    Load(item, {{u"Parcels", a, {3, 4}}});
    ObjectListModel list(Owner());
    std::vector<_com_ptr_t<IObjectGridRow>> rows;
    ASSERT_EQ(list.RowsWanted(0, 4, rows), S_OK);
    ASSERT_EQ(rows.size(), 4u);
    const char16_t* expected[4][2] = {{u"Parcels", u"3"}, {u"Parcels", u"4"}, {u"--", u"--"}, {u"--", u"--"}};
    for (std::size_t r = 0; r < 4; ++r)
        for (LONG c = 0; c < 2; ++c) {
            BSTR text = nullptr;
            rows[r]->get_CellText(c, &text);
            EXPECT_EQ(Take(text), expected[r][c]) << r << "," << c;
        }
    BSTR text = nullptr;
    rows[3]->get_CellText(2, &text);
    EXPECT_EQ(Take(text), u"--");

    rows.clear();
    // Asking for zero rows, and asking with no current entry, both succeed. The single emptiness
    // check at the end covers both, as rows was cleared beforehand.
    EXPECT_EQ(list.RowsWanted(0, 0, rows), S_OK);
    current = nullptr;
    EXPECT_EQ(list.RowsWanted(0, 3, rows), S_OK);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ObjectList, SelectionAcrossTwoClassesGivesOneSetPerClass) {
    _com_ptr_t<fakes::FakeClass> a = NewClass(1, 10), b = NewClass(20, 30);
    MultiObjectItem item;
    Load(item, {{u"A", a, {1, 2, 3}}, {u"B", b, {20, 21}}}, false);  // groups in the definition's order
    ObjectListModel list(Owner());
    FakeGrid grid(&list);
    list.SetGrid(&grid);
    list.Show(1, nullptr);
    // Needs the row count from Show, and must run before GetSelection, which gets its row objects
    // back from the grid.
    grid.FetchAll();

    // Starts as true so that the false result must have been written by the call; exclude below is
    // preset the same way.
    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(list.HasSelection(&has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);
    _com_ptr_t<IUnknown> none;
    EXPECT_EQ(list.GetSelection(&none), S_OK);
    EXPECT_FALSE(none);

    // Rows 0 to 2 hold ids 1, 2, 3 and rows 3 and 4 hold 20, 21. With row 2 replaced by a foreign
    // object, the selection comes down to id 1 from A and id 21 from B.
    grid.selected = {0, 2, 4};
    grid.rowObjects[2] = Own<IUnknown>(new listfakes::Workspace(u"not a row"));  // no row data: skipped
    EXPECT_EQ(list.HasSelection(&has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    _com_ptr_t<IUnknown> selection;
    ASSERT_EQ(list.GetSelection(&selection), S_OK);
    _com_ptr_t<IMultiObjResSetDef> def(selection);
    ASSERT_TRUE(def);
    LONG count = 0;
    def->GetCount(&count);
    ASSERT_EQ(count, 2);
    const std::vector<std::vector<LONG>> ids{{1}, {21}};
    for (LONG i = 0; i < 2; ++i) {
        BSTR name = nullptr;
        _com_ptr_t<ISurveyClass> cls;
        _com_ptr_t<ISOFilter> filter;
        _com_ptr_t<IIDSet> set;
        VARIANT_BOOL exclude = VARIANT_TRUE;
        ASSERT_EQ(def->GetEntry(i, &name, &cls, &filter, &set, &exclude), S_OK);
        EXPECT_EQ(Take(name), i == 0 ? u"A" : u"B");
        EXPECT_EQ(cls.GetInterfacePtr(), i == 0 ? static_cast<ISurveyClass*>(a) : static_cast<ISurveyClass*>(b));
        EXPECT_EQ(fakes::IDsOf(set), ids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(exclude, VARIANT_FALSE);
    }

    // The active row's object.
    grid.activeRow = 3;
    // Row 3 is the first row of B, hence id 20; the item's own current index plays no part.
    _com_ptr_t<ISurveyObject> active;
    ASSERT_EQ(list.GetActiveObject(&active), S_OK);
    LONG id = -1;
    active->get_ID(&id);
    EXPECT_EQ(id, 20);
}

TEST_F(ObjectList, RefreshMovesTheGridOnlyWhenTheObjectDiffers) {
    _com_ptr_t<fakes::FakeClass> a = NewClass(1, 10);
    MultiObjectItem item;
    Load(item, {{u"A", a, {1, 2, 3, 4}}});
    ObjectListModel list(Owner());
    FakeGrid grid(&list);
    list.SetGrid(&grid);
    item.SetCurrentIndex(2);
    list.Show(1, nullptr);
    grid.calls.clear();
    positions.clear();
    EXPECT_EQ(list.Refresh(), S_OK);
    // Show already made row 2 active, matching the item's index, so Refresh updates the position
    // text and leaves the grid alone.
    EXPECT_TRUE(grid.calls.empty());
    EXPECT_EQ(positions, (std::vector<std::pair<LONG, LONG>>{{3, 4}}));

    item.SetCurrentIndex(3);
    EXPECT_EQ(list.Refresh(), S_OK);
    EXPECT_EQ(grid.calls, (std::vector<std::string>{"select 3 (own)", "visible 3 -1"}));
    EXPECT_EQ(positions.back(), (std::pair<LONG, LONG>{4, 4}));

    // The grid moving on its own refreshes the highlight and the label only.
    list.CurrentCellChanged(-1);
    // The counter is not reset in this test, so exactly one also shows that Show and both Refresh
    // calls left the highlight alone.
    EXPECT_EQ(highlights, 1);
    EXPECT_EQ(positions.back(), (std::pair<LONG, LONG>{0, 4}));
    EXPECT_EQ(item.GetCurrentIndex(), 3);
}

// FormatMeasure's pieces: a survey whose dataset has a spatial reference,
// the units' answers and a format that shows the type it was made for.
class SpatialReference final : public com::Object<IUnknown> {
public:
    explicit SpatialReference(bool projected) : projected_(projected) {}
    // Answers for the projected interface only when built as projected. The pointer returned is a
    // plain IUnknown, so it serves to detect the interface and not to call its methods.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IHostProjectedCoordinateSystem && projected_) {
            AddRef();
            *ppv = static_cast<IUnknown*>(this);
            return S_OK;
        }
        return Object::QueryInterface(riid, ppv);
    }

private:
    bool projected_;
};

class GeoSurvey final : public com::Object<IHostGeoDataset> {
public:
    explicit GeoSurvey(bool projected) : reference_(Own<IUnknown>(new SpatialReference(projected))) {}
    HRESULT get_SpatialReference(IUnknown** out) override {
        *out = _com_ptr_t<IUnknown>(reference_).Detach();
        return S_OK;
    }

private:
    _com_ptr_t<IUnknown> reference_;
};

class TypeFormat final : public com::Object<IUOMFormat> {
public:
    explicit TypeFormat(LONG type) : type_(type) {}
    HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_UOMType(LONG* t) override {
        *t = type_;
        return S_OK;
    }
    HRESULT get_ID(IUID**) override { return E_NOTIMPL; }
    HRESULT get_Category(IUOMFormatCategory**) override { return E_NOTIMPL; }
    HRESULT get_ScalarReference(IScalarReference** r) override {
        *r = nullptr;
        return S_OK;
    }
    HRESULT get_FieldCount(LONG*) override { return E_NOTIMPL; }
    HRESULT get_Abbreviation(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT get_Precision(LONG*) override { return E_NOTIMPL; }
    HRESULT get_UnitsPerMasterUnit(LONG, double*) override { return E_NOTIMPL; }
    // Writes type and value as one digit each, so both must lie in 0 to 9; the value is truncated
    // first. Type 6 with value 4.0 gives "type 6 4". A precision other than -1 adds "?", which
    // makes the expected texts fail.
    HRESULT Format(double value, LONG precision, BSTR* text) override {
        *text = NewBstr(u"type " + std::u16string(1, static_cast<char16_t>(u'0' + type_)) + u" " +
                        std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(value))) +
                        (precision == -1 ? u"" : u"?"));
        return S_OK;
    }
    HRESULT Parse(BSTR, VARIANT_BOOL*, double*) override { return E_NOTIMPL; }
    HRESULT Reserved(VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT Clone(IUOMFormat**) override { return E_NOTIMPL; }
    HRESULT IsEqual(IUOMFormat*, VARIANT_BOOL*) override { return E_NOTIMPL; }

private:
    LONG type_;
};

class Units final : public ListUnits {
public:
    // Logs the height flag of each request, letting the test see which categories ask for a scalar
    // reference.
    HRESULT GetScalarReference(IUnknown*, VARIANT_BOOL height, IScalarReference** r) override {
        heights.push_back(height);
        *r = nullptr;
        return S_OK;
    }
    // Gives type 1 for any category, so a "type 1" text means the type came from this lookup.
    HRESULT GetType(IUID*, LONG* type) override {
        *type = 1;
        return S_OK;
    }
    HRESULT GetDefaultFormat(LONG type, IUOMFormat** f) override {
        *f = new TypeFormat(type);
        return S_OK;
    }
    std::vector<VARIANT_BOOL> heights;
};

// Doubles every value.
class Converter final : public com::Object<IListUnitConverter> {
public:
    HRESULT SetReferences(IScalarReference*, IScalarReference*) override { return S_OK; }
    HRESULT Convert(VARIANT options, double value, double* converted) override {
        // Checks that the options arrive as an integer variant and not as an empty one.
        EXPECT_EQ(options.vt, VT_I4);
        *converted = value * 2;
        return S_OK;
    }
};

// The class registration has to precede CoCreateInstance. The GUID is passed as text in a BSTR
// variant, which VariantClear frees once the value has been put.
_com_ptr_t<IUID> NewCategory(const GUID& g) {
    com::RegisterComClasses();
    _com_ptr_t<IUID> id;
    CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&id));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = NewBstr(com::GuidText(g));
    id->put_Value(v);
    VariantClear(&v);
    return id;
}

TEST_F(ObjectList, CoordinatesFormattedAsGeographicOrProjectedAndHeightsAsHeights) {
    // A function-local static, so the converter class is registered once per process even if the
    // test is repeated.
    static const bool registered = com::RegisterClass(CLSID_ListUnitConverter, u"", [](IUnknown** out) {
        *out = (new Converter)->Identity();
        return S_OK;
    });
    (void)registered;
    Units units;
    ListPaneOwner o = Owner();
    // The owner holds a bare pointer; units is declared before the model and so outlives it.
    o.units = &units;
    ObjectListModel list(std::move(o));
    _com_ptr_t<IUnknown> geographic = Own<IUnknown>(new GeoSurvey(false));
    _com_ptr_t<IUnknown> projected = Own<IUnknown>(new GeoSurvey(true));
    _com_ptr_t<IUID> coords = NewCategory(kCoordinateCategory), height = NewCategory(kHeightCategory),
                     other = NewCategory(TessalyGuid(0x1, 0x2, 0x3, 0x4ull));
    struct Case {
        IUnknown* survey;
        IUID* category;
        const char16_t* text;
    };
    // Each value starts as 2 and the converter doubles it to 4. Coordinates use type 6 on a
    // geographic reference and 7 on a projected one, heights use 8, and another category falls
    // back to the type from Units::GetType.
    const Case cases[] = {
        {geographic, coords, u"type 6 4"},
        {projected, coords, u"type 7 4"},
        {projected, height, u"type 8 4"},
        {geographic, other, u"type 1 4"},
    };
    for (const Case& c : cases) {
        // Made anew for each case because FormatMeasure turns it into a double. Starting from an
        // integer also covers that conversion.
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = 2;
        BSTR text = nullptr;
        EXPECT_EQ(list.FormatMeasure(c.survey, nullptr, c.category, &v, &text), S_OK);
        EXPECT_EQ(Take(text), c.text);
        EXPECT_EQ(v.vt, VT_R8);  // changed in place
    }
    // Three entries for four cases: false for both coordinate cases, true for the height, and no
    // request for the other category.
    EXPECT_EQ(units.heights, (std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE}));

    // Nothing to format: no category, an empty value, a survey without a dataset.
    VARIANT v;
    VariantInit(&v);
    BSTR text = nullptr;
    EXPECT_EQ(list.FormatMeasure(geographic, nullptr, coords, &v, &text), S_OK);
    EXPECT_EQ(text, nullptr);
    // The variant now holds a real number, so the two calls that follow return no text because of
    // the missing category and the missing dataset, not because of the value.
    v.vt = VT_R8;
    v.dblVal = 1;
    EXPECT_EQ(list.FormatMeasure(geographic, nullptr, nullptr, &v, &text), S_OK);
    EXPECT_EQ(text, nullptr);
    // SpatialReference does not implement IHostGeoDataset, which makes it usable as a survey
    // without a dataset.
    _com_ptr_t<IUnknown> plain = Own<IUnknown>(new SpatialReference(false));
    EXPECT_EQ(list.FormatMeasure(plain, nullptr, coords, &v, &text), S_OK);
    EXPECT_EQ(text, nullptr);
}

}  // namespace
