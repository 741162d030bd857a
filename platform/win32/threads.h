// Threads: thread-local storage, ids, interlocked counters, critical
// sections, sleeping, tick counts, and notice of a thread's end.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/types.h"

#define INFINITE 0xFFFFFFFFu
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
#define TLS_MINIMUM_AVAILABLE 64

// ---- Thread-local storage ---------------------------------------------------
//
// 1088 indexes per process. A fresh index reads null in every thread;
// TlsFree forgets the values of all threads, so an index allocated again
// starts null everywhere. Values are plain pointers: nothing is freed when a
// thread ends (see win32::AtThreadExit).

// TLS_OUT_OF_INDEXES with ERROR_NO_MORE_ITEMS when all are taken.
DWORD TlsAlloc();
// FALSE with ERROR_INVALID_PARAMETER for an index not allocated.
BOOL TlsFree(DWORD dwTlsIndex);
// The calling thread's value; sets GetLastError() to ERROR_SUCCESS, so a null
// value is told from an invalid index (null with ERROR_INVALID_PARAMETER).
LPVOID TlsGetValue(DWORD dwTlsIndex);
BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);

// ---- Ids -------------------------------------------------------------------------

// The host's thread id (gettid), unique among live threads; Linux reuses the
// ids of ended threads quickly.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// ---- Interlocked operations (sequentially consistent) ---------------------------
//
// Increment / Decrement return the new value; Exchange, CompareExchange and
// ExchangeAdd return the value before the operation. CompareExchange stores
// Exchange only when the target equals Comparand.

inline LONG InterlockedIncrement(volatile LONG* target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline LONGLONG InterlockedIncrement64(volatile LONGLONG* target) {
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* target) {
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(volatile LONGLONG* target, LONGLONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* target, LONGLONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* target, LONGLONG exchange, LONGLONG comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- Critical sections ------------------------------------------------------------
//
// Recursive, as on Windows: the owning thread may enter again and must leave
// as often as it entered. Leaving a section the calling thread does not own,
// and using one that is not initialised, are programmer errors. The section
// must not be moved or copied while initialised.

struct CRITICAL_SECTION {
    // A host mutex lives in this storage between Initialize and Delete.
    alignas(8) unsigned char storage[48];
    volatile LONG RecursionCount;  // entries of the owner (0: free)
    volatile DWORD OwningThread;   // GetCurrentThreadId of the owner, 0 when free
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// The spin count is accepted and ignored; always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// TRUE when entered (free, or already owned by the caller), FALSE at once when
// another thread owns it.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// The section must not be owned.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Time ----------------------------------------------------------------------------

// Suspends the calling thread for dwMilliseconds; 0 only yields; INFINITE
// never returns.
void Sleep(DWORD dwMilliseconds);

// Milliseconds of a monotonic clock (since an unspecified start); the 32-bit
// form wraps after 49.7 days. Both follow the test source when one is set.
DWORD GetTickCount();
ULONGLONG GetTickCount64();


// ---- Processes ---------------------------------------------------------------------
//
// A program is started with an argument vector and executed directly, never
// through a shell: no argument can change what runs.

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts lpApplicationName (or, when null, the first argument of the command
// line, looked up on PATH when it names no folder) with the arguments that
// lpCommandLine splits into by the usual rules (blanks separate, double
// quotes group, 2n backslashes before a quote give n and open or close,
// 2n+1 give n and a literal quote). The new process is detached: it is
// reaped when it ends and the handles in lpProcessInformation are null.
// Security attributes, inheritance, flags, environment, folder and startup
// information are accepted and ignored. FALSE with ERROR_FILE_NOT_FOUND
// when the program cannot be executed, ERROR_INVALID_PARAMETER for an empty
// command.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, void* lpProcessAttributes,
                    void* lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                    LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

namespace win32 {

// The arguments a command line splits into (the rules of CreateProcessW).
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// Starts program with argv[0] = program and then args, executed directly.
// A program without "/" is looked up on PATH. detached: the process is
// reaped when it ends (WaitForProcess then knows nothing of it). The process
// id, or nothing with *error naming the program and the cause.
std::optional<DWORD> StartProcess(const std::u16string& program, const std::vector<std::u16string>& args,
                                  bool detached, std::u16string* error = nullptr);

// Waits up to milliseconds (INFINITE: without limit) for a process that
// StartProcess started undetached; true with its exit code (128 + signal
// when a signal ended it) once it ended, which also reaps it.
bool WaitForProcess(DWORD processId, DWORD milliseconds, DWORD* exitCode);

// Registers fn(context) to run when the calling thread ends (returns from its
// start function or calls pthread_exit; for the main thread, at exit()).
// Callbacks of a thread run on that thread, newest first, while its TLS values
// (TlsGetValue) are still readable; a callback may register further callbacks,
// which then also run. Callbacks must not throw. fn and whatever context
// points at must stay valid until then. Returns false with
// ERROR_INVALID_PARAMETER for a null fn, ERROR_NOT_ENOUGH_MEMORY when it cannot
// register (also once the thread's end has begun).
bool AtThreadExit(void (*fn)(void*), void* context);

// Processors the calling thread may run on (its affinity; 1 when unknown).
int UsableProcessors();

// GetTickCount64 at the system timer's resolution (a few milliseconds, as
// message times have): several times cheaper, on the same time base; it
// follows the test source too.
ULONGLONG CoarseTickCount64();

namespace testing {

// Replaces the clock of GetTickCount / GetTickCount64 by source (milliseconds);
// nullptr restores the real clock. May be called from any thread.
void SetTickCountSource(std::function<ULONGLONG()> source);

// Offers every Sleep to hook(milliseconds) first: when it answers true the
// sleep is done (a test clock moved instead). nullptr removes the hook.
void SetSleepHook(std::function<bool(DWORD)> hook);

}  // namespace testing
}  // namespace win32

#pragma GCC visibility pop
