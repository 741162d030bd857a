/*
 * Runs the modal edit of a symbol and of the layers inside it. EditSymbol works on a clone, gives
 * a single marker, line or fill a one-layer wrapper, and swaps the result into the caller's
 * pointer when the dialog ends with IDOK; a text symbol goes to a separate editor object.
 * LayerStack hides which multi-layer interface is in use, and the handlers change it first and
 * then repeat the change in the list box. List rows are blank strings, so row number and layer
 * index must stay equal. Showing another layer rebuilds the property pages, and shownRow_ records
 * the row they belong to.
 */
#include "symbology/editors/SymbolEditor.h"

#include <iterator>

#include "platform/com/stream.h"
#include "platform/host/HostAppObjects.h"
#include "platform/win32/wcrt.h"
#include "platform/kernfold/objects.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/paint.h"
#include "platform/ui/responder.h"
#include "symbology/editors/EditorClasses.h"
#include "symbology/module/DisplayName.h"
#include "symbology/module/PageClasses.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/module/SymbolPropertyPage.h"

namespace symbology {

namespace {

// A symbol that answers this interface is refused by EditSymbol with a message box, before
// anything is cloned.
constexpr IID IID_IHostRepresentationRuleSymbol = {
    0x2FE1DFE4, 0x63C2, 0x4334, {0xB5, 0x22, 0x6F, 0xBE, 0x77, 0xC3, 0x10, 0x9C}};

// The layer classes of each kind.
constexpr CATID kMarkerClasses = {0x5424FB01, 0x5713, 0x11D2, {0x97, 0xE5, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
constexpr CATID kLineClasses = {0x5424FB00, 0x5713, 0x11D2, {0x97, 0xE5, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
constexpr CATID kFillClasses = {0x5424FB02, 0x5713, 0x11D2, {0x97, 0xE5, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};

// The extension ExtensionFound looks up; the classes in kExtensionOnly depend on it outside the
// globe application.
constexpr GUID kNeededExtension = {0x94305472, 0x592E, 0x11D4, {0x80, 0xEE, 0x00, 0xC0, 0x4F, 0xA8, 0xAD, 0xF8}};
// This class is also in kExtensionOnly, so the type list offers it only outside the globe
// application and with the extension found.
constexpr CLSID kGlobeExcluded = {0x470B7275, 0x3552, 0x11D6, {0xA1, 0x2D, 0x00, 0x50, 0x8B, 0xD6, 0x0C, 0xB9}};
// FillTypeList leaves these out when it runs neither in the globe application nor with the
// extension found.
constexpr CLSID kExtensionOnly[] = {
    {0x6E8EC8F7, 0xE90A, 0x11D5, {0xA1, 0x29, 0x00, 0x50, 0x8B, 0xD6, 0x0C, 0xB9}},
    {0x773F7274, 0xAEFB, 0x11D5, {0x81, 0x12, 0x00, 0xC0, 0x4F, 0xA0, 0xAD, 0xF8}},
    {0x470B7275, 0x3552, 0x11D6, {0xA1, 0x2D, 0x00, 0x50, 0x8B, 0xD6, 0x0C, 0xB9}},
    {0x773F7270, 0xAEFB, 0x11D5, {0x81, 0x12, 0x00, 0xC0, 0x4F, 0xA0, 0xAD, 0xF8}},
    {0x8D738780, 0xC069, 0x42E0, {0x9D, 0xFA, 0x2B, 0x7B, 0x61, 0x70, 0x7B, 0xA9}},
    {0xB5710C9C, 0xA9BC, 0x4A16, {0xB5, 0x78, 0x54, 0xBE, 0x17, 0x6E, 0xD5, 0x7B}},
};

// The Mask page, put among a multi-layer marker's pages by the editor, and
// the interface of a layer that keeps it out.
constexpr CLSID kMaskPage = {0x2F9EE8A0, 0x7B48, 0x11D2, {0x98, 0x2B, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
constexpr IID IID_IHostMaskExemptLayer = {
    0x869331A4, 0xA283, 0x4DCB, {0xA4, 0xD9, 0xDF, 0xD0, 0x2D, 0xC9, 0x5F, 0x3A}};

// Null in, or an interface the object lacks, gives a null pointer, so callers can chain calls and
// test only the last result.
template <class I>
_com_ptr_t<I> Ask(IUnknown* object) {
    // QueryInterface writes straight into the smart pointer, which then owns the reference it was
    // given; no further AddRef is needed.
    _com_ptr_t<I> p;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

// A pure test: the reference gained by the query is released at once, so the object's count ends
// as it began.
bool Answers(IUnknown* object, REFIID iid) {
    IUnknown* p = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p))) || !p) return false;
    p->Release();
    return true;
}

// Null means the class could not be created or its object is no symbol; FillTypeList relies on the
// second case to filter classes.
_com_ptr_t<IHostSymbol> MakeSymbol(REFCLSID clsid) {
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(clsid, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&made))) || !made)
        return nullptr;
    OleRun(made);
    _com_ptr_t<IHostSymbol> symbol = Ask<IHostSymbol>(made);
    // Drops the creation reference. The smart pointer holds its own if the query succeeded; if
    // not, this lets the object go.
    made->Release();
    return symbol;
}

// Null when the object is null, cannot be cloned, or yields a clone that is not a symbol.
_com_ptr_t<IHostSymbol> CloneOf(IUnknown* symbol) {
    _com_ptr_t<IHostClone> clone = Ask<IHostClone>(symbol);
    _com_ptr_t<IHostClone> copy;
    if (!clone || FAILED(clone->Clone(&copy)) || !copy) return nullptr;
    return Ask<IHostSymbol>(copy);
}

// The one-layer multi-layer symbol of a single marker, line or fill; the
// symbol itself when it is multi-layer already or of no such kind.
_com_ptr_t<IHostSymbol> WrapInMultiLayerSymbol(IHostSymbol* symbol) {
    // Each row pairs a kind with its multi-layer interface and the class that wraps it, so the
    // loop treats the three kinds alike.
    const struct {
        const IID* kind;
        const IID* multi;
        const CLSID* clsid;
    } kinds[] = {
        {&IID_IHostMarkerSymbol, &IID_IHostMultiLayerMarkerSymbol, &CLSID_HostMultiLayerMarkerSymbol},
        {&IID_IHostLineSymbol, &IID_IHostMultiLayerLineSymbol, &CLSID_HostMultiLayerLineSymbol},
        {&IID_IHostFillSymbol, &IID_IHostMultiLayerFillSymbol, &CLSID_HostMultiLayerFillSymbol},
    };
    for (const auto& k : kinds) {
        if (!Answers(symbol, *k.kind)) continue;
        // Breaking out leads to the final return of the symbol itself; wrapping again would nest
        // one multi-layer symbol in another.
        if (Answers(symbol, *k.multi)) break;
        _com_ptr_t<IHostSymbol> multi = MakeSymbol(*k.clsid);
        // A temporary stack picks the right AddLayer for the kind. Attaching null is harmless,
        // since it leaves the kind at kNone, so the tests can follow in one condition.
        LayerStack stack;
        stack.Attach(multi);
        if (!multi || !stack.IsMultiLayer() || FAILED(stack.Add(symbol))) break;
        return multi;
    }
    return symbol;
}

// The globe application runs the editor when the application's name is
// "Orbisk" in any case.
bool InGlobeApplication() {
    IUnknown* app = nullptr;
    if (FAILED(kf::KfCreateInstance(CLSID_HostAppRef, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&app))) ||
        !app)
        return false;
    OleRun(app);
    _com_ptr_t<IApplication> info = Ask<IApplication>(app);
    app->Release();
    BSTR name = nullptr;
    if (!info || FAILED(info->get_Name(&name)) || !name) return false;
    // The whole name must match apart from case: "ORBISK" passes, "Orbisk X" does not.
    const bool globe = _wcsicmp(name, u"Orbisk") == 0;
    // The string returned by get_Name belongs to the caller and must be freed on this path.
    SysFreeString(name);
    return globe;
}

// Failure at any step counts as not found, which shortens the type list rather than stopping the
// dialog.
bool ExtensionFound() {
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(CLSID_HostExtensionLookup, nullptr, 23, IID_IUnknown,
                                    reinterpret_cast<void**>(&made))) ||
        !made)
        return false;
    OleRun(made);
    _com_ptr_t<IHostExtensionLookup> lookup = Ask<IHostExtensionLookup>(made);
    made->Release();
    if (!lookup) return false;
    com::RegisterComClasses();  // the identifier object's class
    _com_ptr_t<IUID> uid;
    if (FAILED(kf::Guid(kNeededExtension).GetUID(&uid)) || !uid) return false;
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_UNKNOWN;
    // The variant only borrows the pointer that uid owns. It must not be cleared with
    // VariantClear, which would release a reference it never took.
    id.punkVal = uid;
    IUnknown* extension = nullptr;
    const HRESULT hr = lookup->FindExtension(id, &extension);
    const bool found = SUCCEEDED(hr) && extension;
    if (extension) extension->Release();
    return found;
}

