/*
 * Runs the modal symbol selector and the COM object that callers drive it through. The object
 * collects symbols, and SelectSymbol opens a dialog over its vector. The dialog edits clones, so
 * the caller's entries change only when it ends with OK. List picks, the property editor and Reset
 * all write to the working symbols and then go through Renew, which refreshes the options pane and
 * the preview. The gallery class found at startup from the first symbol's kind decides what the
 * list, the categories, the preview and the style menu work on.
 */
#include "symbology/selector/SymbolSelector.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/com/unknown.h"
#include "platform/kernfold/kernfold.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/menus.h"
#include "platform/ui/paint.h"
#include "platform/win32/resource_objects.h"
#include "platform/gdi/gdi.h"
#include "symbology/editors/EditorClasses.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/selector/SaveSymbolToStyle.h"

namespace symbology {

namespace {

constexpr UINT kAllCategories = 2086;
constexpr UINT kSaveCaption = 2997;

// Null comes back for a null symbol, for one without IHostClone, and when Clone leaves no copy, so
// a caller sees one kind of failure.
_com_ptr_t<IUnknown> CloneOf(IUnknown* symbol) {
    _com_ptr_t<IHostClone> clone;
    if (!symbol || FAILED(symbol->QueryInterface(IID_IHostClone, reinterpret_cast<void**>(&clone))) || !clone)
        return nullptr;
    _com_ptr_t<IHostClone> copy;
    clone->Clone(&copy);
    return _com_ptr_t<IUnknown>(static_cast<IUnknown*>(copy.GetInterfacePtr()));
}

// QueryInterface adds a reference on success; it is released at once because only the answer
// matters here.
bool Answers(IUnknown* object, const IID& iid) {
    IUnknown* p = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&p))) || !p) return false;
    p->Release();
    return true;
}

// The kind of a symbol: line, fill, marker, else text (not asked).
const IID& KindOf(IUnknown* symbol) {
    // The order decides for a symbol that answers several of these interfaces: the first match
    // wins. A null symbol answers none and so counts as text. The result refers to a global IID,
    // so callers may keep the reference.
    if (Answers(symbol, IID_IHostLineSymbol)) return IID_IHostLineSymbol;
    if (Answers(symbol, IID_IHostFillSymbol)) return IID_IHostFillSymbol;
    if (Answers(symbol, IID_IHostMarkerSymbol)) return IID_IHostMarkerSymbol;
    return IID_IHostTextSymbol;
}

UINT PaneOf(const IID& kind) {
    if (kind == IID_IHostLineSymbol) return OptionsPane::kLinePane;
    if (kind == IID_IHostFillSymbol) return OptionsPane::kFillPane;
    if (kind == IID_IHostMarkerSymbol) return OptionsPane::kMarkerPane;
    return OptionsPane::kTextPane;
}

// Takes ownership of the BSTR: the text is copied and the BSTR freed, so the caller must not use
// it again. The length comes from the BSTR itself, which keeps embedded nulls, and a null BSTR
// gives an empty string.
std::u16string Take(BSTR text) {
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return s;
}

// Menu commands count up from here, one per entry, so a command minus this value is the entry's
// index.
constexpr UINT kFirstStyleCommand = 50000;
constexpr UINT kAddStyle = 2085;
constexpr int kExtensionLength = 6;  // ".style"

// Folds the letters a to z only; other letters stay as they are, so names that differ in the case
// of an accented letter still compare as different.
std::u16string Upper(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

// The account name of the process's user, cut to 127 bytes before conversion. It is empty when the
// user has no passwd entry, and callers have to allow for that.
std::u16string Logon() {
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_name) return {};
    return win32::FromHostPath(std::string(pw->pw_name).substr(0, 127));
}

_com_ptr_t<IHostStyleGalleryStorage> StorageOf(IHostStyleGallery* gallery) {
    _com_ptr_t<IHostStyleGalleryStorage> storage;
    if (gallery) gallery->QueryInterface(IID_IHostStyleGalleryStorage, reinterpret_cast<void**>(&storage));
    return storage;
}

