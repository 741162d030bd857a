// Temporary bit streams: written, read back, and never left in $TMPDIR, not
// even by a killed process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/geocode/tempstreams/TempBitStream.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct TmpDirScope {
    testsupport::TempDir dir{"quillon-tmpdir"};
    std::string old;
    TmpDirScope() {
        if (const char* t = std::getenv("TMPDIR")) old = t;
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
    }
    ~TmpDirScope() {
        if (old.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", old.c_str(), 1);
    }
    bool Empty() const { return fs::is_empty(dir.Path()); }
};

TEST(TempBitStream, WrittenThenReadBackWithNoFileLeft) {
    TmpDirScope tmp;
    {
        geocode::CTempBitStream t(64);  // a small buffer: written out many times
        EXPECT_TRUE(tmp.Empty());
        const CVarUIntCoder vu(5);
        for (std::uint32_t i = 0; i < 20000; ++i) {
            t.Stream().WriteBit(i & 1);
            vu.Write(i * 37, t.Stream());
        }
        t.Stream().WriteUInt32(0xDEADBEEF);
        const std::uint64_t bytes = t.RewindForRead();
        EXPECT_EQ(bytes % 4, 0u);
        EXPECT_GT(bytes, 20000u);
        for (std::uint32_t i = 0; i < 20000; ++i) {
            ASSERT_EQ(t.Stream().ReadBitValue(), i & 1);
            ASSERT_EQ(vu.Read(t.Stream()), i * 37u);
        }
        EXPECT_EQ(t.Stream().ReadUInt32(), 0xDEADBEEFu);
        t.CloseAndRemove();
        EXPECT_FALSE(t.IsOpen());
        t.CloseAndRemove();
    }
    {
        geocode::CTempBitStream dropped(16);
        dropped.Stream().WriteUInt32(1);  // destroyed while writing
    }
    EXPECT_TRUE(tmp.Empty());
}

TEST(TempBitStream, AKilledWriterLeavesNothing) {
    TmpDirScope tmp;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        geocode::CTempBitStream t(1024);
        for (std::uint32_t i = 0; i < 100000; ++i) t.Stream().WriteUInt32(i);
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(tmp.Empty());
}

}  // namespace
