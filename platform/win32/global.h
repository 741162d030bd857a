// Global memory blocks, as data exchange between windows passes them
// (DDE command texts): a handle names a block of the size asked for, locked
// to its address. Blocks never move; the lock count is kept only so that
// GlobalUnlock answers as documented.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>

#include "platform/win32/resource.h"
#include "platform/win32/types.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

#ifndef ERROR_NOT_LOCKED
#define ERROR_NOT_LOCKED 158L
#endif

// Null with ERROR_NOT_ENOUGH_MEMORY. The block is zeroed with GMEM_ZEROINIT.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's first byte; null with ERROR_INVALID_HANDLE for a handle not
// of a live block.
LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE with ERROR_SUCCESS when it is
// now unlocked, FALSE with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// Null on success; the handle with ERROR_INVALID_HANDLE when it was not a
// live block.
HGLOBAL GlobalFree(HGLOBAL hMem);

namespace win32 {
// Live blocks (a test's leftovers).
std::size_t GlobalBlockCount();
}  // namespace win32

#pragma GCC visibility pop
