// A shapefile (.shp, .shx, .dbf and the optional .cpg and .prj) read through
// shapelib, nothing read before it is checked.
//
// Open checks the record counts of the .shx and .dbf against their file
// sizes and against each other, and every record of the .shx against the
// .shp, before shapelib reads anything. ReadShape checks every coordinate
// (NaN is refused) and every part start. Any fault is a ShapefileError naming
// the file, the record and the cause. Companion files are found without
// regard to the case of their extension.
#pragma once

#include <shapefil.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/geometry/shp.h"

namespace coordsys {

// A fault of a shapefile or of a file made from one, with the file and
// record it names.
struct ShapefileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bounds of a shape's points (not valid for a null shape).
struct ShapeBounds {
    bool valid = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// The union of box and o (o ignored when not valid).
void Widen(ShapeBounds& box, const ShapeBounds& o);

// The code page of a .cpg text ("UTF-8", "utf-8", "65001", "CP1251",
// "ISO-8859-5", "1252", ...); 0 when it names none this build reads.
std::uint32_t CodePageOfCpg(const std::string& text);
// The code page of a dBASE language-driver byte; 0 for 0 or an unknown byte.
std::uint32_t CodePageOfLanguageDriver(unsigned ldid);

// The shapefile type (SHPT_...) of a shape field's type word: a basic
// (shapefile) type or a general word, geometry kind 50..54 with its Z and M
// flags (version-2 tables store the kind alone). SHPT_NULL for none.
int ShapefileTypeOf(std::uint32_t shapeType);

// The file whose name is path's without regard to case; the exact name
// wins, else the least of the names that match. Empty when there is none.
std::string FindCaseless(const std::string& path);

// s without its leading and trailing white space (dBASE cells and names).
std::string Trimmed(const std::string& s);

// The dBASE text of a cell, trailing blanks cut, as wide text in codePage.
std::u16string DbfText(const char* text, std::uint32_t codePage);

// One field of the .dbf as its header states it.
struct DbfField {
    std::string name;  // trailing and leading blanks cut; may be empty
    DBFFieldType type = FTString;
    char native = 0;   // the dBASE type letter
    int width = 0, decimals = 0;
};

class ShapefileReader {
public:
    // base: the shapefile's path with or without a .shp, .shx or .dbf
    // extension of any case.
    explicit ShapefileReader(const std::string& base);
    ~ShapefileReader();
    ShapefileReader(const ShapefileReader&) = delete;
    ShapefileReader& operator=(const ShapefileReader&) = delete;

    // Finds the companions and checks and opens them.
    void Open();

    const std::string& Base() const { return m_base; }  // without extension
    const std::string& ShpPath() const { return m_shpPath; }
    const std::string& DbfPath() const { return m_dbfPath; }
    int Records() const { return m_records; }
    int ShapeType() const { return m_type; }  // SHPT_... of the file

    // The code page of the texts: named by the .cpg, else by the dBASE
    // language-driver byte, else windows-1252. A code page that cannot be
    // read is a warning that names it.
    std::uint32_t CodePage(std::vector<std::string>& warnings) const;
    // The .prj text; empty without one.
    std::string Projection() const;

    // Whether a record of a Z file holds measures: the M section is optional
    // there, and a file without one has none to keep.
    bool HasMeasures();

    // Record i as an engine shape of the type word typeWord, keeping Z and M
    // as asked; empty for a null shape. bounds: of its X and Y, zmin and zmax
    // of its Z (when kept).
    decore::shp_t ReadShape(int i, std::uint32_t typeWord, bool z, bool m, ShapeBounds& bounds, double& zmin, double& zmax);

    int FieldCount() const;
    DbfField Field(int f) const;
    // The text of a cell (valid until the next read of another record).
    const char* Cell(int record, int f, bool* isNull) const;

    [[noreturn]] void Fail(const std::string& file, const std::string& cause) const;
    [[noreturn]] void FailRecord(const std::string& file, int record, const std::string& cause) const;

private:
    std::string Companion(const char* ext, bool required) const;
    void CheckDbfHeader();
    void CheckShx();

    std::string m_base, m_shpPath, m_shxPath, m_dbfPath;
    SHPHandle m_shp = nullptr;
    DBFHandle m_dbf = nullptr;
    int m_records = 0, m_type = SHPT_NULL;
    int m_dbfRecords = 0, m_shxRecords = 0;
    unsigned m_ldid = 0;
};

}  // namespace coordsys
