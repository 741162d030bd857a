// Encode and decode speed (values per second) and size (bits per value) of
// the integer column codings, beside zstd over the raw column bytes.
//
// Size/Tables writes every real layer of the test data (and the world
// countries ten times over) as a Kvo table the way shp2kvo does, checks that
// each reads back the source, and prints per layer and in total the table's
// bytes (.kvo and .kvi), those of zstd -19 over the .shp, .shx and .dbf,
// and their ratio; with QUILLON_SIZE_COLUMNS set also per column its
// logical type, coding, bytes and zstd -19 of its raw values.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/CompressionKinds.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"

namespace {

using namespace kvodb_utils;

// Length of the synthetic integer columns and of the time stamps, and the divisor in SetCounters:
// 2048 coded bytes make 2048 * 8 / 16384 = 1 bit per value.
constexpr int kRows = 16384;

// Shows a vector to the encoders as an accessor. The data is reachable through GetArray and
// GetCount alone; the row-by-row calls report no rows, so a coding that walked the column with
// Next would see an empty one.
template <class T>
class Column final : public CTypeAccessor<T> {
public:
    // Copies the vector, so the caller's may go away while the column is in use.
    explicit Column(const std::vector<T>& v) : m_values(v) {}
    // AddRef and Release return fixed numbers and count nothing: Release never destroys the
    // column, and whoever made it with new must delete it.
    long AddRef() override { return 2; }
    long Release() override { return 1; }
    int GetCount() override { return static_cast<int>(m_values.size()); }
    void Rewind() override {}
    bool Next() override { return false; }
    bool GetValue(CdfValue*) override { return false; }
    // Points into m_values, which is not resized after construction, so the pointer holds for the
    // column's lifetime.
    T* GetArray() override { return m_values.data(); }
    bool HasNullFlags() override { return false; }

private:
    std::vector<T> m_values;
};

// The enumerators index kShapeNames, so both lists must keep the same order; kWide appears as
// "random" in benchmark names.
enum Shape { kSmall, kSorted, kRuns, kWide };
const char* const kShapeNames[] = {"small", "sorted", "runs", "random"};

// The seed is fixed, so repeated calls with one shape give the same column, and the encode, decode
// and zstd benchmarks of that shape measure the same data.
std::vector<std::int64_t> Values(Shape shape) {
    std::mt19937_64 rng(42);
    std::vector<std::int64_t> v(kRows);
    std::int64_t x = 0;
    for (int i = 0; i < kRows; ++i) {
        switch (shape) {
            case kSmall: v[i] = static_cast<std::int64_t>(rng() % 1000); break;
            // Steps of 0 to 63 give a nondecreasing column that may repeat values. It ends at
            // 16384 * 63 = 1032192 at most, well inside 32 bits.
            case kSorted: v[i] = x += static_cast<std::int64_t>(rng() % 64); break;
            case kRuns:
                // A new value is drawn at rows 0, 12, 24 and so on: 1366 runs, the last only 4
                // rows long. Neighbouring runs may draw the same value.
                if (i % 12 == 0) x = static_cast<std::int64_t>(rng() % 100000);
                v[i] = x;
                break;
            // Keeps the low 32 random bits as a signed number, so the column spans the whole
            // 32-bit range, negatives included, and still fits the 32-bit kinds.
            case kWide: v[i] = static_cast<std::int32_t>(rng()); break;
        }
    }
    return v;
}

// The column of a kind and its raw bytes (what zstd compresses).
struct Prepared {
    // Borrowed view of whichever typed column below was made. Ownership lies with the typed
    // pointers; the destructor deletes all three, a no-op for those still null. Pass a Prepared by
    // reference, since a copy would delete the same column twice.
    ICdfDataAccessor* accessor = nullptr;
    std::vector<std::uint8_t> raw;
    Column<int>* i32 = nullptr;
    Column<std::int64_t>* i64 = nullptr;
    Column<decore::blob_t>* blobs = nullptr;
    ~Prepared() {
        delete i32;
        delete i64;
        delete blobs;
    }
};

// Picks the value layout from the kind (64-bit integers, blobs of packed 32-bit integers, or plain
// 32-bit integers) and fills p.raw with the same values for zstd. Expects a fresh p: it neither
// clears raw nor frees an earlier column.
void Prepare(CdfKind kind, Shape shape, Prepared& p) {
    const auto v = Values(shape);
    if (kind == CdfKind::NL64 || kind == CdfKind::RleNL64) {
        std::vector<std::int64_t> w(v);
        // Spreads the values past 32 bits, so the 64-bit kinds have wide numbers to code. The
        // largest magnitude, 2^31 * 1000003, is about 2.1e15 and does not overflow.
        for (auto& x : w) x *= 1000003;
        p.raw.resize(w.size() * 8);
        std::memcpy(p.raw.data(), w.data(), p.raw.size());
        p.accessor = p.i64 = new Column<std::int64_t>(w);
    } else if (kind == CdfKind::Zip || kind == CdfKind::Range) {
        // Integers per blob: 2 for Zip, so 8 bytes a row, and 4 for Range, so 16 bytes.
        const int width = kind == CdfKind::Zip ? 2 : 4;
        std::vector<decore::blob_t> b(kRows);
        for (int i = 0; i < kRows; ++i) {
            // For v[i] = 10 this gives 10, 15, 110, 117: two pairs, each a start and a slightly
            // larger end. Zip takes only the first pair, 10 and 15.
            std::int32_t ints[4] = {static_cast<std::int32_t>(v[i]), static_cast<std::int32_t>(v[i] + 5),
                                    static_cast<std::int32_t>(v[i] + 100), static_cast<std::int32_t>(v[i] + 107)};
            b[i] = decore::blob_t(ints, 4 * width);
            // Appends exactly the bytes the blob got, back to back and without lengths, so zstd
            // sees the same payload as the coding.
            p.raw.insert(p.raw.end(), reinterpret_cast<std::uint8_t*>(ints), reinterpret_cast<std::uint8_t*>(ints) + 4 * width);
        }
        p.accessor = p.blobs = new Column<decore::blob_t>(b);
    } else {
        // Narrowing loses nothing, as the four shapes stay within 32 bits.
        std::vector<int> w(v.begin(), v.end());
        p.raw.resize(w.size() * 4);
        std::memcpy(p.raw.data(), w.data(), p.raw.size());
        p.accessor = p.i32 = new Column<int>(w);
    }
}

// Copies the coded bytes out of the stream, so the decoder's input is a buffer of its own that
// later use of the stream does not touch.
std::vector<std::uint8_t> EncodeOnce(ICdfDataAccessor* a, CdfBufStream* s, ICdfCompressor* c) {
    c->Compress(a, true, s);
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// For columns of kRows values. kIsRate makes the library divide the total of values by the elapsed
// time; bytes is the size of one coded column, not the sum over iterations.
void SetCounters(benchmark::State& state, std::size_t bytes) {
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    state.counters["bits/value"] = static_cast<double>(bytes) * 8.0 / kRows;
}

// Times Compress alone: the column, compressor and stream are made once before the loop and reused
// in each pass.
void BM_Encode(benchmark::State& state, CdfKind kind, Shape shape) {
    Prepared p;
    Prepare(kind, shape, p);
    ICdfCompressor* c = CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr);
    // Has to be set before the first Compress. BM_Decode sets the same value, so both benchmarks
    // work on the same coding of the column.
    if (kind == CdfKind::Range) c->GetParams()->nullValue = -1;
    CdfBufStream* s = CdfBufStream::Create(true);
    std::size_t bytes = 0;
    for (auto _ : state) {
        c->Compress(p.accessor, true, s);
        // Overwritten in each pass, so the size reported is that of the last one.
        bytes = static_cast<std::size_t>(s->GetLength());
        // Keeps the compiler from dropping work whose result is otherwise unused; the other loops
        // do this for the same reason.
        benchmark::DoNotOptimize(s->GetData());
    }
    SetCounters(state, bytes);
    s->Release();
    c->Release();
}

// Encodes once outside the loop, so only decoding is timed. The size counter is that of the same
// coded bytes.
void BM_Decode(benchmark::State& state, CdfKind kind, Shape shape) {
    Prepared p;
    Prepare(kind, shape, p);
    ICdfCompressor* c = CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr);
    if (kind == CdfKind::Range) c->GetParams()->nullValue = -1;
    CdfBufStream* s = CdfBufStream::Create(true);
    const auto bytes = EncodeOnce(p.accessor, s, c);
    CDecompressor* d = CreateDecompressor(&CompressionKindOf(kind).guid, true);
    CDecodedBlock out;
    for (auto _ : state) {
        // Set again before each decode, so that a pass starts from the full row count whatever the
        // previous one left in the block.
        out.rowCount = kRows;
        d->SetSourceAndDecode(bytes.data(), static_cast<int>(bytes.size()), &out);
        benchmark::DoNotOptimize(out.values.GetData());
    }
    SetCounters(state, bytes.size());
    d->Release();
    s->Release();
    c->Release();
}

