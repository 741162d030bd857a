/*
 * Runs a modal three-page wizard that picks the layers to export, those to check out and the
 * export options. RunGetDataWizard works on a copy of the caller's choices, which the pages share
 * through one Inputs object, and copies it back only after Finish; the settings are written
 * directly. The layer page decides whether the check-out page is shown, and the pages reach each
 * other through NextPage and PreviousPage. A row carries its layer's index, the key into both flag
 * vectors. Clicks in the lists come back as posted messages, so that check states are read after
 * the list has changed them.
 */
#include "handheld/dialogs/GetDataWizard.h"

#include <algorithm>
#include <cwctype>

#include "handheld/containers/Naming.h"
#include "handheld/module/LindrelModule.h"
#include "handheld/transfer/ComText.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/kernfold/objects.h"
#include "platform/mfcui/module_state.h"
#include "platform/mfcui/sheet.h"
#include "platform/pannery/pannery.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/win32/files.h"
#include "platform/win32/resource_objects.h"

namespace handheld {

// ---- Texts and rules without windows

namespace wizard {

// The result goes back from OnWizardNext as the dialog to show: a page identifier jumps there,
// which is how the check-out page gets passed over. From any other page the answer is 0.
unsigned NextPage(unsigned page, bool skipCheckout) {
    if (page == kGetDataPage) return skipCheckout ? kOptionsPage : kCheckoutPage;
    if (page == kCheckoutPage) return kOptionsPage;
    return 0;
}

// Mirrors NextPage, so it must be given the same flag that Next stored: with skipCheckout set,
// Back on the options page leads straight to the layer page.
unsigned PreviousPage(unsigned page, bool skipCheckout) {
    if (page == kOptionsPage) return skipCheckout ? kGetDataPage : kCheckoutPage;
    if (page == kCheckoutPage) return kGetDataPage;
    return 0;
}

namespace {
// The text up to its first space, unless the space comes first.
std::u16string_view BeforeSpace(std::u16string_view text) {
    // With a leading space the whole text is kept, and Side strips the spaces later; otherwise
    // "205x45 (for HP, etc)" is cut to "205x45".
    const auto space = text.find(u' ');
    return space != std::u16string_view::npos && space > 0 ? text.substr(0, space) : text;
}
bool IsX(char16_t c) { return c == u'x' || c == u'X'; }
// Reads leading digits and stops at the first other character. The result lies between 10 and
// 1000000: "45" gives 45, while "7" and an empty text both give 10.
long Side(std::u16string_view digits) {
    while (!digits.empty() && digits.front() == u' ') digits.remove_prefix(1);
    long v = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') break;
        // Capping at every digit keeps the next multiplication by ten small enough for a 32-bit
        // long, however many digits were typed.
        v = std::min(v * 10 + (c - u'0'), 1000000L);
    }
    return std::max(v, 10L);
}
}  // namespace

// Keeps digits and one x, and the x only after a digit: "12ax3Xb4" becomes "12x34". Filtering a
// filtered text changes nothing, which lets the edit handler compare the two to see whether a
// rewrite is needed.
std::u16string FilterFormSize(std::u16string_view text) {
    std::u16string out;
    bool x = false;
    for (char16_t c : BeforeSpace(text)) {
        if (c >= u'0' && c <= u'9') out += c;
        else if (IsX(c) && !x && !out.empty()) {
            out += c;
            x = true;
        }
    }
    return out;
}

// A single number means a square form, so "200" becomes "200x200". A text that already has an x
// stays as it is, even with a side missing, and an empty text stays empty for the caller to
// replace.
std::u16string FormSizeOnLeave(std::u16string_view text) {
    if (text.empty()) return {};
    if (std::find_if(text.begin(), text.end(), IsX) != text.end()) return std::u16string(text);
    return std::u16string(text) + u"x" + std::u16string(text);
}

// Either side may be missing and is then 10: "200" gives 200 by 10, and "200x" does too. The
// list's own entries parse as well, since their descriptions follow a space.
void ParseFormSize(std::u16string_view text, long& width, long& height) {
    const std::u16string_view size = BeforeSpace(text);
    const auto x = std::find_if(size.begin(), size.end(), IsX);
    width = Side(size.substr(0, static_cast<std::size_t>(x - size.begin())));
    height = x == size.end() ? 10 : Side(size.substr(static_cast<std::size_t>(x - size.begin()) + 1));
}

// Trims white space at both ends first, then turns each listed character into an underscore: " a/b
// " becomes "a_b". A name of white space alone comes back empty.
std::u16string CleanFolderName(std::u16string_view name) {
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
    while (!name.empty() && space(name.front())) name.remove_prefix(1);
    while (!name.empty() && space(name.back())) name.remove_suffix(1);
    std::u16string out(name);
    for (char16_t& c : out)
        if (std::u16string_view(u"\\/:*?<>|").find(c) != std::u16string_view::npos) c = u'_';
    return out;
}

// Adds a backslash only when the place lacks one, so "C:\" and "C:\data" both join properly with a
// name. An empty place also gets the backslash. The name is cleaned here, so callers pass the text
// as typed.
std::u16string OutputPath(std::u16string_view place, std::u16string_view name) {
    std::u16string out(place);
    if (out.empty() || out.back() != u'\\') out += u'\\';
    return out + CleanFolderName(name);
}

// Tries the numbers 1 to 999 in the resource's name pattern and returns the first name whose path
// is free; an empty result means all of them are taken. The existence test is passed in, which
// keeps this function free of file access.
std::u16string DefaultFolderName(std::u16string_view place, const std::function<bool(const std::u16string&)>& exists) {
    for (long n = 1; n <= 999; ++n) {
        std::u16string name = kf::String::Format(LindrelString(2043).c_str(), n).Text();
        if (!exists(OutputPath(place, name))) return name;
    }
    return {};
}

}  // namespace wizard

