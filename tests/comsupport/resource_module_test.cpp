// The language library of an add-on library: by user language and the
// right-to-left interface switch, and only ever a registered module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comsupport/ComModule.h"
#include "platform/win32/module.h"
#include "tests/support/TempDir.h"

namespace {

TEST(ComsupportModule, LanguageLibraryByLanguage) {
    const HINSTANCE own = win32::RegisterModule(u"Sample");
    HMODULE res = win32::RegisterModule(u"ResSample.dll");
    const std::u16string file = u"C:\\bin\\Sample.dll";
    const struct {
        LANGID language;
        bool rtlUi;
        const char16_t* file;
        bool wantRes;
    } cases[] = {
        {0x0409, false, file.c_str(), false},  // English: never looked for
        {0x0809, true, file.c_str(), false},
        {0x0407, false, file.c_str(), true},  // German: always tried
        {0x0407, false, u"C:\\bin\\Other.dll", false},  // missing: own resources
        {0x0407, false, u"Sample", true},  // the bare module name
        {0x040D, false, file.c_str(), false},  // Hebrew, interface switch off
        {0x040D, true, file.c_str(), true},
        {0x0401, false, file.c_str(), false},  // Arabic
        {0x0401, true, file.c_str(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comsupport::ChooseResourceModule(c.language, c.rtlUi, own, c.file), c.wantRes ? res : own)
            << c.language << " " << c.rtlUi;
}

// A file named like the language library in the working folder is never
// loaded: only registered modules are.
TEST(ComsupportModule, LanguageLibraryNeverFromTheSearchPath) {
    const HINSTANCE own = win32::RegisterModule(u"Planted");
    testsupport::TempDir dir;
    dir.Write("ResPlanted.dll", "planted");
    dir.Write("ResPlanted", "planted");
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(comsupport::ChooseResourceModule(0x0407, false, own, dir.Win("Planted.dll")), own);
    EXPECT_EQ(comsupport::ChooseResourceModule(0x0407, false, own, u"Planted.dll"), own);
    std::filesystem::current_path(was);
}

}  // namespace