void BM_ZstdCompress(benchmark::State& state, CdfKind kind, Shape shape, int level) {
    Prepared p;
    Prepare(kind, shape, p);
    // ZSTD_compressBound is the worst-case output size, so the compression cannot run out of room
    // even on random data that does not shrink.
    std::vector<std::uint8_t> dst(ZSTD_compressBound(p.raw.size()));
    std::size_t n = 0;
    for (auto _ : state) {
        n = ZSTD_compress(dst.data(), dst.size(), p.raw.data(), p.raw.size(), level);
        benchmark::DoNotOptimize(dst.data());
    }
    SetCounters(state, n);
}

// Compresses once beforehand and times only the way back. The values/s count decompressed values,
// while bits/value comes from the compressed size n.
void BM_ZstdDecompress(benchmark::State& state, CdfKind kind, Shape shape, int level) {
    Prepared p;
    Prepare(kind, shape, p);
    std::vector<std::uint8_t> dst(ZSTD_compressBound(p.raw.size()));
    const std::size_t n = ZSTD_compress(dst.data(), dst.size(), p.raw.data(), p.raw.size(), level);
    // Sized to the raw bytes, which is exactly what the frame expands to.
    std::vector<std::uint8_t> back(p.raw.size());
    for (auto _ : state) {
        ZSTD_decompress(back.data(), back.size(), dst.data(), n);
        benchmark::DoNotOptimize(back.data());
    }
    SetCounters(state, n);
}

// The lambda runs while the program's statics are initialized, so the benchmarks are registered
// before main looks for them; the stored 0 has no use. Six kinds by four shapes, each with two
// codings and four zstd runs, make 144 benchmarks.
const int registered = [] {
    const CdfKind kinds[] = {CdfKind::NL32, CdfKind::NL64, CdfKind::RleNL32, CdfKind::RleNL64, CdfKind::Zip, CdfKind::Range};
    for (CdfKind k : kinds) {
        for (Shape s : {kSmall, kSorted, kRuns, kWide}) {
            const std::string tag = std::string(CompressionKindOf(k).name) + "/" + kShapeNames[s];
            benchmark::RegisterBenchmark(("Encode/" + tag).c_str(), BM_Encode, k, s);
            benchmark::RegisterBenchmark(("Decode/" + tag).c_str(), BM_Decode, k, s);
            // 3 is zstd's default level, and 19 the highest one that does not need the ultra
            // setting.
            for (int level : {3, 19}) {
                const std::string z = "zstd" + std::to_string(level) + "/" + tag;
                benchmark::RegisterBenchmark(("Compress/" + z).c_str(), BM_ZstdCompress, k, s, level);
                benchmark::RegisterBenchmark(("Decompress/" + z).c_str(), BM_ZstdDecompress, k, s, level);
            }
        }
    }
    return 0;
}();