namespace {

using hostcarto::IFeatureLayer;
using hostcarto::ILayer;
using hostcarto::IRasterLayer;
using hostcarto::Ref;

// "Only those layers that have the map frame's spatial reference can be
// checked out." under "Spatial Reference Warning".
constexpr unsigned kReferenceWarning = 2077, kReferenceCaption = 2078;
// "One or more Sorvend layers (i.e., %s) is not registered. ..."
constexpr unsigned kNotVersioned = 2052;

// The four extent buttons must stay consecutive and in the order of ExtentType: the options page
// converts between button and enum value by adding or subtracting kDisplayExtent, and treats the
// identifiers as a range.
enum : int {
    kDisplayExtent = 15003, kLayersExtent = 15004, kFeaturesExtent = 15005, kGraphicsExtent = 15006,
    kBrowse = 15012, kFolderName = 15013, kPlace = 15011, kDefinitionQuery = 15014, kCheckoutList = 15015,
    kSelectAll = 15016, kClearAll = 15017, kSchemaOnly = 15018, kLayerList = 15020, kVisibleFields = 15021,
    kCreateMap = 15022, kFormSize = 15023, kSelectedOnly = 15025, kDatabase = 15028, kGraphicsNote = 15030,
};

// Windows returns the same number for the same name throughout a session, so this equals the value
// in RegisteredDialogMessages. The static keeps it to one registration, although every message of
// the page is compared with it.
UINT EnableNextMessage() {
    static const UINT m = RegisterWindowMessageW(u"VOSK_GetDataDLGEnableNext");
    return m;
}
UINT WriteStateMessage() {
    static const UINT m = RegisterWindowMessageW(u"VOSK_CheckoutDLGWriteState");
    return m;
}

// The buffer has one unit more than the reported length for the terminator. The final resize uses
// the count really copied, because the reported length may be larger than the text.
std::u16string WindowText(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    s.resize(static_cast<std::size_t>(GetWindowTextW(h, s.data(), n + 1)));
    return s;
}

// Files and folders count alike, so an existing file also makes a proposed folder name
// unavailable.
bool PathExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The folder or database a layer reads: the source's folder, or its
// container file.
std::u16string DataSourceText(const ILayer& layer) {
    // A shapefile layer shows its folder, while another feature layer shows its container's file
    // path. For a raster the file name is cut off, "C:\img\a.tif" giving "C:\img"; layers of other
    // kinds give an empty text.
    if (const auto* f = dynamic_cast<const IFeatureLayer*>(&layer)) {
        const hostcarto::DataSource& s = f->GetSource();
        return s.kind == u"shapefile" ? s.workspace : s.FilePath();
    }
    if (const auto* r = dynamic_cast<const IRasterLayer*>(&layer)) {
        std::u16string file = r->GetFile();
        const auto at = file.find_last_of(u"\\/");
        return at == std::u16string::npos ? file : file.substr(0, at);
    }
    return {};
}

// Null for a layer that is not a feature layer. The result of the open call is not looked at, so
// callers must test the pointer itself.
_com_ptr_t<IHostFeatureClass> FeatureClassOf(const ILayer& layer) {
    _com_ptr_t<IHostFeatureClass> fc;
    if (const auto* f = dynamic_cast<const IFeatureLayer*>(&layer)) f->OpenFeatureClass(&fc);
    return fc;
}

// The smart pointer's constructor queries for the data set interface, and a null class or a class
// without that interface ends in a null workspace.
_com_ptr_t<IHostWorkspace> WorkspaceOf(IHostFeatureClass* fc) {
    _com_ptr_t<IHostWorkspace> ws;
    _com_ptr_t<IHostDataset> ds(fc);
    if (ds) ds->GetWorkspace(&ws);
    return ws;
}

bool IsFolderWorkspace(IHostWorkspace* ws) {
    _com_ptr_t<IHostWorkspaceName> name;
    // A workspace that cannot be named counts as a folder, so CheckoutWorkspace leaves its layers
    // out of the check-out.
    if (!ws || FAILED(ws->GetWorkspaceName(&name)) || !name) return true;
    transfer::Bstr id;
    name->GetWorkspaceFactoryProgID(&id.b);
    return id.Text().find(u"Shapefile") != std::u16string::npos;
}

// A database layer that may be checked out: a feature layer not of the
// handheld's own kind whose class lives in a workspace that is not a folder.
_com_ptr_t<IHostWorkspace> CheckoutWorkspace(const ILayer& layer) {
    const auto* f = dynamic_cast<const IFeatureLayer*>(&layer);
    if (!f || f->SourceType() == u"Holtra Feature Class") return nullptr;
    _com_ptr_t<IHostWorkspace> ws = WorkspaceOf(FeatureClassOf(layer));
    return ws && !IsFolderWorkspace(ws) ? ws : nullptr;
}

// Text and caption are string resource identifiers, looked up in the library's own module.
void ShowError(HWND owner, unsigned text, unsigned caption) {
    kf::ReportError(LindrelOwnModule(), text, caption, 0, owner);
}

// ---- The list views of pages 1 and 2

void AddColumns(HWND list, unsigned first, unsigned second) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    // Column 0 is deleted until the list refuses, which leaves it without columns before the two
    // new ones go in.
    while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
    }
    RECT r{};
    GetClientRect(list, &r);
    const unsigned ids[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        // The text is copied into a local string because the column structure takes a writable
        // pointer; it has to live until the insert message returns.
        std::u16string text = LindrelString(ids[i]);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.cx = (r.right - r.left) / 2;
        c.pszText = text.data();
        c.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    }
}

