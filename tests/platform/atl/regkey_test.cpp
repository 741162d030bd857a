/*
 * Checks CRegKey, ATL's owner of a registry key handle, against a registry kept in a scratch
 * directory. The fixture points WIN32_REGISTRY_DIR at that directory, reloads the registry and
 * opens key_ on Software\Test, so each test starts from an empty store; that order matters,
 * because the key must be created in the new store. Tests write values through key_ or keys of
 * their own and read them back through the typed readers, comparing error codes, sizes and
 * contents. Sizes need care throughout: the text readers count 16-bit units, the binary and raw
 * ones bytes.
 */
#include "platform/atl/atl.h"
#include "tests/support/TempDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CRegKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("WIN32_REGISTRY_DIR", dir_.c_str(), 1);
        // The reload comes after the variable is set, so that the registry is read from the new
        // directory and nothing of an earlier test remains.
        win32::testing::ReloadRegistry();
        ASSERT_EQ(key_.Create(HKEY_CURRENT_USER, u"Software\\Test"), ERROR_SUCCESS);
    }
    void TearDown() override {
        // The key is closed before the reload, and both happen while the directory still exists,
        // since scratch_ is destroyed only after TearDown.
        key_.Close();
        win32::testing::ReloadRegistry();
    }

    // Declared before dir_, which is initialised from it, and destroyed after key_.
    testsupport::TempDir scratch_{"regkeytest"};
    const std::string dir_ = scratch_.Path();
    CRegKey key_;
};

