/*
 * Runs the modal edit of a chart symbol. EditSymbol clones the symbol into working_ and calls
 * DoModal, which leads to OnInitDialog, where the frame and the property pages for the clone are
 * set up. On OK the frame applies the changed pages before the dialog ends, so working_ already
 * holds the edits when it replaces the caller's symbol.
 */
#include "symbology/editors/ChartSymbolEditor.h"

#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/paint.h"
#include "symbology/editors/EditorCopies.h"
#include "symbology/module/SelvaneModule.h"

namespace symbology {

// The units and tab handlers are inherited, but are mapped here because their control ids belong
// to this dialog's template.
BEGIN_MESSAGE_MAP(CChartSymbolEditor, CEditorFrame)
ON_CBN_SELCHANGE(CChartSymbolEditor::kUnits, &CChartSymbolEditor::OnUnitsChange)
ON_NOTIFY(TCN_SELCHANGE, CChartSymbolEditor::kTabs, &CChartSymbolEditor::OnTabChange)
ON_MESSAGE(WM_DRAWITEM, &CChartSymbolEditor::OnDrawItem)
END_MESSAGE_MAP()

CChartSymbolEditor::CChartSymbolEditor(CWnd* parent)
    : CEditorFrame(kDialog, parent, {kPreview, kUnits, kTabs, kPageArea}, kProfileSection) {}

CChartSymbolEditor::~CChartSymbolEditor() = default;

HRESULT CChartSymbolEditor::EditSymbol(IHostChartSymbol** symbol, HWND parent, VARIANT_BOOL* edited,
                                       VARIANT_BOOL showUnits) {
    if (edited) *edited = VARIANT_FALSE;
    if (!edited || !symbol) return E_POINTER;
    if (!*symbol || !AskFor<IHostClone>(*symbol)) return E_INVALIDARG;
    AFX_MANAGE_STATE(SelvaneModuleState());
    // Must be set before DoModal, since BeginFrame and EndFrame read it during initialization.
    showUnits_ = showUnits;
    working_ = CloneAs<IHostChartSymbol>(*symbol);
    if (!working_) return E_INVALIDARG;
    if (parent) m_hWndParent = parent;
    // working_ keeps its own reference until the dialog object goes, so the caller's pointer needs
    // an AddRef of its own.
    if (DoModal() == IDOK) {
        (*symbol)->Release();
        *symbol = working_;
        (*symbol)->AddRef();
        *edited = VARIANT_TRUE;
    }
    return S_OK;
}

BOOL CChartSymbolEditor::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // BeginFrame comes first because it creates the page site and chooses the unit, both of which
    // ShowPagesOf and EndFrame rely on.
    BeginFrame();
    ShowPagesOf(working_);
    ::ShowWindow(GetDlgItem(kTypeLabel), SW_HIDE);
    ::ShowWindow(GetDlgItem(kType), SW_HIDE);
    EndFrame();
    return TRUE;
}

// What a chart draws is the chart's own; the preview shows the area it is
// drawn in.
LRESULT CChartSymbolEditor::OnDrawItem(WPARAM, LPARAM lp) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    if (!item || item->CtlID != static_cast<UINT>(kPreview)) return Default();
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOW));
    return TRUE;
}

}  // namespace symbology