bool IsExtensionOnly(REFCLSID clsid) {
    for (const CLSID& c : kExtensionOnly)
        if (c == clsid) return true;
    return false;
}

}  // namespace

// ---- LayerStack

void LayerStack::Attach(IUnknown* symbol) {
    // Old pointers go first so that a stack can be attached again. The chain below then sets at
    // most one of the three, which the other methods depend on.
    marker_ = nullptr;
    line_ = nullptr;
    fill_ = nullptr;
    kind_ = Kind::kNone;
    // The assignment inside the condition both stores the interface and tests it for null; the
    // first kind answered wins.
    if ((marker_ = Ask<IHostMultiLayerMarkerSymbol>(symbol)))
        kind_ = Kind::kMarker;
    else if ((line_ = Ask<IHostMultiLayerLineSymbol>(symbol)))
        kind_ = Kind::kLine;
    else if ((fill_ = Ask<IHostMultiLayerFillSymbol>(symbol)))
        kind_ = Kind::kFill;
}

// At most one branch runs, and with nothing attached the count stays 0.
int LayerStack::Count() const {
    LONG n = 0;
    if (marker_) marker_->GetLayerCount(&n);
    if (line_) line_->GetLayerCount(&n);
    if (fill_) fill_->GetLayerCount(&n);
    return static_cast<int>(n);
}

