/*
 * Fills a list view with the objects of the explorer's current item and keeps it in step with the
 * current object. ObjectListModel chooses columns per survey class, builds rows and turns the
 * selection into a result set; ObjectListPane owns the window and is the grid the model drives.
 * Show registers the classes, adds the columns, then sets the row count. When the list paints, it
 * asks OnNotify for each text, and GetRow calls back into RowsWanted for a block of rows. The
 * programmatic_ flag stops the model's own selection changes from being reported as the user's.
 */
#include "survey/explorer/panes/ObjectListPane.h"

#include <algorithm>

#include "platform/com/classes.h"
#include "platform/host/HostCommand.h"
#include "platform/host/HostCommandBars.h"
#include "platform/ui/controls/listview.h"
#include "platform/win32/bytes.h"
#include "survey/explorer/bars/ObjectNavigatorBar.h"
#include "survey/common/Module.h"
#include "survey/editor/ResultSets.h"

namespace survey {

namespace {

// The key is an interface's identity pointer as a number, so renderers_ looks classes up by object
// and not by name or id.
std::uintptr_t Key(IUnknown* p) { return reinterpret_cast<std::uintptr_t>(com::IdentityOf(p)); }

// The category's id arrives as a BSTR variant, which is parsed and compared as a GUID. A failed
// read, another variant type or text that does not parse all give false. The caller must pass a
// non-null id.
bool IsCategory(IUID* id, const GUID& guid) {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(id->get_Value(&v)) || v.vt != VT_BSTR) {
        VariantClear(&v);
        return false;
    }
    GUID g{};
    const bool same = com::ParseGuid(BstrText(v.bstrVal), &g) && g == guid;
    VariantClear(&v);
    return same;
}

// A 4-byte little-endian signed value; 0 when it cannot be read.
LONG ReadLong(IStream* s) {
    if (!s) return 0;
    std::uint8_t b[4] = {};
    ULONG got = 0;
    // A short read counts as unreadable, so a missing or truncated state gives zeros and Show
    // starts at the first row and column.
    if (FAILED(s->Read(b, 4, &got)) || got != 4) return 0;
    win32::ByteReader r(b, 4);
    return static_cast<LONG>(r.U32());
}

}  // namespace

// If the converter cannot be created, converter_ stays null and FormatMeasure returns without
// making a text.
ObjectListModel::ObjectListModel(ListPaneOwner owner) : owner_(std::move(owner)) {
    CoCreateInstance(CLSID_ListUnitConverter, nullptr, CLSCTX_ALL, IID_IListUnitConverter,
                     reinterpret_cast<void**>(&converter_));
}

// The pointer leads into renderers_, so it ends when Show or PrepareColumns clears the map.
const ListRendererEntry* ObjectListModel::RendererEntry(ISurveyClass* cls) {
    const auto it = renderers_.find(Key(cls));
    return it == renderers_.end() ? nullptr : &it->second.renderer;
}

