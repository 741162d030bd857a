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

class CSymbolEditor : public CHelpDialog {
public:
    enum : int {
        kDialog = 2068,
        kPreview = 2672,
        kStraight = 2755,
        kZigZag = 2756,
        kCrosshair = 2757,
        kZoomIn = 2752,
        kZoomOut = 2753,
        kZoom100 = 2754,
        kZoom = 2758,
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

    void SetTitle(std::u16string title) { title_ = std::move(title); }

    // Edits a clone of *symbol; on OK *symbol becomes the edited clone (in
    // multi-layer form for markers, lines and fills) and *edited true.
    // E_POINTER for a null argument, E_INVALIDARG for a null symbol, one
    // that cannot be cloned or one referencing a representation rule.
    HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited, VARIANT_BOOL showUnits);

    // The state the tests look at.
    IHostSymbol* WorkingSymbol() const { return working_; }
    int ShownRow() const { return shownRow_; }
    int ZoomIndex() const { return zoom_; }
    double PreviewResolution() const { return resolution_ * kZoomFactors[zoom_]; }

    static constexpr double kZoomFactors[5] = {4, 2, 1, 0.75, 0.5};

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    HRESULT HandToTextEditor(IHostTextSymbol* text, IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited);
    void PagesForLayer(int row);
    // A multi-layer marker without a mask-exempt layer gets the Mask page
    // among its pages, by its priority.
    void AddMaskPage(PageList& pages) const;
    void FillTypeList();
    void SelectTypeOfObject(IUnknown* layer);
    void Redraw();
    void SetShownRow(int row);
    int SelectedRow() const;
    void AddRow();
    void SelectRow(int row);
    void SetZoom(int index);
    _com_ptr_t<IHostSymbol> NewOfSelectedType() const;

    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    void OnCopy();
    void OnPaste();
    void OnTypeChange();
    void OnLayerChange();
    void OnUnitsChange();
    void OnRedrawClick();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoom100();
    void OnZoomChange();
    void OnTabChange(NMHDR*, LRESULT*);
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnHelp(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);

    bool readOnly_;
    _com_ptr_t<IUnknown> options_;
    std::u16string title_;
    VARIANT_BOOL showUnits_ = VARIANT_TRUE;
    _com_ptr_t<IHostSymbol> working_;
    LayerStack layers_;
    _com_ptr_t<IHostSymbol> copied_;
    double resolution_ = 96.0;
    int zoom_ = 2;
    int shownRow_ = 0;
    CUnitCombo units_;
    CSymbolLayerList layerList_;
    KfImageButton imageButtons_[11];
    // The combo's unit, kept apart: its list is gone when the dialog's
    // window is destroyed.
    LONG unit_ = 2;
    EditorOwnSite ownSite_;
    _com_ptr_t<SymbolEditorPageSite> site_;
    ClassCombo types_;

    DECLARE_MESSAGE_MAP()
};

}  // namespace symbology
