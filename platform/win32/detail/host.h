// Internals shared by the file, module and time sources of the layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/types.h"

namespace win32::detail {

using win32::Utf16FromUtf8;
using win32::Utf8FromUtf16;

// Narrow text in the ANSI code page <-> UTF-16 (false when it cannot be
// converted; a null text is not converted). AcpPrefix converts the longest
// prefix of whole characters that takes at most maxBytes bytes.
bool WideFromAcp(const char* text, std::u16string& out);
bool WideFromAcp(std::string_view text, std::u16string& out);
bool AcpFromWide(std::u16string_view text, std::string& out);
std::string AcpPrefix(std::u16string_view text, std::size_t maxBytes);

// The host environment. Every reader and writer of the layer goes through
// these, under one lock: the C library's getenv must not run while setenv
// changes the environment. GetHostEnv copies the value out (none when unset);
// SetHostEnv removes the variable for a null value and answers false when the
// host refuses.
std::optional<std::string> GetHostEnv(const char* name);
bool SetHostEnv(const char* name, const char* value);

// The Win32 code for a host errno value.
DWORD ErrorFromErrno(int error);
// errno for a Win32 code (for the C run-time functions).
int ErrnoFromError(DWORD code);
// ERROR_PATH_NOT_FOUND when the folder of hostPath is missing or not a
// folder, else ERROR_FILE_NOT_FOUND.
DWORD NotFoundError(const std::string& hostPath);
// ErrorFromErrno, with ENOENT / ENOTDIR refined by NotFoundError.
DWORD PathError(int error, const std::string& hostPath);

// True while a fault hook is installed: callers that must first build the
// path text skip that work otherwise.
bool FaultHookSet();
// The fault hook's answer (0 when none is set).
DWORD AskFault(FileOp op, const std::u16string& path);
inline DWORD AskFault(FileOp op, LPCWSTR path) {
    return FaultHookSet() ? AskFault(op, std::u16string(path ? path : u"")) : 0;
}

// FILETIME ticks <-> host time (seconds and nanoseconds since 1970 UTC).
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME ticks
inline ULONGLONG TicksFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    return static_cast<ULONGLONG>(kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100);
}
inline ULONGLONG TicksOf(const FILETIME& ft) {
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME FileTimeOf(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Copies text into a caller buffer by the rule of the path queries: the
// length on success, the size needed (terminator included) when it does not
// fit or the buffer is null.
DWORD CopyOutText(std::u16string_view text, LPWSTR buffer, DWORD size);
DWORD CopyOutText(std::string_view text, LPSTR buffer, DWORD size);

}  // namespace win32::detail