// Records which renderer serves a class and a copy of its column list. Renderers are asked in the
// order of owner_.renderers, and the first that succeeds and says it can handle the class wins.
HRESULT ObjectListModel::RegisterClass(ISurveyClass* cls) {
    if (!cls) return E_INVALIDARG;
    const std::uintptr_t key = Key(cls);
    // A class met again shares the columns it has.
    if (renderers_.count(key)) return S_OK;
    _com_ptr_t<IListColumnEnum> columns;
    CLSID renderer = GUID_NULL;
    bool chosen = false;
    for (const auto& [clsid, r] : owner_.renderers) {
        // Held in a local for each renderer, so columns offered by one that then declines do not
        // end up in the entry.
        _com_ptr_t<IListColumnEnum> offered;
        VARIANT_BOOL handles = VARIANT_FALSE;
        if (r && SUCCEEDED(r->GetColumns(cls, &offered, &handles)) && handles) {
            columns = offered;
            renderer = clsid;
            chosen = true;
            break;
        }
    }
    // The fallback's answer about handling is not looked at: whatever columns it gives are taken.
    // With no default renderer either, the class gets an entry with no columns and a null renderer
    // id.
    if (!chosen && owner_.defaultRenderer) {
        VARIANT_BOOL handles = VARIANT_FALSE;
        owner_.defaultRenderer->GetColumns(cls, &columns, &handles);
        renderer = CLSID_SimpSvyObjListRow;
    }
    try {
        Entry& e = renderers_[key];
        e.cls = cls;
        e.renderer.renderer = renderer;
        if (columns) {
            columns->Reset();
            for (;;) {
                _com_ptr_t<IListColumn> c;
                // Next reports the end as S_OK with a null column, so the null test is what ends
                // the loop; the status test covers failures.
                if (columns->Next(&c) != S_OK || !c) break;
                e.renderer.columns.push_back(c);
            }
        }
    } catch (...) {
        // Removes the half-filled entry, since the count test above would otherwise take the class
        // as already registered with an incomplete column list.
        renderers_.erase(key);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Leaves every class with only the columns that all of them share, in the same order, so that one
// set of headings fits all rows. The first entry is cut down against all the others before any of
// them is cut down against it; only then does it hold the full intersection.
void ObjectListModel::MergeColumns() {
    if (renderers_.size() < 2) return;
    auto has = [](const std::vector<_com_ptr_t<IListColumn>>& list, IListColumn* c) {
        return std::any_of(list.begin(), list.end(), [&](const auto& x) { return SameColumn(x, c); });
    };
    auto& first = renderers_.begin()->second.renderer.columns;
    for (auto it = std::next(renderers_.begin()); it != renderers_.end(); ++it) {
        const auto& other = it->second.renderer.columns;
        std::erase_if(first, [&](const auto& c) { return !has(other, c); });
    }
    for (auto it = std::next(renderers_.begin()); it != renderers_.end(); ++it) {
        auto& other = it->second.renderer.columns;
        std::erase_if(other, [&](const auto& c) { return !has(first, c); });
        // Puts the columns in the first entry's order by swapping. With first A, B, C and other C,
        // A, B, step 0 swaps to A, C, B and step 1 to A, B, C. The last position needs no step,
        // because the one column left over is already there.
        for (std::size_t i = 0; i + 1 < first.size() && i < other.size(); ++i)
            for (std::size_t j = i; j < other.size(); ++j)
                if (SameColumn(first[i], other[j])) {
                    std::swap(other[i], other[j]);
                    break;
                }
    }
}

// Rebuilds renderers_ for the item: kind 0 has one object and so one class, kind 1 has a class for
// each group. A single item without an object leaves the map empty and still succeeds.
HRESULT ObjectListModel::PrepareColumns(ExplorerItem* item) {
    renderers_.clear();
    if (!item) return S_OK;
    HRESULT hr = S_OK;
    if (item->GetKind() == 0) {
        _com_ptr_t<IResultSetDef> def;
        if (FAILED(hr = item->CreateResultSetDef(&def))) return hr;
        _com_ptr_t<ISingleObjResSetDef> single(def.GetInterfacePtr());
        if (!single) return E_NOINTERFACE;
        _com_ptr_t<ISurveyObject> object;
        if (FAILED(hr = single->get_Object(&object))) return hr;
        if (!object) return S_OK;
        _com_ptr_t<ISurveyClass> cls;
        if (FAILED(hr = object->get_Class(&cls))) return hr;
        hr = RegisterClass(cls);
    } else if (item->GetKind() == 1) {
        auto* multi = static_cast<MultiObjectItem*>(item);
        for (LONG g = 0; g < item->GetGroupCount(); ++g) {
            // An empty group shows no rows, so its class must not take part in the merge, where it
            // could remove columns the visible rows have.
            if (multi->GetGroupObjectCount(g) <= 0) continue;
            BSTR name = nullptr;
            _com_ptr_t<ISurveyClass> cls;
            _com_ptr_t<IIDSet> ids;
            hr = item->GetGroup(g, &name, &cls, &ids);
            SysFreeString(name);
            if (FAILED(hr)) return hr;
            if (FAILED(hr = RegisterClass(cls))) return hr;
        }
    }
    MergeColumns();
    return hr;
}

// Rebuilds the whole list for the current item and restores the scroll position and cell from
// state, which may be null. Without a grid only the item id is kept and S_FALSE is returned. With
// no current item the grid is left empty.
HRESULT ObjectListModel::Show(LONG itemId, IStream* state) {
    itemId_ = itemId;
    if (!grid_) return S_FALSE;
    // Held until after the redraw, because SetCurrentCell raises the same focus notification as a
    // user's click and would otherwise run CurrentCellChanged.
    programmatic_ = 1;
    ExplorerItem* item = owner_.currentItem ? owner_.currentItem() : nullptr;
    grid_->RemoveAll();
    renderers_.clear();
    if (item) {
        (void)PrepareColumns(item);
        // Three fixed columns come before those of the renderers. All columns must exist before
        // SetRowCount, which sets up the cell texts for the columns it finds.
        grid_->AddColumn(ModuleText(11049), 120, false);
        grid_->AddColumn(ModuleText(11094), 120, false);
        grid_->AddColumn(ModuleText(11032), 80, false);
        if (!renderers_.empty()) {
            // After the merge all entries have the same columns, so any entry could supply the
            // headings.
            for (const auto& c : renderers_.begin()->second.renderer.columns) {
                BSTR name = nullptr;
                c->get_Name(&name);
                _com_ptr_t<IScalarReference> unit;
                c->get_ScalarReference(&unit);
                // A column with a unit holds a measure, so it is added as numeric and the pane
                // aligns it right.
                grid_->AddColumn(BstrText(name), 80, unit != nullptr);
                SysFreeString(name);
            }
        }
        const LONG count = item->GetCount();
        grid_->SetRowCount(count);
        if (count > 0) {
            // These reads must keep the order in which SaveState writes: top, left, column. The
            // selected row is not in the stream; it comes from the item's current index.
            const LONG top = ReadLong(state);
            const LONG left = ReadLong(state);
            const LONG column = ReadLong(state);
            grid_->SetTopLeft(top, left);
            grid_->SetCurrentCell(item->GetCurrentIndex(), column);
            grid_->EnsureVisible(item->GetCurrentIndex(), column);
        }
    }
    const HRESULT hr = grid_->Redraw();
    programmatic_ = 0;
    return hr;
}

// Writes three 4-byte little-endian values, 12 bytes in all, which Show reads back through
// ReadLong. The active row is fetched only because GetActiveCell returns it along with the column.
HRESULT ObjectListModel::SaveState(IStream* stream) {
    if (!stream) return E_POINTER;
    if (!grid_) return S_FALSE;
    LONG top = 0, left = 0, row = 0, column = 0;
    grid_->GetTopLeft(&top, &left);
    grid_->GetActiveCell(&row, &column);
    HRESULT hr = S_OK;
    for (LONG v : {top, left, column}) {
        win32::ByteWriter w;
        w.U32(static_cast<std::uint32_t>(v));
        hr = stream->Write(w.Data().data(), 4, nullptr);
    }
    return hr;
}

HRESULT ObjectListModel::HasSelection(VARIANT_BOOL* has) {
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    if (!grid_) return S_OK;
    LONG n = 0;
    const HRESULT hr = grid_->GetSelectedCount(&n);
    if (FAILED(hr)) return hr;
    *has = n > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

// Builds a result set definition from the selected rows, with one ID set for each group that has
// any. No item, no grid or no selection gives S_OK with a null result, so callers must test the
// pointer as well.
HRESULT ObjectListModel::GetSelection(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ExplorerItem* item = owner_.currentItem ? owner_.currentItem() : nullptr;
    if (!item || !grid_) return S_OK;
    LONG n = 0;
    HRESULT hr = grid_->GetSelectedCount(&n);
    if (FAILED(hr)) return hr;
    if (n <= 0) return S_OK;
    _com_ptr_t<IMultiObjResSetDef> def;
    if (FAILED(hr = CoCreateInstance(CLSID_MultiObjResSetDef, nullptr, CLSCTX_ALL, IID_IMultiObjResSetDef,
                                     reinterpret_cast<void**>(&def))))
        return hr;
    VARIANT rows;
    VariantInit(&rows);
    grid_->GetSelectedRows(&rows);
    if (rows.vt != (VT_ARRAY | VT_I4) || !rows.parray || SafeArrayGetDim(rows.parray) != 1) {
        VariantClear(&rows);
        return S_OK;
    }
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(rows.parray, 1, &lo);
    SafeArrayGetUBound(rows.parray, 1, &hi);
    std::vector<LONG> selected;
    for (LONG i = lo; i <= hi; ++i) {
        LONG v = 0;
        if (SUCCEEDED(SafeArrayGetElement(rows.parray, &i, &v))) selected.push_back(v);
    }
    VariantClear(&rows);

    // Rows follow the groups one after another, and total is the row number just past the current
    // group. With groups of 3 and 2 objects and rows 1 and 3 selected, the first group (total 3)
    // takes row 1 and the second (total 5) takes row 3. This single pass needs the selected rows
    // in ascending order, as GetSelectedRows gives them.
    std::size_t at = 0;
    LONG total = 0;
    for (LONG g = 0; g < item->GetGroupCount() && at < selected.size(); ++g) {
        BSTR name = nullptr;
        _com_ptr_t<ISurveyClass> cls;
        _com_ptr_t<IIDSet> ids;
        if (FAILED(item->GetGroup(g, &name, &cls, &ids)) || !ids) {
            SysFreeString(name);
            continue;
        }
        LONG count = 0;
        ids->get_Count(&count);
        total += count;
        _com_ptr_t<IIDSet> chosen;
        for (; at < selected.size() && selected[at] < total; ++at) {
            _com_ptr_t<IUnknown> row;
            if (FAILED(grid_->GetRow(selected[at], &row)) || !row) continue;
            _com_ptr_t<IObjectListRow> data(row);
            if (!data) continue;
            LONG id = -1;
            data->get_ObjectID(&id);
            // The ID set is created on the first usable row, from the dataset of the group's own
            // class, so a group with no selected rows adds nothing to the definition.
            if (!chosen) {
                _com_ptr_t<ISurveyDataset> dataset;
                if (!cls || FAILED(cls->get_Dataset(&dataset)) || !dataset || FAILED(dataset->CreateIDSet(&chosen)) ||
                    !chosen)
                    continue;
            }
            chosen->AddID(id, nullptr);
        }
        // The name must be freed after this call, which still uses it.
        if (chosen) def->Add(name, cls, nullptr, chosen, VARIANT_FALSE);
        SysFreeString(name);
    }
    return def->QueryInterface(IID_IResultSetDef, reinterpret_cast<void**>(out));
}

// Moves the list to the explorer's current object after it changed elsewhere. A negative index
// means there is none, and the list then stays as it is.
HRESULT ObjectListModel::Refresh() {
    if (!grid_ || !owner_.objectIndex) return S_OK;
    LONG index = -1;
    HRESULT hr = owner_.objectIndex(&index);
    if (FAILED(hr) || index < 0) return hr;
    LONG row = 0, column = 0, count = 0;
    if (FAILED(hr = grid_->GetActiveCell(&row, &column))) return hr;
    if (FAILED(hr = grid_->GetRowCount(&count))) return hr;
    // The index counts from 0 and the label from 1, so index 4 of 20 rows is passed on as 5 and
    // 20.
    if (owner_.positionText) owner_.positionText(index + 1, count);
    if (row != index) {
        // Without the flag, selecting the row would come back through OnNotify as a user's move
        // and refresh the highlight again.
        programmatic_ = 1;
        grid_->SelectRow(index);
        grid_->EnsureVisible(index, -1);
        programmatic_ = 0;
    }
    return S_OK;
}

// Runs when the user moves the focus to another row. A negative row is shown as position 0.
void ObjectListModel::CurrentCellChanged(LONG row) {
    if (owner_.refreshHighlight) owner_.refreshHighlight();
    LONG count = 0;
    if (grid_) grid_->GetRowCount(&count);
    if (owner_.positionText) owner_.positionText(row < 0 ? 0 : row + 1, count);
}

HRESULT ObjectListModel::GetActiveObject(ISurveyObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!grid_) return S_OK;
    LONG row = 0, column = 0;
    grid_->GetActiveCell(&row, &column);
    // With no focused cell the first row stands in. In an empty list GetRow then yields nothing,
    // and the result is S_OK with a null object.
    if (row < 0 || column < 0) row = 0;
    _com_ptr_t<IUnknown> unk;
    grid_->GetRow(row, &unk);
    _com_ptr_t<IObjectListRow> data(unk.GetInterfacePtr());
    if (!data) return S_OK;
    return data->get_Object(object);
}

// Appends exactly count rows on success, starting at row first, so GetRow can store them by
// position.
HRESULT ObjectListModel::RowsWanted(LONG first, LONG count, std::vector<_com_ptr_t<IObjectGridRow>>& rows) {
    ExplorerItem* item = owner_.currentItem ? owner_.currentItem() : nullptr;
    if (!item || count <= 0) return S_OK;
    std::vector<ObjectData> records;
    try {
        records.resize(static_cast<std::size_t>(count));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // Goes in as the number wanted and comes back as the number delivered.
    LONG delivered = count;
    HRESULT hr = item->GetObjects(first, &delivered, records.data());
    if (FAILED(hr)) return hr;
    for (LONG p = 0; p < count; ++p) {
        _com_ptr_t<IObjectGridRow> row;
        if (p < delivered) {
            const ObjectData& d = records[static_cast<std::size_t>(p)];
            hr = CreateObjectListRow(this, d.name, d.cls, d.id, d.object, &row);
        } else {
            // Rows the item did not deliver become blank rows with id -1, so the block has no
            // gaps.
            hr = CreateObjectListRow(this, std::u16string(), nullptr, -1, nullptr, &row);
        }
        if (FAILED(hr)) return hr;
        rows.push_back(row);
    }
    return hr;
}

// Turns a stored number into text in the unit the user has chosen for its category. A value that
// is empty, null or not numeric, or a category without a default format, gives S_OK and a null
// text. The caller's variant is changed in place to a double.
HRESULT ObjectListModel::FormatMeasure(IUnknown* survey, IScalarReference* reference, IUID* category, VARIANT* value,
                                       BSTR* text) {
    if (!converter_ || !category || !text || !owner_.units) return S_OK;
    *text = nullptr;
    if (!value || value->vt == VT_EMPTY || value->vt == VT_NULL) return S_OK;
    if (FAILED(VariantChangeType(value, value, 0, VT_R8))) return S_OK;
    _com_ptr_t<IHostGeoDataset> geo(survey);
    if (!geo) return S_OK;
    _com_ptr_t<IScalarReference> stored(reference);
    LONG type = -1;
    // Heights and coordinates are stored in the units of the dataset's spatial reference, so the
    // column's own reference is dropped for them and the one found there is used. Other categories
    // keep the column's reference and look up their type by category.
    const bool height = IsCategory(category, kHeightCategory);
    if (height || IsCategory(category, kCoordinateCategory)) {
        _com_ptr_t<IUnknown> spatial;
        geo->get_SpatialReference(&spatial);
        stored = nullptr;
        owner_.units->GetScalarReference(spatial, height ? VARIANT_TRUE : VARIANT_FALSE, &stored);
        // Geographic coordinates are type 6, projected ones 7.
        _com_ptr_t<IUnknown> projected;
        const bool isProjected =
            spatial && SUCCEEDED(spatial->QueryInterface(IID_IHostProjectedCoordinateSystem,
                                                         reinterpret_cast<void**>(&projected))) &&
            projected;
        type = height ? kUomHeight : isProjected ? kUomProjected : kUomGeographic;
    } else {
        owner_.units->GetType(category, &type);
    }
    _com_ptr_t<IUOMFormat> format;
    if (FAILED(owner_.units->GetDefaultFormat(type, &format)) || !format) return S_OK;
    _com_ptr_t<IScalarReference> shown;
    format->get_ScalarReference(&shown);
    converter_->SetReferences(stored, shown);
    VARIANT options;
    VariantInit(&options);
    options.vt = VT_I4;
    options.lVal = 0;
    // Starts as the stored number, so that is what gets formatted if Convert writes nothing.
    double converted = value->dblVal;
    converter_->Convert(options, value->dblVal, &converted);
    return format->Format(converted, -1, text);
}

}  // namespace survey


inline constexpr IID IID_IExplorerListContext = TessalyGuid(0x69345C11, 0x1867, 0x11D5, 0xBAF37E38D9000000ull);

// A survey tool's answer to a click in the list.
struct IExplorerListContext : IUnknown {
    static constexpr const IID& iid = IID_IExplorerListContext;
    virtual HRESULT OnListClick(LONG x, LONG y, VARIANT_BOOL* handled) = 0;  // 3
};

namespace survey {

namespace {
constexpr UINT kForwardMessage = 0x037F;
// Values of wParam in a kDeferredWork message, posted by OnNotify and told apart in
// OnDeferredWork; lParam carries the click point in the grid's client coordinates.
constexpr WPARAM kColumnMenu = 1, kCellClick = 2;
}  // namespace

namespace {
// Replaces the owner's positionText with one that writes to the pane's label. The callback keeps a
// plain pointer to the pane and looks the window up at each call, so it does nothing while no
// window exists. Nothing is called through the pane here, which matters because the constructor is
// still running.
ListPaneOwner WithLabel(ListPaneOwner owner, ObjectListPane* pane) {
    owner.positionText = [pane](LONG shown, LONG count) {
        if (HWND w = pane->Window()) SetObjectPositionText(::GetDlgItem(w, ObjectListPane::kPositionLabel), shown, count);
    };
    return owner;
}
}  // namespace

ObjectListPane::ObjectListPane(ListPaneOwner owner, IBramwick* bramwick)
    : model_(WithLabel(std::move(owner), this)), bramwick_(bramwick) {}

// The window goes while the members are still alive, because OnDestroy uses model_ and rows_.
ObjectListPane::~ObjectListPane() {
    if (m_hWnd) DestroyWindow();
}

HWND ObjectListPane::CreatePane(HWND explorer) {
    if (m_hWnd) return m_hWnd;
    return CDialogImpl::Create(explorer, ResourceInstance());
}

void ObjectListPane::DestroyPane() {
    if (m_hWnd) DestroyWindow();
}

// Returns 1 only when the focus really moved; 0 also covers a grid, or a child window of it, that
// already had the focus.
int ObjectListPane::FocusGrid() {
    if (!grid_ || !::IsWindow(grid_)) return 0;
    HWND focus = ::GetFocus();
    if (focus == grid_ || ::IsChild(grid_, focus)) return 0;
    ::SetFocus(grid_);
    return 1;
}

LRESULT ObjectListPane::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    grid_ = GetDlgItem(kGridId);
    if (grid_)
        ::SendMessageW(grid_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                       LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // Until this call the model has no grid, and its methods return early.
    model_.SetGrid(this);
    stateBar_.Create(m_hWnd);
    stateBar_.EnableEditState(TRUE);
    stateBar_.EnableObjectState(TRUE);
    if (stateBar_.m_hWnd) stateBar_.ShowWindow(SW_HIDE);
    SetObjectPositionText(GetDlgItem(kPositionLabel), 0, 0);
    separator_.Create(m_hWnd, 0, 0, 10, kSeparatorId);
    // A zero result tells the dialog manager not to set the focus itself, so opening the pane does
    // not take the keyboard from another window.
    return 0;
}

// The model loses the grid first, so later calls on it do nothing, and the cached rows are
// released because they refer to the model as their owner. Clearing handled lets the default
// processing go on.
LRESULT ObjectListPane::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    model_.SetGrid(nullptr);
    rows_.clear();
    grid_ = nullptr;
    handled = FALSE;
    return 0;
}

// The grid fills the space above a separator and a bottom strip with the state bar and the
// position label. With w 400, h 300, b 20, s 2 and sw 100, the grid is 278 high, the separator is
// at 278, the bar at 280, and the label runs from x 108 to 398.
LRESULT ObjectListPane::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    const int w = LOWORD(lParam), h = HIWORD(lParam);
    const int b = ObjectStateBar::GetHeight(), s = EtchedSeparatorWnd::GetHeight();
    const int sw = stateBar_.m_hWnd ? stateBar_.GetWidth() : 0;
    if (grid_) ::MoveWindow(grid_, 0, 0, w, h - b - s, TRUE);
    if (separator_.IsWindow()) separator_.Move(0, h - b - s, w);
    if (stateBar_.m_hWnd) stateBar_.MoveWindow(2, h - b, sw, b);
    if (HWND label = GetDlgItem(kPositionLabel)) {
        ::MoveWindow(label, sw + 8, h - b + 1, w - sw - 10, b - 1, FALSE);
        ::InvalidateRect(label, nullptr, TRUE);
    }
    handled = FALSE;
    return 0;
}

LRESULT ObjectListPane::OnOfferKey(UINT, WPARAM, LPARAM lParam, BOOL&) {
    HWND focus = ::GetFocus();
    while (focus && ::GetParent(focus) != m_hWnd) focus = ::GetParent(focus);
    // The loop above climbs from the focus window to the pane's direct child, so a key is offered
    // to the grid also when a child of the grid has the focus. An answer of 1 means the grid used
    // it.
    if (focus && focus == grid_ && ::SendMessageW(grid_, kForwardMessage, 0, lParam) == 1) return 1;
    return 0;
}

LRESULT ObjectListPane::OnDeferredWork(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The cast to short restores the sign: a packed 0xFFF6 is -10, not 65526.
    const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (wParam == kColumnMenu) (void)ShowColumnMenu(at);
    else if (wParam == kCellClick) CellClicked(at);
    return 0;
}

_com_ptr_t<IApplication> ObjectListPane::Application() {
    _com_ptr_t<IUnknown> unk;
    if (!bramwick_ || FAILED(bramwick_->GetApplication(&unk)) || !unk) return nullptr;
    return _com_ptr_t<IApplication>(unk);
}

HRESULT ObjectListPane::ShowColumnMenu(POINT at) {
    _com_ptr_t<IApplication> app = Application();
    if (!app) return E_FAIL;
    _com_ptr_t<IHostDocument> document;
    HRESULT hr = app->get_Document(&document);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IHostCommandBar> bar = FindListViewLColMenu(document);
    if (!bar) return E_UNEXPECTED;
    // The click point is relative to the grid, while the menu needs screen coordinates.
    if (grid_) ::ClientToScreen(grid_, &at);
    menu_.Show(bar, m_hWnd, at.x, at.y);
    return S_OK;
}

void ObjectListPane::OnMenuCommand(int id) {
    IUnknown* chosen = nullptr;
    if (!menu_.GetChosenItem(id, &chosen) || !chosen) return;
    _com_ptr_t<IHostCommandItem> item(chosen);
    // GetChosenItem hands over a reference; the smart pointer holds its own by now, so this one is
    // given back. OnMenuSelect does the same.
    chosen->Release();
    _com_ptr_t<IHostCommand> command;
    if (item && SUCCEEDED(item->get_Command(&command)) && command) command->Execute();
}

// Shows the highlighted item's message in the status bar while the column menu is open. An id of 0
// leaves text null, and an empty string then clears the message.
LRESULT ObjectListPane::OnMenuSelect(UINT, WPARAM wParam, LPARAM, BOOL& handled) {
    if (!menu_.IsTracking()) {
        handled = FALSE;
        return 0;
    }
    BSTR text = nullptr;
    if (const int id = LOWORD(wParam)) {
        IUnknown* chosen = nullptr;
        if (!menu_.GetChosenItem(id, &chosen) || !chosen) return 0;
        _com_ptr_t<IHostCommandItem> item(chosen);
        chosen->Release();
        if (!item || FAILED(item->get_Message(&text))) return 0;
    }
    _com_ptr_t<IApplication> app = Application();
    _com_ptr_t<IHostStatusBar> status;
    if (app && SUCCEEDED(app->get_StatusBar(&status)) && status) {
        BSTR shown = text ? text : SysAllocString(u"");
        status->put_Message(0, shown);
        // Only the empty string made here is freed at this point; the item's own text is freed
        // below, where null is allowed.
        if (shown != text) SysFreeString(shown);
    }
    SysFreeString(text);
    return 0;
}

// Takes the focused row, not the row under the point, makes it the current object and then offers
// the click to the current tool. A tool without IExplorerListContext is passed over.
void ObjectListPane::CellClicked(POINT at) {
    LONG row = -1, column = 0;
    GetActiveCell(&row, &column);
    if (!bramwick_) return;
    bramwick_->SetObjectIndex(row);
    _com_ptr_t<IUnknown> tool;
    if (FAILED(bramwick_->GetCurrentTool(&tool)) || !tool) return;
    _com_ptr_t<IExplorerListContext> context(tool);
    if (!context) return;
    if (grid_) ::ClientToScreen(grid_, &at);
    VARIANT_BOOL handled = VARIANT_FALSE;
    context->OnListClick(at.x, at.y, &handled);
}

LRESULT ObjectListPane::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL& handled) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->hwndFrom != grid_ || !grid_) {
        handled = FALSE;
        return 0;
    }
    if (header->code == LVN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return 0;
        // The cell reads as empty if the row cannot be fetched or has no text.
        info->item.pszText[0] = 0;
        _com_ptr_t<IUnknown> unk;
        GetRow(info->item.iItem, &unk);
        _com_ptr_t<IObjectGridRow> row(unk);
        BSTR text = nullptr;
        if (row) row->get_CellText(info->item.iSubItem, &text);
        const std::u16string s = BstrText(text);
        SysFreeString(text);
        // One place is kept for the terminating null, so a buffer of 260 takes at most 259
        // characters and longer texts are cut.
        const std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
        std::copy_n(s.data(), n, info->item.pszText);
        info->item.pszText[n] = 0;
        return 0;
    }
    if (header->code == LVN_ITEMCHANGED) {
        auto* change = reinterpret_cast<NMLISTVIEW*>(lParam);
        // A focus move sends one notice for the row that loses it and one for the row that gains
        // it; only the second passes. Changes made by the model itself are left out.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_FOCUSED) &&
            !(change->uOldState & LVIS_FOCUSED) && !model_.ProgrammaticChange())
            model_.CurrentCellChanged(change->iItem);
        return 0;
    }
    if (header->code == NM_RCLICK) {
        auto* click = reinterpret_cast<NMITEMACTIVATE*>(lParam);
        // Posted instead of run here, so the list view finishes handling the click before the menu
        // opens. The left click below is posted for the same reason, and CellClicked then finds
        // the focus already moved.
        PostMessageW(m_hWnd, kDeferredWork, kColumnMenu,
                     MAKELPARAM(static_cast<WORD>(click->ptAction.x), static_cast<WORD>(click->ptAction.y)));
        return 0;
    }
    if (header->code == NM_CLICK) {
        auto* click = reinterpret_cast<NMITEMACTIVATE*>(lParam);
        if (click->iItem >= 0) {
            // The list view keeps a focused row but no focused column, so the pane remembers the
            // column itself for GetActiveCell. A click beside the rows has item -1 and changes
            // nothing.
            activeColumn_ = std::max(click->iSubItem, 0);
            PostMessageW(m_hWnd, kDeferredWork, kCellClick,
                         MAKELPARAM(static_cast<WORD>(click->ptAction.x), static_cast<WORD>(click->ptAction.y)));
        }
        return 0;
    }
    handled = FALSE;
    return 0;
}

