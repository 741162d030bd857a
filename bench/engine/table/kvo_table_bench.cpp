// Kvo tables of the test shapefiles: size against the shapefile and against
// the shapefile under zstd -19, and the time to read every field of every
// row through the table driver against reading the same fields with
// shapelib. Columns whose compression kind is not in this build are left
// out of both sides.
//
// The World/ cases read the world countries (world.shp) repeated 1, 10
// and 100 times in full, ours beside GDAL reading the same layer as
// FlatGeobuf and shapelib reading the shapefile, each side checked to see
// every row and value; on the 100-fold layer GDAL reads it as GeoPackage,
// zstd decompresses it (the floor), and the writers are timed: ours from
// the shapefile against GDAL's FlatGeobuf translation (what ogr2ogr does),
// each with the peak memory of a process that does only that write.
//
// Beside each side's best processor time over exact copies, the user's
// method (World/<n>x/UserRead and SmallLayers/UserRead, the latter the
// twelve test shapefiles read together): varied copies of the layer (rows
// rotated, vertices jittered by a copy's own offsets), each written as a
// table and as FlatGeobuf and checked to read the same as the shapefile;
// every round reads one copy on each side, the side that goes first swapped
// every round, and times the wall clock from opening to the last value. The
// counters give the median of the rounds' ratios (FlatGeobuf's time / ours)
// and the ratio of the two sides' median times.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

#include "engine/Decompressor/Decompressor.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"

