/*
 * Runs the thread, atomic, lock, clock and process calls against real threads and child programs.
 * Workers write to locals of the test through references, and each test joins them before reading
 * the results, so the join is what makes those reads ordered. The process tests start a fake
 * program in a temporary folder and compare the arguments it recorded. Thread-local indexes and
 * the tick source are shared by the whole process, so a test that takes or replaces them has to
 * give them back.
 */
#include "platform/win32/threads.h"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/FakeProgram.h"

namespace {

TEST(Tls, ValuesArePerThreadAndForgottenWhenFreed) {
    const DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    int mine = 0, theirs = 0;
    // Leaves an error behind on purpose, so that the check below proves a successful read of a
    // null value clears it.
    SetLastError(99);
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // null value, not a failure
    ASSERT_TRUE(TlsSetValue(index, &mine));
    // The new thread must see null although the index already has a value here, and its own write
    // must not change this thread's value.
    std::thread([&] {
        EXPECT_EQ(TlsGetValue(index), nullptr);
        EXPECT_TRUE(TlsSetValue(index, &theirs));
        EXPECT_EQ(TlsGetValue(index), &theirs);
    }).join();
    EXPECT_EQ(TlsGetValue(index), &mine);

    // Freed and allocated again: every thread starts from null.
    ASSERT_TRUE(TlsFree(index));
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TlsFree(index));
    const DWORD again = TlsAlloc();
    // Getting the same index back is required, or the null check below would look at a fresh slot
    // instead of a reused one.
    ASSERT_EQ(again, index);  // the lowest free index
    EXPECT_EQ(TlsGetValue(again), nullptr);
    EXPECT_TRUE(TlsFree(again));
    EXPECT_FALSE(TlsSetValue(TLS_OUT_OF_INDEXES, &mine));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Tls, IndexesRunOutAndComeBack) {
    std::vector<DWORD> taken;
    // Stops at the first failed allocation, whose error code is then still there to check.
    for (DWORD i; (i = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(i);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_GE(taken.size(), static_cast<std::size_t>(TLS_MINIMUM_AVAILABLE));
    EXPECT_EQ(std::set<DWORD>(taken.begin(), taken.end()).size(), taken.size());
    ASSERT_TRUE(TlsSetValue(taken.back(), &taken));  // the highest index works too
    EXPECT_EQ(TlsGetValue(taken.back()), &taken);
    // All indexes go back, since later tests in this process allocate their own.
    for (DWORD i : taken) EXPECT_TRUE(TlsFree(i));
}

// Filled by callbacks on the ending thread and read after the join, so it needs no lock.
struct ExitLog {
    std::vector<int> order;
    DWORD index = 0;
    void* seenValue = nullptr;
};

TEST(ThreadExit, CallbacksRunOnTheEndingThreadNewestFirst) {
    ExitLog log;
    log.index = TlsAlloc();
    static int value;
    std::thread([&] {
        TlsSetValue(log.index, &value);
        // The callback is a plain function pointer, so the lambda captures nothing and gets the
        // log through its void pointer.
        EXPECT_TRUE(win32::AtThreadExit([](void* p) { static_cast<ExitLog*>(p)->order.push_back(1); }, &log));
        EXPECT_TRUE(win32::AtThreadExit(
            [](void* p) {
                auto* l = static_cast<ExitLog*>(p);
                l->order.push_back(2);
                l->seenValue = TlsGetValue(l->index);  // TLS still readable
                // Registered while ending: runs as well.
                win32::AtThreadExit([](void* q) { static_cast<ExitLog*>(q)->order.push_back(3); }, l);
            },
            &log));
        EXPECT_TRUE(log.order.empty());
    }).join();
    // Callback 2 was registered last and runs first. It adds 3, which is now the newest and runs
    // before 1.
    EXPECT_EQ(log.order, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(log.seenValue, &value);
    EXPECT_FALSE(win32::AtThreadExit(nullptr, nullptr));
    // Freed only after the join, because callback 2 still reads through this index while the
    // thread ends.
    TlsFree(log.index);
}

TEST(ThreadIds, DistinctPerThread) {
    const DWORD main = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), main);
    // Starts equal to main, so the test fails if the thread does not store an id.
    DWORD other = main;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, main);
    EXPECT_NE(other, 0u);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

// Increment and decrement return the new value, while the exchange family returns the old one. In
// the compare-exchange calls the new value comes before the expected one.
TEST(Interlocked, ReturnValues) {
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 7, 4), 5);  // no match: unchanged
    EXPECT_EQ(v, 5);
    EXPECT_EQ(InterlockedCompareExchange(&v, 7, 5), 5);
    EXPECT_EQ(v, 7);
    volatile LONG top = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&top), static_cast<LONG>(0x80000000u));  // wraps like the hardware

    // Starts at the top of the low 32 bits, so the increment has to carry into the upper half and
    // the decrement has to borrow back.
    volatile LONGLONG w = 0xFFFFFFFFLL;
    EXPECT_EQ(InterlockedIncrement64(&w), 0x100000000LL);
    EXPECT_EQ(InterlockedDecrement64(&w), 0xFFFFFFFFLL);
    EXPECT_EQ(InterlockedExchangeAdd64(&w, 1LL << 40), 0xFFFFFFFFLL);
    EXPECT_EQ(InterlockedExchange64(&w, -1), (1LL << 40) + 0xFFFFFFFFLL);
    EXPECT_EQ(InterlockedCompareExchange64(&w, 3, -1), -1);
    EXPECT_EQ(w, 3);
    int a = 0, b = 0;
    void* volatile p = &a;
    // p holds &a and &b is expected, so nothing is stored; the next exchange returning &a confirms
    // it.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    EXPECT_EQ(p, &b);
}

