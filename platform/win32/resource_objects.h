// Objects loaded from a module's compiled resources: menus, accelerator
// tables, icons and bitmaps (the Load* calls), each behind a 32-bit handle
// (table index × 4 + generation, never a pointer) that fails cleanly once
// destroyed. The window and drawing layers read the objects through
// win32::MenuItemsOf, win32::ImageOf.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"
#include "platform/win32/types.h"

struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;
struct HICON__;
using HICON = HICON__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_STRING 0x0000
#define MF_ENABLED 0x0000
#define MF_UNCHECKED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define LR_DEFAULTSIZE 0x0040

// The menu resource as a menu; null with ERROR_RESOURCE_NAME_NOT_FOUND (or
// the error FindResourceW gives).
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
// Items of the menu level: -1 with ERROR_INVALID_HANDLE for a bad handle.
int GetMenuItemCount(HMENU hMenu);
// The popup at that position, a handle that lives as long as its menu; null
// for a command item or a position out of range.
HMENU GetSubMenu(HMENU hMenu, int nPos);
// The command id at that position; 0xFFFFFFFF for a popup or out of range.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// The item's text by position (MF_BYPOSITION) or command (MF_BYCOMMAND,
// searching popups too) into at most cchMax - 1 units and a terminator; the
// units copied, or the length when lpString is null; 0 when there is none.
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
// Frees a loaded menu and its popups; FALSE for a popup's or a bad handle.
BOOL DestroyMenu(HMENU hMenu);
// An empty menu that items are appended to (DestroyMenu frees it).
HMENU CreatePopupMenu();
// Appends a command (MF_STRING with MF_CHECKED, MF_GRAYED, MF_DISABLED) or
// a separator to a level without popups; FALSE with ERROR_INVALID_PARAMETER
// for MF_POPUP or a level holding popups, ERROR_INVALID_HANDLE for a bad menu.
BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// The item's former MF_CHECKED (or MF_GRAYED | MF_DISABLED) bits; -1 (as
// DWORD, or BOOL) when there is no such item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
// The item's flags (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR); -1
// when there is no such item.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
// Copies up to cAccelEntries entries (all with a null destination: the
// count); the entries copied.
int CopyAcceleratorTableW(HACCEL hAccelSrc, ACCEL* lpAccelDst, int cAccelEntries);
BOOL DestroyAcceleratorTable(HACCEL hAccel);

// The icon group's image nearest 32 × 32 (the system's icon size), deepest
// colours first among equals.
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
// IMAGE_ICON: the image nearest cx × cy (0 × 0: 32 × 32); IMAGE_BITMAP: the
// bitmap (cx, cy must be 0: no stretching here). Null with
// ERROR_INVALID_PARAMETER for another type.
HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
BOOL DestroyIcon(HICON hIcon);
// A loaded bitmap, or a drawing object of the drawing library (its hook).
BOOL DeleteObject(HANDLE hObject);

namespace win32 {

// A device-independent bitmap as loaded: its header fields, colour table
// and bits; an icon also has its AND mask (height is the image's, not the
// stored double height).
struct DibImage {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down rows
    std::uint16_t bitCount = 0;
    std::vector<std::uint8_t> colors;  // RGBQUAD entries
    std::vector<std::uint8_t> bits;    // rows of (width * bitCount + 31) / 32 * 4 bytes
    std::vector<std::uint8_t> mask;    // icons: 1-bit rows
};

// The objects behind handles, or null for a bad or destroyed handle. The
// pointer lives until the object is destroyed. A menu's items are those of
// its level (a popup's handle: the popup's items).
const std::vector<MenuItem>* MenuItemsOf(HMENU menu);
const DibImage* ImageOf(HANDLE iconOrBitmap);
// An icon of a DIB read as an icon's image (ReadDib with icon true), as a
// loaded icon is; DestroyIcon frees it. Null for an image without pixels.
HICON CreateIconOfDib(DibImage dib);
// Menus loaded and not yet destroyed (their popups not counted): a test's
// leftovers.
std::size_t MenuCount();

// A stored DIB (BITMAPINFOHEADER, colours, bits; for an icon the bits hold
// the image then its mask, under a doubled height) checked and read; false
// with `why` for a header or size that does not fit the bytes.
// bitsAt, when not 0, is the offset of the rows (a file's own offset field);
// otherwise they follow the colour table.
bool ReadDib(const std::uint8_t* data, std::size_t size, bool icon, DibImage& image, std::string& why,
             std::size_t bitsAt = 0);

// The drawing library's part of DeleteObject, asked first about every
// handle: TRUE or FALSE for its own objects, -1 for the rest (after
// dropping what it drew a loaded bitmap with; FALSE keeps a loaded bitmap
// that is still selected).
using DeleteObjectHook = int (*)(HANDLE object);
void SetDeleteObjectHook(DeleteObjectHook hook);

}  // namespace win32

#pragma GCC visibility pop