// The data value is the layer's index in the wizard's layer list. The pages go back from row to
// layer through it and never through the row number, which differs as soon as some layers are left
// out.
void AddRow(HWND list, const std::u16string& first, const std::u16string& second, LPARAM data, bool checked) {
    std::u16string a = first, b = second;
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    it.pszText = a.data();
    it.lParam = data;
    const int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    // The second column's text can only be set on an existing row, so the row number returned by
    // the insert is used from here on.
    it.iItem = row;
    it.iSubItem = 1;
    it.mask = LVIF_TEXT;
    it.pszText = b.data();
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    // The check mark is set last, since it is a state of the inserted row, and it depends on the
    // check box style that AddColumns switched on.
    ListView_SetCheckState(list, row, checked);
}

int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

LPARAM RowData(HWND list, int row) {
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = row;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    return it.lParam;
}

void CheckAll(HWND list, bool checked) {
    for (int i = 0, n = Rows(list); i < n; ++i) ListView_SetCheckState(list, i, checked);
}

// After a click has toggled a row: with Ctrl down on a row's check box,
// every row takes that row's state. The point is in list coordinates.
void SpreadCheck(HWND list, POINT pt, bool ctrl) {
    if (!ctrl) return;
    LVHITTESTINFO hit{};
    hit.pt = pt;
    SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // A click beside the check box or below the last row changes nothing here. On the box, the
    // clicked row's new state is the one copied, so this must run after the list has toggled it.
    if (hit.iItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON)) CheckAll(list, ListView_GetCheckState(list, hit.iItem));
}

// A list click to post back to the page: the point and the Ctrl key ride
// along, as the click left them.
bool PostListClick(HWND page, UINT message, LPARAM nm) {
    const auto* a = reinterpret_cast<const NMITEMACTIVATE*>(nm);
    // The Ctrl key is sampled now, because it may be released before the posted message is
    // handled. It travels as wParam 1 or 0, and the point as two 16-bit halves of lParam.
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    return PostMessageW(page, message, ctrl ? 1 : 0, MAKELPARAM(a->ptAction.x, a->ptAction.y));
}

