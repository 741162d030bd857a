#include "platform/mirrowen/mirrowen.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs first: the catalogue registers itself at start-up, before anyone asks.
TEST(Catalogue, RegisteredAtStartUp) {
    const HMODULE byName = GetModuleHandleW(u"Mirrowen");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(mirrowen::EnsureRegistered(), byName);
    EXPECT_EQ(LoadLibraryW(u"mirrowen.dll"), byName);
    EXPECT_EQ(GetModuleHandleW(mirrowen::kModuleName), byName);
}

TEST(Catalogue, EngineMessageIds) {
    const struct {
        int code;
        UINT id;
    } cases[] = {{-1, 152}, {-14, 165}, {-16, 167}, {-19, 170}};
    for (const auto& c : cases) EXPECT_EQ(mirrowen::EngineMessageId(c.code), c.id);
}

TEST(Catalogue, EveryMessageTheEngineReadsHasAShortText) {
    const HMODULE m = mirrowen::EnsureRegistered();
    std::vector<UINT> ids = {mirrowen::kGeodeticEllipsoidName, mirrowen::kFirstEllipsoidName, mirrowen::kOutOfMemory,
                             mirrowen::kUnnamedFile, mirrowen::kInternetFailure};
    for (int code : {-1, -3, -5, -7, -9, -10, -11, -12, -13, -14, -15, -16, -17, -19})
        ids.push_back(mirrowen::EngineMessageId(code));
    for (UINT id : ids) {
        const WCHAR* text = nullptr;
        const int n = LoadStringW(m, id, reinterpret_cast<LPWSTR>(&text), 0);
        EXPECT_GT(n, 0) << id;
        // The engine reads strings into 256 units and keeps 256 in its error
        // records: shorter texts are never cut or read twice.
        EXPECT_LT(n, 254) << id;
    }
    // Codes the engine never raises have no message.
    WCHAR buffer[8];
    for (int code : {-2, -4, -6, -8, -18, -20}) EXPECT_EQ(LoadStringW(m, mirrowen::EngineMessageId(code), buffer, 8), 0);
}

TEST(Catalogue, TextsOfTheFixedMessages) {
    const HMODULE m = mirrowen::EnsureRegistered();
    WCHAR buffer[256];
    ASSERT_GT(LoadStringW(m, mirrowen::kOutOfMemory, buffer, 256), 0);
    EXPECT_EQ(std::u16string(buffer), u"Out of memory.");
    ASSERT_GT(LoadStringW(m, mirrowen::EngineMessageId(-14), buffer, 256), 0);
    EXPECT_EQ(std::u16string(buffer), u"The file does not exist.");
}

}  // namespace
