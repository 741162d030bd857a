/*
 * Checks the module registry behind LoadString, GetModuleHandle, LoadLibrary, GetModuleFileName
 * and GetProcAddress. Modules exist because a test registers them by name, and strings and
 * procedures are then attached to the returned handle. Most tests share the module that
 * TestModule() sets up on first use; the registry lasts for the whole process, so tests that
 * replace or race on data use module names of their own.
 */
#include "platform/win32/module.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/paths.h"

namespace {

const char16_t kHello[] = u"Hello";

HMODULE TestModule() {
    // The static initializer runs once, so the table is registered a single time however many
    // tests call this. The entries cover an ordinary text, an empty one, one of 300 units and one
    // outside ASCII.
    static const HMODULE module = [] {
        HMODULE m = win32::RegisterModule(u"ModuleTestLib");
        static const std::u16string longText(300, u'x');
        const win32::StringEntry entries[] = {{1, kHello}, {2, u""}, {3, longText.c_str()}, {4, u"caf\u00e9"}};
        EXPECT_TRUE(win32::RegisterStringTable(m, entries, std::size(entries)));
        return m;
    }();
    return module;
}

TEST(LoadString, CopiesAtMostSizeMinusOneUnits) {
    struct Case {
        int size;
        const char16_t* text;
        int result;
    } cases[] = {
        {6, u"Hello", 5},
        {100, u"Hello", 5},
        {5, u"Hell", 4},
        {2, u"H", 1},
        {1, u"", 0},
    };
    for (const auto& c : cases) {
        WCHAR buffer[128];
        // The marker fill makes a write past c.size visible. The largest size is 100, so
        // buffer[c.size] stays inside the 128 units.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(LoadStringW(TestModule(), 1, buffer, c.size), c.result) << c.size;
        EXPECT_EQ(std::u16string(buffer), c.text);
        EXPECT_EQ(buffer[c.size], u'#');  // nothing written past the buffer
    }
    WCHAR big[400];
    EXPECT_EQ(LoadStringW(TestModule(), 3, big, 400), 300);
    EXPECT_EQ(std::u16string(big), std::u16string(300, u'x'));
}

// With size 0 the buffer argument is taken as the address of a pointer, which receives the
// registry's own text; the result is its length. The test reads the text by that length and so
// does not rely on a terminator.
TEST(LoadString, SizeZeroGivesTheResourceItself) {
    const WCHAR* text = nullptr;
    EXPECT_EQ(LoadStringW(TestModule(), 1, reinterpret_cast<LPWSTR>(&text), 0), 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 5), u"Hello");
    EXPECT_NE(text, kHello);  // the registry keeps its own copy
    // Registered again: the new text is served, the old pointer stays valid.
    const win32::StringEntry again[] = {{1, u"Bye"}};
    HMODULE scratch = win32::RegisterModule(u"ModuleTestReplace");
    const win32::StringEntry first[] = {{1, u"First"}};
    ASSERT_TRUE(win32::RegisterStringTable(scratch, first, 1));
    const WCHAR* old = nullptr;
    EXPECT_EQ(LoadStringW(scratch, 1, reinterpret_cast<LPWSTR>(&old), 0), 5);
    ASSERT_TRUE(win32::RegisterStringTable(scratch, again, 1));
    WCHAR buffer[16];
    EXPECT_EQ(LoadStringW(scratch, 1, buffer, 16), 3);
    EXPECT_EQ(std::u16string(buffer), u"Bye");
    // Replacing string 1 must not free or change the text handed out earlier, because callers may
    // keep such pointers.
    EXPECT_EQ(std::u16string(old, 5), u"First");
}

