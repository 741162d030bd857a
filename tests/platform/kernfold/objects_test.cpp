// Kernfold's holders, files, categories, reports and install folder.
#include "platform/kernfold/objects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/ui/test/session.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

bool RegisterKernfoldResources(HMODULE module);

namespace {

using kf::String;

// The module is registered and filled with its string resources on the first call, and later calls
// return the same handle.
HINSTANCE Texts() {
    static HMODULE m = [] {
        HMODULE h = win32::RegisterModule(u"kernfold_test_texts");
        RegisterKernfoldResources(h);
        return h;
    }();
    return m;
}

// Binary, so the bytes compare exactly as written. A missing file reads as empty.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(KernfoldHolders, BStringOwnsAndHandsOut) {
    kf::BString a(u"roads");
    EXPECT_EQ(a.Length(), 5);
    kf::BString b = a;  // a copy, not the same BSTR
    EXPECT_NE(static_cast<BSTR>(b), static_cast<BSTR>(a));
    EXPECT_EQ(b.ToString().Text(), u"roads");
    // The address is an out parameter: what was held is freed first.
    BSTR* out = &b;
    // Since taking the address empties the holder, it must not be done merely to look at the
    // value.
    EXPECT_EQ(*out, nullptr);
    *out = SysAllocString(u"name");
    EXPECT_EQ(b.ToString().Text(), u"name");
    // Detach passes ownership to the caller, who frees the BSTR, and leaves the holder null.
    BSTR taken = b.Detach();
    EXPECT_EQ(static_cast<BSTR>(b), nullptr);
    SysFreeString(taken);
    kf::BString moved = std::move(a);
    EXPECT_EQ(moved.ToString().Text(), u"roads");
    EXPECT_EQ(kf::BString().ToString().Text(), u"");
}

