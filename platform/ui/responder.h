// Every modal call of the layer goes through one responder: message boxes
// (MessageBoxW of platform/win32 included: the responder is its policy),
// help calls, the file, colour, font and folder dialogs and popup menus.
// Each call is recorded, then answered by the installed rule or, without
// one, by its default (a box's first button, a menu's cancel, a dialog's
// cancel).
#pragma once

#pragma GCC visibility push(default)

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/win32/dialog.h"

#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_HELP 0x00004000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define MB_RIGHT 0x00080000u
#define MB_RTLREADING 0x00100000u

int MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD wLanguageId);

#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_CONTENTS 0x0003L
#define HELP_FINDER 0x000bL
#define HELP_CONTEXTMENU 0x000aL
// WM_HELP's lParam, HELPINFO, is in messages.h.
#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012
// Recorded as Help calls (text: the file, style: the command, choices: the
// context number of HELP_CONTEXT and HELP_CONTEXTPOPUP, the pairs of
// HELP_CONTEXTMENU up to their (0, 0) end); TRUE, or
// the window answered (null) for HtmlHelp.
BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

namespace ui {

// DialogFailure: a dialog that could not be made (text: why); recorded,
// answered by nothing (its default is 0).
enum class ModalKind { MessageBox, Help, OpenFile, SaveFile, Colour, Font, Folder, PopupMenu, DialogFailure };
const char* ModalKindName(ModalKind kind);

// One modal call as recorded.
struct ModalCall {
    ModalKind kind = ModalKind::MessageBox;
    HWND owner = nullptr;
    std::u16string text;     // box text, help file, dialog's initial file or folder
    std::u16string caption;  // box caption, dialog title
    UINT style = 0;          // box type, help command, dialog or menu flags
    LANGID language = 0;
    std::vector<int> choices;  // the box's buttons, the menu's enabled command ids
    int defaultAnswer = 0;     // the box's default button; 0 otherwise
    POINT point{0, 0};         // popup menus: the screen point
};

// The answer: a button or command id (0: cancelled), and for the dialogs
// the chosen file, folder or font name, or the colour.
struct ModalAnswer {
    int id = 0;
    std::u16string text;
    COLORREF colour = 0;
};

// What answers modal calls: the test driver's session, a front end's
// prompts; without one, every call takes its default.
class Responder {
public:
    virtual ~Responder() = default;
    // Fills answer and returns true, or returns false to leave the call to
    // its default (the driver fails the test then).
    virtual bool Answer(const ModalCall& call, ModalAnswer& answer) = 0;
};

// Installs the process's responder (null: defaults); the previous one. It
// must outlive its installation.
Responder* SetResponder(Responder* responder);
// Runs one modal call through the responder; every call comes here.
ModalAnswer Ask(const ModalCall& call);
// The default answer of a call.
ModalAnswer DefaultAnswer(const ModalCall& call);
// Calls since the last TakeModalCalls.
std::vector<ModalCall> TakeModalCalls();

}  // namespace ui

#pragma GCC visibility pop
