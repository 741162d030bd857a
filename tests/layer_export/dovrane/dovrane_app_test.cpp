// The library's application object: the resource module chosen for the
// user's language (the language library, or the own resources when it is
// missing or the language needs none), the own controls registered there,
// and both undone at the end.
#include "layer_export/dovrane/DovraneApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "layer_export/dovrane/DovraneModule.h"
#include "platform/ui/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/module.h"

namespace {

std::u16string Text(HINSTANCE module, UINT id) {
    char16_t buffer[256] = {};
    const int n = ::LoadStringW(module, id, buffer, 256);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool HasUpDown(HINSTANCE module) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    return ::GetClassInfoExW(module, u"UpDown", &cls) != FALSE;
}

// French 0x040C, Arabic 0x0401, Hebrew 0x040D, English 0x0409.
TEST(DovraneApplication, ResourceModuleByLanguageAndControlsOnIt) {
    ::unsetenv("VOSK_RTL");
    ::unsetenv("VOSK_RTLUI");
    const HINSTANCE own = dovrane::DovraneOwnModule();
    dovrane::DovraneApp app;
    // No language library yet: the own resources for everybody.
    ASSERT_TRUE(app.InitInstance(0x040C));
    EXPECT_EQ(app.Resources(), own);
    EXPECT_TRUE(HasUpDown(own));
    app.ExitInstance();
    EXPECT_FALSE(HasUpDown(own));

    const HMODULE french = win32::RegisterModule(u"ResDovrane.dll");
    const win32::StringEntry texts[] = {{4011, u"Exportation"}};
    ASSERT_TRUE(win32::RegisterStringTable(french, texts, 1));
    struct Case {
        LANGID language;
        const char* rtlUi;  // VOSK_RTLUI, null: unset
        bool languageLibrary;
    };
    const Case cases[] = {
        {0x040C, nullptr, true}, {0x0409, nullptr, false}, {0x0401, nullptr, false},
        {0x0401, "true", true},  {0x040D, nullptr, false}, {0x040D, "TRUE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.language << " " << (c.rtlUi ? c.rtlUi : "-"));
        if (c.rtlUi)
            ::setenv("VOSK_RTLUI", c.rtlUi, 1);
        else
            ::unsetenv("VOSK_RTLUI");
        ASSERT_TRUE(app.InitInstance(c.language));
        EXPECT_EQ(app.Resources(), c.languageLibrary ? french : own);
        EXPECT_EQ(Text(app.Resources(), 4011), c.languageLibrary ? u"Exportation" : u"Export");
        EXPECT_TRUE(HasUpDown(app.Resources()));
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_FALSE(HasUpDown(app.Resources() ? app.Resources() : own));
    }
    ::unsetenv("VOSK_RTLUI");
}

// The debugger output marks each start and end once; a second start while
// started does nothing.
TEST(DovraneApplication, StartAndEndWrittenOnce) {
    const std::u16string before = win32::DebugOutput();
    dovrane::DovraneApp app;
    ASSERT_TRUE(app.InitInstance(0x0409));
    ASSERT_TRUE(app.InitInstance(0x0409));
    app.ExitInstance();
    app.ExitInstance();
    EXPECT_EQ(win32::DebugOutput().substr(before.size()), u"Dovrane.DLL Initializing!\nDovrane.DLL Terminating!\n");
}

}  // namespace
