// A script compiled at build time, as a deliverable's is, and registered.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/module.h"
#include "platform/win32/resource.h"

bool RegisterGoldenStrings(HMODULE module);

namespace {

std::u16string Text(HMODULE m, UINT id) {
    const WCHAR* p = nullptr;
    const int n = LoadStringW(m, id, reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 ? std::u16string(p, n) : std::u16string();
}

TEST(BuildTable, RegistersTheCompiledScript) {
    HMODULE m = win32::RegisterModule(u"GoldenStrings");
    ASSERT_TRUE(RegisterGoldenStrings(m));
    EXPECT_TRUE(win32::ResourceRefusals(m).empty());
    // The test runs as an English user (or the user's language is missing):
    // US English texts.
    EXPECT_EQ(Text(m, 0), u"First & only");
    EXPECT_EQ(Text(m, 15), u"Größe – Ünïcödé € 中文");
    EXPECT_EQ(Text(m, 65535), u"&Last");
    EXPECT_EQ(Text(m, 1), u"Quote \"in\" text, tab\there, newline\n");
    EXPECT_NE(FindResourceExW(m, RT_STRING, MAKEINTRESOURCEW(1), 0x0407), nullptr);
}

}  // namespace