_com_ptr_t<IHostSymbol> LayerStack::Layer(int index) const {
    // Starts null so that a call that writes nothing gives a null result. One untyped pointer
    // serves the three differently typed out parameters.
    IUnknown* layer = nullptr;
    if (marker_) marker_->GetLayer(index, reinterpret_cast<IHostMarkerSymbol**>(&layer));
    if (line_) line_->GetLayer(index, reinterpret_cast<IHostLineSymbol**>(&layer));
    if (fill_) fill_->GetLayer(index, reinterpret_cast<IHostFillSymbol**>(&layer));
    _com_ptr_t<IHostSymbol> symbol = Ask<IHostSymbol>(layer);
    // Ask took its own reference for the returned pointer, so the one handed out by GetLayer is
    // released here.
    if (layer) layer->Release();
    return symbol;
}

// A layer of the wrong kind, such as a line offered to a marker stack, gives E_INVALIDARG without
// reaching the host; an unattached stack gives E_NOINTERFACE.
HRESULT LayerStack::Add(IUnknown* layer) {
    if (marker_) {
        _com_ptr_t<IHostMarkerSymbol> m = Ask<IHostMarkerSymbol>(layer);
        return m ? marker_->AddLayer(m) : E_INVALIDARG;
    }
    if (line_) {
        _com_ptr_t<IHostLineSymbol> l = Ask<IHostLineSymbol>(layer);
        return l ? line_->AddLayer(l) : E_INVALIDARG;
    }
    if (fill_) {
        _com_ptr_t<IHostFillSymbol> f = Ask<IHostFillSymbol>(layer);
        return f ? fill_->AddLayer(f) : E_INVALIDARG;
    }
    return E_NOINTERFACE;
}

// The layer is named by its object, not its index, so callers holding a row number fetch it with
// Layer(row) first.
HRESULT LayerStack::Delete(IUnknown* layer) {
    if (marker_) return marker_->DeleteLayer(Ask<IHostMarkerSymbol>(layer));
    if (line_) return line_->DeleteLayer(Ask<IHostLineSymbol>(layer));
    if (fill_) return fill_->DeleteLayer(Ask<IHostFillSymbol>(layer));
    return E_NOINTERFACE;
}

// The index is the place the layer is to have afterwards, as in the calls with row - 1 and row +
// 1.
HRESULT LayerStack::Move(IUnknown* layer, int index) {
    if (marker_) return marker_->MoveLayer(Ask<IHostMarkerSymbol>(layer), index);
    if (line_) return line_->MoveLayer(Ask<IHostLineSymbol>(layer), index);
    if (fill_) return fill_->MoveLayer(Ask<IHostFillSymbol>(layer), index);
    return E_NOINTERFACE;
}

// ---- CSymbolEditor

