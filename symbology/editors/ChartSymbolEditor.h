// The chart symbol editor: the modal dialog in which a chart symbol is
// edited on the pages that apply to it, beside a large preview. It edits a
// clone; the caller's chart symbol is replaced by it only on OK.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "symbology/editors/EditorFrame.h"

namespace symbology {

class CChartSymbolEditor : public CEditorFrame {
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
    static constexpr const char16_t* kProfileSection = u"ChartSymbolEditor";

    explicit CChartSymbolEditor(CWnd* parent);
    ~CChartSymbolEditor() override;

    // Edits a clone of *symbol; on OK *symbol becomes the edited clone and
    // *edited true. E_POINTER for a null argument, E_INVALIDARG for a null
    // chart symbol or one that cannot be cloned.
    HRESULT EditSymbol(IHostChartSymbol** symbol, HWND parent, VARIANT_BOOL* edited, VARIANT_BOOL showUnits);

    IHostChartSymbol* WorkingSymbol() const { return working_; }

protected:
    BOOL OnInitDialog() override;

private:
    LRESULT OnDrawItem(WPARAM, LPARAM);

    _com_ptr_t<IHostChartSymbol> working_;

    DECLARE_MESSAGE_MAP()
};

}  // namespace symbology
