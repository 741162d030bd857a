/*
 * Checks streams over real files and the windowed stream that buffers one, comparing what a reader
 * of the stream sees with what has reached the file. Fixture layers a window over a named file:
 * small writes wait in the window until a commit, a close or an overlapping large transfer. Tests
 * that fill the file directly do so before the stream's first use, because that is when the stream
 * takes over the file's position. Failures arrive as MFC exceptions, which two helpers turn into
 * plain values to compare.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/geocode/streams/ByteStreams.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"

using namespace geocode;

namespace {

// The cause of the CFileException a call throws; -1 for another exception,
// -2 when nothing is thrown.
int FileCause(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        int cause = -1;
        if (e->IsKindOf(RUNTIME_CLASS(CFileException))) cause = static_cast<CFileException*>(e)->m_cause;
        // The exception is thrown by pointer and belongs to whoever catches it, so m_cause is
        // copied out before Delete frees the object.
        e->Delete();
        return cause;
    }
    return -2;
}

// False stands both for no exception and for one of another class.
bool ThrowsNotSupported(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        const bool ok = e->IsKindOf(RUNTIME_CLASS(CNotSupportedException));
        e->Delete();
        return ok;
    }
    return false;
}

// Byte i is i * 31 + seed, cut to eight bits: seed 3 gives 3, 34, 65. As 31 is odd, the values
// repeat only after 256 bytes, so data read from a slightly wrong offset does not match.
std::vector<BYTE> Pattern(std::size_t n, int seed) {
    std::vector<BYTE> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((i * 31 + seed) & 0xFF);
    return v;
}

// A windowed stream over a named file, so that the file itself can be looked at.
struct Fixture {
    // Members are destroyed in reverse order, so the directory goes last, after both stream
    // pointers have been released.
    testsupport::TempDir dir{"bytestreams"};
    std::string path = dir.File("s.bin");
    CMyUnkPtr<CByteStreamI> file;
    // A plain pointer to the object that stream holds, kept to reach Window(). It is valid only
    // while stream keeps the object alive.
    CWindowedStream* windowed = nullptr;
    CMyUnkPtr<CByteStreamI> stream;

    explicit Fixture(std::int32_t capacity = 65536) {
        const std::u16string wpath = dir.Win("s.bin");
        file = CMyUnkPtr<CByteStreamI>(new CCrtFileStream(wpath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        windowed = new CWindowedStream(file, capacity);
        stream = CMyUnkPtr<CByteStreamI>(windowed);
    }
    // Asks the file system by path, so bytes still in the window are not counted. Gives -1 when
    // the file cannot be examined.
    long long FileSize() const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }
};

}  // namespace

TEST(TempStream, FreshStreamReadsNothingAndItsFileIsGone) {
    CMyUnkPtr<CByteStreamI> s = CreateTempStream();
    BYTE b[4];
    EXPECT_EQ(s->Read(b, 4), 0u);
    const WCHAR* path = nullptr;
    ASSERT_TRUE(s->GetPath(&path));
    struct stat st {};
    EXPECT_NE(::stat(win32::HostPath(path).c_str(), &st), 0);  // unlinked at creation
    // On POSIX systems an unlinked file lives on while it is open, so the data can still be
    // written and read back.
    const std::vector<BYTE> data = Pattern(1000, 3);
    s->Write(data.data(), 1000);
    s->Seek(0, CByteStreamI::kBegin);
    std::vector<BYTE> back(1000);
    EXPECT_EQ(s->Read(back.data(), 1000), 1000u);
    EXPECT_EQ(back, data);
}

TEST(WindowedStream, SmallWriteStaysInTheWindowUntilCommit) {
    Fixture f;
    const std::vector<BYTE> data = Pattern(10, 1);
    f.stream->Write(data.data(), 10);
    EXPECT_EQ(f.stream->Seek(0, CByteStreamI::kBegin), 0u);
    std::vector<BYTE> back(10);
    EXPECT_EQ(f.stream->Read(back.data(), 10), 10u);
    EXPECT_EQ(back, data);
    // The bytes just read back cannot have come from the file, which is still empty; the window
    // served them.
    EXPECT_EQ(f.FileSize(), 0);
    f.stream->Commit();
    EXPECT_EQ(f.FileSize(), 10);
    std::vector<BYTE> raw(10);
    // The file has its own position, which must be put back to 0 before reading it directly.
    f.file->Seek(0, CByteStreamI::kBegin);
    EXPECT_EQ(f.file->Read(raw.data(), 10), 10u);
    EXPECT_EQ(raw, data);
}

TEST(WindowedStream, LargeReadsBypassTheWindowAndWindowSizedReadsFillIt) {
    Fixture f;
    const std::vector<BYTE> data = Pattern(200000, 7);
    f.file->Write(data.data(), 200000);
    // The first use takes the file's position (its end here).
    EXPECT_EQ(f.stream->Seek(0, CByteStreamI::kCurrent), 200000u);
    f.stream->Seek(0, CByteStreamI::kBegin);
    std::vector<BYTE> back(70000);
    // 70000 bytes are more than the window's 65536, so they go straight from the file to the
    // caller.
    EXPECT_EQ(f.stream->Read(back.data(), 70000), 70000u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
    EXPECT_EQ(f.windowed->Window().GetLength(), 0u);  // served from the file
    back.assign(65536, 0);
    // A read of exactly the window's size is not larger than it and so goes through the window. It
    // continues at 70000, where the direct read stopped, which shows that the direct read moved
    // the position too.
    EXPECT_EQ(f.stream->Read(back.data(), 65536), 65536u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 70000));
    EXPECT_EQ(f.windowed->Window().GetLength(), 65536u);
    // The end: a short count, then 0.
    f.stream->Seek(199990, CByteStreamI::kBegin);
    // From 199990 only 10 of the 200000 bytes are left.
    EXPECT_EQ(f.stream->Read(back.data(), 100), 10u);
    EXPECT_EQ(f.stream->Read(back.data(), 100), 0u);
}

TEST(WindowedStream, SeekFromTheEndCountsBytesStillInTheWindow) {
    Fixture f;
    const std::vector<BYTE> data = Pattern(10, 2);
    f.stream->Write(data.data(), 10);
    EXPECT_EQ(f.FileSize(), 0);
    // The end is that of the stream, not of the file: 0 bytes on disk plus 10 in the window.
    EXPECT_EQ(f.stream->Seek(0, CByteStreamI::kEnd), 10u);
    EXPECT_EQ(f.stream->Seek(-4, CByteStreamI::kCurrent), 6u);
    BYTE b[4];
    EXPECT_EQ(f.stream->Read(b, 4), 4u);
    EXPECT_EQ(b[0], data[6]);
    // The read moved the position from 6 to 10, so going back 20 would give -10, which is refused.
    EXPECT_EQ(FileCause([&] { f.stream->Seek(-20, CByteStreamI::kCurrent); }), CFileException::generic);
    EXPECT_EQ(f.stream->Seek(0, CByteStreamI::kCurrent), 10u);  // unchanged by the failure
}

TEST(WindowedStream, BadOriginAndClosedFileFail) {
    Fixture f;
    // The three origins are begin, current and end; 3 is none of them.
    EXPECT_TRUE(ThrowsNotSupported([&] { f.stream->Seek(0, 3); }));
    // Only the file below is closed. Each call on the windowed stream must report this, even a
    // commit with nothing to write, and with badPath rather than the invalidFile a closed
    // CCrtFileStream gives.
    f.file->Close();
    BYTE b[1] = {0};
    EXPECT_EQ(FileCause([&] { f.stream->Read(b, 1); }), CFileException::badPath);
    EXPECT_EQ(FileCause([&] { f.stream->Write(b, 1); }), CFileException::badPath);
    EXPECT_EQ(FileCause([&] { f.stream->Seek(0, 0); }), CFileException::badPath);
    EXPECT_EQ(FileCause([&] { f.stream->Commit(); }), CFileException::badPath);
}

TEST(CrtFileStream, ClosedStreamRefusesAndClosesQuietly) {
    testsupport::TempDir dir;
    const std::u16string path = dir.Win("c.bin");
    CCrtFileStream s(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const WCHAR* out = nullptr;
    EXPECT_TRUE(s.GetPath(&out));
    s.Close();
    // A second Close does nothing.
    s.Close();
    EXPECT_FALSE(s.GetPath(&out));
    EXPECT_FALSE(s.IsOpen());
    BYTE b[1] = {0};
    EXPECT_EQ(FileCause([&] { s.Read(b, 1); }), CFileException::invalidFile);
    EXPECT_EQ(FileCause([&] { s.Write(b, 1); }), CFileException::invalidFile);
    s.Write(b, 0);  // nothing to do, even closed
    const std::u16string missing = dir.Win("no/such.bin");
    // The parent directory does not exist, so the open fails and the constructor throws.
    EXPECT_EQ(FileCause([&] { CCrtFileStream bad(missing.c_str(), O_RDONLY, 0); }), CFileException::generic);
}

TEST(CrtFileStream, ShortSystemWriteIsAnError) {
    // On Linux this device refuses writes for lack of space, which gives the error without filling
    // a disk.
    CCrtFileStream full(u"/dev/full", O_WRONLY, 0);
    const std::vector<BYTE> data = Pattern(100, 0);
    EXPECT_EQ(FileCause([&] { full.Write(data.data(), 100); }), CFileException::diskFull);
}

// A transfer larger than the window must see, and must not be undone by, the
// dirty bytes of a window that overlaps it.
TEST(WindowedStream, LargeTransfersMeetAnOverlappingDirtyWindow) {
    // A window of 1000 bytes makes the transfers of 5000, 3000 and 2000 below larger than it, so
    // they go directly to the file.
    Fixture f(1000);
    const std::vector<BYTE> base = Pattern(5000, 9);
    f.file->Write(base.data(), 5000);
    f.stream->Seek(0, CByteStreamI::kBegin);
    const std::vector<BYTE> small = Pattern(100, 200);

    // Dirty bytes, then a direct read over them.
    f.stream->Seek(300, CByteStreamI::kBegin);
    f.stream->Write(small.data(), 100);
    f.stream->Seek(0, CByteStreamI::kBegin);
    std::vector<BYTE> back(5000);
    // Bytes 300 to 399 exist only in the window at this point. They must reach the file before the
    // direct read, or the old ones would come back.
    EXPECT_EQ(f.stream->Read(back.data(), 5000), 5000u);
    std::vector<BYTE> expect = base;
    std::copy(small.begin(), small.end(), expect.begin() + 300);
    EXPECT_EQ(back, expect);

    // Dirty bytes, then a direct write over them: the write wins.
    f.stream->Seek(2000, CByteStreamI::kBegin);
    f.stream->Write(small.data(), 100);
    const std::vector<BYTE> big = Pattern(3000, 77);
    f.stream->Seek(1500, CByteStreamI::kBegin);
    // The write covers 1500 to 4499 and so the dirty bytes at 2000 to 2099. If those were flushed
    // after it, they would overwrite the newer data.
    f.stream->Write(big.data(), 3000);
    std::copy(big.begin(), big.end(), expect.begin() + 1500);
    f.stream->Commit();
    f.stream->Seek(0, CByteStreamI::kBegin);
    EXPECT_EQ(f.stream->Read(back.data(), 5000), 5000u);
    EXPECT_EQ(back, expect);

    // A clean window over a direct write is not read back stale.
    f.stream->Seek(1600, CByteStreamI::kBegin);
    BYTE one[1];
    // Fills the window with clean bytes around 1600, which the write to 1200 through 3199 then
    // makes out of date.
    f.stream->Read(one, 1);
    const std::vector<BYTE> big2 = Pattern(2000, 5);
    f.stream->Seek(1200, CByteStreamI::kBegin);
    f.stream->Write(big2.data(), 2000);
    f.stream->Seek(1600, CByteStreamI::kBegin);
    f.stream->Read(one, 1);
    // Position 1600 is byte 400 of a write that began at 1200.
    EXPECT_EQ(one[0], big2[400]);
}

TEST(WindowedStream, WriteBeyondTheHeldBytesKeepsTheFileBetween) {
    Fixture f;
    f.stream->Write("ABCDEFGHIJ", 10);
    f.stream->Commit();  // the window is empty now
    f.stream->Seek(5, CByteStreamI::kBegin);
    // With the window empty, this write starts at offset 5. The five bytes before it and the four
    // after it must still come from the file.
    f.stream->Write("x", 1);
    f.stream->Seek(0, CByteStreamI::kBegin);
    char back[11] = {};
    EXPECT_EQ(f.stream->Read(back, 10), 10u);
    EXPECT_STREQ(back, "ABCDExGHIJ");
    f.stream->Close();
    EXPECT_EQ(f.FileSize(), 10);
}

TEST(WindowedStream, PositionsPastFourGiB) {
    CMyUnkPtr<CByteStreamI> s = CreateTempStream();
    // 5 GiB + 3 does not fit in 32 bits. Cut to 32 bits it would be 1 GiB + 3, so a narrow
    // position anywhere on the way would show.
    const std::uint64_t far = (5ull << 30) + 3;
    EXPECT_EQ(s->Seek(static_cast<std::int64_t>(far), CByteStreamI::kBegin), far);
    s->Write("tail", 4);
    // Seeking from the end must give the full 64-bit length, whether or not the four bytes have
    // left the window.
    EXPECT_EQ(s->Seek(0, CByteStreamI::kEnd), far + 4);
    s->Seek(static_cast<std::int64_t>(far), CByteStreamI::kBegin);
    s->Commit();
    char back[5] = {};
    s->Seek(static_cast<std::int64_t>(far), CByteStreamI::kBegin);
    EXPECT_EQ(s->Read(back, 4), 4u);
    EXPECT_STREQ(back, "tail");
    s->Seek(4, CByteStreamI::kBegin);
    EXPECT_EQ(s->Read(back, 4), 4u);  // the hole reads as zeros
    EXPECT_EQ(back[0], 0);
}