HRESULT ObjectListPane::RemoveAll() {
    if (!grid_) return E_FAIL;
    ::SendMessageW(grid_, LVM_DELETEALLITEMS, 0, 0);
    while (columns_ > 0 && ::SendMessageW(grid_, LVM_DELETECOLUMN, 0, 0)) --columns_;
    // OnDestroy does not reset the count, so in a newly created window it can be left over from
    // the old one. The first delete then fails and ends the loop, and this line puts the count
    // right.
    columns_ = 0;
    rows_.clear();
    return S_OK;
}

HRESULT ObjectListPane::AddColumn(const std::u16string& caption, LONG width, bool numeric) {
    if (!grid_) return E_FAIL;
    // The column structure takes a pointer to writable text, hence the copy of the caption.
    std::u16string text = caption;
    LVCOLUMNW c{};
    c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    c.fmt = numeric ? LVCFMT_RIGHT : LVCFMT_LEFT;
    c.cx = width;
    c.pszText = text.data();
    c.iSubItem = columns_;
    if (::SendMessageW(grid_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(columns_), reinterpret_cast<LPARAM>(&c)) < 0)
        return E_FAIL;
    ++columns_;
    return S_OK;
}

// Inserts empty rows whose texts are all requested later through LVN_GETDISPINFOW, so no object is
// read here. Cached rows are dropped, since their indexes belong to the old content.
HRESULT ObjectListPane::SetRowCount(LONG count) {
    if (!grid_) return E_FAIL;
    ::SendMessageW(grid_, LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
    ::SendMessageW(grid_, LVM_SETITEMCOUNT, static_cast<WPARAM>(std::max<LONG>(count, 0)), 0);
    for (LONG i = 0; i < count; ++i) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = LPSTR_TEXTCALLBACKW;
        if (::SendMessageW(grid_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0) return E_OUTOFMEMORY;
        // Column 0 got its callback with the item itself, so the subitems start at 1. A column
        // added after this call would have no callback for these rows.
        for (LONG c = 1; c < columns_; ++c) {
            LVITEMW sub{};
            sub.iSubItem = c;
            sub.pszText = LPSTR_TEXTCALLBACKW;
            ::SendMessageW(grid_, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sub));
        }
    }
    return S_OK;
}

