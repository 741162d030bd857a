/*
 * Implements command objects, dialogs with help, a file dialog, registry-backed settings and a set
 * of self-painted dialog controls. The controls share one pattern: a control window is subclassed,
 * WindowProc replaces its painting or input where needed, and other messages go on to the
 * control's own procedure. Dialogs with help share a per-thread list and one message hook, so they
 * join when initialised and must leave when destroyed. The font combo keeps a face list whose
 * positions match the control's indices, and the character picker places that combo above its
 * grid.
 */
#include "platform/pannery/pannery.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "platform/com/unknown.h"
#include "platform/gdi/gdi.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/static.h"
#include "platform/ui/paint.h"
#include "platform/win32/paths.h"
#include "platform/win32/rect.h"
#include "platform/win32/syscolors.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/responder.h"
#include "platform/win32/registry.h"
#include "platform/win32/resource_objects.h"
#include "platform/win32/threads.h"

namespace {

// F1 reaches the focused control, not the dialog: a message hook of the
// thread hands it to the innermost help window that holds the control.
struct HelpWindow {
    HWND hwnd;
    // The dialogs' functions capture a bare this, so an entry must be removed before its dialog
    // dies.
    std::function<void()> help;
};

// The list and the hook are per thread because the hook is installed for one thread and sees only
// that thread's messages.
thread_local std::vector<HelpWindow> t_helpWindows;
thread_local HHOOK t_hook = nullptr;

LRESULT CALLBACK HelpKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
        // Newest first, so a dialog opened on top of another answers before it; windows that no
        // longer exist are passed over.
        for (auto it = t_helpWindows.rbegin(); it != t_helpWindows.rend(); ++it) {
            if (!IsWindow(it->hwnd)) continue;
            if (msg->hwnd == it->hwnd || IsChild(it->hwnd, msg->hwnd)) {
                // Turning the message into WM_NULL keeps F1 from also reaching the control, whose
                // default handling would ask for help a second time.
                msg->message = WM_NULL;
                // Called through a copy because the help function may close the window and erase
                // this very entry. The loop ends right after the call, as the iterator may no
                // longer be valid.
                const std::function<void()> help = it->help;
                help();
                break;
            }
        }
    }
    return CallNextHookEx(t_hook, code, wParam, lParam);
}

// The first entry of a thread installs the hook; later ones share it. A caller that may register
// the same window twice removes the old entry first, because no duplicate check is made here.
void AddHelpWindow(HWND hwnd, std::function<void()> help) {
    t_helpWindows.push_back({hwnd, std::move(help)});
    if (!t_hook) t_hook = SetWindowsHookExW(WH_GETMESSAGE, &HelpKeyHook, nullptr, GetCurrentThreadId());
}

// Forgets every entry of the owner (its window may be gone already).
void RemoveHelpWindow(HWND hwnd) {
    // A destructor may pass null once its window is gone, and then the IsWindow test is what finds
    // the stale entry. The hook is removed together with the last entry.
    std::erase_if(t_helpWindows, [&](const HelpWindow& w) { return w.hwnd == hwnd || !IsWindow(w.hwnd); });
    if (t_helpWindows.empty() && t_hook) {
        UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
}

// Id 0 means that no string was assigned and gives the empty text without a lookup.
std::u16string LoadText(HINSTANCE module, UINT id) {
    kf::String s;
    if (id) s.LoadStringW(module, id);
    return s.Text();
}

// A section has to be a single key name: "View" passes, while "View\Colors" would reach a deeper
// key and is refused, as are null and the empty text.
bool PlainSection(const char16_t* section) {
    if (!section || !*section) return false;
    return std::u16string_view(section).find(u'\\') == std::u16string_view::npos;
}

// The section must have passed PlainSection, since null cannot be appended here.
std::u16string ProfileKey(const char16_t* section) { return std::u16string(u"SOFTWARE\\Vosk\\") + section; }

}  // namespace

void KfUIInit() {}

// ---- Commands

KfCommand::KfCommand(HINSTANCE resources, const KfCommandIds& ids, const char16_t* name)
    : resources_(resources), ids_(ids), name_(name ? name : u"") {}

// The command owns the bitmap that get_Bitmap hands out, so callers must neither delete that
// handle nor use it after the command is gone.
KfCommand::~KfCommand() {
    if (bitmap_) DeleteObject(bitmap_);
}

// An id of 0 still gives S_OK with a string made from the empty text, so a command without, say, a
// tooltip is not an error. The caller frees the BSTR.
HRESULT KfCommand::Text(UINT id, BSTR* out) const {
    if (!out) return E_POINTER;
    *out = kf::String(LoadText(resources_, id)).MakeBSTR();
    return S_OK;
}

HRESULT KfCommand::get_Name(BSTR* name) const {
    if (!name) return E_POINTER;
    *name = kf::String(name_).MakeBSTR();
    return S_OK;
}
HRESULT KfCommand::get_Caption(BSTR* caption) const { return Text(ids_.caption, caption); }
HRESULT KfCommand::get_Tooltip(BSTR* tooltip) const { return Text(ids_.tooltip, tooltip); }
HRESULT KfCommand::get_Message(BSTR* message) const { return Text(ids_.message, message); }
HRESULT KfCommand::get_Category(BSTR* category) const { return Text(ids_.category, category); }
HRESULT KfCommand::get_HelpFile(BSTR* file) const { return Text(ids_.helpFile, file); }