// One successful Next is enough, so the items are not counted. The file has to be in the gallery's
// storage when this is asked, which is why StyleReferenceEntries adds a candidate first.
bool HasItems(IHostStyleGallery* gallery, const std::u16string& className, const std::u16string& file) {
    BSTR cls = SysAllocString(className.c_str()), f = SysAllocString(file.c_str()), none = SysAllocString(u"");
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    gallery->get_Items(cls, f, none, &items);
    _com_ptr_t<IHostStyleGalleryItem> item;
    const bool any = items && items->Next(&item) == S_OK && item;
    for (BSTR b : {cls, f, none}) SysFreeString(b);
    return any;
}

}  // namespace

// Builds the style menu in two passes: first the files the gallery already references, in storage
// order, then files in the styles folder that could be added. The second pass leaves out labels
// the first has used. Without a storage interface the result is empty.
std::vector<StyleMenuEntry> StyleReferenceEntries(IHostStyleGallery* gallery, const std::u16string& className,
                                                  const std::u16string& stylesFolder, const std::u16string& logon) {
    std::vector<StyleMenuEntry> entries;
    _com_ptr_t<IHostStyleGalleryStorage> storage = StorageOf(gallery);
    if (!storage) return entries;
    std::set<std::u16string> referenced;
    LONG files = 0;
    storage->get_FileCount(&files);
    for (LONG i = 0; i < files; ++i) {
        BSTR b = nullptr, e = nullptr;
        storage->get_File(i, &b);
        storage->get_FileError(i, &e);
        const std::u16string path = Take(b), error = Take(e);
        const std::u16string base = path.substr(0, path.size() > kExtensionLength ? path.size() - kExtensionLength : 0);
        const size_t slash = base.find_last_of(u'\\');
        // The folder keeps its trailing backslash, so it equals stylesFolder only if that ends in
        // one too.
        const std::u16string folder = slash == std::u16string::npos ? u"" : base.substr(0, slash + 1);
        const std::u16string name = slash == std::u16string::npos ? base : base.substr(slash + 1);
        std::u16string label =
            (Upper(folder) == Upper(stylesFolder) || Upper(name) == Upper(logon)) ? name : base;
        // The label is stored, not the path. A file from another folder normally has its whole
        // base as label, so it does not hide a file of the same name in the styles folder.
        referenced.insert(Upper(label));
        std::u16string shown;
        // A menu takes a single ampersand as the mark of an access key, so each one is doubled:
        // "A&B" becomes "A&&B" and shows as "A&B".
        for (char16_t c : label) {
            shown += c;
            if (c == u'&') shown += u'&';
        }
        // A file that gave no items says why (the cause after its name).
        if (!error.empty()) {
            const size_t colon = error.find(u": ");
            shown += u" (" + (colon == std::u16string::npos ? error : error.substr(colon + 2)) + u")";
        }
        // The id is worked out before the entry is pushed, so the first is 50000, the second
        // 50001, and MoreSymbols can index the vector by it. Entries must not be reordered or
        // removed afterwards.
        entries.push_back({static_cast<UINT>(kFirstStyleCommand + entries.size()), shown, path, true});
    }
    // The styles folder's other files that hold items of the class.
    std::vector<std::pair<std::u16string, std::u16string>> found;  // upper name, name
    // With the error code, a folder that cannot be opened yields an empty range instead of an
    // exception.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(win32::HostPath(stylesFolder), ec)) {
        const std::u16string name = win32::FromHostPath(f.path().filename().string());
        // The length test comes first, so substr never starts before the name; it also drops a
        // file called just ".style".
        if (name.size() <= kExtensionLength || Upper(name.substr(name.size() - kExtensionLength)) != u".STYLE")
            continue;
        found.emplace_back(Upper(name), name);
    }
    // Directory order is unspecified. The pair sorts by its folded name first, so the menu order
    // does not depend on case.
    std::sort(found.begin(), found.end());
    for (const auto& [upper, name] : found) {
        const std::u16string label = name.substr(0, name.size() - kExtensionLength);
        if (referenced.count(Upper(label))) continue;
        BSTR bare = SysAllocString(name.c_str());
        // The file is added only for as long as it takes to ask for its items, then removed, so
        // that building the menu leaves the set of references as it was. The removal depends on
        // the same S_OK as the query.
        const bool added = storage->AddFile(bare) == S_OK;
        const bool offered = added && HasItems(gallery, className, name);
        if (added) storage->RemoveFile(bare);
        SysFreeString(bare);
        if (offered) entries.push_back({static_cast<UINT>(kFirstStyleCommand + entries.size()), label, name, false});
    }
    return entries;
}