BEGIN_MESSAGE_MAP(CSymbolEditor, CEditorFrame)
ON_BN_CLICKED(CSymbolEditor::kAdd, &CSymbolEditor::OnAdd)
ON_BN_CLICKED(CSymbolEditor::kDelete, &CSymbolEditor::OnDelete)
ON_BN_CLICKED(CSymbolEditor::kUp, &CSymbolEditor::OnUp)
ON_BN_CLICKED(CSymbolEditor::kDown, &CSymbolEditor::OnDown)
ON_BN_CLICKED(CSymbolEditor::kCopy, &CSymbolEditor::OnCopy)
ON_BN_CLICKED(CSymbolEditor::kPaste, &CSymbolEditor::OnPaste)
ON_BN_CLICKED(CSymbolEditor::kCrosshair, &CSymbolEditor::OnRedrawClick)
ON_BN_CLICKED(CSymbolEditor::kStraight, &CSymbolEditor::OnRedrawClick)
ON_BN_CLICKED(CSymbolEditor::kZigZag, &CSymbolEditor::OnRedrawClick)
ON_CBN_SELCHANGE(CSymbolEditor::kType, &CSymbolEditor::OnTypeChange)
ON_CBN_SELCHANGE(CSymbolEditor::kUnits, &CSymbolEditor::OnUnitsChange)
ON_CONTROL(LBN_SELCHANGE, CSymbolEditor::kLayers, &CSymbolEditor::OnLayerChange)
ON_NOTIFY(TCN_SELCHANGE, CSymbolEditor::kTabs, &CSymbolEditor::OnTabChange)
ON_MESSAGE(WM_DRAWITEM, &CSymbolEditor::OnDrawItem)
ON_MESSAGE(WM_DESTROY, &CSymbolEditor::OnDestroy)
ON_MESSAGE(WM_HELP, &CSymbolEditor::OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, &CSymbolEditor::OnContextMenu)
END_MESSAGE_MAP()

CSymbolEditor::CSymbolEditor(CWnd* parent, bool readOnly, IUnknown* options)
    : CEditorFrame(kDialog, parent, {kPreview, kUnits, kTabs, kPageArea}, kProfileSection),
      readOnly_(readOnly),
      options_(options) {}

// Repeats the clear done on WM_DESTROY, for an editor whose dialog was never opened, as when
// EditSymbol returns early or hands over a text symbol.
CSymbolEditor::~CSymbolEditor() { types_.Clear(); }

// Cancelling still returns S_OK, so a caller must look at *edited to learn whether the symbol was
// replaced.
HRESULT CSymbolEditor::EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited, VARIANT_BOOL showUnits) {
    // Set before any check, so that every error return with a valid pointer reports no edit.
    if (edited) *edited = VARIANT_FALSE;
    if (!edited || !symbol) return E_POINTER;
    if (!*symbol) return E_INVALIDARG;
    // Switches MFC to this module's state until the function returns; it has to come before the
    // string and dialog resources are used.
    AFX_MANAGE_STATE(SelvaneModuleState());
    if (Answers(*symbol, IID_IHostRepresentationRuleSymbol)) {
        kf::String text;
        text.LoadStringW(SelvaneResourceModule(), 2102);
        // The message box borrows the parent window's caption as its title; without a parent the
        // title stays empty.
        char16_t caption[256] = {};
        if (parent) GetWindowTextW(parent, caption, 256);
        kf::KfMessageBox(parent, text, kf::String(std::u16string(caption)), MB_OK | MB_ICONERROR);
        return E_INVALIDARG;
    }
    if (!Answers(*symbol, IID_IHostClone)) return E_INVALIDARG;
    showUnits_ = showUnits;
    working_ = CloneOf(*symbol);
    if (!working_) return E_INVALIDARG;
    // Wrapping comes before Attach so that the stack sees the multi-layer form. Symbols that are
    // no marker, line or fill pass through unchanged and may leave the stack at kNone.
    working_ = WrapInMultiLayerSymbol(working_);
    layers_.Attach(working_);
    if (_com_ptr_t<IHostTextSymbol> text = Ask<IHostTextSymbol>(working_)) {
        // Text symbols have an editor of their own, given this editor's
        // options and read-only flag; without it the symbol is left as it is.
        return HandToTextEditor(text, symbol, parent, edited);
    }
    if (parent) m_hWndParent = parent;
    // The caller's pointer owns one reference: the old symbol's is released and a new one is added
    // for the clone, while working_ keeps its own.
    if (DoModal() == IDOK) {
        (*symbol)->Release();
        *symbol = working_;
        (*symbol)->AddRef();
        *edited = VARIANT_TRUE;
    }
    return S_OK;
}