HRESULT KfCommand::get_Bitmap(DWORD* bitmap) {
    if (!bitmap) return E_POINTER;
    // Loaded at the first request and tried only once: after a failed load later calls return 0
    // without another attempt.
    if (!bitmapLoaded_ && ids_.bitmap) bitmap_ = LoadBitmapW(resources_, MAKEINTRESOURCEW(ids_.bitmap));
    bitmapLoaded_ = true;
    // Drawing handles are 32-bit values of the handle table.
    *bitmap = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(bitmap_));
    return S_OK;
}

HRESULT KfCommand::get_HelpContextID(LONG* id) const {
    if (!id) return E_POINTER;
    *id = static_cast<LONG>(ids_.helpContext);
    return S_OK;
}

HRESULT KfCommand::get_Checked(VARIANT_BOOL* checked) const {
    if (!checked) return E_POINTER;
    *checked = VARIANT_FALSE;
    return S_OK;
}

// ---- Help dialog

BEGIN_MESSAGE_MAP(CHelpDialog, CDialog)
ON_MESSAGE(WM_HELP, &CHelpDialog::OnHelpMessage)
ON_MESSAGE(WM_CONTEXTMENU, &CHelpDialog::OnHelpMessage)
ON_MESSAGE(WM_DESTROY, &CHelpDialog::OnDestroyMessage)
END_MESSAGE_MAP()

CHelpDialog::CHelpDialog(UINT nIDTemplate, CWnd* pParentWnd, UINT /*flag*/) : CDialog(nIDTemplate, pParentWnd) {}

// Covers a dialog that is deleted without having handled WM_DESTROY, because the entry's function
// points at this object.
CHelpDialog::~CHelpDialog() { RemoveHelpWindow(m_hWnd); }

BOOL CHelpDialog::OnInitDialog() {
    const BOOL result = CDialog::OnInitDialog();
    // Dropping an earlier entry first leaves one entry for the window even if initialisation runs
    // again.
    RemoveHelpWindow(m_hWnd);
    AddHelpWindow(m_hWnd, [this] { ShowHelp(); });
    return result;
}

// Opens the topic m_nIDHelp of the help file. F1, WM_HELP and the context menu all arrive here;
// without a file nothing opens and the result is FALSE.
BOOL CHelpDialog::ShowHelp() {
    if (m_helpFile.empty()) return FALSE;
    return WinHelpW(m_hWnd, m_helpFile.c_str(), HELP_CONTEXT, m_nIDHelp);
}

// TRUE marks the message as handled even when there was no help to show, so it does not travel on
// to the parent window.
LRESULT CHelpDialog::OnHelpMessage(WPARAM, LPARAM) {
    ShowHelp();
    return TRUE;
}

LRESULT CHelpDialog::OnDestroyMessage(WPARAM, LPARAM) {
    // A later window of the same handle must not reach this dialog's help.
    RemoveHelpWindow(m_hWnd);
    return Default();
}

// ---- Help sheet

CHelpPropertySheet::CHelpPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(LoadText(AfxGetResourceHandle(), nIDCaption).c_str(), pParentWnd, iSelectPage) {}

CHelpPropertySheet::CHelpPropertySheet(const char16_t* caption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(caption, pParentWnd, iSelectPage) {}

CHelpPropertySheet::~CHelpPropertySheet() { RemoveHelpWindow(m_hWnd); }

BOOL CHelpPropertySheet::OnInitDialog() {
    const BOOL result = CPropertySheet::OnInitDialog();
    RemoveHelpWindow(m_hWnd);
    AddHelpWindow(m_hWnd, [this] { ShowHelp(); });
    return result;
}

// Opens the file's topic finder instead of a single topic, which is why no context id is passed.
BOOL CHelpPropertySheet::ShowHelp() {
    if (m_helpFile.empty()) return FALSE;
    return WinHelpW(m_hWnd, m_helpFile.c_str(), HELP_FINDER, 0);
}

LRESULT CHelpPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HELP || message == WM_CONTEXTMENU) {
        ShowHelp();
        return TRUE;
    }
    // Done before the base class handles the message, while m_hWnd still names the window that was
    // registered.
    if (message == WM_DESTROY) RemoveHelpWindow(m_hWnd);
    return CPropertySheet::WindowProc(message, wParam, lParam);
}

// ---- File dialog

KfFileDialog::KfFileDialog(const char16_t* title, BOOL open, const char16_t* defaultExt, const char16_t* fileName,
                           DWORD flags, const char16_t* filter, CWnd* parent)
    : title_(title ? title : u""),
      defaultExt_(defaultExt ? defaultExt : u""),
      path_(fileName ? fileName : u""),
      filter_(filter ? filter : u""),
      open_(open),
      flags_(flags),
      parent_(parent ? parent->m_hWnd : nullptr) {
    // "a|b|c|d||" -> "a\0b\0c\0d\0\0"
    std::replace(filter_.begin(), filter_.end(), u'|', u'\0');
    // The dialog reads strings until it meets an empty one, so the added terminators also close a
    // filter given without trailing bars: "Text|*.txt" becomes "Text", "*.txt" and the end mark.
    filter_.append(2, u'\0');
}

