/*
 * Puts COM objects in front of the chart symbol and line decoration dialogs, plus a legend symbol
 * editor that has no dialog of its own. The first two build a fresh dialog per edit call, pass on
 * the stored title and show-units flag, and return the dialog's result. The legend editor clones
 * the caller's symbol, offers the clone to a symbol selector and swaps in what the user picked.
 */
#include "symbology/editors/ChartAndDecorationClasses.h"

#include "platform/kernfold/kernfold.h"
#include "platform/mfcui/module_state.h"
#include "symbology/editors/ChartSymbolEditor.h"
#include "symbology/editors/EditorCopies.h"
#include "symbology/editors/EditorObject.h"
#include "symbology/editors/LineDecorationEditor.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/SymbolSelector.h"

namespace symbology {

namespace {

class ChartSymbolEditorObject final : public EditorObject<IChartSymbolEditing> {
public:
    // The caption starts as string resource 2087, so a host that sets no title still gets one if
    // that string loads.
    ChartSymbolEditorObject() {
        kf::String title;
        title.LoadStringW(SelvaneResourceModule(), 2087);
        title_ = title.Text();
    }
    HRESULT EditSymbol(IHostChartSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        // MFC finds dialog templates through the current module state, so the switch must come
        // before the dialog is constructed.
        AFX_MANAGE_STATE(SelvaneModuleState());
        CChartSymbolEditor dialog(nullptr);
        // With an empty title SetTitle is skipped and the window keeps the caption of its
        // template.
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }
};

class LineDecorationEditorObject final : public EditorObject<ILineDecorationEditing> {
public:
    HRESULT EditLineDecoration(IHostLineDecoration** decoration, IHostLineSymbol* line, HWND parent,
                               VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CLineDecorationEditor dialog(nullptr);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditLineDecoration(decoration, line, parent, edited, showUnits_);
    }
};

class DefaultLegendSymbolEditorObject final : public com::Object<ILegendSymbolEditing> {
public:
    HRESULT CanEditLegendSymbol(IUnknown* object, VARIANT_BOOL* can) override {
        if (!can) return E_POINTER;
        *can = VARIANT_FALSE;
        if (!object) return E_POINTER;
        *can = VARIANT_TRUE;
        return S_OK;
    }

    HRESULT EditLegendSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        if (!symbol || !edited) return E_POINTER;
        *edited = VARIANT_FALSE;
        // The selector gets a clone, so the caller's symbol is untouched until the swap at the
        // end. The copy is null when *symbol is null or cannot be cloned.
        _com_ptr_t<IHostSymbol> copy = CloneAs<IHostSymbol>(*symbol);
        _com_ptr_t<ISymbolSelection> selector = MakeAs<ISymbolSelection>(CLSID_SymbolSelector);
        if (!selector) return S_OK;
        VARIANT_BOOL added = VARIANT_FALSE;
        // A refusal is not an error: the call returns S_OK with *edited false, so callers must
        // test *edited, not only the HRESULT.
        if (FAILED(selector->AddSymbol(copy, &added)) || added == VARIANT_FALSE) return S_OK;
        if (FAILED(selector->SelectSymbol(parent, edited))) *edited = VARIANT_FALSE;
        if (*edited == VARIANT_FALSE) return S_OK;
        _com_ptr_t<IHostSymbol> chosen;
        if (FAILED(selector->GetSymbol(0, &chosen)) || !chosen) {
            // Nothing to hand back: the caller's symbol stays.
            *edited = VARIANT_FALSE;
            return S_OK;
        }
        // The old reference is given up only once a replacement is in hand. Detach passes our
        // reference to the caller, so no AddRef is needed.
        if (*symbol) (*symbol)->Release();
        *symbol = chosen.Detach();
        return S_OK;
    }
};

}  // namespace

HRESULT CreateChartSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new ChartSymbolEditorObject)->Identity();
    return S_OK;
}

HRESULT CreateLineDecorationEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new LineDecorationEditorObject)->Identity();
    return S_OK;
}

HRESULT CreateDefaultLegendSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new DefaultLegendSymbolEditorObject)->Identity();
    return S_OK;
}

}  // namespace symbology