// The caller's vector is borrowed, not copied, and must outlive the dialog. Entry i of the working
// symbols always stands for entry i of that vector, which Reset and OnOK rely on.
SymbolSelectorDialog::SymbolSelectorDialog(CWnd* parent, std::vector<_com_ptr_t<IUnknown>>* symbols,
                                           IUnknown* options)
    : CHelpDialog(kDialog, parent), callers_(symbols), options_(options) {
    SetHelpFile(u"vosk_csDisplayUI.hlp");
    for (const auto& s : *callers_) working_.push_back(CloneOf(s));
    multi_ = working_.size() > 1;
    // With several symbols the preview is a clone of its own; with one it stays null and
    // DrawPreview draws the working symbol directly.
    if (multi_) preview_ = CloneOf(callers_->front());
}

SymbolSelectorDialog::~SymbolSelectorDialog() = default;

// Control setup depends on earlier steps here: the class must be known before the categories can
// be read, and the list must be attached before it is filled. Without a gallery or a matching
// class the dialog still opens, with an empty class name.
BOOL SymbolSelectorDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    hostcarto::RegisterStyleGalleryClasses();
    IUnknown* made = nullptr;
    if (SUCCEEDED(kf::KfCreateInstance(CLSID_HostStyleGallery, nullptr, 23, IID_IUnknown,
                                       reinterpret_cast<void**>(&made))) &&
        made) {
        OleRun(made);
        made->QueryInterface(IID_IHostStyleGallery, reinterpret_cast<void**>(&gallery_));
        made->Release();
    }
    const IID& kind = KindOf(working_.empty() ? nullptr : working_.front().GetInterfacePtr());
    LONG classes = 0;
    if (gallery_) gallery_->get_ClassCount(&classes);
    // Stops at the first class whose item kind equals the symbol's kind; later classes of the same
    // kind are not looked at.
    for (LONG i = 0; i < classes && !class_; ++i) {
        _com_ptr_t<IHostStyleGalleryClass> c;
        IID itemKind{};
        if (SUCCEEDED(gallery_->get_Class(i, &c)) && c && SUCCEEDED(c->get_ItemKind(&itemKind)) && itemKind == kind)
            class_ = c;
    }
    if (class_) {
        BSTR name = nullptr;
        class_->get_Name(&name);
        className_ = Take(name);
    }
    DecideSave();
    list_.Attach(this, kGallery);
    FillCategories();

    // The pane is given the address of the working vector, not a copy, so the vector has to stay
    // in place while the pane exists; WM_DESTROY takes them down in that order.
    pane_ = OptionsPane::Make(&working_, PaneOf(kind));
    if (pane_ && pane_->Create(PaneOf(kind), this)) {
        RECT r{};
        HWND holder = GetDlgItem(kPlaceholder);
        ::GetWindowRect(holder, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(pane_->m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        pane_->SetPaneSymbol(this, preview_);
        ::ShowWindow(pane_->m_hWnd, SW_SHOW);
    }
    // Posted, not called, so the fill starts from the message loop after initialization has
    // returned.
    PostMessage(kFillMessage);
    return TRUE;
}

// Rebuilds the combo and keeps the user's choice if that category still exists. Setting the
// selection by message sends no CBN_SELCHANGE, so a caller that wants the list to follow has to
// refill it.
void SymbolSelectorDialog::FillCategories() {
    HWND combo = GetDlgItem(kCategory);
    std::u16string kept;
    // The text must be read before the reset clears it. On the first call the combo is empty and
    // nothing is kept.
    if (::SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0) kept = GetDlgItemText(kCategory);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    kf::String all;
    all.LoadStringW(SelvaneResourceModule(), kAllCategories);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(all.Text().c_str()));
    // The categories of the class: those its items carry.
    std::set<std::u16string> categories;
    _com_ptr_t<IHostEnumStyleGalleryItem> items;
    if (gallery_ && !className_.empty()) {
        BSTR name = SysAllocString(className_.c_str()), none = SysAllocString(u"");
        gallery_->get_Items(name, none, none, &items);
        SysFreeString(name);
        SysFreeString(none);
    }
    for (_com_ptr_t<IHostStyleGalleryItem> item; items && items->Next(&item) == S_OK && item; item = nullptr) {
        BSTR category = nullptr;
        item->get_Category(&category);
        std::u16string c = Take(category);
        // The set removes duplicates and sorts; items without a category add nothing.
        if (!c.empty()) categories.insert(c);
    }
    for (const std::u16string& c : categories)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.c_str()));
    // The search is for the whole string, from the start of the combo. If it finds nothing, index
    // 0, the entry for all categories, is selected.
    LRESULT at = kept.empty() ? CB_ERR : ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                        reinterpret_cast<LPARAM>(kept.c_str()));
    ::SendMessageW(combo, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
}