INT_PTR KfFileDialog::DoModal() {
    // The buffer is both input and output. It holds the initial path with its terminator and at
    // least 1024 characters: a path of 20 characters gives 1024, one of 3000 gives 3001. The zero
    // fill terminates the copied path.
    std::vector<WCHAR> file(std::max<std::size_t>(path_.size() + 1, 1024), u'\0');
    std::copy(path_.begin(), path_.end(), file.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent_;
    ofn.lpstrFilter = filter_.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    ofn.Flags = flags_;
    // The default extension is given without its dot.
    const std::u16string ext = !defaultExt_.empty() && defaultExt_[0] == u'.' ? defaultExt_.substr(1) : defaultExt_;
    // ofn keeps bare pointers to ext, file, title_ and filter_, so these must stay alive and
    // unchanged until the dialog returns.
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    const BOOL ok = open_ ? GetOpenFileNameW(&ofn) : GetSaveFileNameW(&ofn);
    // A cancelled dialog and a failed one both end here, with path_ as it was.
    if (!ok) return IDCANCEL;
    path_ = file.data();
    return IDOK;
}

// Takes the text after the last dot, provided that dot lies in the file name: "a.tar.gz" gives
// "gz", while "dir.old\file" and "file." give the empty text.
std::u16string KfFileDialog::GetFileExt() const {
    const std::size_t slash = path_.find_last_of(u"\\/");
    const std::size_t dot = path_.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
    return path_.substr(dot + 1);
}

// ---- Profile and themes

UINT KfGetProfileInt(const char16_t* section, const char16_t* entry, int defaultValue) {
    // An invalid section, a missing key or value, and a value of another type or size all yield
    // the default, so the caller cannot tell these cases apart. The result is unsigned: a default
    // of -1 comes back as 0xFFFFFFFF and has to be cast to int.
    if (!PlainSection(section) || !entry) return static_cast<UINT>(defaultValue);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ProfileKey(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return static_cast<UINT>(defaultValue);
    DWORD type = 0, value = 0, size = sizeof value;
    // size goes in as the room available and comes out as the stored length, so it must be checked
    // together with the type before value can be used.
    const LSTATUS rc = RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(defaultValue);
    return value;
}

// Creates the section's key when it is missing. A negative value keeps its bits: -1 is stored as
// 0xFFFFFFFF, which KfGetProfileInt returns as it stands.
BOOL KfWriteProfileInt(const char16_t* section, const char16_t* entry, int value) {
    if (!PlainSection(section) || !entry) return FALSE;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, ProfileKey(section).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    const DWORD v = static_cast<DWORD>(value);
    const LSTATUS rc = RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

HRESULT KfEnableThemeDialogTexture(HWND window, DWORD /*flags*/) { return IsWindow(window) ? S_OK : E_HANDLE; }

// ---- Unit combo

std::u16string CUnitCombo::UnitName(LONG unit) {
    // A unit that is not listed gives the empty name, by which Init recognises the entries to
    // leave out.
    switch (unit) {
    case kf::kUnitsInches: return u"Inches";
    case kf::kUnitsPoints: return u"Points";
    case kf::kUnitsFeet: return u"Feet";
    case kf::kUnitsYards: return u"Yards";
    case kf::kUnitsMiles: return u"Miles";
    case kf::kUnitsNauticalMiles: return u"Nautical Miles";
    case kf::kUnitsMillimeters: return u"Millimeters";
    case kf::kUnitsCentimeters: return u"Centimeters";
    case kf::kUnitsMeters: return u"Meters";
    case kf::kUnitsKilometers: return u"Kilometers";
    case kf::kUnitsDecimalDegrees: return u"Decimal Degrees";
    case kf::kUnitsDecimeters: return u"Decimeters";
    default: return {};
    }
}

BOOL CUnitCombo::Init(CWnd* parent, UINT id, const std::vector<LONG>& units) {
    if (!parent) return FALSE;
    if (!m_hWnd && !SubclassDlgItem(id, parent)) return FALSE;
    // A repeated Init keeps the subclassed window but rebuilds the list, which also drops the
    // selection.
    SendMessage(CB_RESETCONTENT);
    for (LONG unit : units) {
        const std::u16string name = UnitName(unit);
        if (name.empty()) continue;
        const LRESULT at = SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        // The index comes from the control because a sorting combo need not put the new entry
        // last. The unit travels as item data, so SetUnits and GetUnits work whatever the order.
        if (at >= 0) SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(at), unit);
    }
    return TRUE;
}

// Selects by the stored unit, not by the name. A unit that is not in the list gives FALSE and
// leaves the selection as it was.
BOOL CUnitCombo::SetUnits(LONG unit) {
    const LRESULT n = SendMessage(CB_GETCOUNT);
    for (LRESULT i = 0; i < n; ++i) {
        if (SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i)) == unit) {
            SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
            return TRUE;
        }
    }
    return FALSE;
}

