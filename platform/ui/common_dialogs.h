// The common file and colour dialogs, answered through the responder
// (kinds OpenFile, SaveFile, Colour): nothing is shown. Without an answer
// they are cancelled.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/messages.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002

#define FNERR_BUFFERTOOSMALL 0x3003
#define CDERR_STRUCTSIZE 0x0001

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;  // pairs of texts, each zero-terminated, an empty one ends
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;  // in: the initial file; out: the chosen path
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;  // out: the chosen name alone
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};

struct CHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};

// TRUE with the chosen path in lpstrFile; FALSE when cancelled (error 0)
// or when the path does not fit (FNERR_BUFFERTOOSMALL: the first unit of
// lpstrFile then holds the units needed).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// TRUE with the chosen colour in rgbResult.
BOOL ChooseColorW(CHOOSECOLORW* cc);
// The error of the calling thread's last common dialog.
DWORD CommDlgExtendedError();

#pragma GCC visibility pop