// Returns S_OK on every path, even when the text editor cannot be created or fails; *edited alone
// tells whether the symbol was replaced.
HRESULT CSymbolEditor::HandToTextEditor(IHostTextSymbol* text, IHostSymbol** symbol, HWND parent,
                                        VARIANT_BOOL* edited) {
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(CLSID_TextSymbolEditor, nullptr, 23, IID_IUnknown,
                                    reinterpret_cast<void**>(&made))) ||
        !made)
        return S_OK;
    _com_ptr_t<ITextSymbolEditing> editor = Ask<ITextSymbolEditing>(made);
    made->Release();
    if (!editor) return S_OK;
    if (_com_ptr_t<ISymbolEditorOptions> options = Ask<ISymbolEditorOptions>(editor); options && options_)
        options->putref_Options(options_);
    if (readOnly_)
        if (_com_ptr_t<IReadOnlyEditing> readOnly = Ask<IReadOnlyEditing>(editor)) readOnly->put_ReadOnly(VARIANT_TRUE);
    // The editor may put another object into this in/out pointer, so it gets a reference of its
    // own, and whatever it holds after the call is released once.
    IHostTextSymbol* edit = text;
    edit->AddRef();
    VARIANT_BOOL changed = VARIANT_FALSE;
    const HRESULT hr = editor->EditSymbol(&edit, parent, &changed);
    // Accepted only if the call succeeded, reported a change and left a symbol; otherwise the
    // caller's symbol stays in place.
    _com_ptr_t<IHostSymbol> result = SUCCEEDED(hr) && changed != VARIANT_FALSE ? Ask<IHostSymbol>(edit) : nullptr;
    if (edit) edit->Release();
    if (!result) return S_OK;
    working_ = result;
    (*symbol)->Release();
    *symbol = working_;
    (*symbol)->AddRef();
    *edited = VARIANT_TRUE;
    return S_OK;
}

BOOL CSymbolEditor::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    BeginFrame();
    // The pages start with layer 0, which agrees with the initial value of shownRow_ and with the
    // row selected below.
    PagesForLayer(0);

    layerList_.Attach(this, kLayers);
    const HWND list = GetDlgItem(kLayers);
    // Row height depends on the kind: 36 for markers, 24 for lines and 45 for fills and everything
    // else.
    const int height = layers_.GetKind() == LayerStack::Kind::kMarker ? 36
                       : layers_.GetKind() == LayerStack::Kind::kLine ? 24
                                                                      : 45;
    SendMessageW(list, LB_SETITEMHEIGHT, 0, height);
    // A symbol without layers still gets one row, which stands for the symbol itself.
    const int rows = layers_.IsMultiLayer() ? layers_.Count() : 1;
    for (int i = 0; i < rows; ++i) AddRow();
    layerList_.SetSymbol(working_, GetDlgItem(kPreview));
    SelectRow(0);

    FillTypeList();
    // The type list must be filled first, since the selection looks for the layer's class among
    // its entries.
    SelectTypeOfObject(layers_.IsMultiLayer() ? layers_.Layer(0).GetInterfacePtr() : working_.GetInterfacePtr());

    // Each button's identifier with the image type it is given. The static_assert ties the table's
    // length to imageButtons_, so a new button needs an entry in both.
    const struct {
        int id, type;
    } images[] = {{kAdd, 11}, {kDelete, 8}, {kUp, 0}, {kDown, 1}, {kCopy, 9}, {kPaste, 10}, {2681, 27}, {2683, 28}};
    static_assert(std::size(images) == sizeof imageButtons_ / sizeof imageButtons_[0]);
    for (std::size_t i = 0; i < std::size(images); ++i)
        if (imageButtons_[i].Attach(this, static_cast<UINT>(images[i].id))) imageButtons_[i].SetButtonType(images[i].type);
    ::EnableWindow(GetDlgItem(2681), FALSE);
    ::EnableWindow(GetDlgItem(2683), FALSE);
    // The crosshair starts checked, so the first painting of a marker's preview already includes
    // it.
    if (layers_.GetKind() == LayerStack::Kind::kMarker) {
        ::ShowWindow(GetDlgItem(kCrosshair), SW_SHOW);
        CheckDlgButton(m_hWnd, kCrosshair, BST_CHECKED);
    }
    // The two line buttons appear for line symbols only, with the straight one checked at the
    // start.
    if (layers_.GetKind() == LayerStack::Kind::kLine) {
        ::ShowWindow(GetDlgItem(kStraight), SW_SHOW);
        ::ShowWindow(GetDlgItem(kZigZag), SW_SHOW);
        CheckDlgButton(m_hWnd, kStraight, BST_CHECKED);
    }
    EndFrame();
    return TRUE;
}

// Builds the list for one layer, or for the whole symbol when it has no layers. The Mask page has
// to be added before ShowPageList takes the list over by move.
void CSymbolEditor::PagesForLayer(int row) {
    _com_ptr_t<IHostSymbol> layer = layers_.IsMultiLayer() ? layers_.Layer(row) : working_;
    PageListRequest request;
    request.category = CATID_SymbolPropertyPages;
    request.object = layer;
    request.options = options_;
    request.readOnly = readOnly_;
    PageList pages = BuildPageList(request);
    AddMaskPage(pages);
    ShowPageList(std::move(pages));
}