LONG CUnitCombo::GetUnits() const {
    const LRESULT at = SendMessage(CB_GETCURSEL);
    if (at < 0) return kf::kUnitsUnknown;
    return static_cast<LONG>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(at)));
}

// ---- Font sizes

BOOL KfFontSizesListCombo::Attach(CWnd* parent, UINT id) {
    if (!parent) return FALSE;
    // Attaching again keeps the window already subclassed, whatever id is passed.
    return m_hWnd ? TRUE : SubclassDlgItem(id, parent);
}

// The text is also the key by which sizes are compared and found, so two sizes that round alike
// are one entry. With digits_ at 1, 8.26 becomes "8.3" and 8.04 becomes "8". The search for a
// point protects whole numbers: without it "10" would be cut to "1".
std::u16string KfFontSizesListCombo::SizeText(double size) const {
    kf::String text = kf::String::Format(u"%.*f", digits_, size);
    std::u16string t = text.Text();
    // Trailing zeros of the decimals are not shown: "8" and "8.5", not "8.0".
    if (t.find(u'.') != std::u16string::npos) {
        while (!t.empty() && t.back() == u'0') t.pop_back();
        if (!t.empty() && t.back() == u'.') t.pop_back();
    }
    return t;
}

BOOL KfFontSizesListCombo::AddSize(double size) {
    // Written as a negated range test so that NaN is refused too.
    if (!(size >= min_ && size <= max_)) return FALSE;
    const std::u16string text = SizeText(size);
    // Compares the formatted text, so with one decimal 8.04 is a duplicate of 8.
    if (SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) >= 0)
        return FALSE;
    return SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())) >= 0;
}

// Replaces the list; an empty vector stands for the built-in sizes. AddSize drops what lies
// outside the limits, so SetMinMaxSizes has to come first if it is to affect the list.
void KfFontSizesListCombo::SetDefaultSizes(const std::vector<double>& sizes) {
    static const std::vector<double> own = {4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    SendMessage(CB_RESETCONTENT);
    for (double s : sizes.empty() ? own : sizes) AddSize(s);
}

// Takes the selected entry or, without a selection, the text typed into the field. The text must
// be one number within the limits, with nothing but blanks or tabs after it: "8.5 " is accepted,
// "8 pt" is not. On FALSE, size is left untouched.
BOOL KfFontSizesListCombo::GetSelectedSize(double& size) const {
    std::u16string text;
    const LRESULT at = SendMessage(CB_GETCURSEL);
    if (at >= 0) {
        // A failed length query returns -1; raising it to 0 keeps the buffer at one element,
        // enough for the terminator.
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(at)), 0)) + 1);
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    } else {
        text.resize(static_cast<std::size_t>(GetWindowTextLengthW(m_hWnd)) + 1);
        GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()));
    }
    // Cuts the text at its terminator, because the buffer was sized one larger than the text.
    text.resize(std::u16string(text.c_str()).size());
    std::string narrow;
    for (char16_t c : text) {
        // strtod reads bytes, so the text is narrowed first, and a character outside ASCII cannot
        // belong to a number.
        if (c > 0x7F) return FALSE;
        narrow += static_cast<char>(c);
    }
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (narrow.empty() || !end || *end != '\0' || !(v >= min_ && v <= max_)) return FALSE;
    size = v;
    return TRUE;
}

void KfFontSizesListCombo::SetSelectedSize(double size) {
    const std::u16string text = SizeText(size);
    const LRESULT at = SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    // A size that is not listed gives -1 here, which clears the selection and the edit field. The
    // text must therefore be set afterwards, and GetSelectedSize then reads it as typed input.
    SendMessage(CB_SETCURSEL, static_cast<WPARAM>(at));
    if (at < 0) SetWindowText(text.c_str());
}

// Refuses a minimum of zero or less, reversed limits and NaN, keeping the old limits. Entries
// already in the list are not checked again.
BOOL KfFontSizesListCombo::SetMinMaxSizes(double min, double max) {
    if (!(min > 0 && min <= max)) return FALSE;
    min_ = min;
    max_ = max;
    return TRUE;
}

// ---- Image and drop buttons

