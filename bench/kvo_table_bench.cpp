// Kvo tables of the test shapefiles: size against the shapefile and against
// the shapefile under zstd -19, and the time to read every field of every
// row through the table driver against reading the same fields with
// shapelib. Columns whose compression kind is not in this build are left
// out of both sides.
//
// The World/ cases do the same on a large layer, the world countries
// (world.shp) repeated kWorldCopies times, beside GDAL reading that layer as FlatGeobuf
// and as GeoPackage and zstd decompressing it (the floor), and time the
// writers: ours from the shapefile against GDAL's FlatGeobuf translation
// (what ogr2ogr does), each with the peak memory of a process that does
// only that write.
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_api.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/shp2kvo/ShapefileTable.h"
#include "engine/table/TableDriver.h"

namespace {

using namespace kvodb_utils;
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

constexpr int kWorldCopies = 200;

// The world countries written kWorldCopies times into one shapefile.
const std::string& WorldBase() {
    static const std::string base = [] {
        const std::string src = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/world";
        const std::string out = Folder() + "/world";
        DBFHandle in = DBFOpen(src.c_str(), "rb");
        SHPHandle shp = SHPOpen(src.c_str(), "rb");
        if (!in || !shp) std::abort();
        DBFHandle dbf = DBFCloneEmpty(in, out.c_str());
        int type = 0;
        SHPGetInfo(shp, nullptr, &type, nullptr, nullptr);
        SHPHandle oshp = SHPCreate(out.c_str(), type);
        const int n = DBFGetRecordCount(in);
        int row = 0;
        for (int c = 0; c < kWorldCopies; ++c)
            for (int r = 0; r < n; ++r, ++row) {
                DBFWriteTuple(dbf, row, const_cast<char*>(DBFReadTuple(in, r)));
                SHPObject* o = SHPReadObject(shp, r);
                SHPWriteObject(oshp, -1, o);
                SHPDestroyObject(o);
            }
        SHPClose(oshp);
        DBFClose(dbf);
        SHPClose(shp);
        DBFClose(in);
        for (const char* ext : {".cpg", ".prj"})
            if (fs::exists(src + ext)) fs::copy_file(src + ext, out + ext, fs::copy_options::overwrite_existing);
        return out;
    }();
    return base;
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
std::int64_t ReadGdal(const std::string& path) {
    GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGR_L_ResetReading(layer);
    OGRFeatureDefnH def = OGR_L_GetLayerDefn(layer);
    const int fields = OGR_FD_GetFieldCount(def);
    std::vector<bool> text(static_cast<std::size_t>(fields));
    for (int f = 0; f < fields; ++f) text[static_cast<std::size_t>(f)] = OGR_Fld_GetType(OGR_FD_GetFieldDefn(def, f)) == OFTString;
    std::int64_t sum = 0;
    while (OGRFeatureH feat = OGR_L_GetNextFeature(layer)) {
        sum += OGR_F_GetFID(feat);
        for (int f = 0; f < fields; ++f) {
            if (!OGR_F_IsFieldSetAndNotNull(feat, f)) continue;
            if (text[static_cast<std::size_t>(f)]) sum += static_cast<std::int64_t>(std::strlen(OGR_F_GetFieldAsString(feat, f)));
            else sum += static_cast<std::int64_t>(OGR_F_GetFieldAsDouble(feat, f));
        }
        sum += GeometryPoints(OGR_F_GetGeometryRef(feat));
        OGR_F_Destroy(feat);
    }
    GDALClose(ds);
    return sum;
}

// Peak resident memory in MiB of a child process that runs work alone.
template <class F>
double PeakMiB(F work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

const Prepared& World() {
    static const Prepared p = [] {
        Prepared w;
        const std::string base = WorldBase();
        w.source = shptable::Load(base, 0x900);
        shptable::Write(w.source, base + "_v9", 0x900, 256);
        w.kvo = base + "_v9.kvo";
        w.kvoBytes = static_cast<double>(fs::file_size(w.kvo) + fs::file_size(base + "_v9.kvi"));
        w.shpBytes = static_cast<double>(ShapefileBytes(base).size());
        return w;
    }();
    return p;
}

void WorldCounters(benchmark::State& state) {
    const Prepared& w = World();
    state.counters["rows"] = w.source.rows;
    state.counters["rows/s"] = benchmark::Counter(w.source.rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void WorldKvoRead(benchmark::State& state) {
    const Prepared& w = World();
    std::int64_t points = 0;
    for (auto _ : state) points = shptable::ReadEveryField(w.kvo).points;
    WorldCounters(state);
    state.counters["points"] = static_cast<double>(points);
    state.counters["kvo_bytes"] = w.kvoBytes;
    state.counters["kvo/shp"] = w.kvoBytes / w.shpBytes;
}

void WorldShapelibRead(benchmark::State& state) {
    const Prepared& w = World();
    for (auto _ : state) benchmark::DoNotOptimize(ReadShapefile(WorldBase(), w.source));
    WorldCounters(state);
}

void WorldGdalRead(benchmark::State& state, const char* driver, const char* ext) {
    World();
    const std::string path = GdalTranslate(WorldBase(), WorldBase() + ext, driver);
    for (auto _ : state) benchmark::DoNotOptimize(ReadGdal(path));
    WorldCounters(state);
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}

// The floor: zstd -19 frames of the .dbf alone and of the three files,
// decompressed. (Their sizes say little: zstd finds the repeated copies;
// the size ratios are those of the single layers above.)
void WorldZstd(benchmark::State& state, bool dbfOnly) {
    World();
    const std::vector<char> all = dbfOnly ? Bytes(WorldBase() + ".dbf") : ShapefileBytes(WorldBase());
    std::vector<char> packed(ZSTD_compressBound(all.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), all.data(), all.size(), 19));
    std::vector<char> back(all.size());
    for (auto _ : state) benchmark::DoNotOptimize(ZSTD_decompress(back.data(), back.size(), packed.data(), packed.size()));
    WorldCounters(state);
    state.counters["bytes"] = static_cast<double>(packed.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(all.size()) * state.iterations());
}

void WorldKvoWrite(benchmark::State& state) {
    World();
    const std::string out = Folder() + "/world_write";
    auto write = [&] { shptable::Write(shptable::Load(WorldBase(), 0x900), out, 0x900, 256); };
    for (auto _ : state) write();
    WorldCounters(state);
    state.counters["peak_MiB"] = PeakMiB(write);
}

void WorldGdalWrite(benchmark::State& state) {
    World();
    const std::string out = Folder() + "/world_write.fgb";
    auto write = [&] { GdalTranslate(WorldBase(), out, "FlatGeobuf"); };
    for (auto _ : state) write();
    WorldCounters(state);
    state.counters["peak_MiB"] = PeakMiB(write);
}

const int kRegistered = [] {
    benchmark::RegisterBenchmark("World/KvoRead/V9", WorldKvoRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("World/ShapelibRead", WorldShapelibRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("World/GdalRead/FlatGeobuf", WorldGdalRead, "FlatGeobuf", ".fgb")->Unit(benchmark::kMillisecond);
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
