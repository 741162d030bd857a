// The handheld extension: its remembered settings, the form size kept in
// the registry, the output folder from the device partnership, the log it
// keeps and saves, and the answers it gives to automation.
#include "handheld/extension/FennicExtension.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/TempDir.h"

namespace {

// A store of its own, and APPDATA and TMPDIR inside the test's folder.
class FennicExtension : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("WIN32_REGISTRY_DIR", dir_.File("registry").c_str(), 1);
        // Has to follow the change of WIN32_REGISTRY_DIR, so that the store in the test's own
        // folder is the one in use and no setting from another test shows through.
        win32::testing::ReloadRegistry();
        std::filesystem::create_directories(dir_.File("appdata"));
        SetEnvironmentVariableW(u"APPDATA", dir_.Win("appdata").c_str());
        std::filesystem::create_directories(dir_.File("tmp"));
        ::setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
    }
    void TearDown() override {
        SetEnvironmentVariableW(u"APPDATA", nullptr);
        ::unsetenv("TMPDIR");
        win32::testing::ReloadRegistry();
    }
    // Makes a new extension and owns its only handed-out reference through Attach. Calling it
    // again within a test plays the part of the next session: what the new object knows must come
    // from the registry or the environment.
    static _com_ptr_t<IUnknown> Make() {
        IUnknown* p = nullptr;
        EXPECT_EQ(handheld::CreateFennicExtension(&p), S_OK);
        _com_ptr_t<IUnknown> out;
        out.Attach(p);
        return out;
    }
    // Stores a text value below HKEY_CURRENT_USER, creating missing keys on the way. It returns
    // void because ASSERT_EQ can only be used in such a function.
    static void SetText(const std::u16string& path, const char16_t* name, const std::u16string& value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminating null that REG_SZ calls for: Crew7
        // gives (5 + 1) * 2 = 12.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
        RegCloseKey(key);
    }
    static std::u16string Folder(IUnknown* extension) {
        handheld::transfer::Bstr s;
        EXPECT_EQ(_com_ptr_t<IFennicSettings>(extension)->get_OutputFolder(&s.b), S_OK);
        return s.Text();
    }
    testsupport::TempDir dir_{"hh-ext"};
};

// A minimal application for Start: it has no document and no window, and it finds no extension,
// counting how often it was asked for one.
class FakeApplication final : public com::Object<IApplication> {
public:
    // The comma operator clears the out parameter first and then yields S_OK as the return value;
    // the other methods here do the same.
    HRESULT get_Document(IHostDocument** d) override { return *d = nullptr, S_OK; }
    HRESULT get_hWnd(LONG* h) override { return *h = 0, S_OK; }
    HRESULT FindExtension(IUID*, IUnknown** e) override {
        ++asked;
        return *e = nullptr, S_OK;
    }
    int asked = 0;
};

}  // namespace

