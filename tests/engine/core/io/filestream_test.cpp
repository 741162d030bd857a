/*
 * Tests file streams at three levels: a plain stream on a file, a buffered one that reads ahead,
 * and a cached one that holds a window over another stream made by a factory. FileOpCounter hooks
 * the platform file layer to count the reads and writes that get through, which shows what was
 * served from memory. The directed tests fix positions, error causes and the moment of write-back.
 * The last test then runs random operations on several kinds of stream and compares the results
 * with a byte vector.
 */
#include "engine/core/io/FileStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"
#include "tests/support/TempDir.h"

namespace {

using std::u16string;

// modeCreate makes the file or empties an existing one, while kRW below needs the file to exist.
constexpr UINT kCreateRW = CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive;
constexpr UINT kRW = CFile::modeReadWrite | CFile::shareExclusive;

// Counts the reads and writes that reach the file system while it lives.
class FileOpCounter {
public:
    FileOpCounter() {
        // The hook captures this, so the destructor has to remove it before the counters go away.
        // Returning 0 reports no fault and lets the operation proceed.
        win32::testing::SetFileFault([this](win32::FileOp op, const u16string&) -> DWORD {
            if (op == win32::FileOp::Read) ++reads;
            if (op == win32::FileOp::Write) ++writes;
            return 0;
        });
    }
    ~FileOpCounter() { win32::testing::SetFileFault(nullptr); }
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
};

// The cause of the CFileException f throws, -1 for another kind, -2 for none.
template <class F>
int FileExceptionCause(F&& f) {
    try {
        f();
    } catch (CException* e) {
        auto* fe = dynamic_cast<CFileException*>(e);
        const int cause = fe ? fe->m_cause : -1;
        e->Delete();
        return cause;
    }
    return -2;
}

template <class F>
bool ThrowsNotSupported(F&& f) {
    try {
        f();
    } catch (CException* e) {
        const bool ok = dynamic_cast<CNotSupportedException*>(e) != nullptr;
        e->Delete();
        return ok;
    }
    return false;
}

// The content repeats after 256 bytes, and because 131 is odd no value occurs twice within such a
// run, so a read from a slightly shifted position shows up. Seed 1 starts with 7, 138.
std::string Bytes(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7) & 0xFF);
    return s;
}

class FileStreamTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    u16string Path(const char* name) const { return dir_.Win(name); }
};

TEST_F(FileStreamTest, PlainStreamOpensCreatesAndReportsClosedUse) {
    CMyUnkPtr<IFileStream> s;
    EXPECT_EQ(FileExceptionCause([&] { CreateFileStream(s, Path("missing").c_str(), kRW, 0); }),
              CFileException::fileNotFound);
    EXPECT_TRUE(s.IsEmpty());

    const u16string path = Path("a.bin");
    CreateFileStream(s, path.c_str(), kCreateRW, FILE_ATTRIBUTE_READONLY);
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    s->Write("hello", 5);  // the handle that made the file stays writable
    // Two bytes before the end of 5 is 3, and a read of 8 from there returns the 2 bytes left, not
    // an error. buf was zeroed, so it ends as a C string.
    EXPECT_EQ(s->Seek(-2, CFile::end), 3);
    char buf[8] = {};
    EXPECT_EQ(s->Read(buf, 8), 2);
    EXPECT_STREQ(buf, "lo");
    CWideString name;
    ASSERT_TRUE(s->GetFileName(name));
    EXPECT_EQ(u16string(name.GetString()), path);
    s->Close();
    EXPECT_FALSE(s->IsOpen());
    EXPECT_FALSE(s->GetFileName(name));

    const int badPath = CFileException::badPath;
    // After Close each of these operations throws badPath, a second Close included; Abort alone
    // stays quiet.
    EXPECT_EQ(FileExceptionCause([&] { s->Read(buf, 1); }), badPath);
    EXPECT_EQ(FileExceptionCause([&] { s->Write(buf, 1); }), badPath);
    EXPECT_EQ(FileExceptionCause([&] { s->Seek(0, CFile::begin); }), badPath);
    EXPECT_EQ(FileExceptionCause([&] { s->Flush(); }), badPath);
    EXPECT_EQ(FileExceptionCause([&] { s->Close(); }), badPath);
    EXPECT_EQ(FileExceptionCause([&] { s->SetLength(0); }), badPath);
    s->Abort();  // never throws
    EXPECT_EQ(dir_.Read("a.bin"), "hello");
}

