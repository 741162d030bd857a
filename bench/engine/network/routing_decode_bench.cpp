// Decoding rate of the routing column decoders through the block column
// table, beside the Kvo reader's decoders on the same columns of the same
// file in the same run: ontario_roads replicated 100 times (398,200 rows)
// written as a second-version table; per column kind (integers, texts,
// lines) every column of that kind in every block. Each side opens the
// table first (not timed: opening reads the directories, not the columns),
// then times reading and decoding the columns; the routing side reads
// through a stream of 1,024 words, as the routing table does. Medians of 5
// runs per side and kind; each side's peak memory measured in a child
// process of its own.
//
//   routing_decode_bench [copies [kind]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/ColumnBlocks.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"

namespace {

using namespace kvodb_utils;
namespace fs = std::filesystem;
using shptable::Ref;

std::string Replicate(const std::string& src, const std::string& out, int copies) {
    SHPHandle in = SHPOpen(src.c_str(), "rb");
    DBFHandle din = DBFOpen(src.c_str(), "rb");
    if (!in || !din) std::abort();
    int n = 0, type = 0;
    SHPGetInfo(in, &n, &type, nullptr, nullptr);
    SHPHandle shp = SHPCreate(out.c_str(), type);
    DBFHandle dbf = DBFCloneEmpty(din, out.c_str());
    int row = 0;
    for (int c = 0; c < copies; ++c) {
        for (int i = 0; i < n; ++i, ++row) {
            SHPObject* o = SHPReadObject(in, i);
            SHPWriteObject(shp, -1, o);
            SHPDestroyObject(o);
            DBFWriteTuple(dbf, row, const_cast<void*>(static_cast<const void*>(DBFReadTuple(din, i))));
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    SHPClose(in);
    DBFClose(din);
    fs::copy_file(src + ".prj", out + ".prj", fs::copy_options::overwrite_existing);
    return out;
}

const char* const kKinds[] = {"NL32", "RleNL32", "NL64", "RleNL64", "GenWord", "GenSymbol", "Line"};

// The kind's name when it is the one measured.
const char* KindOf(const GUID& g, const std::string& wanted) {
    const char* name = netcoders::FieldCoderKindName(g);
    return name && wanted == name ? name : nullptr;
}

bool IsText(const std::string& kind) { return kind == "GenWord" || kind == "GenSymbol"; }

struct Side {
    std::map<std::string, long long> values;
    std::map<std::string, long long> checksum;
    double seconds = 0;  // reading and decoding
};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// Our side: every column of the kind in every block through the column
// table (lines through its shape store).
Side Ours(const std::string& path, const std::string& wanted) {
    Side side;
    const std::u16string wide = win32::FromHostPath(path);
    CMyUnkPtr<CCountedSourceTableFactory> factory;
    CreateSourceTableFactory(ValueSourceMaker(), factory);
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    if (!factory->OpenAndRun(wide.c_str(), table, &error)) std::abort();
    auto& kvo = static_cast<CRoutingKvoTable&>(*table);
    auto& blocks = const_cast<CTableBlockDirectory&>(kvo.Blocks());
    const CFieldDictionary& d = kvo.Dictionary();
    const auto start = Clock::now();
    CBitStream stream(1);
    stream.Open(wide.c_str(), 1024);
    netcoders::CBlockDirectoryPositions positions(blocks);
    netcoders::CColumnTable columns;
    for (std::uint32_t b = 0; b < blocks.GetCount(); ++b) {
        std::uint32_t rows = 0;
        blocks.GetRecordCount(b, &rows);
        columns.Init(b, d, positions, stream, rows);
        // Columns in file order, so that the stream reads forward.
        std::vector<std::pair<std::uint32_t, int>> order;
        for (int f = 0; f < d.GetPhysicalFieldCount(); ++f) {
            std::uint32_t at = 0;
            if (blocks.GetCell(b, static_cast<std::uint32_t>(f), &at)) order.emplace_back(at, f);
        }
        std::sort(order.begin(), order.end());
        for (const auto& [at, f] : order) {
            const char* kind = KindOf(d.PhysicalAt(f).compression, wanted);
            if (!kind) continue;
            const std::uint32_t c = static_cast<std::uint32_t>(f);
            columns.DecodeColumn(c);
            side.values[kind] += rows;
            long long handed = 0;
            if (columns.IsShapeColumn(c)) {
                CMyUnkPtr<CShapeCursor> shape;
                for (std::uint32_t r = 0; r < rows; ++r)
                    if (columns.GetShape(r, c, shape)) ++handed;
                side.checksum[kind] += handed;
            } else if (IsText(kind)) {
                // Null texts differ in form between the sides: both count
                // the texts they hand out.
                const BYTE* start = nullptr;
                std::uint32_t length = 0;
                for (std::uint32_t r = 0; r < rows; ++r)
                    if (columns.Locate(r, c, &start, &length)) ++handed;
                side.checksum[kind] += handed;
            } else {
                const std::vector<BYTE>& buf = columns.Buffer(c);
                side.checksum[kind] += buf.empty() ? 0 : buf[buf.size() / 2];
            }
        }
        columns.Free();
    }
    side.seconds = Since(start);
    return side;
}

// The anchor: the same columns through the Kvo reader.
Side Theirs(const std::string& path, const std::string& wanted) {
    Side side;
    const std::u16string wide = win32::FromHostPath(path);
    Ref<CTableDriver> driver(CreateTableDriver());
    driver->Open(wide.c_str(), nullptr, nullptr);
    CIndexParamSet info;
    driver->GetTableInfo(&info);
    driver->LoadBlocks();
    std::vector<BYTE> bytes;
    const auto start = Clock::now();
    for (int p = 0; p < info.physicalFieldCount; ++p) {
        CPhysicalFieldDescriptor pd;
        driver->GetPhysicalField(p, &pd);
        const char* kind = KindOf(pd.compressionKind, wanted);
        if (!kind) continue;
        Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, false));
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            driver->GetBlock(b, &bd);
            const std::int64_t size = driver->GetMiniBlockSize(p, b);
            bytes.resize(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            driver->ReadMiniBlock(p, b, &buf);
            CDecodedBlock out;
            out.rowCount = bd.rowCount;
            dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &out);
            side.values[kind] += bd.rowCount;
            const std::uint32_t n = out.values.GetSize();
            if (wanted == "Line") {
                // Shapes come out in the source's coordinates: both sides
                // count the records they decoded.
                side.checksum[kind] += bd.rowCount;
            } else if (IsText(kind)) {
                if (n >= static_cast<std::uint32_t>(bd.rowCount) * sizeof(CDecodedBytesRecord))
                    side.checksum[kind] += bd.rowCount;
            } else {
                const std::uint32_t width = std::string(kind).find("64") != std::string::npos ? 8 : 4;
                const std::uint32_t mid = static_cast<std::uint32_t>(bd.rowCount) * width / 2;
                side.checksum[kind] += n > mid ? out.values.GetAt(mid) : 0;
            }
        }
    }
    side.seconds = Since(start);
    return side;
}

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

