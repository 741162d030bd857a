// The export's rules: the raster dialog's grid settings (the 300 × 300
// start, the cell-size and row/column rules, refused values), the initial
// cell size, the failure text, the resource module and message-box layout
// by language, the default folder, and the layer document's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include "comsupport/ComModule.h"
#include "layer_export/ExportRules.h"
#include "layer_export/GeostatLayer.h"
#include "layer_export/SubsetDivider.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

using layer_export::RasterGridRules;

// The count is taken as a long long so that a stored value beyond 32 bits, such as 40000000000,
// reaches the clamp whole and comes out as 32767.
TEST(LayerExportRules, StoredCountsAreClamped) {
    const std::pair<long long, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {300, 300}, {32767, 32767}, {32768, 32767},
                                               {40000000000LL, 32767}};
    for (const auto& [stored, taken] : cases) EXPECT_EQ(layer_export::ClampStoredCount(stored), taken) << stored;
    // The constructor puts its last two arguments, rows first and then columns, through the same
    // range: -3 gives 1 row and 99999 gives 32767 columns.
    const RasterGridRules rules(0, 0, 10, 10, -3, 99999);
    EXPECT_EQ(rules.Rows(), 1);
    EXPECT_EQ(rules.Columns(), 32767);
}

// Stored sizes outside 1..32767 are clamped as they are read; missing ones
// give 300 × 300 and a 1 × 1 block.
TEST(LayerExportRules, StoredGridSizesClampedOnReading) {
    // This has to stand before the first read, because the first four expectations rely on no size
    // being stored yet.
    const testsupport::ScratchRegistry registry;
    auto sizes = layer_export::ReadStoredGridSizes();
    EXPECT_EQ(sizes.columns, 300);
    EXPECT_EQ(sizes.rows, 300);
    EXPECT_EQ(sizes.blockX, 1);
    EXPECT_EQ(sizes.blockY, 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Geostat\\Exp2GRID", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The values reach both ends of the range: 0 rises to 1 and 99999 falls to 32767. 0xFFFFFFFF
    // tells a signed reading from an unsigned one, since as -1 it clamps to 1, while as 4294967295
    // it would clamp to 32767.
    const std::pair<const char16_t*, DWORD> stored[] = {
        {u"columns", 0}, {u"rows", 99999}, {u"block_x", 0xFFFFFFFFu}, {u"block_y", 7}};
    for (const auto& [name, value] : stored)
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    RegCloseKey(key);
    // Nothing is kept from the first call: the sizes are read again from the registry, so the
    // values just written take effect.
    sizes = layer_export::ReadStoredGridSizes();
    EXPECT_EQ(sizes.columns, 1);
    EXPECT_EQ(sizes.rows, 32767);
    EXPECT_EQ(sizes.blockX, 1);  // -1 as stored
    EXPECT_EQ(sizes.blockY, 7);
}

TEST(LayerExportRules, StartAndCellSizeRule) {
    // 600 wide, 300 high: the start cell is height ÷ 300 rows = 1, so the rows
    // stay 300 and the columns grow to 600.
    const double cell = layer_export::InitialCellSize(600, 300, 300, 300);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(layer_export::InitialCellSize(300, 600, 300, 300), 1);  // higher than wide: width ÷ columns
    // The arguments are width, height, rows and columns. Unequal counts show which branch a square
    // takes: 100 ÷ 50 columns is 2, while height ÷ rows would give 100 ÷ 300, about 0.33.
    EXPECT_EQ(layer_export::InitialCellSize(100, 100, 300, 50), 2);   // square: width ÷ columns
    // The extent is xmin, ymin, xmax, ymax, here 600 wide and 300 high. The counts stay as given,
    // even though 300 × 300 square cells do not match this shape, until a cell size or a count is
    // set.
    RasterGridRules rules(10, 20, 610, 320, 300, 300);
    EXPECT_EQ(rules.Rows(), 300);
    EXPECT_EQ(rules.Columns(), 300);
    std::string error;
    ASSERT_TRUE(rules.SetCellSize(cell, error));
    EXPECT_EQ(rules.Rows(), 300);
    EXPECT_EQ(rules.Columns(), 600);
    ASSERT_TRUE(rules.SetCellSize(7, error));  // ceil(600 / 7) = 86, ceil(300 / 7) = 43
    EXPECT_EQ(rules.Columns(), 86);
    EXPECT_EQ(rules.Rows(), 43);
    // The grid hangs from the top-left corner (xmin, ymax), so rounding up adds its surplus at the
    // right and the bottom: 86 columns of 7 cover 602 of the 600 units, and 43 rows cover 301 of
    // the 300.
    const layer_export::GridForm g = rules.Grid();
    EXPECT_EQ(g.xmin, 10);
    EXPECT_EQ(g.ymax, 320);
    EXPECT_EQ(g.cell, 7);
}

TEST(LayerExportRules, RowsOrColumnsCoverTheExtentExactly) {
    std::string error;
    RasterGridRules rules(0, 0, 100, 30, 300, 300);
    // OK needs an output name as well as an accepted grid, so without this call the last
    // expectation would not hold.
    rules.SetOutput("out.tif");
    // Setting rows fixes the cell at height ÷ rows and derives the columns from it. The given
    // count is kept as it is: taking it back from ceil(30 ÷ cell) could give 8 if the division
    // rounds up.
    ASSERT_TRUE(rules.SetRows(7, error));
    EXPECT_EQ(rules.CellSize(), 30.0 / 7);
    EXPECT_EQ(rules.Columns(), 24);  // 100 ÷ 4.2857 = 23.33, rounded up
    EXPECT_EQ(rules.Rows(), 7);
    // The later call wins: the cell becomes 100 ÷ 40 = 2.5 and the earlier 7 rows give way to 30 ÷
    // 2.5 = 12.
    ASSERT_TRUE(rules.SetColumns(40, error));
    EXPECT_EQ(rules.CellSize(), 2.5);
    EXPECT_EQ(rules.Rows(), 12);
    EXPECT_TRUE(rules.OkEnabled());
}

// Zero, negative and non-finite cells, counts outside 1..32767 and counts
// computed above 32767 are refused: nothing changes, OK is disabled until a
// good value comes, and no count is ever wrapped.
TEST(LayerExportRules, RefusedValuesDisableOk) {
    // One refused entry: the height of the area, whose width is a tenth of it, and the setter call
    // that must return false.
    struct Case {
        const char* what;
        double extent;
        std::function<bool(RasterGridRules&, std::string&)> set;
    };
    // The limits are reached in different ways. A cell of 0.001 over a height of 100 needs 100000
    // rows; 1e300 ÷ 1 fits no integer type, so the range has to be checked before any conversion;
    // 2^32 + 5 cut to 32 bits would look like an acceptable 5.
    const Case cases[] = {
        {"cell 0", 100, [](RasterGridRules& r, std::string& e) { return r.SetCellSize(0, e); }},
        {"cell -1", 100, [](RasterGridRules& r, std::string& e) { return r.SetCellSize(-1, e); }},
        {"cell NaN", 100, [](RasterGridRules& r, std::string& e) { return r.SetCellSize(std::nan(""), e); }},
        {"cell inf", 100, [](RasterGridRules& r, std::string& e) { return r.SetCellSize(INFINITY, e); }},
        {"cell too small", 100, [](RasterGridRules& r, std::string& e) { return r.SetCellSize(1e-3, e); }},
        {"huge extent", 1e300, [](RasterGridRules& r, std::string& e) { return r.SetCellSize(1, e); }},
        {"rows 0", 100, [](RasterGridRules& r, std::string& e) { return r.SetRows(0, e); }},
        {"rows -4", 100, [](RasterGridRules& r, std::string& e) { return r.SetRows(-4, e); }},
        {"rows 32768", 100, [](RasterGridRules& r, std::string& e) { return r.SetRows(32768, e); }},
        {"columns 0", 100, [](RasterGridRules& r, std::string& e) { return r.SetColumns(0, e); }},
        {"columns 2^32 + 5", 100, [](RasterGridRules& r, std::string& e) { return r.SetColumns((1LL << 32) + 5, e); }},
        // 32767 rows over a height 100 times the width leave few columns, but
        // 32767 columns over a width a tenth of the height need 327670 rows.
        {"rows for columns", 100, [](RasterGridRules& r, std::string& e) { return r.SetColumns(32767, e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RasterGridRules rules(0, 0, c.extent / 10, c.extent, 300, 300);
        rules.SetOutput("out.tif");
        std::string error;
        // An accepted cell first gives about 300 rows and 30 columns, unlike the 300 × 300 start,
        // so a refusal that fell back to the start values would show up as well as one that took
        // the bad value.
        ASSERT_TRUE(rules.SetCellSize(c.extent / 300, error)) << error;
        const int rows = rules.Rows(), columns = rules.Columns();
        const double cell = rules.CellSize();
        ASSERT_TRUE(rules.OkEnabled());
        EXPECT_FALSE(c.set(rules, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(rules.OkEnabled());
        EXPECT_EQ(rules.Rows(), rows);
        EXPECT_EQ(rules.Columns(), columns);
        EXPECT_EQ(rules.CellSize(), cell);
        // One good value is enough to enable OK again. Ten rows suit both extents used here: the
        // cell is a tenth of the height, which equals the width, so one column is needed.
        EXPECT_TRUE(rules.SetRows(10, error));
        EXPECT_TRUE(rules.OkEnabled());
    }
    // The reverse condition: the cell is accepted, but with no output named OK stays disabled.
    RasterGridRules noOutput(0, 0, 10, 10, 300, 300);
    std::string error;
    ASSERT_TRUE(noOutput.SetCellSize(1, error));
    EXPECT_FALSE(noOutput.OkEnabled());
}

TEST(LayerExportRules, FailureTextByFacility) {
    // The two text sources are passed in as functions. The engine one gets the low 16 bits alone
    // and the host one the whole code, so the number in the text shows which was asked and with
    // what.
    const auto engine = [](unsigned low) { return "engine " + std::to_string(low); };
    const auto host = [](std::int32_t code) { return "host " + std::to_string(static_cast<std::uint32_t>(code)); };
    // The facility is the 13 bits above the low word: 0x8FA00017 gives 0x0FA0 = 4000 and a low
    // word of 0x17 = 23. The second code has the top bit clear and still goes to the engine, so
    // severity plays no part in the choice.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x8FA00017u, "Export has failed\nengine 23"},  // facility 4000
        {0x0FA0FFFFu, "Export has failed\nengine 65535"},
        {0x80004005u, "Export has failed\nhost 2147500037"},  // E_FAIL
        {0x8FA10001u, "Export has failed\nhost 2409693185"},  // facility 4001
        {0x9FA00001u, "Export has failed\nhost 2678063105"},  // bit 28 belongs to the field: 4096 + 4000
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(layer_export::ExportFailureText(static_cast<std::int32_t>(code), engine, host), text) << std::hex << code;
    EXPECT_EQ(layer_export::Facility(static_cast<std::int32_t>(0x8FA00017u)), 4000u);
}

TEST(LayerExportRules, ResourceModuleAndRightToLeftBoxByLanguage) {
    struct Case {
        unsigned language;
        bool rtlUi;
        const char* module;
    };
    // Language 12 gets the module whatever the switch, language 1 needs the right-to-left
    // interface switched on, and the switch alone brings no module for language 9.
    const Case modules[] = {{9, false, ""}, {9, true, ""}, {12, false, "ResDovrane.dll"},
                            {1, false, ""}, {1, true, "ResDovrane.dll"}, {13, false, ""}};
    for (const Case& c : modules)
        EXPECT_EQ(layer_export::ResourceModuleFor(c.language, c.rtlUi), c.module) << c.language << " " << c.rtlUi;
    // Through the module's switches: a French user with no switches, an
    // Arabic user with "VOSK_RTLUI" unset and set to anything but "false".
    struct User {
        LANGID language;
        const char16_t* rtlUi;
        const char* module;
    };
    const User users[] = {{0x040C, nullptr, "ResDovrane.dll"}, {0x0401, nullptr, ""}, {0x0401, u"1", "ResDovrane.dll"},
                          {0x0401, u"FALSE", ""}, {0x040D, nullptr, ""}};
    for (const User& u : users) {
        // A null value removes the variable, so each user starts from its own setting and not from
        // the one before.
        SetEnvironmentVariableW(u"VOSK_RTLUI", u.rtlUi);
        const bool rtlUi = comsupport::RightToLeftSwitches(u.language).userInterface;
        // The primary language is the low ten bits of the LANGID: 0x040C gives 12, 0x0401 gives 1
        // and 0x040D gives 13, the numbers used in the table above.
        EXPECT_EQ(layer_export::ResourceModuleFor(comsupport::PrimaryLanguage(u.language), rtlUi), u.module)
            << u.language;
    }
    // The variable belongs to the whole process, so it is removed again before other tests run.
    SetEnvironmentVariableW(u"VOSK_RTLUI", nullptr);

    constexpr unsigned kRtl = 0x00100000u | 0x00080000u, kExclamation = 0x30;  // MB_RTLREADING | MB_RIGHT
    struct Box {
        unsigned language;
        std::map<std::string, std::string> variables;
        unsigned flags;
    };
    // For Arabic these cases turn on VOSK_RTLUI and for Hebrew on VOSK_RTL, with "false" matched
    // in any letter case. The last row shows that a switch cannot make a left-to-right language's
    // box run right to left.
    const Box boxes[] = {
        {13, {}, kExclamation | kRtl},  // Hebrew, no switches: right to left though rtlUi is off
        {1, {{"VOSK_RTLUI", "yes"}}, kExclamation | kRtl},
        {1, {{"VOSK_RTLUI", "FaLsE"}}, kExclamation},
        {13, {{"VOSK_RTL", "false"}}, kExclamation},
        {13, {{"VOSK_RTL", ""}}, kExclamation | kRtl},
        {12, {}, kExclamation},
        {9, {{"VOSK_RTL", "true"}}, kExclamation},
    };
    for (const Box& b : boxes) {
        // Variables come from the case's map through this callback, so the process environment is
        // left alone. It returns false for an unset name, which keeps "not set" apart from a set
        // value.
        const auto variable = [&](const char* name, std::string& value) {
            const auto it = b.variables.find(name);
            if (it == b.variables.end()) return false;
            value = it->second;
            return true;
        };
        // The right-to-left bits are added to the flags passed in, so the exclamation icon stays
        // in every expected value.
        EXPECT_EQ(layer_export::RtlMessageBoxFlags(b.language, kExclamation, variable), b.flags) << b.language;
    }
}

std::string CurrentFolder() { return std::filesystem::current_path().string(); }

// The stored last browse location, its parent, or the current folder; the
// process's current folder never changes.
TEST(LayerExportRules, DefaultFolderComputedWithoutChangingFolder) {
    testsupport::TempDir dir("layer-export");
    // Just these two levels exist, so "gone" below "a" has a parent to fall back on, while
    // "gone\gone" has neither itself nor its parent.
    std::filesystem::create_directories(dir.File("a/b"));
    const std::u16string root = win32::FromHostPath(dir.Path());
    const std::u16string here = win32::FromHostPath(CurrentFolder());
    struct Case {
        const char* stored;  // below the scratch folder, or null for none stored
        std::u16string answer;
    };
    // The answer ends in one backslash whether or not the stored path did. The search goes up one
    // level and no further: for "\gone\gone" the scratch root exists, yet the current folder is
    // the answer.
    const Case cases[] = {
        {"\\a\\b", root + u"\\a\\b\\"},
        {"\\a\\b\\", root + u"\\a\\b\\"},
        {"\\a\\gone", root + u"\\a\\"},
        {"\\gone\\gone", here + u"\\"},
        {nullptr, here + u"\\"},
    };
    const std::string before = CurrentFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        const std::u16string stored = c.stored ? root + win32::Utf16FromUtf8(c.stored) : u"";
        // A null pointer stands for no stored setting; the fallback folder is passed in instead of
        // being asked for inside.
        EXPECT_EQ(layer_export::DefaultFolderFrom(c.stored ? &stored : nullptr, here), c.answer);
        EXPECT_EQ(CurrentFolder(), before);
    }

    // The same through the stored setting.
    testsupport::ScratchRegistry registry;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Lentory\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string gone = root + u"\\a\\gone";
    // The registry counts a string's size in bytes with its terminating null, hence one more than
    // the length, times two for UTF-16 units.
    ASSERT_EQ(RegSetValueExW(key, u"LastBrowseLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(gone.c_str()),
                             static_cast<DWORD>((gone.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(layer_export::GetDefaultFolder(), root + u"\\a\\");
    EXPECT_EQ(CurrentFolder(), before);
}

TEST(LayerExportRules, SubsetNamesHoldNoSeparator) {
    // Blanks at the ends are dropped, and inner blanks, dots, colons and both slashes each become
    // one underscore: "..\..\x" has six such characters before the x, so six underscores.
    const std::pair<const char*, const char*> cases[] = {
        {"my set.1", "my_set_1"}, {"test:2", "test_2"}, {" a/b\\c ", "a_b_c"}, {"..\\..\\x", "______x"}};
    for (const auto& [name, clean] : cases) EXPECT_EQ(layer_export::CleanSubsetName(name), clean) << name;
}

TEST(LayerExportDocument, RefusedWithTheCause) {
    // The smallest accepted document. It leaves out power and Block, which shows the defaults of 2
    // and no block offered, and each case below changes it in one place so that the cause can come
    // from that change alone.
    const std::string good =
        "<GeostatLayer><Points><Point x='0' y='0' z='1'/></Points><Interpolation radius='2'/>"
        "<Extent xmin='0' ymin='0' xmax='1' ymax='1'/></GeostatLayer>";
    layer_export::GeostatLayer layer;
    std::string error;
    ASSERT_TRUE(layer_export::ParseGeostatLayer(good, "", layer, error)) << error;
    EXPECT_EQ(layer.power, 2);
    EXPECT_FALSE(layer.blockOffered);
    struct Case {
        std::string from, to, cause;
    };
    // Numbers must be finite and used up to their last character, so "1x" is refused and not read
    // as 1. In the first case the extra element comes first and is taken for the root.
    const Case cases[] = {
        {"<GeostatLayer>", "<Other/><GeostatLayer>", "the root element is not GeostatLayer"},
        {"radius='2'", "radius='0'", "radius must be"},
        {"radius='2'", "radius='nan'", "not a finite number"},
        {"radius='2'", "radius='2' power='13'", "power must be"},
        {"radius='2'", "radius='1e13'", "radius must be"},
        {"xmax='1'", "xmax='0'", "Extent is empty"},
        {"xmax='1'", "xmax='1x'", "not a finite number"},
        {"<Interpolation radius='2'/>", "", "missing Interpolation"},
        {"z='1'", "", "missing Point z"},
        {"<Points>", "<Points source=''>", "source is empty"},
        {"</GeostatLayer>", "<Block x='0' y='1'/></GeostatLayer>", "from 1 to 32767"},
        {"</GeostatLayer>", "<Contours interval='-1'/></GeostatLayer>", "interval must be above 0"},
        {"</Points>", "", "not a layer document"},
    };
    for (const Case& c : cases) {
        std::string document = good;
        // The text to replace has to occur in the good document: find would otherwise return npos,
        // and replace throws std::out_of_range for it.
        document.replace(document.find(c.from), c.from.size(), c.to);
        SCOPED_TRACE(document);
        error.clear();
        EXPECT_FALSE(layer_export::ParseGeostatLayer(document, "", layer, error));
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
    layer_export::PointSet points;
    // The point is put straight into the layer, past the parser, so this refusal comes from
    // LoadPoints itself, which limits the size of the value.
    layer.inlinePoints = {{0, 0, 1e201}};
    EXPECT_FALSE(layer_export::LoadPoints(layer, points, error));
    EXPECT_NE(error.find("beyond 1e200"), std::string::npos);
    EXPECT_FALSE(layer_export::LoadGeostatLayer("/nonexistent/x.xml", layer, error));
    EXPECT_EQ(error, "/nonexistent/x.xml: cannot be read");
}

}  // namespace
