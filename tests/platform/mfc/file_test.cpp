#include "platform/mfc/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards; paths are Windows texts.
class CFileTest : public ::testing::Test {
protected:
    void TearDown() override {
        win32::testing::SetFileFault(nullptr);
        std::error_code ec;
        fs::permissions(dir_ / "ro.bin", fs::perms::owner_write, fs::perm_options::add, ec);
    }
    std::u16string Path(const char* name) const { return win32::FromHostPath((dir_ / name).string()); }

    static void WriteFileBytes(CFile& f, const char* text) { f.Write(text, static_cast<UINT>(std::strlen(text))); }
    static std::string ReadAll(CFile& f) {
        std::string s(static_cast<size_t>(f.GetLength()), '\0');
        f.SeekToBegin();
        s.resize(f.Read(s.data(), static_cast<UINT>(s.size())));
        return s;
    }

    testsupport::TempDir scratch_{"mfc_file"};
    const fs::path dir_{scratch_.Path()};
};

// Catches the CFileException* a call throws; fails the test for anything else.
CFileException* CatchFile(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        if (e->IsKindOf(RUNTIME_CLASS(CFileException))) return static_cast<CFileException*>(e);
        e->Delete();
        ADD_FAILURE() << "not a file exception";
        return nullptr;
    }
    ADD_FAILURE() << "nothing thrown";
    return nullptr;
}

