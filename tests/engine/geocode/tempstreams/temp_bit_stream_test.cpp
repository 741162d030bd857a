// Temporary bit streams: written, read back, and never left in $TMPDIR, not
// even by a killed process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/geocode/tempstreams/TempBitStream.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Checks that temporary streams give back what was written and leave no file behind. Each test
// first makes a TmpDirScope, which points TMPDIR at a fresh folder and restores it at the end. A
// stream's file has no name even while it is open, so the tests watch two things: the folder must
// look empty, and the open descriptors under /proc/self/fd tell how many files are still held.
struct TmpDirScope {
    testsupport::TempDir dir{"quillon-tmpdir"};
    std::string old;
    TmpDirScope() {
        // Copied at once, since the setenv below may invalidate the pointer getenv returned.
        if (const char* t = std::getenv("TMPDIR")) old = t;
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
    }
    ~TmpDirScope() {
        if (old.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", old.c_str(), 1);
    }
    bool Empty() const { return fs::is_empty(dir.Path()); }
    // Descriptors of this process still open on (removed) files of the folder.
    int OpenFiles() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            // Linux shows a removed file's link as its old path plus " (deleted)", so a prefix
            // test finds it where an equal test would not. Links that cannot be read are skipped.
            const std::string target = fs::read_symlink(e.path(), ec).string();
            if (!ec && target.rfind(dir.Path(), 0) == 0) ++n;
        }
        return n;
    }
};

TEST(TempBitStream, WrittenThenReadBackWithNoFileLeft) {
    TmpDirScope tmp;
    {
        geocode::CTempBitStream t(64);  // a small buffer: written out many times
        EXPECT_TRUE(tmp.Empty());
        const CVarUIntCoder vu(5);
        // The single bit before each number keeps the numbers off byte boundaries, so values also
        // straddle the buffer's write-outs.
        for (std::uint32_t i = 0; i < 20000; ++i) {
            t.Stream().WriteBit(i & 1);
            vu.Write(i * 37, t.Stream());
        }
        t.Stream().WriteUInt32(0xDEADBEEF);
        const std::uint64_t bytes = t.RewindForRead();
        // The length comes back in whole 4-byte words, though the bits written need not fill the
        // last one.
        EXPECT_EQ(bytes % 4, 0u);
        EXPECT_GT(bytes, 20000u);
        for (std::uint32_t i = 0; i < 20000; ++i) {
            ASSERT_EQ(t.Stream().ReadBitValue(), i & 1);
            ASSERT_EQ(vu.Read(t.Stream()), i * 37u);
        }
        EXPECT_EQ(t.Stream().ReadUInt32(), 0xDEADBEEFu);
        t.CloseAndRemove();
        EXPECT_FALSE(t.IsOpen());
        // A second close must do nothing, and the destructor still follows it.
        t.CloseAndRemove();
    }
    {
        geocode::CTempBitStream dropped(16);
        dropped.Stream().WriteUInt32(1);  // destroyed while writing
    }
    EXPECT_TRUE(tmp.Empty());
}

TEST(TempBitStream, OpensLateReopensAndClosesWhenNeverOpened) {
    TmpDirScope tmp;
    {
        geocode::CTempBitStream never;
        EXPECT_FALSE(never.IsOpen());
        never.CloseAndRemove();
    }
    geocode::CTempBitStream t;
    t.Open(32);
    EXPECT_EQ(tmp.OpenFiles(), 1);
    t.Stream().WriteUInt32(7);
    // Opening an open stream drops its file: the descriptor count stays 1, and the rewind below
    // reports 4 bytes, not 8.
    t.Open(32);  // the first file goes with its words
    EXPECT_EQ(tmp.OpenFiles(), 1);
    t.Stream().WriteUInt32(9);
    EXPECT_EQ(t.RewindForRead(), 4u);
    EXPECT_EQ(t.Stream().ReadUInt32(), 9u);
    t.CloseAndRemove();
    EXPECT_EQ(tmp.OpenFiles(), 0);
    EXPECT_TRUE(tmp.Empty());
}

TEST(TempFileStore, HoldsBytesUntilItsLastReferenceGoes) {
    TmpDirScope tmp;
    CMyUnkPtr<geocode::CByteStreamI> store;
    geocode::CreateTempFileStore(store, 16);  // a buffer far below the data
    ASSERT_FALSE(store.IsEmpty());
    EXPECT_TRUE(tmp.Empty());
    std::vector<std::uint32_t> words(5000);
    // The product wraps modulo 2^32; the factor is odd, so all 5000 words differ and a misplaced
    // block would show.
    for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = i * 2654435761u;
    for (std::uint32_t w : words) store->Write(&w, 4);
    EXPECT_EQ(store->Seek(0, geocode::CByteStreamI::kEnd), 20000u);
    store->Seek(0, geocode::CByteStreamI::kBegin);
    std::vector<std::uint32_t> back(words.size());
    EXPECT_EQ(store->Read(back.data(), 20000), 20000u);
    EXPECT_EQ(back, words);

    CMyUnkPtr<geocode::CByteStreamI> second = store;
    store.Reset();
    EXPECT_EQ(tmp.OpenFiles(), 1);  // still held
    second.Reset();
    EXPECT_EQ(tmp.OpenFiles(), 0);  // no Close: the release frees the file
    EXPECT_TRUE(tmp.Empty());
}

TEST(TempFileStore, NoTemporaryFolderIsNotSupported) {
    TmpDirScope tmp;
    ::setenv("TMPDIR", (tmp.dir.Path() + "/missing").c_str(), 1);
    // The not-supported exception is the one static object: nothing to free.
    CMyUnkPtr<geocode::CByteStreamI> store;
    EXPECT_THROW(geocode::CreateTempFileStore(store, 65536), CNotSupportedException*);
    EXPECT_TRUE(store.IsEmpty());
    // The constructor that opens and the late Open must fail alike, and a failed Open leaves the
    // stream closed.
    EXPECT_THROW(geocode::CTempBitStream(64), CNotSupportedException*);
    geocode::CTempBitStream t;
    EXPECT_THROW(t.Open(64), CNotSupportedException*);
    EXPECT_FALSE(t.IsOpen());
    EXPECT_TRUE(tmp.Empty());
}

TEST(TempBitStream, AKilledWriterLeavesNothing) {
    TmpDirScope tmp;
    // The pipe makes the parent wait until the child has written its data, so the kill finds a
    // file in use.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        geocode::CTempBitStream t(1024);
        // 400000 bytes against a buffer of 1024, so the file itself holds data by the time of the
        // kill.
        for (std::uint32_t i = 0; i < 100000; ++i) t.Stream().WriteUInt32(i);
        const char c = 1;
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        // The child must not return into the test runner; SIGKILL ends it here with no destructor
        // run.
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Tells the kill from the child's own _exit(2).
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(tmp.Empty());
}

}  // namespace
