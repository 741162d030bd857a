/*
 * Runs the Win32 file calls against real files in a temporary folder of the host. A test usually
 * prepares files through the TempDir, acts through the Win32 call, and then compares the return
 * value, the last error and what the host now holds. The last error has to be read right after the
 * call under test, before another call can replace it. The tests at the end install a fault hook,
 * state shared by the file calls, which FaultScope takes out again.
 */
#include "platform/win32/files.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Wide;

// Installs a fault hook for the scope of a test.
struct FaultScope {
    // The destructor sets nullptr and does not bring back an earlier hook, so scopes must not be
    // nested. Declare the scope after the locals its hook captures by reference, so that the hook
    // is gone before they are.
    explicit FaultScope(win32::testing::FileFault hook) { win32::testing::SetFileFault(std::move(hook)); }
    ~FaultScope() { win32::testing::SetFileFault(nullptr); }
};

// GoogleTest builds a new fixture for each test, so files and handles of one test are not meant to
// be seen by another.
class Files : public ::testing::Test {
protected:
    // Takes a name relative to the test folder; an empty name means the folder itself. Failure
    // shows as INVALID_HANDLE_VALUE, not as null, and a handle that did open belongs to the test,
    // which has to close it.
    HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
        return CreateFileW(dir.Win(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    // Reads from the current position, so seek first to get the whole file. A successful read of 0
    // bytes marks the end; a failed read ends the loop too and returns what had been gathered
    // until then.
    std::string ReadAll(HANDLE h) {
        std::string out;
        char buffer[256];
        DWORD got = 0;
        while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) out.append(buffer, got);
        return out;
    }
    testsupport::TempDir dir;
};

TEST_F(Files, DispositionsCreateOpenOrTruncate) {
    // Pairs each of the five dispositions with a missing and an existing file. Two rows open the
    // file and still report ERROR_ALREADY_EXISTS: with CREATE_ALWAYS and OPEN_ALWAYS this is how a
    // caller learns that the file was there before.
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;  // GetLastError after the call
        const char* content;  // afterwards; nullptr: no file
    } cases[] = {
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string name = "f" + std::to_string(i++);
        if (c.exists) dir.Write(name, "old");
        // A leftover value that no row expects. The rows with error 0 thus demand that a
        // successful open resets the last error rather than leaving it alone.
        SetLastError(12345);
        HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << name;
        EXPECT_EQ(GetLastError(), c.error) << name;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        EXPECT_EQ(dir.Exists(name), c.content != nullptr) << name;
        if (c.content) {
            EXPECT_EQ(dir.Read(name), c.content) << name;
        }
    }
}

