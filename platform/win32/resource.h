// Compiled resources of registered modules.
//
// A module's resources are a byte table that tools/rc compiled from its
// script (platform/win32/resfile.h), registered at load by
// win32::RegisterResources; nothing is read from disk. Registration checks
// each resource against its kind's layout (platform/win32/resource_layouts.h)
// and refuses the ones that break it, so code that walks a found template
// meets only whole ones. String blocks become the module's string table
// (LoadStringW).
//
// Names and types are ordinals (MAKEINTRESOURCE, values below 0x10000), texts
// compared ignoring ASCII case, or "#n" texts meaning ordinal n.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/module.h"
#include "platform/win32/types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINIT MAKEINTRESOURCEW(240)

// The resource of that type and name in the module (null: the executable),
// in the language that best matches the user's: the same language, the same
// primary language, neutral, US English, then the first registered. Null
// with ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_MOD_NOT_FOUND.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
// That language only (ERROR_RESOURCE_LANG_NOT_FOUND otherwise).
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);

// The resource's handle (its data lives as long as the process); null with
// ERROR_INVALID_HANDLE for a resource not of that module.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
// The first byte of the resource's data; null for a null handle.
LPVOID LockResource(HGLOBAL hResData);
// Its size in bytes; 0 with ERROR_INVALID_HANDLE for a resource not of that
// module.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
// Resources are never freed: FALSE, as the platform answers.
BOOL FreeResource(HGLOBAL hResData);

namespace win32 {

// Registers the table's resources with the module; the bytes are copied.
// False, with nothing registered, when the table itself is damaged; a
// resource that breaks its kind's layout is left out and named in the
// module's refusals, the others registered. A string block makes the ids
// (name - 1) * 16 + i with a non-empty text part of the module's string
// table, in the best-matching language, as FindResourceW chooses.
bool RegisterResources(HMODULE module, const std::uint8_t* table, std::size_t size);

// The module's refused resources and damaged tables, a line each:
// "<module>: <type> <name> (language 0x0409): <cause>".
std::vector<std::string> ResourceRefusals(HMODULE module);

// The resource instance of a module with a language library: for a user
// whose default language is not English (primary language 9), the library
// `library` ("Res" + the module's name) when it is registered; otherwise,
// and always for an English user, the module itself. Libraries are found by
// name only (LoadLibraryW never searches a path). The second form takes the
// user's language.
HINSTANCE LanguageResources(HINSTANCE own, const char16_t* library);
HINSTANCE LanguageResourcesFor(LANGID user, HINSTANCE own, const char16_t* library);

namespace testing {
// Drops the module's resources, refusals and string table, so a test or
// fuzz target can register again; pointers LoadStringW gave out die.
void ForgetResources(HMODULE module);
}  // namespace testing

}  // namespace win32

#pragma GCC visibility pop
