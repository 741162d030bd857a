// The handheld transfer library's module: its object map, registration,
// class objects and language resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "handheld/extension/FennicExtension.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/module/LindrelModule.h"
#include "platform/com/ptr.h"
#include "platform/kernfold/kernfold.h"
#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

// The golden file sits outside the test data directory, one level up and then under
// handheld/module.
const std::string kGolden = std::string(QUILLON_TEST_DATA_DIR) + "/../handheld/module/lindrel_registration.txt";

// Binary mode keeps line ends as they are stored, so the comparison is byte for byte. A file that
// cannot be opened gives an empty string, which then fails against the dump.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Six classes with ProgIDs on "voskEditorExt", their categories, as a
// sorted dump; unregistration takes them away again.
TEST(LindrelModule, RegistrationOfTheSixClasses) {
    const testsupport::ScratchRegistry registry;
    // Taken before the first registration, as the baseline that unregistration is measured against
    // at the end.
    const std::string before = testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR");
    const std::u16string module = u"C:\\Program Files\\Dorvane\\bin\\Lindrel.dll";
    ASSERT_EQ(handheld::LindrelRegisterServer(module), S_OK);
    ASSERT_EQ(handheld::LindrelRegisterServer(module), S_OK);  // twice: the same keys
    const std::string dump =
        testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR", {{"C:\\Program Files\\Dorvane\\bin\\Lindrel.dll", "%MODULE%"}});
    // With the variable set, to whatever value, the golden is rewritten first and the comparison
    // below reads the new text. The stream is a temporary, so it is flushed and closed before
    // ReadFile opens the same path.
    if (::getenv("QUILLON_UPDATE_GOLDENS")) std::ofstream(kGolden, std::ios::binary) << dump;
    EXPECT_EQ(dump, ReadFile(kGolden));
    // Checked apart from the golden, so regenerating that file cannot let this name in.
    EXPECT_EQ(dump.find("FennicDataTransfer"), std::string::npos);
    ASSERT_EQ(handheld::LindrelUnregisterServer(), S_OK);
    // The shared "CLSID" key stays.
    EXPECT_EQ(testsupport::DumpRegistry(HKEY_CLASSES_ROOT, "HKCR"), before + "[HKCR\\CLSID]\n");
}

TEST(LindrelModule, ClassObjects) {
    testsupport::TempDir dir;
    dir.Write("placeholder", "");
    // create_directory makes one level only, so the temporary directory itself has to exist by
    // now. The Vosk/Dorvane folders below it are not made here.
    std::filesystem::create_directory(dir.File("appdata"));
    const std::u16string appData = dir.Win("appdata");
    // Has to come before the log object is made and saved, as the file is expected under this
    // folder.
    SetEnvironmentVariableW(u"APPDATA", appData.c_str());
    // Starts non-null so that the check below proves a failed call clears the output pointer.
    void* p = reinterpret_cast<void*>(1);
    constexpr CLSID kUnknown = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(handheld::LindrelGetClassObject(kUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    // Every registered class is made (the commands and the toolbar are
    // tested in tests/handheld/commands).
    IClassFactory* factory = nullptr;
    ASSERT_EQ(handheld::LindrelGetClassObject(CLSID_VzTransLog, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    IVzTransLog* log = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IVzTransLog, reinterpret_cast<void**>(&log)), S_OK);
    EXPECT_EQ(log->Save(), S_OK);
    EXPECT_TRUE(dir.Exists("appdata/Vosk/Dorvane/VzTrans.log"));
    log->Release();
    factory->Release();
    // The extension, made by its class.
    factory = nullptr;
    ASSERT_EQ(handheld::LindrelGetClassObject(CLSID_FennicExtension, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    IHostExtension* extension = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IHostExtension, reinterpret_cast<void**>(&extension)), S_OK);
    BSTR name = nullptr;
    EXPECT_EQ(extension->GetName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Vosk Fennic Tools");
    SysFreeString(name);
    extension->Release();
    factory->Release();
    // The log, the extension and both factories are released by now, yet the module is still
    // expected to refuse unloading.
    EXPECT_EQ(handheld::LindrelCanUnloadNow(), S_FALSE);
    // A null value removes the variable, and the default log path then falls back to the current
    // directory.
    SetEnvironmentVariableW(u"APPDATA", nullptr);
    EXPECT_EQ(handheld::DefaultCheckoutLogPath(), u".\\VzTrans.log");
}

TEST(LindrelModule, LanguageResources) {
    const HINSTANCE own = handheld::LindrelOwnModule();
    kf::String help;
    ASSERT_TRUE(help.LoadStringW(own, handheld::kHelpFileString));
    EXPECT_EQ(help.Text(), u"vosk_csEditorExt.hlp");
    HMODULE res = win32::RegisterModule(u"ResLindrel.dll");
    // The rows below keep pointers into this string, so it must stay alive and unchanged until the
    // loop ends.
    const std::u16string file = u"C:\\bin\\Lindrel.dll";
    // The German rows differ only in file name within the same folder, so the name decides whether
    // a library is found. Hebrew gets the library only with the switch on, while German needs no
    // switch.
    const struct {
        LANGID language;
        bool rtlUi;
        const char16_t* file;
        bool wantRes;
    } cases[] = {
        {0x0409, false, file.c_str(), false},  // English: never looked for
        {0x0407, false, file.c_str(), true},   // German: the language library
        {0x0407, false, u"C:\\bin\\Other.dll", false},  // none beside it: own
        {0x040D, false, file.c_str(), false},  // Hebrew, interface switch off
        {0x040D, true, file.c_str(), true},
        {0x0401, true, file.c_str(), true},
    };
    // A failure prints the language in decimal, 1031 for 0x0407 and 1037 for 0x040D. Each of these
    // stands in two rows, so the expected module helps to tell which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(handheld::ChooseResourceModule(c.language, c.rtlUi, own, c.file), c.wantRes ? res : own) << c.language;
}

}  // namespace
