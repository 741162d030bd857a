/*
 * Exercises three per-thread facilities: the locale record that text functions look up by thread
 * id, a recursive lock that counts the guards holding it, and slots that own one object per thread
 * and column. Many tests use short-lived threads, because a new thread starts without a record and
 * its end triggers the clean-up under test. The record map and the slot table are shared by the
 * process, so tests give back the columns they take. Atomic flags order the steps where two
 * threads must overlap.
 */
#include "engine/core/runtime/ThreadState.h"

#include "engine/core/runtime/ThreadSlots.h"
#include "engine/core/runtime/TrackedLock.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/win32/threads.h"
#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadStateTest, FirstTextOperationCreatesTheRecord) {
    std::thread([] {
        const DWORD id = GetCurrentThreadId();
        // A null output pointer turns Find into a plain existence check.
        EXPECT_FALSE(GetThreadStateMap()->Find(id, nullptr));
        CThreadState* first = nullptr;
        ASSERT_TRUE(GetThreadTextState(&first));
        CThreadState* second = nullptr;
        ASSERT_TRUE(GetThreadTextState(&second));
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->threadId, id);
        CThreadState defaults;
        ASSERT_TRUE(FillDefaultLocaleRecord(&defaults));
        EXPECT_STREQ(first->localeName, defaults.localeName);
        EXPECT_NE(first->utf8Converter, nullptr);
        EXPECT_NE(first->numberFormat, nullptr);
        UConverter* conv = nullptr;
        ASSERT_TRUE(GetThreadConverter(&conv));
        // The converter handed out is the record's own, not a separate one, so it shares the
        // record's lifetime.
        EXPECT_EQ(conv, first->codePageConverter);
    }).join();
}

TEST(ThreadStateTest, RemovedRecordIsNeverHandedOutAgain) {
    std::thread([] {
        const DWORD id = GetCurrentThreadId();
        CThreadState* old = nullptr;
        ASSERT_TRUE(GetThreadTextState(&old));
        // The first pass drops the record by id, the second by clearing the map; the next text
        // call has to build a new one in both cases.
        for (bool clearAll : {false, true}) {
            if (clearAll)
                GetThreadStateMap()->Clear();
            else
                ASSERT_TRUE(GetThreadStateMap()->Remove(id));
            CThreadState* fresh = nullptr;
            ASSERT_TRUE(GetThreadTextState(&fresh));
            CThreadState* inMap = nullptr;
            ASSERT_TRUE(GetThreadStateMap()->Find(id, &inMap));
            // Compared with the map rather than with the old pointer, since a new record may be
            // allocated at the address just freed.
            EXPECT_EQ(fresh, inMap);
            EXPECT_NE(fresh->numberFormat, nullptr);
        }
    }).join();
}

TEST(ThreadStateTest, RecordEndsWithItsThread) {
    DWORD id = 0;
    std::thread([&id] {
        // Written by the worker and read after the join, which makes the plain variable
        // sufficient.
        id = GetCurrentThreadId();
        CThreadState* st = nullptr;
        ASSERT_TRUE(GetThreadTextState(&st));
        EXPECT_TRUE(GetThreadStateMap()->Find(id, nullptr));
    }).join();
    // A later thread given the same id must not inherit a stale record.
    EXPECT_FALSE(GetThreadStateMap()->Find(id, nullptr));
}

