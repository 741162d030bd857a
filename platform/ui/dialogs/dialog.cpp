// Dialogs from templates, the default dialog procedure and the modal loop.
#include "platform/ui/dialogs/dialog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/input.h"
#include "platform/ui/menus.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/win32/codepage.h"
#include "platform/win32/error.h"
#include "platform/win32/paths.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"

namespace {

// Turns a dialog template into a window with its controls and serves that window until it is gone.
// The entry points find or measure the template and all pass through Create, which checks the data
// and the window classes, makes the dialog and its controls, then sends WM_INITDIALOG. The modal
// entry points go on to RunModal, which pumps messages until EndDialog marks the DialogState
// attached to the window. DefDlgProcW offers each message to the application's dialog procedure
// first and supplies focus, close, default-button and background behaviour for what that leaves.
// The state must be attached before the dialog procedure is set, because EndDialog and the
// defaults look it up through the window.
constexpr UINT kComboAddString = 0x0143;  // CB_ADDSTRING
constexpr UINT kListAddString = 0x0180;   // LB_ADDSTRING
constexpr DWORD kErrorNoClass = 1407;     // ERROR_CANNOT_FIND_WND_CLASS

// What a dialog keeps beside its window.
struct DialogState {
    // Decides who takes the window away: RunModal destroys a modal dialog, while EndDialog merely
    // hides a modeless one.
    bool modal = false;
    // Set once by EndDialog. It may already be true before RunModal starts, when WM_INITDIALOG
    // ends the dialog.
    bool ended = false;
    INT_PTR result = 0;
    HFONT font = nullptr;  // made from the template, freed with the dialog
    HMENU menu = nullptr;  // loaded for the template, freed with the dialog
    // Control id of the default push button; 0 means none is recorded, and DM_GETDEFID then
    // searches the children.
    int defId = 0;
    // Saved on deactivation and restored on activation. The control may have been destroyed since,
    // so FocusTarget checks it before use.
    HWND lastFocus = nullptr;
    HWND shownDefault = nullptr;  // the push button drawn as the default now
};

// Does double duty: it frees the state, and its address in freeControlState marks a window as a
// dialog for StateOf.
void FreeState(void* p) {
    auto* s = static_cast<DialogState*>(p);
    if (s->font) DeleteObject(s->font);
    if (s->menu) DestroyMenu(s->menu);
    delete s;
}

// Returns null for a gone window and for one whose controlState belongs to something else, since
// the cast is valid only when FreeState is the registered deleter. The pointer outlives the lock
// but not the window, so callers fetch it again after running code that could destroy the dialog.
DialogState* StateOf(HWND h) {
    using namespace ui::detail;
    std::lock_guard<std::recursive_mutex> lock(G().mutex);
    Window* w = Peek(h);
    return w && w->freeControlState == &FreeState ? static_cast<DialogState*>(w->controlState) : nullptr;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

LRESULT CALLBACK DialogClassProc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefDlgProcW(h, m, wp, lp); }

// The dialog class every process has.
void EnsureDialogClass() {
    // Runs once per process and adds the class straight to the global table under the lock; the
    // probe call comes before the lock is taken.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW probe{};
        GetClassInfoExW(nullptr, u"", &probe);  // the built-in classes first
        using namespace ui::detail;
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        auto c = std::make_unique<Class>();
        c->name = WC_DIALOGW;
        c->atom = G().userAtoms.Add(c->name);
        c->style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
        c->proc = &DialogClassProc;
        // DefDlgProcW keeps the dialog procedure and the message result in these extra bytes,
        // through the DWLP_ offsets.
        c->wndExtra = DLGWINDOWEXTRA;
        c->background = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
        c->builtIn = true;
        G().classes.push_back(std::move(c));
    });
}

// The predefined class ordinals of the dialog template format; null for any other value, which the
// caller then turns into "#n" text.
const char16_t* OrdinalClass(std::uint16_t ordinal) {
    switch (ordinal) {
        case 0x80: return u"Button";
        case 0x81: return u"Edit";
        case 0x82: return u"Static";
        case 0x83: return u"ListBox";
        case 0x84: return u"ScrollBar";
        case 0x85: return u"ComboBox";
        default: return nullptr;
    }
}