TEST(Interlocked, CountersUnderContention) {
    constexpr int kThreads = 8, kRounds = 50000;
    volatile LONG up = 0, down = 0, added = 0, casCount = 0;
    // Starting at 2^32 keeps the upper half in use, so losing it would show in the final sum.
    volatile LONGLONG wide = 1LL << 32;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                InterlockedIncrement(&up);
                InterlockedDecrement(&down);
                InterlockedExchangeAdd(&added, 3);
                InterlockedIncrement64(&wide);
                for (LONG seen = casCount;;) {  // increment by compare-exchange
                    const LONG before = InterlockedCompareExchange(&casCount, seen + 1, seen);
                    if (before == seen) break;
                    // A failed exchange returns the value that was there, which becomes the next
                    // guess. If seen is 10 and another thread has made it 11, the retry offers 12
                    // against 11.
                    seen = before;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // 8 threads of 50000 rounds give 400000; a single lost update makes the sum smaller.
    EXPECT_EQ(up, kThreads * kRounds);
    EXPECT_EQ(down, -kThreads * kRounds);
    EXPECT_EQ(added, 3 * kThreads * kRounds);
    EXPECT_EQ(casCount, kThreads * kRounds);
    EXPECT_EQ(wide, (1LL << 32) + kThreads * kRounds);
}

TEST(CriticalSection, RecursiveAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
    // The attempt needs a thread of its own, since the owner is always let in again. If it gets
    // in, it leaves before ending, because a section belongs to the thread that entered it.
    auto othersTry = [&] {
        BOOL got = FALSE;
        std::thread([&] {
            got = TryEnterCriticalSection(&cs);
            if (got) LeaveCriticalSection(&cs);
        }).join();
        return got;
    };
    EXPECT_FALSE(othersTry());
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(othersTry());  // still held once
    LeaveCriticalSection(&cs);
    EXPECT_EQ(cs.RecursionCount, 0);
    EXPECT_EQ(cs.OwningThread, 0u);
    EXPECT_TRUE(othersTry());
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, SerialisesWriters) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    long long total = 0;  // plain: only the section protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Entered twice so that the first leave must not open the section to others: the
                // count would then be touched by two threads, and the total could fall below 4 *
                // 20000.
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);
                ++total;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(total, 80000);
    DeleteCriticalSection(&cs);
}

TEST(TickCount, FollowsTheTestSourceAndTheRealClock) {
    win32::testing::SetTickCountSource([] { return 5000000000ULL; });
    EXPECT_EQ(GetTickCount64(), 5000000000ULL);
    // 5000000000 - 2^32 = 705032704 is what remains in 32 bits.
    EXPECT_EQ(GetTickCount(), static_cast<DWORD>(5000000000ULL));  // the 32-bit count wraps
    // Null brings the real clock back; without it the count would stand still for the rest of this
    // test and for later ones.
    win32::testing::SetTickCountSource(nullptr);
    const ULONGLONG before = GetTickCount64();
    Sleep(30);
    const ULONGLONG after = GetTickCount64();
    EXPECT_GE(after - before, 29u);
    // The upper bound is wide because a busy machine may wake the thread late.
    EXPECT_LT(after - before, 5000u);
    Sleep(0);
}

