/*
 * Tests the wide C runtime calls on the host's file system: splitting and joining paths,
 * descriptors, streams, file and folder operations, environment lookup and floating-point reset.
 * The path tests work on text alone, while the file tests use a fresh temporary folder each and
 * reach the same file by its Windows-style name and by its host name. Failures are checked through
 * errno or the returned code, also with faults injected below the calls.
 */
#include "platform/win32/crt.h"

#include <cerrno>
#include <cfenv>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/win32/files.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The parts joined together must equal path again, so separators, the drive's colon and the
// extension's dot are kept in the parts.
struct SplitCase {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* fname;
    const char16_t* ext;
};

// Both slashes separate folders, and the last dot after the last separator starts the extension:
// "file.tar.gz" gives "file.tar" and ".gz", and ".profile" is all extension. A share name stays in
// the folder part.
const SplitCase kSplitCases[] = {
    {u"C:\\dir\\sub\\file.txt", u"C:", u"\\dir\\sub\\", u"file", u".txt"},
    {u"file", u"", u"", u"file", u""},
    {u"a.b\\c", u"", u"a.b\\", u"c", u""},  // the dot belongs to the folder
    {u"C:file.tar.gz", u"C:", u"", u"file.tar", u".gz"},
    {u"/usr/x.", u"", u"/usr/", u"x", u"."},
    {u"mixed/dir\\f.e", u"", u"mixed/dir\\", u"f", u".e"},
    {u".profile", u"", u"", u"", u".profile"},
    {u"\\\\srv\\share\\f.x", u"", u"\\\\srv\\share\\", u"f", u".x"},
    {u"C:\\", u"C:", u"\\", u"", u""},
    {u"", u"", u"", u"", u""},
};

TEST(SplitPath, SplitsDriveFolderNameAndExtension) {
    for (const auto& c : kSplitCases) {
        WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _wsplitpath(c.path, drive, dir, fname, ext);
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.dir);
        EXPECT_EQ(std::u16string(fname), c.fname);
        EXPECT_EQ(std::u16string(ext), c.ext);
        // Making the parts again gives the path back.
        WCHAR made[_MAX_PATH];
        // dir already ends in a separator and ext already has its dot, so joining must not add a
        // second one.
        ASSERT_EQ(_wmakepath_s(made, _MAX_PATH, drive, dir, fname, ext), 0);
        EXPECT_EQ(std::u16string(made), c.path);
    }
}

// The buffer sizes are the host's: a folder past the desktop's 256 units
// splits and joins again.
TEST(SplitPath, FoldersAsLongAsTheHostTakes) {
    // Starts at 1 unit and grows by 201 until it reaches 3000, which ends at 3016.
    std::u16string folder = u"\\";
    while (folder.size() < 3000) folder += std::u16string(200, u'd') + u"\\";
    const std::u16string path = folder + u"roads.kvo";
    WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    ASSERT_EQ(_wsplitpath_s(path.c_str(), drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT), 0);
    EXPECT_EQ(std::u16string(dir), folder);
    EXPECT_EQ(std::u16string(fname), u"roads");
    WCHAR made[_MAX_PATH];
    ASSERT_EQ(_wmakepath_s(made, _MAX_PATH, drive, dir, fname, ext), 0);
    EXPECT_EQ(std::u16string(made), path);
}

