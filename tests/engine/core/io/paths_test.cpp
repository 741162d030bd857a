/*
 * Exercises the path helpers in two layers: text functions driven by tables of cases, and
 * functions that touch the disk, run inside a fixture's temporary folder. Many cases repeat a call
 * with a capacity equal to the result's length and then one unit more, which fixes the rule that
 * the terminator counts toward the capacity. Failure shows up either as a false return or as a
 * thrown CException pointer, which the catching code has to Delete. Paths are written with
 * backslashes even for host files, and the win32 helpers translate them where std::filesystem is
 * needed.
 */
#include "engine/core/io/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

using std::u16string;

// Runs f and reports the class-library exception kind it threw (deleted).
template <class E, class F>
::testing::AssertionResult ThrowsKind(F&& f) {
    // Only CException pointers are caught here. Anything else that f throws passes through to the
    // test framework.
    try {
        f();
    } catch (CException* e) {
        // The kind is worked out before Delete, because the object must not be read afterwards.
        // The cast also accepts classes derived from E.
        const bool ok = dynamic_cast<E*>(e) != nullptr;
        e->Delete();
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "another exception kind";
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

using testsupport::Narrow;

// The name starts after the last backslash or the drive colon, and the extension starts at the
// last dot inside that name. So t.tar.gz yields .gz, while c:\a.b\c has no extension.
TEST(PathSplitTest, FileNameAndExtensionParts) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
        const char16_t* ext;
    } cases[] = {
        {u"c:\\a\\file.txt", u"file.txt", u".txt"},
        {u"c:file.txt", u"file.txt", u".txt"},
        {u"file", u"file", u""},
        {u"c:\\a.b\\c", u"c", u""},  // the dot belongs to the folder
        {u"\\home\\x\\t.tar.gz", u"t.tar.gz", u".gz"},
        {u"c:\\a\\", u"", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        // The result goes straight into a u16string, so a missing part has to come back as empty
        // text and not as null.
        EXPECT_EQ(u16string(PathFindFileNamePart(c.path)), c.name);
        EXPECT_EQ(u16string(PathFindExtensionPart(c.path)), c.ext);
    }
}

TEST(PathSplitTest, RemoveFileNamePartAndTitle) {
    struct Case {
        const char16_t* path;
        const char16_t* folder;
        bool cut;
        const char16_t* title;
    } cases[] = {
        {u"c:\\a\\b.txt", u"c:\\a\\", true, u"b"},
        {u"c:b.txt", u"c:", true, u"b"},
        {u"b.txt", u"", false, u"b"},
        {u"\\x.y.z", u"\\", true, u"x.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        u16string buffer(c.path);
        WCHAR* cut = PathRemoveFileNamePart(buffer.data());
        // The string object keeps its old size after the cut, so it is read through c_str(), which
        // stops at the new terminator.
        EXPECT_EQ(u16string(buffer.c_str()), c.folder);
        EXPECT_EQ(cut != nullptr, c.cut);
        if (cut) {
            // The returned pointer addresses the place of the cut, where the terminator now
            // stands.
            EXPECT_EQ(*cut, 0);
        }
        WCHAR title[16];
        ASSERT_TRUE(PathGetFileTitle(c.path, title, 16));
        EXPECT_EQ(u16string(title), c.title);
    }
    WCHAR small[2];
    EXPECT_FALSE(PathGetFileTitle(u"c:\\ab.txt", small, 2));  // "ab" needs 3 units
    EXPECT_TRUE(PathGetFileTitle(u"c:\\a.txt", small, 2));
    // The name alone has 261 characters, more than MAX_PATH (260). The call fails although 400
    // units would hold it, so the caller's capacity is not the only limit.
    const u16string longName = u"c:\\" + u16string(261, u'n');
    WCHAR big[400];
    EXPECT_FALSE(PathGetFileTitle(longName.c_str(), big, 400));
}

TEST(PathKindTest, KindsAndRoots) {
    struct Case {
        const char16_t* path;
        // False where GetPathKind has to fail. The kind column is then a filler and is not
        // compared.
        bool known;
        int kind;
        const char16_t* root;  // null: no root
    } cases[] = {
        {u"c:\\a\\b", true, kPathKindRooted, u"c:\\"},
        {u"\\home\\x", true, kPathKindRooted, u"\\"},  // host absolute path
        {u"\\x", true, kPathKindRooted, u"\\"},
        {u"\\home\\a:b", true, kPathKindRooted, u"\\"},
        {u"x", true, kPathKindRelative, nullptr},
        {u"a\\b.txt", true, kPathKindRelative, nullptr},
        {u"\\\\srv\\share\\f", true, kPathKindUnc, u"\\\\srv\\share\\"},
        {u"\\\\srv\\share\\", true, kPathKindUnc, u"\\\\srv\\share\\"},
        {u"\\\\srv", false, 0, nullptr},
        {u"\\\\srv\\share", false, 0, nullptr},
        {u"\\\\\\share\\f", false, 0, nullptr},
        {u"c:x", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        int kind = -1;
        EXPECT_EQ(GetPathKind(c.path, &kind), c.known);
        if (c.known) {
            EXPECT_EQ(kind, c.kind);
        }
        WCHAR root[32];
        EXPECT_EQ(PathGetRoot(c.path, root, 32), c.root != nullptr);
        if (c.root) {
            EXPECT_EQ(u16string(root), c.root);
            const size_t n = u16string(c.root).size();
            EXPECT_FALSE(PathGetRoot(c.path, root, n));
            EXPECT_TRUE(PathGetRoot(c.path, root, n + 1));
            CWideString s;
            PathGetRootStr(c.path, s);
            EXPECT_EQ(u16string(s.GetString()), c.root);
        } else {
            CWideString s;
            // The string version returns no status, so a missing root surfaces as
            // CMemoryException, for a plain relative path just as for a malformed one.
            EXPECT_TRUE(ThrowsKind<CMemoryException>([&] { PathGetRootStr(c.path, s); }));
        }
    }
}

TEST(PathBuildTest, ChangeExtensionCombineAndBackslash) {
    WCHAR out[16];
    ASSERT_TRUE(PathChangeExtension(out, 16, u"c:\\a\\f.dbf", u".shp"));
    EXPECT_EQ(u16string(out), u"c:\\a\\f.shp");
    // The dot in the folder a.b does not count as an extension, so .x is appended to f instead of
    // replacing text from that dot.
    ASSERT_TRUE(PathChangeExtension(out, 16, u"c:\\a.b\\f", u".x"));
    EXPECT_EQ(u16string(out), u"c:\\a.b\\f.x");
    EXPECT_TRUE(PathChangeExtension(out, 7, u"ab.c", u".def"));  // "ab.def" + terminator
    EXPECT_FALSE(PathChangeExtension(out, 6, u"ab.c", u".def"));

    struct Combine {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* result;
    } combines[] = {
        {u"c:\\a", u"f", u"c:\\a\\f"},
        {u"c:\\a\\", u"f", u"c:\\a\\f"},
        {u"\\", u"f", u"\\f"},
        {u"", u"f", u"f"},  // stays relative
    };
    for (const Combine& c : combines) {
        SCOPED_TRACE(Narrow(c.result));
        ASSERT_TRUE(PathCombine(out, 16, c.folder, c.name));
        EXPECT_EQ(u16string(out), c.result);
        // The longest result, c:\a\f, has 6 characters, so n + 1 stays within the 16 units of out.
        // A longer case would need a larger buffer.
        const size_t n = u16string(c.result).size();
        EXPECT_FALSE(PathCombine(out, n, c.folder, c.name));
        EXPECT_TRUE(PathCombine(out, n + 1, c.folder, c.name));
        CWideString s;
        PathCombineStr(s, c.folder, c.name);
        EXPECT_EQ(u16string(s.GetString()), c.result);
    }

    WCHAR buf[6] = u"c:\\a\\";
    ASSERT_TRUE(PathSetTrailingBackslash(buf, 6, true));
    EXPECT_EQ(u16string(buf), u"c:\\a");
    ASSERT_TRUE(PathSetTrailingBackslash(buf, 6, true));  // nothing to remove
    EXPECT_EQ(u16string(buf), u"c:\\a");
    // Four characters and a terminator use up all 5 units. The step after this one relies on the
    // failed call having left c:\a in place.
    EXPECT_FALSE(PathSetTrailingBackslash(buf, 5, false));  // already fills size - 1
    ASSERT_TRUE(PathSetTrailingBackslash(buf, 6, false));
    EXPECT_EQ(u16string(buf), u"c:\\a\\");
    ASSERT_TRUE(PathSetTrailingBackslash(buf, 6, false));  // ends with one already
    EXPECT_EQ(u16string(buf), u"c:\\a\\");

    CWideString s(u"\\home\\x");
    PathSetTrailingBackslashStr(s, false);
    EXPECT_EQ(u16string(s.GetString()), u"\\home\\x\\");
    PathSetTrailingBackslashStr(s, true);
    EXPECT_EQ(u16string(s.GetString()), u"\\home\\x");

    CWideString b;
    MakeBackslashPath(u"/home/x/y.txt", b);
    EXPECT_EQ(u16string(b.GetString()), u"\\home\\x\\y.txt");
}

TEST(PathBuildTest, CombineRelativeClimbsParentSteps) {
    struct Case {
        const char16_t* folder;
        const char16_t* relative;
        const char16_t* result;
    } cases[] = {
        {u"c:\\a\\b\\c", u"..\\..\\x.idi", u"c:\\a\\x.idi"},
        {u"c:\\a", u"..x", u"c:\\a\\..x"},        // not a parent step
        {u"c:\\a", u"..\\..\\x", u"c:\\..\\x"},   // climbing stops at "c:"
        {u"\\home\\a\\b", u"..\\x", u"\\home\\a\\x"},
        {u"\\home", u"..\\x", u"\\x"},            // up to the host root
        {u"\\", u"x", u"\\x"},
        {u"a\\b", u"..\\x", u"a\\x"},
        {u"a", u"..\\x", u"a\\..\\x"},            // no '\' to climb over
        {u"", u"x\\y", u"x\\y"},                  // empty folder: unchanged
        {u"c:\\a\\b", u"..\\", u"c:\\a\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.folder) + " + " + Narrow(c.relative));
        WCHAR out[32];
        ASSERT_TRUE(PathCombineRelative(out, 32, c.folder, c.relative));
        EXPECT_EQ(u16string(out), c.result);
        // The capacity checks come after the content check because they write to out again.
        const size_t n = u16string(c.result).size();
        EXPECT_FALSE(PathCombineRelative(out, n, c.folder, c.relative));
        EXPECT_TRUE(PathCombineRelative(out, n + 1, c.folder, c.relative));
    }
}

// Case is ignored beyond ASCII too, as the accented letters show. Otherwise the comparison goes by
// the text: a trailing backslash is enough to make two paths differ.
TEST(PathCompareTest, ComparesIgnoringCase) {
    EXPECT_TRUE(ComparePaths(u"C:\\Data\\Roads.DBF", u"c:\\data\\roads.dbf"));
    EXPECT_TRUE(ComparePaths(u"\\home\\\u00C9t\u00E9", u"\\HOME\\\u00E9T\u00C9"));
    EXPECT_FALSE(ComparePaths(u"c:\\a\\b", u"c:\\a\\c"));
    EXPECT_FALSE(ComparePaths(u"c:\\a", u"c:\\a\\"));
}

// GoogleTest builds a new fixture for each test, so no files carry over. File and Write take
// slash-separated names inside the folder, and Win gives the same place as a backslash path for
// the functions under test.
class PathFilesTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
};

// The second argument names a file, not a folder: its last part is dropped and the rest becomes
// the base. The file desc.xml is never created here, so only its path matters.
TEST_F(PathFilesTest, ResolvesDescriptorRelativePaths) {
    std::filesystem::create_directories(dir_.File("net/idx"));
    dir_.Write("net/idx/a.ixx", "x");
    dir_.Write("top.dat", "y");
    const u16string base = dir_.Win("net/idx/desc.xml");

    CWideString out;
    ResolveExistingPath(u"a.ixx", base.c_str(), out);
    EXPECT_EQ(u16string(out.GetString()), dir_.Win("net/idx/a.ixx"));
    // The two parent steps lead from net/idx back to the temporary folder itself, where top.dat
    // lies.
    ResolveExistingPath(u"../../top.dat", base.c_str(), out);  // slashes become backslashes
    EXPECT_EQ(u16string(out.GetString()), dir_.Win("top.dat"));
    const u16string absolute = dir_.Win("top.dat");
    ResolvePathAgainst(absolute.c_str(), base.c_str(), out);  // rooted host path kept as it is
    EXPECT_EQ(u16string(out.GetString()), absolute);

    // A base file in the current folder keeps the result relative.
    ResolveRelativePath(u"x.idi", u"desc.xml", out);
    EXPECT_EQ(u16string(out.GetString()), u"x.idi");
    // A base file at the host root.
    ResolveRelativePath(u"x.idi", u"\\desc.xml", out);
    EXPECT_EQ(u16string(out.GetString()), u"\\x.idi");

    try {
        ResolveExistingPath(u"missing.ixx", base.c_str(), out);
        ADD_FAILURE() << "nothing thrown";
    } catch (CException* e) {
        auto* im = dynamic_cast<CIMExceptionEx*>(e);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->Code(), -14);
        // The exception carries the resolved path, not the relative name that was passed in.
        EXPECT_EQ(u16string(im->Text1()), dir_.Win("net/idx/missing.ixx"));
        e->Delete();
    }
    // The form c:x, which GetPathKind refuses as well, ends in an exception instead of being
    // joined to the base.
    EXPECT_TRUE(ThrowsKind<CNotSupportedException>([&] { ResolvePathAgainst(u"c:x", base.c_str(), out); }));
    // Both overlong inputs fail: this base has 262 characters and the relative name below has 260,
    // and a MAX_PATH buffer of 260 units has no room for either with its terminator.
    const u16string longBase = u"\\" + u16string(261, u'b');
    EXPECT_TRUE(ThrowsKind<CMemoryException>([&] { ResolveRelativePath(u"x", longBase.c_str(), out); }));
    const u16string longRel(260, u'r');
    EXPECT_TRUE(ThrowsKind<CMemoryException>([&] { ResolveRelativePath(longRel.c_str(), base.c_str(), out); }));
}

TEST_F(PathFilesTest, SizeTimeAndCopy) {
    dir_.Write("src.bin", "12345");
    const u16string src = dir_.Win("src.bin");
    const u16string dst = dir_.Win("dst.bin");
    DWORD size = 0;
    ASSERT_TRUE(GetFileSizeByName(src.c_str(), &size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(GetFileSizeByName(dir_.Win("none").c_str(), &size));
    CTime t;
    ASSERT_TRUE(GetFileModifiedTime(src.c_str(), &t));
    // The difference may go either way by up to a minute, which absorbs clock granularity. A time
    // zone mistake of whole hours would still fail.
    EXPECT_LE(std::llabs(static_cast<long long>((CTime::GetCurrentTime() - t).GetTotalSeconds())), 60);
    EXPECT_FALSE(GetFileModifiedTime(dir_.Win("none").c_str(), &t));

    // The old target is longer than the source, 12 bytes against 5, so any remains of it would
    // show up in the comparison. The target is the first argument of the copy.
    dir_.Write("dst.bin", "old contents");
    EXPECT_TRUE(CopyFileOver(dst.c_str(), src.c_str()));
    EXPECT_EQ(dir_.Read("dst.bin"), "12345");
    EXPECT_FALSE(CopyFileOver(dst.c_str(), dir_.Win("none").c_str()));
}

// Points the temporary folder elsewhere for one test.
class ScopedTmpDir {
public:
    // The environment belongs to the whole process, so the change is visible to all code that runs
    // until the destructor restores it.
    explicit ScopedTmpDir(const std::string& dir) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        // Copied before setenv runs, because the pointer from getenv may become invalid once the
        // environment changes.
        if (had_) saved_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpDir() {
        if (had_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // A copy would restore the variable a second time, possibly while the original object is still
    // meant to be in force.
    ScopedTmpDir(const ScopedTmpDir&) = delete;
    ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

private:
    // Kept apart from the saved text, because an unset variable and one set to empty text have to
    // be restored differently.
    bool had_ = false;
    std::string saved_;
};

// Success means that the file already exists, and so the second call cannot settle on the same
// name.
TEST_F(PathFilesTest, TempFileNamesAreNewFilesOrNothing) {
    ScopedTmpDir tmp(dir_.Path());

    WCHAR name[MAX_PATH];
    ASSERT_TRUE(MakeTempFileName(name, MAX_PATH));
    const u16string made(name);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(made.rfind(dir_.Win() + u"\\bzm", 0), 0u);
    EXPECT_EQ(made.substr(made.size() - 4), u".tmp");
    EXPECT_TRUE(std::filesystem::is_regular_file(win32::HostPath(made)));
    WCHAR second[MAX_PATH];
    ASSERT_TRUE(MakeTempFileName(second, MAX_PATH));
    EXPECT_NE(u16string(second), made);

    WCHAR small[8];
    EXPECT_FALSE(MakeTempFileName(small, 8));  // the file made for it is gone again
    // Two files remain, one for each successful call. A leftover from the failed call would make
    // it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2);
}

TEST(PathModuleTest, ModuleFolderEndsWithBackslash) {
    WCHAR folder[MAX_PATH + 1];
    ASSERT_TRUE(GetModuleFolder(folder, MAX_PATH + 1));
    const u16string f(folder);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), u'\\');
    // On Linux this link leads to the running executable, which gives an independent answer to
    // compare with.
    const u16string exe = win32::FromHostPath(std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(exe.rfind(f, 0), 0u);
    // No further backslash may follow the prefix, so the result is the folder directly holding the
    // executable and not one of its ancestors.
    EXPECT_EQ(exe.find(u'\\', f.size()), u16string::npos);
    EXPECT_FALSE(GetModuleFolder(folder, f.size()));
    EXPECT_TRUE(GetModuleFolder(folder, f.size() + 1));
}

// A valid pointer comes back unchanged, so the check can wrap an expression in place. A null one
// throws with the given code and text.
TEST(PathMiscTest, ThrowIMExceptionIfNull) {
    int value = 1;
    EXPECT_EQ(ThrowIMExceptionIfNull(&value, -3), &value);
    try {
        ThrowIMExceptionIfNull(static_cast<int*>(nullptr), -3, u"what");
        ADD_FAILURE() << "nothing thrown";
    } catch (CException* e) {
        auto* im = dynamic_cast<CIMExceptionEx*>(e);
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(im->Code(), -3);
        EXPECT_EQ(u16string(im->Text1()), u"what");
        e->Delete();
    }
}

}  // namespace