HRESULT ObjectListPane::GetRowCount(LONG* count) {
    *count = grid_ ? static_cast<LONG>(::SendMessageW(grid_, LVM_GETITEMCOUNT, 0, 0)) : 0;
    return grid_ ? S_OK : E_FAIL;
}

// The list scrolls by row only, so the column is ignored. The row is clamped: with 10 rows, a
// saved 25 becomes 9. A row on the last page cannot reach the top and is merely visible.
HRESULT ObjectListPane::SetTopLeft(LONG row, LONG) {
    if (!grid_) return E_FAIL;
    const LONG n = static_cast<LONG>(::SendMessageW(grid_, LVM_GETITEMCOUNT, 0, 0));
    if (n <= 0) return S_OK;
    // The last row first, then the wanted one: it ends up at the top.
    ::SendMessageW(grid_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(n - 1), FALSE);
    ::SendMessageW(grid_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(std::clamp<LONG>(row, 0, n - 1)), FALSE);
    return S_OK;
}

HRESULT ObjectListPane::GetTopLeft(LONG* row, LONG* column) {
    *row = grid_ ? static_cast<LONG>(::SendMessageW(grid_, LVM_GETTOPINDEX, 0, 0)) : 0;
    *column = 0;
    return grid_ ? S_OK : E_FAIL;
}

