/*
 * Runs two modal editors that change a clone of a text symbol or text background and give it to
 * the caller on OK. EditSymbol and EditBackground check the arguments, clone the object into
 * working_ and open the dialog; the base class then fills the Type list and builds pages for
 * whatever Working returns. Choosing another type replaces working_ through TakeNewObject and
 * rebuilds the pages, so the object handed back may not be the first clone. Redraw calls
 * BeforeRedraw first, which lets the background editor put its current background on the preview
 * symbol before it is painted.
 */
#include "symbology/editors/TextEditors.h"

#include "platform/com/stream.h"
#include "platform/host/carto/TextDrawing.h"
#include "platform/host/carto/TextObjects.h"
#include "platform/kernfold/objects.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/paint.h"
#include "symbology/editors/SymbolLayerList.h"
#include "symbology/module/DisplayName.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

// Null for a null object or one that does not answer I; otherwise the pointer owns the reference
// QueryInterface added.
template <class I>
_com_ptr_t<I> Ask(IUnknown* object) {
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// A new running object of the class as I; null when it cannot be made or
// does not answer I.
template <class I>
_com_ptr_t<I> Make(REFCLSID clsid) {
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(clsid, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&made))) || !made)
        return nullptr;
    OleRun(made);
    _com_ptr_t<I> out = Ask<I>(made);
    made->Release();
    return out;
}

// Null when the object has no IHostClone, the cloning fails or the copy does not answer I.
template <class I>
_com_ptr_t<I> CloneAs(IUnknown* object) {
    _com_ptr_t<IHostClone> clone = Ask<IHostClone>(object);
    _com_ptr_t<IHostClone> copy;
    if (!clone || FAILED(clone->Clone(&copy)) || !copy) return nullptr;
    return Ask<I>(copy);
}

// The checks both edit calls make before anything else.
HRESULT CheckArguments(IUnknown* const* object, VARIANT_BOOL* edited) {
    // Cleared before the checks, so a caller that passes a bad object still reads false.
    if (edited) *edited = VARIANT_FALSE;
    if (!edited || !object) return E_POINTER;
    if (!*object || !Ask<IHostClone>(*object)) return E_INVALIDARG;
    return S_OK;
}

std::u16string LoadText(UINT id) {
    kf::String text;
    text.LoadStringW(SelvaneResourceModule(), id);
    return text.Text();
}

std::u16string TextOf(IHostTextSymbol* symbol) {
    BSTR b = nullptr;
    if (symbol) symbol->get_Text(&b);
    // The length comes from the BSTR, so embedded zero characters are kept; a null BSTR gives an
    // empty string.
    std::u16string out = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return out;
}

void SetTextOf(IHostTextSymbol* symbol, const std::u16string& text) {
    if (!symbol) return;
    // A null BSTR stands for the empty string. The caller of a put keeps ownership of the BSTR, so
    // it is freed below.
    BSTR b = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    symbol->put_Text(b);
    SysFreeString(b);
}

}  // namespace

// ---- CTextEditorBase

BEGIN_MESSAGE_MAP(CTextEditorBase, CEditorFrame)
ON_CBN_SELCHANGE(CTextEditorBase::kType, &CTextEditorBase::OnTypeChange)
ON_CBN_SELCHANGE(CTextEditorBase::kUnits, &CTextEditorBase::OnUnitsChange)
ON_NOTIFY(TCN_SELCHANGE, CTextEditorBase::kTabs, &CTextEditorBase::OnTabChange)
ON_MESSAGE(WM_DRAWITEM, &CTextEditorBase::OnDrawItem)
ON_MESSAGE(WM_DESTROY, &CTextEditorBase::OnDestroy)
END_MESSAGE_MAP()

CTextEditorBase::CTextEditorBase(CWnd* parent, bool readOnly, Kind kind)
    : CEditorFrame(kDialog, parent, {kPreview, kUnits, kTabs, kPageArea}, kind.section),
      readOnly_(readOnly),
      kind_(kind) {}

CTextEditorBase::~CTextEditorBase() { types_.Clear(); }

BOOL CTextEditorBase::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    BeginFrame();
    BuildPages();
    // The list has to be filled before the working object's class can be selected in it.
    FillTypeList();
    SelectTypeOfWorking();
    EndFrame();
    // Only these two controls are disabled here; the pages learn of the read-only mode from their
    // request.
    if (readOnly_) {
        ::EnableWindow(GetDlgItem(kType), FALSE);
        ::EnableWindow(GetDlgItem(kUnits), FALSE);
    }
    return TRUE;
}