TEST_F(FileStreamTest, BufferedReadsAheadOnce) {
    dir_.Write("f.bin", Bytes(1000, 1));
    CMyUnkPtr<IFileStream> s;
    CreateBufferedFileStream(s, Path("f.bin").c_str(), kRW, 0);
    char a[10], b[10];
    {
        FileOpCounter ops;
        EXPECT_EQ(s->Read(a, 10), 10);
        EXPECT_EQ(s->Read(b, 10), 10);
        EXPECT_EQ(ops.reads, 1);  // one read-ahead of 256 bytes
    }
    EXPECT_EQ(std::string(a, 10) + std::string(b, 10), Bytes(1000, 1).substr(0, 20));
    EXPECT_EQ(s->Seek(0, CFile::current), 20);
    {
        FileOpCounter ops;
        EXPECT_EQ(s->Seek(0, CFile::current), 20);  // now known: no file call
        EXPECT_EQ(ops.reads + ops.writes, 0);
    }
    // A write after a read-ahead lands at the reader's position.
    EXPECT_EQ(s->Read(a, 5), 5);
    // The read-ahead has moved the file's own pointer past the reader, who stands at 20 + 5 = 25.
    // The write has to go to 25 and leave the position at 27.
    s->Write("XY", 2);
    EXPECT_EQ(s->Seek(0, CFile::current), 27);
    s->Close();
    std::string expect = Bytes(1000, 1);
    expect.replace(25, 2, "XY");
    EXPECT_EQ(dir_.Read("f.bin"), expect);
}

TEST_F(FileStreamTest, CachedWindowWritesBackLazily) {
    CMyUnkPtr<IFileStream> s;
    CBufferedFileStreamFactory factory;
    // 100 bytes fit in the window of 2048, so writing, seeking and reading back cost no file write
    // until Flush, which sends them in one.
    CreateCachedStream(s, factory, 2048, Path("c.bin").c_str(), kCreateRW, 0);
    auto* cached = static_cast<CCachedStream*>(s.Object());
    const std::string data = Bytes(100, 2);
    char back[100];
    {
        FileOpCounter ops;
        s->Write(data.data(), 100);
        EXPECT_EQ(s->Seek(0, CFile::begin), 0);
        EXPECT_EQ(s->Read(back, 100), 100);
        EXPECT_EQ(ops.writes, 0);
        // Past the file's end through the window: the end is the window's.
        EXPECT_EQ(s->Seek(0, CFile::end), 100);
        EXPECT_TRUE(cached->Window().IsDirty());
        s->Flush();
        EXPECT_EQ(ops.writes, 1);
        EXPECT_FALSE(cached->Window().IsDirty());
    }
    EXPECT_EQ(std::string(back, 100), data);
    EXPECT_EQ(dir_.Read("c.bin"), data);

    // A transfer larger than the window goes straight to the file.
    const std::string big = Bytes(3000, 3);
    // 3000 bytes exceed the window of 2048. The window is empty afterwards, so it cannot hold
    // older bytes for the range just written.
    s->Seek(0, CFile::begin);
    s->Write(big.data(), 3000);
    EXPECT_TRUE(cached->Window().IsEmpty());
    std::string got(3000, '\0');
    s->Seek(0, CFile::begin);
    {
        FileOpCounter ops;
        EXPECT_EQ(s->Read(got.data(), 3000), 3000);
        EXPECT_TRUE(cached->Window().IsEmpty());
    }
    EXPECT_EQ(got, big);

    // Range checks.
    EXPECT_TRUE(ThrowsNotSupported([&] { s->Seek(-1, CFile::begin); }));
    s->Seek(10, CFile::begin);
    EXPECT_TRUE(ThrowsNotSupported([&] { s->Seek(-11, CFile::current); }));
    EXPECT_TRUE(ThrowsNotSupported([&] { s->Seek(-3001, CFile::end); }));
    // 1LL makes the sum 64 bits wide, so the step past the limit cannot overflow. Below, seeking
    // to one before the limit is allowed, but reading 2 bytes there would end past it.
    EXPECT_TRUE(ThrowsNotSupported([&] { s->Seek(CCachedStream::kMaxPosition + 1LL, CFile::begin); }));
    s->Seek(CCachedStream::kMaxPosition - 1LL, CFile::begin);
    EXPECT_TRUE(ThrowsNotSupported([&] { s->Read(got.data(), 2); }));
    EXPECT_TRUE(ThrowsNotSupported([&] { s->Write(got.data(), -1); }));
    s->Close();
    EXPECT_EQ(FileExceptionCause([&] { s->Read(got.data(), 1); }), CFileException::badPath);
}

