// kvo2shp: Kvo tables back to shapefiles.
#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/coordsys/shapefile/ShapefileWriter.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/TempFiles.h"
#include "engine/table/Formatters.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "tools/cli/Batch.h"
#include "tools/cli/Cli.h"

namespace {

namespace fs = std::filesystem;
using namespace kvodb_utils;

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: kvo2shp [--help] [--version] [-q] [--overwrite] <table.kvo or folder> <output folder>\n"
                 "\n"
                 "Writes each Kvo table as the shapefile <output folder>/<name>.shp, .shx,\n"
                 ".dbf (texts in UTF-8, with a .cpg saying so) and .prj when the table has one.\n"
                 "The FID field is the shapefile's record number and is not written as a field\n"
                 "(unless the table has no other). The output folder is made when missing;\n"
                 "the temporaries a killed run left there (.kvo2shp-PID) go with the next run.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 every shapefile written, 1 some table failed, 2 bad usage or\n"
                 "missing input, 130/143 interrupted (SIGINT/SIGTERM; nothing partial is left).\n",
                 options.Help(14).c_str());
}


// YYYYMMDD of milliseconds since 1970-01-01.
std::string DateOfMillis(std::int64_t ms) {
    std::int64_t z = (ms >= 0 ? ms : ms - 86399999) / 86400000 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld%02lld%02lld", static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d));
    return text;
}

// The parts of a shapefile, moved into place in this order: the .shp, by
// which readers find the rest, last.
constexpr const char* kParts[] = {".prj", ".cpg", ".dbf", ".shx", ".shp"};

// The shapefile of one table, written under tmpBase (whose file name holds
// no dot: shapelib takes any dot for an extension); messages name the files
// of target, the final base. Throws shptable::Error or shptable::Interrupted;
// whatever was written stays under tmpBase for the caller to remove.
class ShapefileWriter {
public:
    ShapefileWriter(const std::string& tmpBase, const std::string& target) : m_tmp(tmpBase), m_target(target) {}
    ShapefileWriter(const ShapefileWriter&) = delete;
    ShapefileWriter& operator=(const ShapefileWriter&) = delete;
    ~ShapefileWriter() { Close(); }

    void Write(const std::string& table, bool quiet);

private:
    struct Column {
        const shptable::ReadField* f;
        int index;
        char kind;  // 'I' integer, 'F' double, 'C' text, 'D' date from ms, 'd' date from YYYYMMDD
        int width;
        int decimals;  // 'F': -1 for the shortest texts
    };

    void AddColumns(const shptable::ReadTableData& t, const shptable::ReadField* shape, const std::string& table);
    void WriteShape(const shptable::ReadField* shape, int type, std::size_t row);
    void WriteAttributes(int row);
    void CopyProjection(const std::string& table);
    void Close() {
        if (m_shp) SHPClose(m_shp);
        if (m_dbf) DBFClose(m_dbf);
        m_shp = nullptr;
        m_dbf = nullptr;
    }
    // Raises the fault noted (or `what` when none was) against the target's file.
    [[noreturn]] void Fail(const std::string& ext, const std::string& what) {
        std::string file = m_target + ext, cause = what;
        const coordsys::FileFault& fault = m_files.Fault();
        if (!fault.file.empty()) {
            file = m_target + fs::path(fault.file).extension().string();
            cause = std::strerror(fault.cause);
        } else if (!fault.message.empty()) {
            cause = fault.message;
        }
        Close();
        throw shptable::Error(file + ": cannot be written: " + cause);
    }
    void Check(const std::string& ext) {
        if (m_files.Failed()) Fail(ext, "");
    }

    std::string m_tmp, m_target;
    coordsys::CheckedFiles m_files;
    SHPHandle m_shp = nullptr;
    DBFHandle m_dbf = nullptr;
    std::vector<Column> m_columns;
};

std::string IntegerText(std::int64_t v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Integer fields: OGR reads a dBASE number without decimals as Integer up
// to 9 characters, as Integer64 up to 18 and as Real beyond. Each field takes
// the narrowest of those its values fit (16-bit ones always fit 6), so that
// 32-bit values read back as Integer and 64-bit ones as Integer64.
int IntegerWidth(const shptable::ReadField& f) {
    if (f.type == kFieldInt16) return 6;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < f.integers.size(); ++i)
        if (!f.nulls[i]) longest = std::max(longest, IntegerText(f.integers[i]).size());
    if (f.type != kFieldInt64) return longest <= 9 ? 9 : 11;
    return longest <= 18 ? 18 : 20;
}

// The shortest text that reads back as the same double: at most 24
// characters.
std::string ShortestText(double v) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