// Double and shape kinds: real shapes from the sample shapefiles and a
// synthetic column; counters per point (per value for Dbl), against zstd
// over the raw shape buffers (or doubles).
struct ShapeSource {
    const char* name;
    const char* file;  // null: synthetic
    // Cell size and origin in the coordinates' own unit, handed to the compressor's parameters.
    // The origin -180, -90 is the lowest longitude and latitude.
    double grid, originX, originY;
};
const ShapeSource kShapeSources[] = {
    {"cities", "naturalearth_cities.shp", 1e-6, -180, -90},
    {"countries", "naturalearth_lowres.shp", 1e-6, -180, -90},
    {"census", "nc.shp", 1e-6, -180, -90},
    {"nybb", "nybb.shp", 0.01, 900000, 110000},
    {"storms_z", "storms_xyz.shp", 1e-6, -180, -90},
    {"storms_zm", "storms_xyzm.shp", 1e-6, -180, -90},
    {"synthetic", nullptr, 0.001, 0, 0},
};

// One column in three forms: shapes for the shape kinds, x and y doubles for Dbl, and the shape
// buffers joined together for zstd. points is the total over the shapes.
struct ShapeColumn {
    std::vector<decore::shp_t> shapes;
    std::vector<double> doubles;
    std::vector<std::uint8_t> raw;
    std::int64_t points = 0;
};

// Loads the file's shapes or generates them with a fixed seed, then derives the other forms from
// the shapes. point matters only for the synthetic column, where it selects single points instead
// of polylines.
ShapeColumn LoadShapes(const ShapeSource& src, bool point) {
    ShapeColumn c;
    if (src.file) {
        // The shapefile front end's loader: its shape column.
        const shptable::Source table = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + src.file, 0x900);
        // Attribute columns have no shapes and are passed over.
        for (const shptable::Column& col : table.columns)
            if (!col.shapes.empty()) c.shapes = col.shapes;
    } else {
        std::mt19937_64 rng(3);
        for (int r = 0; r < 2000; ++r) {
            // A polyline gets 2 to 61 points, a point shape exactly one.
            const int n = point ? 1 : 2 + static_cast<int>(rng() % 60);
            decore::shp_t s;
            // 1 and 3 are the shapefile type codes for point and polyline. The polyline has one
            // part, the point none.
            s.Create(point ? 1 : 3, n, point ? 0 : 1, 0);
            // Opens the shape for writing; the part and point stores have to fall between this
            // call and CommitWrite.
            s.GetWritableData();
            // The single part starts at point 0.
            if (!point) decore::StoreInt32(s.GetPart(0), 0);
            double x = static_cast<double>(rng() % 100000), y = static_cast<double>(rng() % 100000);
            for (int k = 0; k < n; ++k) {
                // A random walk in steps of -1 to 1 by thousandths: a draw of 1500 gives 1500 /
                // 1000 - 1 = 0.5. With whole-number starts the coordinates lie on the synthetic
                // source's 0.001 grid, up to double rounding.
                x += static_cast<double>(rng() % 2001) / 1000 - 1;
                y += static_cast<double>(rng() % 2001) / 1000 - 1;
                decore::StoreDouble(s.GetPoint(k), x);
                // A point is stored as two doubles, x and then y 8 bytes further on.
                decore::StoreDouble(s.GetPoint(k) + 8, y);
            }
            s.CommitWrite();
            c.shapes.push_back(s);
        }
    }
    for (const decore::shp_t& s : c.shapes) {
        c.points += s.GetPointCount();
        c.raw.insert(c.raw.end(), s.GetData(), s.GetData() + s.GetSize());
        // Gives two doubles per point, x and y in turn. Z and M values do not get into doubles,
        // though the raw shape buffers are copied whole.
        for (int k = 0; k < s.GetPointCount(); ++k) {
            c.doubles.push_back(decore::LoadDouble(s.GetPoint(k)));
            c.doubles.push_back(decore::LoadDouble(s.GetPoint(k) + 8));
        }
    }
    return c;
}