// An ordinal becomes "#" and its decimal digits, so 101 gives "#101", the form in which Win32
// resource functions accept an ordinal as a string.
std::u16string IdText(const win32::ResourceId& id) {
    if (id.isOrdinal) return u"#" + [&] {
        std::u16string d;
        for (char c : std::to_string(id.ordinal)) d += static_cast<char16_t>(c);
        return d;
    }();
    return id.text;
}

// v * mul / div rounded half away from zero, as MulDiv does.
int Scale(int v, int mul, int div) {
    // Widened so that the product cannot overflow an int. Scale(5, 6, 4) is (30 + 2) / 4 = 8 for
    // 7.5, and Scale(-5, 6, 4) mirrors it to -8.
    const long long p = static_cast<long long>(v) * mul;
    return static_cast<int>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}

// Converts dialog units to pixels: x in quarters of the base width, y in eighths of the base
// height. Width and height are scaled on their own and then added, so equal controls get equal
// sizes wherever they stand. With a base width of 6, x = 1 and cx = 1 give left 2 and right 4,
// whereas scaling the edge 2 directly would give 3.
RECT Pixels(int x, int y, int cx, int cy) {
    const int left = Scale(x, ui::kDialogBaseX, 4), top = Scale(y, ui::kDialogBaseY, 8);
    return RECT{left, top, left + Scale(cx, ui::kDialogBaseX, 4), top + Scale(cy, ui::kDialogBaseY, 8)};
}

// Reports why a dialog was not made, to the caller's string if there is one and through ui::Ask in
// every case. Callers that choose an error code set it after this returns, so nothing done in here
// can replace it.
void Refuse(const std::string& why, const std::u16string& title, std::string* out) {
    if (out) *out = why;
    ui::ModalCall call;
    call.kind = ui::ModalKind::DialogFailure;
    call.caption = title;
    call.text = win32::Utf16FromUtf8(why);
    ui::Ask(call);
}

// DLGINIT text records are ANSI strings (under the 16-bit message numbers
// resource editors write, or today's); others go as bytes with their length.
void SendInit(HWND dlg, const win32::DialogInitRecord& r) {
    HWND item = GetDlgItem(dlg, r.control);
    // A record for a control the dialog lacks is skipped and does not fail the dialog.
    if (!item) return;
    UINT message = r.message;
    if (message == 0x0401) message = kListAddString;
    if (message == 0x0403) message = kComboAddString;
    if (message == kComboAddString || message == kListAddString) {
        std::string text(r.data.begin(), r.data.end());
        // Cuts at the first NUL; without one, find gives npos and the whole text stays.
        text = text.substr(0, text.find('\0'));
        std::u16string wide(text.size(), u'\0');
        const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                          static_cast<int>(wide.size()));
        // Trims to the units really converted. A failed conversion counts as 0 and sends an empty
        // string.
        wide.resize(static_cast<std::size_t>(std::max(n, 0)));
        SendMessageW(item, message, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        return;
    }
    // Other messages get the byte count in wParam and a pointer to the raw data in lParam, valid
    // only during the send.
    SendMessageW(item, message, r.data.size(), reinterpret_cast<LPARAM>(r.data.data()));
}

