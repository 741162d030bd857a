// The export's headless rules: the raster grid settings of the export
// dialog, the initial cell size, the failure message, the resource module and
// message-box layout for the user's language, and the default output folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "layer_export/GeostatLayer.h"

namespace layer_export {

inline constexpr int kMaxGridCount = 32767;

// A stored row, column or block count as the dialog takes it: clamped to
// 1..32767.
int ClampStoredCount(long long stored);

// The raster dialog's stored sizes: HKEY_CURRENT_USER
// "Software\Vosk\Geostat\Exp2GRID", DWORD values "columns", "rows",
// "block_x" and "block_y"; 300, 300, 1 and 1 when missing, each clamped to
// 1..32767.
struct StoredGridSizes {
    int columns = 300, rows = 300, blockX = 1, blockY = 1;
};
StoredGridSizes ReadStoredGridSizes();

// The grid part of the raster export dialog over the layer's extent. Each
// setter applies the dialog's rule; a value it refuses (a cell size not above
// 0, a count outside 1..32767, or a computed count above 32767) leaves the
// settings as they were, sets `error` and disables OK until a good value
// follows.
class RasterGridRules {
public:
    RasterGridRules(double xmin, double ymin, double xmax, double ymax, int storedRows, int storedColumns);

    // Cell-size rule: columns = ceil(width ÷ cell), rows = ceil(height ÷ cell).
    bool SetCellSize(double cell, std::string& error);
    // Row rule: cell = height ÷ rows, columns = ceil(width ÷ cell).
    bool SetRows(long long rows, std::string& error) { return SetCount(true, rows, error); }
    // Column rule: cell = width ÷ columns, rows = ceil(height ÷ cell).
    bool SetColumns(long long columns, std::string& error) { return SetCount(false, columns, error); }
    void SetOutput(const std::string& path) { output_ = path; }

    bool OkEnabled() const { return valid_ && !output_.empty() && cell_ > 0 && rows_ > 0 && columns_ > 0; }
    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    double CellSize() const { return cell_; }
    // The grid from the top-left corner of the extent.
    GridForm Grid() const;

private:
    bool Refuse(const std::string& why, std::string& error);
    bool SetCount(bool rows, long long count, std::string& error);
    double xmin_, ymin_, xmax_, ymax_;
    int rows_, columns_;
    double cell_ = 0;
    bool valid_ = true;
    std::string output_;
};

// The export's first cell size: height ÷ rows when the extent is wider than
// high, else width ÷ columns.
double InitialCellSize(double width, double height, int rows, int columns);

// (code >> 16) & 8191.
unsigned Facility(std::int32_t code);
// "Export has failed", a line feed and the error text: the engine's text for
// the low 16 bits when the facility is 4000, else the host's for the code.
std::string ExportFailureText(std::int32_t code, const std::function<std::string(unsigned)>& engineText,
                              const std::function<std::string(std::int32_t)>& hostText);

// The resource module for a user's primary language: empty for the own
// resources, else "ResDovrane.dll".
std::string ResourceModuleFor(unsigned primaryLanguage, bool rtlUi);

// The message-box flags for a user: MB_RTLREADING | MB_RIGHT added for
// Hebrew and Arabic users unless "VOSK_RTL" or "VOSK_RTLUI" holds "false"
// (ignoring case; a missing variable counts as on). `variable` answers a
// variable's value, or false when it is not set.
unsigned RtlMessageBoxFlags(unsigned primaryLanguage, unsigned flags,
                            const std::function<bool(const char* name, std::string& value)>& variable);

// The folder new outputs are proposed in: the stored last browse location
// when it is a folder, else its parent when that is one, else `current`;
// always ending with '\'. Computed only: the process's current folder is
// never changed. Paths are Windows texts.
std::u16string DefaultFolderFrom(const std::u16string* stored, const std::u16string& current);
// The same from HKEY_CURRENT_USER "Software\Vosk\Lentory\Settings",
// "LastBrowseLocation", and the process's current folder.
std::u16string GetDefaultFolder();

}  // namespace layer_export