TEST_F(CRegKeyTest, CreateOpenAndOwnership) {
    CRegKey k;
    DWORD disp = 0;
    ASSERT_EQ(k.Create(HKEY_CURRENT_USER, u"Software\\Own", REG_NONE, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    // The path differs only in case, and key names compare without case, so the existing key is
    // opened and no second one is made.
    ASSERT_EQ(k.Create(HKEY_CURRENT_USER, u"software\\own", REG_NONE, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);

    // A failed Open leaves the key held so far.
    HKEY held = k.m_hKey;
    EXPECT_EQ(k.Open(HKEY_CURRENT_USER, u"Software\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k.m_hKey, held);

    // Ownership moves; the moved-from object holds nothing.
    CRegKey moved(k);
    // Copying empties its source, so k serves further down as the object without a key.
    EXPECT_EQ(k.m_hKey, nullptr);
    EXPECT_EQ(moved.m_hKey, held);
    // Detach gives the handle up without closing it; raw stays usable and becomes the caller's to
    // close or attach.
    HKEY raw = moved.Detach();
    EXPECT_EQ(moved.m_hKey, nullptr);
    CRegKey attached(raw);
    EXPECT_EQ(attached.SetDWORDValue(u"x", 1), ERROR_SUCCESS);
    attached.Attach(nullptr);  // closes raw
    // An invalid handle is the proof that Attach(nullptr) closed raw. Closing the emptied object
    // afterwards still succeeds.
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
    EXPECT_EQ(attached.Close(), ERROR_SUCCESS);

    // No key: every operation refuses.
    DWORD v = 0;
    EXPECT_EQ(k.QueryDWORDValue(u"x", v), ERROR_INVALID_HANDLE);
    EXPECT_EQ(k.SetDWORDValue(u"x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(k.Flush(), ERROR_INVALID_HANDLE);

    // Opened read-only: writes are refused.
    CRegKey ro;
    ASSERT_EQ(ro.Open(HKEY_CURRENT_USER, u"Software\\Own", KEY_READ), ERROR_SUCCESS);
    // The value written through the attached handle is found again, since it belongs to the key
    // and not to the handle.
    EXPECT_EQ(ro.QueryDWORDValue(u"x", v), ERROR_SUCCESS);
    EXPECT_EQ(ro.SetDWORDValue(u"x", 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ro.DeleteValue(u"x"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ro.Flush(), ERROR_SUCCESS);
}

TEST_F(CRegKeyTest, TypedReadersCheckTheStoredType) {
    const BYTE four[4] = {1, 2, 3, 4};
    ASSERT_EQ(key_.SetDWORDValue(u"dword", 0xFFFFFFFFu), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetQWORDValue(u"qword", 0x0102030405060708ull), ERROR_SUCCESS);
    // Four bytes, just like a DWORD, so the Dword reader can refuse this value only by its type
    // and not by its size.
    ASSERT_EQ(key_.SetBinaryValue(u"binary4", four, 4), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetStringValue(u"sz", u"text"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetStringValue(u"expand", u"%HOME%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
    // The literal's own terminator supplies the second zero that ends the list.
    ASSERT_EQ(key_.SetMultiStringValue(u"multi", u"a\0bc\0"), ERROR_SUCCESS);
    // The opposite case: the right type with 2 bytes of data where a DWORD needs 4.
    ASSERT_EQ(key_.SetValue(u"short dword", REG_DWORD, four, 2), ERROR_SUCCESS);
    // The 4 bytes are the two letters alone, without a terminator.
    ASSERT_EQ(key_.SetValue(u"unterminated", REG_SZ, u"ab", 4), ERROR_SUCCESS);

    // Legacy is the older QueryValue form for text. It also accepts a list, which QueryStringValue
    // refuses.
    enum Reader { Dword, Qword, Binary, String, Multi, Legacy };
    const struct {
        const char16_t* name;
        Reader reader;
        LONG expected;
    } cases[] = {
        {u"dword", Dword, ERROR_SUCCESS},     {u"binary4", Dword, ERROR_INVALID_DATA},
        {u"short dword", Dword, ERROR_INVALID_DATA}, {u"qword", Dword, ERROR_INVALID_DATA},
        {u"qword", Qword, ERROR_SUCCESS},     {u"dword", Qword, ERROR_INVALID_DATA},
        {u"binary4", Binary, ERROR_SUCCESS},  {u"dword", Binary, ERROR_INVALID_DATA},
        {u"sz", String, ERROR_SUCCESS},       {u"expand", String, ERROR_SUCCESS},
        {u"multi", String, ERROR_INVALID_DATA}, {u"dword", String, ERROR_INVALID_DATA},
        {u"unterminated", String, ERROR_INVALID_DATA},
        {u"multi", Multi, ERROR_SUCCESS},     {u"sz", Multi, ERROR_INVALID_DATA},
        {u"multi", Legacy, ERROR_SUCCESS},    {u"expand", Legacy, ERROR_SUCCESS},
        {u"dword", Legacy, ERROR_INVALID_DATA},
        {u"missing", Dword, ERROR_FILE_NOT_FOUND}, {u"missing", String, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                                        << " reader " << c.reader);
        // The 7s and the '#' are marks that a failed read must leave in place.
        DWORD d = 7;
        ULONGLONG q = 7;
        BYTE bin[8] = {};
        WCHAR text[16] = {u'#'};
        // The capacity is 8 bytes for the binary reader and 16 units for the text readers.
        ULONG n = c.reader == Binary ? sizeof bin : 16;
        LONG rc = -1;
        switch (c.reader) {
            case Dword: rc = key_.QueryDWORDValue(c.name, d); break;
            case Qword: rc = key_.QueryQWORDValue(c.name, q); break;
            case Binary: rc = key_.QueryBinaryValue(c.name, bin, &n); break;
            case String: rc = key_.QueryStringValue(c.name, text, &n); break;
            case Multi: rc = key_.QueryMultiStringValue(c.name, text, &n); break;
            case Legacy: rc = key_.QueryValue(text, c.name, &n); break;
        }
        EXPECT_EQ(rc, c.expected);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(d, 7u);
            EXPECT_EQ(q, 7u);
            // The unterminated text passes the type check and fails only on its ending, so nothing
            // is asserted about its buffer. Missing values are left out as well.
            if (c.expected != ERROR_FILE_NOT_FOUND && c.name != std::u16string_view(u"unterminated")) {
                EXPECT_EQ(text[0], u'#');  // the buffer is left alone
            }
        }
    }
    DWORD d = 0;
    ULONGLONG q = 0;
    ASSERT_EQ(key_.QueryDWORDValue(u"dword", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 0xFFFFFFFFu);
    ASSERT_EQ(key_.QueryQWORDValue(u"qword", q), ERROR_SUCCESS);
    EXPECT_EQ(q, 0x0102030405060708ull);
    ASSERT_EQ(key_.QueryValue(d, u"dword"), ERROR_SUCCESS);
    EXPECT_EQ(d, 0xFFFFFFFFu);
    // The DWORD is stored little-endian.
    BYTE raw[4];
    ULONG n = 4;
    DWORD type = 0;
    ASSERT_EQ(key_.SetDWORDValue(u"le", 0x11223344u), ERROR_SUCCESS);
    ASSERT_EQ(key_.QueryValue(u"le", &type, raw, &n), ERROR_SUCCESS);
    // Least significant byte first: 0x11223344 is stored as 44 33 22 11.
    EXPECT_EQ(std::vector<BYTE>(raw, raw + 4), (std::vector<BYTE>{0x44, 0x33, 0x22, 0x11}));
}

TEST_F(CRegKeyTest, StringSizesCountUnitsWithTheTerminator) {
    ASSERT_EQ(key_.SetStringValue(u"empty", u""), ERROR_SUCCESS);
    ULONG bytes = 0;
    DWORD type = 0;
    // A null buffer asks for the size alone. This raw form counts bytes, so an empty string takes
    // 2, the size of its terminator.
    ASSERT_EQ(key_.QueryValue(u"empty", &type, nullptr, &bytes), ERROR_SUCCESS);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(type, REG_SZ);

    ASSERT_EQ(key_.SetStringValue(u"path", u"C:\\Data"), ERROR_SUCCESS);
    ULONG n = 0;
    ASSERT_EQ(key_.QueryStringValue(u"path", nullptr, &n), ERROR_SUCCESS);
    // C:\Data has 7 characters, and the terminator makes 8.
    EXPECT_EQ(n, 8u);
    WCHAR small[4] = {u'#'};
    n = 4;
    // A buffer that is too small is refused, and n is set to the needed size, so a caller can
    // allocate and ask again.
    EXPECT_EQ(key_.QueryStringValue(u"path", small, &n), ERROR_MORE_DATA);
    EXPECT_EQ(n, 8u);
    WCHAR buf[16];
    n = 16;
    ASSERT_EQ(key_.QueryStringValue(u"path", buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(std::u16string(buf), u"C:\\Data");

    // Sizes in units never wrap when turned into bytes, and an odd byte count
    // asks for the unit that holds its last byte.
    n = 0x80000001u;  // a caller's (over-generous) count: the text is short
    // Doubled in 32 bits, 0x80000001 would wrap to 2 bytes, and the 16-byte text would seem not to
    // fit.
    ASSERT_EQ(key_.QueryStringValue(u"path", buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 8u);
    // Five bytes need (5 + 1) / 2 = 3 units; rounding down would give 2 and lose the last byte.
    ASSERT_EQ(key_.SetValue(u"odd", REG_SZ, "a\0b\0\0", 5), ERROR_SUCCESS);
    n = 0;
    ASSERT_EQ(key_.QueryStringValue(u"odd", nullptr, &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 3u);

    // REG_EXPAND_SZ comes back as written.
    ASSERT_EQ(key_.SetStringValue(u"exp", u"%PATH%", REG_EXPAND_SZ), ERROR_SUCCESS);
    n = 16;
    ASSERT_EQ(key_.QueryStringValue(u"exp", buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"%PATH%");
    // Only string types are accepted here, and a null text is refused, whereas a null list below
    // stands for an empty one.
    EXPECT_EQ(key_.SetStringValue(u"bad", u"x", REG_BINARY), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key_.SetStringValue(u"bad", nullptr), ERROR_INVALID_PARAMETER);

    // Lists: an empty list is one terminator; a list ends in two.
    ASSERT_EQ(key_.SetMultiStringValue(u"none", nullptr), ERROR_SUCCESS);
    n = 0;
    ASSERT_EQ(key_.QueryMultiStringValue(u"none", nullptr, &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(key_.SetMultiStringValue(u"two", u"ab\0c\0"), ERROR_SUCCESS);
    n = 16;
    ASSERT_EQ(key_.QueryMultiStringValue(u"two", buf, &n), ERROR_SUCCESS);
    // The comparison uses n because the text holds zeros inside. The six units are a, b, 0, c, 0,
    // 0.
    EXPECT_EQ(std::u16string(buf, n), std::u16string(u"ab\0c\0\0", 6));

    // Older forms: an explicit length gains the terminator it lacks.
    ASSERT_EQ(key_.SetValue(u"abcdef", u"legacy", false, 3), ERROR_SUCCESS);
    DWORD count = 16;
    ASSERT_EQ(key_.QueryValue(buf, u"legacy", &count), ERROR_SUCCESS);
    // Three characters were asked for and one terminator was added, which gives 4 units.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::u16string(buf), u"abc");
    ASSERT_EQ(key_.SetValue(u"whole"), ERROR_SUCCESS);  // the default value
    count = 16;
    ASSERT_EQ(key_.QueryValue(buf, nullptr, &count), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"whole");
    ASSERT_EQ(key_.SetValue(42u, u"num"), ERROR_SUCCESS);
    DWORD d = 0;
    ASSERT_EQ(key_.QueryValue(d, u"num"), ERROR_SUCCESS);
    EXPECT_EQ(d, 42u);
}

TEST_F(CRegKeyTest, BinarySizesFollowTheRegistry) {
    const BYTE data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(key_.SetBinaryValue(u"guid", data, 16), ERROR_SUCCESS);
    BYTE buf[16] = {};
    ULONG n = 8;
    // Here n counts bytes: 8 are offered, 16 are stored, and n comes back as 16.
    EXPECT_EQ(key_.QueryBinaryValue(u"guid", buf, &n), ERROR_MORE_DATA);
    EXPECT_EQ(n, 16u);
    n = 16;
    ASSERT_EQ(key_.QueryBinaryValue(u"guid", buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + 16), std::vector<BYTE>(data, data + 16));
    // Null data is accepted together with a length of 0, and the value then exists with no bytes.
    ASSERT_EQ(key_.SetBinaryValue(u"empty", nullptr, 0), ERROR_SUCCESS);
    n = 16;
    ASSERT_EQ(key_.QueryBinaryValue(u"empty", buf, &n), ERROR_SUCCESS);
    EXPECT_EQ(n, 0u);
}

TEST_F(CRegKeyTest, RecurseDeleteRemovesTheWholeTree) {
    // 255 characters is the longest key name the registry allows, so the deletion has to cope with
    // a name of full length.
    const std::u16string longName(255, u'L');
    // SetKeyValue creates the missing keys along the path, so one call builds a whole branch.
    ASSERT_EQ(key_.SetKeyValue(u"Tree\\A\\A1", u"leaf"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetKeyValue(u"Tree\\A\\A2", u"leaf", u"named"), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetKeyValue((u"Tree\\B\\" + longName + u"\\deeper").c_str(), u"x"), ERROR_SUCCESS);
    ASSERT_EQ(CRegKey::SetValue(HKEY_CURRENT_USER, u"Software\\Test\\Tree", u"top"), ERROR_SUCCESS);
    // A sibling of the tree, which must survive the recursive deletion.
    ASSERT_EQ(key_.SetKeyValue(u"Keep", u"kept"), ERROR_SUCCESS);

    CRegKey a;
    ASSERT_EQ(a.Open(key_, u"Tree\\A", KEY_READ), ERROR_SUCCESS);
    WCHAR name[256];
    DWORD len = 256;
    // len goes in as the capacity and comes back as the name's length without the terminator, so
    // it is reset before each call.
    ASSERT_EQ(a.EnumKey(1, name, &len), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, len), u"A2");
    len = 256;
    EXPECT_EQ(a.EnumKey(2, name, &len), ERROR_NO_MORE_ITEMS);
    CRegKey a2;
    ASSERT_EQ(a2.Open(a, u"A2", KEY_READ), ERROR_SUCCESS);
    WCHAR text[8];
    ULONG n = 8;
    ASSERT_EQ(a2.QueryStringValue(u"named", text, &n), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"leaf");
    // Both keys inside the tree are closed before the tree is deleted.
    a.Close();
    a2.Close();

    // A key that still has subkeys cannot be deleted by the plain call; the tree stays whole for
    // the recursive one.
    EXPECT_EQ(key_.DeleteSubKey(u"Tree"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key_.RecurseDeleteKey(u"Tree"), ERROR_SUCCESS);
    CRegKey gone;
    EXPECT_EQ(gone.Open(key_, u"Tree"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key_.RecurseDeleteKey(u"Tree"), ERROR_FILE_NOT_FOUND);
    len = 256;
    // Keep is now the only subkey, so index 0 finds it and index 1 is past the end.
    ASSERT_EQ(key_.EnumKey(0, name, &len), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name, len), u"Keep");
    len = 256;
    EXPECT_EQ(key_.EnumKey(1, name, &len), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key_.DeleteSubKey(u"Keep"), ERROR_SUCCESS);
    EXPECT_EQ(key_.DeleteSubKey(u"Keep"), ERROR_FILE_NOT_FOUND);
}

TEST_F(CRegKeyTest, ValuesPersistAcrossAReload) {
    ASSERT_EQ(key_.SetDWORDValue(u"FormSizeX", 640), ERROR_SUCCESS);
    ASSERT_EQ(key_.SetStringValue(u"Name", u"Grüße"), ERROR_SUCCESS);
    // Written and then deleted before the reload, so the check at the end shows that a deletion
    // persists too.
    ASSERT_EQ(key_.DeleteValue(u"Name"), ERROR_SUCCESS);
    EXPECT_EQ(key_.DeleteValue(u"Name"), ERROR_FILE_NOT_FOUND);
    // From here on values come from what was stored in the directory. A new CRegKey is opened for
    // reading them, and key_ is not used again in this test.
    win32::testing::ReloadRegistry();
    CRegKey k;
    // Key and value names are given in another case, so the lookup without case must also hold for
    // reloaded data.
    ASSERT_EQ(k.Open(HKEY_CURRENT_USER, u"SOFTWARE\\TEST", KEY_READ), ERROR_SUCCESS);
    DWORD x = 0;
    ASSERT_EQ(k.QueryDWORDValue(u"formsizex", x), ERROR_SUCCESS);
    EXPECT_EQ(x, 640u);
    ULONG n = 0;
    EXPECT_EQ(k.QueryStringValue(u"Name", nullptr, &n), ERROR_FILE_NOT_FOUND);
}

}  // namespace
