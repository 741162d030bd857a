// Shapefile -> Kvo table: the loader of the front ends, the round-trip tests
// and the benchmarks.
//
// Every table holds FID (the record number, object ids) and the dBASE
// fields whose coding the build offers; a field whose compression kind has
// no compressor or no decoder yet is listed in `missing` with its kind and
// left out. Rows are cut into blocks of `blockRows`; the spatial index has
// one extent on the shape field when there is one, else on FID, holding the
// bounds of each block's shapes on a grid of 2^30 cells over the extent of
// the shapes themselves.
//
// The shapefile is read through coordsys::ShapefileReader, which checks what
// it reads; every integer text is parsed exactly (values beyond 64 bits keep
// their digits as text). Any fault is an Error naming the file, the record
// and the cause. Texts are read in the code page the reader names; a code
// page that cannot be read is a warning that names it.
//
// The projection: the source's .prj is carried beside the table as
// <name>.prj. (The table driver's projection companion is <name>.proj; the
// writer leaves that name alone, so a table never has two projection files
// that could disagree.)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/coordsys/shapefile/ShapefileReader.h"
#include "engine/core/geometry/shp.h"

namespace shptable {

using kvodb_utils::CdfKind;

// Holds one reference of an object of the engine's reference-counted kinds.
struct Released {
    template <class T>
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Released>;

// A fault of the input or of the write, with the file and record it names.
using Error = coordsys::ShapefileError;

// Raised by Load and Write once a stop was requested (RequestStop).
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

// A stop asked for by a signal handler or another thread; async-signal-safe.
void RequestStop() noexcept;
bool StopRequested() noexcept;
void ClearStop() noexcept;
// SIGINT and SIGTERM request a stop; the signal that asked last is returned
// by StopSignal (0 when none). A second signal ends the process at once.
void InstallStopSignals();
int StopSignal() noexcept;

enum class ValueForm { Integer, Double, Text, Shape, Time };

struct Column {
    std::string name;
    const char* physical = "INT32";  // type names of ParseFieldType
    const char* logical = "INT32";
    CdfKind kind = CdfKind::NL32;
    bool wide = false;  // 64-bit values
    std::vector<std::int64_t> values;
    std::vector<std::uint8_t> nulls;
    ValueForm form = ValueForm::Integer;
    std::vector<double> doubles;
    std::vector<std::u16string> texts;  // the dBASE text (doubles of V2 tables too)
    bool storedAsText = false;           // V2 doubles travel as their texts
    std::vector<decore::shp_t> shapes;   // shape column: one per row (null: empty)
    std::uint32_t shapeType = 0;         // type word of the field
    double gridSize = 1, gridSizeZ = 1, originZ = 0;
    // Doubles offered as fixed-point (kind Fix) with these decimals; Write
    // codes them as Dbl where a block would not read back every value.
    int decimals = 0;
    // The dBASE field's declared decimals, written as the double setting
    // of a column not coded as fixed-point (one coded so gets `decimals`):
    // readers take it as the scale of its values.
    int declaredDecimals = 0;
    // V2 integer columns with nulls: the value that stands for null, one the
    // column does not hold.
    bool hasNullValue = false;
    std::int64_t nullValue = 0;
};

Column MakeColumn(const char* name, const char* physical, const char* logical, CdfKind kind, ValueForm form);

using Bounds = coordsys::ShapeBounds;

struct Source {
    std::string name;
    int rows = 0;
    std::vector<Column> columns;
    std::vector<std::string> missing;
    std::vector<std::string> warnings;
    std::vector<Bounds> shapes;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // of the shapes (0 without any)
    std::uint32_t codePage = 1252;                  // of the dBASE texts
    std::string projection;                         // the .prj text, empty without one
};

bool KindAvailable(CdfKind kind, bool v9);
// Kind for an integer column: runs of equal values favour the RLE form.
CdfKind IntegerKind(const std::vector<std::int64_t>& v, bool wide);
// The same from the column's length and the number of values that differ
// from the one before.
CdfKind IntegerKindOf(std::size_t changes, std::size_t count, bool wide);
// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d);

// The shapefile at base (with or without a .shp extension of any case).
Source Load(const std::string& base, int version);

struct Written {
    int blocks = 0;
    int blockRows = 0;
    int extentField = 0;  // logical index
    double originX = 0, originY = 0, scale = 1;
    std::vector<int> boxKinds;
    std::vector<std::array<std::int32_t, 4>> boxes;
};

// Fraction of the work done, from 0 to 1.
using Progress = std::function<void(double)>;

// Writes <outBase>.kvo and <outBase>.kvi (and <outBase>.prj when the source
// has a projection). On failure nothing new is left under those names and an
// Error (or Interrupted) naming the file and the system's cause is raised.
// The projection's temporary is one of the run's, tag "shptable"
// (engine/core/io/TempFiles.h); the table's are the Kvo writer's own.
Written Write(const Source& s, const std::string& outBase, int version, int blockRows, const Progress& progress = {});

// Write(Load(base, version), outBase, version, blockRows, progress), byte
// for byte, without holding the table: a first pass reads the shapefile,
// keeps what the choices of codings need of each column and spills the rows
// to a temporary file; the codings are chosen and the table written block by
// block from there. Memory holds about one block of rows beside the columns'
// summaries. `loaded` is given the source (its columns without rows) once
// read. The spill is a temporary of the run, tag "shptable"
// (engine/core/io/TempFiles.h), in spillFolder (empty: the folder of outBase); one that
// cannot be written or read back is an Error naming it and the system's
// cause. The faults of the input are Load's, those of the write Write's.
Written Convert(const std::string& base, const std::string& outBase, int version, int blockRows,
                const std::function<void(const Source&)>& loaded = {}, const Progress& progress = {},
                const std::string& spillFolder = {});

}  // namespace shptable