std::u16string SymbolSelectorDialog::Category() const {
    // Index 0 is the entry for all categories and CB_ERR is -1, so both give the empty string that
    // FillGallery takes as no filter.
    return ::SendDlgItemMessageW(m_hWnd, kCategory, CB_GETCURSEL, 0, 0) > 0 ? GetDlgItemText(kCategory)
                                                                            : std::u16string();
}

void SymbolSelectorDialog::Refill() {
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    list_.SendMessage(LVM_DELETEALLITEMS);
    list_.FillGallery(className_, Category(), nullptr);
    SetCursor(before);
}

void SymbolSelectorDialog::Pick() {
    _com_ptr_t<IUnknown> chosen = list_.SelectedSymbol();
    if (!chosen) return;
    // Every working entry now points to one shared object. They become separate again in OnOK,
    // which clones each entry for the caller.
    for (auto& w : working_) w = chosen;
    std::u16string name;
    if (list_.SelectedName(name)) resultName_ = name;
    Renew();
}

// Has to follow any replacement of the working symbols: the separate preview clone used for
// several symbols would otherwise still show the old one.
void SymbolSelectorDialog::Renew() {
    if (multi_ && !working_.empty()) preview_ = CloneOf(working_.front());
    if (pane_) pane_->SetPaneSymbol(this, preview_);
    PreviewNotify();
}

void SymbolSelectorDialog::Reset() {
    // The caller's entries are not written before the dialog is accepted, so they still hold the
    // symbols it was opened with.
    for (size_t i = 0; i < working_.size(); ++i) working_[i] = CloneOf((*callers_)[i]);
    Renew();
}

void SymbolSelectorDialog::EditProperties() {
    if (working_.empty()) return;
    _com_ptr_t<IUnknown> made;
    if (FAILED(CreateSymbolEditorObject(&made)) || !made) return;
    _com_ptr_t<ISymbolEditing> editor;
    made->QueryInterface(IID_ISymbolEditing, reinterpret_cast<void**>(&editor));
    if (!editor) return;
    // The options are handed over before EditSymbol runs, and an editor without the options
    // interface is used without them.
    if (options_) {
        _com_ptr_t<ISymbolEditorOptions> o;
        made->QueryInterface(IID_ISymbolEditorOptions, reinterpret_cast<void**>(&o));
        if (o) o->putref_Options(options_);
    }
    _com_ptr_t<IHostSymbol> symbol;
    working_.front()->QueryInterface(IID_IHostSymbol, reinterpret_cast<void**>(&symbol));
    if (!symbol) return;
    // EditSymbol takes the pointer by address and may leave another object in it. Detach gives up
    // the smart pointer's reference so that it cannot release the old object a second time; the
    // raw pointer carries that reference from here on.
    IHostSymbol* edited = symbol.Detach();
    VARIANT_BOOL changed = VARIANT_FALSE;
    editor->EditSymbol(&edited, m_hWnd, &changed);
    // The smart pointer takes its own reference before the raw one is released, so the object
    // lives through the handover.
    _com_ptr_t<IUnknown> result(static_cast<IUnknown*>(edited));
    if (edited) edited->Release();
    if (changed == VARIANT_FALSE || !result) return;
    for (auto& w : working_) w = result;
    Renew();
}

