// The symbol property editor: the modal dialog in which a marker, line or
// fill symbol is edited as a multi-layer symbol, layer by layer, on the
// pages that apply to the layer shown. It edits a clone; the caller's
// symbol is replaced by the edited clone only on OK.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/editors/ClassCombo.h"
#include "symbology/editors/EditorFrame.h"
#include "symbology/editors/PageSite.h"
#include "symbology/editors/SymbolLayerList.h"

namespace symbology {

// The three multi-layer interfaces as one: layers by index as IHostSymbol.
class LayerStack {
public:
    enum class Kind { kNone, kMarker, kLine, kFill };

    // The multi-layer interface the symbol answers (marker, line, fill).
    void Attach(IUnknown* symbol);
    Kind GetKind() const { return kind_; }
    bool IsMultiLayer() const { return kind_ != Kind::kNone; }
    int Count() const;
    _com_ptr_t<IHostSymbol> Layer(int index) const;
    // The host's add puts the layer first.
    HRESULT Add(IUnknown* layer);
    HRESULT Delete(IUnknown* layer);
    HRESULT Move(IUnknown* layer, int index);

private:
    Kind kind_ = Kind::kNone;
    _com_ptr_t<IHostMultiLayerMarkerSymbol> marker_;
    _com_ptr_t<IHostMultiLayerLineSymbol> line_;
    _com_ptr_t<IHostMultiLayerFillSymbol> fill_;
};

class CSymbolEditor : public CEditorFrame {
public:
    enum : int {
        kDialog = 2068,
        kPreview = 2672,
        kStraight = 2755,
        kZigZag = 2756,
        kCrosshair = 2757,
        kLayers = 2668,
        kAdd = 2669,
        kDelete = 2670,
        kUp = 2674,
        kDown = 2675,
        kCopy = 2706,
        kPaste = 2679,
        kType = 2671,
        kUnits = 2685,
        kTabs = 2666,
        kPageArea = 2673,
    };
    static constexpr const char16_t* kProfileSection = u"SymbolEditor";

    // `options` (may be null) is given to every page after the layer.
    CSymbolEditor(CWnd* parent, bool readOnly, IUnknown* options);
    ~CSymbolEditor() override;

    // Edits a clone of *symbol; on OK *symbol becomes the edited clone (in
    // multi-layer form for markers, lines and fills) and *edited true.
    // E_POINTER for a null argument, E_INVALIDARG for a null symbol, one
    // that cannot be cloned or one referencing a representation rule.
    HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited, VARIANT_BOOL showUnits);

    // The state the tests look at.
    IHostSymbol* WorkingSymbol() const { return working_; }
    int ShownRow() const { return shownRow_; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void Redraw() override;

private:
    HRESULT HandToTextEditor(IHostTextSymbol* text, IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited);
    void PagesForLayer(int row);
    // A multi-layer marker without a mask-exempt layer gets the Mask page
    // among its pages, by its priority.
    void AddMaskPage(PageList& pages) const;
    void FillTypeList();
    void SelectTypeOfObject(IUnknown* layer);
    void SetShownRow(int row);
    int SelectedRow() const;
    void AddRow();
    void SelectRow(int row);
    _com_ptr_t<IHostSymbol> NewOfSelectedType() const;

    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnCopy();
    void OnPaste();
    void OnTypeChange();
    void OnLayerChange();
    void OnRedrawClick();
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnHelp(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);

    bool readOnly_;
    _com_ptr_t<IUnknown> options_;
    _com_ptr_t<IHostSymbol> working_;
    LayerStack layers_;
    _com_ptr_t<IHostSymbol> copied_;
    int shownRow_ = 0;
    CSymbolLayerList layerList_;
    KfImageButton imageButtons_[8];
    ClassCombo types_;

    DECLARE_MESSAGE_MAP()
};

}  // namespace symbology
