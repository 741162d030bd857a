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
#include "symbology/editors/EditorFrame.h"
#include "symbology/editors/PageSite.h"

namespace symbology {

// The frame both editors share: caption, Units combo, zoom, Type list, page
// site and tab strip; what differs is the object and its preview.
class CTextEditorBase : public CEditorFrame {
public:
    enum : int {
        kDialog = 2043,
        kPreview = 2775,
        kTypeLabel = 2818,
        kType = 2772,
        kUnits = 2773,
        kTabs = 2774,
        kPageArea = 2776,
    };

    ~CTextEditorBase() override;

    // Device pixels per point in the preview at the zoom shown.
    double PreviewPixelsPerPoint() const { return PreviewResolution() / 72.0; }

protected:
    struct Kind {
        const char16_t* section;  // the profile section of the Units value
        CATID pages;              // the page category
        CATID types;              // the category of the Type list's classes
        const IID* typeInterface; // what the Type list's objects must answer
    };
    CTextEditorBase(CWnd* parent, bool readOnly, Kind kind);

    BOOL OnInitDialog() override;

    // The object edited and the options given to its pages (none by default).
    virtual IUnknown* Working() const = 0;
    virtual IUnknown* Options() const { return nullptr; }
    // A new object of the chosen class, already answering typeInterface:
    // it becomes the object edited.
    virtual void TakeNewObject(IUnknown* made) = 0;
    // Before every redraw: after a page change, a zoom or a page rebuild.
    virtual void BeforeRedraw() {}
    virtual void DrawPreview(HDC dc, const RECT& r) = 0;

    void BuildPages();
    void Redraw() override;

    bool readOnly_;

private:
    void FillTypeList();
    void SelectTypeOfWorking();

    void OnTypeChange();
    LRESULT OnDrawItem(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);

    Kind kind_;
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