TEST(SplitPath, SizedFormChecksEveryBuffer) {
    // dir is kept small on purpose: "\dir\" needs 6 units with its terminator, while "\d\" needs
    // exactly the 4 there are.
    WCHAR drive[_MAX_DRIVE], dir[4], fname[8], ext[8];
    // Only the wanted parts.
    EXPECT_EQ(_wsplitpath_s(u"C:\\d\\name.ext", nullptr, 0, nullptr, 0, fname, 8, nullptr, 0), 0);
    EXPECT_EQ(std::u16string(fname), u"name");
    // A part that does not fit empties all.
    EXPECT_EQ(_wsplitpath_s(u"C:\\dir\\n.e", drive, _MAX_DRIVE, dir, 4, fname, 8, ext, 8), ERANGE);
    // The drive would have fitted, but it is emptied too, so a caller never sees a partial result.
    EXPECT_EQ(drive[0], 0);
    EXPECT_EQ(dir[0], 0);
    EXPECT_EQ(fname[0], 0);
    EXPECT_EQ(ext[0], 0);
    EXPECT_EQ(_wsplitpath_s(u"C:\\d\\n.e", drive, 2, dir, 4, fname, 8, ext, 8), ERANGE);  // "C:" needs 3
    EXPECT_EQ(_wsplitpath_s(u"C:\\d\\n.e", drive, _MAX_DRIVE, dir, 4, fname, 8, ext, 8), 0);
    EXPECT_EQ(std::u16string(dir), u"\\d\\");  // exactly fits
    EXPECT_EQ(_wsplitpath_s(nullptr, drive, _MAX_DRIVE, dir, 4, fname, 8, ext, 8), EINVAL);
    // A null buffer is allowed only with size 0, which means the part is not wanted. Null with a
    // size, or a buffer with size 0, is an error.
    EXPECT_EQ(_wsplitpath_s(u"x", nullptr, 3, dir, 4, fname, 8, ext, 8), EINVAL);
    EXPECT_EQ(_wsplitpath_s(u"x", drive, 0, dir, 4, fname, 8, ext, 8), EINVAL);
}

TEST(MakePath, JoinsWithSeparatorsAndDots) {
    // Null and empty parts are treated alike: neither adds a separator or a dot.
    struct Case {
        const char16_t *drive, *dir, *fname, *ext, *path;
    } cases[] = {
        {u"C", u"\\dir", u"f", u"txt", u"C:\\dir\\f.txt"},
        {u"C:", u"\\dir\\", u"f", u".txt", u"C:\\dir\\f.txt"},  // only the drive's letter is taken
        {nullptr, u"d/", u"f", nullptr, u"d/f"},
        {u"", u"", u"f", u"", u"f"},
        {nullptr, nullptr, nullptr, u"e", u".e"},
        {nullptr, nullptr, nullptr, nullptr, u""},
    };
    for (const auto& c : cases) {
        WCHAR out[_MAX_PATH];
        _wmakepath(out, c.drive, c.dir, c.fname, c.ext);
        EXPECT_EQ(std::u16string(out), c.path);
    }
    WCHAR small[7] = u"junk";
    EXPECT_EQ(_wmakepath_s(small, 7, u"C", u"\\a", u"b", nullptr), 0);  // 6 units and the terminator
    EXPECT_EQ(std::u16string(small), u"C:\\a\\b");
    // "C:\a\b" has 6 units, so a size of 6 leaves no room for the terminator. The result of the
    // call before is wiped as well.
    EXPECT_EQ(_wmakepath_s(small, 6, u"C", u"\\a", u"b", nullptr), ERANGE);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(_wmakepath_s(nullptr, 6, u"C", nullptr, nullptr, nullptr), EINVAL);
    EXPECT_EQ(_wmakepath_s(small, 0, u"C", nullptr, nullptr, nullptr), EINVAL);
}

// Each test gets its own folder, so file names can repeat between tests.
class Crt : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