// The casts to short restore the sign that packing into 16-bit halves drops, so a coordinate of -3
// comes back as -3 and not as 65533.
POINT PointOf(LPARAM l) {
    return {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
}

// ---- The sheet and its pages

struct Inputs {
    const std::vector<Ref<ILayer>>* layers = nullptr;
    // Points at the wizard's working copy, not at the caller's choices, so pages may write to it
    // before the user finishes.
    GetDataChoices* choices = nullptr;
    hostcarto::IMap* map = nullptr;
    GetDataWizardSettings* settings = nullptr;
    // Written by the layer page on each Next; the other two pages use it to choose their
    // neighbours.
    bool skipCheckout = false;
    // The map's reference (null without a map), and whether the warning
    // about layers of another reference was shown in this wizard.
    _com_ptr_t<IHostSpatialReference> mapReference;
    bool warnedReference = false;
};

class WizardSheet : public CHelpPropertySheet {
public:
    WizardSheet() : CHelpPropertySheet(u"") { SetHelpFile(LindrelString(2000).c_str()); }
    // Without a caption of its own the sheet shows its pages' title.
    BOOL OnInitDialog() override {
        // The base class runs first, so that the caption set afterwards is the one that stays.
        const BOOL done = CHelpPropertySheet::OnInitDialog();
        ::SetWindowTextW(m_hWnd, LindrelString(2022).c_str());
        return done;
    }
};

class GetDataPage : public CPropertyPage {
public:
    explicit GetDataPage(Inputs& in) : CPropertyPage(kGetDataPage), in_(in) {}

    BOOL OnSetActive() override {
        HWND list = GetDlgItem(kLayerList);
        // The list is filled on the first showing only. Its ticks live in the control after that,
        // and coming back with Back shows them unchanged.
        if (first_) {
            first_ = false;
            AddColumns(list, 2019, 2040);
            for (std::size_t i = 0; i < in_.layers->size(); ++i) {
                const Ref<ILayer>& l = (*in_.layers)[i];
                AddRow(list, l->GetName(), DataSourceText(*l), static_cast<LPARAM>(i), (*in_.choices).getFlags[i] != 0);
            }
        }
        UpdateButtons();
        return CPropertyPage::OnSetActive();
    }

    LRESULT OnWizardNext() override {
        HWND list = GetDlgItem(kLayerList);
        auto& get = in_.choices->getFlags;
        // Stores each tick under the layer's index taken from the row data.
        for (int i = 0, n = Rows(list); i < n; ++i) get[static_cast<std::size_t>(RowData(list, i))] = ListView_GetCheckState(list, i) ? 1 : 0;
        // A database layer in the map's reference makes a check-out
        // possible; one in another reference is warned about once.
        bool possible = false, mismatch = false;
        for (std::size_t i = 0; i < get.size() && !possible; ++i) {
            // Layers that are not ticked, and those without a workspace fit for check-out such as
            // rasters and shapefiles, count neither as possible nor as a mismatch.
            if (!get[i] || !CheckoutWorkspace(*(*in_.layers)[i])) continue;
            if (wizard::LayerMatchesMap(in_.mapReference, *(*in_.layers)[i])) possible = true;
            else mismatch = true;
        }
        if (mismatch && !in_.warnedReference) {
            in_.warnedReference = true;
            ShowError(m_hWnd, kReferenceWarning, kReferenceCaption);
        }
        // Worked out anew on every Next, since the user may come back and tick other layers. With
        // only shapefiles ticked, the wizard goes directly to the options.
        in_.skipCheckout = !possible;
        return wizard::NextPage(kGetDataPage, in_.skipCheckout);
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kSelectAll || LOWORD(wParam) == kClearAll)) {
            CheckAll(GetDlgItem(kLayerList), LOWORD(wParam) == kSelectAll);
            UpdateButtons();
            return TRUE;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (h->idFrom == kLayerList && (h->code == NM_CLICK || h->code == NM_DBLCLK)) {
            // The click is posted back to the page instead of handled here, so that the check
            // boxes are read once the list has finished with the click.
            PostListClick(m_hWnd, EnableNextMessage(), lParam);
            return TRUE;
        }
        return CPropertyPage::OnNotify(wParam, lParam, pResult);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == EnableNextMessage()) {
            SpreadCheck(GetDlgItem(kLayerList), PointOf(lParam), wParam != 0);
            UpdateButtons();
            return 0;
        }
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

private:
    // Next needs at least one ticked layer; the search stops at the first. There is no Back
    // button, as this is the first page.
    void UpdateButtons() {
        HWND list = GetDlgItem(kLayerList);
        bool any = false;
        for (int i = 0, n = Rows(list); i < n && !any; ++i) any = ListView_GetCheckState(list, i);
        GetSheet()->SetWizardButtons(any ? PSWIZB_NEXT : 0);
    }
    Inputs& in_;
    bool first_ = true;
};

class CheckoutPage : public CPropertyPage {
public:
    explicit CheckoutPage(Inputs& in) : CPropertyPage(kCheckoutPage), in_(in) {}