std::string FixedText(double v, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The dBASE form of a double field: the length and decimals the table states
// (the extraction keeps its source's), where every value reads back the same
// in it, else 24 characters with the shortest texts. The extraction states a
// source field without decimals as one with 10, or as many as leave no digit
// before the point: such a field of whole numbers is written without.
void ChooseDoubleForm(const shptable::ReadField& f, int& width, int& decimals) {
    width = 24;
    decimals = -1;  // the shortest texts
    if (f.maxLength <= 0 || f.maxLength > 254 || f.decimals < 0) return;
    bool whole = true;
    for (std::size_t i = 0; i < f.doubles.size() && whole; ++i) whole = f.nulls[i] || f.doubles[i] == std::trunc(f.doubles[i]);
    const bool none = whole && (f.decimals == 10 || f.decimals >= f.maxLength - 1);
    const int d = none ? 0 : std::min(f.decimals, 15);
    std::size_t longest = static_cast<std::size_t>(f.maxLength);
    for (std::size_t i = 0; i < f.doubles.size(); ++i) {
        if (f.nulls[i] || !std::isfinite(f.doubles[i])) continue;
        const std::string text = FixedText(f.doubles[i], d);
        if (std::strtod(text.c_str(), nullptr) != f.doubles[i]) return;
        longest = std::max(longest, text.size());
    }
    if (longest > 254) return;
    width = static_cast<int>(longest);
    decimals = d;
}

void ShapefileWriter::AddColumns(const shptable::ReadTableData& t, const shptable::ReadField* shape, const std::string& table) {
    bool others = false;
    for (const auto& f : t.fields) others = others || (&f != shape && !(f.type == kFieldOid && f.name == "FID"));
    for (const auto& f : t.fields) {
        // FID is kept only when nothing else would give the .dbf its records.
        if (&f == shape || (others && f.type == kFieldOid && f.name == "FID")) continue;
        Column c{&f, -1, 'I', 11, 0};
        switch (f.type) {
            case kFieldInt16:
            case kFieldInt32:
            case kFieldOid:
            case kFieldInt64: c.width = IntegerWidth(f); break;
            case kFieldFixed:
            case kFieldDouble:
                c.kind = 'F';
                ChooseDoubleForm(f, c.width, c.decimals);
                break;
            case kFieldTime: c.kind = 'D'; break;
            case kFieldDate: c.kind = 'd'; break;
            case kFieldText:
            case kFieldGuid:
            case kFieldGlobalId: {
                c.kind = 'C';
                std::size_t longest = 1;
                for (const auto& s : f.texts) longest = std::max(longest, shptable::Utf8(s).size());
                if (longest > 254) cli::Warning(table + ": field " + f.name + " has texts longer than 254 bytes; cut to 254");
                c.width = static_cast<int>(std::min<std::size_t>(longest, 254));
                break;
            }
            default: cli::Warning(table + ": field " + f.name + " has no dBASE form; left out"); continue;
        }
        const std::string name = f.name.substr(0, 10);
        switch (c.kind) {
            case 'D':
            case 'd': c.index = DBFAddNativeFieldType(m_dbf, name.c_str(), 'D', 8, 0); break;
            // Decimals make the shortest texts real numbers to readers.
            case 'F': c.index = DBFAddNativeFieldType(m_dbf, name.c_str(), 'N', c.width, c.decimals < 0 ? 15 : c.decimals); break;
            case 'C': c.index = DBFAddField(m_dbf, name.c_str(), FTString, c.width, 0); break;
            default: c.index = DBFAddNativeFieldType(m_dbf, name.c_str(), 'N', c.width, 0);
        }
        if (c.index < 0) Fail(".dbf", "field " + f.name + " cannot be added");
        m_columns.push_back(c);
    }
}

void ShapefileWriter::WriteShape(const shptable::ReadField* shape, int type, std::size_t i) {
    const bool none = !shape || shape->nulls[i];
    const coordsys::ShapeObject o = coordsys::MakeShapeObject(type, none ? decore::shp_t() : shape->shapes[i], {});
    const int written = o ? SHPWriteObject(m_shp, -1, o.get()) : -1;
    if (written < 0) Fail(".shp", "record " + std::to_string(i + 1) + " cannot be written");
}

void ShapefileWriter::WriteAttributes(int r) {
    const std::size_t i = static_cast<std::size_t>(r);
    for (const Column& c : m_columns) {
        const shptable::ReadField& f = *c.f;
        std::string text;
        bool isNull = f.nulls[i] != 0;
        if (!isNull) {
            switch (c.kind) {
                case 'I': text = IntegerText(f.integers[i]); break;
                case 'F':
                    isNull = !std::isfinite(f.doubles[i]);  // dBASE has no NaN or infinity
                    text = c.decimals < 0 ? ShortestText(f.doubles[i]) : FixedText(f.doubles[i], c.decimals);
                    break;
                case 'C': text = coordsys::CutUtf8(shptable::Utf8(f.texts[i]), 254); break;
                case 'D': text = DateOfMillis(f.integers[i]); break;
                default: {
                    char d[24];
                    std::snprintf(d, sizeof d, "%08lld", static_cast<long long>(f.integers[i]));
                    text = d;
                }
            }
        }
        if (c.kind != 'C' && !isNull && text.size() < static_cast<std::size_t>(c.width))
            text.insert(0, static_cast<std::size_t>(c.width) - text.size(), ' ');
        const int ok = isNull ? DBFWriteNULLAttribute(m_dbf, r, c.index) : DBFWriteAttributeDirectly(m_dbf, r, c.index, text.data());
        if (!ok) Fail(".dbf", "record " + std::to_string(r + 1) + " cannot be written");
    }
}

// The table's .prj beside the shapefile, each write checked.
void ShapefileWriter::CopyProjection(const std::string& table) {
    if (!m_files.Copy(fs::path(table).replace_extension(".prj").string(), m_tmp + ".prj")) return;
    Check(".prj");
}

void ShapefileWriter::Write(const std::string& table, bool quiet) {
    const shptable::ReadTableData t = shptable::ReadTable(table);
    const shptable::ReadField* shape = nullptr;
    for (const auto& f : t.fields)
        if (f.type == kFieldShape && !shape) shape = &f;
    const int type = shape ? coordsys::ShapefileTypeOf(shape->shapeType) : SHPT_NULL;
    m_shp = SHPCreateLL(m_tmp.c_str(), type, m_files.Hooks());
    if (!m_shp) Fail(".shp", "cannot be created");
    m_dbf = DBFCreateLL(m_tmp.c_str(), "UTF-8", m_files.Hooks());
    if (!m_dbf) Fail(".dbf", "cannot be created");
    Check(".cpg");
    AddColumns(t, shape, table);
    cli::Progress progress(quiet);
    for (int r = 0; r < t.rows; ++r) {
        WriteShape(shape, type, static_cast<std::size_t>(r));
        if (shptable::StopRequested()) throw shptable::Interrupted();
        WriteAttributes(r);
        if (r % 256 == 255 || r + 1 == t.rows) progress(static_cast<double>(r + 1) / t.rows);
    }
    if (t.rows == 0) progress(1.0);
    Close();
    Check(".shp");
    CopyProjection(table);
}

// Written whole or not at all: the files are made in a folder of the run
// (decore::RunTemporaryName) inside the output folder and moved over the targets
// once every one of them is complete.
void Convert(const std::string& table, const std::string& target, bool quiet) {
    const fs::path folder = fs::path(target).parent_path() / decore::RunTemporaryName("kvo2shp");
    const std::string tmp = (folder / "table").string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw shptable::Error(folder.string() + ": " + ec.message());
    try {
        ShapefileWriter(tmp, target).Write(table, quiet);
        coordsys::PlaceShapefile(tmp, folder.string(), target, {std::begin(kParts), std::end(kParts)});
    } catch (...) {
        fs::remove_all(folder, ec);
        throw;
    }
    fs::remove_all(folder, ec);
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "kvo2shp";
    cli::LineBuffered();
    bool quiet = false, overwrite = false;
    std::vector<std::string> args;
    cli::Options options;
    options.rows = {
        cli::HelpOption([&] { Usage(stdout, options); }),
        cli::VersionOption(),
        {{"-q", "--quiet"}, cli::Takes::Nothing, "", "no progress and no summary", cli::Set(quiet)},
        {{"--overwrite"}, cli::Takes::Nothing, "", "replace existing shapefiles (else an existing one is an error)", cli::Set(overwrite)},
    };
    options.operand = cli::Collect(args);
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (args.size() != 2) {
        Usage(stderr, options);
        return cli::kUsage;
    }
    const fs::path in = args[0], outFolder = args[1];
    std::error_code ec;
    std::vector<fs::path> tables;
    if (fs::is_directory(in, ec)) {
        for (const auto& e : fs::directory_iterator(in, ec))
            if (cli::Lower(e.path().extension().string()) == ".kvo") tables.push_back(e.path());
        std::sort(tables.begin(), tables.end());
        if (tables.empty()) {
            cli::Error(in.string() + ": no tables");
            return cli::kUsage;
        }
    } else if (fs::exists(in, ec)) {
        tables.push_back(in);
    } else {
        cli::Error(in.string() + ": No such file or directory");
        return cli::kUsage;
    }
    const auto stem = [](const fs::path& table) { return table.stem().string(); };
    const cli::Batch batch{"kvo2shp", {".shp", ".dbf"}, "shapefiles", stem, quiet, overwrite};
    return cli::ConvertEach(outFolder, tables, batch, [&](const fs::path& table, const std::string& out) {
        if (!quiet) std::printf("%s\n", table.filename().string().c_str());
        Convert(table.string(), out, quiet);
    });
}