TEST(KernfoldHolders, VariantAndGuid) {
    kf::Variant v(String(u"text"));
    EXPECT_EQ(v.Type(), VT_BSTR);
    kf::Variant copy = v;
    EXPECT_EQ(std::u16string(copy.Get().bstrVal), u"text");
    // Copying a variant copies its string too; sharing the pointer would free it twice.
    EXPECT_NE(copy.Get().bstrVal, v.Get().bstrVal);
    VARIANT* out = &copy;
    // As with BString, taking the address clears what was held, ready for use as an out parameter.
    EXPECT_EQ(out->vt, VT_EMPTY);
    EXPECT_EQ(kf::Variant(LONG{7}).Get().lVal, 7);

    constexpr GUID g = {0x818B37C0, 0xF34E, 0x11D2, {0xBC, 0x8F, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
    const kf::Guid guid(g);
    EXPECT_EQ(guid.Text().Text(), u"{818B37C0-F34E-11D2-BC8F-0080C7E04196}");
    com::RegisterComClasses();
    _com_ptr_t<IUID> uid;
    ASSERT_EQ(guid.GetUID(&uid), S_OK);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(uid->get_Value(&value), S_OK);
    CLSID back{};
    ASSERT_EQ(value.vt, VT_BSTR);
    // The text is parsed back and compared as an identifier, so the check does not depend on how
    // the text is spelled.
    EXPECT_EQ(CLSIDFromString(value.bstrVal, &back), S_OK);
    EXPECT_TRUE((back == g));
    VariantClear(&value);
    EXPECT_EQ(guid.GetUID(nullptr), E_POINTER);
}

// Each Create mode against an existing file; the written bytes read back.
TEST(KernfoldFiles, CreateModesWriteAndDelete) {
    testsupport::TempDir dir("kernfold-file");
    const std::string path = dir.Path() + "/script.vbs";
    const String name(win32::FromHostPath(path));
    struct Case {
        BOOL replace, append;
        bool opens;
        const char* after;
    };
    // Append wins over replace when both are set. With neither, an existing file is refused and
    // keeps its content.
    for (const Case& c : {Case{1, 0, true, "new"}, Case{0, 0, false, "old"}, Case{0, 1, true, "oldnew"},
                          Case{1, 1, true, "oldnew"}}) {
        // The temporary stream closes at the end of the statement, so the old bytes are on disk
        // before Create runs.
        std::ofstream(path, std::ios::binary) << "old";
        kf::File f(name);
        EXPECT_EQ(f.Create(c.replace, c.append), c.opens) << c.replace << c.append;
        if (c.opens) {
            EXPECT_TRUE(f.Write("new", 3));
        }
        // Closed before reading back, so that the bytes are in the file. A write after this must
        // fail.
        f.Close();
        EXPECT_EQ(ReadAll(path), c.after) << c.replace << c.append;
        EXPECT_FALSE(f.Write("x", 1));  // closed
    }
    kf::File f(name);
    EXPECT_TRUE(f.Delete());
    EXPECT_FALSE(kf::FileExists(name));
    // Deleting a file that is already gone reports failure.
    EXPECT_FALSE(f.Delete());
    kf::File fresh(name);
    ASSERT_TRUE(fresh.Create(0, 0));  // a missing file may be made without replace
    // More than 65536 bytes, so a write limited to a 16-bit length or a single 64 KiB block would
    // show up in the size.
    ASSERT_TRUE(fresh.Write(std::string(70000, 'a').data(), 70000));
    fresh.Close();
    EXPECT_EQ(ReadAll(path).size(), 70000u);
    // Replace does not make missing folders.
    EXPECT_FALSE(kf::File(String(win32::FromHostPath(dir.Path() + "/no/such/dir/f"))).Create(1, 0));
}

constexpr GUID kPages = {0x818B37C0, 0xF34E, 0x11D2, {0xBC, 0x8F, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
constexpr GUID kOther = {0xF1CAF8B0, 0x25C3, 0x11D3, {0x80, 0xDA, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
// The test expects kFirst before kSecond, which is the order both of their registration and of
// their key names.
constexpr CLSID kFirst = {0x10000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr CLSID kSecond = {0x20000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr CLSID kThird = {0x30000000, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};

// Membership is the mere presence of the category's key below the class; no value is written.
// RegCreateKeyExW also makes the keys in between.
void Implements(const CLSID& clsid, const GUID& cat) {
    HKEY k = nullptr;
    const std::u16string key = u"CLSID\\" + kf::Guid(clsid).Text().Text() + u"\\Implemented Categories\\" +
                               kf::Guid(cat).Text().Text();
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// Offers nothing beyond IUnknown, which is all the enumeration below asks for.
class Marker final : public com::Object<IUnknown> {};

TEST(KernfoldCategories, EnumeratesOnlyTheCategorysClasses) {
    // Declared first so that it lives until the end of the test, around all the keys made here.
    testsupport::ScratchRegistry registry;
    static const bool made = com::RegisterClass(kFirst, u"", [](IUnknown** out) {
        *out = (new Marker)->Identity();
        return S_OK;
    });
    (void)made;
    Implements(kFirst, kPages);
    Implements(kSecond, kPages);  // registered, but no class behind it
    Implements(kThird, kOther);
    HKEY k = nullptr;  // a key that is no class identifier is skipped
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\NotAGuid\\Implemented Categories", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);

    kf::CategoryMgr ids(kPages);
    // kThird belongs to another category and NotAGuid does not parse, which leaves two. kSecond
    // counts although nothing can create it, because this form only lists identifiers.
    EXPECT_EQ(ids.Count(), 2);
    CLSID c{};
    ASSERT_TRUE(ids.CreateNext(&c));
    EXPECT_TRUE((c == kFirst));
    ASSERT_TRUE(ids.CreateNext(&c));
    EXPECT_TRUE((c == kSecond));
    EXPECT_FALSE(ids.CreateNext(&c));

    // A new manager, because the first one has already been walked to its end.
    kf::CategoryMgr objects(kPages);
    IUnknown* out = nullptr;
    ASSERT_TRUE(objects.CreateNext(IID_IUnknown, reinterpret_cast<void**>(&out)));
    ASSERT_NE(out, nullptr);
    out->Release();
    // The result says whether there was another class, not whether an object was made. The
    // non-null start value proves that a failed creation sets null, so a caller looping over the
    // category must test the pointer as well.
    out = reinterpret_cast<IUnknown*>(1);
    EXPECT_TRUE(objects.CreateNext(IID_IUnknown, reinterpret_cast<void**>(&out)));  // there was one...
    EXPECT_EQ(out, nullptr);                                                         // ...that failed
    EXPECT_FALSE(objects.CreateNext(IID_IUnknown, reinterpret_cast<void**>(&out)));
    EXPECT_EQ(kf::CategoryMgr(GUID{}).Count(), 0);
}

TEST(KernfoldReports, BoxesThroughTheResponder) {
    ui::test::Session s;
    // Answers are matched by box title and have to be queued before the boxes open: two for the
    // reports and one for the question.
    s.Respond(u"Transfer", u"OK");
    s.Respond(u"Transfer", u"OK");
    s.Respond(u"Question", u"No");
    // The text and title come from string resources 101 and 100. No style is given, and the call
    // list below shows the default to be MB_OK with the error icon.
    EXPECT_EQ(kf::ReportError(Texts(), 101, 100), IDOK);
    EXPECT_EQ(kf::ReportError(Texts(), String(u"Plain text"), 100, MB_OK | MB_ICONWARNING), IDOK);
    EXPECT_EQ(kf::KfMessageBox(nullptr, String(u"Go on?"), String(u"Question"), MB_YESNO), IDNO);
    const std::vector<ui::ModalCall>& calls = s.ModalCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, u"The log cannot be written.");
    EXPECT_EQ(calls[0].style, MB_OK | MB_ICONERROR);
    EXPECT_EQ(calls[1].text, u"Plain text");
    EXPECT_EQ(calls[1].style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(calls[2].style, static_cast<UINT>(MB_YESNO));
}

// The size is in bytes and includes the terminating null: 7 characters are stored as 16 bytes.
// Calling it again overwrites the value, so each round of the table starts from its own.
void SetInstallDir(DWORD type, const std::u16string& text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vosk\\Q4\\CoreRuntime", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, u"InstallDir", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

TEST(KernfoldInstall, QueryInstallDirectoryTable) {
    testsupport::ScratchRegistry registry;
    // Filled beforehand to show that a failed query empties the result instead of leaving the old
    // folder.
    String folder(u"stale");
    EXPECT_FALSE(kf::QueryInstallDirectory(kf::kInstallDesktop, folder));  // no key
    EXPECT_TRUE(folder.IsEmpty());
    struct Case {
        DWORD type;
        const char16_t* stored;
        bool found;
        const char16_t* folder;
    };
    // One trailing separator of either kind is dropped. A lone backslash therefore ends up empty
    // and counts as not found, as does a value that is not of a string type.
    for (const Case& c : {Case{REG_SZ, u"C:\\Vosk\\Desktop", true, u"C:\\Vosk\\Desktop"},
                          Case{REG_SZ, u"C:\\Vosk\\Desktop\\", true, u"C:\\Vosk\\Desktop"},
                          Case{REG_EXPAND_SZ, u"/opt/vosk/", true, u"/opt/vosk"},
                          Case{REG_SZ, u"", false, u""}, Case{REG_SZ, u"\\", false, u""},
                          Case{REG_BINARY, u"C:\\x", false, u""}}) {
        SetInstallDir(c.type, c.stored);
        EXPECT_EQ(kf::QueryInstallDirectory(kf::kInstallDesktop, folder), c.found) << win32::HostPath(c.stored);
        EXPECT_EQ(folder.Text(), c.folder);
    }
    SetInstallDir(REG_SZ, u"C:\\Vosk");
    // A good value is stored first, so the refusal can only come from the product number 2.
    EXPECT_FALSE(kf::QueryInstallDirectory(2, folder));
}

TEST(KernfoldFonts, CjkRotationByCharacterSet) {
    LOGFONTW f{};
    // Just the character set changes between rounds while the rest of the font stays zero, so the
    // answer depends on that field alone.
    for (const auto& [charset, cjk] : {std::pair{0, false}, std::pair{128, true}, std::pair{129, true},
                                       std::pair{130, true}, std::pair{134, true}, std::pair{136, true},
                                       std::pair{177, false}, std::pair{2, false}}) {
        f.lfCharSet = static_cast<BYTE>(charset);
        EXPECT_EQ(kf::IsFontSupportCJKRotation(f), cjk) << charset;
    }
}

}  // namespace