    BOOL OnSetActive() override {
        HWND combo = GetDlgItem(kFormSize);
        if (first_) {
            first_ = false;
            AddColumns(GetDlgItem(kCheckoutList), 2019, 2042);
            for (const char16_t* size : {u"130x130 (for Pocket PC)", u"205x45 (for HP, etc)", u"360x220 (for VGA)",
                                         u"360x85 (for 1/2 VGA)", u"450x290 (for SVGA)"})
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            // Remembered sizes below 10 are ignored, matching the smallest side ParseFormSize
            // gives; the first list entry then stays selected.
            if (in_.settings && in_.settings->formWidth > 9 && in_.settings->formHeight > 9) {
                std::u16string size = kf::String::Format(u"%ldx%ld", in_.settings->formWidth, in_.settings->formHeight).Text();
                // The search compares beginnings, so "130x130" finds "130x130 (for Pocket PC)". A
                // size with no such entry is written into the edit field instead.
                const LRESULT at = SendMessageW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(size.c_str()));
                if (at != CB_ERR) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                else SetWindowTextW(combo, size.c_str());
            }
        }
        // The databases of the chosen layers, each once.
        HWND db = GetDlgItem(kDatabase);
        // Rebuilt on every showing, because the layer page may have changed the ticked layers
        // since. Several layers of one workspace give one entry, named after the first of them.
        databases_.clear();
        SendMessageW(db, CB_RESETCONTENT, 0, 0);
        const auto& get = in_.choices->getFlags;
        for (std::size_t i = 0; i < get.size(); ++i) {
            if (!get[i]) continue;
            _com_ptr_t<IHostWorkspace> ws = CheckoutWorkspace(*(*in_.layers)[i]);
            if (!ws || !wizard::LayerMatchesMap(in_.mapReference, *(*in_.layers)[i]) || std::any_of(databases_.begin(), databases_.end(), [&](const auto& d) { return SameObject(d, ws); })) continue;
            databases_.push_back(ws);
            const std::u16string text = DataSourceText(*(*in_.layers)[i]);
            const LRESULT item = SendMessageW(db, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            // The item's data is the workspace's index in databases_, which the selection handler
            // reads back.
            SendMessageW(db, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(databases_.size() - 1));
        }
        // A database chosen earlier stays selected if it is still among the entries; otherwise the
        // first one is taken.
        int chosen = 0;
        for (std::size_t d = 0; d < databases_.size(); ++d)
            if (SameObject(databases_[d], in_.choices->selectedDatabase)) chosen = static_cast<int>(d);
        SendMessageW(db, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        // Must be set before FillLayers, which lists only the layers of the selected database.
        // Without a database it becomes null.
        in_.choices->selectedDatabase = databases_.empty() ? nullptr : _com_ptr_t<IUnknown>(databases_[static_cast<std::size_t>(chosen)]);
        FillLayers();
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        ::CheckDlgButton(m_hWnd, kSchemaOnly, in_.choices->schemaOnly ? BST_CHECKED : BST_UNCHECKED);
        return CPropertyPage::OnSetActive();
    }

    LRESULT OnWizardBack() override {
        // The ticks have to be saved before leaving, because the next showing rebuilds the list
        // from checkoutFlags.
        WriteState();
        return wizard::PreviousPage(kCheckoutPage, in_.skipCheckout);
    }

    LRESULT OnWizardNext() override {
        // A ticked class of a versioned database must be registered as
        // versioned to be checked out.
        HWND list = GetDlgItem(kCheckoutList);
        for (int i = 0, n = Rows(list); i < n; ++i) {
            if (!ListView_GetCheckState(list, i)) continue;
            _com_ptr_t<IHostVersionedObject> versioned(FeatureClassOf(*(*in_.layers)[static_cast<std::size_t>(RowData(list, i))]));
            // Starts as registered, and only a successful call that answers false stops the
            // wizard. A class without the versioning interface, or one whose query fails, passes.
            VARIANT_BOOL registered = VARIANT_TRUE;
            if (!versioned || FAILED(versioned->IsRegisteredAsVersioned(&registered)) || registered != VARIANT_FALSE) continue;
            transfer::Bstr name;
            if (_com_ptr_t<IHostDataset> ds(versioned); ds) ds->GetName(&name.b);
            kf::ReportError(LindrelOwnModule(), kf::String::Format(LindrelString(kNotVersioned).c_str(), name.Text().c_str()),
                            2022, 0, m_hWnd);
            // A result of -1 keeps the wizard on this page, so the user can untick the class just
            // named. Checking ends at the first such class.
            return -1;
        }
        WriteState();
        long w = 130, h = 130;
        wizard::ParseFormSize(WindowText(GetDlgItem(kFormSize)), w, h);
        in_.choices->formWidth = w;
        in_.choices->formHeight = h;
        // The form size is remembered as soon as this page is left with Next, even if the wizard
        // is cancelled afterwards; the settings are the caller's own object, not a working copy.
        if (in_.settings) {
            in_.settings->formWidth = w;
            in_.settings->formHeight = h;
        }
        return wizard::NextPage(kCheckoutPage, in_.skipCheckout);
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == BN_CLICKED && (id == kSelectAll || id == kClearAll)) {
            CheckAll(GetDlgItem(kCheckoutList), id == kSelectAll);
            WriteState();
            return TRUE;
        }
        if (id == kDatabase && code == CBN_SELCHANGE) {
            // The ticks of the database shown so far are stored before the selection changes, as
            // FillLayers empties the list. Switching back finds them in checkoutFlags.
            WriteState();
            const LRESULT item = SendMessageW(GetDlgItem(kDatabase), CB_GETCURSEL, 0, 0);
            const LRESULT d = item == CB_ERR ? -1 : SendMessageW(GetDlgItem(kDatabase), CB_GETITEMDATA, static_cast<WPARAM>(item), 0);
            if (d >= 0 && static_cast<std::size_t>(d) < databases_.size()) {
                in_.choices->selectedDatabase = databases_[static_cast<std::size_t>(d)];
                FillLayers();
            }
            return TRUE;
        }
        if (id == kFormSize && code == CBN_EDITCHANGE) {
            HWND combo = GetDlgItem(kFormSize);
            const std::u16string text = WindowText(combo);
            const std::u16string kept = wizard::FilterFormSize(text);
            // The field is rewritten only when the filter removed something, so ordinary typing
            // leaves the caret alone. After a rewrite the caret is put at the end: "20a" becomes
            // "20" with the caret at 2.
            if (kept != text) {
                SetWindowTextW(combo, kept.c_str());
                SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(kept.size(), kept.size()));
            }
            return TRUE;
        }
        if (id == kFormSize && code == CBN_KILLFOCUS) {
            HWND combo = GetDlgItem(kFormSize);
            // On leaving, an empty field returns to the first list entry, and a lone number is
            // completed to a square.
            const std::u16string text = WindowText(combo);
            if (text.empty()) SendMessageW(combo, CB_SETCURSEL, 0, 0);
            else if (const std::u16string square = wizard::FormSizeOnLeave(text); square != text) SetWindowTextW(combo, square.c_str());
            return TRUE;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        const auto* h = reinterpret_cast<const NMHDR*>(lParam);
        if (h->idFrom == kCheckoutList && (h->code == NM_CLICK || h->code == NM_DBLCLK)) {
            PostListClick(m_hWnd, WriteStateMessage(), lParam);
            return TRUE;
        }
        return CPropertyPage::OnNotify(wParam, lParam, pResult);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WriteStateMessage()) {
            SpreadCheck(GetDlgItem(kCheckoutList), PointOf(lParam), wParam != 0);
            WriteState();
            return 0;
        }
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

private:
    // Shows the ticked layers of the selected database that match the map's reference, each with
    // its layer name and its data set name. The check marks come from checkoutFlags, so callers
    // save the old rows with WriteState before refilling.
    void FillLayers() {
        HWND list = GetDlgItem(kCheckoutList);
        SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
        if (databases_.empty()) return;
        const auto& get = in_.choices->getFlags;
        for (std::size_t i = 0; i < get.size(); ++i) {
            if (!get[i]) continue;
            _com_ptr_t<IHostFeatureClass> fc = FeatureClassOf(*(*in_.layers)[i]);
            if (!SameObject(CheckoutWorkspace(*(*in_.layers)[i]), in_.choices->selectedDatabase) ||
                !wizard::LayerMatchesMap(in_.mapReference, *(*in_.layers)[i]))
                continue;
            transfer::Bstr name;
            if (_com_ptr_t<IHostDataset> ds(fc); ds) ds->GetName(&name.b);
            AddRow(list, (*in_.layers)[i]->GetName(), name.Text(), static_cast<LPARAM>(i), in_.choices->checkoutFlags[i] != 0);
        }
    }
    // Touches only the flags of layers now in the list; those of layers in other databases keep
    // their values.
    void WriteState() {
        HWND list = GetDlgItem(kCheckoutList);
        for (int i = 0, n = Rows(list); i < n; ++i)
            in_.choices->checkoutFlags[static_cast<std::size_t>(RowData(list, i))] = ListView_GetCheckState(list, i) ? 1 : 0;
        in_.choices->schemaOnly = ::IsDlgButtonChecked(m_hWnd, kSchemaOnly) == BST_CHECKED;
    }
    Inputs& in_;
    bool first_ = true;
    std::vector<_com_ptr_t<IHostWorkspace>> databases_;
};