TEST_F(FileStreamTest, CachedDestructorWritesBackAndCloses) {
    {
        CMyUnkPtr<IFileStream> s;
        // Declared after s, so the factory is destroyed first; the stream must need it only while
        // being created.
        CBufferedFileStreamFactory factory;
        CreateCachedStream(s, factory, 0, Path("d.bin").c_str(), kCreateRW, 0);
        EXPECT_EQ(static_cast<CCachedStream*>(s.Object())->Window().Capacity(), 1);  // 0 acts as 1
        s->Write("abc", 3);
        s->Seek(1, CFile::begin);
        char c = 0;
        EXPECT_EQ(s->Read(&c, 1), 1);
        EXPECT_EQ(c, 'b');
        // The read left the position at 2, so Z replaces c. Leaving the scope without Close still
        // has to bring this byte to the file.
        s->Write("Z", 1);
    }
    EXPECT_EQ(dir_.Read("d.bin"), "abZ");
    CStreamWindow unbounded(-5);
    EXPECT_EQ(unbounded.Capacity(), CCachedStream::kMaxPosition);
}

TEST(FileStreamByteBufferTest, ReserveKeepsOrReplaces) {
    CByteBuffer b;
    // A request for 0 still gives one byte. Smaller requests return the same block, but a larger
    // one may move it, so this pointer must not be used after Reserve(64).
    BYTE* one = b.Reserve(0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(b.Size(), 1u);
    EXPECT_EQ(b.Reserve(1), one);
    BYTE* big = b.Reserve(64);
    EXPECT_EQ(b.Size(), 64u);
    EXPECT_EQ(b.Reserve(10), big);
    b.Free();
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_EQ(b.Data(), nullptr);
}

// Random interleavings of reads, writes, seeks, flushes and length changes
// against a plain in-memory model of the file.
struct StreamKind {
    const char* name;
    LONG window;  // 0: a buffered stream alone; else a cached stream of that window
    bool buffered;  // the cached stream's underlying stream is buffered
};

void PrintTo(const StreamKind& kind, std::ostream* os) { *os << kind.name; }

class StreamCoherenceTest : public ::testing::TestWithParam<StreamKind> {
protected:
    testsupport::TempDir dir_;
};

class PlainFactory : public IStreamFactory {
public:
    void OpenStream(CMyUnkPtr<IFileStream>& out, const WCHAR* path, UINT mode, DWORD attributes) override {
        CreateFileStream(out, path, mode, attributes);
    }
};

// The vector gets the same operation as the stream at each step, with pos tracked beside it, and
// byte counts, contents and positions must agree. Initial sizes of 700 to 4200 bytes lie on both
// sides of the 2048 window.
TEST_P(StreamCoherenceTest, MatchesInMemoryModel) {
    const StreamKind kind = GetParam();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const std::string name = "s" + std::to_string(seed) + ".bin";
        std::vector<BYTE> model;
        const std::string initial = Bytes(700 * seed, seed);
        model.assign(initial.begin(), initial.end());
        dir_.Write(name, initial);
        CMyUnkPtr<IFileStream> s;
        if (kind.window == 0) {
            CreateBufferedFileStream(s, dir_.Win(name).c_str(), kRW, 0);
        } else if (kind.buffered) {
            CBufferedFileStreamFactory f;
            CreateCachedStream(s, f, kind.window, dir_.Win(name).c_str(), kRW, 0);
        } else {
            PlainFactory f;
            CreateCachedStream(s, f, kind.window, dir_.Win(name).c_str(), kRW, 0);
        }
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Sizes around the buffer and window limits.
        auto size = [&]() {
            // One time in four the size lies next to a limit, give or take 1; a window of 16 adds
            // sizes 15 to 18. max keeps 0 - 1 from becoming negative when the window is 0.
            const int limits[] = {1, 255, 256, 257, 2047, 2048, 2049, kind.window, kind.window + 1};
            return pick(0, 3) == 0 ? std::max(0, limits[pick(0, 8)] + pick(-1, 1)) : pick(0, 600);
        };
        LONGLONG pos = 0;
        for (int step = 0; step < 1500; ++step) {
            const int op = pick(0, 99);
            if (op < 35) {
                const int n = size();
                std::vector<BYTE> buf(static_cast<size_t>(n) + 1);
                const LONG got = s->Read(buf.data(), n);
                // pos may lie past the end after a seek, and the difference is then negative;
                // nothing can be read there.
                const LONGLONG avail = std::max<LONGLONG>(0, static_cast<LONGLONG>(model.size()) - pos);
                ASSERT_EQ(got, std::min<LONGLONG>(n, avail)) << "step " << step;
                ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, model.begin() + pos)) << "step " << step;
                pos += got;
            } else if (op < 70) {
                const int n = size();
                std::vector<BYTE> buf(static_cast<size_t>(n));
                for (BYTE& b : buf) b = static_cast<BYTE>(pick(0, 255));
                s->Write(buf.data(), n);
                // A write of 0 bytes must not extend the file, even past its end. Otherwise the
                // gap is zero-filled: length 700, position 900 and 10 bytes give length 910.
                if (n > 0) {
                    if (model.size() < static_cast<size_t>(pos + n)) model.resize(static_cast<size_t>(pos + n), 0);
                    std::copy(buf.begin(), buf.end(), model.begin() + pos);
                }
                pos += n;
            } else if (op < 92) {
                const LONGLONG len = static_cast<LONGLONG>(model.size());
                LONGLONG target = 0;
                switch (pick(0, 2)) {
                case 0: target = pick(0, static_cast<int>(len) + 300); ASSERT_EQ(s->Seek(target, CFile::begin), target); break;
                case 1: target = std::max<LONGLONG>(0, pos + pick(-400, 400)); ASSERT_EQ(s->Seek(target - pos, CFile::current), target); break;
                default: target = std::max<LONGLONG>(0, len + pick(-400, 50)); ASSERT_EQ(s->Seek(target - len, CFile::end), target); break;
                }
                pos = target;
            } else if (op < 96) {
                s->Flush();
            } else {
                // The position after a length change is not part of the contract: seek again.
                const size_t len = static_cast<size_t>(pick(0, static_cast<int>(model.size()) + 500));
                s->SetLength(len);
                model.resize(len, 0);
                ASSERT_EQ(s->Seek(pos, CFile::begin), pos);
            }
            // A seek by 0 only reports the position, so each operation is checked for leaving it
            // right.
            ASSERT_EQ(s->Seek(0, CFile::current), pos) << "step " << step;
        }
        ASSERT_EQ(s->Seek(0, CFile::end), static_cast<LONGLONG>(model.size()));
        s->Close();
        const std::string file = dir_.Read(name);
        ASSERT_EQ(file.size(), model.size());
        EXPECT_TRUE(std::equal(model.begin(), model.end(), reinterpret_cast<const BYTE*>(file.data())));
    }
}

// Windows of 16 and 1 byte force frequent switches between window and direct transfer, which the
// 2048 ones reach only for sizes above that limit. The kind names become part of the test names,
// so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, StreamCoherenceTest,
                         ::testing::Values(StreamKind{"Buffered", 0, false}, StreamKind{"CachedPlain", 2048, false},
                                           StreamKind{"CachedBuffered", 2048, true},
                                           StreamKind{"SmallWindow", 16, true}, StreamKind{"OneByteWindow", 1, false}),
                         [](const ::testing::TestParamInfo<StreamKind>& info) { return std::string(info.param.name); });

}  // namespace
