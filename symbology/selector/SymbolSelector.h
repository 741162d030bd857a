// The symbol selector: the COM class through which a caller picks a symbol
// from the style gallery, and its modal dialog 2069. The dialog works on
// clones of the caller's symbols (the working copies); OK replaces the
// caller's symbols by clones of them, Cancel leaves them as they were.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/pannery/pannery.h"
#include "symbology/selector/OptionsPane.h"
#include "symbology/selector/StyleGalleryList.h"

inline constexpr CLSID CLSID_SymbolSelector = {
    0xD20B08DF, 0x4FF4, 0x11D2, {0xAB, 0x02, 0x00, 0xC0, 0x4F, 0xA3, 0x34, 0xB3}};
inline constexpr IID IID_ISymbolSelection = {
    0x72FC97D1, 0x5009, 0x11D2, {0xAB, 0x03, 0x00, 0xC0, 0x4F, 0xA3, 0x34, 0xB3}};
inline constexpr IID IID_ISymbolSelectionOptions = {
    0xA41B310B, 0x8609, 0x42B0, {0xB7, 0x56, 0xCB, 0x6B, 0x7E, 0x11, 0xA4, 0x71}};
inline constexpr IID IID_ISymbolSelectionResult = {
    0x78AD7632, 0x1198, 0x43A6, {0x84, 0xE5, 0x32, 0x95, 0x66, 0xE1, 0x19, 0x1C}};

struct ISymbolSelection : IUnknown {
    static constexpr const IID& iid = IID_ISymbolSelection;
    // Appends the symbol (one reference kept); E_POINTER for null.
    virtual HRESULT AddSymbol(IUnknown* symbol, VARIANT_BOOL* added) = 0;
    // E_INVALIDARG for an index out of range (the out cleared).
    virtual HRESULT GetSymbol(LONG index, IHostSymbol** symbol) = 0;
    // VARIANT_TRUE after OK; VARIANT_FALSE after Cancel or with no symbols
    // (then without a dialog).
    virtual HRESULT SelectSymbol(HWND parent, VARIANT_BOOL* chosen) = 0;
};

struct ISymbolSelectionOptions : IUnknown {
    static constexpr const IID& iid = IID_ISymbolSelectionOptions;
    virtual HRESULT putref_Options(IUnknown* options) = 0;
    virtual HRESULT get_Options(IUnknown** options) = 0;
};

struct ISymbolSelectionResult : IUnknown {
    static constexpr const IID& iid = IID_ISymbolSelectionResult;
    // The name of the gallery item last picked in the last run ended by OK.
    virtual HRESULT get_ResultName(BSTR* name) = 0;
};

namespace symbology {

class SymbolSelectorDialog : public CHelpDialog, private PreviewTarget {
public:
    enum : int { kDialog = 2069, kCategory = 2862, kPlaceholder = 2798, kReset = 2650, kSave = 2651,
                 kMoreSymbols = 2652, kProperties = 2653, kPreview = 2654, kGallery = 2649 };
    static constexpr UINT kFillMessage = WM_USER + 29;
    // Asked before an item of the same name and category is replaced.
    static constexpr UINT kReplaceQuestion = 2996;

    SymbolSelectorDialog(CWnd* parent, std::vector<_com_ptr_t<IUnknown>>* symbols, IUnknown* options);
    ~SymbolSelectorDialog() override;

    const std::u16string& ResultName() const { return resultName_; }

    BOOL OnInitDialog() override;

protected:
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PreviewNotify() override;
    void FillCategories();
    std::u16string Category() const;
    void Refill();
    void Pick();
    // Working copies changed: the preview symbol, the pane, the preview.
    void Renew();
    void Reset();
    void EditProperties();
    // Save... is offered when a referenced style file of the user's (its
    // path holds the logon name) may be written; it becomes the target.
    void DecideSave();
    void SaveToStyle();
    void MoreSymbols();
    void DrawPreview(const DRAWITEMSTRUCT* draw);

    std::vector<_com_ptr_t<IUnknown>>* callers_;
    std::vector<_com_ptr_t<IUnknown>> working_;
    bool multi_ = false;
    _com_ptr_t<IUnknown> preview_;
    _com_ptr_t<IUnknown> options_;
    _com_ptr_t<IHostStyleGallery> gallery_;
    _com_ptr_t<IHostStyleGalleryClass> class_;
    std::u16string className_;
    std::u16string saveTarget_;
    std::u16string resultName_;
    std::unique_ptr<OptionsPane> pane_;
    CStyleGalleryList list_;
    bool filled_ = false;
};

// One style file of the More Symbols menu: a referenced one (checked), or
// one of the styles folder holding items of the class. `file` is what the
// storage is told to add or remove.
struct StyleMenuEntry {
    UINT id;
    std::u16string label;  // as shown ("&" doubled for referenced files)
    std::u16string file;
    bool referenced;
};
// The entries in menu order (ids from 50000); "Add..." is 50001 plus their
// count. A referenced file that could not be read carries its cause.
std::vector<StyleMenuEntry> StyleReferenceEntries(IHostStyleGallery* gallery, const std::u16string& className,
                                                  const std::u16string& stylesFolder, const std::u16string& logon);

// A new SymbolSelector object with one reference.
HRESULT CreateSymbolSelectorObject(IUnknown** out);

}  // namespace symbology