TEST_F(Files, OpenReportsMissingFolderAndRejectsBadArguments) {
    // The folder on the way is missing, so the error names the path and not the file, whether the
    // call wants to open or to create.
    EXPECT_EQ(Open("none/f", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open("none/f", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // No file f exists here, yet the answer is not ERROR_FILE_NOT_FOUND: a bad argument takes
    // precedence over a missing file. The same goes for the 9 below, which is no disposition.
    EXPECT_EQ(Open("f", GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);  // needs write
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Open("f", GENERIC_READ, 0, 9), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateFileW(u"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A lone high surrogate has no valid UTF-8 form, so the name cannot become a host path. It is
    // reported as an invalid name, not as a missing file.
    EXPECT_EQ(CreateFileW(u"bad\xD800", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // A folder is not a file, unless asked for with backup semantics.
    EXPECT_EQ(Open("", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE h = Open("", 0, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, ShareModesOfOpenHandlesAreEnforced) {
    // The check runs both ways: the share mode of the first handle must admit the access of the
    // second, and the share mode of the second must admit the access the first already has. In the
    // third row the writer admits readers, but the reader does not admit the writer, so the open
    // fails; adding FILE_SHARE_WRITE to the reader in the fourth row lets it pass.
    struct Case {
        DWORD access1, share1, access2, share2;
        bool second;
    } cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},  // first denies writers
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second denies the writer
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_READ, 0, 0, 0, true},  // a query-only handle takes part in no share check
    };
    dir.Write("f", "x");
    for (const auto& c : cases) {
        HANDLE a = Open("f", c.access1, c.share1, OPEN_EXISTING);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        HANDLE b = Open("f", c.access2, c.share2, OPEN_EXISTING);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.second) << c.access1 << "/" << c.share1 << " " << c.access2 << "/" << c.share2;
        if (b != INVALID_HANDLE_VALUE)
            CloseHandle(b);
        else
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // Closed in each round, because a handle left open would take part in the share check of
        // the next row.
        CloseHandle(a);
    }
    // CREATE_ALWAYS refused by sharing leaves the old content.
    HANDLE a = Open("f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The share check has to come before the truncation, otherwise the refused call would already
    // have emptied the file.
    EXPECT_EQ(Open("f", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(dir.Read("f"), "x");
    CloseHandle(a);
}

TEST_F(Files, OpenFilesCannotBeDeletedOrRenamedWithoutShareDelete) {
    dir.Write("f", "x");
    // This handle shares reading only. Deleting and renaming both count as delete access, so they
    // clash with it although nobody else has the file open.
    HANDLE h = Open("f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileW(dir.Win("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(dir.Win("f").c_str(), dir.Win("g").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    dir.Write("t", "target");
    // Here the open file is the target. Replacing it would remove it just as a deletion does, so
    // the same rule protects it.
    EXPECT_FALSE(MoveFileExW(dir.Win("t").c_str(), dir.Win("f").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    h = Open("f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    // With FILE_SHARE_DELETE the deletion succeeds while the handle is still open. The name is
    // checked only after the close, since on Windows it may last until the last handle is gone.
    EXPECT_TRUE(DeleteFileW(dir.Win("f").c_str()));
    CloseHandle(h);
    EXPECT_FALSE(dir.Exists("f"));
}

TEST_F(Files, ReadWriteSeekAndEndOfFile) {
    HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Offset 6 is just behind "hello ", so the read to the end returns the remaining 5 of the 11
    // bytes.
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    EXPECT_EQ(ReadAll(h), "world");
    char c;
    EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));  // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    // Counted from the end, 11 - 5 gives 6; one step back gives 5. SetEndOfFile then cuts at the
    // current position, which leaves the 5 bytes of "hello".
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    // 5 - 6 would be -1. The move is refused and the position must stay at 5, which the next line
    // confirms with a move by zero.
    EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 5u);  // unchanged
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(dir.Read("f"), "hello");

    // Access of the handle, not of the file, decides.
    h = Open("f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The file itself is writable; what counts is that this handle was opened for reading only.
    // Cutting the file needs write access as well, and a handle for writing only cannot read.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
    h = Open("f", GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

TEST_F(Files, OffsetsBeyondFourGibibytes) {
    // In hex this is 0x140000003, so the high half is 1 and the low half 0x40000003. Code that
    // drops the high half would land near 1 GiB, and the checks below would notice.
    constexpr LONGLONG kFar = (5LL << 30) + 3;  // 5 GiB + 3, in a sparse file
    HANDLE h = Open("big", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER to, at;
    to.QuadPart = kFar;
    // Moving past the end does not lengthen the file; the write that follows does, and leaves a
    // hole before its 4 bytes.
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, kFar);
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "tail", 4, &n, nullptr));
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, kFar + 4);
    DWORD high = 0;
    // The size 0x140000007 comes back in two halves: 0x40000007 as the result and 1 through the
    // pointer.
    EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>(kFar + 4));
    EXPECT_EQ(high, 1u);

    // The 32-bit form with a high half: back to the far offset, read it.
    LONG moveHigh = static_cast<LONG>(kFar >> 32);
    // The high half goes in and out through the same variable: first the upper part of the
    // distance, afterwards that of the new position. The low half passes through DWORD, so that
    // its 32 bits are kept as they are and not read as a signed distance.
    EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(static_cast<DWORD>(kFar)), &moveHigh, FILE_BEGIN),
              static_cast<DWORD>(kFar));
    // With a high half, 0xFFFFFFFF can be a valid low half of a position. Only the last error then
    // tells success from failure, so a success has to set it to NO_ERROR.
    EXPECT_EQ(GetLastError(), NO_ERROR);
    EXPECT_EQ(moveHigh, 1);
    char buffer[8] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "tail");
    // A hole reads as zeros.
    to.QuadPart = 4LL << 30;
    ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(h, buffer, 4, &n, nullptr));
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    // Without a high half the position must stay within 32 bits.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A negative 64-bit move relative to the end.
    to.QuadPart = -(kFar + 4);
    // The distance is minus the whole size, so the position ends at exactly 0, the lowest one
    // allowed.
    ASSERT_TRUE(SetFilePointerEx(h, to, &at, FILE_END));
    EXPECT_EQ(at.QuadPart, 0);
    // Exactly 4 GiB has a low half of 0. A length cut to 32 bits would empty the file here instead
    // of shortening it.
    to.QuadPart = 1LL << 32;
    ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 1LL << 32);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, OverlappedOffsetReadsInPlaceAndKeepsThePosition) {
    HANDLE h = Open("p", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
    char buffer[8] = {};
    OVERLAPPED at{};
    at.Offset = 6;
    // From offset 6 only 4 of the 10 bytes are left, so the 8 byte buffer is filled halfway and
    // the call still succeeds. The file position stays at 2, because the offset comes from the
    // OVERLAPPED and not from the handle.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, &at));  // cut short at the end
    EXPECT_EQ(std::string(buffer, n), "6789");
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 2u);
    at.Offset = 0;
    // The high half counts in steps of 4 GiB, so this offset lies far behind the 10 bytes.
    at.OffsetHigh = 1;  // past the end: success, nothing read
    ASSERT_TRUE(ReadFile(h, buffer, 4, &n, &at));
    EXPECT_EQ(n, 0u);
    at.OffsetHigh = 0;
    // Any non-null event would do here; the handle merely supplies one. The offset is valid again,
    // so the event alone causes the refusal, for reading and writing alike.
    at.hEvent = h;  // no asynchronous transfers
    EXPECT_FALSE(ReadFile(h, buffer, 4, &n, &at));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, &at));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Without an OVERLAPPED the read goes on at position 2, untouched by all the calls in between.
    ASSERT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "234");
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(Files, WrongHandlesAreDetected) {
    dir.Write("f", "x");
    HANDLE h = Open("f", GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_TRUE(CloseHandle(h));
    char c;
    DWORD n;
    WIN32_FIND_DATAW data;
    // The pattern matches even in a nearly empty folder, so this yields a live find handle to pass
    // to the file calls.
    HANDLE find = FindFirstFileW(dir.Win("*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    int local = 0;
    // Five ways to be wrong: a handle already closed, null, the failure value, a live handle of
    // another kind, and an address that was never given out as a handle. All must end in
    // ERROR_INVALID_HANDLE and not in a crash.
    const HANDLE wrong[] = {h, nullptr, INVALID_HANDLE_VALUE, find, reinterpret_cast<HANDLE>(&local)};
    for (HANDLE w : wrong) {
        SetLastError(0);
        EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(CloseHandle(w));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSize(w, nullptr), INVALID_FILE_SIZE);
    }
    EXPECT_FALSE(FindClose(h));  // a file handle is not a find handle
    // This still succeeds after the loop passed the same handle to CloseHandle, so a refused close
    // must leave the find handle intact. Closing it a second time is detected.
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, ReadOnlyFilesResistWritingAndDeletion) {
    dir.Write("f", "keep");
    const std::u16string f = dir.Win("f");
    EXPECT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(f.c_str()), FILE_ATTRIBUTE_READONLY);
    // Two of these dispositions would empty the file. The refusal must come before that, and the
    // content check further down shows that it does.
    for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(Open("f", GENERIC_WRITE, 0, disposition), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(DeleteFileW(f.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    dir.Write("src", "new");
    // Neither a move nor a copy may get round the attribute by replacing the file; its content has
    // to survive both.
    EXPECT_FALSE(MoveFileExW(dir.Win("src").c_str(), f.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(CopyFileW(dir.Win("src").c_str(), f.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(dir.Read("f"), "keep");
    HANDLE h = Open("f", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // The attribute is all that stood in the way: once it is cleared, the same deletion works.
    ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(f.c_str()));

    // A file created read-only stays writable through its creating handle.
    h = Open("ro", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    DWORD n;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesW(dir.Win("ro").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(dir.Read("ro"), "abc");
}

TEST_F(Files, AttributesOfFoldersAndMissingNames) {
    EXPECT_EQ(GetFileAttributesW(dir.Win().c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A missing last part gives ERROR_FILE_NOT_FOUND, while a missing folder before it gives
    // ERROR_PATH_NOT_FOUND. Callers can rely on this to decide whether a folder has to be created.
    EXPECT_EQ(GetFileAttributesW(dir.Win("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(dir.Win("none/f").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    dir.Write("file", "");
    EXPECT_EQ(GetFileAttributesW(dir.Win("file/f").c_str()), INVALID_FILE_ATTRIBUTES);  // a file on the way
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The standard information agrees with what a directory listing reports.
TEST_F(Files, AttributeDataAgreesWithTheListing) {
    dir.Write("f", "12345");
    const std::u16string f = dir.Win("f");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &data));
    // The find call is given a full name without wildcards, so it describes this very file and its
    // fields can be compared one by one.
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(f.c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    EXPECT_EQ(data.dwFileAttributes, found.dwFileAttributes);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // FILETIME has no comparison of its own, so both halves are compared. The values need not be
    // known, they only have to be the same from both calls.
    auto same = [](const FILETIME& a, const FILETIME& b) {
        return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
    };
    EXPECT_TRUE(same(data.ftLastWriteTime, found.ftLastWriteTime));
    EXPECT_TRUE(same(data.ftCreationTime, found.ftCreationTime));

    ASSERT_TRUE(GetFileAttributesExW(dir.Win().c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_FALSE(GetFileAttributesExW(dir.Win("none").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A find call would accept this as a pattern. Here it is a plain name, and no file has it.
    EXPECT_FALSE(GetFileAttributesExW(dir.Win("*").c_str(), GetFileExInfoStandard, &data));  // not a pattern
    EXPECT_FALSE(GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Files, DeleteOnCloseRemovesTheFile) {
    // Sharing deletion does not remove the file early: it exists as long as this handle is open,
    // and closing the handle is what deletes it.
    HANDLE h = Open("tmp", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(dir.Exists("tmp"));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(dir.Exists("tmp"));
    // Renamed meanwhile: the file that now holds the old name is not touched.
    h = Open("tmp", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    // The name given at opening now belongs to another file. A close that simply deleted by that
    // name would destroy it, so the deletion must be tied to the file that was opened.
    ASSERT_TRUE(MoveFileExW(dir.Win("tmp").c_str(), dir.Win("moved").c_str(), 0));
    dir.Write("tmp", "other");
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(dir.Read("tmp"), "other");
}

TEST_F(Files, CopyFile) {
    dir.Write("a", "alpha");
    dir.Write("b", "beta");
    const std::u16string a = dir.Win("a"), b = dir.Win("b"), c = dir.Win("c");
    // Moved back by 1000 hours, so that a copy which keeps the time differs clearly from one
    // stamped with the moment of copying.
    fs::last_write_time(dir.File("a"), fs::last_write_time(dir.File("a")) - std::chrono::hours(1000));
    const auto stamp = fs::last_write_time(dir.File("a"));
    // The last argument of CopyFileW says whether an existing target is an error: TRUE refuses and
    // leaves it alone, FALSE overwrites it.
    EXPECT_FALSE(CopyFileW(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(dir.Read("b"), "beta");
    EXPECT_TRUE(CopyFileW(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(dir.Read("b"), "alpha");
    EXPECT_TRUE(CopyFileW(a.c_str(), c.c_str(), TRUE));
    EXPECT_EQ(dir.Read("c"), "alpha");
    EXPECT_EQ(fs::last_write_time(dir.File("c")), stamp);
    // Onto itself: refused, data intact.
    EXPECT_FALSE(CopyFileW(a.c_str(), a.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(dir.Read("a"), "alpha");
    EXPECT_FALSE(CopyFileW(dir.Win("none").c_str(), c.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFileW(a.c_str(), dir.Win("none/x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, CopyKeepsHolesAndLength) {
    {
        HANDLE h = Open("sparse", GENERIC_WRITE, 0, CREATE_NEW);
        LARGE_INTEGER to;
        // The file gets a hole of 3 GiB, then 3 bytes, then another hole up to 4 GiB + 7. Its
        // length does not fit into 32 bits: cut down, it would read as 7.
        to.QuadPart = 3LL << 30;
        ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
        DWORD n;
        ASSERT_TRUE(WriteFile(h, "end", 3, &n, nullptr));
        to.QuadPart = (4LL << 30) + 7;
        ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(h));  // trailing hole
        CloseHandle(h);
    }
    // No data follows the last hole, so a copy that skips holes and writes only data would end
    // after "end". The length has to be set separately for the size below to come out right.
    ASSERT_TRUE(CopyFileW(dir.Win("sparse").c_str(), dir.Win("copy").c_str(), TRUE));
    EXPECT_EQ(fs::file_size(dir.File("copy")), (4ull << 30) + 7);
    HANDLE h = Open("copy", GENERIC_READ, 0, OPEN_EXISTING);
    LARGE_INTEGER to;
    to.QuadPart = 3LL << 30;
    ASSERT_TRUE(SetFilePointerEx(h, to, nullptr, FILE_BEGIN));
    char buffer[3];
    DWORD n;
    ASSERT_TRUE(ReadFile(h, buffer, 3, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "end");
    CloseHandle(h);
}

TEST_F(Files, MoveFile) {
    dir.Write("a", "alpha");
    dir.Write("b", "beta");
    const std::u16string a = dir.Win("a"), b = dir.Win("b"), c = dir.Win("c");
    // Without MOVEFILE_REPLACE_EXISTING an existing target blocks the move, and both files keep
    // their content. MoveFileW takes no flags and behaves the same way.
    EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFileW(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(dir.Read("a"), "alpha");
    EXPECT_EQ(dir.Read("b"), "beta");
    EXPECT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(dir.Exists("a"));
    EXPECT_EQ(dir.Read("b"), "alpha");
    EXPECT_TRUE(MoveFileW(b.c_str(), c.c_str()));
    EXPECT_EQ(dir.Read("c"), "alpha");
    // The two errors name different sides: a missing source is a file not found, a missing folder
    // of the target is a path not found.
    EXPECT_FALSE(MoveFileW(dir.Win("none").c_str(), a.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(MoveFileW(c.c_str(), dir.Win("none/x").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(MoveFileExW(c.c_str(), a.c_str(), 0x4 /* delay until reboot */));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Folders move too, but never replace a folder.
    ASSERT_TRUE(CreateDirectoryW(dir.Win("d1").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(dir.Win("d2").c_str(), nullptr));
    // The replace flag holds for files only, so even an empty folder as the target refuses the
    // move.
    EXPECT_FALSE(MoveFileExW(dir.Win("d1").c_str(), dir.Win("d2").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(MoveFileW(dir.Win("d1").c_str(), dir.Win("d3").c_str()));
}

TEST_F(Files, FoldersAndDeletion) {
    const std::u16string d = dir.Win("d");
    ASSERT_TRUE(CreateDirectoryW(d.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(d.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(dir.Win("none/d").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    dir.Write("d/f", "x");
    // A folder goes only when it is empty, so the file inside has to be deleted before the same
    // call succeeds further down.
    EXPECT_FALSE(RemoveDirectoryW(d.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // Each call handles one kind: DeleteFileW refuses a folder with ERROR_ACCESS_DENIED,
    // RemoveDirectoryW refuses a file with ERROR_DIRECTORY.
    EXPECT_FALSE(DeleteFileW(d.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(RemoveDirectoryW(dir.Win("d/f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_TRUE(DeleteFileW(dir.Win("d/f").c_str()));
    EXPECT_FALSE(DeleteFileW(dir.Win("d/f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(RemoveDirectoryW(d.c_str()));
    EXPECT_FALSE(RemoveDirectoryW(d.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A symbolic link is deleted itself, not its target.
    dir.Write("target", "t");
    fs::create_symlink(dir.File("target"), dir.File("link"));
    EXPECT_TRUE(DeleteFileW(dir.Win("link").c_str()));
    EXPECT_EQ(dir.Read("target"), "t");
}

TEST_F(Files, FindMatchesWildcardsIgnoringCase) {
    for (const char* name : {"a.txt", "B.TXT", "c.dat", "noext", "ab.txt.bak", "\xC3\x89t\xC3\xA9.txt"})
        dir.Write(name, "12345");
    fs::create_directory(dir.File("sub"));
    struct Case {
        const char16_t* pattern;
        // Names come sorted without regard to case, which puts B.TXT between ab.txt.bak and c.dat.
        // The dot rules show in the rows: "noext.*" also finds a name without a dot, and "*.*"
        // finds everything, even "." and "..", while "*.txt" must match up to the end and so
        // passes over ab.txt.bak.
        std::vector<std::u16string> names;  // in the order found
    } cases[] = {
        {u"*.txt", {u"a.txt", u"B.TXT", u"\u00c9t\u00e9.txt"}},
        {u"*.TXT", {u"a.txt", u"B.TXT", u"\u00c9t\u00e9.txt"}},
        {u"?.txt", {u"a.txt", u"B.TXT"}},
        {u"\u00e9T\u00c9.TXT", {u"\u00c9t\u00e9.txt"}},  // non-ASCII folding
        {u"noext.*", {u"noext"}},
        {u"*.*", {u".", u"..", u"a.txt", u"ab.txt.bak", u"B.TXT", u"c.dat", u"noext", u"sub", u"\u00c9t\u00e9.txt"}},
        {u"a*", {u"a.txt", u"ab.txt.bak"}},
        {u"*b*", {u"ab.txt.bak", u"B.TXT", u"sub"}},
        {u"c.dat", {u"c.dat"}},
        {u"SUB", {u"sub"}},
    };
    for (const auto& c : cases) {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((dir.Win() + u"\\" + c.pattern).c_str(), &data);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << win32::HostPath(c.pattern);
        std::vector<std::u16string> names;
        // FindFirstFileW has already delivered the first entry, so it is handled before
        // FindNextFileW is asked for another.
        do {
            names.emplace_back(data.cFileName);
            const bool folder = names.back() == u"sub" || names.back() == u"." || names.back() == u"..";
            EXPECT_EQ(data.dwFileAttributes, folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
            if (!folder) {
                EXPECT_EQ(data.nFileSizeLow, 5u);
            }
        } while (FindNextFileW(h, &data));
        // FindNextFileW returns false at the end as well as on failure; this code marks the
        // regular end.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        EXPECT_EQ(names, c.names) << win32::HostPath(c.pattern);
    }
    WIN32_FIND_DATAW data;
    // Without a match no find handle exists, so there is nothing to close.
    EXPECT_EQ(FindFirstFileW(dir.Win("zz*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(dir.Win("none/*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, TempPathFollowsTmpdir) {
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because setenv may invalidate the text that getenv points to. Afterwards the
    // old pointer only serves to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", dir.Path().c_str(), 1);
    WCHAR buffer[MAX_PATH];
    const std::u16string expected = dir.Win() + u"\\";
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), expected.size());
    EXPECT_EQ(std::u16string(buffer), expected);
    // On success the result is the length without the terminator, but when the buffer is too small
    // it is the size needed, terminator included. The buffer offered here is one character short,
    // so the result is one larger than before.
    EXPECT_EQ(GetTempPathW(static_cast<DWORD>(expected.size()), buffer), expected.size() + 1);  // no room for the terminator
    char narrow[MAX_PATH];
    EXPECT_EQ(GetTempPathA(MAX_PATH, narrow), expected.size());
    EXPECT_EQ(std::string(narrow), testsupport::Narrow(expected));  // ASCII folder
    // An empty variable counts like a missing one and leads to the default folder, whose text has
    // 5 characters.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 5u);
    EXPECT_EQ(std::u16string(buffer), u"\\tmp\\");
    // The environment belongs to the whole process. A variable that was not set has to be removed
    // again, since an empty one would not be the same state.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(Files, TempFileNamesAreCreatedExclusively) {
    WCHAR name[MAX_PATH];
    const std::u16string folder = dir.Win();
    // Number 0 asks the call to choose a number and create the file. Only three characters of the
    // prefix are used, so "bzmX" appears as "bzm" in the name.
    const UINT first = GetTempFileNameW(folder.c_str(), u"bzmX", 0, name);
    ASSERT_NE(first, 0u);
    const std::u16string created = name;
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", first);
    EXPECT_EQ(created, folder + u"\\bzm" + Wide(hex) + u".tmp");
    EXPECT_EQ(fs::file_size(win32::HostPath(created)), 0u);
    // An ordinary new file: the umask decides its mode, so a temporary
    // renamed into place has the mode a file written there directly has.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(win32::HostPath(created)).permissions()), 0666u & ~mask);
    ASSERT_NE(GetTempFileNameW(folder.c_str(), u"bzm", 0, name), 0u);
    EXPECT_NE(std::u16string(name), created);

    // A given number only builds the name.
    EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"ab", 0x1ABCD, name), 0x1ABCDu);
    EXPECT_EQ(std::u16string(name), folder + u"\\abABCD.tmp");
    EXPECT_FALSE(dir.Exists("abABCD.tmp"));
    const std::u16string deep(MAX_PATH, u'd');
    EXPECT_EQ(GetTempFileNameW(deep.c_str(), u"ab", 1, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(GetTempFileNameW(dir.Win("none").c_str(), u"ab", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

// Folders past MAX_PATH: the MAX_PATH buffer of GetTempFileNameW stays
// guarded, while TempFileName creates the file as long as the host takes the
// path; a failure of the host call keeps its own cause.
TEST_F(Files, TempFileNamesInFoldersLongerThanMaxPath) {
    for (const std::size_t length : {231u, 255u, 300u, 1000u}) {
        SCOPED_TRACE(length);
        std::string folder = dir.Path();
        while (folder.size() < length) folder += "/" + std::string(std::min<std::size_t>(60, length - folder.size()), 'f');
        // The loop can overshoot by one character, because each step adds a slash on top of the
        // count. With one character missing it adds "/f"; the cut leaves a bare slash at the end,
        // which the next line turns into a letter of the last folder name. The path then has
        // exactly the wanted length.
        folder.resize(length);
        if (folder.back() == '/') folder.back() = 'g';
        fs::create_directories(folder);
        const std::u16string win = win32::FromHostPath(folder);
        std::u16string name = u"unchanged";
        const UINT number = win32::TempFileName(win, u"bzm", 0, name);
        ASSERT_NE(number, 0u) << GetLastError();
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", number);
        EXPECT_EQ(name, win + u"\\bzm" + Wide(hex) + u".tmp");
        EXPECT_EQ(fs::file_size(win32::HostPath(name)), 0u);
        WCHAR buffer[MAX_PATH];
        const UINT fixed = GetTempFileNameW(win.c_str(), u"bzm", 0, buffer);
        // The 12 are the backslash, 3 letters of prefix, 4 digits and ".tmp"; the terminator needs
        // one more place, hence the strict comparison. A folder of 231 characters gives 243 and
        // fits, one of 255 gives 267 and does not.
        if (win.size() + 12 < MAX_PATH) {  // "\\bzmXXXX.tmp"
            EXPECT_NE(fixed, 0u);
        } else {
            EXPECT_EQ(fixed, 0u);
            EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
        }
    }
    std::u16string name = u"unchanged";
    // A single name of PATH_MAX characters is more than the host takes, so here even the form
    // without a fixed buffer has to fail.
    EXPECT_EQ(win32::TempFileName(win32::FromHostPath(dir.Path() + "/" + std::string(PATH_MAX, 'p')), u"x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // Takes away the right to write in the folder, which is given back before the test ends. Root
    // may write regardless, so access decides whether the failure can be expected at all.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    if (::access(dir.Path().c_str(), W_OK) != 0) {  // not as root
        EXPECT_EQ(win32::TempFileName(dir.Win(), u"x", 0, name), 0u);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    ::chmod(dir.Path().c_str(), 0700);
    // The failed calls above must leave the name of the caller as it was.
    EXPECT_EQ(name, u"unchanged");
}

TEST_F(Files, TempFileNamesNeverReuseFilesOrFollowLinks) {
    // Every number but one is taken by a symbolic link to a file that must
    // stay untouched; the only free number is the one chosen.
    fs::create_directory(dir.File("t"));
    dir.Write("victim", "secret");
    char hex[5];
    // Takes 65534 of the 65535 numbers from 0001 to FFFF. 0 is left out, as it stands for the
    // request to choose a number.
    for (UINT n = 1; n <= 0xFFFF; ++n) {
        if (n == 0x4242) continue;
        std::snprintf(hex, sizeof hex, "%04X", n);
        ASSERT_EQ(::symlink(dir.File("victim").c_str(), dir.File(std::string("t/lnk") + hex + ".tmp").c_str()), 0);
    }
    WCHAR name[MAX_PATH];
    // To find the one gap the search has to be able to reach each number, and it must treat a link
    // as taken instead of opening what it points to.
    EXPECT_EQ(GetTempFileNameW(dir.Win("t").c_str(), u"lnk", 0, name), 0x4242u);
    EXPECT_EQ(std::u16string(name), dir.Win("t/lnk4242.tmp"));
    EXPECT_FALSE(fs::is_symlink(dir.File("t/lnk4242.tmp")));
    // Now all are taken.
    EXPECT_EQ(GetTempFileNameW(dir.Win("t").c_str(), u"lnk", 0, name), 0u);
    // With no number left the search has to give up with an error rather than go on for ever. The
    // victim and a sample link are then checked to be unchanged.
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(dir.Read("victim"), "secret");
    EXPECT_TRUE(fs::is_symlink(dir.File("t/lnk0001.tmp")));
}

TEST_F(Files, NarrowForms) {
    // The narrow calls are given the path in the host's own form, with forward slashes.
    const std::string host = dir.File("narrow.txt");
    HANDLE h = CreateFileA(host.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(GetFileAttributesA(host.c_str()), FILE_ATTRIBUTE_NORMAL);
    char name[MAX_PATH];
    const UINT n = GetTempFileNameA(dir.Path().c_str(), "nar", 0, name);
    ASSERT_NE(n, 0u);
    // The returned name is converted to the wide form and back to a host path, so that the host
    // itself can confirm that the file exists.
    EXPECT_TRUE(fs::exists(win32::HostPath(win32::FromHostPath(name))));
    EXPECT_TRUE(DeleteFileA(host.c_str()));
    EXPECT_EQ(GetFileAttributesA(host.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, FullPathNamesByTextRules) {
    WCHAR cwd[4096];
    const DWORD cwdLength = GetCurrentDirectoryW(4096, cwd);
    ASSERT_GT(cwdLength, 0u);
    const std::u16string here(cwd, cwdLength);
    EXPECT_EQ(here, win32::FromHostPath(fs::current_path().string()));
    // If the tests run in the root folder, its text is already a backslash. Joining it with
    // "\\rel" would double the separator, so the base becomes empty.
    const std::u16string base = here == u"\\" ? u"" : here;
    // The rules work on the text alone; these folders need not exist. ".." stops at the drive root
    // and at the share, slashes of both kinds merge into one backslash, a trailing backslash is
    // kept, and relative names, even behind a drive letter, start from the current folder.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"C:\\a\\b\\..\\c", u"C:\\a\\c"},
        {u"C:\\a\\.\\b\\", u"C:\\a\\b\\"},
        {u"C:\\..\\..\\x", u"C:\\x"},
        {u"C:/a//b", u"C:\\a\\b"},
        {u"\\x\\y/../z", u"\\x\\z"},
        {u"\\\\srv\\share\\..\\f", u"\\\\srv\\share\\f"},
        {u"rel\\f", base + u"\\rel\\f"},
        {u"C:rel", u"C:" + base + u"\\rel"},
        {u"C:\\a\\..", u"C:\\"},
    };
    for (const auto& c : cases) {
        WCHAR out[4096];
        LPWSTR part = nullptr;
        const DWORD n = GetFullPathNameW(c.in.c_str(), 4096, out, &part);
        EXPECT_EQ(std::u16string(out, n), c.out) << win32::HostPath(c.in);
        // The pointer leads to the last part inside the output buffer. A path that ends with a
        // backslash, such as "C:\\a\\b\\", has no last part, so the pointer is null.
        if (c.out.back() == u'\\')
            EXPECT_EQ(part, nullptr);
        else
            EXPECT_EQ(std::u16string(part), c.out.substr(c.out.find_last_of(u'\\') + 1));
    }
    WCHAR small[4];
    // "C:\\abcdef" has 9 characters, plus one for the terminator.
    EXPECT_EQ(GetFullPathNameW(u"C:\\abcdef", 4, small, nullptr), 10u);  // size needed with the terminator
}

TEST_F(Files, LongPathNamesRequireAnExistingFile) {
    dir.Write("f", "");
    WCHAR buffer[MAX_PATH];
    const std::u16string f = dir.Win("f");
    EXPECT_EQ(GetLongPathNameW(f.c_str(), buffer, MAX_PATH), f.size());
    EXPECT_EQ(std::u16string(buffer), f);
    // Input and output are now the same buffer, so the call must have taken in the name before it
    // writes the result. copy adds no terminator, therefore the next line does.
    f.copy(buffer, f.size());
    buffer[f.size()] = 0;
    EXPECT_EQ(GetLongPathNameW(buffer, buffer, MAX_PATH), f.size());  // in place
    EXPECT_EQ(std::u16string(buffer), f);
    EXPECT_EQ(GetLongPathNameW(dir.Win("none").c_str(), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, FileTimes) {
    HANDLE h = Open("f", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    FILETIME created, accessed, written;
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    const ULONGLONG now = (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    // FILETIME counts steps of 100 ns from 1601, the host clock counts seconds from 1970. The
    // first number is the distance between the two starts, the factor 10000000 turns seconds into
    // steps.
    const ULONGLONG expected = 116444736000000000ull + static_cast<ULONGLONG>(::time(nullptr)) * 10000000ull;
    // The values are unsigned, so the smaller is taken from the larger; a plain difference could
    // wrap round to a huge number.
    EXPECT_LT(now > expected ? now - expected : expected - now, 50000000ull);  // within 5 s
    const FILETIME stamp{0x12345678u, 0x01D00000u};  // 2014, 100-ns precision
    // The stamp is not a whole second, so rounding to seconds on the way to the host and back
    // would show in the low half. Null pointers leave the other two times alone.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &stamp));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(written.dwLowDateTime, stamp.dwLowDateTime);
    EXPECT_EQ(written.dwHighDateTime, stamp.dwHighDateTime);
    const FILETIME keep{0, 0};
    ASSERT_TRUE(SetFileTime(h, nullptr, &keep, &keep));  // zero leaves the times
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(written.dwHighDateTime, stamp.dwHighDateTime);
    CloseHandle(h);
}

TEST_F(Files, FaultHookFailsTheOperationAndChangesNothing) {
    dir.Write("victim", "data");
    dir.Write("other", "o");
    const std::u16string victim = dir.Win("victim"), other = dir.Win("other");
    // Each row names an operation and a call that triggers it; run returns true when the call
    // succeeded, whatever its own failure value is.
    struct Case {
        win32::FileOp op;
        std::function<bool()> run;
    };
    // Opened before any hook is installed, because the rows for reading, writing, seeking, cutting
    // and flushing need a working handle.
    HANDLE open = Open("victim", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    DWORD n;
    char c;
    const Case cases[] = {
        {win32::FileOp::Open, [&] { return Open("victim", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING) != INVALID_HANDLE_VALUE; }},
        {win32::FileOp::Read, [&] { return ReadFile(open, &c, 1, &n, nullptr) != FALSE; }},
        {win32::FileOp::Write, [&] { return WriteFile(open, "XXXX", 4, &n, nullptr) != FALSE; }},
        {win32::FileOp::Seek, [&] { return SetFilePointer(open, 2, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }},
        {win32::FileOp::SetLength, [&] { return SetEndOfFile(open) != FALSE; }},
        {win32::FileOp::Flush, [&] { return FlushFileBuffers(open) != FALSE; }},
        {win32::FileOp::Copy, [&] { return CopyFileW(victim.c_str(), dir.Win("copy").c_str(), FALSE) != FALSE; }},
        {win32::FileOp::Move, [&] { return MoveFileExW(victim.c_str(), other.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE; }},
        {win32::FileOp::Delete, [&] { return DeleteFileW(victim.c_str()) != FALSE; }},
        {win32::FileOp::CreateDirectory, [&] { return CreateDirectoryW(victim.c_str(), nullptr) != FALSE; }},
        {win32::FileOp::RemoveDirectory, [&] { return RemoveDirectoryW(victim.c_str()) != FALSE; }},
        {win32::FileOp::GetAttributes, [&] { return GetFileAttributesW(victim.c_str()) != INVALID_FILE_ATTRIBUTES; }},
        {win32::FileOp::SetAttributes, [&] { return SetFileAttributesW(victim.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE; }},
        {win32::FileOp::Find, [&] { WIN32_FIND_DATAW d; return FindFirstFileW(victim.c_str(), &d) != INVALID_HANDLE_VALUE; }},
        {win32::FileOp::TempFile, [&] { WCHAR name[MAX_PATH]; return GetTempFileNameW(dir.Win().c_str(), u"x", 0, name) != 0; }},
    };
    for (const auto& row : cases) {
        std::vector<std::u16string> asked;
        // The hook is asked with the operation and its path. 0 lets the operation go ahead,
        // another value makes it fail with that value as the last error.
        FaultScope scope([&](win32::FileOp op, const std::u16string& path) -> DWORD {
            if (op != row.op) return 0;
            asked.push_back(path);
            return ERROR_DISK_FULL;
        });
        SetLastError(0);
        EXPECT_FALSE(row.run()) << static_cast<int>(row.op);
        // Some calls would fail anyway, such as creating a folder where the file victim already
        // exists. Getting ERROR_DISK_FULL here shows that the answer of the hook wins over such
        // errors.
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL) << static_cast<int>(row.op);
        ASSERT_EQ(asked.size(), 1u) << static_cast<int>(row.op);
        // The hook is asked once and sees the path by which the file was named. Calls on a handle
        // report the name it was opened with, copy and move report the source, and a temporary
        // file reports its folder, as it has no name yet.
        EXPECT_EQ(asked[0], row.op == win32::FileOp::TempFile ? dir.Win() : victim);
    }
    CloseHandle(open);
    // The last scope has ended, so these calls run without a hook. Two entries in the folder mean
    // that neither the copy nor a temporary file was left behind.
    EXPECT_EQ(dir.Read("victim"), "data");
    EXPECT_EQ(dir.Read("other"), "o");
    EXPECT_FALSE(dir.Exists("copy"));
    EXPECT_EQ(GetFileAttributesW(victim.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST_F(Files, FaultHookCanFailTheSecondOfTwoMoves) {
    dir.Write("new.tmp", "new");
    dir.Write("data", "old");
    // Lives outside the hook, so the count lasts from call to call. It goes up for moves only,
    // because the comparison of the operation comes first and cuts the rest short.
    int moves = 0;
    FaultScope scope([&](win32::FileOp op, const std::u16string&) -> DWORD {
        return op == win32::FileOp::Move && ++moves == 2 ? ERROR_ACCESS_DENIED : 0;
    });
    EXPECT_TRUE(MoveFileExW(dir.Win("data").c_str(), dir.Win("data.bak").c_str(), MOVEFILE_REPLACE_EXISTING));
    // Replays a save that puts the old file aside and then fails to move the new one into place.
    // Afterwards no file has the name data, but both contents still exist under their other names,
    // so a caller can restore the old one.
    EXPECT_FALSE(MoveFileExW(dir.Win("new.tmp").c_str(), dir.Win("data").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(dir.Read("data.bak"), "old");
    EXPECT_EQ(dir.Read("new.tmp"), "new");
    EXPECT_FALSE(dir.Exists("data"));
}

}  // namespace