void CSymbolEditor::AddMaskPage(PageList& pages) const {
    if (layers_.GetKind() != LayerStack::Kind::kMarker) return;
    // One exempt layer anywhere in the stack keeps the page out, even when another layer is the
    // one shown.
    for (int i = 0; i < layers_.Count(); ++i)
        if (Answers(layers_.Layer(i), IID_IHostMaskExemptLayer)) return;
    IUnknown* made = nullptr;
    if (FAILED(kf::KfCreateInstance(kMaskPage, nullptr, 23, IID_IUnknown, reinterpret_cast<void**>(&made))) || !made)
        return;
    _com_ptr_t<IHostPageContext> context = Ask<IHostPageContext>(made);
    made->Release();
    _com_ptr_t<IPropertyPage> page = Ask<IPropertyPage>(context);
    if (!page) return;
    // Not asked whether it applies, not told the read-only flag: it edits
    // the whole marker.
    LONG priority = 0;
    context->get_Priority(&priority);
    // The whole working symbol goes first and the options second. The array holds borrowed
    // pointers, which the members keep alive during the call.
    std::vector<IUnknown*> objects{working_.GetInterfacePtr()};
    if (options_) objects.push_back(options_);
    page->SetObjects(static_cast<ULONG>(objects.size()), objects.data());
    InsertByPriority(pages, ListedPage{page, priority});
}

// The category follows the kind of the stack; with kNone the list stays empty, and
// NewOfSelectedType then has nothing to create.
void CSymbolEditor::FillTypeList() {
    const CATID* category = layers_.GetKind() == LayerStack::Kind::kMarker ? &kMarkerClasses
                            : layers_.GetKind() == LayerStack::Kind::kLine ? &kLineClasses
                            : layers_.GetKind() == LayerStack::Kind::kFill ? &kFillClasses
                                                                           : nullptr;
    if (!category) return;
    const bool globe = InGlobeApplication();
    // The globe application counts as having the extension, so the lookup is skipped there.
    const bool extensions = globe || ExtensionFound();
    kf::CategoryMgr classes(*category);
    const HWND combo = GetDlgItem(kType);
    CLSID clsid{};
    while (classes.CreateNext(&clsid)) {
        // The multi-layer classes are containers for layers, so they are not offered as layer
        // types themselves.
        if (clsid == CLSID_HostMultiLayerMarkerSymbol || clsid == CLSID_HostMultiLayerLineSymbol ||
            clsid == CLSID_HostMultiLayerFillSymbol)
            continue;
        if (globe && clsid == kGlobeExcluded) continue;
        if (!extensions && IsExtensionOnly(clsid)) continue;
        // Only classes whose objects are symbols.
        if (!MakeSymbol(clsid)) continue;
        types_.Add(combo, clsid, ClassDisplayName(clsid));
    }
}

void CSymbolEditor::SelectTypeOfObject(IUnknown* layer) { types_.SelectClassOf(GetDlgItem(kType), layer); }

// The layer list shows the symbol too, so it is repainted with the rest; the window test covers
// calls made while there is no dialog.
void CSymbolEditor::Redraw() {
    CEditorFrame::Redraw();
    if (m_hWnd) InvalidateRect(GetDlgItem(kLayers), nullptr, TRUE);
}

// With no selection LB_GETCURSEL gives LB_ERR, which is -1; that is why the handlers test for row
// < 0.
int CSymbolEditor::SelectedRow() const {
    return static_cast<int>(SendMessageW(GetDlgItem(kLayers), LB_GETCURSEL, 0, 0));
}

// The text is empty because layerList_ draws the rows. All rows being alike, it does not matter
// where the new one lands, only that the count matches the layers.
void CSymbolEditor::AddRow() { SendMessageW(GetDlgItem(kLayers), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"")); }

// LB_SETCURSEL sends no LBN_SELCHANGE, so OnLayerChange does not run and the caller must update
// the pages and shownRow_ itself.
void CSymbolEditor::SelectRow(int row) { SendMessageW(GetDlgItem(kLayers), LB_SETCURSEL, static_cast<WPARAM>(row), 0); }

// Brings pages, type list and shownRow_ to the same layer; the stack must already be in its final
// order, because the row is used as a layer index.
void CSymbolEditor::SetShownRow(int row) {
    PagesForLayer(row);
    if (layers_.IsMultiLayer()) SelectTypeOfObject(layers_.Layer(row));
    shownRow_ = row;
}

