// Style files: every field of a symbol (layers, outlines, fonts) written and
// read back, files the reader refuses with the cause and the file untouched,
// every cut of a symbol stream refused, and a failed write leaving the file
// there as it was.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/detail/Symbology.h"
#include "tests/support/TempDir.h"

namespace {

using hostcarto::Make;
using hostcarto::Ref;
using hostcarto::Symbol;
using hostcarto::SymbolKind;

// A two-layer marker with negative, fractional and non-ASCII values, so that a lost sign, rounding
// or a narrowed character shows up in the round trip. It has no separate outline symbol, so that
// branch needs another sample.
Ref<Symbol> Sample() {
    Ref<Symbol> marker = Make<Symbol>(SymbolKind::CharacterMarker);
    marker->color = hostcarto::Color::FromRgb(10, 20, 30);
    marker->secondColor = hostcarto::Color{0x123456, true};
    marker->size = 12.5;
    marker->angle = -45;
    marker->xOffset = 1.25;
    marker->yOffset = -0.5;
    marker->charIndex = 0x263A;
    marker->font = {u"DejaVu Sans \u00e9", 14, true, false, true};
    marker->outlined = true;
    marker->outlineSize = 0.75;
    marker->outlineColor = hostcarto::Color::FromRgb(255, 0, 0);
    marker->locked = true;
    Ref<Symbol> simple = Make<Symbol>(SymbolKind::SimpleMarker);
    simple->style = 4;
    simple->visible = false;
    Ref<Symbol> multi = Make<Symbol>(SymbolKind::MultiLayerMarker);
    multi->layers = {marker, simple};
    return multi;
}

// Field by field, layers and outlines included.
void ExpectSame(const Symbol& a, const Symbol& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.secondColor, b.secondColor);
    // Doubles are compared exactly, with no tolerance: the file must give back the very same
    // value.
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.xOffset, b.xOffset);
    EXPECT_EQ(a.yOffset, b.yOffset);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.charIndex, b.charIndex);
    EXPECT_EQ(a.font, b.font);
    EXPECT_EQ(a.outlined, b.outlined);
    EXPECT_EQ(a.outlineSize, b.outlineSize);
    EXPECT_EQ(a.outlineColor, b.outlineColor);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.locked, b.locked);
    // Both must have an outline or both lack one before either is followed, otherwise the next
    // line could read through null.
    ASSERT_EQ(static_cast<bool>(a.outline), static_cast<bool>(b.outline));
    if (a.outline) ExpectSame(*a.outline, *b.outline);
    // The loop indexes both lists by the size of the first, so unequal sizes have to stop here.
    // ASSERT leaves only this level of the recursion, and the levels above go on comparing.
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t i = 0; i < a.layers.size(); ++i) ExpectSame(*a.layers[i], *b.layers[i]);
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// sqlite3_open creates a database that is not there yet, which is how a file without the style
// tables is made below. The statement is checked with EXPECT so that a failure still reaches the
// close.
void Exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(StyleFile, WrittenItemsReadBack) {
    testsupport::TempDir dir("style-file");
    const std::string path = dir.Path() + "/user.style";
    // Covers what Sample leaves out: a symbol with an outline, stored under an empty category.
    Ref<Symbol> fill = Make<Symbol>(SymbolKind::SimpleFill);
    fill->outline = Make<Symbol>(SymbolKind::SimpleLine);
    fill->outline->size = 2;
    const std::vector<hostcarto::StyleFileItem> items = {
        {u"Marker Symbols", u"Circle \u00fc", u"Default", Sample()},
        {u"Fill Symbols", u"Lake", u"", fill},
    };
    std::string why;
    ASSERT_TRUE(hostcarto::WriteStyleFile(path, items, why)) << why;
    // The writer's temporary file must be gone after a success, not only after a failure.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    std::vector<hostcarto::StyleFileItem> back;
    ASSERT_TRUE(hostcarto::ReadStyleFile(path, back, why)) << why;
    ASSERT_EQ(back.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back[i].className, items[i].className);
        EXPECT_EQ(back[i].name, items[i].name);
        EXPECT_EQ(back[i].category, items[i].category);
        ExpectSame(*back[i].symbol.As<Symbol>(), *items[i].symbol.As<Symbol>());
    }
}