// Picks the file that Save writes to: the first in storage order whose path contains the logon
// name, case included, and which the storage says can be updated. It starts from a disabled button
// and an empty target, so every early return leaves saving off.
void SymbolSelectorDialog::DecideSave() {
    ::EnableWindow(GetDlgItem(kSave), FALSE);
    saveTarget_.clear();
    const std::u16string logon = Logon();
    // An empty string is found in every path, so going on without a logon name would make any
    // updatable file match.
    if (logon.empty()) return;
    _com_ptr_t<IHostStyleGalleryStorage> storage = StorageOf(gallery_);
    LONG files = 0;
    if (storage) storage->get_FileCount(&files);
    for (LONG i = 0; i < files; ++i) {
        BSTR path = nullptr;
        if (FAILED(storage->get_File(i, &path)) || !path) continue;
        VARIANT_BOOL can = VARIANT_FALSE;
        // Take frees what it is given, so it gets a copy here; the path itself is still needed for
        // CanUpdate and put_TargetFile. It is freed by the later Take on a match, or at the end of
        // the loop body.
        const bool mine = Take(SysAllocString(path)).find(logon) != std::u16string::npos &&
                          SUCCEEDED(storage->CanUpdate(path, &can)) && can != VARIANT_FALSE;
        if (mine) {
            storage->put_TargetFile(path);
            saveTarget_ = Take(path);
            ::EnableWindow(GetDlgItem(kSave), TRUE);
            return;
        }
        SysFreeString(path);
    }
}

