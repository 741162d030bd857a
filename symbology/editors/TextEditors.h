// The text symbol editor and the text background editor (dialog 2043):
// each edits a clone of the host's object in a modal dialog, with a Type
// list of the classes of its kind, the pages of its category and a preview,
// and hands the clone back only on OK.
#pragma once

#include <string>
#include <vector>

#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/editors/ClassCombo.h"
#include "symbology/editors/PageSite.h"

namespace symbology {

// The frame both editors share: caption, Units combo, zoom, Type list, page
// site and tab strip; what differs is the object and its preview.
class CTextEditorBase : public CHelpDialog {
public:
    enum : int {
        kDialog = 2043,
        kPreview = 2775,
        kZoomIn = 2752,
        kZoomOut = 2753,
        kZoom100 = 2754,
        kZoom = 2758,
        kTypeLabel = 2818,
        kType = 2772,
        kUnits = 2773,
        kTabs = 2774,
        kPageArea = 2776,
    };
    static constexpr double kZoomFactors[5] = {4, 2, 1, 0.75, 0.5};

    ~CTextEditorBase() override;
    void SetTitle(std::u16string title) { title_ = std::move(title); }

    int ZoomIndex() const { return zoom_; }
    // Device pixels per point in the preview at the zoom shown.
    double PreviewPixelsPerPoint() const { return resolution_ / 72.0 * kZoomFactors[zoom_]; }

protected:
    struct Kind {
        const char16_t* section;  // the profile section of the Units value
        CATID pages;              // the page category
        CATID types;              // the category of the Type list's classes
        const IID* typeInterface; // what the Type list's objects must answer
    };
    CTextEditorBase(CWnd* parent, bool readOnly, Kind kind);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // The object edited and the options given to its pages (none by default).
    virtual IUnknown* Working() const = 0;
    virtual IUnknown* Options() const { return nullptr; }
    // A new object of the chosen class, already answering typeInterface:
    // it becomes the object edited.
    virtual void TakeNewObject(IUnknown* made) = 0;
    // Before a redraw that follows a page change, a zoom or a page rebuild.
    virtual void BeforeRedraw() {}
    virtual void DrawPreview(HDC dc, const RECT& r) = 0;

    void BuildPages();
    void Redraw();

    bool readOnly_;
    VARIANT_BOOL showUnits_ = VARIANT_TRUE;

private:
    void FillTypeList();
    void SelectTypeOfWorking();
    void SetZoom(int index);

    void OnTypeChange();
    void OnUnitsChange();
    void OnZoomIn();
    void OnZoomOut();
    void OnZoom100();
    void OnZoomChange();
    void OnTabChange(NMHDR*, LRESULT*);
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);

    Kind kind_;
    std::u16string title_;
    // The screen's pixels per inch.
    double resolution_ = 96.0;
    int zoom_ = 2;
    CUnitCombo units_;
    KfImageButton zoomButtons_[3];
    LONG unit_ = 2;
    EditorOwnSite ownSite_;
    _com_ptr_t<SymbolEditorPageSite> site_;
    ClassCombo types_;

    DECLARE_MESSAGE_MAP()
};

class CTextSymbolEditor final : public CTextEditorBase {
public:
    // `options` (may be null) is given to every page after the symbol.
    CTextSymbolEditor(CWnd* parent, bool readOnly, IUnknown* options);

    // Edits a clone of *symbol; on OK *symbol becomes the clone (one
    // reference) with the text it came with, and *edited true. E_POINTER
    // for a null pointer, E_INVALIDARG for a null symbol or one that
    // cannot be cloned; the dialog is not shown then.
    HRESULT EditSymbol(IHostTextSymbol** symbol, HWND parent, VARIANT_BOOL* edited, VARIANT_BOOL showUnits);

    IHostTextSymbol* WorkingSymbol() const { return working_; }
    const std::u16string& PreviewText() const { return previewText_; }

protected:
    IUnknown* Working() const override { return working_; }
    IUnknown* Options() const override { return options_; }
    void TakeNewObject(IUnknown* made) override;
    void DrawPreview(HDC dc, const RECT& r) override;

private:
    _com_ptr_t<IUnknown> options_;
    _com_ptr_t<IHostTextSymbol> working_;
    std::u16string previewText_;
};

class CTextBackgroundEditor final : public CTextEditorBase {
public:
    CTextBackgroundEditor(CWnd* parent, bool readOnly);

    // Edits a clone of *background shown on a copy of `text` (a new text
    // symbol when none is given, or it cannot be copied or carry a
    // background); on OK *background becomes the clone and *edited true.
    // E_POINTER and E_INVALIDARG as the text symbol editor's.
    HRESULT EditBackground(IHostTextBackground** background, IHostTextSymbol* text, HWND parent,
                           VARIANT_BOOL* edited, VARIANT_BOOL showUnits);

    IHostTextBackground* WorkingBackground() const { return working_; }
    IHostFormattedTextSymbol* PreviewSymbol() const { return preview_; }

protected:
    IUnknown* Working() const override { return working_; }
    void TakeNewObject(IUnknown* made) override;
    void BeforeRedraw() override;
    void DrawPreview(HDC dc, const RECT& r) override;

private:
    _com_ptr_t<IHostTextBackground> working_;
    _com_ptr_t<IHostFormattedTextSymbol> preview_;
};

}  // namespace symbology
