/*
 * Writes small symbol catalogues to a scratch folder, loads them and asks the lookup functions
 * what was kept. LoadSymbolCatalogue fills a catalogue that the free lookup functions read without
 * being handed it, so a test has to load before it looks anything up, and what an earlier load
 * left must be gone after the next. A failed load returns false and hands back an exception
 * object, which the caller deletes.
 */
#include "engine/roamview/SymbolCatalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace roamview;

class CatalogueTest : public ::testing::Test {
protected:
    // Loads the text as a catalogue; the exception kind in *kind.
    bool Load(const char* text, const char** kind = nullptr) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the load reads it.
        std::ofstream(dir / "c.xml") << text;
        CException* e = nullptr;
        const bool ok = LoadSymbolCatalogue(win32::FromHostPath((dir / "c.xml").string()).c_str(), &e);
        if (kind) *kind = !e ? "" : e->IsKindOf(RUNTIME_CLASS(CArchiveException)) ? "archive" : "other";
        // MFC exceptions are freed through Delete, not the delete operator.
        if (e) e->Delete();
        return ok;
    }
    testsupport::TempDir scratch{"rvcat"};
    // Initialised from scratch, so it has to stay declared after it.
    const fs::path dir{scratch.Path()};
};

// One font and character at sizes 10 and 20, for the choice by size, with an unknown element
// between symbols that the load must pass over.
constexpr const char* kTwoSizes =
    "<ROAMVIEWSYMBOLS><SYMBOLS>"
    "<SYMBOL file=\"hwy.bmp\"><DYXCHAR font=\"Shields\" char=\"65\" size=\"10\"/></SYMBOL>"
    "<SYMBOL file=\"hwybig.bmp\"><DYXCHAR font=\"Shields\" char=\"65\" size=\"20\"/></SYMBOL>"
    "<OTHER/><SYMBOL file=\"x.bmp\"><DYXCHAR font=\"Shields\" char=\"x\" size=\"1\"/></SYMBOL>"
    "</SYMBOLS><POINTS><POINT type=\"square\" filled=\"false\"><DYXCHAR font=\"Dots\" char=\"7\"/></POINT>"
    "</POINTS></ROAMVIEWSYMBOLS>";

TEST_F(CatalogueTest, LookupsBySize) {
    ASSERT_TRUE(Load(kTwoSizes));
    // The largest size not above the one asked for wins: 24 and 20 give the entry of 20, 15 gives
    // that of 10, and 8 lies below both and gives nothing.
    const std::pair<int, const char16_t*> sizes[] = {{24, u"hwybig.bmp"}, {20, u"hwybig.bmp"}, {15, u"hwy.bmp"}, {8, nullptr}};
    for (auto [size, file] : sizes) {
        const auto found = FindSymbol(u"Shields", 65, size);
        if (file) EXPECT_EQ(found, std::u16string(file)) << size;
        else EXPECT_FALSE(found) << size;
    }
    EXPECT_EQ(FindSymbolAnySize(u"Shields", 65), u"hwy.bmp");
    EXPECT_EQ(FindSymbolAnySize(u"Shields", 0), u"x.bmp");  // char "x" is 0
    EXPECT_FALSE(FindSymbolAnySize(u"shields", 65));        // font names compare exactly
    const auto point = FindPoint(u"Dots", 7);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->type, u"square");
    EXPECT_FALSE(point->filled);
}

TEST_F(CatalogueTest, BadDocumentsFail) {
    const char* kind = nullptr;
    // A bad POINT keeps what was read before it.
    EXPECT_FALSE(Load("<ROAMVIEWSYMBOLS><SYMBOLS><SYMBOL file=\"a\"><DYXCHAR font=\"F\" char=\"1\" size=\"1\"/></SYMBOL>"
                      "</SYMBOLS><POINTS><POINT type=\"triangle\" filled=\"true\"/></POINTS></ROAMVIEWSYMBOLS>",
                      &kind));
    EXPECT_STREQ(kind, "archive");
    EXPECT_EQ(FindSymbolAnySize(u"F", 1), u"a");
    // In turn: a wrong root, a root without content, a filled value that is neither true nor
    // false, a SYMBOL without its file, and text that is no XML.
    for (const char* bad : {"<OTHER><SYMBOLS/></OTHER>", "<ROAMVIEWSYMBOLS/>",
                            "<ROAMVIEWSYMBOLS><POINTS><POINT type=\"circle\" filled=\"yes\"/></POINTS></ROAMVIEWSYMBOLS>",
                            "<ROAMVIEWSYMBOLS><SYMBOLS><SYMBOL><DYXCHAR font=\"F\" char=\"1\" size=\"1\"/></SYMBOL></SYMBOLS></ROAMVIEWSYMBOLS>",
                            "not xml"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Load(bad, &kind));
        EXPECT_STREQ(kind, "archive");
    }
    EXPECT_FALSE(FindSymbolAnySize(u"F", 1));  // emptied by the load
    // Filled again so that the missing file below has entries to clear.
    ASSERT_TRUE(Load(kTwoSizes));
    CException* e = nullptr;
    EXPECT_FALSE(LoadSymbolCatalogue(win32::FromHostPath((dir / "none.xml").string()).c_str(), &e));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    e->Delete();
    EXPECT_FALSE(FindSymbolAnySize(u"Shields", 65));  // a missing file leaves nothing behind
}

TEST_F(CatalogueTest, ShippedCatalogueLoads) {
    CException* e = nullptr;
    ASSERT_TRUE(LoadSymbolCatalogue(
        win32::FromHostPath(QUILLON_TEST_DATA_DIR "/../../data/Bin/VantorqSymbols.xml").c_str(), &e));
    EXPECT_EQ(FindSymbolAnySize(u"Shields", 66), u"sthwy1");
}

}  // namespace
