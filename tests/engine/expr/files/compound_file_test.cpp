/*
 * Checks a container file that holds named sub-files behind a directory, from opening and reading
 * to growth, sharing and damaged input. The fixtures are built byte by byte with Build,
 * independently of the class under test, so its output can be compared with a known layout. A file
 * is an 8-byte header, then 524 bytes for each directory entry, then the data area. Each test
 * writes such a file into a scratch directory, opens it through the fixture and works on streams
 * obtained from OpenSubFile. Errors arrive as exceptions thrown by pointer, which the catching
 * code has to delete.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/expr/files/CompoundFile.h"
#include "platform/mfc/exceptions.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace expr;

namespace {

// The offsets count from the start of the data area, not of the file. Bytes from start to dataEnd
// are content; those from dataEnd to allocEnd are reserved but unused.
struct Entry {
    std::u16string name;
    std::int32_t start, dataEnd, allocEnd;
};

// Appends the value low byte first, whatever the byte order of the host: 1000 (0x3E8) becomes E8
// 03 00 00.
void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A compound file laid out by hand from its directory and data area.
std::string Build(const std::vector<Entry>& entries, const std::string& data, std::uint32_t count = ~0u) {
    std::string out = "CFIL";
    // The default ~0u stands for the real number of entries; any other value goes into the header
    // as it is, which lets a test claim more entries than the file has.
    Put32(out, count == ~0u ? static_cast<std::uint32_t>(entries.size()) : count);
    for (const Entry& e : entries) {
        // The name field has a fixed size of 512 bytes, room for 256 UTF-16 units stored low byte
        // first. Shorter names are padded with zeros; a longer one must not be passed.
        std::string name(512, '\0');
        for (size_t i = 0; i < e.name.size(); ++i) {
            name[2 * i] = static_cast<char>(e.name[i] & 0xFF);
            name[2 * i + 1] = static_cast<char>(e.name[i] >> 8);
        }
        out += name;
        Put32(out, static_cast<std::uint32_t>(e.start));
        Put32(out, static_cast<std::uint32_t>(e.dataEnd));
        Put32(out, static_cast<std::uint32_t>(e.allocEnd));
    }
    return out + data;
}

class CompoundFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = scratch_.Path();
        m_path = (m_dir / "data.mpa").string();
        m_wpath = testsupport::Wide(m_path);
    }
    void Write(const std::string& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before a test opens it.
        std::ofstream(m_path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read() {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Open(CMyUnkPtr<CCompoundFile>& out, UINT share = CFile::shareExclusive) {
        CCompoundFile::Open(out, m_wpath.c_str(), CFile::modeReadWrite | share | CFile::typeBinary, 0);
    }
    // The archive cause of opening the present file, or -1 when it opens.
    int OpenCause() {
        try {
            CMyUnkPtr<CCompoundFile> file;
            Open(file);
            return -1;
        } catch (CArchiveException* e) {
            const int cause = e->m_cause;
            e->Delete();
            return cause;
        }
    }

    testsupport::TempDir scratch_{"compound"};
    std::filesystem::path m_dir;
    std::string m_path;
    std::u16string m_wpath;
};

// True when f raises E (by pointer, as the class library does); the
// exception is deleted.
template <class E, class F>
bool Raises(F&& f) {
    // An exception of another type is not caught here and goes on to the caller; false means that
    // f raised nothing.
    try {
        f();
    } catch (E* e) {
        e->Delete();
        return true;
    }
    return false;
}

// The first entry has 10 bytes of content in 12 allocated, and the "--" in the data fills the two
// spare bytes. The second starts at 12, where the first allocation ends, and holds "abc" up to 15.
const std::vector<Entry> kTwo = {{u"_PROJECTION_", 0, 10, 12}, {u"tail", 12, 15, 15}};
const std::string kTwoData = std::string("0123456789") + "--" + "abc";

}  // namespace

TEST_F(CompoundFileTest, FixturesAcceptedOrRefused) {
    Write(Build({}, ""));
    EXPECT_EQ(OpenCause(), -1);
    Write(Build(kTwo, kTwoData));
    EXPECT_EQ(OpenCause(), -1);
    // Most rows break one rule of the directory: the first entry starts at 0, each later one at
    // the allocEnd before it, and dataEnd stays within allocEnd. The count 8196503 is the smallest
    // whose entries, at 524 bytes each, exceed 32 bits: they need 4294967572 bytes, which would
    // wrap to 276.
    const struct {
        const char* flaw;
        std::string bytes;
    } refused[] = {
        {"bad magic", "CFIX" + std::string(4, '\0')},
        {"truncated header", "CFIL\x01"},
        {"second entry not at the first allocEnd", Build({{u"a", 0, 10, 12}, {u"b", 11, 15, 15}}, kTwoData)},
        {"dataEnd above allocEnd", Build({{u"a", 0, 13, 12}, {u"b", 12, 15, 15}}, kTwoData)},
        {"first entry not at 0", Build({{u"a", 1, 10, 12}}, kTwoData)},
        {"negative start", Build({{u"a", -1, 10, 12}}, kTwoData)},
        {"count 8196503", Build({}, "", 8196503)},
        {"count beyond the file", Build(kTwo, kTwoData, 1000)},
        {"data past the end of the file", Build({{u"a", 0, 100, 100}}, "short")},
    };
    for (const auto& r : refused) {
        Write(r.bytes);
        EXPECT_EQ(OpenCause(), CArchiveException::badIndex) << r.flaw;
    }
}

TEST_F(CompoundFileTest, SubFilesReadSeekAndUnknownNames) {
    Write(Build({}, ""));
    {
        CMyUnkPtr<CCompoundFile> file;
        Open(file);
        CMyUnkPtr<IFileStream> stream;
        try {
            file->OpenSubFile(stream, u"_PROJECTION_");
            FAIL() << "no exception";
        } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
            e->Delete();
        }
    }
    Write(Build(kTwo, kTwoData));
    CMyUnkPtr<CCompoundFile> file;
    Open(file);
    CMyUnkPtr<IFileStream> stream;
    file->OpenSubFile(stream, u"_PROJECTION_");
    char buffer[100];
    // The read stops at dataEnd: 10 bytes, without the two spare ones up to allocEnd.
    EXPECT_EQ(stream->Read(buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(stream->Read(buffer, 100), 0);
    // A seek before the start lands on 0 instead of failing. The second argument is the origin: 0
    // for the start, 1 for the current position, 2 for the end of the content. From the end at 10,
    // moving by -3 gives 7 and leaves three bytes to read.
    EXPECT_EQ(stream->Seek(-5, 0), 0);
    EXPECT_EQ(stream->Seek(0, 2), 10);
    EXPECT_EQ(stream->Seek(-3, 1), 7);
    EXPECT_EQ(stream->Read(buffer, 100), 3);
    EXPECT_THROW(stream->Seek(0, 3), CNotSupportedException*);
    EXPECT_TRUE(Raises<CFileException>([&] { file->OpenSubFile(stream, u"_projection_"); }));  // exact names
    // Writing past the end of a sub-file that is not the last.
    file->OpenSubFile(stream, u"_PROJECTION_");
    stream->Seek(0, 2);
    // Refused even though the allocation has two spare bytes after the content. The refusal must
    // also leave the directory unmarked, as the next check shows.
    EXPECT_THROW(stream->Write("x", 1), CNotSupportedException*);
    EXPECT_FALSE(file->IsDirty());
}

TEST_F(CompoundFileTest, GrowthReachesTheFileAtClose) {
    Write(Build(kTwo, kTwoData));
    {
        CMyUnkPtr<CCompoundFile> file;
        Open(file);
        CMyUnkPtr<IFileStream> tail;
        file->OpenSubFile(tail, u"tail");
        tail->Seek(0, 2);
        tail->Write("defg", 4);
        EXPECT_TRUE(file->IsDirty());
        tail.Reset();
        file->Close();
    }
    const std::string grown = Read();
    // Compares the whole file: four bytes added at 15 move both dataEnd and allocEnd of the last
    // entry to 19, while the first entry and its spare bytes stay as they were.
    EXPECT_EQ(grown, Build({kTwo[0], {u"tail", 12, 19, 19}}, kTwoData + "defg"));
    // Without Close the old directory stays.
    {
        CMyUnkPtr<CCompoundFile> file;
        Open(file);
        CMyUnkPtr<IFileStream> tail;
        file->OpenSubFile(tail, u"tail");
        tail->Seek(0, 2);
        tail->Write("h", 1);
    }
    CMyUnkPtr<CCompoundFile> file;
    Open(file);
    // The "h" would have made this 20; the directory still gives the end recorded by the earlier
    // Close.
    EXPECT_EQ(file->GetEntry(1).dataEnd, 19);
    // A sub-file open twice cannot grow.
    CMyUnkPtr<IFileStream> a, b;
    file->OpenSubFile(a, u"tail");
    file->OpenSubFile(b, u"tail");
    // Growth requires that no other stream is open on the same entry, so the write through a fails
    // while b exists.
    a->Seek(0, 2);
    try {
        a->Write("x", 1);
        FAIL() << "no exception";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::lockViolation);
        e->Delete();
    }
}

TEST_F(CompoundFileTest, CreateAndShareModes) {
    Write("");
    {
        CMyUnkPtr<CCompoundFile> file;
        CCompoundFile::Open(file, m_wpath.c_str(),
                            CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive | CFile::typeBinary, 0);
        EXPECT_EQ(file->GetCount(), 0);
        file->Close();
    }
    // Closing a newly created file leaves a valid empty container: the magic and a count of zero,
    // 8 bytes in all.
    EXPECT_EQ(Read(), Build({}, ""));
    CMyUnkPtr<CCompoundFile> file;
    EXPECT_THROW(Open(file, CFile::shareDenyNone), CNotSupportedException*);
    // The same path and pointer are used again, so the refused open must not have kept hold of the
    // file.
    Open(file, CFile::shareDenyWrite);
}

TEST_F(CompoundFileTest, MutatedFilesAreRefusedWithoutACrash) {
    const std::string valid = Build(kTwo, kTwoData);
    // A fixed seed makes the mutations the same on each run, so a failing round can be repeated.
    std::mt19937 random(7124);
    int refusedCount = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = valid;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 3) {
            case 0: bytes[random() % bytes.size()] = static_cast<char>(random()); break;
            case 1: bytes.resize(random() % bytes.size()); break;
            default: {
                // A directory field set to an extreme value.
                static const std::uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 8196502};
                // Offsets of the count at 4 and of start, dataEnd and allocEnd in both entries;
                // each entry begins with its 512-byte name, and the second lies 524 bytes after
                // the first.
                const size_t fields[] = {4, 8 + 512, 8 + 516, 8 + 520, 8 + 524 + 512, 8 + 524 + 516, 8 + 524 + 520};
                const size_t at = fields[random() % 7];
                // An earlier edit in the same round may have cut the file short of this field.
                if (at + 4 <= bytes.size())
                    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((extremes[random() % 6] >> (8 * i)) & 0xFF);
            }
            }
            // Keeps at least one byte, because the next edit takes a remainder by the size.
            if (bytes.empty()) bytes = "C";
        }
        Write(bytes);
        try {
            CMyUnkPtr<CCompoundFile> file;
            Open(file);
            // A mutation may still leave a valid file, for instance when it changes only content.
            // Such a file is read to the end, so that a bad offset that got past the opening
            // checks shows up here.
            for (LONG i = 0; i < file->GetCount(); ++i) {
                CMyUnkPtr<IFileStream> s;
                file->OpenSubFile(s, file->GetEntry(i).name);
                char buffer[64];
                while (s->Read(buffer, sizeof(buffer)) > 0) {
                }
            }
        } catch (CException* e) {
            ++refusedCount;
            e->Delete();
        }
    }
    EXPECT_GT(refusedCount, 0);
}

TEST_F(CompoundFileTest, ErrorAdapterReportsInsteadOfRaising) {
    Write(Build(kTwo, kTwoData));
    CMyUnkPtr<CCompoundFile> file;
    Open(file);
    CMyUnkPtr<IFileStream> projection;
    file->OpenSubFile(projection, u"_PROJECTION_");
    CStreamErrorAdapter adapter(projection);
    CIMErrorInfo error;
    char bytes[4];
    LONG read = 0;
    ASSERT_TRUE(adapter.Read(bytes, 4, read, &error));
    EXPECT_EQ(read, 4);
    LONGLONG position = 0;
    EXPECT_FALSE(adapter.Seek(0, 7, position, &error));
    EXPECT_EQ(error.Code(), -5);  // not supported
    // A fresh error object, so that the code left by the failed seek cannot satisfy the check on
    // the write.
    CIMErrorInfo growth;
    ASSERT_TRUE(adapter.Seek(0, 2, position, &growth));
    EXPECT_FALSE(adapter.Write("x", 1, &growth));  // only the last sub-file grows
    EXPECT_EQ(growth.Code(), -5);
}