class OptionsPage : public CPropertyPage {
public:
    explicit OptionsPage(Inputs& in) : CPropertyPage(kOptionsPage), in_(in) {}

    BOOL OnSetActive() override {
        const GetDataChoices& c = *in_.choices;
        const bool graphics = in_.map && !in_.map->GetGraphics().empty();
        if (first_) {
            // The picture is drawn at 14 by 14 pixels.
            browse_ = static_cast<HBITMAP>(LoadImageW(LindrelOwnModule(), MAKEINTRESOURCEW(2062), IMAGE_BITMAP, 0, 0, 0));
            if (browse_) SendDlgItemMessageW(m_hWnd, kBrowse, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(browse_));
            // Saved settings replace the member defaults once, on the first showing; later
            // showings work from the members that TakeControls fills.
            if (in_.settings) {
                extent_ = in_.settings->extentType;
                definitionQuery_ = in_.settings->useDefinitionQuery;
                visibleFields_ = in_.settings->visibleFieldsOnly;
                createMap_ = in_.settings->createMap;
                place_ = in_.settings->outputFolder;
            }
            // A remembered choice of the graphics extent cannot be kept when the map has no
            // graphics, so it falls back to the display extent.
            if (!graphics && extent_ == ExtentType::kSelectedGraphics) extent_ = ExtentType::kDisplay;
            SetDlgItemText(kPlace, place_.c_str());
            // When no numbered name is free, the field is not filled, and the user has to type a
            // name.
            const std::u16string name = wizard::DefaultFolderName(place_, PathExists);
            if (!name.empty()) SetDlgItemText(kFolderName, name.c_str());
        }
        ::EnableWindow(GetDlgItem(kGraphicsExtent), graphics);
        // Selected features among the chosen layers; a changed choice of
        // layers ticks "selected features only" again.
        std::u16string signature;
        bool selection = false;
        for (std::size_t i = 0; i < c.getFlags.size(); ++i) {
            if (!c.getFlags[i]) continue;
            signature += kf::String::Format(u"%ld;", static_cast<long>(i)).Text();
            // A selection held as identifiers but with none in it counts as no selection.
            if (const auto f = (*in_.layers)[i].As<IFeatureLayer>(); f && f->GetSelection() != IFeatureLayer::Selection::kNone &&
                                                                     !(f->GetSelection() == IFeatureLayer::Selection::kIds && f->SelectedIds().empty()))
                selection = true;
        }
        ::EnableWindow(GetDlgItem(kSelectedOnly), selection);
        ::EnableWindow(GetDlgItem(kFeaturesExtent), selection);
        // Without a selection the box is cleared. With one it is ticked on the first showing or
        // after a change of layers; otherwise the user's last setting stands.
        if (!selection) selectedOnly_ = false;
        else if (first_ || signature != signature_) selectedOnly_ = true;
        signature_ = signature;
        if (!selection && extent_ == ExtentType::kSelectedFeatures) extent_ = ExtentType::kDisplay;
        // Cleared only here, because the rule for the "selected only" box above still has to see
        // the first showing.
        first_ = false;
        ::CheckRadioButton(m_hWnd, kDisplayExtent, kGraphicsExtent, kDisplayExtent + static_cast<int>(extent_));
        ::CheckDlgButton(m_hWnd, kDefinitionQuery, definitionQuery_);
        ::CheckDlgButton(m_hWnd, kVisibleFields, visibleFields_);
        ::CheckDlgButton(m_hWnd, kCreateMap, createMap_);
        ::CheckDlgButton(m_hWnd, kSelectedOnly, selectedOnly_);
        // Runs after the radio buttons are set, since the note and the Finish button depend on
        // which extent is checked.
        UpdateButtons();
        return CPropertyPage::OnSetActive();
    }