namespace {

constexpr int kWeightNormal = 400, kWeightBold = 700;
constexpr DWORD kDefaultCharset = 1;

// The button's face and edge: sunken while pressed or checked.
RECT DrawFace(HDC dc, HWND hwnd, bool sunken) {
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    DrawEdge(dc, &edge, sunken ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // The returned rectangle moves with the pressed face, so whatever the caller draws into it
    // shifts by one pixel.
    if (sunken) OffsetRect(&r, 1, 1);
    return r;
}

std::u16string WindowText(HWND hwnd) {
    // One extra element for the terminator, which the later resize cuts off again.
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
    GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(std::u16string(text.c_str()).size());
    return text;
}

}  // namespace

BOOL KfImageButton::Attach(CWnd* parent, UINT id) {
    if (!parent) return FALSE;
    return m_hWnd ? TRUE : SubclassDlgItem(id, parent);
}

void KfImageButton::SetButtonType(int type) {
    type_ = type;
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT KfImageButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only painting is replaced; pressing, checking and click notifications remain the button's
    // own.
    if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    const LRESULT state = ::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0);
    const LRESULT check = ::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0);
    // A checked button looks the same as one held down.
    RECT r = DrawFace(dc, m_hWnd, (state & BST_PUSHED) || check == BST_CHECKED);
    int weight = kWeightNormal;
    DWORD italic = 0, underline = 0, strike = 0;
    std::u16string glyph;
    // Four type codes draw a fixed letter in its matching style; any other type shows the window
    // text in normal weight.
    switch (type_) {
    case 5: glyph = u"B", weight = kWeightBold; break;
    case 6: glyph = u"I", italic = 1; break;
    case 7: glyph = u"U", underline = 1; break;
    case 31: glyph = u"S", strike = 1; break;
    default: glyph = WindowText(m_hWnd); break;
    }
    // Leaves three pixels above and below the letter: a face 24 pixels high gives 18. The lower
    // limit keeps the height positive on very small buttons.
    const int height = std::max<int>(8, static_cast<int>(r.bottom - r.top) - 6);
    // A negative height asks for the height of the characters rather than of the whole line cell.
    HFONT font = CreateFontW(-height, 0, 0, 0, weight, italic, underline, strike, kDefaultCharset, 0, 0, 0, 0,
                             u"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(check == BST_INDETERMINATE || !IsWindowEnabled() ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextW(dc, glyph.c_str(), static_cast<int>(glyph.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font has to leave the device context before it is deleted, since GDI objects must not be
    // deleted while selected.
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(m_hWnd, &ps);
    return 0;
}

BOOL CDropButton::Attach(CWnd* parent, UINT id) {
    if (!parent) return FALSE;
    return m_hWnd ? TRUE : SubclassDlgItem(id, parent);
}

// The lower left corner in screen coordinates, the form in which popup menus and top-level windows
// take their position.
POINT CDropButton::DropPoint() const {
    RECT r{};
    GetWindowRect(m_hWnd, &r);
    return POINT{r.left, r.bottom};
}

LRESULT CDropButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    const LRESULT state = ::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0);
    RECT r = DrawFace(dc, m_hWnd, (state & BST_PUSHED) != 0);
    const int arrow = 8;  // the arrow's width, then a gap
    RECT text = r;
    // In an unpressed button 100 pixels wide the text ends at 86 and the arrow spans 88 to 96, so
    // a long caption stays clear of the arrow.
    text.right -= arrow + 6;
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    const std::u16string caption = WindowText(m_hWnd);
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    const int cx = static_cast<int>(r.right) - 4 - arrow / 2, cy = static_cast<int>(r.top + r.bottom) / 2;
    // A triangle pointing down, 8 pixels wide and 4 high, centred on the face's middle line.
    const POINT tri[3] = {{cx - arrow / 2, cy - 2}, {cx + arrow / 2, cy - 2}, {cx, cy + 2}};
    HBRUSH brush = CreateSolidBrush(GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // Without a pen only the brush fills the triangle, so no outline in another colour surrounds
    // it.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    EndPaint(m_hWnd, &ps);
    return 0;
}

// ---- Font faces

namespace {

constexpr BYTE kSymbolCharset = 2, kAnyCharset = 1;

int CompareNoCase(const std::u16string& a, const std::u16string& b) { return kf::String(a).CompareNoCase(b); }

// The font configuration of the process, loaded at the first list (loading
// it reads every configuration file and cache) and given back at exit.
struct FontConfiguration {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~FontConfiguration() {
        if (config) FcConfigDestroy(config);
    }
};

// The installed families of the kinds asked: name and character set.
std::vector<std::pair<std::u16string, BYTE>> InstalledFamilies(DWORD typeMask) {
    std::vector<std::pair<std::u16string, BYTE>> out;
    static const FontConfiguration fonts;
    FcConfig* config = fonts.config;
    if (!config) return out;
    // An empty pattern matches every font; the object set limits which properties are returned for
    // each.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
        // Stands in when the font does not state the property, so such a font counts as an outline
        // font.
        FcBool scalable = FcTrue;
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        if (!(typeMask & (scalable ? KfFontsListCombo::kOutlineFonts : KfFontsListCombo::kBitmapFonts))) continue;
        FcCharSet* chars = nullptr;
        // A font that has both 'A' and 'z' counts as a text font; one that lacks either, or has no
        // character set, is listed as a symbol font.
        const bool latin = FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars &&
                           FcCharSetHasChar(chars, 'A') && FcCharSetHasChar(chars, 'z');
        // Converted here because family points into the font set, which is destroyed below. A
        // family may appear more than once; AddFace removes the repeats.
        out.emplace_back(win32::Utf16FromUtf8(reinterpret_cast<const char*>(family)),
                         latin ? kAnyCharset : kSymbolCharset);
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return out;
}

}  // namespace

BOOL KfFontsListCombo::Attach(CWnd* parent, UINT id) {
    if (!parent) return FALSE;
    return m_hWnd ? TRUE : SubclassDlgItem(id, parent);
}

