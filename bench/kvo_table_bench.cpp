// Kvo tables of the test shapefiles: size against the shapefile and against
// the shapefile under zstd -19, and the time to read every field of every
// row through the table driver against reading the same fields with
// shapelib. Columns whose compression kind is not in this build are left
// out of both sides.
#include <benchmark/benchmark.h>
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
    std::vector<char> all;
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        const auto b = Bytes(base + ext);
        all.insert(all.end(), b.begin(), b.end());
    }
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

const int kRegistered = [] {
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