    // Leaving keeps what the user set for the next showing.
    LRESULT OnWizardBack() override {
        TakeControls();
        return wizard::PreviousPage(kOptionsPage, in_.skipCheckout);
    }

    BOOL OnWizardFinish() override {
        TakeControls();
        const std::u16string path = wizard::OutputPath(place_, WindowText(GetDlgItem(kFolderName)));
        // The folder must be new. If anything already has that path, a message is shown and FALSE
        // keeps the wizard open, with the choices and settings not yet written by this page.
        if (PathExists(path)) {
            ShowError(m_hWnd, 2020, 2022);
            return FALSE;
        }
        GetDataChoices& c = *in_.choices;
        c.extentType = extent_;
        c.useDefinitionQuery = definitionQuery_;
        c.visibleFieldsOnly = visibleFields_;
        c.createMap = createMap_;
        c.selectedOnly = selectedOnly_;
        c.outputPath = path;
        // The name is stored as typed, while the path holds the cleaned form: "a/b" stays "a/b"
        // here and ends the path as "a_b".
        c.folderName = WindowText(GetDlgItem(kFolderName));
        if (in_.settings) {
            in_.settings->extentType = extent_;
            in_.settings->useDefinitionQuery = definitionQuery_;
            in_.settings->visibleFieldsOnly = visibleFields_;
            in_.settings->createMap = createMap_;
            in_.settings->outputFolder = WindowText(GetDlgItem(kPlace));
        }
        return TRUE;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kFolderName && code == EN_CHANGE) {
            UpdateButtons();
            return TRUE;
        }
        // A change of extent can show or hide the graphics note and switch Finish on or off.
        if (id >= kDisplayExtent && id <= kGraphicsExtent && code == BN_CLICKED) {
            UpdateButtons();
            return TRUE;
        }
        if (id == kBrowse && code == BN_CLICKED) {
            Browse();
            return TRUE;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The button only displays the bitmap, and the page owns it. It is deleted with the
        // window, and the handle is cleared so that it cannot be deleted twice.
        if (message == WM_DESTROY && browse_) {
            DeleteObject(browse_);
            browse_ = nullptr;
        }
        return CPropertyPage::WindowProc(message, wParam, lParam);
    }

private:
    // Copies the controls into the members, which outlast each showing. OnSetActive writes them
    // back to the controls, so both ways off the page call this first.
    void TakeControls() {
        for (int b = kDisplayExtent; b <= kGraphicsExtent; ++b)
            if (::IsDlgButtonChecked(m_hWnd, b) == BST_CHECKED) extent_ = static_cast<ExtentType>(b - kDisplayExtent);
        definitionQuery_ = ::IsDlgButtonChecked(m_hWnd, kDefinitionQuery) == BST_CHECKED;
        visibleFields_ = ::IsDlgButtonChecked(m_hWnd, kVisibleFields) == BST_CHECKED;
        createMap_ = ::IsDlgButtonChecked(m_hWnd, kCreateMap) == BST_CHECKED;
        selectedOnly_ = ::IsDlgButtonChecked(m_hWnd, kSelectedOnly) == BST_CHECKED;
    }
    // Finish needs a place and a name; the extent of the selected graphics
    // needs a graphic (else everything would be exported): the note says so.
    void UpdateButtons() {
        const bool texts = GetWindowTextLengthW(GetDlgItem(kPlace)) > 0 &&
                           GetWindowTextLengthW(GetDlgItem(kFolderName)) > 0;
        const bool noGraphics = ::IsDlgButtonChecked(m_hWnd, kGraphicsExtent) == BST_CHECKED && !(in_.map && !in_.map->GetGraphics().empty());
        ::ShowWindow(GetDlgItem(kGraphicsNote), noGraphics ? SW_SHOW : SW_HIDE);
        // The disabled form keeps a greyed Finish button in view, where leaving out both flags
        // would not.
        GetSheet()->SetWizardButtons(PSWIZB_BACK | (texts && !noGraphics ? PSWIZB_FINISH : PSWIZB_DISABLEDFINISH));
    }
    void Browse() {
        // The dialog structure holds only a pointer to this text, so the string must live until
        // the folder dialog returns.
        const std::u16string title = LindrelString(2017);
        char16_t display[MAX_PATH] = {};
        BROWSEINFOW bi{};
        bi.hwndOwner = m_hWnd;
        bi.pszDisplayName = display;
        bi.lpszTitle = title.c_str();
        bi.ulFlags = BIF_RETURNONLYFSDIRS;
        LPITEMIDLIST chosen = SHBrowseForFolderW(&bi);
        // Null means the user cancelled, and the former place stays.
        if (!chosen) return;
        char16_t path[MAX_PATH] = {};
        if (SHGetPathFromIDListW(chosen, path)) {
            // The proposed folder name is not worked out again for the new place; a clash there is
            // found by Finish.
            place_ = path;
            SetDlgItemText(kPlace, place_.c_str());
            UpdateButtons();
        }
        // The identifier list belongs to the caller and is freed whether or not it could be turned
        // into a path.
        ILFree(chosen);
    }

