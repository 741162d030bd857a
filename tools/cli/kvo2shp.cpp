// kvo2shp: Kvo tables back to shapefiles.
#include <shapefil.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/shp.h"
#include "engine/table/Formatters.h"
#include "tools/cli/Cli.h"
#include "tools/shp2kvo/ShapefileTable.h"

namespace {

namespace fs = std::filesystem;
using namespace kvodb_utils;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: kvo2shp [--help] [--version] [-q] [--overwrite] <table.kvo or folder> <output folder>\n"
                 "\n"
                 "Writes each Kvo table as the shapefile <output folder>/<name>.shp, .shx,\n"
                 ".dbf (texts in UTF-8, with a .cpg saying so) and .prj when the table has one.\n"
                 "The FID field is the shapefile's record number and is not written as a field\n"
                 "(unless the table has no other).\n"
                 "\n"
                 "Options:\n"
                 "  --help        this text\n"
                 "  --version     the program's version\n"
                 "  -q, --quiet   no progress and no summary\n"
                 "  --overwrite   replace existing shapefiles (else an existing one is an error)\n"
                 "\n"
                 "Exit status: 0 every shapefile written, 1 some table failed, 2 bad usage or\n"
                 "missing input, 130/143 interrupted (SIGINT/SIGTERM; nothing partial is left).\n");
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Utf8(const std::u16string& t) {
    std::string s;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::uint32_t c = t[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size()) c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00u);
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            s += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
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

double Load(const BYTE* p) { return p ? decore::LoadDouble(p) : 0.0; }

constexpr const char* kParts[] = {".shp", ".shx", ".dbf", ".cpg", ".prj"};

// The shapefile of one table written under `out` (a hidden base beside the
// target); throws shptable::Error or shptable::Interrupted.
void WriteShapefile(const std::string& table, const std::string& out, bool quiet) {
    const shptable::ReadTableData t = shptable::ReadTable(table);
    const shptable::ReadField* shape = nullptr;
    for (const auto& f : t.fields)
        if (f.type == kFieldShape && !shape) shape = &f;
    int type = SHPT_NULL;
    if (shape) {
        const std::uint32_t k = shape->shapeType % 10, dims = shape->shapeType / 10 % 10;
        const int base = k == 1 ? SHPT_POINT : k == 3 ? SHPT_ARC : k == 5 ? SHPT_POLYGON : SHPT_MULTIPOINT;
        type = dims == 1 ? base + 10 : dims == 2 ? base + 20 : base;
    }
    SHPHandle shp = SHPCreate(out.c_str(), type);
    DBFHandle dbf = DBFCreateEx(out.c_str(), "UTF-8");
    if (!shp || !dbf) {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
        throw shptable::Error(out + ".shp: cannot be created");
    }
    struct Column {
        const shptable::ReadField* f;
        int index;
        char kind;  // 'I' integer, 'F' double, 'C' text, 'D' date from ms, 'd' date from YYYYMMDD
        int width;
    };
    std::vector<Column> columns;
    bool others = false;
    for (const auto& f : t.fields) others = others || (&f != shape && !(f.type == kFieldOid && f.name == "FID"));
    for (const auto& f : t.fields) {
        // FID is kept only when nothing else would give the .dbf its records.
        if (&f == shape || (others && f.type == kFieldOid && f.name == "FID")) continue;
        Column c{&f, -1, 'I', 11};
        switch (f.type) {
            case kFieldInt16:
            case kFieldInt32:
            case kFieldOid: break;
            case kFieldInt64: c.width = 20; break;
            case kFieldFixed:
            case kFieldDouble: c.kind = 'F'; break;
            case kFieldTime: c.kind = 'D'; break;
            case kFieldDate: c.kind = 'd'; break;
            case kFieldText:
            case kFieldGuid:
            case kFieldGlobalId: {
                c.kind = 'C';
                std::size_t longest = 1;
                for (const auto& s : f.texts) longest = std::max(longest, Utf8(s).size());
                c.width = static_cast<int>(std::min<std::size_t>(longest, 254));
                break;
            }
            default: cli::Warning(table + ": field " + f.name + " has no dBASE form; left out"); continue;
        }
        const DBFFieldType ft = c.kind == 'C' ? FTString : c.kind == 'F' ? FTDouble : c.kind == 'I' ? FTDouble : FTDate;
        c.index = c.kind == 'D' || c.kind == 'd' ? DBFAddNativeFieldType(dbf, f.name.substr(0, 10).c_str(), 'D', 8, 0)
                                                 : DBFAddField(dbf, f.name.substr(0, 10).c_str(), ft, c.kind == 'F' ? 24 : c.width, c.kind == 'F' ? 15 : 0);
        if (c.index < 0) {
            SHPClose(shp);
            DBFClose(dbf);
            throw shptable::Error(out + ".dbf: field " + f.name + " cannot be added");
        }
        columns.push_back(c);
    }
    cli::Progress progress(quiet);
    for (int r = 0; r < t.rows; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        SHPObject* o = nullptr;
        if (shape && !shape->nulls[i] && shape->shapes[i].GetPointCount() > 0) {
            const decore::shp_t& s = shape->shapes[i];
            const int n = s.GetPointCount(), parts = s.GetPartCount();
            std::vector<double> x(static_cast<std::size_t>(n)), y(x), z(x), m(x);
            for (int k = 0; k < n; ++k) {
                x[static_cast<std::size_t>(k)] = Load(s.GetPoint(k));
                y[static_cast<std::size_t>(k)] = Load(s.GetPointY(k));
                if (s.HasZ()) z[static_cast<std::size_t>(k)] = Load(s.GetZ(k));
                if (s.HasM()) m[static_cast<std::size_t>(k)] = Load(s.GetM(k));
            }
            std::vector<int> starts;
            for (int k = 0; k < parts; ++k) starts.push_back(decore::LoadInt32(s.GetPart(k)));
            o = SHPCreateObject(type, -1, parts, parts ? starts.data() : nullptr, nullptr, n, x.data(), y.data(),
                                s.HasZ() ? z.data() : nullptr, s.HasM() ? m.data() : nullptr);
        } else {
            o = SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        }
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        if (shptable::StopRequested()) {
            SHPClose(shp);
            DBFClose(dbf);
            throw shptable::Interrupted();
        }
        for (const Column& c : columns) {
            const shptable::ReadField& f = *c.f;
            if (f.nulls[i]) {
                DBFWriteNULLAttribute(dbf, r, c.index);
                continue;
            }
            switch (c.kind) {
                case 'I': {
                    char text[32];
                    std::snprintf(text, sizeof text, "%*lld", c.width, static_cast<long long>(f.integers[i]));
                    DBFWriteAttributeDirectly(dbf, r, c.index, text);
                    break;
                }
                case 'F': DBFWriteDoubleAttribute(dbf, r, c.index, f.doubles[i]); break;
                case 'C': DBFWriteStringAttribute(dbf, r, c.index, Utf8(f.texts[i]).substr(0, 254).c_str()); break;
                case 'D': {
                    std::string date = DateOfMillis(f.integers[i]);
                    DBFWriteAttributeDirectly(dbf, r, c.index, date.data());
                    break;
                }
                default: {
                    char text[16];
                    std::snprintf(text, sizeof text, "%08lld", static_cast<long long>(f.integers[i]));
                    DBFWriteAttributeDirectly(dbf, r, c.index, text);
                }
            }
        }
        if (r % 256 == 255 || r + 1 == t.rows) progress(static_cast<double>(r + 1) / t.rows);
    }
    if (t.rows == 0) progress(1.0);
    SHPClose(shp);
    DBFClose(dbf);
    std::error_code ec;
    fs::path prj = fs::path(table).replace_extension(".prj");
    if (fs::exists(prj, ec)) fs::copy_file(prj, out + ".prj", fs::copy_options::overwrite_existing, ec);
}