// A file the reader cannot take: refused with its name and cause, no item,
// the file as it was.
TEST(StyleFile, UnreadableFilesAreRefusedAndKept) {
    testsupport::TempDir dir("style-file");
    const std::string noDb = dir.Path() + "/text.style", other = dir.Path() + "/other.style",
                      version = dir.Path() + "/v2.style", badSymbol = dir.Path() + "/bad.style";
    std::ofstream(noDb) << "not a database at all, only text that is long enough to be read";
    Exec(other, "CREATE TABLE things(a);");
    std::string why;
    // Sample is a marker, yet it is written under "Line Symbols": the writer does not hold the
    // class name against the symbol's kind. Here any item will do to get a well-formed file.
    ASSERT_TRUE(hostcarto::WriteStyleFile(version, {{u"Line Symbols", u"A", u"", Sample()}}, why)) << why;
    // Everything but the version number stays valid, so the refusal can only come from that.
    Exec(version, "UPDATE style_format SET version = 2;");
    ASSERT_TRUE(hostcarto::WriteStyleFile(badSymbol, {{u"Line Symbols", u"A", u"", Sample()}}, why)) << why;
    // A one-byte symbol, whose byte is read as the kind. It is the second row and the cause counts
    // from 1, hence "item 2". The good first item must not be returned either.
    Exec(badSymbol, "INSERT INTO items(class, name, category, symbol) VALUES('Line Symbols', 'B', '', x'09');");
    const struct Case {
        std::string path, cause;
    } cases[] = {
        {noDb, "not a style file"},
        {other, "not a style file (no style_format table)"},
        {version, "style format version is not 1"},
        {badSymbol, "item 2: unknown symbol kind 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = Bytes(c.path);
        // Starts with one item so that the emptiness check proves the reader clears the list when
        // it refuses.
        std::vector<hostcarto::StyleFileItem> items(1);
        EXPECT_FALSE(hostcarto::ReadStyleFile(c.path, items, why));
        EXPECT_TRUE(items.empty());
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the path.
        EXPECT_EQ(why.rfind(c.path + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(c.cause), std::string::npos) << why;
        EXPECT_EQ(Bytes(c.path), before);
    }
}

// Every prefix of a stream short of the whole is refused, and so are bytes
// after it, a layer count beyond the bytes and nesting past 32 levels.
TEST(StyleFile, CutAndForgedStreamsAreRefused) {
    const std::vector<std::uint8_t> whole = hostcarto::EncodeSymbol(Sample());
    ASSERT_FALSE(whole.empty());
    std::string why;
    ASSERT_TRUE(hostcarto::DecodeSymbol(whole.data(), whole.size(), why)) << why;
    // Runs from 0, the empty stream, to one byte short of the whole, so a field cut at any point
    // is met at least once.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(hostcarto::DecodeSymbol(whole.data(), n, why)) << n;
    std::vector<std::uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(hostcarto::DecodeSymbol(longer.data(), longer.size(), why));
    EXPECT_EQ(why, "1 bytes after the symbol");

    // A multi-layer symbol without layers ends with its count, so changing one of the last four
    // bytes claims layers that have no bytes behind them. The decoder has to notice this from the
    // length it was given.
    std::vector<std::uint8_t> forged = hostcarto::EncodeSymbol(Make<Symbol>(SymbolKind::MultiLayerLine));
    forged[forged.size() - 4] = 0xFF;  // the layer count
    EXPECT_FALSE(hostcarto::DecodeSymbol(forged.data(), forged.size(), why));
    EXPECT_NE(why.find("beyond the stream"), std::string::npos) << why;

    Ref<Symbol> deep = Make<Symbol>(SymbolKind::SimpleLine);
    // Each pass makes the symbol so far the only layer of a new one. With 33 wrappers around the
    // line, the stream is 34 symbols deep, past the limit of 32.
    for (int i = 0; i < 33; ++i) {
        Ref<Symbol> up = Make<Symbol>(SymbolKind::MultiLayerLine);
        up->layers = {deep};
        deep = up;
    }
    const std::vector<std::uint8_t> nested = hostcarto::EncodeSymbol(deep);
    // The encoder wrote this depth without complaint, so the limit is the decoder's to keep.
    EXPECT_FALSE(hostcarto::DecodeSymbol(nested.data(), nested.size(), why));
    EXPECT_EQ(why, "symbols nested too deep");
}

// A write that fails leaves the file there as it was and no temporary.
TEST(StyleFile, FailedWriteKeepsTheFile) {
    testsupport::TempDir dir("style-file");
    const std::string path = dir.Path() + "/user.style";
    std::string why;
    ASSERT_TRUE(hostcarto::WriteStyleFile(path, {{u"Line Symbols", u"A", u"", Sample()}}, why)) << why;
    const std::string before = Bytes(path);
    // The item has a name but a null symbol, which makes the write fail. It is called B and not A
    // so that a file replaced anyway would differ from the bytes kept above.
    EXPECT_FALSE(hostcarto::WriteStyleFile(path, {{u"Line Symbols", u"B", u"", nullptr}}, why));
    EXPECT_NE(why.find("holds no symbol"), std::string::npos) << why;
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

}  // namespace
