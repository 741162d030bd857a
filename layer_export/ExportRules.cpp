/*
 * Keeps a raster grid's cell size, rows and columns in step with one extent, and holds the small
 * rules for failure texts, language resources and message-box layout. Whichever of cell size, rows
 * or columns is set, CountFor derives what remains, and Refuse marks the settings invalid without
 * touching the numbers. The constructor leaves the cell size at 0, so a setter must succeed before
 * OkEnabled can answer true.
 */
#include "layer_export/ExportRules.h"

#include <cmath>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace layer_export {

namespace {

constexpr unsigned kRtlReading = 0x00100000u;  // MB_RTLREADING
constexpr unsigned kRight = 0x00080000u;       // MB_RIGHT

// ceil(length ÷ cell) when it is a count of 1..32767, else 0.
int CountFor(double length, double cell) {
    // A length of 10 in cells of 3 gives ceil(3.33) = 4, so the grid may reach past the extent. A
    // zero or negative length falls under n < 1.
    const double n = std::ceil(length / cell);
    if (!std::isfinite(n) || n < 1 || n > kMaxGridCount) return 0;
    return static_cast<int>(n);
}


}  // namespace

int ClampStoredCount(long long stored) {
    if (stored < 1) return 1;
    if (stored > kMaxGridCount) return kMaxGridCount;
    return static_cast<int>(stored);
}

RasterGridRules::RasterGridRules(double xmin, double ymin, double xmax, double ymax, int storedRows,
                                 int storedColumns)
    : xmin_(xmin), ymin_(ymin), xmax_(xmax), ymax_(ymax), rows_(ClampStoredCount(storedRows)),
      columns_(ClampStoredCount(storedColumns)) {}

bool RasterGridRules::Refuse(const std::string& why, std::string& error) {
    error = why;
    valid_ = false;
    return false;
}

bool RasterGridRules::SetCellSize(double cell, std::string& error) {
    // Written as a negation so that NaN is refused too.
    if (!(cell > 0) || !std::isfinite(cell)) return Refuse("the cell size must be above 0", error);
    // Both counts are worked out before a member changes, so a refusal leaves the earlier grid
    // whole.
    const int columns = CountFor(xmax_ - xmin_, cell), rows = CountFor(ymax_ - ymin_, cell);
    if (columns == 0 || rows == 0) return Refuse("a cell size that small gives more than 32767 rows or columns", error);
    cell_ = cell;
    columns_ = columns;
    rows_ = rows;
    valid_ = true;
    return true;
}

bool RasterGridRules::SetCount(bool rows, long long count, std::string& error) {
    const char* typed = rows ? "rows" : "columns";
    const char* other = rows ? "columns" : "rows";
    if (count < 1 || count > kMaxGridCount) return Refuse(std::string("the ") + typed + " must be from 1 to 32767", error);
    // For an extent 200 wide and 100 high, 50 rows give a cell of 2 and then ceil(200 / 2) = 100
    // columns.
    const double cell = (rows ? ymax_ - ymin_ : xmax_ - xmin_) / static_cast<double>(count);
    const int follows = CountFor(rows ? xmax_ - xmin_ : ymax_ - ymin_, cell);
    if (!(cell > 0) || follows == 0)
        return Refuse(std::string("that many ") + typed + " give more than 32767 " + other, error);
    (rows ? rows_ : columns_) = static_cast<int>(count);
    (rows ? columns_ : rows_) = follows;
    cell_ = cell;
    valid_ = true;
    return true;
}

GridForm RasterGridRules::Grid() const { return {xmin_, ymax_, cell_, columns_, rows_}; }

// A square extent takes the width branch.
double InitialCellSize(double width, double height, int rows, int columns) {
    return height < width ? height / rows : width / columns;
}

// The unsigned cast keeps the shift from dragging the sign bit down: 0x8FA00005 gives 0x8FA0,
// masked to 0x0FA0 = 4000, and ExportFailureText then asks the engine for text 5.
unsigned Facility(std::int32_t code) { return (static_cast<std::uint32_t>(code) >> 16) & 8191u; }

std::string ExportFailureText(std::int32_t code, const std::function<std::string(unsigned)>& engineText,
                              const std::function<std::string(std::int32_t)>& hostText) {
    const std::string text = Facility(code) == 4000 ? engineText(static_cast<std::uint32_t>(code) & 0xFFFFu)
                                                    : hostText(code);
    return "Export has failed\n" + text;
}

std::string ResourceModuleFor(unsigned primaryLanguage, bool rtlUi) {
    // The order decides: 9 wins even with rtlUi set, while 1 and 13 keep the own resources only
    // without it.
    if (primaryLanguage == 9) return "";
    if (rtlUi) return "ResDovrane.dll";
    if (primaryLanguage == 1 || primaryLanguage == 13) return "";
    return "ResDovrane.dll";
}

unsigned RtlMessageBoxFlags(unsigned primaryLanguage, unsigned flags,
                            const std::function<bool(const char*, std::string&)>& variable) {
    if (primaryLanguage != 1 && primaryLanguage != 13) return flags;
    for (const char* name : {"VOSK_RTL", "VOSK_RTLUI"}) {
        std::string value;
        // One variable holding "false" is enough; another value, such as "0", leaves the flags on.
        if (variable(name, value) && strcasecmp(value.c_str(), "false") == 0) return flags;
    }
    return flags | kRtlReading | kRight;
}

StoredGridSizes ReadStoredGridSizes() {
    StoredGridSizes sizes;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Geostat\\Exp2GRID", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return sizes;
    const std::pair<const char16_t*, int*> values[] = {
        {u"columns", &sizes.columns}, {u"rows", &sizes.rows}, {u"block_x", &sizes.blockX}, {u"block_y", &sizes.blockY}};
    for (const auto& [name, to] : values) {
        DWORD type = 0, data = 0, size = sizeof data;
        // A value of another type or size keeps its default. The data is read as signed, so
        // 0xFFFFFFFF counts as -1 and is clamped to 1, not 32767.
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof data)
            *to = ClampStoredCount(static_cast<std::int32_t>(data));
    }
    RegCloseKey(key);
    return sizes;
}

}  // namespace layer_export