TEST_F(CFileTest, OpenFailuresReportCauseOsErrorAndName) {
    std::u16string existing = Path("held.bin");
    CFile holder(existing.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    std::u16string missing = Path("none.bin");
    std::u16string noFolder = Path("nodir/x.bin");
    const struct {
        const char* name;
        std::u16string path;
        UINT flags;
        int cause;
        LONG os;
    } cases[] = {
        {"missing file", missing, CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
        {"missing folder", noFolder, CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
         ERROR_PATH_NOT_FOUND},
        {"held exclusively", existing, CFile::modeRead | CFile::shareDenyNone, CFileException::sharingViolation,
         ERROR_SHARING_VIOLATION},
        {"bad access bits", missing, 3, CFileException::generic, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFile f;
        CFileException e;
        EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &e));
        EXPECT_EQ(e.m_cause, c.cause);
        EXPECT_EQ(e.m_lOsError, c.os);
        EXPECT_EQ(e.m_strFileName, c.path);
        EXPECT_EQ(f.m_hFile, CFile::hFileNull);

        CFileException* thrown = CatchFile([&] { CFile g(c.path.c_str(), c.flags); });
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(thrown->m_cause, c.cause);
        EXPECT_EQ(thrown->m_lOsError, c.os);
        EXPECT_EQ(thrown->m_strFileName, c.path);
        EXPECT_TRUE(thrown->m_bAutoDelete);
        thrown->Delete();
    }
}

TEST_F(CFileTest, ReadWriteSeekLength) {
    std::u16string path = Path("data.bin");
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    EXPECT_EQ(f.GetFilePath(), path);
    EXPECT_EQ(f.GetFileName(), u"data.bin");
    WriteFileBytes(f, "hello world");
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 5u);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Read(buf, 16), 0u);  // at the end
    EXPECT_EQ(f.Seek(-6, CFile::current), 5u);
    EXPECT_EQ(f.SeekToEnd(), 11u);

    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.GetPosition(), 4u);
    f.SetLength(6);  // extended with zeros
    EXPECT_EQ(ReadAll(f), std::string("hell\0\0", 6));
    f.Seek(10, CFile::begin);  // past the end: a write leaves a hole of zeros
    WriteFileBytes(f, "!");
    EXPECT_EQ(ReadAll(f), std::string("hell\0\0\0\0\0\0!", 11));
    f.Flush();

    CFileException* e = CatchFile([&] { f.Seek(-1, CFile::begin); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::badSeek);
    EXPECT_EQ(e->m_lOsError, ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(e->m_strFileName, path);
    e->Delete();

    f.Close();
    EXPECT_EQ(f.m_hFile, CFile::hFileNull);
    EXPECT_TRUE(f.GetFilePath().empty());
    f.Close();  // closing a closed file does nothing

    CFile g(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeRead | CFile::shareDenyWrite);
    EXPECT_EQ(g.GetLength(), 11u);  // kept
    g.Abort();
    CFile h(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(h.GetLength(), 0u);  // truncated
}

TEST_F(CFileTest, TransferErrorsThrow) {
    std::u16string path = Path("w.bin");
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    char buf[4];
    CFileException* e = CatchFile([&] { f.Read(buf, 4); });  // not opened for reading
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::accessDenied);
    e->Delete();

    win32::testing::SetFileFault([](win32::FileOp op, const std::u16string&) -> DWORD {
        return op == win32::FileOp::Write ? ERROR_DISK_FULL : 0;
    });
    e = CatchFile([&] { WriteFileBytes(f, "abc"); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::diskFull);
    EXPECT_EQ(e->m_lOsError, ERROR_DISK_FULL);
    EXPECT_EQ(e->m_strFileName, path);
    e->Delete();
    win32::testing::SetFileFault(nullptr);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(CFileTest, StatusRenameRemove) {
    std::u16string path = Path("s.bin");
    {
        CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        WriteFileBytes(f, "12345");
        CFileStatus own;
        ASSERT_TRUE(f.GetStatus(own));
        EXPECT_EQ(own.m_size, 5u);
        EXPECT_EQ(std::u16string(own.m_szFullName), path);
    }
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), st));
    EXPECT_EQ(st.m_size, 5u);
    EXPECT_EQ(st.m_attribute, CFile::normal);
    EXPECT_EQ(std::u16string(st.m_szFullName), path);
    EXPECT_LE(std::llabs(st.m_mtime.GetTime() - CTime::GetCurrentTime().GetTime()), 60);

    CFileStatus set = st;
    set.m_mtime = CTime(1000000000);
    set.m_atime = CTime();  // access time kept
    CFile::SetStatus(path.c_str(), set);
    ASSERT_TRUE(CFile::GetStatus(path.c_str(), st));
    EXPECT_EQ(st.m_mtime.GetTime(), 1000000000);

    EXPECT_FALSE(CFile::GetStatus(Path("none.bin").c_str(), st));
    EXPECT_FALSE(CFile::GetStatus(Path("*.bin").c_str(), st));  // no wildcard matching

    std::u16string moved = Path("ro.bin");
    CFile::Rename(path.c_str(), moved.c_str());
    EXPECT_FALSE(CFile::GetStatus(path.c_str(), st));

    // Read-only through the status setter (times untouched), then refused.
    ASSERT_TRUE(CFile::GetStatus(moved.c_str(), st));
    CFileStatus ro{};
    ro.m_attribute = CFile::readOnly;
    CFile::SetStatus(moved.c_str(), ro);
    CFileStatus after;
    ASSERT_TRUE(CFile::GetStatus(moved.c_str(), after));
    EXPECT_EQ(after.m_attribute, CFile::readOnly);
    EXPECT_EQ(after.m_mtime, st.m_mtime);
    CFile ignored;
    CFileException openError;
    EXPECT_FALSE(ignored.Open(moved.c_str(), CFile::modeWrite, &openError));
    EXPECT_EQ(openError.m_cause, CFileException::accessDenied);
    ro.m_attribute = CFile::normal;
    CFile::SetStatus(moved.c_str(), ro);

    CFile::Remove(moved.c_str());
    CFileException* e = CatchFile([&] { CFile::Remove(moved.c_str()); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e->m_strFileName, moved);
    e->Delete();
    e = CatchFile([&] { CFile::Rename(moved.c_str(), path.c_str()); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    e->Delete();
}

// ---- CMemFile ----------------------------------------------------------------------

std::string ReadAllMem(CMemFile& f) {
    std::string s(static_cast<size_t>(f.GetLength()), '\0');
    f.SeekToBegin();
    s.resize(f.Read(s.data(), static_cast<UINT>(s.size())));
    return s;
}

TEST(CMemFileTest, GrowsInStepsAndFillsGapsWithZeros) {
    CMemFile f(16);
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetBufferSize(), 16u);
    f.Write("abcdefghij", 10);
    EXPECT_EQ(f.GetBufferSize(), 32u);
    EXPECT_EQ(f.GetLength(), 20u);
    EXPECT_EQ(ReadAllMem(f), "0123456789abcdefghij");

    EXPECT_EQ(f.Seek(-4, CFile::end), 16u);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "ghij");
    EXPECT_EQ(f.Seek(50, CFile::begin), 50u);  // past the end is allowed
    EXPECT_EQ(f.Read(buf, 8), 0u);
    f.Write("Z", 1);
    EXPECT_EQ(f.GetLength(), 51u);
    EXPECT_EQ(f.GetBufferSize(), 64u);
    EXPECT_EQ(ReadAllMem(f), std::string("0123456789abcdefghij") + std::string(30, '\0') + "Z");

    f.Seek(0, CFile::end);
    f.SetLength(5);  // the position follows a cut below it
    EXPECT_EQ(f.GetPosition(), 5u);
    f.SetLength(8);
    EXPECT_EQ(ReadAllMem(f), std::string("01234\0\0\0", 8));

    CFileException* e = CatchFile([&] { f.Seek(-9, CFile::current); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::badSeek);
    e->Delete();
    EXPECT_EQ(f.GetPosition(), 8u);

    f.Close();
    EXPECT_EQ(f.GetLength(), 0u);
    f.Write("x", 1);  // usable again after Close
    EXPECT_EQ(ReadAllMem(f), "x");
}

TEST(CMemFileTest, AttachedBuffers) {
    BYTE fixed[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    {
        CMemFile f(fixed, sizeof fixed);  // grow step 0: the buffer is the file
        EXPECT_EQ(f.GetLength(), 6u);
        f.Seek(2, CFile::begin);
        f.Write("XY", 2);
        CException* caught = nullptr;
        try {
            f.Write("toolong", 7);
        } catch (CException* e) {
            caught = e;
        }
        EXPECT_EQ(caught, AfxGetMemoryException());
        EXPECT_EQ(f.GetLength(), 6u);
    }  // never frees the caller's buffer
    EXPECT_EQ(std::memcmp(fixed, "abXYef", 6), 0);

    BYTE* grown = static_cast<BYTE*>(std::malloc(4));
    CMemFile g;
    g.Attach(grown, 4, 8);  // may grow: starts empty
    EXPECT_EQ(g.GetLength(), 0u);
    g.Write("123456", 6);
    BYTE* out = g.Detach();
    EXPECT_EQ(g.GetLength(), 0u);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::memcmp(out, "123456", 6), 0);
    std::free(out);

    CMemFile h;
    h.Write("own", 3);
    BYTE* own = h.Detach();  // the caller now owns the object's buffer
    EXPECT_EQ(std::memcmp(own, "own", 3), 0);
    std::free(own);

    CException* caught = nullptr;
    try {
        h.Open(u"x", CFile::modeRead);
    } catch (CException* e) {
        caught = e;
    }
    EXPECT_EQ(caught, AfxGetNotSupportedException());
}

// A memory file whose allocator can be told to fail.
class FailingMemFile : public CMemFile {
public:
    using CMemFile::CMemFile;
    bool fail = false;

protected:
    BYTE* Alloc(SIZE_T n) override { return fail ? nullptr : CMemFile::Alloc(n); }
    BYTE* Realloc(BYTE* p, SIZE_T n) override { return fail ? nullptr : CMemFile::Realloc(p, n); }
};

TEST(CMemFileTest, AllocationFailureLeavesTheFileUnchanged) {
    FailingMemFile f(4);
    f.Write("abc", 3);
    f.fail = true;
    for (auto op : {+[](CMemFile& m) { m.Write("defgh", 5); }, +[](CMemFile& m) { m.SetLength(100); }}) {
        CException* caught = nullptr;
        try {
            op(f);
        } catch (CException* e) {
            caught = e;
        }
        EXPECT_EQ(caught, AfxGetMemoryException());
        EXPECT_EQ(f.GetLength(), 3u);
        EXPECT_EQ(f.GetPosition(), 3u);
    }
    f.fail = false;
    EXPECT_EQ(ReadAllMem(f), "abc");
}

TEST(CMemFileTest, LengthsNearTheTopOfTheAddressSpaceThrowInsteadOfWrapping) {
    for (ULONGLONG length : {~0ULL, ~0ULL - 100}) {
        SCOPED_TRACE(length);
        CMemFile f(1024);  // no buffer yet: rounding up to a step would wrap
        CException* caught = nullptr;
        try {
            f.SetLength(length);
        } catch (CException* e) {
            caught = e;
        }
        EXPECT_EQ(caught, AfxGetMemoryException());
        EXPECT_EQ(f.GetLength(), 0u);
    }
}

}  // namespace