namespace {

using namespace kvodb_utils;
using shptable::Ref;
using shptable::DecodedKindOf;
namespace fs = std::filesystem;

std::vector<char> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The .shp, .shx and .dbf of base, one after another.
std::vector<char> ShapefileBytes(const std::string& base) {
    std::vector<char> all;
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        const auto b = Bytes(base + ext);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

struct Prepared {
    shptable::Source source;
    std::string kvo;
    double kvoBytes = 0, shpBytes = 0, zstdBytes = 0;
};

const std::string& Folder() {
    static const std::string folder = [] {
        const fs::path p = fs::temp_directory_path() / ("kvo_table_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("kvo_table_bench_" + std::to_string(::getpid())), ec);
        });
        return p.string();
    }();
    return folder;
}

const Prepared& Prepare(const std::string& name, int version) {
    static std::map<std::string, Prepared> cache;
    const std::string key = name + std::to_string(version);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    Prepared p;
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + name;
    p.source = shptable::Load(base, version);
    const std::string out = Folder() + "/" + name + (version == 0x200 ? "_v2" : "_v9");
    shptable::Write(p.source, out, version, 256);
    p.kvo = out + ".kvo";
    p.kvoBytes = static_cast<double>(fs::file_size(p.kvo) + fs::file_size(out + ".kvi"));
    const std::vector<char> all = ShapefileBytes(base);
    p.shpBytes = static_cast<double>(all.size());
    std::vector<char> packed(ZSTD_compressBound(all.size()));
    p.zstdBytes = static_cast<double>(ZSTD_compress(packed.data(), packed.size(), all.data(), all.size(), 19));
    return cache.emplace(key, std::move(p)).first->second;
}

// Reads the same fields with shapelib: numbers as numbers, texts as texts,
// every shape.
std::int64_t ReadShapefile(const std::string& base, const shptable::Source& s) {
    DBFHandle dbf = DBFOpen(base.c_str(), "rb");
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    std::vector<std::pair<int, bool>> fields;  // index, numeric
    bool shapes = false;
    for (const shptable::Column& c : s.columns) {
        if (c.name == "FID") continue;
        if (c.name == "SHAPE" && c.form == shptable::ValueForm::Shape) {
            shapes = true;
            continue;
        }
        fields.emplace_back(DBFGetFieldIndex(dbf, c.name.c_str()), c.form != shptable::ValueForm::Text);
    }
    std::int64_t sum = 0;
    const int rows = DBFGetRecordCount(dbf);
    for (int r = 0; r < rows; ++r) {
        sum += r;
        for (auto [f, numeric] : fields) {
            if (DBFIsAttributeNULL(dbf, r, f)) continue;
            if (numeric) sum += static_cast<std::int64_t>(DBFReadDoubleAttribute(dbf, r, f));
            else sum += static_cast<std::int64_t>(std::strlen(DBFReadStringAttribute(dbf, r, f)));
        }
        if (shapes) {
            SHPObject* o = SHPReadObject(shp, r);
            if (o) {
                sum += o->nVertices;
                SHPDestroyObject(o);
            }
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    return sum;
}

void KvoRead(benchmark::State& state, std::string name, int version) {
    const Prepared& p = Prepare(name, version);
    for (auto _ : state) benchmark::DoNotOptimize(shptable::ReadEveryField(p.kvo).checksum);
    state.counters["kvo_bytes"] = p.kvoBytes;
    state.counters["shp_bytes"] = p.shpBytes;
    state.counters["zstd19_bytes"] = p.zstdBytes;
    state.counters["kvo/shp"] = p.kvoBytes / p.shpBytes;
    state.counters["kvo/zstd19"] = p.kvoBytes / p.zstdBytes;
    state.counters["columns"] = static_cast<double>(p.source.columns.size());
    state.counters["left_out"] = static_cast<double>(p.source.missing.size());
    state.counters["rows"] = p.source.rows;
}

void ShapelibRead(benchmark::State& state, std::string name, int version) {
    const Prepared& p = Prepare(name, version);
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + name;
    for (auto _ : state) benchmark::DoNotOptimize(ReadShapefile(base, p.source));
    state.counters["rows"] = p.source.rows;
}

// ---- the world layer -------------------------------------------------------

// What a full read saw, the same on every side: rows, shape points, the
// characters of every text and the sum of every number (FID left out: the
// sides count it from different origins).
struct Tally {
    std::int64_t rows = 0, points = 0, chars = 0;
    double numbers = 0;
};

bool SameTally(const Tally& a, const Tally& b) {
    const double scale = std::max({1.0, std::fabs(a.numbers), std::fabs(b.numbers)});
    return a.rows == b.rows && a.points == b.points && a.chars == b.chars && std::fabs(a.numbers - b.numbers) <= 1e-9 * scale;
}

// Every field of every row through the table driver, the decompressors and
// the formatters: numbers as numbers, texts as texts, every shape.
Tally ReadKvo(const std::string& path) {
    Tally t;
    // Rows: the most any field holds (every field holds them all).
    std::int64_t fieldRows = 0;
    int lastField = -1;
    shptable::ForEachFormattedBlock(path, [&](int field, int type, int rows, const CDecodedBlock& out) {
        if (field != lastField) fieldRows = 0;
        lastField = field;
        fieldRows += rows;
        t.rows = std::max(t.rows, fieldRows);
        if (auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get())) {
            for (const decore::shp_t& sh : shapes->shapes) t.points += sh.GetPointCount();
            return;
        }
        const BYTE* v = out.values.GetData();
        const std::size_t stride = static_cast<std::size_t>(out.stride);
        const std::size_t n = static_cast<std::size_t>(rows);
        if (!v || stride * n > out.values.GetSize()) return;
        const BYTE* nulls = (out.flags & kBlockHasNulls) && out.values.GetSize() >= stride * n + n ? v + stride * n : nullptr;
        for (std::size_t r = 0; r < n; ++r) {
            if (nulls && nulls[r]) continue;
            const BYTE* at = v + r * stride;
            switch (type) {
            case kFieldInt16: t.numbers += static_cast<std::int16_t>(decore::LoadUInt16(at)); break;
            case kFieldInt32: t.numbers += decore::LoadInt32(at); break;
            case kFieldInt64: t.numbers += static_cast<double>(static_cast<std::int64_t>(decore::LoadUInt64(at))); break;
            case kFieldFixed:
            case kFieldDouble: t.numbers += decore::LoadDouble(at); break;
            case kFieldText:
                // Characters: UTF-16 units that are not low surrogates.
                for (std::size_t k = 0; k + 1 < stride; k += 2) {
                    const unsigned u = at[k] | unsigned{at[k + 1]} << 8;
                    if (!u) break;
                    t.chars += (u & 0xFC00) != 0xDC00;
                }
                break;
            default: break;
            }
        }
    });
    return t;
}

// Reads the same fields with shapelib: numbers as numbers, texts as texts,
// every shape.
Tally ReadShapelib(const std::string& base) {
    DBFHandle dbf = DBFOpen(base.c_str(), "rb");
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    if (!dbf || !shp) std::abort();
    std::vector<std::pair<int, bool>> fields;  // index, text
    for (int f = 0; f < DBFGetFieldCount(dbf); ++f) fields.emplace_back(f, DBFGetFieldInfo(dbf, f, nullptr, nullptr, nullptr) == FTString);
    Tally t;
    const int rows = DBFGetRecordCount(dbf);
    for (int r = 0; r < rows; ++r) {
        ++t.rows;
        for (auto [f, text] : fields) {
            if (DBFIsAttributeNULL(dbf, r, f)) continue;
            if (text) t.chars += static_cast<std::int64_t>(std::strlen(DBFReadStringAttribute(dbf, r, f)));  // one byte a character
            else t.numbers += DBFReadDoubleAttribute(dbf, r, f);
        }
        if (SHPObject* o = SHPReadObject(shp, r)) {
            t.points += o->nVertices;
            SHPDestroyObject(o);
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    return t;
}

std::int64_t GeometryPoints(OGRGeometryH g) {
    if (!g) return 0;
    const int parts = OGR_G_GetGeometryCount(g);
    if (parts == 0) return OGR_G_GetPointCount(g);
    std::int64_t n = 0;
    for (int i = 0; i < parts; ++i) n += GeometryPoints(OGR_G_GetGeometryRef(g, i));
    return n;
}

// Every field of every feature through OGR: numbers as numbers, texts as
// texts, every geometry's points.
Tally ReadGdal(const std::string& path) {
    GDALAllRegister();
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds) std::abort();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    OGRFeatureDefnH def = OGR_L_GetLayerDefn(layer);
    const int fields = OGR_FD_GetFieldCount(def);
    std::vector<bool> text(static_cast<std::size_t>(fields));
    for (int f = 0; f < fields; ++f) text[static_cast<std::size_t>(f)] = OGR_Fld_GetType(OGR_FD_GetFieldDefn(def, f)) == OFTString;
    Tally t;
    while (OGRFeatureH feat = OGR_L_GetNextFeature(layer)) {
        ++t.rows;
        for (int f = 0; f < fields; ++f) {
            if (!OGR_F_IsFieldSetAndNotNull(feat, f)) continue;
            if (text[static_cast<std::size_t>(f)]) {
                // Characters: UTF-8 bytes that do not continue one.
                for (const char* c = OGR_F_GetFieldAsString(feat, f); *c; ++c) t.chars += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
            } else {
                t.numbers += OGR_F_GetFieldAsDouble(feat, f);
            }
        }
        t.points += GeometryPoints(OGR_F_GetGeometryRef(feat));
        OGR_F_Destroy(feat);
    }
    GDALClose(ds);
    return t;
}

// Resident memory of this process in KiB, now.
long ResidentKiB() {
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Peak resident memory in MiB of a child process that runs work alone, and
// (growth) how far that peak rose over what the child had when it began.
struct Peak {
    double mib = 0, growthMiB = 0;
};
template <class F>
Peak PeakOf(F work) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const long start = ResidentKiB();
        work();
        if (::write(fds[1], &start, sizeof start) != static_cast<ssize_t>(sizeof start)) std::_Exit(1);
        std::_Exit(0);
    }
    ::close(fds[1]);
    long start = 0;
    const bool got = ::read(fds[0], &start, sizeof start) == static_cast<ssize_t>(sizeof start);
    ::close(fds[0]);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {static_cast<double>(ru.ru_maxrss) / 1024.0, static_cast<double>(ru.ru_maxrss - start) / 1024.0};
}

// The shapefile src written copies times into out, rows rotated by a
// variant's own offset and, for variants above 0, every vertex moved by a
// jitter of its own (a millionth of the layer's extent at most).
void WriteVariedCopy(const std::string& src, const std::string& out, int copies, int variant) {
    DBFHandle in = DBFOpen(src.c_str(), "rb");
    SHPHandle shp = SHPOpen(src.c_str(), "rb");
    if (!in || !shp) std::abort();
    DBFHandle dbf = DBFCloneEmpty(in, out.c_str());
    int type = 0;
    double lo[4] = {}, hi[4] = {};
    SHPGetInfo(shp, nullptr, &type, lo, hi);
    SHPHandle oshp = SHPCreate(out.c_str(), type);
    const int n = DBFGetRecordCount(in);
    const double scale = 1e-6 * std::max({hi[0] - lo[0], hi[1] - lo[1], 1e-3});
    std::mt19937 rng(static_cast<unsigned>(variant) * 7919u + 1u);
    std::uniform_real_distribution<double> jitter(-scale, scale);
    int row = 0;
    for (int c = 0; c < copies; ++c)
        for (int k = 0; k < n; ++k, ++row) {
            const int r = (k + variant * 7) % n;
            DBFWriteTuple(dbf, row, const_cast<char*>(DBFReadTuple(in, r)));
            SHPObject* o = SHPReadObject(shp, r);
            if (!o) std::abort();
            if (variant > 0)
                for (int part = 0; part < std::max(1, o->nParts); ++part) {
                    const int first = o->nParts > 0 ? o->panPartStart[part] : 0;
                    const int end = o->nParts > part + 1 ? o->panPartStart[part + 1] : o->nVertices;
                    const bool closed = end - first > 2 && o->padfX[first] == o->padfX[end - 1] && o->padfY[first] == o->padfY[end - 1];
                    for (int v = first; v < end; ++v) {
                        o->padfX[v] += jitter(rng);
                        o->padfY[v] += jitter(rng);
                    }
                    if (closed) {  // rings stay closed
                        o->padfX[end - 1] = o->padfX[first];
                        o->padfY[end - 1] = o->padfY[first];
                    }
                }
            SHPComputeExtents(o);
            SHPWriteObject(oshp, -1, o);
            SHPDestroyObject(o);
        }
    SHPClose(oshp);
    DBFClose(dbf);
    SHPClose(shp);
    DBFClose(in);
    for (const char* ext : {".cpg", ".prj"})
        if (fs::exists(src + ext)) fs::copy_file(src + ext, out + ext, fs::copy_options::overwrite_existing);
}

// The world countries written copies times into one shapefile.
std::string WorldBase(int copies) {
    static std::map<int, std::string> made;
    if (auto it = made.find(copies); it != made.end()) return it->second;
    const std::string out = Folder() + "/world_" + std::to_string(copies) + "x";
    WriteVariedCopy(std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/world", out, copies, 0);
    return made.emplace(copies, out).first->second;
}

// The shapefile translated by GDAL into driver (FlatGeobuf, GPKG).
std::string GdalTranslate(const std::string& base, const std::string& out, const char* driver) {
    std::error_code ec;
    fs::remove(out, ec);
    GDALAllRegister();
    GDALDatasetH src = GDALOpenEx((base + ".shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    // Countries mix polygons and multipolygons; FlatGeobuf takes one type.
    const char* argv[] = {"-f", driver, "-nlt", "PROMOTE_TO_MULTI", nullptr};
    GDALVectorTranslateOptions* opt = GDALVectorTranslateOptionsNew(const_cast<char**>(argv), nullptr);
    int usageError = 0;
    GDALDatasetH dst = GDALVectorTranslate(out.c_str(), nullptr, 1, &src, opt, &usageError);
    GDALVectorTranslateOptionsFree(opt);
    if (!dst) std::abort();
    GDALClose(dst);
    GDALClose(src);
    return out;
}

struct WorldLayer {
    int copies = 0;
    std::string base, kvo, fgb;
    shptable::Source source;
    double kvoBytes = 0, shpBytes = 0, fgbBytes = 0;
};

// The world layer of copies copies as a shapefile, a V9 Kvo table and FlatGeobuf.
const WorldLayer& World(int copies) {
    static std::map<int, WorldLayer> made;
    if (auto it = made.find(copies); it != made.end()) return it->second;
    WorldLayer w;
    w.copies = copies;
    w.base = WorldBase(copies);
    w.source = shptable::Load(w.base, 0x900);
    shptable::Write(w.source, w.base + "_v9", 0x900, 256);
    w.kvo = w.base + "_v9.kvo";
    w.fgb = GdalTranslate(w.base, w.base + ".fgb", "FlatGeobuf");
    w.kvoBytes = static_cast<double>(fs::file_size(w.kvo) + fs::file_size(w.base + "_v9.kvi"));
    w.shpBytes = static_cast<double>(ShapefileBytes(w.base).size());
    w.fgbBytes = static_cast<double>(fs::file_size(w.fgb));
    return made.emplace(copies, std::move(w)).first->second;
}

void WorldCounters(benchmark::State& state, const WorldLayer& w) {
    state.counters["rows"] = w.source.rows;
    state.counters["rows/s"] = benchmark::Counter(w.source.rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Processor time of work: the machine is shared, and every side reads from
// the page cache on one thread.
template <class F>
double Seconds(F work) {
    auto now = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const double t0 = now();
    work();
    return now() - t0;
}

// Full reads of the layer: ours, FlatGeobuf through GDAL and the shapefile
// through shapelib in interleaved rounds of one read each. Every side must
// see every row, point, text character and number of the source (else the
// run fails); the counters give each side's best processor time in ms, the ratios
// (the other side's time / ours) and each side's peak memory alone.
void WorldFullRead(benchmark::State& state, int copies) {
    const WorldLayer& w = World(copies);
    const Tally shp = ReadShapelib(w.base), kvo = ReadKvo(w.kvo), fgb = ReadGdal(w.fgb);
    if (shp.rows != w.source.rows || !SameTally(kvo, shp) || !SameTally(fgb, shp)) {
        std::fprintf(stderr, "rows points chars numbers: shapelib %lld %lld %lld %.17g, kvo %lld %lld %lld %.17g, fgb %lld %lld %lld %.17g\n",
                     static_cast<long long>(shp.rows), static_cast<long long>(shp.points), static_cast<long long>(shp.chars), shp.numbers,
                     static_cast<long long>(kvo.rows), static_cast<long long>(kvo.points), static_cast<long long>(kvo.chars), kvo.numbers,
                     static_cast<long long>(fgb.rows), static_cast<long long>(fgb.points), static_cast<long long>(fgb.chars), fgb.numbers);
        state.SkipWithError("the sides read different rows or values");
        return;
    }
    double ours = 1e300, flat = 1e300, lib = 1e300;
    for (auto _ : state) {
        ours = std::min(ours, Seconds([&] { benchmark::DoNotOptimize(ReadKvo(w.kvo)); }));
        flat = std::min(flat, Seconds([&] { benchmark::DoNotOptimize(ReadGdal(w.fgb)); }));
        lib = std::min(lib, Seconds([&] { benchmark::DoNotOptimize(ReadShapelib(w.base)); }));
    }
    const Peak ourPeak = PeakOf([&] { ReadKvo(w.kvo); });
    const Peak flatPeak = PeakOf([&] { ReadGdal(w.fgb); });
    const Peak libPeak = PeakOf([&] { ReadShapelib(w.base); });
    WorldCounters(state, w);
    state.counters["points"] = static_cast<double>(kvo.points);
    state.counters["kvo_ms"] = ours * 1e3;
    state.counters["fgb_ms"] = flat * 1e3;
    state.counters["shapelib_ms"] = lib * 1e3;
    state.counters["fgb/kvo"] = flat / ours;
    state.counters["shapelib/kvo"] = lib / ours;
    state.counters["kvo_peak_MiB"] = ourPeak.mib;
    state.counters["fgb_peak_MiB"] = flatPeak.mib;
    state.counters["shapelib_peak_MiB"] = libPeak.mib;
    state.counters["kvo_growth_MiB"] = ourPeak.growthMiB;
    state.counters["fgb_growth_MiB"] = flatPeak.growthMiB;
    state.counters["shapelib_growth_MiB"] = libPeak.growthMiB;
    state.counters["kvo_bytes"] = w.kvoBytes;
    state.counters["fgb_bytes"] = w.fgbBytes;
    state.counters["kvo/shp"] = w.kvoBytes / w.shpBytes;
}

// ---- the user's method -----------------------------------------------------

// One varied copy of a layer as a table and as FlatGeobuf.
struct Copy {
    std::string kvo, fgb;
};

// kVariants varied copies of the shapefile src (repeated copies times),
// each side checked against shapelib's reading of the copy; empty when a
// side reads a copy differently.
constexpr int kVariants = 5;
std::vector<Copy> VariedCopies(const std::string& src, const std::string& tag, int copies) {
    std::vector<Copy> made;
    for (int v = 0; v < kVariants; ++v) {
        const std::string base = Folder() + "/" + tag + "_v" + std::to_string(v);
        WriteVariedCopy(src, base, copies, v);
        shptable::Write(shptable::Load(base, 0x900), base + "_v9", 0x900, 256);
        Copy c{base + "_v9.kvo", GdalTranslate(base, base + ".fgb", "FlatGeobuf")};
        const Tally shp = ReadShapelib(base), kvo = ReadKvo(c.kvo), fgb = ReadGdal(c.fgb);
        if (!SameTally(kvo, shp) || !SameTally(fgb, shp)) {
            std::fprintf(stderr, "%s copy %d, rows points chars numbers: shapelib %lld %lld %lld %.17g, kvo %lld %lld %lld %.17g, fgb %lld %lld %lld %.17g\n",
                         tag.c_str(), v, static_cast<long long>(shp.rows), static_cast<long long>(shp.points),
                         static_cast<long long>(shp.chars), shp.numbers, static_cast<long long>(kvo.rows),
                         static_cast<long long>(kvo.points), static_cast<long long>(kvo.chars), kvo.numbers,
                         static_cast<long long>(fgb.rows), static_cast<long long>(fgb.points),
                         static_cast<long long>(fgb.chars), fgb.numbers);
            return {};
        }
        made.push_back(c);
    }
    return made;
}

template <class F>
double WallSeconds(F work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Paired rounds over layers (each a set of varied copies): round r reads
// copy r of every layer on each side, the first side swapped every round.
void UserRounds(benchmark::State& state, const std::vector<std::vector<Copy>>& layers) {
    std::vector<double> ours, flat, ratios;
    std::size_t round = 0;
    for (auto _ : state) {
        double t[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int side = static_cast<int>((round + static_cast<std::size_t>(k)) % 2);
            for (const std::vector<Copy>& copies : layers) {
                const Copy& c = copies[round % copies.size()];
                t[side] += WallSeconds([&] {
                    if (side == 0) benchmark::DoNotOptimize(ReadKvo(c.kvo));
                    else benchmark::DoNotOptimize(ReadGdal(c.fgb));
                });
            }
        }
        ours.push_back(t[0]);
        flat.push_back(t[1]);
        ratios.push_back(t[1] / t[0]);
        ++round;
    }
    state.counters["kvo_median_ms"] = Median(ours) * 1e3;
    state.counters["fgb_median_ms"] = Median(flat) * 1e3;
    state.counters["fgb/kvo"] = Median(ratios);
    state.counters["fgb/kvo_medians"] = Median(flat) / Median(ours);
    state.counters["load"] = [] {
        double l = 0;
        std::ifstream("/proc/loadavg") >> l;
        return l;
    }();
}

void WorldUserRead(benchmark::State& state, int copies) {
    const std::vector<Copy> c = VariedCopies(std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/world",
                                             "world_user_" + std::to_string(copies) + "x", copies);
    if (c.empty()) {
        state.SkipWithError("the sides read different rows or values");
        return;
    }
    UserRounds(state, {c});
}

// The twelve test shapefiles, read together in every round.
void SmallLayersUserRead(benchmark::State& state) {
    std::vector<std::vector<Copy>> layers;
    for (const auto& e : fs::directory_iterator(QUILLON_TEST_DATA_DIR "/shapefiles"))
        if (e.path().extension() == ".shp") {
            const std::string name = e.path().stem().string();
            layers.push_back(VariedCopies((e.path().parent_path() / name).string(), "small_" + name, 1));
            if (layers.back().empty()) {
                state.SkipWithError(("the sides read " + name + " differently").c_str());
                return;
            }
        }
    UserRounds(state, layers);
    state.counters["layers"] = static_cast<double>(layers.size());
}

constexpr int kLargeCopies = 100;

void WorldGdalRead(benchmark::State& state, const char* driver, const char* ext) {
    const WorldLayer& w = World(kLargeCopies);
    const std::string path = GdalTranslate(w.base, w.base + ext, driver);
    for (auto _ : state) benchmark::DoNotOptimize(ReadGdal(path));
    WorldCounters(state, w);
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

// The floor: zstd -19 frames of the .dbf alone and of the three files,
// decompressed. (Their sizes say little: zstd finds the repeated copies;
// the size ratios are those of the single layers above.)
void WorldZstd(benchmark::State& state, bool dbfOnly) {
    const WorldLayer& w = World(kLargeCopies);
    const std::vector<char> all = dbfOnly ? Bytes(w.base + ".dbf") : ShapefileBytes(w.base);
    std::vector<char> packed(ZSTD_compressBound(all.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), all.data(), all.size(), 19));
    std::vector<char> back(all.size());
    for (auto _ : state) benchmark::DoNotOptimize(ZSTD_decompress(back.data(), back.size(), packed.data(), packed.size()));
    WorldCounters(state, w);
    state.counters["bytes"] = static_cast<double>(packed.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(all.size()) * state.iterations());
}

void WorldKvoWrite(benchmark::State& state) {
    const WorldLayer& w = World(kLargeCopies);
    const std::string out = Folder() + "/world_write";
    auto write = [&] { shptable::Write(shptable::Load(w.base, 0x900), out, 0x900, 256); };
    for (auto _ : state) write();
    WorldCounters(state, w);
    state.counters["peak_MiB"] = PeakOf(write).mib;
}

void WorldGdalWrite(benchmark::State& state) {
    const WorldLayer& w = World(kLargeCopies);
    const std::string out = Folder() + "/world_write.fgb";
    auto write = [&] { GdalTranslate(w.base, out, "FlatGeobuf"); };
    for (auto _ : state) write();
    WorldCounters(state, w);
    state.counters["peak_MiB"] = PeakOf(write).mib;
}

const int kRegistered = [] {
    for (int copies : {1, 10, kLargeCopies})
        benchmark::RegisterBenchmark(("World/" + std::to_string(copies) + "x/FullRead").c_str(), WorldFullRead, copies)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(copies == 1 ? 60 : copies == 10 ? 20 : 7);
    for (int copies : {1, 10, kLargeCopies})
        benchmark::RegisterBenchmark(("World/" + std::to_string(copies) + "x/UserRead").c_str(), WorldUserRead, copies)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(copies == 1 ? 41 : copies == 10 ? 21 : 11);
    benchmark::RegisterBenchmark("SmallLayers/UserRead", SmallLayersUserRead)->Unit(benchmark::kMillisecond)->Iterations(41);
    benchmark::RegisterBenchmark("World/GdalRead/GeoPackage", WorldGdalRead, "GPKG", ".gpkg")->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("World/ZstdDecompress/dbf", WorldZstd, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("World/ZstdDecompress/all", WorldZstd, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("World/KvoWrite/V9", WorldKvoWrite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("World/GdalWrite/FlatGeobuf", WorldGdalWrite)->Unit(benchmark::kMillisecond);

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(QUILLON_TEST_DATA_DIR "/shapefiles"))
        if (e.path().extension() == ".shp") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        for (int v : {0x200, 0x900}) {
            const std::string tag = n + (v == 0x200 ? "/V2" : "/V9");
            benchmark::RegisterBenchmark(("KvoRead/" + tag).c_str(), KvoRead, n, v);
            benchmark::RegisterBenchmark(("ShapelibRead/" + tag).c_str(), ShapelibRead, n, v);
        }
    return 0;
}();

}  // namespace