TEST_F(FennicExtension, SettingsStartAsDefaultsAndReadBack) {
    _com_ptr_t<IUnknown> ext = Make();
    _com_ptr_t<IFennicSettings> get(ext);
    _com_ptr_t<IFennicSettingsEdit> put(ext);
    _com_ptr_t<IFennicTransfer> transfer(ext);
    // All five interfaces must be reachable from the one object, since the test sets values
    // through one and reads them through another.
    ASSERT_TRUE(get && put && transfer && _com_ptr_t<IHostExtension>(ext) && _com_ptr_t<IFennicExtension>(ext));
    // The type starts at 9 and the flags at 0, none of them a default, so the values compared
    // below can only have been written by the getters.
    LONG w = 0, h = 0, type = 9;
    VARIANT_BOOL query = 0, visible = 0, map = 0;
    EXPECT_EQ(get->GetFormSize(&w, &h), S_OK);
    EXPECT_EQ(get->get_ExtentType(&type), S_OK);
    get->get_UseDefinitionQuery(&query), get->get_VisibleFieldsOnly(&visible), get->get_CreateMap(&map);
    // The flags read -1 because that is the value of VARIANT_TRUE; comparing them with 1 would
    // fail.
    EXPECT_EQ((std::vector<LONG>{w, h, type, query, visible, map}), (std::vector<LONG>{130, 130, 0, -1, -1, -1}));

    EXPECT_EQ(put->put_ExtentType(3), S_OK);
    put->put_UseDefinitionQuery(VARIANT_FALSE), put->put_VisibleFieldsOnly(VARIANT_FALSE), put->put_CreateMap(VARIANT_FALSE);
    handheld::transfer::Bstr folder(u"C:\\Out");
    EXPECT_EQ(put->put_OutputFolder(folder), S_OK);
    get->get_ExtentType(&type), get->get_UseDefinitionQuery(&query), get->get_VisibleFieldsOnly(&visible),
        get->get_CreateMap(&map);
    EXPECT_EQ((std::vector<LONG>{type, query, visible, map}), (std::vector<LONG>{3, 0, 0, 0}));
    EXPECT_EQ(Folder(ext), u"C:\\Out");

    // One null pointer is enough for a refusal, even when the other is valid.
    EXPECT_EQ(transfer->GetTransferFormSize(&w, nullptr), E_POINTER);
    EXPECT_EQ(transfer->SetTransferFormSize(40, 50), S_OK);
    EXPECT_EQ(transfer->GetTransferFormSize(&w, &h), S_OK);
    EXPECT_EQ((std::vector<LONG>{w, h}), (std::vector<LONG>{40, 50}));
    EXPECT_EQ(get->GetFormSize(&w, &h), S_OK);
    // The transfer form's size is separate from the settings' form size: after 40 by 50 was set
    // there, this one still reads 130 by 130.
    EXPECT_EQ((std::vector<LONG>{w, h}), (std::vector<LONG>{130, 130}));
    for (HRESULT hr : {get->GetFormSize(nullptr, &h), get->get_ExtentType(nullptr), get->get_OutputFolder(nullptr),
                       get->get_CreateMap(nullptr)})
        EXPECT_EQ(hr, E_POINTER);
}