    Inputs& in_;
    bool first_ = true;
    ExtentType extent_ = ExtentType::kDisplay;
    bool definitionQuery_ = true, visibleFields_ = true, createMap_ = true, selectedOnly_ = false;
    std::u16string place_, signature_;
    HBITMAP browse_ = nullptr;
};

}  // namespace

namespace wizard {

namespace {
// Null, or an object that answers to the interface of unknown coordinate systems; the smart
// pointer's constructor makes that query.
bool Unknown(IHostSpatialReference* r) {
    return !r || _com_ptr_t<IHostUnknownCoordinateSystem>(r);
}
}  // namespace

bool SameSpatialReference(IHostSpatialReference* map, IHostSpatialReference* layer) {
    // An unknown reference on either side matches everything, since there is nothing to compare.
    // The same object needs no further comparison.
    if (Unknown(map) || Unknown(layer) || SameObject(map, layer)) return true;
    _com_ptr_t<IHostClone> clone(map);
    _com_ptr_t<IHostClone> other(layer);
    VARIANT_BOOL equal = VARIANT_FALSE;
    // Between two known references the rule is strict: a missing clone interface or a failed
    // comparison counts as different.
    return clone && other && SUCCEEDED(clone->IsEqual(other, &equal)) && equal == VARIANT_TRUE;
}

// Layers without a readable reference match, and so does every layer when there is no map. A true
// result alone does not mean a layer can be checked out; the pages ask CheckoutWorkspace as well.
bool LayerMatchesMap(IHostSpatialReference* map, const ILayer& layer) {
    _com_ptr_t<IHostSpatialDataset> spatial(FeatureClassOf(layer));
    if (!spatial) return true;
    _com_ptr_t<IHostSpatialReference> reference;
    if (FAILED(spatial->GetSpatialReference(&reference))) return true;
    return SameSpatialReference(map, reference);
}

}  // namespace wizard

bool RunGetDataWizard(const TransferContext& context, GetDataChoices& choices, GetDataWizardSettings* settings) {
    return RunGetDataWizard(context.Layers(), context.Map(), choices, settings);
}

bool RunGetDataWizard(const std::vector<Ref<ILayer>>& layerList, hostcarto::IMap* map, GetDataChoices& choices,
                      GetDataWizardSettings* settings) {
    // The pages' dialog templates come from the library's module, so it is made the resource
    // source for the run. The previous handle is put back before the answer is examined, which
    // covers both ways out.
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(LindrelOwnModule());
    // The pages change this copy only, so cancelling leaves the caller's choices as they were.
    GetDataChoices work = choices;
    // Both vectors get exactly one entry per layer, as the pages index them by layer without
    // checking. Added entries are 0, meaning not ticked.
    work.getFlags.resize(layerList.size(), 0);
    work.checkoutFlags.resize(layerList.size(), 0);
    // These sizes hold if the check-out page is skipped; otherwise its Next replaces them.
    if (!settings) {
        work.formWidth = work.formHeight = 130;
    } else {
        work.formWidth = settings->formWidth;
        work.formHeight = settings->formHeight;
    }
    // Initialised by position, so the values must follow the member order of Inputs.
    Inputs in{&layerList, &work, map, settings, false, nullptr, false};
    if (map) map->GetSpatialReference(&in.mapReference);
    // The sheet refers to the pages and the pages to the inputs. Declared in this order, they are
    // destroyed in reverse, each before what it refers to.
    GetDataPage layers(in);
    CheckoutPage checkout(in);
    OptionsPage options(in);
    WizardSheet sheet;
    // The order of adding is the order of the wizard, and the layer page comes up first.
    sheet.AddPage(&layers);
    sheet.AddPage(&checkout);
    sheet.AddPage(&options);
    sheet.SetWizardMode();
    const INT_PTR answer = sheet.DoModal();
    AfxSetResourceHandle(previous);
    // Any answer but Finish returns false before the working copy is handed over.
    if (answer != ID_WIZFINISH) return false;
    choices = std::move(work);
    return true;
}

// The returned function keeps the settings pointer itself, so the settings must outlive it; null
// is allowed and means nothing is remembered between runs.
std::function<bool(const TransferContext&, GetDataChoices&)> GetDataWizardCallback(GetDataWizardSettings* settings) {
    return [settings](const TransferContext& context, GetDataChoices& choices) {
        return RunGetDataWizard(context, choices, settings);
    };
}

}  // namespace handheld
