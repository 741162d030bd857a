#include "launcher/load/OwnLibrary.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(OwnLibrary, TheCopyTheProcessHasIsTaken) {
    void* entry = launcher::OwnLibraryEntry("libc.so.6", "/nonexistent/libc.so.6", "getpid");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<decltype(&::getpid)>(entry)(), ::getpid());
}

// A library that is nowhere, or lacks the entry, ends the run as the loader
// would: its message and exit code 127.
TEST(OwnLibraryDeathTest, ALibraryThatCannotBeUsedEndsTheRunWith127) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(launcher::OwnLibraryEntry("libquillon_none.so", "/nonexistent/libquillon_none.so", "entry"),
                ::testing::ExitedWithCode(127),
                "error while loading shared libraries: /nonexistent/libquillon_none.so: cannot open shared object file");
    EXPECT_EXIT(launcher::OwnLibraryEntry("libc.so.6", "", "quillon_no_such_entry"), ::testing::ExitedWithCode(127),
                "error while loading shared libraries: .*quillon_no_such_entry");
}

}  // namespace
