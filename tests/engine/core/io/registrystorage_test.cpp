/*
 * Tests the registry wrapper against a store in a temporary folder: the fixture points
 * WIN32_REGISTRY_DIR there, reloads the registry and creates HKEY_CURRENT_USER\Test as the key
 * most tests work on. SetRaw and RawSize go around the wrapper with direct registry calls, to
 * plant odd values and to see the stored sizes. The last test checks persistence, first by
 * reloading the store in this process and then through a helper program that shares the store by
 * way of the inherited environment.
 */
#include "engine/core/io/RegistryStorage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. RunChild hands it to posix_spawn, so
// the child sees the same WIN32_REGISTRY_DIR.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every test works in its own store folder.
class RegistryStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("WIN32_REGISTRY_DIR", dir_.c_str(), 1);
        // Has to follow the change of the variable and precede the first open, so that the keys
        // below come from this test's folder.
        win32::testing::ReloadRegistry();
        // The trailing backslash is required: Open refuses a root name without one.
        ASSERT_TRUE(root_.Open(u"HKEY_CURRENT_USER\\", KEY_ALL_ACCESS));
        ASSERT_TRUE(root_.CreateSubKey(u"Test", key_));
    }
    void TearDown() override {
        // The keys are let go before the reload. The temporary folder still exists at this point,
        // because members are destroyed only after TearDown.
        key_.Reset();
        root_.Close();
        win32::testing::ReloadRegistry();
    }

    // Raw value through the registry itself.
    void SetRaw(LPCWSTR name, DWORD type, const void* data, DWORD size) {
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Test", 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
        // The size is in bytes and is stored as given, so the caller decides whether a terminator
        // belongs to the value.
        ASSERT_EQ(RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(h);
    }
    DWORD RawSize(LPCWSTR name) {
        HKEY h = nullptr;
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Test", 0, KEY_READ, &h), ERROR_SUCCESS);
        // Without a data buffer the query reports just the type and the size in bytes.
        EXPECT_EQ(RegQueryValueExW(h, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        RegCloseKey(h);
        return size;
    }

    // Must be declared before dir_, which is initialised from it. Members are destroyed in reverse
    // order, so the folder also outlasts the keys.
    testsupport::TempDir scratch_{"regstorage"};
    const std::string dir_ = scratch_.Path();
    CRegistryStorage root_{false};
    CMyUnkPtr<CRegistryStorage> key_;
};

// Enumeration delivers one name per call. Each is copied into a string, so it stays valid after
// the callback returns.
class Names : public CRegistryNameReceiver {
public:
    void OnName(LPCWSTR name) override { names.emplace_back(name); }
    std::vector<std::u16string> names;
};

TEST_F(RegistryStorageTest, OpenSplitsThePathAtTheRootName) {
    CRegKey made;
    ASSERT_EQ(made.Create(HKEY_LOCAL_MACHINE, u"Soft\\Inner"), ERROR_SUCCESS);
    struct Case {
        const char* name;
        LPCWSTR path;
        bool opens;
    };
    const Case cases[] = {
        {"LowerCaseRoot", u"hkey_local_machine\\Soft", true},
        {"NestedPath", u"HKEY_LOCAL_MACHINE\\Soft\\Inner", true},
        {"RootItselfWithBackslash", u"HKEY_USERS\\", true},
        {"RootAloneHasNoBackslash", u"HKEY_LOCAL_MACHINE", false},
        {"UnknownRoot", u"HKEY_NOWHERE\\Soft", false},
        {"OtherRootDoesNotHaveIt", u"HKEY_CURRENT_CONFIG\\Soft", false},
        {"MissingKey", u"HKEY_LOCAL_MACHINE\\Absent", false},
        {"Null", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegistryStorage s(false);
        // Starting with an open key shows that a failed Open does not keep the previous one:
        // IsOpen must be false afterwards.
        ASSERT_TRUE(s.Open(u"HKEY_LOCAL_MACHINE\\Soft", KEY_READ));  // a key held before
        EXPECT_EQ(s.Open(c.path, KEY_READ), c.opens);
        EXPECT_EQ(s.IsOpen(), c.opens);
    }
    CRegistryStorage closed(false);
    DWORD d = 0;
    Names n;
    CMyUnkPtr<CRegistryStorage> sub;
    EXPECT_FALSE(closed.SetDWord(u"x", 1));
    EXPECT_FALSE(closed.GetDWord(u"x", &d));
    EXPECT_FALSE(closed.EnumValues(n));
    EXPECT_FALSE(closed.CreateSubKey(u"x", sub));
}

TEST_F(RegistryStorageTest, TypedValuesCheckTypeAndSize) {
    CRegistryStorage& k = *key_;
    ASSERT_TRUE(k.SetString(u"s", u"text"));
    ASSERT_TRUE(k.SetString(u"empty", u""));
    // Stored text includes its terminator at 2 bytes per unit: empty text takes 2 bytes, and
    // "text" takes 5 units or 10 bytes.
    EXPECT_EQ(RawSize(u"empty"), 2u);
    EXPECT_EQ(RawSize(u"s"), 10u);
    ASSERT_TRUE(k.SetDWord(u"d", 0xDEADBEEFu));
    ASSERT_TRUE(k.SetInt(u"i", -5));
    const BYTE four[4] = {1, 2, 3, 4};
    ASSERT_TRUE(k.SetBinary(u"b4", four, 4));
    // The literal adds its own terminator after the written one, so 5 units are stored and the
    // list ends with the double null that REG_MULTI_SZ calls for.
    const char16_t multi[] = u"a\0b\0";
    SetRaw(u"multi", REG_MULTI_SZ, multi, sizeof multi);
    const char16_t expand[] = u"%HOME%";
    SetRaw(u"expand", REG_EXPAND_SZ, expand, sizeof expand);
    SetRaw(u"bare", REG_SZ, u"abc", 6);  // stored without its terminator
    SetRaw(u"odd", REG_SZ, "abc", 3);

    struct StringCase {
        const char* name;
        LPCWSTR value;
        // Buffer size passed in, counted in UTF-16 units and not in bytes.
        DWORD capacity;
        bool ok;
        // Size expected after the call. On success it is the number of units stored, so a
        // terminator that GetString had to add is not counted: the bare "abc" reports 3. In the
        // failing cases it equals the capacity passed in.
        DWORD units;
        std::u16string text;
    };
    // The bare value needs room for an added terminator: its 3 units would fit a capacity of 3,
    // but the call fails because a fourth is required.
    const StringCase strings[] = {
        {"Sz", u"s", 16, true, 5, u"text"},
        {"EmptyText", u"empty", 16, true, 1, u""},
        {"MultiSz", u"multi", 16, true, 5, u"a"},
        {"ExpandSzIsNotExpanded", u"expand", 16, true, 7, u"%HOME%"},
        {"BareTextIsTerminated", u"bare", 16, true, 3, u"abc"},
        {"BareTextWithoutRoomFails", u"bare", 3, false, 3, u""},
        {"DWordIsNoText", u"d", 16, false, 16, u""},
        {"OddByteCount", u"odd", 16, false, 16, u""},
        {"TooSmall", u"s", 2, false, 2, u""},
        {"Missing", u"none", 16, false, 16, u""},
    };
    for (const StringCase& c : strings) {
        SCOPED_TRACE(c.name);
        WCHAR buffer[16];
        // Fills the buffer with non-zero units, so the terminator that ends the comparison below
        // must come from GetString.
        std::memset(buffer, 0x55, sizeof buffer);
        DWORD size = c.capacity;
        EXPECT_EQ(k.GetString(c.value, buffer, &size), c.ok);
        EXPECT_EQ(size, c.units);
        if (c.ok) {
            // The comparison stops at the first terminator, which is why the multi-string value
            // shows only "a" although 5 units were returned.
            EXPECT_EQ(std::u16string(buffer), c.text);
        }
    }

    DWORD d = 0;
    LONG i = 0;
    EXPECT_TRUE(k.GetDWord(u"d", &d));
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_TRUE(k.GetInt(u"i", &i));
    EXPECT_EQ(i, -5);
    EXPECT_FALSE(k.GetDWord(u"b4", &d));  // binary of 4 bytes is no DWORD
    EXPECT_FALSE(k.GetDWord(u"s", &d));

    BYTE out[8] = {};
    DWORD size = sizeof out;
    EXPECT_TRUE(k.GetBinary(u"b4", out, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(out, four, 4), 0);
    size = 2;
    EXPECT_FALSE(k.GetBinary(u"b4", out, &size));
    EXPECT_EQ(size, 4u);  // what the registry reports, also on failure
    size = sizeof out;
    // Four bytes would fit, so it is the type that makes this fail. The stored size is still
    // reported, whereas the failing GetString cases leave the size alone.
    EXPECT_FALSE(k.GetBinary(u"d", out, &size));
    EXPECT_EQ(size, 4u);

    EXPECT_TRUE(k.DeleteValue(u"s"));
    EXPECT_FALSE(k.DeleteValue(u"s"));
}

// A name of 2000 characters is far beyond a MAX_PATH buffer, so enumeration has to cope with
// lengths that it cannot assume in advance.
TEST_F(RegistryStorageTest, EnumerationDeliversEveryNameAtAnyLength) {
    const std::u16string longName(2000, u'n');
    ASSERT_TRUE(key_->SetDWord(u"first", 1));
    ASSERT_TRUE(key_->SetDWord(longName.c_str(), 2));
    CMyUnkPtr<CRegistryStorage> a, b;
    ASSERT_TRUE(key_->CreateSubKey(u"A", a));
    ASSERT_TRUE(key_->CreateSubKey(u"B", b));

    Names values, subkeys;
    EXPECT_TRUE(key_->EnumValues(values));
    // The vectors are compared in order, so the sequence of delivery is part of what is expected.
    EXPECT_EQ(values.names, (std::vector<std::u16string>{u"first", longName}));
    EXPECT_TRUE(key_->EnumSubKeys(subkeys));
    EXPECT_EQ(subkeys.names, (std::vector<std::u16string>{u"A", u"B"}));
    Names none;
    // True means that the enumeration ran without failure, not that it found something: an empty
    // key succeeds without a single callback.
    EXPECT_TRUE(a->EnumValues(none));
    EXPECT_TRUE(none.names.empty());
}

TEST_F(RegistryStorageTest, SubkeysAreCreatedOpenedAndDeleted) {
    CMyUnkPtr<CRegistryStorage> sub, nested, again;
    DWORD disposition = 0;
    ASSERT_TRUE(key_->CreateSubKey(u"Sub", sub, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   &disposition));
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // One call creates both levels, and nested then refers to the deepest key.
    ASSERT_TRUE(sub->CreateSubKey(u"Nested\\Deeper", nested));
    ASSERT_TRUE(nested->SetString(u"v", u"deep"));
    ASSERT_TRUE(key_->CreateSubKey(u"Sub", again, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // Starts out on the same object as again, so the check below can tell whether a failed open
    // touched the target pointer.
    CMyUnkPtr<CRegistryStorage> kept = again;
    EXPECT_FALSE(key_->OpenSubKey(u"Absent", kept));
    EXPECT_EQ(kept.Object(), again.Object());  // unchanged on failure
    ASSERT_TRUE(key_->OpenSubKey(u"Sub\\Nested", kept, KEY_READ));
    Names names;
    EXPECT_TRUE(kept->EnumSubKeys(names));
    EXPECT_EQ(names.names, std::vector<std::u16string>{u"Deeper"});

    EXPECT_FALSE(key_->DeleteSubKey(u"Sub"));  // still has subkeys
    // The tree version takes Nested and Deeper along, and it succeeds while sub, nested, again and
    // kept still hold keys in that tree.
    EXPECT_TRUE(key_->DeleteSubKeyTree(u"Sub"));
    EXPECT_FALSE(key_->OpenSubKey(u"Sub", kept));
    ASSERT_TRUE(key_->CreateSubKey(u"Leaf", sub));
    EXPECT_TRUE(key_->DeleteSubKey(u"Leaf"));
}

// ---- Another process --------------------------------------------------------------------

const std::string kChild = QUILLON_TEST_HELPER_DIR "/registrystorage_child";

// Returns the helper's exit code and puts its standard output in *out. A result of -1 means that
// it could not be started or did not exit normally, and *out is then left as it was.
int RunChild(const std::vector<std::string>& args, std::string* out) {
    // The array only borrows text from kChild and args, which both outlive the spawn call. The
    // closing null marks the end of the list.
    std::vector<char*> argv{const_cast<char*>(kChild.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write end of the pipe becomes standard output, and the read end is closed
    // because only the parent uses it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, kChild.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    char buf[256];
    // The loop ends when no write end is open any more, which is why the parent has closed its own
    // by now. Reading before waitpid keeps a child with much output from blocking on a full pipe.
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    *out = text;
    return WEXITSTATUS(status);
}

TEST_F(RegistryStorageTest, ValuesSurviveARestart) {
    ASSERT_TRUE(key_->SetString(u"kept", u"gr\u00FC\u00DFe"));
    ASSERT_TRUE(key_->SetDWord(u"n", 42));
    key_.Reset();
    root_.Close();
    // The store read afresh, as a new process reads it.
    win32::testing::ReloadRegistry();
    CRegistryStorage again(false);
    ASSERT_TRUE(again.Open(u"HKEY_CURRENT_USER\\Test", KEY_READ));
    WCHAR buffer[32];
    DWORD size = 32;
    ASSERT_TRUE(again.GetString(u"kept", buffer, &size));
    EXPECT_EQ(std::u16string(buffer), u"gr\u00FC\u00DFe");
    DWORD n = 0;
    EXPECT_TRUE(again.GetDWord(u"n", &n));
    EXPECT_EQ(n, 42u);

    // The skip covers only the part that needs a second process. The reload checks above have
    // already run.
    if (!fs::exists(kChild)) GTEST_SKIP() << "helper not built: " << kChild;
    std::string out;
    ASSERT_EQ(RunChild({"get", "HKEY_CURRENT_USER\\Test", "kept"}, &out), 0);
    // The helper's output is compared as UTF-8. The literal is split so that the final e is not
    // taken as another digit of the hex escape.
    EXPECT_EQ(out, "gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_EQ(RunChild({"set", "HKEY_CURRENT_USER\\Test\\Child", "from", "the child"}, &out), 0);
    // The child made this key after the last reload here, so opening it shows that another
    // process's changes are picked up without one.
    CRegistryStorage child(false);
    ASSERT_TRUE(child.Open(u"HKEY_CURRENT_USER\\Test\\Child", KEY_READ));
    size = 32;
    ASSERT_TRUE(child.GetString(u"from", buffer, &size));
    EXPECT_EQ(std::u16string(buffer), u"the child");
    // The helper reports an absent value with exit code 3, which stays distinct from the -1 of a
    // failed launch.
    EXPECT_EQ(RunChild({"get", "HKEY_CURRENT_USER\\Test", "absent"}, &out), 3);
}

}  // namespace
