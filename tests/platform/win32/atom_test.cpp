// Atoms, global memory blocks and the sleep hook.
#include "platform/win32/atom.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/error.h"
#include "platform/win32/global.h"
#include "platform/win32/threads.h"

namespace {

TEST(Atoms, AddedFoundIgnoringCaseAndDeletedByCount) {
    const ATOM a = GlobalAddAtomW(u"Startwell");
    ASSERT_GE(a, MAXINTATOM);
    EXPECT_EQ(GlobalAddAtomW(u"STARTWELL"), a);  // a second reference
    EXPECT_EQ(GlobalFindAtomW(u"startWELL"), a);
    WCHAR name[16];
    EXPECT_EQ(GlobalGetAtomNameW(a, name, 16), 9u);
    EXPECT_EQ(std::u16string(name), u"Startwell");  // the first spelling stays
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomW(u"Startwell"), a);  // one reference left
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtomW(u"Startwell"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GlobalDeleteAtom(a), a);  // gone: the atom answers its failure
    // Unicode case folding, not only ASCII.
    const ATOM u = GlobalAddAtomW(u"\u00c9t\u00e9");
    EXPECT_EQ(GlobalFindAtomW(u"\u00e9T\u00c9"), u);
    GlobalDeleteAtom(u);
}

TEST(Atoms, LimitsAndIntegerAtoms) {
    const std::u16string longest(255, u'x'), tooLong(256, u'x');
    const ATOM a = AddAtomW(longest.c_str());
    EXPECT_NE(a, 0);
    EXPECT_EQ(AddAtomW(tooLong.c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(AddAtomW(u""), 0);
    EXPECT_EQ(AddAtomW(u"#123"), 123);
    EXPECT_EQ(AddAtomW(MAKEINTATOM(77)), 77);
    EXPECT_EQ(AddAtomW(u"#0"), 0);
    EXPECT_EQ(AddAtomW(u"#49152"), 0);  // not below 0xC000
    const ATOM notNumber = AddAtomW(u"#12a");  // not a number: a string atom
    EXPECT_GE(notNumber, MAXINTATOM);
    EXPECT_EQ(FindAtomW(u"#12A"), notNumber);
    WCHAR name[8];
    EXPECT_EQ(GetAtomNameW(123, name, 8), 4u);
    EXPECT_EQ(std::u16string(name), u"#123");
    EXPECT_EQ(GetAtomNameW(a, name, 8), 7u);  // cut to the buffer
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Local and global tables are apart.
    EXPECT_EQ(GlobalFindAtomW(longest.c_str()), 0);
    DeleteAtom(a);
    DeleteAtom(FindAtomW(u"#12a"));
    EXPECT_EQ(win32::LocalAtoms().Count(), 0u);
}

TEST(GlobalMemory, LockUnlockFree) {
    const std::size_t before = win32::GlobalBlockCount();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 12u);
    auto* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[11], 0);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);  // twice: refused, not freed again
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(win32::GlobalBlockCount(), before);
}

TEST(SleepHook, TakesTheSleepWhenItAnswersTrue) {
    DWORD asked = 0;
    win32::testing::SetSleepHook([&](DWORD ms) {
        asked = ms;
        return true;
    });
    Sleep(3600000);  // an hour, taken by the hook
    EXPECT_EQ(asked, 3600000u);
    win32::testing::SetSleepHook(nullptr);
    Sleep(1);
}

}  // namespace