// Like SetCounters, but the caller says what one value is: a point, a double or a row. Results
// compare only between runs with the same unit.
void SetShapeCounters(benchmark::State& state, std::size_t bytes, std::int64_t units) {
    state.counters["values/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(units), benchmark::Counter::kIsRate);
    state.counters["bits/value"] = static_cast<double>(bytes) * 8.0 / static_cast<double>(units);
}

// Codes either the doubles (Dbl) or the shapes (the other kinds) and times one direction, chosen
// by decode. The setup is common to both, so encoding and decoding work on the same column with
// the same parameters.
void BM_ShapeCoding(benchmark::State& state, CdfKind kind, const ShapeSource* src, bool decode) {
    const bool dbl = kind == CdfKind::Dbl;
    const bool point = kind == CdfKind::Point || kind == CdfKind::Point64;
    ShapeColumn col = LoadShapes(*src, point);
    ICdfDataAccessor* acc = nullptr;
    Column<decore::shp_t>* shapes = nullptr;
    Column<double>* doubles = nullptr;
    if (dbl)
        acc = doubles = new Column<double>(col.doubles);
    else
        acc = shapes = new Column<decore::shp_t>(col.shapes);
    // Dbl counts two values per point and the shape kinds one, so Dbl's bits/value must be doubled
    // to compare it with theirs.
    const std::int64_t units = dbl ? static_cast<std::int64_t>(col.doubles.size()) : col.points;
    ICdfCompressor* c = CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr);
    CdfParamSet* ps = c->GetParams();
    // The wide kinds get a grid a hundred times finer, for example 1e-8 instead of 1e-6, and
    // therefore carry more digits per coordinate. The parameters must be complete before the first
    // Compress.
    ps->gridSize = CompressionKindOf(kind).wide ? src->grid / 100 : src->grid;
    ps->originX = src->originX;
    ps->originY = src->originY;
    ps->gridSizeZ = 0.001;
    CdfBufStream* s = CdfBufStream::Create(true);
    std::size_t bytes = 0;
    if (!decode) {
        for (auto _ : state) {
            c->Compress(acc, true, s);
            bytes = static_cast<std::size_t>(s->GetLength());
            benchmark::DoNotOptimize(s->GetData());
        }
    } else {
        // The decoder is not handed the parameter set: besides the kind's guid it gets only the
        // coded bytes and the row count and value kind in out.
        const auto coded = EncodeOnce(acc, s, c);
        bytes = coded.size();
        CDecompressor* d = CreateDecompressor(&CompressionKindOf(kind).guid, true);
        CDecodedBlock out;
        // Rows are shapes here, not points, although the counters are per point; for Dbl each
        // double is a row.
        const int rows = static_cast<int>(dbl ? col.doubles.size() : col.shapes.size());
        for (auto _ : state) {
            out.rowCount = rows;
            // 52 goes with the point kinds and 51 with the rest, Dbl included. Like rowCount it is
            // an input, set before each decode.
            out.valueKind = point ? 52 : 51;
            d->SetSourceAndDecode(coded.data(), static_cast<int>(coded.size()), &out);
            benchmark::DoNotOptimize(out.values.GetData());
        }
        d->Release();
    }
    SetShapeCounters(state, bytes, units);
    s->Release();
    c->Release();
    // Only one of the two was made; deleting the null one does nothing. The column goes after the
    // compressor that read it has been released.
    delete shapes;
    delete doubles;
}

// Baseline for BM_ShapeCoding: zstd over the doubles when dbl is set, otherwise over the shape
// buffers. It uses the same units, so bits/value can be set beside Dbl's or the shape kinds'.
void BM_ShapeZstd(benchmark::State& state, const ShapeSource* src, bool point, bool dbl, int level) {
    ShapeColumn col = LoadShapes(*src, point);
    // Points into col without copying, so col has to stay unchanged until the loop ends.
    const auto* rawp = dbl ? reinterpret_cast<const std::uint8_t*>(col.doubles.data()) : col.raw.data();
    const std::size_t rawn = dbl ? col.doubles.size() * 8 : col.raw.size();
    std::vector<std::uint8_t> dst(ZSTD_compressBound(rawn));
    std::size_t n = 0;
    for (auto _ : state) {
        n = ZSTD_compress(dst.data(), dst.size(), rawp, rawn, level);
        benchmark::DoNotOptimize(dst.data());
    }
    SetShapeCounters(state, n, dbl ? static_cast<std::int64_t>(col.doubles.size()) : col.points);
}

// Chooses the kinds each source's geometry allows: three for the cities, three for the storms,
// seven for the other files and all nine for the synthetic source, which can produce points as
// well as lines.
const int registeredShapes = [] {
    for (const ShapeSource& src : kShapeSources) {
        // False for the synthetic source, so its zstd runs measure the polyline column, while
        // Point and Point64 code a column of single points.
        const bool points = src.file && std::string(src.file) == "naturalearth_cities.shp";
        std::vector<CdfKind> kinds = {CdfKind::Dbl};
        if (points || !src.file) kinds.insert(kinds.end(), {CdfKind::Point, CdfKind::Point64});
        // The separated kinds hold no Z or M.
        const bool zm = src.file && std::string(src.file).rfind("storms", 0) == 0;
        if (!points) kinds.insert(kinds.end(), {CdfKind::Line, CdfKind::Line64});
        if (!points && !zm) kinds.insert(kinds.end(), {CdfKind::SepLine, CdfKind::SepLine64, CdfKind::BBox, CdfKind::BBox64});
        for (CdfKind k : kinds) {
            const std::string tag = std::string(CompressionKindOf(k).name) + "/" + src.name;
            benchmark::RegisterBenchmark(("Encode/" + tag).c_str(), BM_ShapeCoding, k, &src, false);
            benchmark::RegisterBenchmark(("Decode/" + tag).c_str(), BM_ShapeCoding, k, &src, true);
        }
        benchmark::RegisterBenchmark((std::string("Compress/zstd19/shapes/") + src.name).c_str(), BM_ShapeZstd, &src, points, false, 19);
        benchmark::RegisterBenchmark((std::string("Compress/zstd19/doubles/") + src.name).c_str(), BM_ShapeZstd, &src, points, true, 19);
    }
    return 0;
}();


// Text, blob, fixed-point and time kinds: attribute columns of the sample
// shapefiles' tables (read with shapelib) and synthetic time stamps;
// counters per row, against zstd -19 over the raw values (UTF-16 texts,
// doubles, 64-bit milliseconds).
struct AttributeSource {
    const char* name;
    const char* file;
    const char* field;
    // Handed to the Fix coding as its precision. The value -100 is tested for equality in
    // LoadAttribute and at registration, so it must never be a real number of decimals.
    int decimals;  // fixed-point columns; -100 for text
};
const AttributeSource kAttributeSources[] = {
    {"countries.name", "naturalearth_lowres.dbf", "name", -100},
    {"countries.continent", "naturalearth_lowres.dbf", "continent", -100},
    {"cities.name", "naturalearth_cities.dbf", "name", -100},
    {"world.subregion", "world.dbf", "subregion", -100},
    {"census.NAME", "nc.dbf", "NAME", -100},
    {"census.AREA", "nc.dbf", "AREA", 3},
    {"world.lifeExp", "world.dbf", "lifeExp", 3},
    {"countries.gdp", "naturalearth_lowres.dbf", "gdp_md_est", 0},
};

