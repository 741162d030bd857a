// The message catalogue: a module named u"Mirrowen" with a string table of
// the system's messages, compiled in and registered with the module registry
// of win32/module.h, so that GetModuleHandleW(u"Mirrowen") and
// LoadLibraryW(u"Mirrowen") find it and LoadStringW reads its strings.
//
// Registration runs at static initialisation; a static library's object that
// nothing references is dropped by the linker, so code that reads the
// catalogue calls EnsureRegistered() once (it is cheap and thread-safe).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/win32/module.h"

namespace mirrowen {

inline constexpr const char16_t* kModuleName = u"Mirrowen";

// String ids read by the engine.
inline constexpr UINT kGeodeticEllipsoidName = 133;  // name of the one-row ellipsoid table's entry
inline constexpr UINT kFirstEllipsoidName = 134;     // name of built-in ellipsoid 0
inline constexpr UINT kOutOfMemory = 148;
inline constexpr UINT kUnnamedFile = 150;
inline constexpr UINT kInternetFailure = 170;

// String id of the message of a negative engine code: 151 - code (-1 -> 152,
// -14 -> 165, -19 -> 170).
constexpr UINT EngineMessageId(int code) { return static_cast<UINT>(151 - code); }

// Registers the catalogue (once per process) and returns its module.
HMODULE EnsureRegistered();

}  // namespace mirrowen

#pragma GCC visibility pop
