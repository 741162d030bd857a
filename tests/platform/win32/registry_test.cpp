/*
 * Checks the Win32 registry calls over a store file, registry.dat, in a folder named by
 * WIN32_REGISTRY_DIR. The fixture points that variable at a temporary folder and reloads the
 * registry; small helpers then create keys, set values and read them back. Further tests build
 * store files byte by byte to check the format and the refusal of damaged ones, and start a helper
 * program to check sharing, locking and a crash between processes. The last group checks the
 * environment variable calls, which do not use the store.
 */
#include "platform/win32/crt.h"
#include "platform/win32/registry.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. Passing it to posix_spawn hands the child
// WIN32_REGISTRY_DIR, so parent and child work on the same store.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// ---- Small helpers ----------------------------------------------------------------

std::vector<BYTE> Utf16Bytes(std::u16string_view s, bool withTerminator = true) {
    std::vector<BYTE> out;
    for (char16_t u : s) {
        // Low byte first, the order in which the registry keeps text: u"ab" gives 61 00 62 00,
        // then 00 00 if the terminator is wanted.
        out.push_back(static_cast<BYTE>(u));
        out.push_back(static_cast<BYTE>(u >> 8));
    }
    if (withTerminator) out.insert(out.end(), {0, 0});
    return out;
}

// Owns an HKEY for the duration of a test.
struct Key {
    HKEY h = nullptr;
    Key() = default;
    // A copy would close the same handle a second time.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        // A test that closes the handle itself sets h to null first, so that it is not closed
        // again here.
        if (h) RegCloseKey(h);
    }
    operator HKEY() const { return h; }
    // Gives the calls a place to store a handle. A handle already held is overwritten without
    // being closed.
    HKEY* out() { return &h; }
};

// Returns the error code instead of asserting, so tests can use it for refused creations too. By
// default the key is persistent and opened with full access.
LONG Create(Key& k, HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS,
            DWORD options = REG_OPTION_NON_VOLATILE, DWORD* disposition = nullptr) {
    return RegCreateKeyExW(parent, path, 0, nullptr, options, sam, nullptr, k.out(), disposition);
}

LONG SetBytes(HKEY h, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(h, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// Stores the terminator as part of the data, so a text of n units takes 2n + 2 bytes.
LONG SetText(HKEY h, const char16_t* name, std::u16string_view text) {
    return SetBytes(h, name, REG_SZ, Utf16Bytes(text));
}

// The value's bytes, or nothing with the error in *rc.
std::vector<BYTE> GetBytes(HKEY h, const char16_t* name, DWORD* type = nullptr, LONG* rc = nullptr) {
    DWORD size = 0, t = 0;
    // The first call passes no buffer and asks for type and size; the second fetches the data into
    // a buffer of that size. If the first fails, size may be of no use, and the second is skipped.
    LONG r = RegQueryValueExW(h, name, nullptr, &t, nullptr, &size);
    std::vector<BYTE> data(size);
    if (r == ERROR_SUCCESS) r = RegQueryValueExW(h, name, nullptr, &t, data.data(), &size);
    if (rc) *rc = r;
    if (type) *type = t;
    if (r != ERROR_SUCCESS) return {};
    // The second call writes back the size it delivered, so the result is cut to that.
    data.resize(size);
    return data;
}

// Joins byte pairs back into units and drops one terminator if there is one. A missing value also
// gives an empty text, so tests that must tell the two apart look at the error code.
std::u16string GetText(HKEY h, const char16_t* name) {
    std::vector<BYTE> b = GetBytes(h, name);
    std::u16string s;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) s += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
    if (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

std::vector<std::u16string> SubkeyNames(HKEY h) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR buf[256];
        // The call replaces cch with the length of the name, so the capacity is set again for
        // every index. 256 units hold the longest key name, 255, and its terminator.
        DWORD cch = 256;
        LONG rc = RegEnumKeyExW(h, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // An error other than the end of the list is reported as a test failure and ends the loop,
        // which would otherwise go on without end.
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(buf, cch);
    }
    return names;
}

std::vector<std::u16string> ValueNames(HKEY h) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        WCHAR buf[512];
        // Names of 512 units or more do not fit and would count as a failure here; the test for
        // long value names therefore runs its own growing loop.
        DWORD cch = 512;
        LONG rc = RegEnumValueW(h, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(buf, cch);
    }
    return names;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every test works in its own store folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("WIN32_REGISTRY_DIR", dir_.c_str(), 1);
        // The variable is set first, because the reload is what makes the registry take up the new
        // folder.
        win32::testing::ReloadRegistry();
        // Ends the test before it can write anything if the registry is not using the temporary
        // folder.
        ASSERT_EQ(win32::testing::RegistryDirectory(), dir_);
    }
    void TearDown() override {
        // Drops the cached keys of this test, volatile ones included, before another test starts.
        win32::testing::ReloadRegistry();
    }
    std::string StoreFile() const { return dir_ + "/registry.dat"; }

    // Must stay declared before dir_: members are initialized in order of declaration, and dir_
    // takes its text from this one.
    testsupport::TempDir scratch_{"regtest"};
    const std::string dir_ = scratch_.Path();
};

// ---- Values -------------------------------------------------------------------------