// UTF-8 text, or ISO-8859-1 where the bytes are no valid UTF-8 (some of
// the sample tables are Latin-1).
std::u16string Utf16(const char* s) {
    const int n = static_cast<int>(std::strlen(s));
    // One unit per source byte and one for the terminator is enough: neither UTF-8 nor ISO-8859-1
    // gives more UTF-16 units than it has bytes.
    std::vector<WCHAR> wide(static_cast<std::size_t>(n) + 1);
    int bytes = CodePageToWide(s, kCodePageUtf8, wide.data(), n, n + 1);
    // A U+FFFD in the result proves bad input only if the source does not spell that character
    // itself, as the bytes EF BF BD; hence the second test.
    if (std::find(wide.begin(), wide.begin() + std::max(0, bytes / 2), u'\uFFFD') != wide.begin() + std::max(0, bytes / 2) &&
        !std::strstr(s, "\xEF\xBF\xBD"))
        bytes = CodePageToWide(s, 28591, wide.data(), n, n + 1);  // not UTF-8: ISO-8859-1
    // The conversion's result is taken as bytes with the terminator included: "abc" gives 8, and 8
    // / 2 - 1 = 3 characters remain. A result of zero or less becomes an empty string.
    return std::u16string(wide.data(), static_cast<std::size_t>(std::max(0, bytes / 2 - 1)));
}

// A text field fills texts, blobs and raw, a number field doubles and raw. rows stays 0 when
// nothing could be loaded, which BM_ValueCoding tests.
struct AttributeColumn {
    std::vector<decore::str_t> texts;
    std::vector<decore::blob_t> blobs;
    std::vector<double> doubles;
    std::vector<std::uint8_t> raw;
    int rows = 0;
};

// Reads one field of the table into memory. A table that does not open or a field it does not have
// is no error here, but gives a column with 0 rows.
AttributeColumn LoadAttribute(const AttributeSource& src) {
    AttributeColumn c;
    const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/" + src.file;
    DBFHandle h = DBFOpen(path.c_str(), "rb");
    if (!h) return c;
    const int field = DBFGetFieldIndex(h, src.field);
    const int n = DBFGetRecordCount(h);
    // DBFGetFieldIndex returns -1 for an unknown name, and the loop then does not run at all.
    for (int i = 0; i < n && field >= 0; ++i) {
        if (src.decimals == -100) {
            // Shapelib hands out its own buffer, which the next read may overwrite, so the text is
            // copied into the column within this pass. A null pointer counts as an empty text.
            const char* t = DBFReadStringAttribute(h, i, field);
            const std::u16string w = Utf16(t ? t : "");
            c.texts.emplace_back(w.c_str());
            // The blob keeps the table's bytes as they are, while the text beside it is converted
            // to UTF-16.
            c.blobs.emplace_back(t ? t : "", static_cast<std::uint32_t>(t ? std::strlen(t) : 0));
            // The + 1 takes the terminating zero along, so that texts stay separable in raw: "ab"
            // adds 6 bytes.
            c.raw.insert(c.raw.end(), reinterpret_cast<const std::uint8_t*>(w.data()),
                         reinterpret_cast<const std::uint8_t*>(w.data() + w.size() + 1));
        } else {
            const double v = DBFReadDoubleAttribute(h, i, field);
            c.doubles.push_back(v);
            c.raw.insert(c.raw.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v + 1));
        }
    }
    DBFClose(h);
    c.rows = static_cast<int>(src.decimals == -100 ? c.texts.size() : c.doubles.size());
    return c;
}

// Synthetic time stamps: a sorted log with millisecond jitter.
std::vector<decore::datetime_t> TimeStamps() {
    std::mt19937_64 rng(9);
    std::vector<decore::datetime_t> v(kRows);
    std::int64_t t = 1700000000000LL;
    for (auto& x : v) x.ms = t += static_cast<std::int64_t>(rng() % 90000);
    return v;
}

// Time codes the synthetic log and does not touch src, which is null for it; the other kinds need
// a source. The accessor is borrowed from one of the unique_ptrs, which keep the column alive
// until the function returns.
void BM_ValueCoding(benchmark::State& state, CdfKind kind, const AttributeSource* src, bool decode, bool keepMs) {
    AttributeColumn col;
    ICdfDataAccessor* acc = nullptr;
    std::unique_ptr<Column<decore::str_t>> texts;
    std::unique_ptr<Column<decore::blob_t>> blobs;
    std::unique_ptr<Column<double>> doubles;
    std::unique_ptr<Column<decore::datetime_t>> times;
    if (kind == CdfKind::Time) {
        col.rows = kRows;
        times = std::make_unique<Column<decore::datetime_t>>(TimeStamps());
        acc = times.get();
    } else {
        col = LoadAttribute(*src);
        // Fix reads the doubles and Blob the untouched bytes; the remaining kinds share the UTF-16
        // texts.
        if (kind == CdfKind::Blob) acc = (blobs = std::make_unique<Column<decore::blob_t>>(col.blobs)).get();
        else if (kind == CdfKind::Fix) acc = (doubles = std::make_unique<Column<double>>(col.doubles)).get();
        else acc = (texts = std::make_unique<Column<decore::str_t>>(col.texts)).get();
    }
    // Has to come before the compressor and stream are made, as this early return releases
    // nothing. It also keeps the counters from dividing by zero rows.
    if (col.rows == 0) {
        state.SkipWithError("no column");
        return;
    }
    ICdfCompressor* c = CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr);
    // Set for each kind, but the attribute columns are registered with false; only the time log
    // runs both ways.
    c->GetParams()->keepMilliseconds = keepMs;
    if (kind == CdfKind::Fix) c->GetParams()->precision = src->decimals;
    CdfBufStream* s = CdfBufStream::Create(true);
    std::size_t bytes = 0;
    if (!decode) {
        for (auto _ : state) {
            c->Compress(acc, true, s);
            bytes = static_cast<std::size_t>(s->GetLength());
            benchmark::DoNotOptimize(s->GetData());
        }
    } else {
        const auto coded = EncodeOnce(acc, s, c);
        bytes = coded.size();
        CDecompressor* d = CreateDecompressor(&CompressionKindOf(kind).guid, true);
        CDecodedBlock out;
        for (auto _ : state) {
            out.rowCount = col.rows;
            d->SetSourceAndDecode(coded.data(), static_cast<int>(coded.size()), &out);
            benchmark::DoNotOptimize(out.values.GetData());
        }
        d->Release();
    }
    SetShapeCounters(state, bytes, col.rows);
    s->Release();
    c->Release();
}

