// The common file, colour, font and folder dialogs, answered through the
// responder (kinds OpenFile, SaveFile, Colour, Font, Folder): nothing is
// shown. Without an answer they are cancelled.
//
// An answer the flags do not allow is refused as the dialog refuses a
// user's choice: a warning box through the responder (its caption the
// dialog's title), then the dialog is asked again, at most 16 times in
// all. OFN_FILEMUSTEXIST: the file must exist ("<path>\nFile not
// found.\nCheck the file name and try again."); OFN_PATHMUSTEXIST (implied
// by the former): its folder must exist ("<path>\nPath does not
// exist.\nCheck the path and try again."); OFN_OVERWRITEPROMPT on save: an
// existing file is replaced only on Yes to "<path> already exists.\nDo you
// want to replace it?". BIF_RETURNONLYFSDIRS: the folder must be an
// existing file-system folder ("<path>\nThe folder does not exist.").
//
// A file answer without an extension takes, when lpstrDefExt is set, the
// extension of the chosen filter (nFilterIndex, from 1) if its first pattern
// names one ("*.shp"), else lpstrDefExt; the flags are checked on the
// name so made.
//
// OFN_ALLOWMULTISELECT: an answer of several paths of one folder separated
// by "|" is each checked and returned as the folder, NUL, each name and
// NUL, and a closing NUL (nFileOffset: the first name); paths of different
// folders are refused as a cancel.
#pragma once

#pragma GCC visibility push(default)

#include "platform/gdi/gdi.h"
#include "platform/ui/messages.h"

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ALLOWMULTISELECT 0x00000200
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

#define CF_SCREENFONTS 0x00000001
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100
#define CF_LIMITSIZE 0x00002000

struct CHOOSEFONTW {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONTW* lpLogFont;  // in (CF_INITTOLOGFONTSTRUCT) and out
    INT iPointSize;       // out: tenths of a point
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
    HINSTANCE hInstance;
    LPWSTR lpszStyle;
    WORD nFontType;
    INT nSizeMin;  // CF_LIMITSIZE: points
    INT nSizeMax;
};

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040

// A chosen folder; free it with ILFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;
    LPWSTR pszDisplayName;  // out: the folder's name, MAX_PATH units
    LPCWSTR lpszTitle;
    UINT ulFlags;
    void* lpfn;
    LPARAM lParam;
    int iImage;
};

// TRUE with the chosen path in lpstrFile; FALSE when cancelled (error 0)
// or when the path does not fit (FNERR_BUFFERTOOSMALL: the first unit of
// lpstrFile then holds the units needed).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
// TRUE with the chosen colour in rgbResult.
BOOL ChooseColorW(CHOOSECOLORW* cc);
// TRUE with the face, size and colour chosen. The answer's text is the face
// alone or "face, points" (a whole number; CF_LIMITSIZE keeps it within
// nSizeMin..nSizeMax, else it is refused and asked again); the colour is the
// answer's, kept from rgbColors when none. The call's text is the
// initial face (CF_INITTOLOGFONTSTRUCT).
BOOL ChooseFontW(CHOOSEFONTW* cf);
// The chosen folder, or null when cancelled; its name in pszDisplayName.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* bi);
// The folder's path, at most MAX_PATH units with the terminator; FALSE for null.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);
void ILFree(LPITEMIDLIST pidl);

// The error of the calling thread's last common dialog.
DWORD CommDlgExtendedError();

#pragma GCC visibility pop