TEST(ThreadStateTest, CodePagesOfLocales) {
    // A null or empty code page asks for the locale's usual one; a known name overrides it, as
    // ISO-8859-5 does for en_US.
    struct {
        const char* language;
        const char* country;
        const char* codePage;  // asked for
        const char* chosen;
    } rows[] = {
        {"ru", "RU", nullptr, "windows-1251"},
        {"de", "DE", "", "windows-1252"},
        {"el", "GR", nullptr, "windows-1253"},
        {"en", "US", "no-such-code-page", "windows-1252"},  // falls back, and succeeds
        {"en", "US", "ISO-8859-5", "ISO-8859-5"},
    };
    for (const auto& r : rows) {
        ScopedThreadLocale pin(r.language, r.country, r.codePage);
        CThreadState* st = nullptr;
        ASSERT_TRUE(GetThreadStateMap()->Find(GetCurrentThreadId(), &st));
        EXPECT_STREQ(st->codePageName, r.chosen) << r.language;
        EXPECT_NE(st->codePageConverter, nullptr);
    }
    char name[41];
    ASSERT_TRUE(ChooseLocaleCodePage("uk_UA", name, sizeof name));
    EXPECT_STREQ(name, "windows-1251");
    // An unknown locale still succeeds and gets windows-1252.
    ASSERT_TRUE(ChooseLocaleCodePage("xx_YY", name, sizeof name));
    EXPECT_STREQ(name, "windows-1252");
    char tiny[8];
    // Eight bytes hold seven characters and the terminator, so "windows-1251" is cut to "windows".
    // The call still returns true, so the result does not tell a caller about the cut.
    ASSERT_TRUE(ChooseLocaleCodePage("ru_RU", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "windows");
}

TEST(ThreadStateTest, NamesAreCutToTheirFields) {
    const std::string variant(150, 'V');
    CThreadStateMap map;
    // The id need not belong to a running thread; this local map treats it as a plain key.
    ASSERT_TRUE(map.SetLocale(4242, "en", "US", variant.c_str(), nullptr));
    CThreadState* st = nullptr;
    ASSERT_TRUE(map.Find(4242, &st));
    EXPECT_EQ(std::strlen(st->variant), 100u);
    // The locale name is built from the uncut variant: 6 characters of "en_US_" plus 150 make 156,
    // cut to 142. Using the stored 100-character variant would give 106.
    EXPECT_EQ(std::strlen(st->localeName), 142u);
    EXPECT_EQ(std::string(st->localeName, 6), "en_US_");
    // Switching locale replaces the number format.
    ASSERT_TRUE(map.SetLocale(4242, "de", "DE", "", nullptr));
    // The pointer found earlier is still good because a second SetLocale updates the record in
    // place. An empty variant adds no trailing underscore.
    EXPECT_STREQ(st->localeName, "de_DE");
    EXPECT_TRUE(map.Remove(4242));
    EXPECT_FALSE(map.Remove(4242));
}

TEST(ThreadStateTest, UtfLengthQueries) {
    int32_t n = 0;
    // A length of -1 means up to the terminator, which is not counted. This character is a
    // surrogate pair in UTF-16, four bytes in UTF-8 and one unit in UTF-32.
    EXPECT_TRUE(WideToUtf8Length(u"\U0001F600", &n, -1));
    EXPECT_EQ(n, 4);
    EXPECT_FALSE(WideToUtf8Length(nullptr, &n, -1));
    EXPECT_TRUE(Utf8ToWideLength("\xF0\x9F\x98\x80z", &n, -1));
    // Two units for the pair and one for the z.
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(Utf8ToWideLength("abc", &n, 2));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(WideToUtf32Length(u"a\U0001F600", &n, -1));
    EXPECT_EQ(n, 2);
    const UChar32 cps[] = {0x1F600, 0x41, 0};
    EXPECT_TRUE(Utf32ToWideLength(cps, &n, -1));
    // The first code point needs two UTF-16 units and the second one; the closing zero ends the
    // count.
    EXPECT_EQ(n, 3);
    EXPECT_FALSE(Utf32ToWideLength(nullptr, &n, -1));
}

TEST(ThreadStateTest, EachThreadFormatsInItsOwnLocale) {
    struct Job {
        const char* language;
        const char* country;
        const char16_t* expected;
    } jobs[] = {{"en", "US", u"1234.5"}, {"de", "DE", u"1234,5"}, {"ru", "RU", u"1234,5"}, {"fr", "FR", u"1234,5"}};
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (const Job& j : jobs) {
        threads.emplace_back([&, j] {
            ASSERT_TRUE(GetThreadStateMap()->SetLocale(GetCurrentThreadId(), j.language, j.country, "", nullptr));
            // The wait below compares with a literal 4, the number of rows in jobs. With fewer
            // rows the threads would spin forever; with more, some could format before the last
            // locale is set.
            ++ready;
            while (ready.load() < 4) std::this_thread::yield();  // all locales set before anyone formats
            for (int i = 0; i < 300; ++i) {
                WCHAR buf[32];
                WideFormat(buf, 31, u"%.1f", 1234.5);
                if (std::u16string(buf) != j.expected) ++failures;
                // Parsing takes the point as decimal separator even in threads whose formatting
                // writes a comma.
                if (WideStrToDouble(u"2.5") != 2.5) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

// ---- Tracked lock --------------------------------------------------------------------

TEST(TrackedLockTest, GuardsExcludeEachOther) {
    CTrackedLock lock;
    long counter = 0;  // deliberately not atomic
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CTrackedLockGuard guard(lock);
                // A value other than 1 after the increment means another thread is inside the
                // guarded section as well.
                if (++inside != 1) ++overlap;
                ++counter;
                --inside;
            }
        });
    }
    for (auto& t : threads) t.join();
    // The plain counter reaches 12000 only if no increment was lost to a race.
    EXPECT_EQ(counter, 6 * 2000);
    EXPECT_EQ(overlap.load(), 0);
    EXPECT_EQ(lock.GuardCount(), 0);
}

TEST(TrackedLockTest, GuardsRegisterWhileLocked) {
    CTrackedLock lock;
    {
        CTrackedLockGuard outer(lock);
        CTrackedLockGuard inner(lock);  // the section is recursive
        // Built without locking, so it does not add to the guard count.
        CTrackedLockGuard idle(lock, false);
        EXPECT_TRUE(outer.IsLocked());
        EXPECT_FALSE(idle.IsLocked());
        EXPECT_EQ(lock.GuardCount(), 2);
        inner.Unlock();
        EXPECT_FALSE(inner.IsLocked());
        EXPECT_EQ(lock.GuardCount(), 1);
        inner.Unlock();  // a second unlock does nothing
        EXPECT_EQ(lock.GuardCount(), 1);
    }
    EXPECT_EQ(lock.GuardCount(), 0);
    // Released for real: another thread gets the lock at once.
    std::thread([&] {
        // This has to be another thread: the section is recursive, so its owner would get in even
        // with a level left over, while a stranger would block.
        CTrackedLockGuard g(lock);
        EXPECT_TRUE(g.IsLocked());
    }).join();
}

TEST(TrackedLockTest, DestroyingTheLockReleasesItsGuards) {
    // On the heap so that the lock can die before its guards, whose destructors run at the end of
    // the test.
    auto* lock = new CTrackedLock;
    CTrackedLockGuard a(*lock);
    CTrackedLockGuard b(*lock);
    delete lock;
    EXPECT_FALSE(a.IsLocked());
    EXPECT_FALSE(b.IsLocked());
    // The dying lock clears the guards' pointers to it, which keeps their later unlocks and
    // destructors from touching freed memory.
    EXPECT_EQ(a.Lock(), nullptr);
    EXPECT_EQ(b.Lock(), nullptr);
    a.Unlock();  // nothing left to release
}

TEST(TrackedLockTest, WaitersBlockUntilTheHolderLeaves) {
    CTrackedLock lock;
    std::atomic<bool> released{false};
    std::atomic<bool> entered{false};
    // Held through a pointer so the guard can be dropped in mid-scope.
    auto holder = std::make_unique<CTrackedLockGuard>(lock);
    std::thread waiter([&] {
        CTrackedLockGuard g(lock);
        EXPECT_TRUE(released.load());
        entered = true;
    });
    Sleep(50);
    EXPECT_FALSE(entered.load());
    // Set before the guard goes, so a waiter that enters properly finds it true.
    released = true;
    holder.reset();
    waiter.join();
    EXPECT_TRUE(entered.load());
}

// ---- Thread slots ---------------------------------------------------------------------

struct Counted : CThreadSlotObject {
    // Counts destructions through a reference, so the counter must outlive the object.
    explicit Counted(std::atomic<int>& deaths) : deaths_(deaths) {}
    ~Counted() override { ++deaths_; }
    std::atomic<int>& deaths_;
};

TEST(ThreadSlotTest, ColumnsRunOut) {
    std::vector<DWORD> taken;
    DWORD c = 0;
    while (AllocThreadSlot(&c)) taken.push_back(c);
    EXPECT_FALSE(taken.empty());  // the data blocks hold one column at most
    EXPECT_FALSE(AllocThreadSlot(&c));  // all 16 in use
    // The loop above drained the shared table; without this, later tests could not allocate a
    // column.
    for (DWORD t : taken) EXPECT_TRUE(FreeThreadSlot(t));
    EXPECT_FALSE(FreeThreadSlot(taken.front()));
    // Columns run from 0 to 15, so 16 is the first number out of range.
    EXPECT_FALSE(FreeThreadSlot(16));
}

TEST(ThreadSlotTest, OneObjectPerSlot) {
    std::atomic<int> deaths{0};
    DWORD c = 0;
    ASSERT_TRUE(AllocThreadSlot(&c));
    auto* first = new Counted(deaths);
    EXPECT_TRUE(SetThreadSlotValue(c, first));
    // The slot takes ownership even when it refuses the object, so callers must not delete or use
    // it after a failed call.
    EXPECT_FALSE(SetThreadSlotValue(c, new Counted(deaths)));
    EXPECT_EQ(deaths.load(), 1);  // the second object was deleted
    CThreadSlotObject* got = nullptr;
    ASSERT_TRUE(GetThreadSlotValue(c, &got));
    EXPECT_EQ(got, first);
    EXPECT_FALSE(SetThreadSlotValue(16, new Counted(deaths)));
    EXPECT_EQ(deaths.load(), 2);
    ASSERT_TRUE(FreeThreadSlot(c));
    // Freeing the column deletes the object it still held, the first one, which brings the count
    // to three.
    EXPECT_EQ(deaths.load(), 3);
    EXPECT_FALSE(GetThreadSlotValue(c, &got));
    EXPECT_FALSE(SetThreadSlotValue(c, new Counted(deaths)));  // column no longer in use
    EXPECT_EQ(deaths.load(), 4);
}

TEST(ThreadSlotTest, EndedThreadsFreeTheirEntries) {
    std::atomic<int> deaths{0};
    DWORD c = 0;
    ASSERT_TRUE(AllocThreadSlot(&c));
    CThreadSlotTable* table = nullptr;
    ASSERT_TRUE(GetThreadSlotTable(&table));
    std::thread([&] { EXPECT_TRUE(SetThreadSlotValue(c, new Counted(deaths))); }).join();
    EXPECT_EQ(deaths.load(), 1);  // deleted as the thread ended
    // Taken after one thread has come and gone, so its freed entry is already part of the count.
    // Each of the next five threads is joined before another starts, and one entry serves them in
    // turn.
    const size_t entries = table->EntryCount();
    for (int i = 0; i < 5; ++i)
        std::thread([&] { EXPECT_TRUE(SetThreadSlotValue(c, new Counted(deaths))); }).join();
    EXPECT_EQ(deaths.load(), 6);
    EXPECT_EQ(table->EntryCount(), entries);  // the freed entry is reused

    // Freeing the column deletes the objects of every live thread.
    std::atomic<bool> stored{false}, freed{false};
    std::thread live([&] {
        EXPECT_TRUE(SetThreadSlotValue(c, new Counted(deaths)));
        stored = true;
        while (!freed.load()) std::this_thread::yield();
        CThreadSlotObject* o = nullptr;
        EXPECT_FALSE(GetThreadSlotValue(c, &o));
    });
    while (!stored.load()) std::this_thread::yield();
    // Runs while the other thread is alive and its object stored, so the seventh deletion happens
    // here, on this thread.
    ASSERT_TRUE(FreeThreadSlot(c));
    EXPECT_EQ(deaths.load(), 7);
    freed = true;
    live.join();
    // Still seven: the ending thread finds nothing left to delete in the freed column.
    EXPECT_EQ(deaths.load(), 7);
}

}  // namespace