TEST_F(RegistryTest, ValuesKeepTypeAndBytesThroughTheSizeProtocol) {
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // More than 65535 bytes, so a size kept in 16 bits would show. The repeating pattern makes
    // shifted or swapped data differ.
    std::vector<BYTE> big(70000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
    const std::vector<Case> cases = {
        {u"none", REG_NONE, {}},
        {u"sz", REG_SZ, Utf16Bytes(u"Grüße")},
        {u"empty sz", REG_SZ, Utf16Bytes(u"")},
        {u"sz unterminated", REG_SZ, Utf16Bytes(u"ab", false)},
        {u"expand", REG_EXPAND_SZ, Utf16Bytes(u"%HOME%\\x")},
        {u"binary", REG_BINARY, {0, 1, 0xFF, 0x80}},
        {u"big binary", REG_BINARY, big},
        {u"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"multi", REG_MULTI_SZ, Utf16Bytes(std::u16string_view(u"a\0bc\0", 5))},
        {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"odd type", 0x12345, {9}},
    };
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Software\\Values"), ERROR_SUCCESS);
    for (const Case& c : cases) ASSERT_EQ(SetBytes(k, c.name, c.type, c.data), ERROR_SUCCESS) << (int)c.type;

    // Goes through the ways a caller may ask: type alone, size alone, a buffer one byte short, and
    // a buffer with room to spare.
    auto check = [&](const Case& c) {
        SCOPED_TRACE(static_cast<int>(c.type));
        const DWORD n = static_cast<DWORD>(c.data.size());
        DWORD type = 0xFFFF, size = 0;
        ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, n);
        if (n > 0) {
            std::vector<BYTE> small(n, 0xCC);  // one byte more than it says
            size = n - 1;
            // With too little room the call reports the full size and leaves the buffer untouched,
            // instead of delivering a part.
            EXPECT_EQ(RegQueryValueExW(k, c.name, nullptr, nullptr, small.data(), &size), ERROR_MORE_DATA);
            EXPECT_EQ(size, n);
            EXPECT_EQ(small, std::vector<BYTE>(n, 0xCC));
        }
        // The ten extra bytes keep the buffer non-empty for the value without data and show
        // whether the call writes past the value's end.
        std::vector<BYTE> buf(n + 10, 0xCC);
        size = n + 10;
        ASSERT_EQ(RegQueryValueExW(k, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, n);
        EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + n), c.data);
        EXPECT_EQ(buf[n], 0xCC);
    };
    for (const Case& c : cases) check(c);
    // The same after reading everything back from the file.
    win32::testing::ReloadRegistry();
    // k was opened before the reload and still works, so a handle has to find its key again in the
    // newly read store.
    for (const Case& c : cases) check(c);

    // Replacing keeps the new type and size.
    ASSERT_EQ(SetBytes(k, u"dword", REG_BINARY, {1, 2}), ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(GetBytes(k, u"dword", &type), (std::vector<BYTE>{1, 2}));
    EXPECT_EQ(type, REG_BINARY);
    // A size of 3 without data is a contradiction and must be refused before anything is read.
    EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_BINARY, nullptr, 3), ERROR_INVALID_PARAMETER);
    DWORD cb = 0;
    BYTE b[1];
    // A buffer without a size variable is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExW(k, u"sz", nullptr, nullptr, b, nullptr), ERROR_INVALID_PARAMETER);
    // The argument after the name is reserved and must be null.
    EXPECT_EQ(RegQueryValueExW(k, u"sz", &cb, nullptr, nullptr, &cb), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DefaultValueHasANullOrEmptyName) {
    Key k;
    ASSERT_EQ(Create(k, HKEY_CLASSES_ROOT, u".lyr"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, nullptr, u"Layer.Document"), ERROR_SUCCESS);
    // Written under a null name and read under an empty one, then the other way round: both mean
    // the key's default value.
    EXPECT_EQ(GetText(k, u""), u"Layer.Document");
    ASSERT_EQ(SetText(k, u"", u"other"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(k, nullptr), u"other");
    // Two writes left one value, and it is listed with an empty name.
    EXPECT_EQ(ValueNames(k), std::vector<std::u16string>{u""});
    EXPECT_EQ(RegDeleteValueW(k, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(k, u"", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    Key k;
    k.h = reinterpret_cast<HKEY>(1);  // must be cleared on failure
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
    // Were the 1 still there, the Key destructor would pass it to RegCloseKey.
    EXPECT_EQ(k.h, nullptr);
    ASSERT_EQ(Create(k, HKEY_LOCAL_MACHINE, u"SOFTWARE\\Here"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    // Deleting something absent is reported as an error, not taken as done.
    EXPECT_EQ(RegDeleteValueW(k, u"v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(k, u"sub"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nowhere\\Deeper"), ERROR_FILE_NOT_FOUND);
    // The roots are independent.
    Key other;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Here", 0, KEY_READ, other.out()), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase) {
    Key a, b, c;
    DWORD disp = 0;
    ASSERT_EQ(Create(a, HKEY_CURRENT_USER, u"Software\\MyApp\\Äpfel", KEY_ALL_ACCESS, 0, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    ASSERT_EQ(Create(b, HKEY_CURRENT_USER, u"SOFTWARE\\myapp\\äPFEL", KEY_ALL_ACCESS, 0, &disp), ERROR_SUCCESS);
    // a and b now refer to one key, found although Ä and ä differ in case, so case is folded
    // beyond ASCII.
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(SetText(a, u"Width", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(a, u"Height", u"2"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(b, u"WIDTH", u"3"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(a, u"width"), u"3");
    // The write under WIDTH changed the value but kept the first spelling and the place in the
    // list.
    EXPECT_EQ(ValueNames(a), (std::vector<std::u16string>{u"Width", u"Height"}));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software", 0, KEY_READ, c.out()), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(c), std::vector<std::u16string>{u"MyApp"});
}

TEST_F(RegistryTest, EnumerationOrderAndNameBuffers) {
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Enum"), ERROR_SUCCESS);
    for (const char16_t* name : {u"b", u"C", u"a", u"_x", u"B2"}) {
        Key sub;
        ASSERT_EQ(Create(sub, k, name), ERROR_SUCCESS);
    }
    // Ordered by upper-cased names: '_' (0x5F) sorts after the letters.
    EXPECT_EQ(SubkeyNames(k), (std::vector<std::u16string>{u"a", u"b", u"B2", u"C", u"_x"}));

    for (const char16_t* name : {u"z", u"y", u"x"}) ASSERT_EQ(SetText(k, name, name), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, u"z", u"again"), ERROR_SUCCESS);
    // Values are listed in the order they were first set, unlike subkeys. Setting z again does not
    // move it to the end.
    EXPECT_EQ(ValueNames(k), (std::vector<std::u16string>{u"z", u"y", u"x"}));
    ASSERT_EQ(RegDeleteValueW(k, u"y"), ERROR_SUCCESS);
    // Deleting y closes the gap, so x moves from index 2 to index 1.
    EXPECT_EQ(ValueNames(k), (std::vector<std::u16string>{u"z", u"x"}));

    // Name buffers count units with the terminator.
    WCHAR buf[8];
    DWORD cch = 2;  // "B2" needs 3
    EXPECT_EQ(RegEnumKeyExW(k, 2, buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // On ERROR_MORE_DATA the count is the room needed with the terminator, 3 for "B2", so the same
    // variable serves for the next call. On success it is 2, without the terminator.
    EXPECT_EQ(cch, 3u);
    EXPECT_EQ(RegEnumKeyExW(k, 2, buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(cch, 2u);
    EXPECT_EQ(std::u16string(buf), u"B2");
    EXPECT_EQ(RegEnumKeyW(k, 5, buf, 8), ERROR_NO_MORE_ITEMS);
    cch = 8;
    DWORD type = 0, cb = 3;
    BYTE data[16];
    // Here the name fits but the data does not. The size needed is (5 + 1) * 2 = 12 bytes.
    EXPECT_EQ(RegEnumValueW(k, 0, buf, &cch, nullptr, &type, data, &cb), ERROR_MORE_DATA);
    EXPECT_EQ(cb, 12u);  // "again" + terminator
    cch = 8;
    cb = sizeof data;
    EXPECT_EQ(RegEnumValueW(k, 0, buf, &cch, nullptr, &type, data, &cb), ERROR_SUCCESS);
    EXPECT_EQ(cb, 12u);
    EXPECT_EQ(type, REG_SZ);
    cch = 8;
    EXPECT_EQ(RegEnumValueW(k, 2, buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD subkeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 5u);
    // Name lengths are given in units without a terminator, 2 for "B2", while the longest data is
    // given in bytes with it, 12 for "again".
    EXPECT_EQ(maxSub, 2u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 1u);
    EXPECT_EQ(maxData, 12u);
}

TEST_F(RegistryTest, LongValueNameIsDeliveredToAGrowingBuffer) {
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Long"), ERROR_SUCCESS);
    const std::u16string longName(2000, u'n');
    ASSERT_EQ(SetText(k, longName.c_str(), u"v"), ERROR_SUCCESS);
    // Grow by 512 units from 1024 while the name does not fit.
    std::vector<WCHAR> buf(1024);
    LONG rc;
    DWORD cch;
    int asks = 0;
    for (;;) {
        // Reset on every pass, because a refused call may have changed it.
        cch = static_cast<DWORD>(buf.size());
        ++asks;
        rc = RegEnumValueW(k, 0, buf.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_MORE_DATA) break;
        buf.resize(buf.size() + 512);
    }
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // The name needs 2001 units with its terminator: 1024 and 1536 are too few, 2048 is enough, so
    // the third call succeeds.
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(std::u16string(buf.data(), cch), longName);
}

TEST_F(RegistryTest, NameLimitsAndPathSeparators) {
    Key k, sub, tooLong, same;
    // Leading, doubled and trailing backslashes are ignored; the next line finds the same key as
    // Paths\Inner.
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"\\Paths\\\\Inner\\"), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Paths\\Inner", 0, KEY_READ, same.out()), ERROR_SUCCESS);
    const std::u16string name255(255, u'k'), name256(256, u'k');
    EXPECT_EQ(Create(sub, k, name255.c_str()), ERROR_SUCCESS);
    // The limits are 255 units for a key name and 16383 for a value name; one unit more is refused
    // rather than cut.
    EXPECT_EQ(Create(tooLong, k, name256.c_str()), ERROR_INVALID_PARAMETER);
    const std::u16string value16383(16383, u'v'), value16384(16384, u'v');
    EXPECT_EQ(SetText(k, value16383.c_str(), u""), ERROR_SUCCESS);
    EXPECT_EQ(SetText(k, value16384.c_str(), u""), ERROR_INVALID_PARAMETER);
    // 512 levels below a root, not 513.
    std::u16string deep;
    for (int i = 0; i < 512; ++i) deep += u"d\\";
    Key d, d2;
    EXPECT_EQ(Create(d, HKEY_USERS, deep.c_str()), ERROR_SUCCESS);
    // Depth counts from the root, not from the handle: d is already at level 512, so one short
    // name below it is too deep.
    EXPECT_EQ(Create(d2, d, u"one more"), ERROR_INVALID_PARAMETER);
    win32::testing::ReloadRegistry();
    Key reopened;
    // A tree of the greatest depth that can be created must also be readable from the file.
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, deep.c_str(), 0, KEY_READ, reopened.out()), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeletingAKeyWithSubkeysIsRefused) {
    Key parent, child;
    ASSERT_EQ(Create(parent, HKEY_CURRENT_USER, u"Tree\\Parent"), ERROR_SUCCESS);
    ASSERT_EQ(Create(child, parent, u"Child"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(child, u"v", u"x"), ERROR_SUCCESS);
    // Deleting does not reach down into a tree; Child has to go first.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Tree\\Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(parent, u"CHILD"), ERROR_SUCCESS);  // with its values
    // The open handle outlives its key. Using it gives ERROR_KEY_DELETED, but it can and must
    // still be closed.
    EXPECT_EQ(RegQueryValueExW(child, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(child, u"v", 0, REG_NONE, nullptr, 0), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(child.h), ERROR_SUCCESS);
    child.h = nullptr;
    // An empty subkey name means the key of the handle itself, so this removes Tree\Parent and
    // leaves Tree.
    EXPECT_EQ(RegDeleteKeyW(parent, u""), ERROR_SUCCESS);  // its own key
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::u16string>{u"Tree"});
    // A root cannot be deleted, and a null name is an invalid argument here, not another way to
    // write the empty one.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
    // A re-created key is found by an old handle's path again.
    Key again;
    ASSERT_EQ(Create(again, HKEY_CURRENT_USER, u"Tree\\Parent"), ERROR_SUCCESS);
    // parent was opened before its key was deleted. It works again because a key exists once more
    // at its path.
    EXPECT_EQ(SetText(parent, u"back", u"1"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked) {
    {
        // The inner block closes these handles before the cases start.
        Key setup, sub;
        ASSERT_EQ(Create(setup, HKEY_CURRENT_USER, u"Rights"), ERROR_SUCCESS);
        ASSERT_EQ(SetText(setup, u"v", u"1"), ERROR_SUCCESS);
        ASSERT_EQ(Create(sub, setup, u"Existing"), ERROR_SUCCESS);
    }
    enum Op { Query, EnumValue, Info, EnumKey, Set, DeleteValue, CreateNew, CreateExisting, OpenSub, DeleteSub };
    struct Case {
        REGSAM sam;
        Op op;
        LONG expected;
    };
    // Rights are checked per operation. Opening an existing key through RegCreateKeyExW needs no
    // right to create, so KEY_READ is enough for CreateExisting but not for CreateNew. The WOW64
    // flags neither add nor remove rights.
    const Case cases[] = {
        {KEY_READ, Query, ERROR_SUCCESS},
        {KEY_READ, EnumValue, ERROR_SUCCESS},
        {KEY_READ, Info, ERROR_SUCCESS},
        {KEY_READ, EnumKey, ERROR_SUCCESS},
        {KEY_READ, Set, ERROR_ACCESS_DENIED},
        {KEY_READ, DeleteValue, ERROR_ACCESS_DENIED},
        {KEY_READ, CreateNew, ERROR_ACCESS_DENIED},
        {KEY_READ, CreateExisting, ERROR_SUCCESS},
        {KEY_READ, OpenSub, ERROR_SUCCESS},
        {KEY_READ | KEY_WOW64_32KEY, Set, ERROR_ACCESS_DENIED},
        {KEY_READ | KEY_WOW64_64KEY, Query, ERROR_SUCCESS},
        {KEY_WRITE, Query, ERROR_ACCESS_DENIED},
        {KEY_WRITE, EnumValue, ERROR_ACCESS_DENIED},
        {KEY_WRITE, EnumKey, ERROR_ACCESS_DENIED},
        {KEY_WRITE, Set, ERROR_SUCCESS},
        {KEY_WRITE, CreateNew, ERROR_SUCCESS},
        {KEY_SET_VALUE, CreateNew, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, EnumKey, ERROR_ACCESS_DENIED},
        {KEY_ENUMERATE_SUB_KEYS, EnumKey, ERROR_SUCCESS},
        {KEY_CREATE_SUB_KEY, CreateNew, ERROR_SUCCESS},
        {0x80000000u /* generic read */, Query, ERROR_SUCCESS},
        {0x80000000u, Set, ERROR_ACCESS_DENIED},
        {0x40000000u /* generic write */, Set, ERROR_SUCCESS},
        {KEY_ALL_ACCESS, DeleteValue, ERROR_SUCCESS},
        {KEY_READ, DeleteSub, ERROR_SUCCESS},  // deleting does not depend on the parent's rights
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.sam << " op " << c.op);
        {
            // Cases change the key, so every round first restores it: Existing is there, v is "1"
            // and New is gone. This makes the cases independent of their order.
            Key existing, fix;
            ASSERT_EQ(Create(existing, HKEY_CURRENT_USER, u"Rights\\Existing"), ERROR_SUCCESS);
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Rights", 0, KEY_ALL_ACCESS, fix.out()), ERROR_SUCCESS);
            ASSERT_EQ(SetText(fix, u"v", u"1"), ERROR_SUCCESS);
            // The result is ignored, as New exists only after a case that managed to create it.
            RegDeleteKeyW(fix, u"New");
        }
        Key k, out;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Rights", 0, c.sam, k.out()), ERROR_SUCCESS);
        WCHAR name[64];
        DWORD cch = 64;
        // Not an error code that the table expects, so an operation missing from the switch would
        // fail the comparison.
        LONG rc = -1;
        switch (c.op) {
            case Query: rc = RegQueryValueExW(k, u"v", nullptr, nullptr, nullptr, nullptr); break;
            case EnumValue: rc = RegEnumValueW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr); break;
            case Info:
                rc = RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
                break;
            case EnumKey: rc = RegEnumKeyExW(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr); break;
            case Set: rc = SetText(k, u"v", u"2"); break;
            case DeleteValue: rc = RegDeleteValueW(k, u"v"); break;
            case CreateNew: rc = Create(out, k, u"New"); break;
            case CreateExisting: rc = Create(out, k, u"Existing"); break;
            case OpenSub: rc = RegOpenKeyExW(k, u"Existing", 0, KEY_READ, out.out()); break;
            case DeleteSub: rc = RegDeleteKeyW(k, u"Existing"); break;
        }
        EXPECT_EQ(rc, c.expected);
    }
    // A handle opened read-only leaves the stored value alone.
    Key ro;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Rights", 0, KEY_READ, ro.out()), ERROR_SUCCESS);
    EXPECT_EQ(GetText(ro, u"v"), u"1");
}

TEST_F(RegistryTest, HandlesAndArgumentsAreChecked) {
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_CONFIG, u"H"), ERROR_SUCCESS);
    // The handle is taken out of k, so that the deliberate closing below is not followed by
    // another one in the destructor.
    HKEY h = k.h;
    k.h = nullptr;
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // A closed handle is recognised as such by the calls that follow, instead of reaching freed
    // data.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_CONFIG), ERROR_SUCCESS);  // stays open
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_CONFIG), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(h, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetText(h, u"v", u""), ERROR_INVALID_HANDLE);
    const HKEY perf = WIN32_PREDEFINED_HKEY(0x80000004u);  // not a root of this registry
    EXPECT_EQ(RegOpenKeyExW(perf, u"x", 0, KEY_READ, k.out()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_CONFIG, u"H", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // An empty subkey opens a new handle to the same key.
    Key same, again;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_CONFIG, u"H", 0, KEY_ALL_ACCESS, same.out()), ERROR_SUCCESS);
    // A null subkey works like an empty one for opening. The new handle has its own life but leads
    // to the same key, as the write through it shows.
    ASSERT_EQ(RegOpenKeyExW(same, nullptr, 0, KEY_ALL_ACCESS, again.out()), ERROR_SUCCESS);
    ASSERT_EQ(SetText(again, u"v", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(GetText(same, u"v"), u"x");
}

TEST_F(RegistryTest, VolatileKeysAreNeverWritten) {
    Key vol, inner, mixed, persistent;
    DWORD disp = 0;
    ASSERT_EQ(Create(vol, HKEY_CURRENT_USER, u"Session", KEY_ALL_ACCESS, REG_OPTION_VOLATILE, &disp), ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetText(vol, u"v", u"in memory"), ERROR_SUCCESS);
    // A persistent key below a volatile one would have no stored parent, so creating it is
    // refused.
    EXPECT_EQ(Create(mixed, vol, u"Persistent"), ERROR_CHILD_MUST_BE_VOLATILE);
    ASSERT_EQ(Create(inner, vol, u"Inner", KEY_ALL_ACCESS, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(Create(persistent, HKEY_CURRENT_USER, u"Kept"), ERROR_SUCCESS);
    // Volatile and persistent keys appear together in one sorted list.
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), (std::vector<std::u16string>{u"Kept", u"Session"}));
    EXPECT_EQ(GetText(vol, u"v"), u"in memory");
    // The file holds the persistent key only.
    win32::testing::ReloadRegistry();
    EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::u16string>{u"Kept"});
    // The key went with the reload, so the old handle is still known but has nothing to lead to.
    EXPECT_EQ(RegQueryValueExW(vol, u"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4, kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied, because the loop changes it while the threads run. Every thread opens a
        // handle of its own to the shared key.
        threads.emplace_back([t] {
            Key k;
            ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Threads"), ERROR_SUCCESS);
            for (int i = 0; i < kEach; ++i) {
                const std::string n = std::to_string(t) + "-" + std::to_string(i);
                const std::u16string name(n.begin(), n.end());
                // The names hold thread and round, such as 2-7, so no two writes share a value and
                // a lost write shows in the count.
                ASSERT_EQ(SetText(k, name.c_str(), name), ERROR_SUCCESS);
                ASSERT_EQ(GetText(k, name.c_str()), name);
            }
        });
    }
    for (auto& th : threads) th.join();
    win32::testing::ReloadRegistry();
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Threads", 0, KEY_READ, k.out()), ERROR_SUCCESS);
    // Counted after a reload, so the 4 * 15 = 60 values come from the file and not from memory.
    EXPECT_EQ(ValueNames(k).size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(RegistryTest, NarrowFormsConvertNamesAndText) {
    Key k, w;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Narrow", k.out()), ERROR_SUCCESS);
    const char text[] = "C:\\Data";
    // The size counts the terminator: 7 characters and a NUL make 8 bytes.
    ASSERT_EQ(RegSetValueExA(k, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    const BYTE dword[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\narrow", 0, KEY_READ, w.out()), ERROR_SUCCESS);
    DWORD type = 0;
    // Text set through the narrow call is kept as UTF-16, so the wide call reads it without
    // knowing where it came from.
    EXPECT_EQ(GetBytes(w, u"InstallDir", &type), Utf16Bytes(u"C:\\Data"));
    // Conversion is for text types. The four FF bytes of a DWORD pass through unchanged.
    EXPECT_EQ(GetBytes(w, u"Count"), std::vector<BYTE>(dword, dword + 4));

    Key r;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Narrow", r.out()), ERROR_SUCCESS);
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(r, "InstallDir", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof text);  // narrow bytes, terminator included
    char buf[32];
    DWORD small = 3;
    EXPECT_EQ(RegQueryValueExA(r, "InstallDir", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &small),
              ERROR_MORE_DATA);
    // The size needed is again given in narrow bytes, 8, although the stored text takes 16.
    EXPECT_EQ(small, sizeof text);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(r, "InstallDir", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, text);
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueExA(r, "Count", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(buf, dword, 4), 0);

    EXPECT_EQ(RegDeleteValueA(r, "Count"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(r, "Count", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\NARROW"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Narrow", 0, KEY_READ, r.out()), ERROR_FILE_NOT_FOUND);
}

// ---- The store file -------------------------------------------------------------------

// Builds store files field by field after the drawn layout.
class FileImage {
public:
    FileImage& U16(std::uint16_t v) { return Le(v, 2); }
    FileImage& U32(std::uint32_t v) { return Le(v, 4); }
    FileImage& U64(std::uint64_t v) { return Le(v, 8); }
    // A string is its length in units, then the units without a terminator. The length is written
    // as given, so tests can also write a false one with U32().
    FileImage& Str(std::u16string_view s) {
        U32(static_cast<std::uint32_t>(s.size()));
        for (char16_t u : s) U16(u);
        return *this;
    }
    FileImage& Raw(std::vector<std::uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // A key without values or subkeys.
    FileImage& EmptyKey(std::u16string_view name) { return Str(name).Str(u"").U64(0).U32(0).U32(0); }
    // Appends the CRC-32 of everything before it, low byte first. It works on a copy, so the image
    // itself stays without a checksum.
    std::vector<std::uint8_t> Finish() const {
        std::vector<std::uint8_t> out = bytes_;
        std::uint32_t crc = Crc32(out);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
        return out;
    }
    static std::uint32_t Crc32(const std::vector<std::uint8_t>& b) {
        return static_cast<std::uint32_t>(::crc32_z(0, b.data(), b.size()));
    }
    // The header is the four letters, a version, a generation number and the count of roots, 20
    // bytes in all. The tests change these arguments to build files that must be refused.
    static FileImage Header(std::uint32_t version = 1, std::uint64_t generation = 7, std::uint32_t roots = 1) {
        FileImage f;
        f.Raw({'Q', 'R', 'G', 'S'}).U32(version).U64(generation).U32(roots);
        return f;
    }

private:
    FileImage& Le(std::uint64_t v, int n) {
        // Writes n bytes, lowest first, whatever the byte order of the host: 0x80000001 as four
        // bytes is 01 00 00 80.
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

// HKEY_CURRENT_USER\Soft (class "cls") with a default REG_SZ "d" and a DWORD N.
std::vector<std::uint8_t> GoldenStore() {
    // A key is name, class, time, count of values, the values, count of subkeys, then the subkeys
    // in the same form. A value is name, type, size and bytes. The root here has no values and one
    // subkey. The whole chain works on a temporary, which is why Finish() has to end it in the
    // same expression.
    return FileImage::Header()
        .U32(0x80000001u)
        .Str(u"").Str(u"").U64(0).U32(0).U32(1)
        .Str(u"Soft").Str(u"cls").U64(0x01D0000000000001ull)
        .U32(2)
        .Str(u"").U32(REG_SZ).U32(4).Raw({'d', 0, 0, 0})
        .Str(u"N").U32(REG_DWORD).U32(4).Raw({0x78, 0x56, 0x34, 0x12})
        .U32(0)
        .Finish();
}

using RegistryFileTest = RegistryTest;

TEST_F(RegistryFileTest, ReadsAStoreBuiltAfterTheLayout) {
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The well-known check value of CRC-32 for the digits 1 to 9. It proves the helper before its
    // checksums are used to judge the store.
    ASSERT_EQ(FileImage::Crc32(std::vector<std::uint8_t>(check, check + 9)), 0xCBF43926u);
    WriteFile(StoreFile(), GoldenStore());
    win32::testing::ReloadRegistry();

    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFT", 0, KEY_READ, k.out()), ERROR_SUCCESS);
    EXPECT_EQ(GetText(k, nullptr), u"d");
    EXPECT_EQ(GetBytes(k, u"n"), (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
    WCHAR cls[8];
    DWORD cch = 8;
    FILETIME ft{};
    ASSERT_EQ(RegQueryInfoKeyW(k, cls, &cch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &ft),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(cls, cch), u"cls");
    // The stored 64-bit time 0x01D0000000000001 is split into its high and low halves.
    EXPECT_EQ(ft.dwHighDateTime, 0x01D00000u);
    EXPECT_EQ(ft.dwLowDateTime, 1u);
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::u16string>{});

    // A write stores every root, the next generation and a valid checksum.
    Key lm;
    // A change under one root rewrites the whole file, which lets the test compare its header with
    // the one that was read.
    ASSERT_EQ(Create(lm, HKEY_LOCAL_MACHINE, u"M"), ERROR_SUCCESS);
    const std::vector<std::uint8_t> file = ReadFile(StoreFile());
    // 20 bytes of header and 4 of checksum; the slices below rely on at least that much.
    ASSERT_GE(file.size(), 24u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<std::uint8_t>{'Q', 'R', 'G', 'S', 1, 0, 0, 0}));
    // The generation went from 7 to 8, and the count of roots from 1 to 5, as roots missing from
    // the old file are now written too.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 8, file.begin() + 20),
              (std::vector<std::uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}));
    std::vector<std::uint8_t> body(file.begin(), file.end() - 4);
    // The highest byte is cast first, since shifting it as a signed int could overflow.
    const std::uint32_t crc = file[file.size() - 4] | (file[file.size() - 3] << 8) |
                              (file[file.size() - 2] << 16) | (static_cast<std::uint32_t>(file.back()) << 24);
    EXPECT_EQ(FileImage::Crc32(body), crc);
    win32::testing::ReloadRegistry();
    // Soft came from the hand-built file and has to survive the rewrite.
    EXPECT_EQ(GetText(k, u""), u"d");
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE), std::vector<std::u16string>{u"M"});
}

TEST_F(RegistryFileTest, DamagedStoreIsRefusedAndKept) {
    const std::vector<std::uint8_t> golden = GoldenStore();
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    // Cases ending in Finish() have a correct checksum, so the checksum cannot be the reason for
    // refusing them. The changed copies of the golden store keep their old checksum. Keys "b" and
    // "A" are out of order because names are sorted in upper case, and "v" and "V" are one value
    // for the same reason.
    std::vector<Case> cases = {
        {"bad magic", [&] { auto b = golden; b[0] = 'X'; return b; }()},
        {"unknown version", FileImage::Header(2).U32(0x80000001u).EmptyKey(u"").Finish()},
        {"checksum mismatch", [&] { auto b = golden; b[30] ^= 1; return b; }()},
        {"unknown root", FileImage::Header().U32(0x80000004u).EmptyKey(u"").Finish()},
        {"root twice", FileImage::Header(1, 7, 2).U32(0x80000001u).EmptyKey(u"").U32(0x80000001u).EmptyKey(u"").Finish()},
        {"named root", FileImage::Header().U32(0x80000001u).EmptyKey(u"r").Finish()},
        {"empty key name", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(0).U32(1)
                               .EmptyKey(u"").Finish()},
        {"key name too long", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(0).U32(1)
                                  .EmptyKey(std::u16string(256, u'k')).Finish()},
        {"subkeys out of order", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(0).U32(2)
                                     .EmptyKey(u"b").EmptyKey(u"A").Finish()},
        {"same subkey twice", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(0).U32(2)
                                  .EmptyKey(u"a").EmptyKey(u"A").Finish()},
        {"same value twice", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(2)
                                 .Str(u"v").U32(0).U32(0).Str(u"V").U32(0).U32(0).U32(0).Finish()},
        {"value size past the end", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(1)
                                        .Str(u"v").U32(3).U32(1000).U32(0).Finish()},
        {"string length past the end", FileImage::Header().U32(0x80000001u).Str(u"").Str(u"").U64(0).U32(1)
                                           .U32(0xFFFFFFFFu).Finish()},
        {"bytes after the roots", FileImage::Header().U32(0x80000001u).EmptyKey(u"").U32(0).Finish()},
    };
    // Every cut of the golden file is tried, down to 0 bytes: an empty store file counts as
    // damaged, unlike a missing one.
    for (std::size_t n = 0; n < golden.size(); ++n)
        cases.push_back({"prefix of " + std::to_string(n) + " bytes",
                         std::vector<std::uint8_t>(golden.begin(), golden.begin() + n)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(StoreFile(), c.bytes);
        win32::testing::ReloadRegistry();
        Key k;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Soft", 0, KEY_READ, k.out()), ERROR_BADDB);
        // Writes are refused along with reads. Starting from an empty registry instead would
        // replace a file that may still be recovered.
        EXPECT_EQ(Create(k, HKEY_CURRENT_USER, u"New"), ERROR_BADDB);
        EXPECT_EQ(SetText(HKEY_CURRENT_USER, u"v", u"x"), ERROR_BADDB);
        EXPECT_EQ(ReadFile(StoreFile()), c.bytes);
    }
    // Once the file is sound again it is used again.
    WriteFile(StoreFile(), golden);
    // There is no reload before this call, so the registry must notice by itself that the file has
    // changed.
    Key k;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Soft", 0, KEY_READ, k.out()), ERROR_SUCCESS);
}

TEST_F(RegistryFileTest, LeftoverTemporaryFileIsIgnored) {
    {
        Key k;
        ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Stable"), ERROR_SUCCESS);
        ASSERT_EQ(SetText(k, u"v", u"complete"), ERROR_SUCCESS);
    }
    const std::vector<std::uint8_t> good = ReadFile(StoreFile());
    // The first half of a real store, as a writer that died midway would leave it.
    std::vector<std::uint8_t> torn(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    WriteFile(dir_ + "/registry.tmp", torn);
    win32::testing::ReloadRegistry();
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Stable", 0, KEY_ALL_ACCESS, k.out()), ERROR_SUCCESS);
    EXPECT_EQ(GetText(k, u"v"), u"complete");
    ASSERT_EQ(SetText(k, u"w", u"next"), ERROR_SUCCESS);
    // The next write is not hindered by the leftover and leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(dir_ + "/registry.tmp"));
    win32::testing::ReloadRegistry();
    EXPECT_EQ(GetText(k, u"w"), u"next");
}

TEST_F(RegistryFileTest, FolderIsCreatedOnFirstWriteForTheOwnerOnly) {
    const std::string nested = dir_ + "/a/b";
    ::setenv("WIN32_REGISTRY_DIR", (nested + "/").c_str(), 1);
    win32::testing::ReloadRegistry();
    // Two levels are missing, and the slash at the end of the variable is dropped from the folder
    // name.
    EXPECT_EQ(win32::testing::RegistryDirectory(), nested);
    Key k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"", 0, KEY_READ, k.out()), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(nested));  // reading creates nothing
    // k was opened with KEY_READ, so the write is refused. The one through the root handle below
    // goes ahead and creates the folders.
    ASSERT_EQ(SetText(k, u"", u""), ERROR_ACCESS_DENIED);
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, u"v", u"1"), ERROR_SUCCESS);
    struct stat st{};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits: 0700 for the folder, 0600 for
    // the store.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((nested + "/registry.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::setenv("WIN32_REGISTRY_DIR", dir_.c_str(), 1);
}

// ---- Two processes ---------------------------------------------------------------------

const std::string kChild = QUILLON_TEST_HELPER_DIR "/registry_child";

// Starts the helper program and returns its process id, or -1. If outFd is given, the child's
// standard output goes into a pipe whose read end the caller receives and has to close.
pid_t Spawn(const std::vector<std::string>& args, int* outFd) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kChild.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawn finds the end of the arguments by this null. The pointers lead into args and
    // kChild, which outlive the call.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (outFd) {
        if (::pipe(pipeFds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        // The child has no use for the read end.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, kChild.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end; otherwise reading would not come to an end when the
    // child exits.
    if (outFd) {
        ::close(pipeFds[1]);
        *outFd = pipeFds[0];
    }
    return pid;
}

// Runs the child to its end; its exit code, or -1.
int RunChild(const std::vector<std::string>& args, std::string* out = nullptr) {
    int fd = -1;
    pid_t pid = Spawn(args, &fd);
    if (pid < 0) return -1;
    std::string text;
    char buf[256];
    // Reads until the child closes its output, and waits for it only afterwards. The other order
    // could hang: a child with a full pipe would wait for a reader.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    int status = 0;
    // A child ended by a signal has no exit code and counts as -1.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    if (out) *out = text;
    return WEXITSTATUS(status);
}

using RegistryProcessTest = RegistryTest;

TEST_F(RegistryProcessTest, EachProcessSeesTheOthersWrites) {
    ASSERT_TRUE(fs::exists(kChild)) << kChild;
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Shared"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, u"mine", u"parent"), ERROR_SUCCESS);

    // The child writes; the parent (with the store cached) reads.
    ASSERT_EQ(RunChild({"set", "Shared", "theirs", "kind Grüße"}), 0);
    // There is no reload in between, so the read itself must notice that another process replaced
    // the file.
    EXPECT_EQ(GetText(k, u"theirs"), u"kind Grüße");

    // The parent writes; the child reads.
    ASSERT_EQ(SetText(k, u"mine", u"parent 2"), ERROR_SUCCESS);
    std::string out;
    ASSERT_EQ(RunChild({"get", "Shared", "mine"}, &out), 0);
    EXPECT_EQ(out, "parent 2");
    // The helper answers with exit code 3 when it does not find the value.
    EXPECT_EQ(RunChild({"get", "Shared", "missing"}), 3);

    // One after the other without reading in between: both values survive.
    ASSERT_EQ(RunChild({"set", "Shared", "a", "from child"}), 0);
    // The parent has not yet read the child's value a. Writing from its cached state would erase
    // it, so a write has to take up the current file first.
    ASSERT_EQ(SetText(k, u"b", u"from parent"), ERROR_SUCCESS);
    ASSERT_EQ(RunChild({"get", "Shared", "a"}, &out), 0);
    EXPECT_EQ(out, "from child");
    ASSERT_EQ(RunChild({"get", "Shared", "b"}, &out), 0);
    EXPECT_EQ(out, "from parent");
    EXPECT_EQ(GetText(k, u"a"), u"from child");
}

TEST_F(RegistryProcessTest, ConcurrentWritersLoseNothing) {
    constexpr int kEach = 12;
    int fa = -1, fb = -1;
    // Both children and the loop below write to one key at the same time, under the prefixes a, b
    // and p, so the names cannot collide.
    pid_t a = Spawn({"setmany", "Busy", "a", std::to_string(kEach)}, &fa);
    pid_t b = Spawn({"setmany", "Busy", "b", std::to_string(kEach)}, &fb);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Busy"), ERROR_SUCCESS);
    for (int i = 0; i < kEach; ++i) {
        const std::string n = "p" + std::to_string(i);
        ASSERT_EQ(SetText(k, testsupport::Wide(n).c_str(), u"v"), ERROR_SUCCESS);
    }
    // The pipes are closed after both children have ended, because a child that writes to a pipe
    // without a reader is stopped by SIGPIPE.
    for (pid_t p : {a, b}) {
        int status = 0;
        ASSERT_EQ(::waitpid(p, &status, 0), p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::close(fa);
    ::close(fb);
    // Three writers with 12 values apiece make 36; fewer would mean that one writer replaced the
    // file with an outdated state.
    EXPECT_EQ(ValueNames(k).size(), static_cast<std::size_t>(3 * kEach));
    EXPECT_EQ(GetText(k, u"a11"), u"v11");
    EXPECT_EQ(GetText(k, u"b0"), u"v0");
}

TEST_F(RegistryProcessTest, VolatileKeysOutliveAReloadCausedByAnotherProcess) {
    Key vol, base;
    ASSERT_EQ(Create(base, HKEY_CURRENT_USER, u"Base"), ERROR_SUCCESS);
    ASSERT_EQ(Create(vol, base, u"Volatile", KEY_ALL_ACCESS, REG_OPTION_VOLATILE), ERROR_SUCCESS);
    ASSERT_EQ(SetText(vol, u"v", u"here"), ERROR_SUCCESS);
    ASSERT_EQ(RunChild({"set", "Base", "w", "there"}), 0);
    EXPECT_EQ(GetText(base, u"w"), u"there");
    // The child's write made the parent read the file again, and the file knows nothing of this
    // key. The volatile part therefore has to be carried over, unlike in ReloadRegistry(), which
    // drops it.
    EXPECT_EQ(GetText(vol, u"v"), u"here");
    EXPECT_EQ(SubkeyNames(base), std::vector<std::u16string>{u"Volatile"});
    // Other processes do not see volatile keys, since these are not in the file.
    EXPECT_EQ(RunChild({"get", "Base\\Volatile", "v"}), 3);
}

TEST_F(RegistryProcessTest, CrashBeforeTheReplaceKeepsTheLastCompleteState) {
    Key k;
    ASSERT_EQ(Create(k, HKEY_CURRENT_USER, u"Crash"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k, u"v", u"before"), ERROR_SUCCESS);
    const std::vector<std::uint8_t> before = ReadFile(StoreFile());

    const std::string marker = dir_ + "/child-stopped";
    // The helper creates the marker once it has stopped inside the write. Until then the parent
    // may not kill it, or the test would hit an earlier moment.
    pid_t pid = Spawn({"crash", marker, "Crash", "v", "lost"}, nullptr);
    ASSERT_GT(pid, 0);
    // Limits the wait, so that a helper that fails to reach the point cannot hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Kept for later: the child is killed and waited for first, so a failed assertion leaves no
    // process behind.
    const bool stopped = fs::exists(marker);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(stopped);
    // Shows that the helper was still alive and was ended by the signal, not by leaving on its
    // own.
    EXPECT_TRUE(WIFSIGNALED(status));

    // The new state was complete in the temporary file but never replaced the store.
    EXPECT_TRUE(fs::exists(dir_ + "/registry.tmp"));
    // Compared byte by byte, so even a rewrite with equal content but a new generation would be
    // noticed.
    EXPECT_EQ(ReadFile(StoreFile()), before);
    EXPECT_EQ(GetText(k, u"v"), u"before");
    std::string out;
    ASSERT_EQ(RunChild({"get", "Crash", "v"}, &out), 0);
    EXPECT_EQ(out, "before");
    // The dead writer's lock is gone: writing goes on.
    ASSERT_EQ(SetText(k, u"v", u"after"), ERROR_SUCCESS);
    ASSERT_EQ(RunChild({"get", "Crash", "v"}, &out), 0);
    EXPECT_EQ(out, "after");
}

// ---- Environment ---------------------------------------------------------------------

TEST(RegistryEnvTest, VariablesRoundTripAsUtf16) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"QREG_TEST_VAR", u"Grüße \U0001F600"));
    EXPECT_STREQ(std::getenv("QREG_TEST_VAR"), "Grüße \xF0\x9F\x98\x80");
    WCHAR buf[16];
    // Six units for "Grüße " and two for the surrogate pair make 8, without the terminator.
    EXPECT_EQ(GetEnvironmentVariableW(u"QREG_TEST_VAR", buf, 16), 8u);
    EXPECT_EQ(std::u16string(buf), u"Grüße \U0001F600");
    // Eight units cannot hold the terminator as well, so the result is the room needed, 9, instead
    // of the length. A result larger than the buffer tells the caller to ask again.
    EXPECT_EQ(GetEnvironmentVariableW(u"QREG_TEST_VAR", buf, 8), 9u);  // size needed with terminator
    EXPECT_EQ(GetEnvironmentVariableW(u"QREG_TEST_VAR", nullptr, 0), 9u);
    // A null value removes the variable, which the next read reports as not found rather than
    // empty.
    ASSERT_TRUE(SetEnvironmentVariableW(u"QREG_TEST_VAR", nullptr));
    SetLastError(0);
    EXPECT_EQ(GetEnvironmentVariableW(u"QREG_TEST_VAR", buf, 16), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
    // A name with = could not be told from its value in the environment, and an empty name is
    // refused as well.
    EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
    EXPECT_FALSE(SetEnvironmentVariableW(u"", u"x"));
}

TEST(RegistryEnvTest, HostBytesReadAsEveryOtherHostText) {
    // A byte that is not UTF-8 comes back escaped, as _wgetenv_s and the path
    // functions give it, and goes back to the host unchanged.
    ASSERT_EQ(::setenv("QREG_RAW", "a\xFF", 1), 0);
    WCHAR buf[8];
    ASSERT_EQ(GetEnvironmentVariableW(u"QREG_RAW", buf, 8), 2u);
    EXPECT_EQ(std::u16string(buf), u"a\xDCFF");
    std::size_t needed = 0;
    WCHAR viaCrt[8];
    ASSERT_EQ(_wgetenv_s(&needed, viaCrt, 8, u"QREG_RAW"), 0);
    // Both ways of reading a variable must agree on the escaped form.
    EXPECT_EQ(std::u16string(viaCrt), std::u16string(buf));
    ASSERT_TRUE(SetEnvironmentVariableW(u"QREG_RAW2", buf));
    EXPECT_STREQ(std::getenv("QREG_RAW2"), "a\xFF");
    // Texts without a host form are refused, not stored as something else.
    EXPECT_FALSE(SetEnvironmentVariableW(u"QREG_\xD800", u"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A lone surrogate outside the escape range has no bytes to become, so the call fails and sets
    // nothing, as the lookup below confirms.
    EXPECT_FALSE(SetEnvironmentVariableW(u"QREG_RAW3", u"\xD800"));
    EXPECT_EQ(std::getenv("QREG_RAW3"), nullptr);
}

TEST(RegistryEnvTest, ExpandReplacesKnownNamesOnly) {
    ASSERT_TRUE(SetEnvironmentVariableW(u"QREG_A", u"alpha"));
    ASSERT_TRUE(SetEnvironmentVariableW(u"QREG_B", u"β"));
    SetEnvironmentVariableW(u"QREG_UNSET", nullptr);
    // An unknown name stays as written, and its closing percent sign may open the next name. In
    // %QREG_UNSET%QREG_A% the second sign does so, which gives %QREG_UNSET followed by alpha.
    // Names match by exact case.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"%QREG_A%\\bin", u"alpha\\bin"},
        {u"%QREG_A%%QREG_B%", u"alphaβ"},
        {u"%QREG_UNSET%", u"%QREG_UNSET%"},
        {u"100% of %QREG_A%", u"100% of alpha"},
        {u"%QREG_UNSET%QREG_A%", u"%QREG_UNSETalpha"},
        {u"50%", u"50%"},
        {u"%%", u"%%"},
        {u"%qreg_a%", u"%qreg_a%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in)));
        WCHAR buf[64];
        const std::u16string expected(c.out);
        // The result counts the terminator, so alpha\bin with 9 units gives 10.
        EXPECT_EQ(ExpandEnvironmentStringsW(c.in, buf, 64), expected.size() + 1);
        EXPECT_EQ(std::u16string(buf), expected);
    }
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    // "alpha" and its terminator need 6 units, and the call reports that number although only 4
    // are offered.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%QREG_A%", small, 4), 6u);
    EXPECT_EQ(small[0], u'x');  // not written when it does not fit
    EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, small, 4), 0u);
}

}  // namespace