TEST(TickCount, CoarseCountKeepsTheTimeBase) {
    win32::testing::SetTickCountSource([] { return 77ULL; });
    EXPECT_EQ(win32::CoarseTickCount64(), 77u);
    win32::testing::SetTickCountSource(nullptr);
    const ULONGLONG fine = GetTickCount64(), coarse = win32::CoarseTickCount64();
    EXPECT_LE(coarse, fine + 1);
    // The coarse value is read second and may be one ahead. The added 1 then gives 0; without it
    // the unsigned difference would wrap to a huge number.
    EXPECT_LT(fine - coarse + 1, 50u);  // behind by at most the timer's resolution
}


namespace processes {

using testsupport::FakeProgram;
using testsupport::TempDir;

// Texts a shell would act on reach the program as they stand, one argument each.
TEST(Process, ArgumentsReachTheProgramAsGiven) {
    TempDir dir("process");
    FakeProgram fake(dir, "fake viewer", 3);
    // A shell would create the file "hit" from the second argument. The check at the end that it
    // is absent shows that no shell took part.
    const std::vector<std::u16string> args = {u"a b",  u"x; touch " + win32::Utf16FromUtf8(dir.File("hit")),
                                              u"|cat", u"$(id)", u"line\nnext", u"", u"\u00e9\u4e2d"};
    const std::optional<DWORD> pid = win32::StartProcess(fake.Program(), args, false);
    ASSERT_TRUE(pid);
    DWORD code = 0;
    // Waiting first means the program has finished before its recorded arguments are read, and it
    // yields the exit code 3 set above.
    ASSERT_TRUE(win32::WaitForProcess(*pid, 10000, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(fake.Arguments(),
              (std::vector<std::string>{"a b", "x; touch " + dir.File("hit"), "|cat", "$(id)", "line\nnext", "",
                                        "\xC3\xA9\xE4\xB8\xAD"}));
    EXPECT_FALSE(dir.Exists("hit"));
}

TEST(Process, MissingProgramIsAnErrorNamingIt) {
    TempDir dir("process");
    std::u16string error;
    const std::u16string missing = win32::Utf16FromUtf8(dir.File("none"));
    EXPECT_FALSE(win32::StartProcess(missing, {}, false, &error));
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(error.rfind(missing + u": ", 0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(win32::StartProcess(u"", {}, false));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A name without folder is looked up on PATH, where this one is not.
    EXPECT_FALSE(win32::StartProcess(u"quillon-no-such-program", {}, true));
}

TEST(Process, CommandLineSplitsByTheQuotingRules) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    };
    // The literals carry C++ escapes as well. In the fifth row the raw line is "x\\" y: two
    // backslashes before the quote give one, the quote closes, and y is a second argument. An
    // empty line gives no argument, but a pair of quotes gives one empty argument.
    const Case cases[] = {
        {u"", {}},
        {u"  a\tb  ", {u"a", u"b"}},
        {u"\"a b\" c", {u"a b", u"c"}},
        {u"a\\\\b", {u"a\\\\b"}},             // backslashes not before a quote stay
        {u"\"x\\\\\" y", {u"x\\", u"y"}},     // 2n before a quote: n, and the quote closes
        {u"\"x\\\" y\"", {u"x\" y"}},         // 2n+1: n and a literal quote
        {u"\"a\"\"b\"", {u"a\"b"}},           // "" inside quotes
        {u"C:\\h\\doc.chm::/Intro.htm", {u"C:\\h\\doc.chm::/Intro.htm"}},
        {u"a;b|c", {u"a;b|c"}},
        {u"\"\"", {u""}},
    };
    for (const Case& c : cases) {
        std::string shown;
        win32::Utf8FromUtf16(c.line, shown);
        EXPECT_EQ(win32::SplitCommandLine(c.line), c.args) << shown;
    }
}

TEST(Process, CreateProcessRunsTheCommandLineWithoutShell) {
    TempDir dir("process");
    FakeProgram fake(dir, "fake");
    // The program's path contains the name of a temporary folder, so it is quoted to stay one
    // token. The string is not const because CreateProcessW takes a writable command line.
    std::u16string line = u"\"" + fake.Program() + u"\" \"one two\" $(x);y";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(info.hProcess, nullptr);
    // The first token is used as the program and is not among the arguments, and the shell
    // characters in the last one do not split it.
    EXPECT_EQ(fake.Arguments(), (std::vector<std::string>{"one two", "$(x);y"}));
    std::u16string empty;
    EXPECT_FALSE(CreateProcessW(nullptr, empty.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
}

}  // namespace processes

}  // namespace
