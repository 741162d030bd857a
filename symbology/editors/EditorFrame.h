// The frame every editor dialog shares: a modal
// help dialog with a caption, a Units combo remembered under the editor's
// profile section, a zoomed preview and its own page site over a page area,
// with the tab strip of the pages that apply to the object shown.
#pragma once

#include <string>

#include "platform/pannery/pannery.h"
#include "symbology/editors/PageSite.h"

namespace symbology {

class CEditorFrame : public CHelpDialog {
public:
    enum : int { kZoomIn = 2752, kZoomOut = 2753, kZoom100 = 2754, kZoom = 2758 };
    static constexpr double kZoomFactors[5] = {4, 2, 1, 0.75, 0.5};

    // The controls of the frame in the editor's template.
    struct Controls {
        int preview, units, tabs, pageArea;
    };

    void SetTitle(std::u16string title) { title_ = std::move(title); }

    int ZoomIndex() const { return zoom_; }
    double PreviewResolution() const { return resolution_ * kZoomFactors[zoom_]; }
    LONG Units() const { return unit_; }

protected:
    CEditorFrame(UINT dialog, CWnd* parent, Controls controls, const char16_t* section);
    ~CEditorFrame() override;

    // Caption and Units combo (the profile's unit when the combo is shown,
    // else points); the page site over the page area.
    void BeginFrame();
    // Zoom images and list at 100%, the Units combo hidden when not shown,
    // the preview's resolution and the editor's own site under the pages.
    void EndFrame();
    // The pages of "Symbol PropertyPages" that apply to the object on the
    // tab strip (never read-only, no options object), then a redraw.
    void ShowPagesOf(IUnknown* object);
    // The pages of the list on the tab strip, then a redraw.
    void ShowPageList(PageList pages);
    // The preview redrawn (after a page change, a zoom or a page rebuild).
    virtual void Redraw();
    SymbolEditorPageSite* Site() const { return site_.GetInterfacePtr(); }

    void OnOK() override;
    void OnCancel() override;
    void OnUnitsChange();
    void OnTabChange(NMHDR*, LRESULT*);
    LRESULT OnDestroy(WPARAM, LPARAM);

    Controls controls_;
    VARIANT_BOOL showUnits_ = VARIANT_TRUE;

private:
    void SetZoom(int index);
    void OnZoomIn();
    void OnZoomOut();
    void OnZoom100();
    void OnZoomChange();

    const char16_t* section_;
    std::u16string title_;
    double resolution_ = 96.0;
    int zoom_ = 2;
    CUnitCombo units_;
    KfImageButton zoomButtons_[3];
    // The combo's unit, kept apart: its list is gone when the dialog's
    // window is destroyed.
    LONG unit_ = 2;
    EditorOwnSite ownSite_;
    _com_ptr_t<SymbolEditorPageSite> site_;

    DECLARE_MESSAGE_MAP()
};

}  // namespace symbology
