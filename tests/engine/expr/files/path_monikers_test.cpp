/*
 * Resolves monikers, chains of tagged steps joined by slashes, into Windows paths and turns paths
 * back into monikers, checking both the accepted forms and the reasons for refusal. The fixture
 * points the registry at a temporary folder and fills it with the values that the registry steps
 * read, while a context object supplies the base folders and the allowed roots. Resolve and
 * ToMoniker return a marker text on failure, so one table can mix successes and refusals.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/io/RegistryStorage.h"
#include "engine/expr/files/PathMonikers.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace expr;

namespace {

// Serves the resolver from plain members that a test may change. The pointers handed out belong to
// these strings, so they hold only until the string or the list is modified.
class Context : public CMonikerContextI {
public:
    // Must name the same key that Set writes below, or the registry steps would find none of the
    // test values.
    std::u16string registryRoot = u"HKEY_CURRENT_USER\\Software\\QuillonTests\\Monikers";
    std::u16string dataFolder = u"C:\\Data";
    std::u16string appFolder = u"C:\\Apps\\Tool";
    // One root ends in a backslash and one does not, so both spellings are covered.
    std::vector<std::u16string> roots = {u"C:\\Apps", u"C:\\Data\\"};
    bool GetLocation(int kind, const WCHAR*& out) override {
        const std::u16string* s = kind == 0 ? &registryRoot : kind == 1 ? &dataFolder : kind == 2 ? &appFolder : nullptr;
        // An empty string counts as a missing location, as does a kind other than 0, 1 or 2.
        if (!s || s->empty()) return false;
        out = s->c_str();
        return true;
    }
    bool GetAllowedRoot(int index, const WCHAR*& out) override {
        if (index < 0 || static_cast<size_t>(index) >= roots.size()) return false;
        out = roots[static_cast<size_t>(index)].c_str();
        return true;
    }
};

// A registry file of the test's own, holding the values the monikers read.
class PathMonikersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = scratch_.Path();
        ::setenv("WIN32_REGISTRY_DIR", m_dir.c_str(), 1);
        // Reloading after the variable is set makes the values below go to this test's folder.
        win32::testing::ReloadRegistry();
        Set(u"Folders", u"Roads", u"C:\\Data\\Roads\\");
        Set(u"Folders", u"System", u"C:\\Windows");
        // A chain of redirections: Start leads to Middle, Middle to End, and only End holds a
        // Path.
        Set(u"Map\\Start", u"MapTo", u"Middle");
        Set(u"Map\\Middle", u"MapTo", u"End");
        Set(u"Map\\End", u"Path", u"C:\\Apps\\Mapped");
        // For the file a.ini alone, Start leads to the key Files and the name b.ini, which gives
        // C:\Data\Files\b.ini instead of the mapped folder.
        Set(u"Map\\Start", u"MapToFile:a.ini", u"Files:b.ini");
        Set(u"Map\\Files", u"Path", u"C:\\Data\\Files");
        Set(u"Map\\Files", u"ExcludeFileMap:b.ini", u"1");
        // A and B redirect to each other, for the case of a chain that does not end.
        Set(u"Loop\\A", u"MapTo", u"B");
        Set(u"Loop\\B", u"MapTo", u"A");
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        ::unsetenv("WIN32_REGISTRY_DIR");
        // The reload comes after the folder and the variable are gone, so this test's values do
        // not reach the next one.
        win32::testing::ReloadRegistry();
    }
    // Creates the key with its missing parents. A failed ASSERT leaves only this function, not the
    // test that called it.
    void Set(const std::u16string& key, const char16_t* name, const char16_t* value) {
        HKEY handle = nullptr;
        const std::u16string path = u"Software\\QuillonTests\\Monikers\\" + key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        const std::u16string text = value;
        // The size is in bytes and includes the terminator: "End" takes (3 + 1) * 2 = 8.
        ASSERT_EQ(RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(handle);
    }
    // The reason is stored only on refusal; after a success the caller's error text is unchanged.
    std::u16string Resolve(const char16_t* moniker, std::u16string* error = nullptr) {
        WCHAR buffer[300];
        CWideString why;
        if (!MonikerToPath(m_context, moniker, buffer, 300, &why)) {
            if (error) *error = why.GetString();
            return u"<refused>";
        }
        return buffer;
    }
    std::u16string ToMoniker(const char16_t* path, const char16_t* base, const char16_t* prefix, unsigned flags) {
        WCHAR buffer[300];
        if (!PathToMoniker(path, base, prefix, buffer, 300, flags)) return u"<none>";
        return buffer;
    }

    testsupport::TempDir scratch_{"monikers-registry"};
    std::filesystem::path m_dir;
    Context m_context;
};

using testsupport::Narrow;

}  // namespace

TEST_F(PathMonikersTest, ResolvesMonikers) {
    // In "APDG:/SMDG:..\Data\roads.ini" the base is C:\Apps\Tool; the two dots remove Tool, and
    // the result C:\Apps\Data\roads.ini is still under the root C:\Apps.
    const struct {
        const char16_t* moniker;
        const char16_t* path;
    } cases[] = {
        {u"APDG:", u"C:\\Apps\\Tool"},
        {u"APDG:/SMDG:roads.ini", u"C:\\Apps\\Tool\\roads.ini"},
        {u"APDG:/SMDG:..\\Data\\roads.ini", u"C:\\Apps\\Data\\roads.ini"},
        {u"APDGX:/SMDG:a/SMDG:b.ini", u"C:\\Apps\\Tool\\a\\b.ini"},
        {u"FLDG:/SMDG:Sub\\f.ini", u"C:\\Data\\Sub\\f.ini"},
        {u"SMDG:C:\\Data\\f.ini", u"C:\\Data\\f.ini"},
        {u"RGDG:Folders\\Roads/SMDG:ontario.kvo", u"C:\\Data\\Roads\\ontario.kvo"},
        {u"MPDG:Map:Start:Path", u"C:\\Apps\\Mapped"},
        {u"MPDG:Map:Start:Path:a.ini", u"C:\\Data\\Files\\b.ini"},
        {u"FLDG:/MPDG:Map:Start:Path", u"<refused>"},  // C:\Data\C:\Apps\Mapped is no path inside
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.moniker), c.path) << Narrow(c.moniker);
}

TEST_F(PathMonikersTest, RefusesHostileAndMalformedMonikers) {
    // The reason is compared too, so that a moniker refused for the wrong cause fails the test.
    // Roots match whole folder names: C:\Datastore begins with the text C:\Data but lies outside
    // it.
    const struct {
        const char16_t* moniker;
        const char16_t* reason;
    } cases[] = {
        {u"SMDG:C:\\Windows\\system.ini", u"the moniker leads outside the allowed folders"},
        {u"FLDG:/SMDG:..\\..\\..\\etc\\passwd", u"..\\ climbs above the base"},
        {u"FLDG:/SMDG:x\\..\\..\\..\\etc\\passwd", u"the moniker leads outside the allowed folders"},
        {u"FLDG:/SMDG:..\\Datastore\\f.ini", u"the moniker leads outside the allowed folders"},
        {u"SMDG:relative\\f.ini", u"the moniker leads outside the allowed folders"},
        {u"RGDG:Folders\\System/SMDG:win.ini", u"the moniker leads outside the allowed folders"},
        {u"RGDG:\\HKEY_LOCAL_MACHINE\\Software\\x", u"registry name outside the registry root"},
        {u"MPDG:Loop:A:Path", u"registry map redirections do not end"},
        {u"APDG:/APDG:", u"APDG: must be the first step"},
        {u"SMDG:C:\\Data/FLDG:", u"FLDG: must be the first step"},
        {u"XXXX:/SMDG:f", u"unknown moniker tag"},
        {u"APDG", u"moniker step without a tag"},
        {u"APDG:/noColon", u"moniker step without a tag"},
        {u"RGDG:Folders\\Missing", u"registry value not found"},
    };
    for (const auto& c : cases) {
        std::u16string why;
        EXPECT_EQ(Resolve(c.moniker, &why), u"<refused>") << Narrow(c.moniker);
        EXPECT_EQ(why, c.reason) << Narrow(c.moniker);
    }
    m_context.roots.clear();
    EXPECT_EQ(Resolve(u"APDG:"), u"<refused>");  // no allowed roots, nothing resolves
}

TEST_F(PathMonikersTest, PathsToMonikersAndBack) {
    // The last argument decides which paths get a moniker. A file in Sub gets one with 8 but none
    // with 0. With 10 a folder beside the base is reached through ..\, yet another drive gives
    // none; with 11 that path is written out in full. With 4 the file name is dropped.
    EXPECT_EQ(ToMoniker(u"C:\\Data\\Sub\\f.ini", u"C:\\Data\\", u"FLDG:", 8), u"FLDG:/SMDG:Sub\\f.ini");
    EXPECT_EQ(ToMoniker(u"C:\\Other\\f.ini", u"C:\\Data\\", u"FLDG:", 10), u"FLDG:/SMDG:..\\Other\\f.ini");
    EXPECT_EQ(ToMoniker(u"D:\\x\\f.ini", u"C:\\Apps\\Tool", u"APDG:", 11), u"SMDG:D:\\x\\f.ini");
    EXPECT_EQ(ToMoniker(u"C:\\Data\\f.ini", u"C:\\Data", u"FLDG:", 4), u"FLDG:");
    // Letter case does not matter when the path is matched against the base.
    EXPECT_EQ(ToMoniker(u"c:\\data\\f.ini", u"C:\\Data", u"FLDG:", 0), u"FLDG:/SMDG:f.ini");
    EXPECT_EQ(ToMoniker(u"C:\\Data\\Sub\\f.ini", u"C:\\Data\\", u"FLDG:", 0), u"<none>");
    EXPECT_EQ(ToMoniker(u"D:\\x\\f.ini", u"C:\\Data\\", u"FLDG:", 10), u"<none>");

    // Both ways over the context.
    for (const char16_t* path : {u"C:\\Data\\f.ini", u"C:\\Data\\Sub\\Deeper\\g.prj"}) {
        WCHAR moniker[300], back[300];
        ASSERT_TRUE(PathToContextFolderMoniker(m_context, path, moniker, 300, 10));
        ASSERT_TRUE(MonikerToPath(m_context, moniker, back, 300));
        EXPECT_EQ(std::u16string(back), path);
    }
    WCHAR moniker[300], back[300];
    // C:\Apps lies outside the data folder but is itself an allowed root, so the climbing moniker
    // resolves again.
    ASSERT_TRUE(PathToContextFolderMoniker(m_context, u"C:\\Apps\\x.ini", moniker, 300, 10));
    EXPECT_EQ(std::u16string(moniker), u"FLDG:/SMDG:..\\Apps\\x.ini");
    ASSERT_TRUE(MonikerToPath(m_context, moniker, back, 300));
    EXPECT_EQ(std::u16string(back), u"C:\\Apps\\x.ini");
}