void CTextEditorBase::BuildPages() {
    PageListRequest request;
    request.category = kind_.pages;
    // The request names the object itself, so the pages have to be built again whenever Working
    // returns another one.
    request.object = Working();
    request.options = Options();
    request.readOnly = readOnly_;
    ShowPageList(BuildPageList(request));
}

void CTextEditorBase::FillTypeList() {
    kf::CategoryMgr classes(kind_.types);
    const HWND combo = GetDlgItem(kType);
    CLSID clsid{};
    // Each class is created once just to see whether it answers the type interface; those that
    // fail either step are left out of the list.
    while (classes.CreateNext(&clsid)) {
        IUnknown* made = nullptr;
        if (FAILED(kf::KfCreateInstance(clsid, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&made))) || !made)
            continue;
        IUnknown* kind = nullptr;
        const bool answers = SUCCEEDED(made->QueryInterface(*kind_.typeInterface, reinterpret_cast<void**>(&kind)));
        if (kind) kind->Release();
        made->Release();
        if (!answers) continue;
        types_.Add(combo, clsid, ClassDisplayName(clsid));
    }
}

void CTextEditorBase::SelectTypeOfWorking() {
    _com_ptr_t<IPersist> persist = Ask<IPersist>(Working());
    CLSID clsid{};
    if (!persist || FAILED(persist->GetClassID(&clsid))) return;
    ClassCombo::Select(GetDlgItem(kType), clsid);
}

void CTextEditorBase::Redraw() {
    BeforeRedraw();
    CEditorFrame::Redraw();
}

void CTextEditorBase::OnTypeChange() {
    const CLSID* entry = ClassCombo::Selected(GetDlgItem(kType));
    if (!entry) return;
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(*entry, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&made))) || !made)
        return;
    OleRun(made);
    IUnknown* kind = nullptr;
    made->QueryInterface(*kind_.typeInterface, reinterpret_cast<void**>(&kind));
    made->Release();
    if (!kind) return;  // a class that cannot be made leaves the object as it is
    // TakeNewObject keeps a reference of its own, so the one held here is released right after it.
    TakeNewObject(kind);
    kind->Release();
    BuildPages();
}

LRESULT CTextEditorBase::OnDrawItem(WPARAM, LPARAM lp) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    // Messages for other controls go on to the default handling, so another owner-drawn control in
    // the dialog is not painted as the preview.
    if (!item || item->CtlID != static_cast<UINT>(kPreview)) return Default();
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOW));
    DrawPreview(item->hDC, item->rcItem);
    return TRUE;
}

// The read-only mode does not hold OK back here (the frame's OK): whatever
// the pages report as dirty is applied.
LRESULT CTextEditorBase::OnDestroy(WPARAM wp, LPARAM lp) {
    types_.Clear();
    return CEditorFrame::OnDestroy(wp, lp);
}

// ---- CTextSymbolEditor

CTextSymbolEditor::CTextSymbolEditor(CWnd* parent, bool readOnly, IUnknown* options)
    : CTextEditorBase(parent, readOnly,
                      Kind{u"TextSymbolEditor", CATID_SymbolPropertyPages, CATID_HostTextSymbols, &IID_IHostTextSymbol}),
      options_(options) {}

HRESULT CTextSymbolEditor::EditSymbol(IHostTextSymbol** symbol, HWND parent, VARIANT_BOOL* edited,
                                      VARIANT_BOOL showUnits) {
    const HRESULT checked = CheckArguments(reinterpret_cast<IUnknown* const*>(symbol), edited);
    if (FAILED(checked)) return checked;
    // Makes this module's state current until the function returns, so that the dialog's resources
    // are looked up there.
    AFX_MANAGE_STATE(SelvaneModuleState());
    showUnits_ = showUnits;
    working_ = CloneAs<IHostTextSymbol>(*symbol);
    if (!working_) return E_INVALIDARG;
    // Kept apart from previewText_, because the sample must not leave the dialog.
    const std::u16string incoming = TextOf(working_);
    previewText_ = incoming;
    if (incoming.empty()) {
        // A sample shows while the dialog runs: "55" inside a marker
        // background, else the letters.
        _com_ptr_t<IHostTextBackground> background;
        if (_com_ptr_t<IHostFormattedTextSymbol> formatted = Ask<IHostFormattedTextSymbol>(working_))
            formatted->get_Background(&background);
        const bool marker = background && Ask<IHostMarkerTextBackground>(background);
        previewText_ = LoadText(marker ? 2098 : 2095);
        SetTextOf(working_, previewText_);
    }
    if (parent) m_hWndParent = parent;
    // Any other result leaves *symbol and *edited as they are and still returns S_OK.
    if (DoModal() == IDOK) {
        // Takes the sample out again, and also replaces any text set while the dialog ran. By now
        // working_ may be an object of another type.
        SetTextOf(working_, incoming);
        (*symbol)->Release();
        *symbol = working_;
        (*symbol)->AddRef();
        *edited = VARIANT_TRUE;
    }
    return S_OK;
}

