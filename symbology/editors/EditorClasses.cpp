/*
 * Wraps the symbol, text symbol and text background dialogs in COM objects. Title, show-units,
 * read-only and options settings are kept in the shared base templates between calls. An edit call
 * reads them, builds a dialog on the stack, runs it and returns its result, so a setting changed
 * by the host takes effect at the next edit.
 */
#include "symbology/editors/EditorClasses.h"

#include <string>

#include "platform/com/unknown.h"
#include "platform/mfcui/module_state.h"
#include "symbology/editors/EditorObject.h"
#include "symbology/editors/SymbolEditor.h"
#include "symbology/editors/TextEditors.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

class SymbolEditorObject final : public EditorWithOptions<ISymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
public:
    HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        // The host calls in with its own module state. The switch lasts until the method returns
        // and so covers the dialog's whole life, including its destructor.
        AFX_MANAGE_STATE(SelvaneModuleState());
        // VARIANT_TRUE is -1, but comparing with VARIANT_FALSE makes any nonzero value, such as 1,
        // count as read-only.
        CSymbolEditor dialog(nullptr, readOnly_ != VARIANT_FALSE, options_);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }
};

class TextSymbolEditorObject final
    : public EditorWithOptions<ITextSymbolEditing, ISymbolEditorOptions, IReadOnlyEditing> {
public:
    HRESULT EditSymbol(IHostTextSymbol** symbol, HWND parent, VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        // Read-only and options go in through the constructor, whereas the show-units flag is
        // handed over with the edit call.
        CTextSymbolEditor dialog(nullptr, readOnly_ != VARIANT_FALSE, options_);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditSymbol(symbol, parent, edited, showUnits_);
    }
};

class TextBackgroundEditorObject final : public EditorObject<ITextBackgroundEditing, IReadOnlyEditing> {
public:
    HRESULT EditBackground(IHostTextBackground** background, IHostTextSymbol* text, HWND parent,
                           VARIANT_BOOL* edited) override {
        AFX_MANAGE_STATE(SelvaneModuleState());
        CTextBackgroundEditor dialog(nullptr, readOnly_ != VARIANT_FALSE);
        if (!title_.empty()) dialog.SetTitle(title_);
        return dialog.EditBackground(background, text, parent, edited, showUnits_);
    }
    // The qualified name is needed: a plain put_ReadOnly call would dispatch back to this override
    // and recurse without end.
    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override { return EditorObject::put_ReadOnly(readOnly); }
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) override { return EditorObject::get_ReadOnly(readOnly); }
};

}  // namespace

HRESULT CreateSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new SymbolEditorObject)->Identity();
    return S_OK;
}

HRESULT CreateTextSymbolEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new TextSymbolEditorObject)->Identity();
    return S_OK;
}

HRESULT CreateTextBackgroundEditorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new TextBackgroundEditorObject)->Identity();
    return S_OK;
}

}  // namespace symbology