HRESULT ObjectListPane::SetCurrentCell(LONG row, LONG column) {
    if (!grid_) return E_FAIL;
    activeColumn_ = std::max<LONG>(column, 0);
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(grid_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    if (row < 0) return S_OK;
    LVITEMW set{};
    set.state = set.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(grid_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&set));
    return S_OK;
}

// The row is -1 when no row has the focus; the column is the one last clicked or set.
HRESULT ObjectListPane::GetActiveCell(LONG* row, LONG* column) {
    *row = grid_ ? static_cast<LONG>(::SendMessageW(grid_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED))
                 : -1;
    *column = activeColumn_;
    return grid_ ? S_OK : E_FAIL;
}

HRESULT ObjectListPane::EnsureVisible(LONG row, LONG) {
    if (!grid_) return E_FAIL;
    if (row >= 0) ::SendMessageW(grid_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    return S_OK;
}

HRESULT ObjectListPane::Redraw() {
    if (!grid_) return E_FAIL;
    ::InvalidateRect(grid_, nullptr, TRUE);
    return S_OK;
}

HRESULT ObjectListPane::GetSelectedCount(LONG* count) {
    *count = grid_ ? static_cast<LONG>(::SendMessageW(grid_, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
    return grid_ ? S_OK : E_FAIL;
}

HRESULT ObjectListPane::GetSelectedRows(VARIANT* rows) {
    VariantInit(rows);
    if (!grid_) return E_FAIL;
    std::vector<LONG> selected;
    for (int i = -1;;) {
        // Each search starts after the previous hit, so the rows come out in ascending order,
        // which GetSelection relies on.
        i = static_cast<int>(::SendMessageW(grid_, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED));
        if (i < 0) break;
        selected.push_back(i);
    }
    // With no selection this is an array of zero elements, whose upper bound lies below its lower
    // one, so a loop over the bounds does not run.
    SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(selected.size()));
    if (!a) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(selected.size()); ++i)
        SafeArrayPutElement(a, &i, &selected[static_cast<std::size_t>(i)]);
    rows->vt = VT_ARRAY | VT_I4;
    // The array now belongs to the caller's variant and is freed by its VariantClear.
    rows->parray = a;
    return S_OK;
}

// Returns a row from the cache, or has the model build the whole block around it first.
// Neighbouring rows are usually painted together, so this saves a call to the item for each of
// them. An index outside the list is E_INVALIDARG.
HRESULT ObjectListPane::GetRow(LONG index, IUnknown** row) {
    *row = nullptr;
    LONG count = 0;
    GetRowCount(&count);
    if (index < 0 || index >= count) return E_INVALIDARG;
    auto it = rows_.find(index);
    if (it == rows_.end()) {
        // Rounds down to the start of the block: with blocks of N rows, index N + 3 gives N. The
        // last block is cut to the rows that remain.
        const LONG first = index - index % kRowBlock;
        std::vector<_com_ptr_t<IObjectGridRow>> block;
        const HRESULT hr = model_.RowsWanted(first, std::min(kRowBlock, count - first), block);
        if (FAILED(hr)) return hr;
        for (std::size_t i = 0; i < block.size(); ++i) rows_[first + static_cast<LONG>(i)] = block[i];
        it = rows_.find(index);
        if (it == rows_.end()) return E_FAIL;
    }
    return it->second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(row));
}

}  // namespace survey
