/*
 * Implements Win32-style thread-local storage, critical sections, sleeping, tick counts and
 * process starting on top of pthreads and POSIX calls. TLS calls check a process-wide index table,
 * then a per-thread record that also holds the callbacks run at thread exit; once that record is
 * destroyed, setting values and registering callbacks fail. Sleep and the tick counts first
 * consult replaceable hooks, guarded by one mutex with atomic flags that spare the usual path the
 * lock. CreateProcessW splits its command line and hands the pieces to StartProcess, which spawns
 * the child; WaitForProcess polls a child for its exit code.
 */
#include "platform/win32/threads.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include "platform/win32/paths.h"

namespace {

// ---- Thread-local storage ------------------------------------------------------------------
//
// Each index has a generation, bumped by TlsFree; a thread's value counts
// only while it carries the index's current generation, so freeing an index
// forgets every thread's value at once without visiting the threads.

constexpr DWORD kTlsIndexes = 1088;

// The mutex serialises allocation and freeing; the arrays are atomic because TlsGetValue and
// TlsSetValue read them without it.
struct TlsIndexes {
    std::mutex mutex;
    std::atomic<bool> used[kTlsIndexes] = {};
    std::atomic<std::uint64_t> generation[kTlsIndexes] = {};
};
TlsIndexes& Indexes() {
    static TlsIndexes* t = new TlsIndexes;  // lives to process end: threads may outlive static destruction
    return *t;
}

struct TlsValue {
    std::uint64_t generation = 0;
    void* value = nullptr;
};

// Per-thread record: TLS values and exit callbacks. Its destructor runs when
// the thread ends; callbacks run first, so they still see the TLS values.
struct ThreadRecord {
    // Grown only when this thread sets a value, so it may be shorter than the index table. Setting
    // index 5 first creates six slots, and slots 0 to 4 read as null.
    std::vector<TlsValue> values;
    std::vector<std::pair<void (*)(void*), void*>> atExit;
    ~ThreadRecord();
};

thread_local bool t_recordGone = false;  // trivially destructible: safe to read at any time
thread_local ThreadRecord t_record;

ThreadRecord::~ThreadRecord() {
    // Callbacks run last registered first. Each is copied out and removed before its call, so a
    // callback may register another, which this loop then runs too.
    while (!atExit.empty()) {
        const auto callback = atExit.back();
        atExit.pop_back();
        callback.first(callback.second);
    }
    // Set before the members are destroyed, so thread-local destructors that run later get null
    // from Record() instead of a dead object.
    t_recordGone = true;
}

ThreadRecord* Record() { return t_recordGone ? nullptr : &t_record; }

// ---- Tick counts ---------------------------------------------------------------------------

std::mutex g_tickMutex;
// Held by shared_ptr so that a caller can copy it under the mutex and run it after unlocking;
// replacing the source meanwhile doesn't destroy the one being run.
std::shared_ptr<const std::function<ULONGLONG()>> g_tickSource;
std::atomic<bool> g_hasTickSource{false};
std::shared_ptr<const std::function<bool(DWORD)>> g_sleepHook;
std::atomic<bool> g_hasSleepHook{false};

}  // namespace