template <class F>
double MedianSeconds(F work, Side* last) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        *last = work();
        t.push_back(last->seconds);
    }
    std::sort(t.begin(), t.end());
    return t[2];
}

}  // namespace

int main(int argc, char** argv) {
    const int copies = argc > 1 ? std::atoi(argv[1]) : 100;
    const std::string only = argc > 2 ? argv[2] : "";
    const fs::path dir = fs::temp_directory_path() / ("routing_decode_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string base = Replicate(QUILLON_TEST_DATA_DIR "/streets/ontario_roads/roads", (dir / "roads").string(), copies);
    auto source = shptable::Load(base, 0x200);
    shptable::Write(source, (dir / "roads_v2").string(), 0x200, 256);
    const std::string path = (dir / "roads_v2.kvo").string();
    std::printf("ontario_roads x %d: %d rows, %s\n", copies, source.rows, path.c_str());
    int bad = 0;
    std::printf("%-10s %12s %14s %14s %8s %10s %10s\n", "kind", "values", "ours/s", "kvo reader/s", "ratio", "peak ours",
                "peak kvo");
    for (const char* kind : kKinds) {
        if (!only.empty() && only != kind) continue;
        Side ours, theirs;
        const double ourTime = MedianSeconds([&] { return Ours(path, kind); }, &ours);
        const double theirTime = MedianSeconds([&] { return Theirs(path, kind); }, &theirs);
        const long long n = ours.values[kind];
        if (n == 0) continue;
        const double ourPeak = PeakMiB([&] { Ours(path, kind); });
        const double theirPeak = PeakMiB([&] { Theirs(path, kind); });
        if (theirs.values[kind] != n || theirs.checksum[kind] != ours.checksum[kind]) {
            std::printf("%s: the two sides did not do the same work\n", kind);
            ++bad;
        }
        std::printf("%-10s %12lld %14.0f %14.0f %8.2f %7.1f MiB %7.1f MiB\n", kind, n, n / ourTime, n / theirTime,
                    theirTime / ourTime, ourPeak, theirPeak);
    }
    std::printf("ratio: the Kvo reader's time over ours (target >= 0.8)\n");
    fs::remove_all(dir);
    return bad ? 1 : 0;
}