_com_ptr_t<IHostSymbol> CSymbolEditor::NewOfSelectedType() const {
    const CLSID* clsid = types_.Selected(GetDlgItem(kType));
    return clsid ? MakeSymbol(*clsid) : nullptr;
}

// The new layer comes in at index 0, so with two layers the former first becomes row 1 of three,
// and row 0 is the one to select and show.
void CSymbolEditor::OnAdd() {
    _com_ptr_t<IHostSymbol> layer = NewOfSelectedType();
    if (!layer || FAILED(layers_.Add(layer))) return;
    AddRow();
    SelectRow(0);
    layerList_.Refresh();
    SetShownRow(0);
}

void CSymbolEditor::OnDelete() {
    const HWND list = GetDlgItem(kLayers);
    const int rows = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const int row = SelectedRow();
    // The last remaining layer cannot be deleted, so the symbol keeps at least one.
    if (rows <= 1 || row < 0) return;
    // The stack is changed first; if that fails, the list box is left alone and the two still
    // agree.
    if (FAILED(layers_.Delete(layers_.Layer(row)))) return;
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    // The layer above is shown next: deleting row 2 selects row 1. Deleting row 0 stays at 0, now
    // the layer that was at 1.
    const int next = row > 0 ? row - 1 : 0;
    SelectRow(next);
    layerList_.Refresh();
    SetShownRow(next);
}

void CSymbolEditor::OnUp() {
    const int row = SelectedRow();
    if (row <= 0 || FAILED(layers_.Move(layers_.Layer(row), row - 1))) return;
    SelectRow(row - 1);
    layerList_.Refresh();
    Redraw();
    // The same layer stays on show, so its pages are kept and only the number follows. After a
    // move from 2 to 1, a stale 2 would make OnLayerChange ignore a click on row 2.
    shownRow_ = row - 1;
}

void CSymbolEditor::OnDown() {
    const int row = SelectedRow();
    const int rows = static_cast<int>(SendMessageW(GetDlgItem(kLayers), LB_GETCOUNT, 0, 0));
    // The last row has nowhere to go: with three rows, row 2 fails the test 2 >= 3 - 1.
    if (row < 0 || row >= rows - 1 || FAILED(layers_.Move(layers_.Layer(row), row + 1))) return;
    SelectRow(row + 1);
    layerList_.Refresh();
    Redraw();
    shownRow_ = row + 1;
}

void CSymbolEditor::OnCopy() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Keeps a clone, so later edits to the layer do not alter what is pasted. If cloning fails,
    // the earlier copy remains.
    if (_com_ptr_t<IHostSymbol> copy = CloneOf(layers_.Layer(row))) copied_ = copy;
}

void CSymbolEditor::OnPaste() {
    const int row = SelectedRow();
    if (!copied_ || row < 0) return;
    // Cloned again for each paste, so that pasting twice adds two separate layers and the stored
    // copy stays unshared.
    _com_ptr_t<IHostSymbol> clone = CloneOf(copied_);
    if (!clone || FAILED(layers_.Add(clone))) return;
    // Add puts the clone first, then it moves to the selected row. With A, B, C and row 1
    // selected: X, A, B, C becomes A, X, B, C, and B slides down to row 2.
    layers_.Move(clone, row);
    AddRow();
    SelectRow(row);
    layerList_.Refresh();
    SetShownRow(row);
}

void CSymbolEditor::OnTypeChange() {
    const int row = SelectedRow();
    if (row < 0) return;
    // Made before the old layer is deleted, so a type that cannot be created leaves the symbol
    // unchanged.
    _com_ptr_t<IHostSymbol> layer = NewOfSelectedType();
    if (!layer) return;
    const HWND list = GetDlgItem(kLayers);
    if (FAILED(layers_.Delete(layers_.Layer(row)))) return;
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
    layers_.Add(layer);
    // Replacement is delete, add, move: from A, B, C with row 1 selected, A, C becomes X, A, C and
    // then A, X, C.
    layers_.Move(layer, row);
    AddRow();
    SelectRow(row);
    layerList_.Refresh();
    // SetShownRow is not used here because the type list already shows the class the user has just
    // picked.
    PagesForLayer(row);
    shownRow_ = row;
}

void CSymbolEditor::OnLayerChange() {
    const int row = SelectedRow();
    // Clicking the row already shown does nothing, which spares rebuilding its pages.
    if (row >= 0 && row != shownRow_) SetShownRow(row);
}

void CSymbolEditor::OnRedrawClick() { Redraw(); }