void SymbolSelectorDialog::SaveToStyle() {
    if (saveTarget_.empty() || working_.empty() || !gallery_) return;
    SaveSymbolToStyleDialog ask(this);
    if (ask.DoModal() != IDOK) return;
    // An item of the name in the target file's category is replaced only
    // when the user says so.
    _com_ptr_t<IHostStyleGalleryItem> same;
    {
        BSTR cls = SysAllocString(className_.c_str()), file = SysAllocString(saveTarget_.c_str()),
             category = SysAllocString(ask.Category().c_str());
        _com_ptr_t<IHostEnumStyleGalleryItem> items;
        gallery_->get_Items(cls, file, category, &items);
        // The name and category are compared again, exactly, on each item returned. The match is
        // held by its own reference, so it outlives the enumerator, which is released at the end
        // of this block before RemoveItem runs.
        for (_com_ptr_t<IHostStyleGalleryItem> item; items && items->Next(&item) == S_OK && item; item = nullptr) {
            BSTR name = nullptr;
            item->get_Name(&name);
            BSTR itemCategory = nullptr;
            item->get_Category(&itemCategory);
            if (Take(name) == ask.SymbolName() && Take(itemCategory) == ask.Category()) {
                same = item;
                break;
            }
        }
        for (BSTR b : {cls, file, category}) SysFreeString(b);
    }
    if (same) {
        kf::String question, caption;
        question.LoadStringW(SelvaneResourceModule(), kReplaceQuestion);
        caption.LoadStringW(SelvaneResourceModule(), kSaveCaption);
        if (MessageBoxW(m_hWnd, question.Text().c_str(), caption.Text().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        gallery_->RemoveItem(same);
    }
    IUnknown* made = nullptr;
    _com_ptr_t<IHostStyleGalleryItem> item;
    if (SUCCEEDED(kf::KfCreateInstance(CLSID_HostStyleGalleryItem, nullptr, 23, IID_IUnknown,
                                       reinterpret_cast<void**>(&made))) &&
        made) {
        OleRun(made);
        made->QueryInterface(IID_IHostStyleGalleryItem, reinterpret_cast<void**>(&item));
        made->Release();
    }
    if (!item) return;
    // With several symbols open, the first one is what gets saved.
    item->put_Item(working_.front());
    BSTR name = SysAllocString(ask.SymbolName().c_str()), category = SysAllocString(ask.Category().c_str());
    item->put_Name(name);
    item->put_Category(category);
    SysFreeString(name);
    SysFreeString(category);
    gallery_->AddItem(item);
    Refill();
}

void SymbolSelectorDialog::MoreSymbols() {
    _com_ptr_t<IHostStyleGalleryStorage> storage = StorageOf(gallery_);
    if (!storage) return;
    BSTR folder = nullptr;
    storage->get_DefaultStylePath(&folder);
    // Entry files are full paths for referenced styles and bare names for offered ones; each is
    // passed back to the storage in the form it was listed in.
    const std::vector<StyleMenuEntry> entries = StyleReferenceEntries(gallery_, className_, Take(folder), Logon());
    HMENU menu = CreatePopupMenu();
    for (const StyleMenuEntry& e : entries)
        AppendMenuW(menu, MF_STRING | (e.referenced ? MF_CHECKED : 0), e.id, e.label.c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    kf::String add;
    add.LoadStringW(SelvaneResourceModule(), kAddStyle);
    // One past the entries with a gap: three entries use 50000 to 50002 and this command is 50004,
    // so it cannot fall in the entry range tested below.
    const UINT addId = static_cast<UINT>(kFirstStyleCommand + 1 + entries.size());
    AppendMenuW(menu, MF_STRING, addId, add.Text().c_str());
    RECT r{};
    ::GetWindowRect(GetDlgItem(kMoreSymbols), &r);
    // TPM_RETURNCMD makes the call return the chosen id instead of posting a command. A dismissed
    // menu returns 0, which matches neither branch below.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, r.left, r.bottom, 0, m_hWnd, nullptr));
    DestroyMenu(menu);
    bool changed = false;
    if (command >= kFirstStyleCommand && command < kFirstStyleCommand + entries.size()) {
        const StyleMenuEntry& e = entries[command - kFirstStyleCommand];
        BSTR file = SysAllocString(e.file.c_str());
        // Choosing an entry toggles it: a checked style is dropped, an unchecked one is added.
        changed = SUCCEEDED(e.referenced ? storage->RemoveFile(file) : storage->AddFile(file));
        SysFreeString(file);
    } else if (command == addId) {
        KfFileDialog dialog(u"StyleReferencesDialog", TRUE, u".style", nullptr, 0x81000,
                            u"Vosk Style Set Files (*.style)|*.style|", this);
        if (dialog.DoModal() == IDOK) {
            BSTR file = SysAllocString(dialog.GetPathName().c_str());
            changed = SUCCEEDED(storage->AddFile(file));
            SysFreeString(file);
        }
    }
    if (!changed) return;
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The categories come first because Category reads the combo for the fill that follows. The
    // save target is decided again at the end, since the file it named may no longer be
    // referenced.
    FillCategories();
    list_.SendMessage(LVM_DELETEALLITEMS);
    list_.FillGallery(className_, Category(), nullptr);
    SetCursor(before);
    DecideSave();
}

void SymbolSelectorDialog::PreviewNotify() {
    if (HWND button = GetDlgItem(kPreview)) ::InvalidateRect(button, nullptr, TRUE);
}

void SymbolSelectorDialog::DrawPreview(const DRAWITEMSTRUCT* draw) {
    ::FillRect(draw->hDC, &draw->rcItem, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    IUnknown* shown = multi_ ? preview_.GetInterfacePtr()
                             : (working_.empty() ? nullptr : working_.front().GetInterfacePtr());
    if (class_ && shown) class_->Preview(shown, draw->hDC, &draw->rcItem);
}

void SymbolSelectorDialog::OnOK() {
    HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    list_.SendMessage(LVM_DELETEALLITEMS);
    SetCursor(before);
    // Each entry gets its own clone, so symbols that shared one object after a pick or an edit
    // reach the caller as separate objects. This must come before the window is destroyed, as
    // WM_DESTROY empties the working vector.
    for (size_t i = 0; i < working_.size(); ++i) (*callers_)[i] = CloneOf(working_[i]);
    EndDialog(IDOK);
}

void SymbolSelectorDialog::OnCancel() {
    list_.SendMessage(LVM_DELETEALLITEMS);
    EndDialog(IDCANCEL);
}

BOOL SymbolSelectorDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == kCategory && code == CBN_SELCHANGE) {
        Refill();
        return TRUE;
    }
    // The preview is itself a button, so clicking it opens the same editor as the properties
    // button.
    if (code == BN_CLICKED && (id == kProperties || id == kPreview)) {
        EditProperties();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kMoreSymbols) {
        MoreSymbols();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kSave) {
        SaveToStyle();
        return TRUE;
    }
    if (code == BN_CLICKED && id == kReset) {
        Reset();
        return TRUE;
    }
    return CHelpDialog::OnCommand(wParam, lParam);
}

BOOL SymbolSelectorDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (!nm || nm->idFrom != static_cast<UINT_PTR>(kGallery)) return CHelpDialog::OnNotify(wParam, lParam, result);
    // The list control sees its notifications first; the cases below handle those it did not
    // answer.
    if (list_.HandleNotify(nm, result)) return TRUE;
    if (nm->code == NM_DBLCLK) {
        // Anywhere in the list, an item hit or not.
        for (size_t i = 0; i < working_.size(); ++i) (*callers_)[i] = CloneOf(working_[i]);
        EndDialog(IDOK);
        return TRUE;
    }
    if (nm->code == NM_CLICK) {
        const auto* act = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
        // A click on an item that is already selected changes no state and sends no selection
        // change, so this is what applies it again, for instance after Reset. A click on empty
        // space has the index -1.
        if (act->iItem >= 0) Pick();
        return TRUE;
    }
    if (nm->code == LVN_ITEMCHANGED) {
        const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // Acts only on the step from unselected to selected. Deselection and focus changes also
        // arrive as LVN_ITEMCHANGED and must not pick; keyboard selection comes through here.
        if ((lv->uChanged & LVIF_STATE) && (lv->uNewState & LVIS_SELECTED) && !(lv->uOldState & LVIS_SELECTED))
            Pick();
        return TRUE;
    }
    return CHelpDialog::OnNotify(wParam, lParam, result);
}

LRESULT SymbolSelectorDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kFillMessage) {
        // The flag limits this fill to one run, even if the message arrives again.
        if (!filled_) list_.FillGallery(className_, u"", nullptr);
        filled_ = true;
        return 0;
    }
    if (message == WM_DRAWITEM && wParam == static_cast<WPARAM>(kPreview)) {
        DrawPreview(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (message == WM_DESTROY) {
        // The pane goes first because it was given the address of the working vector. The result
        // name is left alone, as SelectSymbol reads it after DoModal returns.
        if (pane_ && pane_->m_hWnd) pane_->DestroyWindow();
        working_.clear();
    }
    return CHelpDialog::WindowProc(message, wParam, lParam);
}

namespace {

// Callers add symbols, optionally set options, call SelectSymbol, then read the symbols and result
// name back. The dialog works on this object's vector, so after OK GetSymbol returns the chosen
// symbols, and after Cancel those that were added.
class SymbolSelectorObject final
    : public com::Object<ISymbolSelection, ISymbolSelectionOptions, ISymbolSelectionResult> {
public:
    HRESULT AddSymbol(IUnknown* symbol, VARIANT_BOOL* added) override {
        if (!symbol || !added) return E_POINTER;
        symbols_.emplace_back(symbol);
        *added = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT GetSymbol(LONG index, IHostSymbol** symbol) override {
        if (!symbol) return E_POINTER;
        *symbol = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= symbols_.size()) return E_INVALIDARG;
        symbols_[static_cast<size_t>(index)]->QueryInterface(IID_IHostSymbol, reinterpret_cast<void**>(symbol));
        return S_OK;
    }
    HRESULT SelectSymbol(HWND parent, VARIANT_BOOL* chosen) override {
        if (!chosen) return E_POINTER;
        *chosen = VARIANT_FALSE;
        // Cleared before the first return, so a cancelled or empty run does not leave the name of
        // an earlier choice.
        resultName_.clear();
        if (symbols_.empty()) return S_OK;
        AFX_MANAGE_STATE(SelvaneModuleState());
        CWnd owner;
        if (parent) owner.Attach(parent);
        SymbolSelectorDialog dialog(parent ? &owner : nullptr, &symbols_, options_);
        const INT_PTR end = dialog.DoModal();
        // The wrapper only borrows the caller's window. Detaching it before it goes out of scope
        // keeps its destructor from destroying that window.
        if (parent) owner.Detach();
        if (end == IDOK) {
            resultName_ = dialog.ResultName();
            *chosen = VARIANT_TRUE;
        }
        return S_OK;
    }
    HRESULT putref_Options(IUnknown* options) override {
        // Null is refused, so options can be replaced but not cleared.
        if (!options) return E_POINTER;
        options_ = options;
        return S_OK;
    }
    HRESULT get_Options(IUnknown** options) override {
        if (!options) return E_POINTER;
        *options = nullptr;
        // Without options the call still succeeds and the result stays null, so the caller has to
        // test the pointer.
        if (options_) options_->QueryInterface(IID_IReadOnlyTextPropsMarker, reinterpret_cast<void**>(options));
        return S_OK;
    }
    HRESULT get_ResultName(BSTR* name) override {
        if (!name) return E_POINTER;
        *name = SysAllocStringLen(resultName_.data(), static_cast<UINT>(resultName_.size()));
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IUnknown>> symbols_;
    _com_ptr_t<IUnknown> options_;
    std::u16string resultName_;
};

}  // namespace

HRESULT CreateSymbolSelectorObject(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new SymbolSelectorObject)->Identity();
    return S_OK;
}

}  // namespace symbology