// Returns the finished dialog, or null after a refusal or when WM_INITDIALOG destroyed the window.
// Templates, initialisation data, classes and menu are all checked before a window exists, so
// those refusals have no window to undo.
HWND Create(HINSTANCE instance, const std::uint8_t* data, std::size_t size, const std::uint8_t* init,
            std::size_t initSize, HWND parent, DLGPROC proc, LPARAM param, bool modal, const std::string& name,
            std::string* whyOut) {
    EnsureDialogClass();
    win32::DialogTemplate t;
    std::string why;
    if (!win32::ReadDialogTemplate(data, size, t, why)) {
        Refuse("dialog " + name + ": " + why, u"", whyOut);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::vector<win32::DialogInitRecord> records;
    if (init && !win32::ReadDialogInit(init, initSize, records, why)) {
        Refuse("dialog " + name + ": initialisation data: " + why, t.title, whyOut);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // Every class first: a dialog is whole or not at all.
    auto classOf = [](const win32::ResourceId& id) -> std::u16string {
        if (id.isOrdinal) {
            const char16_t* n = OrdinalClass(static_cast<std::uint16_t>(id.ordinal));
            // An ordinal without a known name goes on as text, such as "#144" for 0x90, so the
            // class check below can name it in its message.
            return n ? n : IdText(id);
        }
        return id.text;
    };
    // A template that names no class gets the standard dialog class.
    const std::u16string dialogClass = t.windowClass.isOrdinal || !t.windowClass.text.empty()
                                           ? classOf(t.windowClass)
                                           : std::u16string(WC_DIALOGW);
    std::vector<std::u16string> classes;
    WNDCLASSEXW info{};
    for (const auto& item : t.items) {
        // One entry per item, duplicates included, because the creation loop reads classes[i] for
        // t.items[i]. Only the lookup is skipped for repeats: with Button, Edit, Button the third
        // is found at index 0.
        classes.push_back(classOf(item.windowClass));
        if (std::find(classes.begin(), classes.end() - 1, classes.back()) != classes.end() - 1) continue;  // known
        if (!GetClassInfoExW(instance, classes.back().c_str(), &info)) {
            Refuse("dialog " + name + ": control " + std::to_string(static_cast<std::int32_t>(item.id)) +
                       " names the window class \"" + Utf8(classes.back()) + "\", which is not registered",
                   t.title, whyOut);
            SetLastError(kErrorNoClass);
            return nullptr;
        }
    }
    if (!GetClassInfoExW(instance, dialogClass.c_str(), &info)) {
        Refuse("dialog " + name + ": the dialog's window class \"" + Utf8(dialogClass) + "\" is not registered",
               t.title, whyOut);
        SetLastError(kErrorNoClass);
        return nullptr;
    }

    const bool child = (t.style & WS_CHILD) != 0;
    // Kept hidden until the controls exist and WM_INITDIALOG has run; t.style still holds the
    // template's WS_VISIBLE for the end.
    DWORD style = t.style & ~WS_VISIBLE;
    DWORD ex = t.exStyle;
    // A dialog used as a page inside another: it becomes a child without caption, and
    // WS_EX_CONTROLPARENT lets tab navigation enter it. This must precede the menu and frame
    // steps, which read the changed style.
    if (t.style & DS_CONTROL) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
        ex |= WS_EX_CONTROLPARENT;
    }
    if (t.style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
    // A top-level dialog's menu comes from the module, or the dialog fails.
    HMENU menu = nullptr;
    const bool wantsMenu = !(style & WS_CHILD) && (t.menu.isOrdinal ? t.menu.ordinal != 0 : !t.menu.text.empty());
    if (wantsMenu) {
        menu = t.menu.isOrdinal ? LoadMenuW(instance, MAKEINTRESOURCEW(t.menu.ordinal))
                                : LoadMenuW(instance, t.menu.text.c_str());
        if (!menu) {
            Refuse("dialog " + name + ": its menu " + Utf8(t.menu.Display()) + " is not in the module", t.title,
                   whyOut);
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    }
    RECT r = Pixels(t.x, t.y, t.cx, t.cy);
    // The template gives the size of the client area, so the frame, and a menu bar if one was
    // loaded, is added around it.
    RECT frame{0, 0, r.right - r.left, r.bottom - r.top};
    AdjustWindowRectEx(&frame, style, menu != nullptr, ex);
    int x = r.left, y = r.top;  // the window's corner, the frame inside
    HWND owner = parent;
    // A child window cannot own a top-level window, so the owner is the root above the given
    // parent.
    if (!(style & WS_CHILD) && owner) owner = GetAncestor(owner, GA_ROOT);
    if (!(style & WS_CHILD)) {
        // Centres in a fixed 1280 by 1024 area, not over the owner: a frame 400 wide and 300 high
        // lands at 440, 362.
        if (t.style & DS_CENTER) {
            x = (1280 - (frame.right - frame.left)) / 2;
            y = (1024 - (frame.bottom - frame.top)) / 2;
        } else if (owner && !(t.style & DS_ABSALIGN)) {
            // Template coordinates count from the owner's client corner. With DS_ABSALIGN, or
            // without an owner, they are screen coordinates already.
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            x += o.x;
            y += o.y;
        }
    }
    HWND dlg = CreateWindowExW(ex, dialogClass.c_str(), t.title.c_str(), style, x, y, frame.right - frame.left,
                               frame.bottom - frame.top, (style & WS_CHILD) ? parent : owner, menu, instance, nullptr);
    if (!dlg) {
        // No state holds the menu yet, so it is freed here; from the next step on FreeState does
        // it.
        if (menu) DestroyMenu(menu);
        Refuse("dialog " + name + ": the dialog window could not be made", t.title, whyOut);
        return nullptr;
    }
    auto* state = new DialogState;
    state->modal = modal;
    state->menu = menu;
    {
        using namespace ui::detail;
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        Window* win = Peek(dlg);
        win->controlState = state;
        win->freeControlState = &FreeState;
    }
    // Messages sent while the window was being created found this slot empty and went to the
    // defaults. From here on the dialog procedure sees them, and the state it may need is in
    // place.
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (t.hasFont) {
        // Every face maps to the 8-point dialog face of the base units.
        state->font = CreateFontW(-(t.pointSize * 96 + 36) / 72, 0, 0, 0, t.weight, t.italic, 0, 0, t.charset, 0, 0,
                                  0, 0, t.face.c_str());
        SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
    }
    for (std::size_t i = 0; i < t.items.size(); ++i) {
        const win32::DialogItem& item = t.items[i];
        const RECT ir = Pixels(item.x, item.y, item.cx, item.cy);
        std::vector<std::uint8_t> creation;
        if (!item.extra.empty()) {  // the creation data, its size first
            const std::size_t n = item.extra.size();
            creation.push_back(static_cast<std::uint8_t>(n & 0xFF));
            creation.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
            creation.insert(creation.end(), item.extra.begin(), item.extra.end());
        }
        const std::u16string text = IdText(item.title);
        // The id is sign-extended, so 0xFFFFFFFF arrives as -1. WS_EX_NOPARENTNOTIFY spares the
        // dialog a WM_PARENTNOTIFY for each control.
        HWND c = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, classes[i].c_str(), text.c_str(),
                                 item.style | WS_CHILD, ir.left, ir.top, ir.right - ir.left, ir.bottom - ir.top, dlg,
                                 reinterpret_cast<HMENU>(static_cast<std::intptr_t>(static_cast<std::int32_t>(item.id))), instance,
                                 creation.empty() ? nullptr : creation.data());
        if (!c) {
            // Takes the controls made so far and the state with it, before the failure is
            // reported.
            DestroyWindow(dlg);
            Refuse("dialog " + name + ": control " + std::to_string(static_cast<std::int32_t>(item.id)) +
                       " of class \"" + Utf8(classes[i]) + "\" could not be made",
                   t.title, whyOut);
            return nullptr;
        }
        if (state->font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
        // The default push button (by its style, then by what it answers).
        if (!state->defId && (item.style & 0xF) == 1 && (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
            state->defId = static_cast<int>(item.id);
            state->shownDefault = c;
        }
    }
    // After all controls exist and before WM_INITDIALOG, so the dialog procedure finds its lists
    // filled.
    for (const auto& rec : records) SendInit(dlg, rec);
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // A nonzero answer asks for the focus to go to `first`; zero means the procedure has placed
    // the focus itself or wants it left alone.
    const LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog, and `state` with it, so nothing below may run
    // then.
    if (!IsWindow(dlg)) return nullptr;
    // A DS_CONTROL page does not take the focus from the dialog around it.
    if (focus && first && !(t.style & DS_CONTROL)) SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    // A modal dialog that ended itself during WM_INITDIALOG is never shown.
    if ((t.style & WS_VISIBLE) && !(state->modal && state->ended)) ShowWindow(dlg, child ? SW_SHOWNA : SW_SHOWNORMAL);
    return dlg;
}

// The data belongs to the loaded module and is not freed by the caller. False covers both a
// missing resource and one that cannot be locked.
bool FindTemplate(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const std::uint8_t*& data, std::size_t& size) {
    HRSRC r = FindResourceW(instance, name, type);
    if (!r) return false;
    data = static_cast<const std::uint8_t*>(LockResource(LoadResource(instance, r)));
    size = SizeofResource(instance, r);
    return data != nullptr;
}

std::string NameOf(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<std::uintptr_t>(name));
    return Utf8(name);
}

HWND CreateByName(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    if (!FindTemplate(instance, name, RT_DIALOG, data, size)) {
        Refuse("dialog " + NameOf(name) + ": no such template", u"", nullptr);
        return nullptr;
    }
    const std::uint8_t* init = nullptr;
    std::size_t initSize = 0;
    // Having no RT_DLGINIT resource is normal, so the error its failed lookup sets is undone.
    const DWORD error = GetLastError();
    if (!FindTemplate(instance, name, RT_DLGINIT, init, initSize)) init = nullptr;
    SetLastError(error);
    return Create(instance, data, size, init, initSize, parent, proc, param, modal, NameOf(name), nullptr);
}

// The bytes an extended template in memory spans, by its own counts and
// ends; 0 past the cap or for another form.
std::size_t TemplateExtent(const std::uint8_t* p) {
    constexpr std::size_t kCap = 1 << 20;
    if (!p) return 0;
    std::size_t off = 0;
    bool ok = true;
    // Little-endian read. Past the cap it clears `ok` and returns 0, which also ends the string
    // loop below.
    auto u16 = [&](std::size_t at) -> unsigned {
        if (at + 2 > kCap) {
            ok = false;
            return 0;
        }
        return static_cast<unsigned>(p[at]) | static_cast<unsigned>(p[at + 1]) << 8;
    };
    // Skips a UTF-16 string with its terminator; an empty one takes two bytes.
    auto text = [&] {
        while (ok && u16(off) != 0) off += 2;
        off += 2;
    };
    // A menu, class or title field is either 0xFFFF and an ordinal, four bytes in all, or a
    // string. An absent one is an empty string.
    auto id = [&] {
        if (u16(off) == 0xFFFF) off += 4;
        else text();
    };
    // Version 1 and signature 0xFFFF open the extended form; an old-style template is answered
    // with 0.
    if (u16(0) != 1 || u16(2) != 0xFFFF) return 0;
    const std::uint32_t style = u16(12) | static_cast<std::uint32_t>(u16(14)) << 16;
    const unsigned items = u16(16);
    // End of the fixed header. With no font, no items and empty menu, class and title, the extent
    // is 26 + 2 + 2 + 2 = 32.
    off = 26;
    id();     // menu
    id();     // class
    text();   // title
    if (style & DS_SETFONT) {
        // Point size, weight, italic and character set; the face name follows.
        off += 6;
        text();
    }
    for (unsigned i = 0; ok && i < items; ++i) {
        // Each item starts on a four-byte boundary, counted from the template's start: 26 moves to
        // 28, and 28 stays.
        off = (off + 3) & ~std::size_t{3};
        off += 24;
        id();  // class
        id();  // title
        // The length of the item's creation data, which follows directly.
        const unsigned extra = u16(off);
        off += 2 + extra;
        if (off > kCap) ok = false;
    }
    return ok && off <= kCap ? off : 0;
}

// Blocks until the dialog ends, then destroys it and returns the EndDialog result. The answer is
// -1 when the window has no dialog state, vanished before its result was read, or the message loop
// stopped early.
INT_PTR RunModal(HWND dlg, HWND owner) {
    DialogState* s = StateOf(dlg);
    if (!s) return -1;
    bool reEnable = false;
    // Only an owner disabled here is enabled again, so one that was disabled already, for instance
    // by an outer modal dialog, stays so.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        reEnable = true;
    }
    bool abandoned = false;
    if (!s->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        MSG m;
        // The state is looked up anew on each pass, because the message just handled may have
        // destroyed the dialog and freed it.
        while (IsWindow(dlg) && !(s = StateOf(dlg), s && s->ended)) {
            const BOOL got = GetMessageW(&m, nullptr, 0, 0);
            // 0 is WM_QUIT and -1 an error; both abandon the dialog.
            if (got <= 0) {
                abandoned = true;
                break;
            }
            // Keyboard navigation gets each message first; what it handles must not be dispatched
            // again.
            if (!IsDialogMessageW(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
    }
    s = StateOf(dlg);
    // Read before DestroyWindow below, which frees the state.
    const INT_PTR result = abandoned || !s ? -1 : s->result;
    // The owner first, so that activation passes to it when the dialog goes.
    if (reEnable && IsWindow(owner)) EnableWindow(owner, TRUE);
    if (IsWindow(dlg)) {
        ShowWindow(dlg, SW_HIDE);
        DestroyWindow(dlg);
    }
    if (owner && IsWindow(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
    return result;
}

HWND ModalOwner(HWND parent) { return parent ? GetAncestor(parent, GA_ROOT) : nullptr; }

// The control to focus on the dialog's behalf: the one saved, or the
// first tab stop.
HWND FocusTarget(HWND dlg, DialogState* s) {
    if (s && s->lastFocus && IsWindow(s->lastFocus) && IsChild(dlg, s->lastFocus)) return s->lastFocus;
    return GetNextDlgTabItem(dlg, nullptr, FALSE);
}

}  // namespace

namespace ui::detail {
// Navigation's half (navigation.cpp): focus a control as the dialog does.
void DialogSetFocus(HWND dlg, HWND control);

// Points into the dialog's state, so it is good only while the dialog lives; null for a window
// that is no dialog.
HWND* DialogShownDefault(HWND dlg) {
    DialogState* s = StateOf(dlg);
    return s ? &s->shownDefault : nullptr;
}
}  // namespace ui::detail

// The window procedure of dialogs. A nonzero answer from the application's procedure ends the
// handling; zero falls through to the defaults below.
LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
    if (proc) {
        // Cleared for each message, so a procedure that answers TRUE without setting a result
        // returns 0 and not the value of an earlier message.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
        const INT_PTR r = proc(hDlg, msg, wp, lp);
        // The procedure may have destroyed the window, whose extra bytes can then no longer be
        // read. WM_INITDIALOG returns even FALSE as it is, since Create acts on it.
        if (!IsWindow(hDlg) || msg == WM_INITDIALOG) return r;
        if (r) {
            // For these messages the procedure's return value is itself the result, such as a
            // brush; for the rest it only says "handled", and the result is in DWLP_MSGRESULT.
            switch (msg) {
                case WM_INITDIALOG:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORSTATIC:
                case WM_CTLCOLORDLG:
                case 0x0132:  // WM_CTLCOLORLISTBOX
                case 0x0135:  // WM_CTLCOLORBTN
                case 0x0137:  // WM_CTLCOLORSCROLLBAR
                case 0x0039:  // WM_COMPAREITEM
                case 0x002E:  // WM_VKEYTOITEM
                case 0x002F:  // WM_CHARTOITEM
                case 0x0037:  // WM_QUERYDRAGICON
                    return r;
                default: return GetWindowLongPtrW(hDlg, DWLP_MSGRESULT);
            }
        }
    }
    DialogState* s = StateOf(hDlg);
    switch (msg) {
        case WM_INITDIALOG: return TRUE;
        case WM_SETFOCUS: {
            // The dialog does not keep the focus while it has a control to pass it to.
            if (HWND target = FocusTarget(hDlg, s)) ui::detail::DialogSetFocus(hDlg, target);
            return TRUE;
        }
        case WM_ACTIVATE:
            // Going inactive remembers the focused control, and the next activation returns to it
            // through FocusTarget.
            if (LOWORD(wp) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (s && f && IsChild(hDlg, f)) s->lastFocus = f;
            } else if (HWND target = FocusTarget(hDlg, s)) {
                ui::detail::DialogSetFocus(hDlg, target);
            }
            return 0;
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hDlg, IDCANCEL);
            // Closing becomes a posted Cancel command, so the dialog procedure decides what
            // follows. A disabled Cancel button blocks it; with no such button the command is
            // still posted, with a null control.
            if (!cancel || IsWindowEnabled(cancel))
                PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_NEXTDLGCTL: {
            HWND target;
            // A nonzero low word of lParam makes wParam the control itself; otherwise wParam is a
            // direction, nonzero for the previous tab stop.
            if (LOWORD(lp)) target = reinterpret_cast<HWND>(wp);
            else target = GetNextDlgTabItem(hDlg, GetFocus(), wp != 0);
            if (target) ui::detail::DialogSetFocus(hDlg, target);
            return 0;
        }
        case DM_GETDEFID:
            // The id is in the low word and DC_HASDEFID in the high word, so a caller can tell an
            // answer from the plain 0 for none.
            if (s && s->defId) return MAKELRESULT(s->defId, DC_HASDEFID);
            for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                    return MAKELRESULT(GetDlgCtrlID(c), DC_HASDEFID);
            return 0;
        case DM_SETDEFID: {
            if (!s) return FALSE;
            s->defId = static_cast<int>(wp);
            // Drawn as the default unless a focused push button shows so.
            constexpr UINT kSetStyle = 0x00F4;  // BM_SETSTYLE
            constexpr UINT kPush = DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON;
            HWND focus = GetFocus();
            // The new id is already recorded; only the drawing is left alone while a push button
            // has the focus.
            if (focus && IsChild(hDlg, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & kPush)) return TRUE;
            HWND want = GetDlgItem(hDlg, static_cast<int>(wp));
            // A control that is no push button can hold the default id but is not restyled.
            if (want && !(SendMessageW(want, WM_GETDLGCODE, 0, 0) & kPush)) want = nullptr;
            // The old button loses the default look before the new one gains it, so two never show
            // it together. It may have been destroyed meanwhile, hence IsWindow.
            if (s->shownDefault && s->shownDefault != want && IsWindow(s->shownDefault))
                SendMessageW(s->shownDefault, kSetStyle, 0 /* BS_PUSHBUTTON */, TRUE);
            if (want && want != s->shownDefault) SendMessageW(want, kSetStyle, 1 /* BS_DEFPUSHBUTTON */, TRUE);
            s->shownDefault = want;
            return TRUE;
        }
        case WM_ERASEBKGND: {
            // The dialog procedure's WM_CTLCOLORDLG brush, else the face colour.
            if (!wp) return 1;
            // Sent to the dialog itself, so it passes through the procedure above, which may
            // answer with a brush of its own.
            auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hDlg, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(hDlg)));
            RECT c;
            GetClientRect(hDlg, &c);
            FillRect(reinterpret_cast<HDC>(wp), &c, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_GETFONT: return s ? reinterpret_cast<LRESULT>(s->font) : 0;
        default: return DefWindowProcW(hDlg, msg, wp, lp);
    }
}

// Records the result without destroying the window. A modal dialog closes when RunModal's loop
// next checks the flag; a modeless one is hidden, and its creator must still destroy it.
BOOL EndDialog(HWND hDlg, INT_PTR result) {
    DialogState* s = StateOf(hDlg);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (s->ended) return TRUE;  // the first result stands
    s->ended = true;
    s->result = result;
    if (!s->modal) ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    return CreateByName(instance, name, parent, proc, param, false);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    // The same root window is given to Create as the owner and to RunModal to disable.
    const HWND owner = ModalOwner(parent);
    HWND dlg = CreateByName(instance, name, owner, proc, param, true);
    if (!dlg) return -1;
    return RunModal(dlg, owner);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND parent, DLGPROC proc, LPARAM param) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(t);
    // The caller passes no size, so it is measured from the template's own counts. A template in
    // memory has no resource name, hence no initialisation data.
    return Create(instance, bytes, TemplateExtent(bytes), nullptr, 0, parent, proc, param, false, "template",
                  nullptr);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW t, HWND parent, DLGPROC proc, LPARAM param) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(t);
    const HWND owner = ModalOwner(parent);
    HWND dlg = Create(instance, bytes, TemplateExtent(bytes), nullptr, 0, owner, proc, param, true, "template",
                      nullptr);
    return dlg ? RunModal(dlg, owner) : -1;
}

BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR text) {
    HWND item = GetDlgItem(hDlg, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR text, int max) {
    HWND item = GetDlgItem(hDlg, id);
    if (!item) {
        // Leaves an empty string when the control is missing, so the caller does not read an unset
        // buffer.
        if (text && max > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, text, max));
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) {
    char b[24];
    // The same bits print differently: 0xFFFFFFFF is "-1" signed and "4294967295" unsigned.
    if (isSigned) std::snprintf(b, sizeof b, "%d", static_cast<int>(value));
    else std::snprintf(b, sizeof b, "%u", value);
    std::u16string text(b, b + std::char_traits<char>::length(b));
    return SetDlgItemTextW(hDlg, id, text.c_str());
}

// Accepts spaces, a sign if isSigned, digits, and spaces again, nothing else: " -12 " gives -12,
// while "12a" fails. Failure returns 0, so only `translated` tells it from a real zero.
UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(hDlg, id);
    if (!item) return 0;
    const int n = GetWindowTextLengthW(item);
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    // Cut to the count actually copied, which drops the terminator and allows for text that
    // changed after its length was read.
    text.resize(static_cast<std::size_t>(GetWindowTextW(item, text.data(), n + 1)));
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (isSigned && i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    const std::size_t digits = i;
    unsigned long long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        v = v * 10 + static_cast<unsigned>(text[i++] - u'0');
        // Checked after every digit, so v stays small enough that the next multiplication by 10
        // cannot overflow.
        if (v > 0xFFFFFFFFull) return 0;
    }
    // At least one digit is required; "-" or an empty text fails.
    if (i == digits) return 0;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i != text.size()) return 0;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    if (isSigned && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (translated) *translated = TRUE;
    return negative ? static_cast<UINT>(0u - static_cast<UINT>(v)) : static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND item = GetDlgItem(hDlg, id);
    return item ? SendMessageW(item, msg, wp, lp) : 0;
}

// Converts each edge on its own, unlike Pixels, so a mapped width can differ by a pixel from that
// of a template control with the same units.
BOOL MapDialogRect(HWND hDlg, LPRECT r) {
    if (!r || !IsWindow(hDlg)) return FALSE;
    *r = RECT{Scale(r->left, ui::kDialogBaseX, 4), Scale(r->top, ui::kDialogBaseY, 8),
              Scale(r->right, ui::kDialogBaseX, 4), Scale(r->bottom, ui::kDialogBaseY, 8)};
    return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(ui::kDialogBaseX, ui::kDialogBaseY); }

namespace ui {

// Like the other modeless entry points, but `why` also receives the reason when the template is
// refused.
HWND CreateDialogFromTemplate(HINSTANCE instance, const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* init, std::size_t initSize, HWND parent, DLGPROC proc,
                              LPARAM param, std::string* why) {
    return Create(instance, data, size, init, initSize, parent, proc, param, false, "template", why);
}

INT_PTR DialogBoxFromTemplate(HINSTANCE instance, const std::uint8_t* data, std::size_t size,
                              const std::uint8_t* init, std::size_t initSize, HWND parent, DLGPROC proc,
                              LPARAM param) {
    const HWND owner = ModalOwner(parent);
    HWND dlg = Create(instance, data, size, init, initSize, owner, proc, param, true, "template", nullptr);
    if (!dlg) return -1;
    return RunModal(dlg, owner);
}

// True once Create has attached the state; a window of the dialog class made directly with
// CreateWindowExW has none and is not counted.
bool IsDialog(HWND hwnd) { return StateOf(hwnd) != nullptr; }

std::size_t DialogTemplateSize(const void* dialogTemplate) {
    return TemplateExtent(static_cast<const std::uint8_t*>(dialogTemplate));
}

}  // namespace ui
