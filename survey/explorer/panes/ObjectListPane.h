// The explorer's object list: the objects of the current history entry in a
// virtual grid with three fixed columns (Type, Object Name, Project) and the
// columns the row renderers offer for the entry's classes; the selected rows
// as a result-set definition; the grid's current row kept in step with the
// extension's current object; unit cells formatted through the default
// unit formats.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/sr/interfaces.h"
#include "survey/editor/ExplorerItems.h"
#include "survey/explorer/panes/ListRows.h"
#include "survey/uom/Interfaces.h"

inline constexpr CLSID CLSID_ListUnitConverter = TessalyGuid(0xFFA0F328, 0x42F1, 0x11D4, 0xBA178C0219000000ull);
inline constexpr IID IID_IListUnitConverter = TessalyGuid(0xFFA0F327, 0x42F1, 0x11D4, 0xBA178C0219000000ull);
// The host's geo-dataset interface (its projected coordinate systems are
// the spatial-reference stand-in's).
inline constexpr IID IID_IHostGeoDataset = TessalyGuid(0x34C20004, 0x4D3C, 0x11D0, 0x92D800805F7C28B0ull);
// The unit categories of coordinates and heights.
inline constexpr GUID kCoordinateCategory = TessalyGuid(0xA8BA983D, 0xC7A3, 0x4914, 0x9E767299B70ACDFDull);
inline constexpr GUID kHeightCategory = TessalyGuid(0x09DFDB07, 0x5875, 0x4DD0, 0xB04DADF852CAE3A4ull);

// Converts values between two scalar references.
struct IListUnitConverter : IUnknown {
    static constexpr const IID& iid = IID_IListUnitConverter;
    virtual HRESULT Reserved3() { return E_NOTIMPL; }
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT SetReferences(IScalarReference* from, IScalarReference* to) = 0;  // 5
    virtual HRESULT Convert(VARIANT options, double value, double* converted) = 0;   // 6
};

struct IHostGeoDataset : IUnknown {
    static constexpr const IID& iid = IID_IHostGeoDataset;
    virtual HRESULT get_SpatialReference(IUnknown** reference) = 0;  // 3
};

namespace survey {

// Unit-format types of the built-in categories.
enum UomType : LONG { kUomGeographic = 6, kUomProjected = 7, kUomHeight = 8 };

// What the list asks of the extension's units.
class ListUnits {
public:
    virtual ~ListUnits() = default;
    // The unit of values stored under a spatial reference (heights or coordinates).
    virtual HRESULT GetScalarReference(IUnknown* spatialReference, VARIANT_BOOL height,
                                       IScalarReference** reference) = 0;
    virtual HRESULT GetType(IUID* category, LONG* type) = 0;
    // The default format of a type, from the cached format environment.
    virtual HRESULT GetDefaultFormat(LONG type, IUOMFormat** format) = 0;
};

// The survey product's grid as the list drives it.
class ObjectGrid {
public:
    virtual ~ObjectGrid() = default;
    virtual HRESULT RemoveAll() = 0;  // rows and columns
    // numeric: right-aligned cells with a text format.
    virtual HRESULT AddColumn(const std::u16string& caption, LONG width, bool numeric) = 0;
    virtual HRESULT SetRowCount(LONG count) = 0;
    virtual HRESULT GetRowCount(LONG* count) = 0;
    virtual HRESULT SetTopLeft(LONG row, LONG column) = 0;
    virtual HRESULT GetTopLeft(LONG* row, LONG* column) = 0;
    virtual HRESULT SetCurrentCell(LONG row, LONG column) = 0;
    virtual HRESULT GetActiveCell(LONG* row, LONG* column) = 0;
    virtual HRESULT SelectRow(LONG row) = 0;
    virtual HRESULT EnsureVisible(LONG row, LONG column) = 0;
    virtual HRESULT Redraw() = 0;
    virtual HRESULT GetSelectedCount(LONG* count) = 0;
    // The selected rows, ascending, as VT_ARRAY | VT_I4.
    virtual HRESULT GetSelectedRows(VARIANT* rows) = 0;
    virtual HRESULT GetRow(LONG index, IUnknown** row) = 0;
};

// What the list uses of the explorer and the extension.
struct ListPaneOwner {
    // The extension's current history entry; null when there is none.
    std::function<ExplorerItem*()> currentItem;
    std::function<HRESULT(LONG*)> objectIndex;
    std::function<void()> refreshHighlight;
    // The position label's text: shown object (from 1, 0 for none) of count.
    std::function<void(LONG shown, LONG count)> positionText;
    // The explorer's row renderers in its order, then the default one.
    std::vector<std::pair<CLSID, _com_ptr_t<IListRowRenderer>>> renderers;
    _com_ptr_t<IListRowRenderer> defaultRenderer;
    ListUnits* units = nullptr;
};

class ObjectListModel final : public ListRowOwner {
public:
    struct Entry {
        _com_ptr_t<ISurveyClass> cls;
        ListRendererEntry renderer;
    };
    // Keyed by the class object's identity.
    using RendererMap = std::map<std::uintptr_t, Entry>;

    explicit ObjectListModel(ListPaneOwner owner);

