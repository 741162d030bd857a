// Features per second read through the host stand-in's feature cursor
// (values and shapes), beside shapelib reading the same records, for the
// roads of the base map and a copy with every record written 100 times.
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/paths.h"

namespace {

// Base path with no extension: users append .shp, .dbf or .prj as they need, and Cursor splits it
// into the folder and the feature class name.
const std::string kRoads = std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads";

// Writes the roads 100 times over into a temporary folder (once).
const std::string& Replicated() {
    // A function-local static, so the lambda runs on the first call and later calls just return
    // the path. The benchmark library may call a benchmark function several times, and the copy
    // must not be written again for each.
    static const std::string base = [] {
        // The process id in the name keeps two runs at the same time out of each other's files.
        const auto dir = std::filesystem::temp_directory_path() / ("host_data_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string out = (dir / "roads100").string();
        SHPHandle in = SHPOpen((kRoads + ".shp").c_str(), "rb");
        DBFHandle din = DBFOpen((kRoads + ".dbf").c_str(), "rb");
        int n = 0, type = 0;
        SHPGetInfo(in, &n, &type, nullptr, nullptr);
        SHPHandle shp = SHPCreate(out.c_str(), type);
        // Shapelib adds the file extensions to the bare path itself, so the .shp and the .dbf
        // share one base name.
        DBFHandle dbf = DBFCreateEx(out.c_str(), "UTF-8");
        for (int f = 0; f < DBFGetFieldCount(din); ++f) {
            // Room for the 11 characters of a dBASE field name and the terminator.
            char name[12];
            int w, d;
            DBFGetFieldInfo(din, f, name, &w, &d);
            // Copying the native type letter, width and decimals keeps the column layout. Fields
            // are added in source order, so index f means the same column in both tables.
            DBFAddNativeFieldType(dbf, name, DBFGetNativeFieldType(din, f), w, d);
        }
        // Runs on across the copies: record r of copy c lands in row c * n + r, so with n = 50,
        // record 3 of copy 2 is row 103. Shapelib can add just the row after the last one, so rows
        // must be written in order.
        int row = 0;
        for (int copy = 0; copy < 100; ++copy)
            for (int r = 0; r < n; ++r, ++row) {
                SHPObject* o = SHPReadObject(in, r);
                // Index -1 appends, which keeps the shape number equal to the row of its
                // attributes.
                SHPWriteObject(shp, -1, o);
                SHPDestroyObject(o);
                for (int f = 0; f < DBFGetFieldCount(din); ++f) {
                    // Nulls are tested first, because the typed read of an empty number gives 0
                    // and the copy would lose the difference.
                    if (DBFIsAttributeNULL(din, r, f)) {
                        DBFWriteNULLAttribute(dbf, row, f);
                        continue;
                    }
                    switch (DBFGetFieldInfo(din, f, nullptr, nullptr, nullptr)) {
                        case FTInteger: DBFWriteIntegerAttribute(dbf, row, f, DBFReadIntegerAttribute(din, r, f)); break;
                        case FTDouble: DBFWriteDoubleAttribute(dbf, row, f, DBFReadDoubleAttribute(din, r, f)); break;
                        default: DBFWriteStringAttribute(dbf, row, f, DBFReadStringAttribute(din, r, f));
                    }
                }
            }
        // Closing writes the final headers with the record counts, so it has to come before a
        // benchmark opens the copy.
        SHPClose(shp);
        DBFClose(dbf);
        SHPClose(in);
        DBFClose(din);
        std::filesystem::copy_file(kRoads + ".prj", out + ".prj");
        std::atexit([] { std::filesystem::remove_all(std::filesystem::path(Replicated()).parent_path()); });
        return out;
    }();
    return base;
}

// The first call with a value other than 0 writes the copy. Both benchmarks call this ahead of
// their timed loop, so that work isn't measured.
const std::string& Path(int which) { return which == 0 ? kRoads : Replicated(); }

void Cursor(benchmark::State& state) {
    host::RegisterDataClasses();
    const std::filesystem::path p(Path(static_cast<int>(state.range(0))));
    _com_ptr_t<IHostWorkspaceFactory> factory;
    factory.CreateInstance(CLSID_ShapefileWorkspaceFactory);
    // The path is split because the workspace is opened on the folder and the class by name:
    // ".../ontario" and "roads".
    const std::u16string folder = win32::FromHostPath(p.parent_path().string());
    const std::u16string name = win32::FromHostPath(p.filename().string());
    BSTR f = SysAllocString(folder.c_str());
    BSTR n = SysAllocString(name.c_str());
    _com_ptr_t<IHostWorkspace> ws;
    factory->OpenFromFile(f, 0, &ws);
    _com_ptr_t<IHostFeatureClass> fc;
    // Building the smart pointer from another interface type queries the workspace for the feature
    // interface; the temporary releases it at the end of the statement.
    _com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(n, &fc);
    SysFreeString(f);
    SysFreeString(n);
    LONG fieldCount = 0;
    _com_ptr_t<IHostFields> fields;
    fc->GetFields(&fields);
    fields->GetFieldCount(&fieldCount);
    // Counts over all iterations, as the rate below is taken over the whole measured time.
    std::int64_t features = 0;
    for (auto _ : state) {
        _com_ptr_t<IHostFeatureCursor> cursor;
        fc->Search(nullptr, VARIANT_TRUE, &cursor);
        // Ends at the first result other than S_OK or at a null feature, so a failure in the
        // middle also ends the pass and lowers the count.
        for (_com_ptr_t<IHostFeature> feature; cursor->NextFeature(&feature) == S_OK && feature; ++features) {
            for (LONG i = 0; i < fieldCount; ++i) {
                VARIANT v;
                feature->GetValue(i, &v);
                benchmark::DoNotOptimize(v.vt);
                // Frees the string or releases the object the value may hold; without it each
                // feature read would leak.
                VariantClear(&v);
            }
        }
    }
    // kIsRate divides the total by the measured time: 4 iterations over 500 records count as 2000
    // features.
    state.counters["features/s"] = benchmark::Counter(static_cast<double>(features), benchmark::Counter::kIsRate);
}

void Shapelib(benchmark::State& state) {
    const std::string& p = Path(static_cast<int>(state.range(0)));
    std::int64_t features = 0;
    for (auto _ : state) {
        // Opening and closing the files is part of each iteration here, while Cursor opens its
        // class once before the loop.
        SHPHandle shp = SHPOpen((p + ".shp").c_str(), "rb");
        DBFHandle dbf = DBFOpen((p + ".dbf").c_str(), "rb");
        int n = 0;
        SHPGetInfo(shp, &n, nullptr, nullptr, nullptr);
        const int fields = DBFGetFieldCount(dbf);
        for (int r = 0; r < n; ++r, ++features) {
            SHPObject* o = SHPReadObject(shp, r);
            // The vertices are already decoded by SHPReadObject; using the pointer keeps the read
            // from being dropped as unused.
            benchmark::DoNotOptimize(o->padfX);
            SHPDestroyObject(o);
            for (int f = 0; f < fields; ++f) {
                // Text columns are read as strings and the others, integers included, as doubles.
                if (DBFGetFieldInfo(dbf, f, nullptr, nullptr, nullptr) == FTString)
                    benchmark::DoNotOptimize(DBFReadStringAttribute(dbf, r, f));
                else
                    benchmark::DoNotOptimize(DBFReadDoubleAttribute(dbf, r, f));
            }
        }
        SHPClose(shp);
        DBFClose(dbf);
    }
    state.counters["features/s"] = benchmark::Counter(static_cast<double>(features), benchmark::Counter::kIsRate);
}

// 0: roads; 1: roads written 100 times.
BENCHMARK(Cursor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Shapelib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