DWORD TlsAlloc() {
    TlsIndexes& t = Indexes();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The lowest free index is handed out, so a freed index is soon reused; the generation keeps
    // its old values from showing through.
    for (DWORD i = 0; i < kTlsIndexes; ++i) {
        if (!t.used[i].load()) {
            t.used[i].store(true);
            return i;
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD dwTlsIndex) {
    TlsIndexes& t = Indexes();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (dwTlsIndex >= kTlsIndexes || !t.used[dwTlsIndex].load()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // If a thread stored a value in index 5 at generation 0, freeing makes the generation 1. When
    // 5 is allocated again, that thread's slot still carries 0 and reads as null.
    t.generation[dwTlsIndex].fetch_add(1);
    t.used[dwTlsIndex].store(false);
    return TRUE;
}

LPVOID TlsGetValue(DWORD dwTlsIndex) {
    TlsIndexes& t = Indexes();
    if (dwTlsIndex >= kTlsIndexes || !t.used[dwTlsIndex].load()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Null is also a legitimate stored value, so the last error is cleared to tell it from a bad
    // index.
    SetLastError(ERROR_SUCCESS);
    ThreadRecord* r = Record();
    if (r == nullptr || dwTlsIndex >= r->values.size()) return nullptr;
    const TlsValue& v = r->values[dwTlsIndex];
    return v.generation == t.generation[dwTlsIndex].load() ? v.value : nullptr;
}

BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
    TlsIndexes& t = Indexes();
    if (dwTlsIndex >= kTlsIndexes || !t.used[dwTlsIndex].load()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadRecord* r = Record();
    if (r == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    try {
        // Only ever grows: shrinking for a lower index would drop the values above it.
        if (dwTlsIndex >= r->values.size()) r->values.resize(dwTlsIndex + 1);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    r->values[dwTlsIndex] = TlsValue{t.generation[dwTlsIndex].load(), lpTlsValue};
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // Cached per thread, so the system call is made once in each thread.
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// ---- Critical sections ----------------------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage), "host mutex fits the section");
static_assert(alignof(pthread_mutex_t) <= 8, "host mutex alignment");

namespace {
// The mutex is built by placement new inside the section's storage, and launder gives a valid
// pointer to that object.
pthread_mutex_t* MutexOf(LPCRITICAL_SECTION cs) { return std::launder(reinterpret_cast<pthread_mutex_t*>(cs->storage)); }

// Must be called with the mutex held. Only the outermost entry records the owner: a nested one
// takes the count from 1 to 2 and leaves the owner alone.
void Entered(LPCRITICAL_SECTION cs) {
    if (__atomic_add_fetch(&cs->RecursionCount, 1, __ATOMIC_RELAXED) == 1)
        __atomic_store_n(&cs->OwningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, so the owning thread can enter again without deadlocking; each entry then needs
    // its own leave.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    auto* m = new (lpCriticalSection->storage) pthread_mutex_t;
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = 0;
}

// The spin count is ignored.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD) {
    InitializeCriticalSection(lpCriticalSection);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(MutexOf(lpCriticalSection));
    Entered(lpCriticalSection);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (pthread_mutex_trylock(MutexOf(lpCriticalSection)) != 0) return FALSE;
    Entered(lpCriticalSection);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // The bookkeeping comes before the unlock, since afterwards another thread may enter and write
    // the same fields. The owner is cleared only when the last nested entry is left.
    if (__atomic_sub_fetch(&lpCriticalSection->RecursionCount, 1, __ATOMIC_RELAXED) == 0)
        __atomic_store_n(&lpCriticalSection->OwningThread, 0u, __ATOMIC_RELAXED);
    pthread_mutex_unlock(MutexOf(lpCriticalSection));
}

// No thread may hold or wait for the section here, as destroying a locked pthread mutex is
// undefined. It must be initialised again before further use.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_t* m = MutexOf(lpCriticalSection);
    pthread_mutex_destroy(m);
    m->~pthread_mutex_t();
}

// ---- Time -----------------------------------------------------------------------------------

void Sleep(DWORD dwMilliseconds) {
    if (g_hasSleepHook.load(std::memory_order_acquire)) {
        std::shared_ptr<const std::function<bool(DWORD)>> hook;
        {
            std::lock_guard<std::mutex> lock(g_tickMutex);
            hook = g_sleepHook;
        }
        // A hook returning true has handled the sleep; false falls through to the real one. It
        // runs outside the lock, so it may take its time without blocking other users of the
        // hooks.
        if (hook && (*hook)(dwMilliseconds)) return;
    }
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        // pause returns after each handled signal, so an infinite sleep has to loop.
        for (;;) ::pause();
    }
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(dwMilliseconds / 1000);
    ts.tv_nsec = static_cast<long>(dwMilliseconds % 1000) * 1000000L;
    // nanosleep writes the unslept time back into ts, so a signal doesn't restart the full wait.
    // For 1500 ms, ts starts as 1 s and 500,000,000 ns.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

ULONGLONG GetTickCount64() {
    if (g_hasTickSource.load(std::memory_order_acquire)) {
        std::shared_ptr<const std::function<ULONGLONG()>> source;
        {
            std::lock_guard<std::mutex> lock(g_tickMutex);
            source = g_tickSource;
        }
        // The source may have been removed between the flag test and the lock; the real clock then
        // answers.
        if (source) return (*source)();
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

// Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days; compare ticks by unsigned
// subtraction.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

namespace win32 {

// Counts the processors the affinity mask allows, which may be fewer than the machine has; 1 if
// the mask can't be read.
int UsableProcessors() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// Trades precision for a cheaper clock read that advances only with the kernel's tick. An
// installed tick source still takes precedence, so both counts follow it.
ULONGLONG CoarseTickCount64() {
    if (g_hasTickSource.load(std::memory_order_acquire)) return GetTickCount64();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000u + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000u;
}

// The callback runs on the thread that registered it. Registration fails once that thread's record
// is gone, since nothing would be left to run it.
bool AtThreadExit(void (*fn)(void*), void* context) {
    ThreadRecord* r = Record();
    if (r == nullptr || fn == nullptr) {
        SetLastError(fn == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    try {
        r->atExit.emplace_back(fn, context);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}

namespace testing {

// An empty function brings the real clock back. Flag and pointer change under one lock, and
// readers recheck the pointer after taking it.
void SetTickCountSource(std::function<ULONGLONG()> source) {
    auto next = source ? std::make_shared<const std::function<ULONGLONG()>>(std::move(source)) : nullptr;
    std::lock_guard<std::mutex> lock(g_tickMutex);
    g_hasTickSource.store(next != nullptr, std::memory_order_release);
    g_tickSource = std::move(next);
}

void SetSleepHook(std::function<bool(DWORD)> hook) {
    auto next = hook ? std::make_shared<const std::function<bool(DWORD)>>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(g_tickMutex);
    g_hasSleepHook.store(next != nullptr, std::memory_order_release);
    g_sleepHook = std::move(next);
}

}  // namespace testing
}  // namespace win32

// ---- Processes ------------------------------------------------------------------------------

extern char** environ;

namespace win32 {

// Backslashes are special only before a quote: 2n give n and the quote toggles quoting, 2n+1 give
// n and a literal quote. So a\\"b c" d yields a\b c and d. A pair of quotes alone yields an empty
// argument, and an unclosed quote runs to the end.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
            if (i < line.size() && line[i] == u'"') {
                arg.append(slashes / 2, u'\\');
                if (slashes % 2) {
                    arg += u'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    arg += u'"';  // "" inside quotes: a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, u'\\');
                if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::optional<DWORD> StartProcess(const std::u16string& program, const std::vector<std::u16string>& args,
                                  bool detached, std::u16string* error) {
    std::vector<std::string> texts(args.size() + 1);
    bool coded = Utf8FromUtf16(program, texts[0]);
    // The conversion stands left of && so that every argument is converted even after one has
    // failed.
    for (std::size_t i = 0; i < args.size(); ++i) coded = Utf8FromUtf16(args[i], texts[i + 1]) && coded;
    if (program.empty() || !coded) {
        if (error) *error = program + u": not a program name";
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::vector<char*> argv;
    // argv points into the strings of texts, which must not be resized or altered until the spawn
    // returns.
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn reports a failed exec as its result.
    const bool search = texts[0].find('/') == std::string::npos;
    // A bare name is searched for in PATH, while one with a slash, such as ./tool, is used as a
    // path. The child inherits the current environment.
    const int rc = search ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                          : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        if (error) *error = program + u": " + Utf16FromUtf8(std::strerror(rc));
        ::SetLastError(rc == ENOENT || rc == EACCES || rc == ENOEXEC ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // A helper thread reaps the child so it doesn't stay a zombie. It also consumes the exit
    // status, so use WaitForProcess on children started with detached false.
    if (detached) std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    return static_cast<DWORD>(pid);
}

bool WaitForProcess(DWORD processId, DWORD milliseconds, DWORD* exitCode) {
    // The real clock: a test clock of GetTickCount must not stop the wait.
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
        if (r == static_cast<pid_t>(processId)) {
            // A child killed by a signal reports 128 plus its number, as shells do: signal 9 gives
            // 137.
            if (exitCode)
                *exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                              : 128u + static_cast<DWORD>(WTERMSIG(status));
            return true;
        }
        // The process is not a child of ours or was already reaped. The caller sees the same false
        // as for a timeout.
        if (r < 0 && errno != EINTR) return false;
        // Tested after the poll, so a timeout of 0 still checks the child once.
        if (milliseconds != INFINITE &&
            std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(milliseconds))
            return false;
        const timespec pause{0, 2'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace win32

// Unnamed parameters, such as the creation flags and working directory, are ignored. With a null
// application name, tool -v "a b" runs tool with the arguments -v and a b.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, void*, void*, BOOL, DWORD, LPVOID, LPCWSTR,
                    LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
    std::vector<std::u16string> args =
        lpCommandLine ? win32::SplitCommandLine(lpCommandLine) : std::vector<std::u16string>{};
    std::u16string program;
    if (lpApplicationName) {
        program = lpApplicationName;
    } else if (!args.empty()) {
        program = args.front();
    }
    // Dropped even when lpApplicationName names the program, because StartProcess puts the program
    // in argv[0] itself.
    if (!args.empty()) args.erase(args.begin());  // argv[0] is the program itself
    if (program.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::optional<DWORD> pid = win32::StartProcess(program, args, true);
    if (!pid) return FALSE;
    // No handles are given out, only the process id, which on Linux is also the main thread's id.
    if (lpProcessInformation) *lpProcessInformation = PROCESS_INFORMATION{nullptr, nullptr, *pid, *pid};
    return TRUE;
}