    void SetGrid(ObjectGrid* grid) { grid_ = grid; }
    HRESULT Show(LONG itemId, IStream* state);
    HRESULT SaveState(IStream* stream);
    LONG GetItemId() const { return itemId_; }
    HRESULT HasSelection(VARIANT_BOOL* has);
    HRESULT GetSelection(IUnknown** out);
    HRESULT Refresh();
    HRESULT GetActiveObject(ISurveyObject** object);
    // Grid events: rows wanted, current cell changed.
    HRESULT RowsWanted(LONG first, LONG count, std::vector<_com_ptr_t<IObjectGridRow>>& rows);
    void CurrentCellChanged(LONG row);
    bool ProgrammaticChange() const { return programmatic_ != 0; }

    // Fills the renderer map for an entry. Repeated classes share their
    // columns; with two or more classes only the columns all of them have
    // remain, in the first class's order.
    HRESULT PrepareColumns(ExplorerItem* item);
    const RendererMap& Renderers() const { return renderers_; }

    // ListRowOwner
    const ListRendererEntry* RendererEntry(ISurveyClass* cls) override;
    ProjectNameCache& ProjectNames() override { return projectNames_; }
    HRESULT FormatMeasure(IUnknown* survey, IScalarReference* reference, IUID* category, VARIANT* value,
                          BSTR* text) override;

private:
    HRESULT RegisterClass(ISurveyClass* cls);
    void MergeColumns();

    ListPaneOwner owner_;
    RendererMap renderers_;
    ProjectNameCache projectNames_;
    _com_ptr_t<IListUnitConverter> converter_;
    ObjectGrid* grid_ = nullptr;
    int programmatic_ = 0;
    LONG itemId_ = -1;
};

}  // namespace survey

#include "platform/atl/window.h"
#include "survey/common/WindowHelpers.h"
#include "survey/explorer/Messages.h"
#include "survey/explorer/SurveyExplorerWnd.h"
#include "survey/explorer/bars/ListColumnMenu.h"
#include "survey/explorer/bars/ObjectStateBar.h"

namespace survey {

// The list pane: template 11083, whose grid is a report list view (id 11093)
// with callback texts from the rows, fetched a block at a time.
// A right click on a row opens the left-column menu (the list has no row
// header column of its own).
class ObjectListPane final : public ExplorerPane,
                             public CDialogImpl<ObjectListPane>,
                             private ObjectGrid,
                             private ListMenuCallback {
public:
    enum { IDD = 11083 };
    static constexpr int kGridId = 11093, kPositionLabel = 11132, kSeparatorId = 11048;
    static constexpr LONG kRowBlock = 50;

    // bramwick: object index moves and the current tool (may be null). The
    // position texts go to the pane's own label.
    ObjectListPane(ListPaneOwner owner, IBramwick* bramwick);
    ~ObjectListPane() override;

    // ExplorerPane
    HWND CreatePane(HWND explorer) override;
    void DestroyPane() override;
    HWND Window() const override { return m_hWnd; }
    void Show(LONG itemId, IStream* state) override { model_.Show(itemId, state); }
    void SaveState(IStream* stream) override { model_.SaveState(stream); }
    LONG GetItemId() const override { return model_.GetItemId(); }
    HRESULT HasSelection(VARIANT_BOOL* has) override { return model_.HasSelection(has); }
    HRESULT GetSelection(IUnknown** selection) override { return model_.GetSelection(selection); }
    void Refresh() override { model_.Refresh(); }
    void Focus() override { FocusGrid(); }
    HRESULT GetActiveSurveyObject(ISurveyObject** object) override { return model_.GetActiveObject(object); }

    // 1 when the grid took the focus.
    int FocusGrid();
    ObjectListModel& Model() { return model_; }
    HWND Grid() const { return grid_; }

    BEGIN_MSG_MAP(ObjectListPane)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(kOfferKey, OnOfferKey)
        MESSAGE_HANDLER(kToolStateReport, OnToolState)
        MESSAGE_HANDLER(kDeferredWork, OnDeferredWork)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
        MESSAGE_HANDLER(WM_MENUSELECT, OnMenuSelect)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOfferKey(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnToolState(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnDeferredWork(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnNotify(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMenuSelect(UINT, WPARAM, LPARAM, BOOL&);
    void CellClicked(POINT at);
    HRESULT ShowColumnMenu(POINT at);
    _com_ptr_t<IApplication> Application();
    void OnMenuCommand(int id) override;

    // ObjectGrid over the list view.
    HRESULT RemoveAll() override;
    HRESULT AddColumn(const std::u16string& caption, LONG width, bool numeric) override;
    HRESULT SetRowCount(LONG count) override;
    HRESULT GetRowCount(LONG* count) override;
    HRESULT SetTopLeft(LONG row, LONG column) override;
    HRESULT GetTopLeft(LONG* row, LONG* column) override;
    HRESULT SetCurrentCell(LONG row, LONG column) override;
    HRESULT GetActiveCell(LONG* row, LONG* column) override;
    HRESULT SelectRow(LONG row) override { return SetCurrentCell(row, activeColumn_); }
    HRESULT EnsureVisible(LONG row, LONG column) override;
    HRESULT Redraw() override;
    HRESULT GetSelectedCount(LONG* count) override;
    HRESULT GetSelectedRows(VARIANT* rows) override;
    HRESULT GetRow(LONG index, IUnknown** row) override;

    ObjectListModel model_;
    IBramwick* bramwick_;
    HWND grid_ = nullptr;
    LONG columns_ = 0;
    LONG activeColumn_ = 0;
    std::map<LONG, _com_ptr_t<IObjectGridRow>> rows_;
    ObjectStateBar stateBar_;
    EtchedSeparatorWnd separator_;
    ListColumnMenu menu_{this};
};

}  // namespace survey