// A null src stands for the synthetic time log, as in BM_ValueCoding.
void BM_ValueZstd(benchmark::State& state, const AttributeSource* src) {
    AttributeColumn col;
    if (src) {
        col = LoadAttribute(*src);
    } else {
        const auto t = TimeStamps();
        col.rows = kRows;
        col.raw.resize(t.size() * 8);
        // Copies the stamps as plain memory, 8 bytes each, which is right only as long as
        // datetime_t is nothing but its 64-bit ms.
        std::memcpy(col.raw.data(), t.data(), col.raw.size());
    }
    std::vector<std::uint8_t> dst(ZSTD_compressBound(col.raw.size()));
    std::size_t n = 0;
    for (auto _ : state) {
        n = ZSTD_compress(dst.data(), dst.size(), col.raw.data(), col.raw.size(), 19);
        benchmark::DoNotOptimize(dst.data());
    }
    SetShapeCounters(state, n, col.rows);
}

// Tries eight codings on a text field and only Fix on a number field. As with the shapes, the
// benchmarks keep pointers into the static source list.
const int registeredValues = [] {
    for (const AttributeSource& src : kAttributeSources) {
        std::vector<CdfKind> kinds;
        if (src.decimals == -100)
            kinds = {CdfKind::Word,     CdfKind::RleWord,     CdfKind::Symbol, CdfKind::RleSymbol,
                     CdfKind::SepSymbol, CdfKind::FreqWord, CdfKind::RleFreqWord, CdfKind::Blob};
        else
            kinds = {CdfKind::Fix};
        for (CdfKind k : kinds) {
            const std::string tag = std::string(CompressionKindOf(k).name) + "/" + src.name;
            benchmark::RegisterBenchmark(("Encode/" + tag).c_str(), BM_ValueCoding, k, &src, false, false);
            benchmark::RegisterBenchmark(("Decode/" + tag).c_str(), BM_ValueCoding, k, &src, true, false);
        }
        benchmark::RegisterBenchmark((std::string("Compress/zstd19/values/") + src.name).c_str(), BM_ValueZstd, &src);
    }
    // Runs the log without and with milliseconds. One zstd run serves both, since the raw stamps
    // hold the milliseconds either way.
    for (bool ms : {false, true}) {
        const std::string tag = std::string("Time/log") + (ms ? "+ms" : "");
        benchmark::RegisterBenchmark(("Encode/" + tag).c_str(), BM_ValueCoding, CdfKind::Time, nullptr, false, ms);
        benchmark::RegisterBenchmark(("Decode/" + tag).c_str(), BM_ValueCoding, CdfKind::Time, nullptr, true, ms);
    }
    benchmark::RegisterBenchmark("Compress/zstd19/values/time.log", BM_ValueZstd, nullptr);
    return 0;
}();

// ---- Table sizes -------------------------------------------------------------