// Keeps faces_ sorted without regard to case and free of duplicates; the first character set seen
// for a name stays. A face name must leave room for the terminator in LOGFONTW, so 31 characters
// is the longest accepted.
void KfFontsListCombo::AddFace(const std::u16string& name, BYTE charset) {
    if (name.empty() || name.size() >= LF_FACESIZE) return;
    for (const Face& f : faces_)
        if (CompareNoCase(f.name, name) == 0) return;
    const auto at = std::find_if(faces_.begin(), faces_.end(),
                                 [&](const Face& f) { return CompareNoCase(f.name, name) > 0; });
    faces_.insert(at, Face{name, charset});
}

BOOL KfFontsListCombo::Init(int /*style*/, DWORD typeMask) {
    if (!m_hWnd) return FALSE;
    faces_.clear();
    for (const auto& [name, charset] : InstalledFamilies(typeMask)) AddFace(name, charset);
    // Names added by the caller are kept apart in external_, so they survive a new Init although
    // faces_ is rebuilt.
    for (const Face& f : external_) AddFace(f.name, f.charset);
    SendMessage(CB_RESETCONTENT);
    // The control receives the names in the order of faces_, and selections are later translated
    // by index alone. The combo must therefore not sort by itself, and both lists have to change
    // together.
    for (const Face& f : faces_) SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.name.c_str()));
    return TRUE;
}

// TRUE means that the face is in the list afterwards, whether it was new or already there. The
// name is not checked against the installed fonts.
BOOL KfFontsListCombo::AddExternalFontFaceName(const char16_t* face) {
    const std::u16string name = face ? face : u"";
    if (name.empty() || name.size() >= LF_FACESIZE) return FALSE;
    for (const Face& f : faces_)
        if (CompareNoCase(f.name, name) == 0) return TRUE;
    external_.push_back(Face{name, kAnyCharset});
    AddFace(name, kAnyCharset);
    if (m_hWnd) {
        // AddFace has just chosen the sorted position; inserting at the same index keeps the
        // control in step with faces_.
        const auto at = std::find_if(faces_.begin(), faces_.end(), [&](const Face& f) { return f.name == name; });
        SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(at - faces_.begin()), reinterpret_cast<LPARAM>(name.c_str()));
    }
    return TRUE;
}

// Compares without regard to case. An unknown face gives FALSE and leaves the selection unchanged.
BOOL KfFontsListCombo::SelectFontByFaceName(const char16_t* face) {
    const std::u16string name = face ? face : u"";
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        if (CompareNoCase(faces_[i].name, name) == 0) {
            SendMessage(CB_SETCURSEL, i);
            return TRUE;
        }
    }
    return FALSE;
}

std::u16string KfFontsListCombo::GetSelectedFontFaceName() const {
    const LRESULT at = SendMessage(CB_GETCURSEL);
    // Without a selection the index is -1; the second test covers an index beyond faces_.
    if (at < 0 || static_cast<std::size_t>(at) >= faces_.size()) return {};
    return faces_[static_cast<std::size_t>(at)].name;
}

BOOL KfFontsListCombo::GetSelectedFontLF(LOGFONTW& font) const {
    const LRESULT at = SendMessage(CB_GETCURSEL);
    if (at < 0 || static_cast<std::size_t>(at) >= faces_.size()) return FALSE;
    const Face& f = faces_[static_cast<std::size_t>(at)];
    // Clearing the structure first also supplies the terminator after the copied name, which
    // AddFace keeps shorter than the array. The height stays 0 for the caller to fill in. When
    // nothing is selected, font is not touched.
    font = LOGFONTW{};
    font.lfWeight = kWeightNormal;
    font.lfCharSet = f.charset;
    std::copy(f.name.begin(), f.name.end(), font.lfFaceName);
    return TRUE;
}

// ---- Character picker

KfSymbolPickerDlg::~KfSymbolPickerDlg() {
    if (m_hWnd) DestroyWindow();
}

// Builds the picker as a child window: a notifying static control that receives mouse clicks, with
// a font combo inside it. It fails if a window already exists, and a failure halfway destroys what
// was made. A face set earlier through SetSelectedFontName is applied at the end.
BOOL KfSymbolPickerDlg::CreateAsPlugin(const RECT& rect, CWnd* parent, UINT range, DWORD style) {
    if (!parent || m_hWnd) return FALSE;
    // range is the first code not shown. The limits keep at least the space character (32) in the
    // grid and every code within one char16_t.
    range_ = static_cast<int>(std::clamp<UINT>(range, 33, 0x10000));
    // A static window made ours by subclassing: no window class to register.
    HWND hwnd = CreateWindowExW(0, u"Static", u"", style | WS_CHILD | SS_NOTIFY, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent->m_hWnd, nullptr, nullptr,
                                nullptr);
    if (!hwnd) return FALSE;
    if (!SubclassWindow(hwnd)) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // Control id 1 is what the WM_COMMAND case tests for. The height of 200 includes the
    // dropped-down list, not just the closed field.
    HWND list = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL,
                                0, 0, client.right, 200, m_hWnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    if (!list || !fonts_.SubclassWindow(list)) {
        DestroyWindow();
        return FALSE;
    }
    fonts_.Init(1, KfFontsListCombo::kOutlineFonts | KfFontsListCombo::kBitmapFonts);
    if (!face_.empty()) SetSelectedFontName(face_.c_str());
    return TRUE;
}