TEST_F(Crt, DescriptorsReadWriteAndSeekBeyondFourGibibytes) {
    const std::u16string f = dir.Win("f");
    // _O_EXCL makes the open fail if the file exists, so the length checks below start from an
    // empty file.
    int fd = _wopen(f.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    // 6442450949, which cut to 32 bits would be 2147483653; a narrow offset in any of the calls
    // shows as a wrong position.
    constexpr std::int64_t kFar = (6LL << 30) + 5;
    // Seeking past the end is allowed and does not lengthen the file; the write after it does.
    EXPECT_EQ(_lseeki64(fd, kFar, SEEK_SET), kFar);
    EXPECT_EQ(_write(fd, "abc", 3), 3);
    EXPECT_EQ(_telli64(fd), kFar + 3);
    EXPECT_EQ(_filelengthi64(fd), kFar + 3);
    EXPECT_EQ(_lseeki64(fd, -3, SEEK_END), kFar);
    char buffer[8];
    EXPECT_EQ(_read(fd, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // The end of the file is 0 and not an error.
    EXPECT_EQ(_read(fd, buffer, sizeof buffer), 0);
    EXPECT_EQ(_lseeki64(fd, 0, 7), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_close(fd), 0);
    // A second close must report failure and not end the process.
    EXPECT_EQ(_close(fd), -1);

    fd = _wopen(f.c_str(), _O_RDONLY | _O_TEXT);  // text mode reads bytes unchanged
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, "x", 1), -1);
    _close(fd);
}

TEST_F(Crt, OpenFlagsAndModes) {
    const std::u16string f = dir.Win("f");
    dir.Write("f", "old");
    // Cleared so that EEXIST can only come from the call below.
    errno = 0;
    EXPECT_EQ(_wopen(f.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IWRITE), -1);
    EXPECT_EQ(errno, EEXIST);
    // An exclusive create never follows a planted symbolic link.
    fs::create_symlink(dir.File("f"), dir.File("link"));
    EXPECT_EQ(_wopen(dir.Win("link").c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IWRITE), -1);
    EXPECT_EQ(errno, EEXIST);
    int fd = _wopen(f.c_str(), _O_WRONLY | _O_TRUNC);
    ASSERT_GE(fd, 0);
    _close(fd);
    EXPECT_EQ(dir.Read("f"), "");
    EXPECT_EQ(_wopen(dir.Win("none").c_str(), _O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    // Unknown bits are refused and not ignored, so a flag without support shows up at once.
    EXPECT_EQ(_wopen(f.c_str(), _O_RDONLY | 0x10000), -1);  // unknown flag
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_wopen(f.c_str(), 3), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_wopen(dir.Win().c_str(), _O_RDONLY), -1);  // a folder
    EXPECT_EQ(errno, EACCES);

    // _S_IREAD alone makes a read-only file, which then refuses writers.
    const std::u16string ro = dir.Win("ro");
    // The read-only mode applies to later opens; the descriptor that creates the file can still
    // write.
    fd = _wopen(ro.c_str(), _O_WRONLY | _O_CREAT, _S_IREAD);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, "x", 1), 1);
    _close(fd);
    EXPECT_EQ(fs::status(dir.File("ro")).permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_EQ(_wopen(ro.c_str(), _O_RDWR), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_waccess(ro.c_str(), 2), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_waccess(ro.c_str(), 4), 0);
    // Removal is refused for a read-only file, although on the host the folder's permissions would
    // decide that.
    EXPECT_EQ(_wremove(ro.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    std::FILE* file = nullptr;
    EXPECT_EQ(_wfopen_s(&file, ro.c_str(), u"ab"), EACCES);
    EXPECT_EQ(file, nullptr);
}

TEST_F(Crt, StreamModes) {
    const std::u16string f = dir.Win("f");
    // Order matters: "rb" runs before the file exists, "wb" creates it, and "wx" then finds it
    // there.
    struct Case {
        const char16_t* mode;
        errno_t result;
    } cases[] = {
        {u"rb", ENOENT},  // not created yet
        {u"wb", 0},       {u"r", 0},      {u"rt", 0},     {u"r+b", 0}, {u"ab+", 0},
        {u"wx", EEXIST},  {u"q", EINVAL}, {u"rz", EINVAL}, {u"r++", EINVAL}, {u"", EINVAL},
    };
    for (const auto& c : cases) {
        // A non-null marker, so the check below proves that a failing open stores null. It is
        // never used as a stream.
        std::FILE* file = reinterpret_cast<std::FILE*>(1);
        EXPECT_EQ(_wfopen_s(&file, f.c_str(), c.mode), c.result) << win32::HostPath(c.mode);
        EXPECT_EQ(file != nullptr, c.result == 0);
        if (file) std::fclose(file);
    }
    std::FILE* file = _wfopen(f.c_str(), u"wb");
    ASSERT_NE(file, nullptr);
    std::fputs("line\r\n", file);
    std::fclose(file);
    EXPECT_EQ(dir.Read("f"), "line\r\n");  // no translation in either mode
    file = _wfopen(f.c_str(), u"rt");
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "line\r\n");
    std::fclose(file);
    // The folder "d" does not exist, and opening for writing does not create it.
    EXPECT_EQ(_wfopen(dir.Win("d/x").c_str(), u"w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_wfopen_s(nullptr, f.c_str(), u"r"), EINVAL);
    EXPECT_EQ(_wfopen_s(&file, nullptr, u"r"), EINVAL);
}

TEST_F(Crt, NamesRemoveRenameAccessFolders) {
    dir.Write("a", "alpha");
    dir.Write("b", "beta");
    const std::u16string a = dir.Win("a"), b = dir.Win("b"), c = dir.Win("c"), d = dir.Win("d");
    // Unlike the host's rename, an existing target is kept and the call fails.
    EXPECT_EQ(_wrename(a.c_str(), b.c_str()), -1);  // never replaces
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(dir.Read("b"), "beta");
    EXPECT_EQ(_wrename(a.c_str(), c.c_str()), 0);
    EXPECT_EQ(dir.Read("c"), "alpha");
    EXPECT_EQ(_waccess(a.c_str(), 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // 6 asks for reading (4) and writing (2) together; 1 is not a valid request.
    EXPECT_EQ(_waccess(c.c_str(), 6), 0);
    EXPECT_EQ(_waccess(c.c_str(), 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_wremove(c.c_str()), 0);
    EXPECT_EQ(_wremove(c.c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_wmkdir(d.c_str()), 0);
    EXPECT_EQ(_wmkdir(d.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(_wremove(d.c_str()), -1);  // not for folders
    EXPECT_EQ(errno, EACCES);
    dir.Write("d/f", "");
    EXPECT_EQ(_wrmdir(d.c_str()), -1);
    EXPECT_EQ(errno, ENOTEMPTY);
    // A folder can be removed only once it is empty, so the file goes first.
    EXPECT_EQ(_wremove(dir.Win("d/f").c_str()), 0);
    EXPECT_EQ(_wrmdir(d.c_str()), 0);
}

TEST_F(Crt, FaultHookSetsErrno) {
    dir.Write("f", "data");
    const std::u16string f = dir.Win("f");
    const int fd = _wopen(f.c_str(), _O_RDWR);
    ASSERT_GE(fd, 0);
    // The hook returns a Win32 error code, or 0 to let the operation run, and the calls turn the
    // code into errno. It is installed after the first open, which would otherwise fail too. The
    // path test keeps other files unaffected.
    win32::testing::SetFileFault([&](win32::FileOp op, const std::u16string& path) -> DWORD {
        if (path != f) return 0;
        if (op == win32::FileOp::Read) return ERROR_ACCESS_DENIED;
        if (op == win32::FileOp::Write) return ERROR_DISK_FULL;
        if (op == win32::FileOp::Open) return ERROR_FILE_NOT_FOUND;
        return 0;
    });
    char c;
    EXPECT_EQ(_read(fd, &c, 1), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(_write(fd, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(_wopen(f.c_str(), _O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_wfopen(f.c_str(), u"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // The hook refers to the local f, so it must be removed before this test returns.
    win32::testing::SetFileFault(nullptr);
    // The failed read and write did not reach the file, so the first byte can still be read and
    // the content is unchanged.
    EXPECT_EQ(_read(fd, &c, 1), 1);
    _close(fd);
    EXPECT_EQ(dir.Read("f"), "data");
}

TEST(Environment, WideGetenv) {
    ::setenv("WIN32_CRT_TEST_VAR", "caf\xC3\xA9/x", 1);
    std::size_t needed = 0;
    WCHAR buffer[16];
    EXPECT_EQ(_wgetenv_s(&needed, buffer, 16, u"WIN32_CRT_TEST_VAR"), 0);
    // The value has 7 bytes in UTF-8 but 6 units once converted; with the terminator that makes 7.
    EXPECT_EQ(needed, 7u);
    EXPECT_EQ(std::u16string(buffer), u"caf\u00e9/x");
    // A null buffer with size 0 only asks for the size and succeeds.
    EXPECT_EQ(_wgetenv_s(&needed, nullptr, 0, u"WIN32_CRT_TEST_VAR"), 0);
    EXPECT_EQ(needed, 7u);
    EXPECT_EQ(_wgetenv_s(&needed, buffer, 6, u"WIN32_CRT_TEST_VAR"), ERANGE);
    EXPECT_EQ(buffer[0], 0);
    ::unsetenv("WIN32_CRT_TEST_VAR");
    // A missing variable is not an error. It is told apart by a needed size of 0, as even an empty
    // value would count its terminator.
    EXPECT_EQ(_wgetenv_s(&needed, buffer, 16, u"WIN32_CRT_TEST_VAR"), 0);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(_wgetenv_s(nullptr, buffer, 16, u"X"), EINVAL);
}

TEST(FloatingPoint, ResetRestoresTheDefaultEnvironment) {
    // Both the rounding mode and an exception flag are disturbed, so a reset that restores only
    // one of them fails.
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_INEXACT);
    _fpreset();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

}  // namespace