void CTextSymbolEditor::TakeNewObject(IUnknown* made) {
    _com_ptr_t<IHostTextSymbol> symbol = Ask<IHostTextSymbol>(made);
    if (!symbol) return;
    working_ = symbol;
    // Without this the preview would show whatever text the new object starts with.
    SetTextOf(working_, previewText_);
}

void CTextSymbolEditor::DrawPreview(HDC dc, const RECT& r) {
    const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    hostcarto::DrawTextSymbol(dc, working_, centre, PreviewPixelsPerPoint());
    // The anchor mark: a small marker made anew for every paint.
    if (_com_ptr_t<IHostSimpleMarkerSymbol> mark = Make<IHostSimpleMarkerSymbol>(CLSID_MarkerSymbol)) {
        mark->PutStyle(0);
        if (_com_ptr_t<IHostMarkerSymbol> marker = Ask<IHostMarkerSymbol>(mark)) marker->PutSize(4.0);
        // Zoom 1 keeps the mark the same size whatever the preview's zoom: 4 points give 5 pixels.
        // It is drawn after the text and so lies on top.
        DrawSymbolSwatch(dc, r, mark, 1.0);
    }
}

// ---- CTextBackgroundEditor

CTextBackgroundEditor::CTextBackgroundEditor(CWnd* parent, bool readOnly)
    : CTextEditorBase(parent, readOnly,
                      Kind{u"TextBackgroundEditor", CATID_TextBackgroundPropertyPages, CATID_HostTextBackgrounds,
                           &IID_IHostTextBackground}) {}

HRESULT CTextBackgroundEditor::EditBackground(IHostTextBackground** background, IHostTextSymbol* text, HWND parent,
                                              VARIANT_BOOL* edited, VARIANT_BOOL showUnits) {
    const HRESULT checked = CheckArguments(reinterpret_cast<IUnknown* const*>(background), edited);
    if (FAILED(checked)) return checked;
    AFX_MANAGE_STATE(SelvaneModuleState());
    showUnits_ = showUnits;
    working_ = CloneAs<IHostTextBackground>(*background);
    if (!working_) return E_INVALIDARG;
    // The preview works on a copy, so putting the edited background on it does not touch the
    // caller's text symbol.
    preview_ = text ? CloneAs<IHostFormattedTextSymbol>(text) : nullptr;
    if (!preview_) preview_ = Make<IHostFormattedTextSymbol>(CLSID_TextSymbol);
    if (preview_) preview_->put_Background(working_);
    if (parent) m_hWndParent = parent;
    if (DoModal() == IDOK) {
        (*background)->Release();
        *background = working_;
        (*background)->AddRef();
        *edited = VARIANT_TRUE;
    }
    return S_OK;
}

void CTextBackgroundEditor::TakeNewObject(IUnknown* made) {
    // An object that does not answer leaves working_ unchanged; BeforeRedraw passes a new one to
    // the preview.
    if (_com_ptr_t<IHostTextBackground> background = Ask<IHostTextBackground>(made)) working_ = background;
}

void CTextBackgroundEditor::BeforeRedraw() {
    // Repeated for each redraw because a change of type may have replaced working_ since the last
    // one.
    if (preview_) preview_->put_Background(working_);
}

void CTextBackgroundEditor::DrawPreview(HDC dc, const RECT& r) {
    const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    hostcarto::DrawTextSymbol(dc, preview_, centre, PreviewPixelsPerPoint());
}

}  // namespace symbology