// Without a window the name is only remembered. A face the combo does not know is added as an
// external one so that it can be selected. The parent is not notified, unlike when the user picks
// a font.
void KfSymbolPickerDlg::SetSelectedFontName(const char16_t* face) {
    face_ = face ? face : u"";
    if (!fonts_.m_hWnd || face_.empty()) return;
    if (!fonts_.SelectFontByFaceName(face_.c_str()) && fonts_.AddExternalFontFaceName(face_.c_str()))
        fonts_.SelectFontByFaceName(face_.c_str());
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

RECT KfSymbolPickerDlg::Grid() const {
    RECT r{};
    GetClientRect(m_hWnd, &r);
    // The font list takes the top strip; characters are drawn and hit below it.
    r.top = kFontListHeight;
    return r;
}

int KfSymbolPickerDlg::Cell() const {
    const RECT g = Grid();
    // Cells are square, sized by the width alone. At least 1 pixel keeps the divisions in Rows and
    // CharAt valid in a very narrow window.
    return std::max(1, static_cast<int>(g.right - g.left) / kColumns);
}

int KfSymbolPickerDlg::Rows() const {
    const RECT g = Grid();
    return std::max(1, static_cast<int>(g.bottom - g.top) / Cell());
}

// Counts whole cells from first_: a point one row down and two cells to the right gives first_ +
// kColumns + 2. The strip left over at the right when the width is no multiple of kColumns, the
// area above or below the rows, and codes past the range all give -1.
int KfSymbolPickerDlg::CharAt(POINT p) const {
    const RECT g = Grid();
    const int cell = Cell();
    if (p.x < g.left || p.y < g.top || p.x >= g.left + cell * kColumns || p.y >= g.top + cell * Rows()) return -1;
    const int code = first_ + (static_cast<int>(p.y - g.top) / cell) * kColumns + static_cast<int>(p.x - g.left) / cell;
    return code < range_ ? code : -1;
}

void KfSymbolPickerDlg::SetSelectedChar(int code) { Select(code, false); }

// The single place where the selection changes; notify separates user input from calls by the
// program.
void KfSymbolPickerDlg::Select(int code, bool notify) {
    // Clamping lets the arrow keys pass any sum: Up in the first row ends at 32, and Down in the
    // last row ends at the last code.
    code = std::clamp(code, 32, range_ - 1);
    const bool changed = code != selected_;
    selected_ = code;
    if (m_hWnd) {
        // Rows start at 32 + a multiple of the columns.
        const int row = (code - 32) / kColumns, firstRow = (first_ - 32) / kColumns, rows = Rows();
        if (row < firstRow) first_ = 32 + row * kColumns;
        // Scrolls just far enough to make the row the last visible one: with 5 rows shown from row
        // 0, selecting row 7 makes row 3 the first.
        if (row >= firstRow + rows) first_ = 32 + (row - rows + 1) * kColumns;
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    // Sent last, so the parent already finds the new character when it asks; selecting the same
    // one again sends nothing.
    if (notify && changed && m_hWnd) ::SendMessageW(GetParent(), kPickerNewChar, 0, 0);
}

void KfSymbolPickerDlg::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const RECT g = Grid();
    const int cell = Cell(), rows = Rows();
    // Four pixels less than the cell leave space around the character; 6 is the smallest size
    // used.
    HFONT font = CreateFontW(-std::max(6, cell - 4), 0, 0, 0, kWeightNormal, 0, 0, 0, kDefaultCharset, 0, 0, 0, 0,
                             face_.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const int code = first_ + row * kColumns + col;
            if (code >= range_) break;
            // Each cell reaches one pixel into its neighbours, so adjacent frames share a line
            // instead of doubling it.
            RECT r{g.left + col * cell, g.top + row * cell, g.left + (col + 1) * cell + 1, g.top + (row + 1) * cell + 1};
            const bool selected = code == selected_;
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            if (selected) FillRect(dc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            const char16_t c = static_cast<char16_t>(code);
            DrawTextW(dc, &c, 1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // The old brush and font go back before the font is deleted. The system colour brushes belong
    // to the system and are not deleted.
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(m_hWnd, &ps);
}

LRESULT KfSymbolPickerDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_GETDLGCODE:
        // Without this answer the dialog would take the arrow keys to move the focus, and
        // WM_KEYDOWN would never see them.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
        ::SetFocus(m_hWnd);
        const int code = CharAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (code >= 0) Select(code, true);
        return 0;
    }
    case WM_KEYDOWN: {
        const int step = wParam == VK_LEFT ? -1 : wParam == VK_RIGHT ? 1 : wParam == VK_UP ? -kColumns
                                                                         : wParam == VK_DOWN ? kColumns : 0;
        if (step) {
            Select(selected_ + step, true);
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == 1 && HIWORD(wParam) == CBN_SELCHANGE) {
            const std::u16string face = fonts_.GetSelectedFontFaceName();
            // Choosing the current face again neither repaints nor notifies. face_ is updated
            // first, so the parent's handler meets the new state.
            if (!face.empty() && face != face_) {
                face_ = face;
                InvalidateRect(m_hWnd, nullptr, TRUE);
                ::SendMessageW(GetParent(), kPickerNewFont, 0, 0);
            }
            return 0;
        }
        break;
    case WM_DESTROY:
        // Child windows outlive the parent's WM_DESTROY, so the combo can still be given back here
        // while its handle is valid.
        if (fonts_.m_hWnd) fonts_.UnsubclassWindow();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- Colour button

namespace {

// A colour whose value is fixed at construction; choosing another one makes a new object, so
// holders of the old one see no change.
class ColorValue final : public com::Object<IHostColor> {
public:
    explicit ColorValue(COLORREF rgb) : rgb_(rgb) {}
    HRESULT GetRGB(LONG* rgb) override {
        if (!rgb) return E_POINTER;
        *rgb = static_cast<LONG>(rgb_);
        return S_OK;
    }

private:
    COLORREF rgb_;
};

// A null colour and one whose value cannot be read both count as no colour, and rgb is then left
// alone. The mask keeps the three colour bytes.
bool RgbOf(IHostColor* color, COLORREF& rgb) {
    LONG v = 0;
    if (!color || FAILED(color->GetRGB(&v))) return false;
    rgb = static_cast<COLORREF>(v) & 0xFFFFFF;
    return true;
}

}  // namespace

HRESULT KfColorButton::MakeColor(COLORREF rgb, IHostColor** color) {
    if (!color) return E_POINTER;
    *color = new ColorValue(rgb & 0xFFFFFF);
    return S_OK;
}

BOOL KfColorButton::Attach(CWnd* parent, UINT id) {
    if (!parent) return FALSE;
    return m_hWnd ? TRUE : SubclassDlgItem(id, parent);
}

// Null is allowed and means no colour. The parent is not notified; that is done in Choose, for
// changes by the user.
void KfColorButton::put_Color(IHostColor* color) {
    color_ = color;
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

// No colour is a success with a null result, so the caller has to test the pointer as well.
// Otherwise the caller receives its own reference.
HRESULT KfColorButton::get_Color(IHostColor** color) const {
    if (!color) return E_POINTER;
    *color = color_;
    if (*color) (*color)->AddRef();
    return S_OK;
}

void KfColorButton::PutColorArray(const std::vector<_com_ptr_t<IHostColor>>* colors) {
    offered_.clear();
    if (!colors) return;
    for (const _com_ptr_t<IHostColor>& c : *colors) {
        COLORREF rgb = 0;
        // The colour dialog has exactly 16 custom slots, and Choose copies offered_ into a fixed
        // array of that size, so this limit must hold. Unreadable colours are skipped without
        // using up a slot.
        if (offered_.size() < 16 && RgbOf(c, rgb)) offered_.push_back(rgb);
    }
}

void KfColorButton::Choose() {
    COLORREF custom[16];
    // Slots without an offered colour show white. The array lives for one call, so custom colours
    // the user edits in the dialog are not kept.
    std::fill(std::begin(custom), std::end(custom), RGB(255, 255, 255));
    std::copy(offered_.begin(), offered_.end(), custom);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = m_hWnd;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    COLORREF now = 0;
    // Without a readable colour the dialog starts at black, the zero that cc was cleared to.
    if (RgbOf(color_, now)) cc.rgbResult = now;
    if (!ChooseColorW(&cc)) return;
    _com_ptr_t<IHostColor> chosen;
    MakeColor(cc.rgbResult, &chosen);
    // The new colour is stored before the click is sent, so the parent's handler can read it with
    // get_Color. A cancelled dialog changes nothing and sends nothing.
    put_Color(chosen);
    ::SendMessageW(GetParent(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void KfColorButton::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    const LRESULT state = ::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0);
    RECT r = DrawFace(dc, m_hWnd, (state & BST_PUSHED) != 0);
    InflateRect(&r, -4, -4);
    COLORREF rgb = 0;
    if (RgbOf(color_, rgb)) {
        // A disabled button shows the face colour inside the frame instead of its own colour.
        HBRUSH brush = CreateSolidBrush(IsWindowEnabled() ? rgb : GetSysColor(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(dc, brush);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, old);
        DeleteObject(brush);
    } else {
        // No colour: an empty frame crossed out.
        HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        MoveToEx(dc, r.left, r.top, nullptr);
        LineTo(dc, r.right - 1, r.bottom - 1);
        SelectObject(dc, old);
    }
    EndPaint(m_hWnd, &ps);
}

LRESULT KfColorButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONUP: {
        // The button's own release first (it ends the pressed state); its
        // click notification is replaced by the colour's.
        const bool inside = (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        ::SendMessageW(m_hWnd, BM_SETSTATE, FALSE, 0);
        // The capture is given up before Choose, because the modal dialog needs the mouse.
        ReleaseCapture();
        // A release outside the button is no click: the pressed state was read above, before it
        // was cleared.
        if (inside) Choose();
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            ::SendMessageW(m_hWnd, BM_SETSTATE, FALSE, 0);
            // Returning without the base class keeps the button from sending its own click; the
            // parent hears one only if a colour was chosen.
            Choose();
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