namespace size {

namespace fs = std::filesystem;

// A missing file throws in file_size before anything is opened. A file that cannot be opened gives
// an empty vector, and a short read gives only the bytes that arrived.
std::vector<char> FileBytes(const std::string& path) {
    std::vector<char> b(static_cast<std::size_t>(fs::file_size(path)));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    const std::size_t got = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    b.resize(got);
    return b;
}

// Only the compressed size matters; the output is thrown away.
std::size_t Zstd19(const void* data, std::size_t n) {
    std::vector<char> dst(ZSTD_compressBound(n));
    return ZSTD_compress(dst.data(), dst.size(), data, n, 19);
}

// The shapefile at src written `copies` times over into out: its shapes,
// then its records.
void Repeat(const std::string& src, const std::string& out, int copies) {
    SHPHandle shp = SHPOpen(src.c_str(), "rb");
    DBFHandle in = DBFOpen(src.c_str(), "rb");
    if (!shp || !in) std::abort();
    int type = 0, n = 0;
    SHPGetInfo(shp, &n, &type, nullptr, nullptr);
    SHPHandle oshp = SHPCreate(out.c_str(), type);
    std::vector<SHPObject*> objects(static_cast<std::size_t>(n));
    // Read once and kept, because each object is written `copies` times; they may be destroyed
    // only after the last write.
    for (int r = 0; r < n; ++r) objects[static_cast<std::size_t>(r)] = SHPReadObject(shp, r);
    // -1 tells shapelib to append a new shape instead of replacing one.
    for (int k = 0; k < copies * n; ++k) SHPWriteObject(oshp, -1, objects[static_cast<std::size_t>(k % n)]);
    for (SHPObject* o : objects) SHPDestroyObject(o);
    SHPClose(oshp);
    SHPClose(shp);
    // Takes over the field definitions but no records, so the raw records copied below fit the new
    // table byte for byte.
    DBFHandle dbf = DBFCloneEmpty(in, out.c_str());
    // Copies whole records without parsing fields, so number formatting and text bytes stay as
    // they were.
    for (int k = 0; k < copies * n; ++k) DBFWriteTuple(dbf, k, const_cast<char*>(DBFReadTuple(in, k % n)));
    DBFClose(dbf);
    DBFClose(in);
}

// Encodes unit by unit in one, two or three bytes: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 =
// A9.
std::string Utf8Of(const std::u16string& t) {
    std::string s;
    for (char16_t c : t) {
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

// The raw values of a column as a program would hold them: integers at
// their width, doubles, UTF-8 texts each ended by a zero, shape records.
std::vector<std::uint8_t> RawValues(const shptable::Column& c) {
    std::vector<std::uint8_t> raw;
    auto put = [&raw](const void* p, std::size_t n) {
        raw.insert(raw.end(), static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
    };
    if (c.form == shptable::ValueForm::Shape) {
        for (const decore::shp_t& s : c.shapes) put(s.GetData(), s.GetSize());
    } else if (c.form == shptable::ValueForm::Text || c.storedAsText) {
        for (const std::u16string& t : c.texts) {
            const std::string u = Utf8Of(t);
            put(u.c_str(), u.size() + 1);
        }
    } else if (c.form == shptable::ValueForm::Double) {
        put(c.doubles.data(), c.doubles.size() * 8);
    } else {
        for (std::int64_t v : c.values) {
            // Low 32 bits for columns that are not wide. put copies at once, so pointing at this
            // local or at the loop variable is fine.
            const auto narrow = static_cast<std::int32_t>(v);
            put(c.wide ? static_cast<const void*>(&v) : &narrow, c.wide ? 8 : 4);
        }
    }
    return raw;
}

// Where the read-back table differs from the source; empty when every row
// of every column reads back (doubles bit for bit, texts, integers, null
// flags, shapes' parts and points on the field's grid). `inexact` counts
// the shape coordinates that do not come back as the source's doubles.
std::string Compare(const shptable::Source& s, const shptable::ReadTableData& t, std::int64_t* inexact) {
    if (t.rows != s.rows) return "rows " + std::to_string(t.rows) + " of " + std::to_string(s.rows);
    if (t.fields.size() != s.columns.size()) return "fields differ";
    for (std::size_t f = 0; f < t.fields.size(); ++f) {
        const shptable::Column& c = s.columns[f];
        const shptable::ReadField& g = t.fields[f];
        for (std::size_t r = 0; r < static_cast<std::size_t>(s.rows); ++r) {
            const std::string where = c.name + " row " + std::to_string(r);
            // Text columns are judged by their strings alone; the continue skips the null-flag
            // comparison.
            if (c.form == shptable::ValueForm::Text || c.storedAsText) {
                if (g.texts[r] != c.texts[r]) return where + ": text differs";
                continue;
            }
            // Compares only whether the flags are set, not their numeric values. Once both rows
            // are known to be null, there is no value left to compare.
            if ((g.nulls[r] != 0) != (c.nulls[r] != 0)) return where + ": null flag differs";
            if (c.nulls[r]) continue;
            if (c.form == shptable::ValueForm::Double) {
                // Compares bits, not numbers: 0.0 and -0.0 differ, while two NaNs with the same
                // bits agree.
                if (std::memcmp(&g.doubles[r], &c.doubles[r], 8) != 0) return where + ": double differs";
            } else if (c.form == shptable::ValueForm::Shape) {
                const decore::shp_t& a = c.shapes[r];
                const decore::shp_t& b = g.shapes[r];
                // Equal point counts are needed before the loop, which reads both shapes at the
                // same index.
                if (a.GetPointCount() != b.GetPointCount() || a.GetPartCount() != b.GetPartCount()) return where + ": shape differs";
                // Checks x and y only; Z and M values are not compared.
                for (int k = 0; k < a.GetPointCount(); ++k)
                    for (int axis = 0; axis < 2; ++axis) {
                        const double want = decore::LoadDouble(a.GetPoint(k) + 8 * axis), got = decore::LoadDouble(b.GetPoint(k) + 8 * axis);
                        // Allows one grid cell, widened by a billionth for rounding in the
                        // subtraction. With a grid of 1e-6, an error of 0.9e-6 passes and one of
                        // 1.1e-6 does not.
                        const double cell = c.gridSize * (1 + 1e-9);
                        // Written as a negated <= so that a NaN on either side counts as a
                        // difference; a plain > would let it through.
                        if (!(std::fabs(got - want) <= cell)) return where + ": point " + std::to_string(k) + " off the grid";
                        *inexact += std::memcmp(&got, &want, 8) != 0;
                    }
            } else if (g.integers[r] != c.values[r]) {
                return where + ": value differs";
            }
        }
    }
    return "";
}

// name is the label printed for the layer, base the path of its files without an extension.
struct Layer {
    std::string name, base;
};

// Lists the layers of both data folders and writes the enlarged world layer into the given folder,
// which must already exist.
std::vector<Layer> Layers(const std::string& folder) {
    std::vector<Layer> out;
    for (const char* sub : {"shapefiles", "ontario"}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(std::string(QUILLON_TEST_DATA_DIR) + "/" + sub))
            if (e.path().extension() == ".shp") names.push_back(e.path().stem().string());
        // Directory iteration has no defined order; sorting keeps the report's lines in the same
        // order between runs.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) out.push_back({std::string(sub) + "/" + n, std::string(QUILLON_TEST_DATA_DIR) + "/" + sub + "/" + n});
    }
    const std::string world = folder + "/world10";
    Repeat(std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles/world", world, 10);
    // BM_TableSizes recognizes this layer by its exact name to leave it out of the totals, so the
    // two strings must stay equal.
    out.push_back({"world x10", world});
    return out;
}

// Writes, checks and measures one layer after the other. The result is the printed report and the
// size counters rather than the time; a layer that does not read back ends the benchmark with an
// error.
void BM_TableSizes(benchmark::State& state) {
    // The process id in the name keeps runs going on at the same time out of each other's files.
    const fs::path folder = fs::temp_directory_path() / ("codings_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Only the variable's presence counts; even an empty value turns the column lines on.
    const bool columns = std::getenv("QUILLON_SIZE_COLUMNS") != nullptr;
    double ours = 0, theirs = 0;
    struct KindTotal {
        double bytes = 0, zstd = 0;
        int columns = 0;
    };
    // Keyed by coding name, so the summary comes out sorted by name.
    std::map<std::string, KindTotal> kinds;
    for (auto _ : state) {
        // Starts the totals afresh, so that a further iteration would not add to those of the one
        // before.
        ours = theirs = 0;
        kinds.clear();
        std::printf("%-28s %10s %10s %7s\n", "layer", "kvo", "zstd-19", "ratio");
        for (const Layer& layer : Layers(folder.string())) {
            const shptable::Source s = shptable::Load(layer.base, 0x900);
            // The layers share this one path, each overwriting the table of the last, so all
            // measuring of a layer has to be done before the next is written.
            const std::string out = (folder / "t").string();
            shptable::Write(s, out, 0x900, 256);
            const double kvo = static_cast<double>(fs::file_size(out + ".kvo") + fs::file_size(out + ".kvi"));
            // The three files are joined and compressed as one input, which lets zstd find repeats
            // across them and pays for only one frame.
            std::vector<char> all;
            for (const char* ext : {".shp", ".shx", ".dbf"}) {
                const auto b = FileBytes(layer.base + ext);
                all.insert(all.end(), b.begin(), b.end());
            }
            const double z = static_cast<double>(Zstd19(all.data(), all.size()));
            std::int64_t inexact = 0;
            // The table is read back and compared before its size enters the totals, so no ratio
            // comes from a table that lost data.
            const std::string fault = Compare(s, shptable::ReadTable(out + ".kvo"), &inexact);
            if (!fault.empty()) {
                state.SkipWithError((layer.name + ": " + fault).c_str());
                return;
            }
            // The enlarged layer is printed but kept out of the "real layers" totals. The
            // per-coding totals further down do include it.
            if (layer.name != "world x10") {
                ours += kvo;
                theirs += z;
            }
            // A ratio below 1 means the table is smaller than zstd's output. The note on
            // coordinates appears only if some came back within the grid cell but not bit for bit.
            std::printf("%-28s %10.0f %10.0f %7.3f  %d rows%s\n", layer.name.c_str(), kvo, z, kvo / z, s.rows,
                        inexact ? (", " + std::to_string(inexact) + " coordinates on the grid only").c_str() : "");
            // Per column: the bytes of its mini-blocks as the table stores them.
            shptable::Ref<CTableDriver> d(CreateTableDriver());
            d->Open(win32::FromHostPath(out + ".kvo").c_str(), nullptr, nullptr);
            CIndexParamSet info;
            d->GetTableInfo(&info);
            for (int l = 0; l < info.logicalFieldCount; ++l) {
                CPhysicalFieldDescriptor pd;
                // l numbers the logical field and also picks the source column; p is the physical
                // field that holds its data, and the mini-blocks are numbered by p.
                const int p = d->GetLogicalFieldPhysicalField(l, &pd);
                double bytes = 0;
                for (int b = 0; b < info.blockCount; ++b) bytes += static_cast<double>(d->GetMiniBlockSize(p, b));
                const shptable::Column& c = s.columns[static_cast<std::size_t>(l)];
                const auto raw = RawValues(c);
                const double zc = static_cast<double>(Zstd19(raw.data(), raw.size()));
                // A guid that matches no known coding gives null, and its columns are gathered
                // under "?".
                const CompressionKindInfo* k = FindCompressionKind(pd.compressionKind);
                const std::string kind = k ? k->name : "?";
                // The first use of a coding creates an entry with zero totals.
                KindTotal& kt = kinds[kind];
                kt.bytes += bytes;
                kt.zstd += zc;
                ++kt.columns;
                if (columns)
                    std::printf("    %-20s %-9s %-11s %10.0f %10.0f %7.3f\n", c.name.c_str(), c.logical, kind.c_str(), bytes, zc,
                                zc > 0 ? bytes / zc : 0.0);
            }
        }
        std::printf("%-28s %10.0f %10.0f %7.3f\n", "real layers", ours, theirs, ours / theirs);
        std::printf("per coding (all layers): columns, bytes, zstd -19 of their raw values\n");
        for (const auto& [kind, kt] : kinds) std::printf("    %-11s %4d %10.0f %10.0f %7.3f\n", kind.c_str(), kt.columns, kt.bytes, kt.zstd, kt.bytes / kt.zstd);
    }
    // The error_code overload keeps a failed cleanup from throwing after the measurements are
    // done.
    std::error_code ec;
    fs::remove_all(folder, ec);
    state.counters["kvo_bytes"] = ours;
    state.counters["zstd19_bytes"] = theirs;
    state.counters["kvo/zstd19"] = ours / theirs;
}

// One iteration is fixed because a pass rewrites all layers and its sizes would not change by
// repeating; otherwise the library would choose the count by elapsed time.
const int registeredSizes = [] {
    benchmark::RegisterBenchmark("Size/Tables", BM_TableSizes)->Iterations(1)->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace size

}  // namespace
