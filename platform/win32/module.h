// Modules and string resources.
//
// The layer never loads a library from disk. A "module" is either the running
// executable (GetModuleHandleW(nullptr)) or a module registered in-process by
// a library compiled into it (win32::RegisterModule), typically from a static
// initialiser; LoadLibraryW only finds registered modules. Modules can carry a
// string table (LoadStringW) and named functions (GetProcAddress). Registered
// modules live until the process ends; registration and lookup are
// thread-safe and may run during static initialisation.
//
// Module names match regardless of ASCII case, ignoring any folder part and a
// trailing ".dll" on either side: u"Mirrowen", u"mirrowen.DLL" and
// u"C:\\bin\\Mirrowen.dll" name the same module.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstddef>

#include "platform/win32/error.h"
#include "platform/win32/types.h"

using FARPROC = INT_PTR (*)();

// The executable's path (from /proc/self/exe, mapped with win32::FromHostPath)
// for a null module; a registered module's name as registered. Copies at most
// nSize - 1 units and a terminator and returns the units copied; a name that
// does not fit is cut, the result is nSize and GetLastError() is
// ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for an unknown module.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// Narrow form in the ANSI code page; bytes instead of units.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// Null: the executable. A name: the registered module of that name, else
// null with ERROR_MOD_NOT_FOUND. Does not change the module's load count.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE GetModuleHandleA(LPCSTR lpModuleName);

// The registered module of that name (as GetModuleHandleW), else null with
// ERROR_MOD_NOT_FOUND; nothing is ever read from disk.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryA(LPCSTR lpLibFileName);

// TRUE for a known module (registered modules are never unloaded); FALSE with
// ERROR_INVALID_HANDLE for anything else.
BOOL FreeLibrary(HMODULE hLibModule);

// A function registered with the module (win32::RegisterProcedure), else null
// with ERROR_PROC_NOT_FOUND (ERROR_INVALID_HANDLE for an unknown module). Names
// match exactly; an ordinal (a "name" below 0x10000) never matches.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// String resource uID of the module (null: the executable).
// cchBufferMax > 0: copies at most cchBufferMax - 1 units and a terminator
//   and returns the units copied (0 for a missing string, buffer emptied).
// cchBufferMax == 0: stores in *(const WCHAR**)lpBuffer a read-only pointer to
//   the resource text, which lives as long as the process (it happens to be
//   terminated here, but callers take the returned length), and returns its
//   length.
// A missing string gives 0 with ERROR_RESOURCE_NAME_NOT_FOUND; an unknown
// module 0 with ERROR_MOD_NOT_FOUND; a null buffer 0 with
// ERROR_INVALID_PARAMETER.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// Narrow form: the text in the ANSI code page, at most cchBufferMax - 1 bytes
// (never a partial character) and a terminator; returns the bytes copied.
// cchBufferMax must be > 0.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

namespace win32 {

// One string of a string table; text is UTF-16, zero-terminated.
struct StringEntry {
    UINT id;
    const char16_t* text;
};

// Registers a module by name and returns its handle; registering a name again
// (by the matching rules above) returns the first handle. Null or empty name:
// null.
HMODULE RegisterModule(const char16_t* name);

// Adds strings to a module's string table (the executable's as well); the
// texts are copied. An id registered again takes the later text. False for an
// unknown module or a null entry with a non-zero count.
bool RegisterStringTable(HMODULE module, const StringEntry* entries, std::size_t count);

// Makes GetProcAddress(module, name) answer fn. False for an unknown module or
// a null or empty name or a null function.
bool RegisterProcedure(HMODULE module, const char* name, FARPROC fn);

}  // namespace win32

#pragma GCC visibility pop
