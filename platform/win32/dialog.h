// Message boxes without a window layer: MessageBoxW hands the box to the
// process's answer policy, which the front end sets (a command-line tool
// answers from its options and prints the text; tests record the boxes).
// Without a policy every box is answered with its default button (the
// first one: IDOK, IDYES, IDABORT or IDRETRY) and nothing is shown.
#pragma once

#pragma GCC visibility push(default)

#include <functional>
#include <string_view>

#include "platform/win32/types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040u
#define MB_TYPEMASK 0x0000000Fu

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

namespace win32 {

// Answers one box: owner window, text, caption, type; the button id.
using MessageBoxPolicy = std::function<int(HWND, std::u16string_view, std::u16string_view, UINT)>;

// Sets the process's policy (an empty one restores the default answers);
// the previous policy.
MessageBoxPolicy SetMessageBoxPolicy(MessageBoxPolicy policy);

// The default answer of a box type.
int DefaultMessageBoxAnswer(UINT type);

}  // namespace win32

#pragma GCC visibility pop