TEST(LoadString, MissingStringsAndModules) {
    WCHAR buffer[8] = u"junk";
    SetLastError(0);
    EXPECT_EQ(LoadStringW(TestModule(), 99, buffer, 8), 0);
    // A failed lookup empties the buffer, so the old "junk" cannot be taken for a result.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    // Zero is also the length of an empty string, so the result alone does not tell an empty
    // string from a missing one.
    EXPECT_EQ(LoadStringW(TestModule(), 2, buffer, 8), 0);  // an empty string
    int local;
    // The address of a local is a non-null handle that was never registered; it must be refused by
    // lookup.
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(&local), 1, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadStringW(TestModule(), 1, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LoadString, NarrowForm) {
    char buffer[16];
    EXPECT_EQ(LoadStringA(TestModule(), 1, buffer, 16), 5);
    EXPECT_STREQ(buffer, "Hello");
    EXPECT_EQ(LoadStringA(TestModule(), 1, buffer, 3), 2);
    EXPECT_STREQ(buffer, "He");
    EXPECT_EQ(LoadStringA(TestModule(), 99, buffer, 16), 0);
    EXPECT_STREQ(buffer, "");
    // Unlike the wide form, the narrow form hands out no pointer for size 0.
    EXPECT_EQ(LoadStringA(TestModule(), 1, buffer, 0), 0);
}

TEST(LoadString, ExecutableTable) {
    const win32::StringEntry entries[] = {{7001, u"from the executable"}};
    ASSERT_TRUE(win32::RegisterStringTable(GetModuleHandleW(nullptr), entries, 1));
    WCHAR buffer[32];
    // A null module stands for the executable, the same one GetModuleHandleW(nullptr) returns
    // above.
    EXPECT_EQ(LoadStringW(nullptr, 7001, buffer, 32), 19);
    EXPECT_EQ(std::u16string(buffer), u"from the executable");
}

TEST(Modules, NamesMatchIgnoringCaseFolderAndDll) {
    const HMODULE m = TestModule();
    // The folder goes with either separator, then a .dll ending in any case, and the rest is
    // compared without case.
    for (const char16_t* name : {u"ModuleTestLib", u"moduletestlib.DLL", u"C:\\bin\\ModuleTestLib.dll", u"/x/MODULETESTLIB"}) {
        EXPECT_EQ(GetModuleHandleW(name), m) << win32::HostPath(name);
        EXPECT_EQ(LoadLibraryW(name), m);
    }
    EXPECT_EQ(GetModuleHandleA("moduletestlib"), m);
    EXPECT_EQ(LoadLibraryA("ModuleTestLib.dll"), m);
    EXPECT_EQ(win32::RegisterModule(u"MODULETESTLIB.dll"), m);  // registering again
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandleW(u"ModuleTestLib"), m);  // never unloaded
    // A mere prefix does not match, and .so is not dropped the way .dll is.
    for (const char16_t* name : {u"ModuleTest", u"ModuleTestLib.so", u"", u"NoSuchLibrary"}) {
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleW(name), nullptr) << win32::HostPath(name);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
    }
    EXPECT_EQ(win32::RegisterModule(u""), nullptr);
    EXPECT_EQ(win32::RegisterModule(nullptr), nullptr);
}

TEST(Modules, LibrariesAreNeverLoadedFromDisk) {
    // A real shared library on disk is still unknown.
    for (const char* lib : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libc.so.6"}) {
        // Where neither path exists, the loop checks nothing and just the handle checks below
        // count.
        if (!std::filesystem::exists(lib)) continue;
        const std::u16string name = win32::FromHostPath(lib);
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    int local;
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Modules, FileNames) {
    // The expected name comes from the system's own link to the running program, turned into the
    // backslash form.
    const std::u16string exe = win32::FromHostPath(std::filesystem::read_symlink("/proc/self/exe").string());
    WCHAR buffer[4096];
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 4096), exe.size());
    EXPECT_EQ(std::u16string(buffer), exe);
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, 4096), exe.size());
    // Cut to the buffer, terminated, with the size as result.
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Size 5 leaves room for four units and the terminator, yet the result is 5, which is how a
    // caller notices the cut.
    EXPECT_EQ(std::u16string(buffer), exe.substr(0, 4));
    // A registered module reports the 13 units of its registered name, without a folder or .dll.
    EXPECT_EQ(GetModuleFileNameW(TestModule(), buffer, 4096), 13u);
    EXPECT_EQ(std::u16string(buffer), u"ModuleTestLib");
    char narrow[4096];
    EXPECT_EQ(GetModuleFileNameA(TestModule(), narrow, 4096), 13u);
    EXPECT_STREQ(narrow, "ModuleTestLib");
    EXPECT_EQ(GetModuleFileNameA(TestModule(), narrow, 4), 4u);
    EXPECT_STREQ(narrow, "Mod");
    int local;
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&local), buffer, 4096), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

INT_PTR Answer() { return 42; }

TEST(Modules, ProceduresRegisteredWithTheModule) {
    ASSERT_TRUE(win32::RegisterProcedure(TestModule(), "Answer", &Answer));
    FARPROC fn = GetProcAddress(TestModule(), "Answer");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(GetProcAddress(TestModule(), "answer"), nullptr);  // exact names
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // A small integer cast to a pointer is the Win32 way to ask by ordinal. It must be recognised
    // before it is read as a string.
    EXPECT_EQ(GetProcAddress(TestModule(), reinterpret_cast<LPCSTR>(1)), nullptr);  // ordinal
    EXPECT_EQ(GetProcAddress(nullptr, "Answer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(win32::RegisterProcedure(TestModule(), "", &Answer));
    EXPECT_FALSE(win32::RegisterProcedure(TestModule(), "X", nullptr));
}

TEST(Modules, ConcurrentRegistrationGivesOneModule) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so that they write to separate elements without a lock and
    // without the vector moving.
    std::vector<HMODULE> got(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            got[t] = win32::RegisterModule(u"RacingModule");
            const win32::StringEntry e[] = {{static_cast<UINT>(100 + t), u"s"}};
            win32::RegisterStringTable(got[t], e, 1);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(std::set<HMODULE>(got.begin(), got.end()).size(), 1u);
    WCHAR buffer[4];
    // Eight threads added one string apiece under ids 100 to 107. Finding them all shows that a
    // later table adds to the module's strings instead of replacing the whole set.
    for (UINT id = 100; id < 108; ++id) EXPECT_EQ(LoadStringW(got[0], id, buffer, 4), 1);
}

}  // namespace
