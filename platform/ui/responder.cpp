/*
 * Turns message boxes and help calls into ModalCall records and passes them to Ask, which logs the
 * call, offers it to the installed responder and falls back to the default answer. One mutex
 * guards both the responder pointer and the log.
 */
#include "platform/ui/responder.h"

#include <mutex>

#include "platform/win32/dialog.h"

namespace {

std::mutex g_mutex;
ui::Responder* g_responder = nullptr;
// Created on first use and never destroyed, so calls made while other statics are set up or torn
// down still find the list. Callers hold g_mutex.
std::vector<ui::ModalCall>& Calls() {
    static auto* c = new std::vector<ui::ModalCall>;
    return *c;
}

std::vector<int> BoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

int Box(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, LANGID language) {
    ui::ModalCall c;
    c.kind = ui::ModalKind::MessageBox;
    c.owner = owner;
    c.text = text ? text : u"";
    c.caption = caption ? caption : u"Error";
    c.style = type;
    c.language = language;
    c.choices = BoxButtons(type);
    // These bits are a zero-based button index: MB_DEFBUTTON2, 0x100, shifts to 1, which is IDNO
    // in an MB_YESNO box. An index past the last button falls back to the first.
    const std::size_t def = (type & MB_DEFMASK) >> 8;
    c.defaultAnswer = c.choices[def < c.choices.size() ? def : 0];
    return ui::Ask(c).id;
}

void InstallPolicy() {
    static std::once_flag once;
    std::call_once(once, [] {
        win32::SetMessageBoxPolicy([](HWND owner, std::u16string_view text, std::u16string_view caption, UINT type) {
            // A view need not end in a zero, which Box's pointers require, hence the copies.
            const std::u16string t(text), c(caption);
            return Box(owner, t.c_str(), c.c_str(), type, 0);
        });
    });
}

// Installs the policy during static initialisation. MessageBoxExW and SetResponder also ask for
// it, in case they run earlier; call_once keeps it to one installation.
[[maybe_unused]] const bool g_policyInstalled = (InstallPolicy(), true);

}  // namespace

int MessageBoxExW(HWND hWnd, LPCWSTR text, LPCWSTR caption, UINT type, WORD language) {
    InstallPolicy();
    return Box(hWnd, text, caption, type, language);
}

namespace {
void AskHelp(HWND owner, LPCWSTR file, UINT command, ULONG_PTR data = 0) {
    ui::ModalCall c;
    if (command == HELP_CONTEXT || command == HELP_CONTEXTPOPUP) {
        c.choices.push_back(static_cast<int>(data));
    } else if (command == HELP_CONTEXTMENU && data) {
        // At most 4096 pairs: a list without its end is cut there.
        const auto* pairs = reinterpret_cast<const DWORD*>(data);
        // Only a pair with both values zero ends the list: {5, 100, 7, 0, 0, 0} records 5, 100, 7,
        // 0.
        for (int i = 0; i < 8192 && (pairs[i] || pairs[i + 1]); i += 2) {
            c.choices.push_back(static_cast<int>(pairs[i]));
            c.choices.push_back(static_cast<int>(pairs[i + 1]));
        }
    }
    c.kind = ui::ModalKind::Help;
    c.owner = owner;
    c.text = file ? file : u"";
    c.style = command;
    ui::Ask(c);
}
}  // namespace

BOOL WinHelpW(HWND owner, LPCWSTR file, UINT command, ULONG_PTR data) {
    AskHelp(owner, file, command, data);
    return TRUE;
}

HWND HtmlHelpW(HWND owner, LPCWSTR file, UINT command, DWORD_PTR) {
    AskHelp(owner, file, command);
    return nullptr;
}

namespace ui {

const char* ModalKindName(ModalKind kind) {
    switch (kind) {
        case ModalKind::MessageBox: return "MessageBox";
        case ModalKind::Help: return "Help";
        case ModalKind::OpenFile: return "OpenFile";
        case ModalKind::SaveFile: return "SaveFile";
        case ModalKind::Colour: return "Colour";
        case ModalKind::Font: return "Font";
        case ModalKind::Folder: return "Folder";
        case ModalKind::PopupMenu: return "PopupMenu";
        case ModalKind::DialogFailure: return "DialogFailure";
    }
    return "?";
}

Responder* SetResponder(Responder* responder) {
    InstallPolicy();
    std::lock_guard<std::mutex> lock(g_mutex);
    Responder* old = g_responder;
    g_responder = responder;
    return old;
}

ModalAnswer DefaultAnswer(const ModalCall& call) {
    ModalAnswer a;
    // A box recorded without a default button gets IDOK; kinds not named here keep id 0,
    // cancelled.
    if (call.kind == ModalKind::MessageBox) a.id = call.defaultAnswer ? call.defaultAnswer : IDOK;
    else if (call.kind == ModalKind::Help) a.id = TRUE;
    return a;
}

ModalAnswer Ask(const ModalCall& call) {
    Responder* responder;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Calls().size() >= 4096) Calls().erase(Calls().begin());  // nobody takes them
        Calls().push_back(call);
        // Copied under the lock but called after it is released: the mutex is not recursive, so an
        // answer that itself makes a modal call would otherwise deadlock.
        responder = g_responder;
    }
    ModalAnswer a;
    // When Answer returns false, anything it wrote to a is dropped and the default is built
    // afresh.
    if (responder && responder->Answer(call, a)) return a;
    return DefaultAnswer(call);
}

std::vector<ModalCall> TakeModalCalls() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<ModalCall> out;
    out.swap(Calls());
    return out;
}

}  // namespace ui