// Written whole or not at all: the files are made in a hidden folder beside
// the targets and moved over them once complete.
void Convert(const std::string& table, const std::string& target, bool quiet) {
    const fs::path t(target);
    // A hidden folder: shapelib takes any dot of a file name for an extension.
    const fs::path folder = t.parent_path() / (".kvo2shp-" + std::to_string(::getpid()));
    const std::string tmp = (folder / t.filename()).string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    try {
        WriteShapefile(table, tmp, quiet);
        for (const char* ext : kParts) {
            if (fs::exists(tmp + ext, ec)) fs::rename(tmp + ext, target + ext, ec);
            else fs::remove(target + ext, ec);
            if (ec) throw shptable::Error(target + ext + ": " + ec.message());
        }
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
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            Usage(stdout);
            return cli::kOk;
        }
        if (a == "--version") {
            std::printf("kvo2shp %s\n", cli::kVersion);
            return cli::kOk;
        }
        if (a == "-q" || a == "--quiet") quiet = true;
        else if (a == "--overwrite") overwrite = true;
        else if (!a.empty() && a[0] == '-') {
            cli::Error("unknown option " + a);
            Usage(stderr);
            return cli::kUsage;
        } else {
            args.push_back(a);
        }
    }
    if (args.size() != 2) {
        Usage(stderr);
        return cli::kUsage;
    }
    const fs::path in = args[0], outFolder = args[1];
    std::error_code ec;
    std::vector<fs::path> tables;
    if (fs::is_directory(in, ec)) {
        for (const auto& e : fs::directory_iterator(in, ec))
            if (Lower(e.path().extension().string()) == ".kvo") tables.push_back(e.path());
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
    fs::create_directories(outFolder, ec);
    if (ec || !fs::is_directory(outFolder)) {
        cli::Error(outFolder.string() + ": " + (ec ? ec.message() : "not a folder"));
        return cli::kUsage;
    }
    shptable::InstallStopSignals();
    int written = 0, failed = 0;
    for (const fs::path& table : tables) {
        const std::string out = (outFolder / table.stem()).string();
        if (!overwrite && (fs::exists(out + ".shp", ec) || fs::exists(out + ".dbf", ec))) {
            cli::Error(out + ".shp: exists (use --overwrite to replace it)");
            ++failed;
            continue;
        }
        try {
            if (!quiet) std::printf("%s\n", table.filename().string().c_str());
            Convert(table.string(), out, quiet);
            ++written;
        } catch (const shptable::Interrupted&) {
            std::printf("\n");
            cli::Error("interrupted; " + out + ".shp not written");
            return 128 + (shptable::StopSignal() ? shptable::StopSignal() : 2);
        } catch (const std::exception& e) {
            cli::Error(e.what());
            ++failed;
        }
    }
    if (!quiet) std::printf("%d shapefiles written to %s, %d failed\n", written, outFolder.string().c_str(), failed);
    return failed ? cli::kFailed : cli::kOk;
}