// Serves the two owner-drawn controls, the layer list and the preview; a request from another
// control goes to the default handling.
LRESULT CSymbolEditor::OnDrawItem(WPARAM, LPARAM lp) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    if (item && item->CtlID == static_cast<UINT>(kLayers)) {
        layerList_.DrawItem(*item);
        return TRUE;
    }
    if (!item || item->CtlID != static_cast<UINT>(kPreview)) return Default();
    const RECT& r = item->rcItem;
    FillRect(item->hDC, &r, GetSysColorBrush(COLOR_WINDOW));
    // Drawn before the symbol, so the marker lies over the dotted lines that cross at the
    // preview's centre.
    if (layers_.GetKind() == LayerStack::Kind::kMarker && IsDlgButtonChecked(m_hWnd, kCrosshair) == BST_CHECKED) {
        HPEN pen = CreatePen(PS_DOT, 1, RGB(100, 0, 100));
        HGDIOBJ old = SelectObject(item->hDC, pen);
        const int midY = r.top + (r.bottom - r.top) / 2, midX = r.left + (r.right - r.left) / 2;
        MoveToEx(item->hDC, r.left, midY, nullptr);
        LineTo(item->hDC, r.right, midY);
        MoveToEx(item->hDC, midX, r.top, nullptr);
        LineTo(item->hDC, midX, r.bottom);
        // The pen must be out of the device context before it is deleted, since GDI objects should
        // not be deleted while selected.
        SelectObject(item->hDC, old);
        DeleteObject(pen);
    }
    // The preview draws the whole working symbol, not just the selected layer, at the current
    // zoom.
    DrawSymbolSwatch(item->hDC, r, working_, kZoomFactors[ZoomIndex()]);
    return TRUE;
}

namespace {

// Both the point and the window rectangle are in screen coordinates. A null window gives false,
// and PtInRect leaves out the right and bottom edges.
bool InWindow(HWND window, POINT screen) {
    RECT r{};
    return window && GetWindowRect(window, &r) && PtInRect(&r, screen);
}

}  // namespace

// F1: a point over the page area is the page's help; elsewhere a control's
// identifier is its help context. The dialog's own help follows.
LRESULT CSymbolEditor::OnHelp(WPARAM wp, LPARAM lp) {
    if (const auto* info = reinterpret_cast<const HELPINFO*>(lp)) {
        if (Site() && InWindow(GetDlgItem(kPageArea), info->MousePos)) {
            Site()->HelpForControl(info->iCtrlId);
        } else if (info->iCtrlId != -1) {
            WinHelpW(m_hWnd, m_helpFile.empty() ? nullptr : m_helpFile.c_str(), HELP_CONTEXTPOPUP,
                     static_cast<ULONG_PTR>(info->iCtrlId));
        }
    }
    return CHelpDialog::OnHelpMessage(wp, lp);
}

// The context menu: over the tab strip or the page area the page area's
// help; elsewhere a pair (identifier, identifier) for every identified
// control.
LRESULT CSymbolEditor::OnContextMenu(WPARAM wp, LPARAM lp) {
    // The casts to short keep the sign, needed on monitors left of or above the primary one: a low
    // word of 0xFFF6 becomes -10, not 65526.
    const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    if (InWindow(GetDlgItem(kTabs), at) || InWindow(GetDlgItem(kPageArea), at)) {
        if (Site()) Site()->ContextHelpAt(at);
        return TRUE;
    }
    std::vector<DWORD> pairs;
    // Walks the direct children only. Identifier 0 is skipped because a zero would end the list
    // early.
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (const int id = ::GetDlgCtrlID(c); id != 0) {
            pairs.push_back(static_cast<DWORD>(id));
            pairs.push_back(static_cast<DWORD>(id));
        }
    // WinHelp reads pairs up to a pair of zeros; for controls 2668 and 2669 the array is 2668,
    // 2668, 2669, 2669, 0, 0.
    pairs.push_back(0);
    pairs.push_back(0);
    WinHelpW(reinterpret_cast<HWND>(wp), m_helpFile.c_str(), HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(pairs.data()));
    return TRUE;
}

void CSymbolEditor::OnOK() {
    // In read-only mode OK does nothing and the dialog stays open, so this path never gives
    // EditSymbol an IDOK.
    if (readOnly_) return;
    CEditorFrame::OnOK();
}

LRESULT CSymbolEditor::OnDestroy(WPARAM wp, LPARAM lp) {
    // WM_DESTROY reaches the dialog before its children are destroyed, so the type combo still
    // exists when its entries are cleared.
    types_.Clear();
    return CEditorFrame::OnDestroy(wp, lp);
}

}  // namespace symbology