TEST_F(FennicExtension, FormSizeOutlivesTheSessionInTheRegistry) {
    // The extension is a temporary whose pointer is released at the end of the statement, so the
    // size read back later cannot come from this object's memory.
    EXPECT_EQ(_com_ptr_t<IFennicSettingsEdit>(Make())->PutFormSize(200, 150), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, handheld::kFennicSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    // On input size is the room in x, four bytes, which is just what a REG_DWORD needs.
    DWORD x = 0, type = 0, size = sizeof x;
    EXPECT_EQ(RegQueryValueExW(key, u"FormSizeX", nullptr, &type, reinterpret_cast<BYTE*>(&x), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(x, 200u);
    RegCloseKey(key);

    _com_ptr_t<IUnknown> next = Make();
    LONG w = 0, h = 0;
    _com_ptr_t<IFennicSettings>(next)->GetFormSize(&w, &h);
    EXPECT_EQ((std::vector<LONG>{w, h}), (std::vector<LONG>{200, 150}));
    _com_ptr_t<IFennicTransfer>(next)->GetTransferFormSize(&w, &h);
    // The stored 200 by 150 belongs to the settings' form size alone; the transfer form in a new
    // extension starts again from 130 by 130.
    EXPECT_EQ((std::vector<LONG>{w, h}), (std::vector<LONG>{130, 130}));

    // A value of another type is not read: that side keeps its default.
    SetText(handheld::kFennicSettingsKey, u"FormSizeY", u"12");
    _com_ptr_t<IFennicSettings>(Make())->GetFormSize(&w, &h);
    // FormSizeY is now text, so the height falls back to 130 although the text reads 12, while the
    // width still comes from its DWORD, 200. Each side is judged by itself.
    EXPECT_EQ((std::vector<LONG>{w, h}), (std::vector<LONG>{200, 130}));
}

TEST_F(FennicExtension, OutputFolderFromTheDevicePartnership) {
    const std::u16string services = u"Software\\Microsoft\\Windows CE Services";
    // The temporary folder is expected with a closing backslash, whereas a path from the
    // partnership comes back just as it was stored.
    const std::u16string temp = dir_.Win("tmp") + u"\\";
    // No partnership: the temporary folder.
    EXPECT_EQ(Folder(Make()), temp);
    // A last device without a partner key: still the temporary folder.
    SetText(services, u"Last Device", u"Crew7");
    EXPECT_EQ(Folder(Make()), temp);
    // The value of Last Device, Crew7, names the key below Partners whose Briefcase Path becomes
    // the output folder. Both values are needed for the lookup to succeed.
    SetText(services + u"\\Partners\\Crew7\\Services\\Synchronization", u"Briefcase Path", u"C:\\Sync\\Crew7");
    // One extension is held from here on, where the steps above made a new one each time, because
    // the point now is what a single object remembers.
    _com_ptr_t<IUnknown> ext = Make();
    EXPECT_EQ(Folder(ext), u"C:\\Sync\\Crew7");
    // Kept: a later partnership does not change it, a stored folder does.
    SetText(services + u"\\Partners\\Crew7\\Services\\Synchronization", u"Briefcase Path", u"C:\\Other");
    EXPECT_EQ(Folder(ext), u"C:\\Sync\\Crew7");
    handheld::transfer::Bstr chosen(u"D:\\Chosen");
    _com_ptr_t<IFennicSettingsEdit>(ext)->put_OutputFolder(chosen);
    EXPECT_EQ(Folder(ext), u"D:\\Chosen");
}

TEST_F(FennicExtension, StartKeepsTheApplicationAndStopSavesTheLog) {
    _com_ptr_t<IUnknown> ext = Make();
    _com_ptr_t<IHostExtension> host(ext);
    BSTR name = nullptr;
    EXPECT_EQ(host->GetName(nullptr), E_POINTER);
    ASSERT_EQ(host->GetName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Vosk Fennic Tools");
    // The caller owns the string that GetName hands out and has to free it.
    SysFreeString(name);
    VARIANT v;
    VariantInit(&v);
    // The variant is still empty here, which Start refuses just as it refuses an object of the
    // wrong kind below.
    EXPECT_EQ(host->Start(&v), E_UNEXPECTED);
    // The variant only borrows the pointers put into it, with no reference added, so VariantClear
    // must not be called on it: it would release a reference that was never taken.
    v.vt = VT_UNKNOWN;
    v.punkVal = ext;  // not an application
    EXPECT_EQ(host->Start(&v), E_UNEXPECTED);
    auto* app = new FakeApplication();
    v.punkVal = app->Identity();
    EXPECT_EQ(host->Start(&v), S_OK);
    // Gives up the test's own reference, so app must not be used after this line.
    app->Release();

    _com_ptr_t<IFennicExtension> fennic(ext);
    EXPECT_EQ(fennic->GetTransLog(nullptr), E_POINTER);
    _com_ptr_t<IUnknown> a, b;
    ASSERT_EQ(fennic->GetTransLog(&a), S_OK);
    ASSERT_EQ(fennic->GetTransLog(&b), S_OK);
    // Repeated calls return the same log object; with a new one each time, entries added through
    // one pointer would be missing from the other.
    EXPECT_EQ(a.GetInterfacePtr(), b.GetInterfacePtr());
    EXPECT_TRUE(_com_ptr_t<IVzTransLog>(a));
    // Asking for the log does not write it to disk. The file appears only after Stop.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("appdata/Vosk/Dorvane/VzTrans.log")));
    EXPECT_EQ(host->Stop(), S_OK);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("appdata/Vosk/Dorvane/VzTrans.log")));
}

TEST_F(FennicExtension, CheckInWithoutAnEditSessionFails) {
    _com_ptr_t<IUnknown> ext = Make();
    auto* app = new FakeApplication();
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = app->Identity();
    ASSERT_EQ(_com_ptr_t<IHostExtension>(ext)->Start(&v), S_OK);
    // The application is asked for its editor; without one nothing is checked in.
    EXPECT_TRUE(FAILED(_com_ptr_t<IFennicTransfer>(ext)->CheckIn(nullptr)));
    // Exactly one question to the application: the failure comes after looking for the editor, not
    // before, and the search is not repeated.
    EXPECT_EQ(app->asked, 1);
    // Starts as a non-null dummy value so that the check for null below proves the failed call
    // cleared it.
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(_com_ptr_t<IFennicTransfer>(ext)->CreateDataTransfer(VARIANT_TRUE, nullptr, nullptr, nullptr), E_POINTER);
    // Here only the folder and the map are null while the out pointer is valid, so this failure
    // comes from the arguments and not from the E_POINTER check above.
    EXPECT_TRUE(FAILED(_com_ptr_t<IFennicTransfer>(ext)->CreateDataTransfer(VARIANT_TRUE, nullptr, nullptr, &out)));
    EXPECT_EQ(out, nullptr);
    _com_ptr_t<IHostExtension>(ext)->Stop();
    // Released last, because the counter in app is read after CheckIn and the extension is stopped
    // first.
    app->Release();
}
