// Spatial box cursors with an attribute filter on a network table, beside
// SQLite's R*Tree module answering the same boxes in the same run.
//
// ontario_roads tiled 10 x 10 (100 copies side by side, 398,200 rows) is
// written as a compressed table (blocks of 64 rows), twice: records in the
// source's order copy by copy, then in the Z order of their first points. Per box the table side
// takes the blocks of the box's cells (the spatial query), walks their
// records whose shapes meet the box (the geometry filter cursor) and reads
// each row's rclass and len_m, keeping rows with rclass <= 2. The SQLite
// side holds the same shapes (the table's decoded coordinates) in an
// in-memory database: an R*Tree of the shapes' boxes joined to a table of
// rclass, len_m and the points; the same filter in SQL, the same exact
// shape test in C++ on the candidates. Both sides must give the same rows
// (count and checksum) for every box. Each side runs in a child process of
// its own, which reports its best of 3 passes over the boxes and its peak
// memory; the two take turns for a number of rounds, and the median of the
// rounds' ratios is the figure.
//
// Then attribute-expression evaluations per second: "t.len_m / t.kmh * 60"
// and "t.len_m * 0.000621371" over every record through the network level table.
//
//   network_cursor_bench [boxes [block rows [rounds]]]     (200 boxes, 64 rows, 3 rounds)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/expressions/ExpressionTerms.h"
#include "engine/network/model/tables/NetworkCursors.h"
#include "engine/network/model/tables/NetworkLevelTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"

namespace {

using quillon_bench::Median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTiles = 10;
constexpr double kMaxClass = 2;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Interleaved bits of x and y (16 bits each).
std::uint32_t Morton(std::uint32_t x, std::uint32_t y) {
    std::uint32_t z = 0;
    for (int b = 0; b < 16; ++b) z |= ((x >> b) & 1u) << (2 * b) | ((y >> b) & 1u) << (2 * b + 1);
    return z;
}

// The source tiled kTiles x kTiles, copies a little apart; the records in
// the source's order copy by copy, or (spatial) in the Z order of their
// first points on a 65,536-cell grid over the whole extent.
void Tile(const std::string& src, const std::string& out, bool spatial) {
    SHPHandle in = SHPOpen(src.c_str(), "rb");
    DBFHandle din = DBFOpen(src.c_str(), "rb");
    if (!in || !din) std::abort();
    int n = 0, type = 0;
    double lo[4], hi[4];
    SHPGetInfo(in, &n, &type, lo, hi);
    const double dx = (hi[0] - lo[0]) * 1.02, dy = (hi[1] - lo[1]) * 1.02;
    struct Item {
        std::uint32_t key;
        int copy, record;
    };
    std::vector<Item> order;
    std::vector<double> firstX(n), firstY(n);
    for (int i = 0; i < n; ++i) {
        SHPObject* o = SHPReadObject(in, i);
        firstX[i] = o->nVertices ? o->padfX[0] : lo[0];
        firstY[i] = o->nVertices ? o->padfY[0] : lo[1];
        SHPDestroyObject(o);
    }
    const double width = dx * kTiles, height = dy * kTiles;
    for (int c = 0; c < kTiles * kTiles; ++c)
        for (int i = 0; i < n; ++i) {
            const double x = firstX[i] - lo[0] + dx * (c % kTiles), y = firstY[i] - lo[1] + dy * (c / kTiles);
            const auto gx = static_cast<std::uint32_t>(std::clamp(x / width, 0.0, 1.0) * 65535);
            const auto gy = static_cast<std::uint32_t>(std::clamp(y / height, 0.0, 1.0) * 65535);
            order.push_back({spatial ? Morton(gx, gy) : 0u, c, i});
        }
    if (spatial) std::stable_sort(order.begin(), order.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    SHPHandle shp = SHPCreate(out.c_str(), type);
    DBFHandle dbf = DBFCloneEmpty(din, out.c_str());
    int row = 0;
    for (const Item& it : order) {
        SHPObject* o = SHPReadObject(in, it.record);
        for (int k = 0; k < o->nVertices; ++k) {
            o->padfX[k] += dx * (it.copy % kTiles);
            o->padfY[k] += dy * (it.copy / kTiles);
        }
        SHPComputeExtents(o);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteTuple(dbf, row++, const_cast<void*>(static_cast<const void*>(DBFReadTuple(din, it.record))));
    }
    SHPClose(shp);
    DBFClose(dbf);
    SHPClose(in);
    DBFClose(din);
}

struct Table {
    CMyUnkPtr<CRoutingTableBase> table;
    int shape = -1, rclass = -1, length = -1;
    SBlockGrid grid;
    std::vector<std::uint32_t> firstRecord;
    std::uint32_t records = 0;
};

bool OpenTable(const std::string& path, Table& t) {
    CSourceTableFactory factory(ValueSourceMaker());
    CIMErrorInfo error;
    if (!factory.OpenAndRun(win32::FromHostPath(path).c_str(), t.table, &error)) return false;
    for (int i = 0; i < t.table->GetFieldCount(); ++i) {
        CMyUnkPtr<CFieldEntry> f;
        if (!t.table->GetField(i, f)) return false;
        if (f->Kind() == kValueKindFixedPoint) t.shape = f->Number();
        if (f->Name().CompareNoCase(u"rclass") == 0) t.rclass = f->Number();
        if (f->Name().CompareNoCase(u"len_m") == 0) t.length = f->Number();
    }
    if (t.shape < 0 || t.rclass < 0 || t.length < 0 || !GetFieldGrid(*t.table, t.shape, t.grid)) return false;
    std::uint32_t rows = 0;
    for (std::uint32_t b = 0; t.table->GetBlockRecords(&rows, b); ++b) {
        t.firstRecord.push_back(t.records);
        t.records += rows;
    }
    return true;
}

// Rows of one box: count and a checksum of record numbers and lengths.
struct Answer {
    std::uint64_t rows = 0;
    double sum = 0;
    bool operator==(const Answer& o) const {
        return rows == o.rows && std::fabs(sum - o.sum) <= 1e-9 * std::max(1.0, std::fabs(sum));
    }
};

double Number(const CFieldValue& v) {
    double x = 0;
    return netexpr::ValueAsNumber(v, x) ? x : NAN;
}

// ---- the network table -------------------------------------------------------

class TableSide {
public:
    explicit TableSide(Table& t) : m_t(&t) {}

    Answer Box(const SGridRect& r) {
        Answer a;
        CMyUnkPtr<ISelectionStream> stream;
        if (!SpatialQuery(*m_t->table, m_t->shape, r, stream)) std::abort();
        CGeometryFilterCursor cursor;
        if (!cursor.InitRect(stream, m_t->table, r, m_t->shape) || !cursor.First()) return a;
        std::uint32_t block = 0, offset = 0, current = UINT32_MAX;
        CMyUnkPtr<CRecordLookup> lookup;
        const int fields[2] = {m_t->rclass, m_t->length};
        while (cursor.Next(&block, &offset)) {
            if (block != current) {
                // The values from the block the cursor read the shape from.
                CMyUnkPtr<CTableBlock> b;
                if (!cursor.GetBlock(b) || !b->CreateRecordLookup(fields, 2, lookup, nullptr)) std::abort();
                current = block;
            }
            CRecordValues* values = nullptr;
            if (!lookup->Find(offset, &values, nullptr)) std::abort();
            if (!(Number(values->Read(0)) <= kMaxClass)) continue;
            ++a.rows;
            a.sum += m_t->firstRecord[block] + offset + Number(values->Read(1));
        }
        return a;
    }

private:
    Table* m_t;
};

// Every record's decoded shape (parts of real coordinates), rclass and
// len_m, for the SQLite side: id, rclass, len, parts, per part its point
// count and x, y pairs.
void WriteDecoded(Table& t, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    CMyUnkPtr<CTableCursor> blocks;
    t.table->CreateCursor(2, blocks);
    const int fields[2] = {t.rclass, t.length};
    auto put = [&](const void* p, std::size_t n) { out.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); };
    for (std::uint32_t b = 0; b < t.firstRecord.size(); ++b) {
        CMyUnkPtr<CTableBlock> block;
        CMyUnkPtr<CRecordLookup> lookup;
        if (!blocks->GetBlock(b, block, nullptr) || !block->CreateRecordLookup(fields, 2, lookup, nullptr)) std::abort();
        for (std::uint32_t o = 0; o < block->GetRowCount(); ++o) {
            CRecordValues* values = nullptr;
            if (!lookup->Find(o, &values, nullptr)) std::abort();
            const std::uint32_t id = t.firstRecord[b] + o;
            const double rclass = Number(values->Read(0)), len = Number(values->Read(1));
            put(&id, 4);
            put(&rclass, 8);
            put(&len, 8);
            CMyUnkPtr<CShapeCursor> shape;
            const std::uint32_t parts = block->GetShape(o, t.shape, shape) ? static_cast<std::uint32_t>(shape->GetPartCount()) : 0;
            put(&parts, 4);
            for (std::uint32_t p = 0; p < parts; ++p) {
                std::uint32_t n = 0;
                shape->GetPartSize(static_cast<int>(p), &n);
                std::vector<std::int32_t> xy(2 * n);
                if (n) shape->GetPartPoints(static_cast<int>(p), n, xy.data());
                put(&n, 4);
                for (std::uint32_t k = 0; k < n; ++k) {
                    const double x = xy[2 * k] * t.grid.cell + t.grid.originX;
                    const double y = xy[2 * k + 1] * t.grid.cell + t.grid.originY;
                    put(&x, 8);
                    put(&y, 8);
                }
            }
        }
    }
}

// ---- SQLite --------------------------------------------------------------------

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

class SqliteSide {
public:
    explicit SqliteSide(const std::string& decoded) {
        Check(sqlite3_open(":memory:", &m_db), m_db);
        Exec("CREATE VIRTUAL TABLE box USING rtree(id, minx, maxx, miny, maxy)");
        Exec("CREATE TABLE road(id INTEGER PRIMARY KEY, rclass INTEGER, len REAL, pts BLOB)");
        Exec("BEGIN");
        sqlite3_stmt* road = Prepare("INSERT INTO road VALUES(?1, ?2, ?3, ?4)");
        sqlite3_stmt* box = Prepare("INSERT INTO box VALUES(?1, ?2, ?3, ?4, ?5)");
        std::ifstream in(decoded, std::ios::binary);
        auto get = [&](void* p, std::size_t n) { return static_cast<bool>(in.read(static_cast<char*>(p), static_cast<std::streamsize>(n))); };
        std::uint32_t id = 0, parts = 0;
        double rclass = 0, len = 0;
        while (get(&id, 4) && get(&rclass, 8) && get(&len, 8) && get(&parts, 4)) {
            // Blob: per part its point count (as a double) and the points.
            std::vector<double> blob;
            double box4[4] = {INFINITY, -INFINITY, INFINITY, -INFINITY};
            for (std::uint32_t p = 0; p < parts; ++p) {
                std::uint32_t n = 0;
                get(&n, 4);
                blob.push_back(n);
                for (std::uint32_t k = 0; k < n; ++k) {
                    double xy[2];
                    get(xy, 16);
                    blob.push_back(xy[0]);
                    blob.push_back(xy[1]);
                    box4[0] = std::min(box4[0], xy[0]);
                    box4[1] = std::max(box4[1], xy[0]);
                    box4[2] = std::min(box4[2], xy[1]);
                    box4[3] = std::max(box4[3], xy[1]);
                }
            }
            sqlite3_bind_int64(road, 1, id);
            sqlite3_bind_int64(road, 2, static_cast<sqlite3_int64>(rclass));
            sqlite3_bind_double(road, 3, len);
            sqlite3_bind_blob(road, 4, blob.data(), static_cast<int>(blob.size() * 8), SQLITE_TRANSIENT);
            Check(sqlite3_step(road), m_db);
            sqlite3_reset(road);
            if (box4[0] > box4[1]) continue;  // no points: in no box
            sqlite3_bind_int64(box, 1, id);
            for (int k = 0; k < 4; ++k) sqlite3_bind_double(box, k + 2, box4[k]);
            Check(sqlite3_step(box), m_db);
            sqlite3_reset(box);
            ++m_rows;
        }
        sqlite3_finalize(road);
        sqlite3_finalize(box);
        Exec("COMMIT");
        m_query = Prepare(
            "SELECT road.id, road.len, road.pts FROM box JOIN road ON road.id = box.id "
            "WHERE box.maxx >= ?1 AND box.minx <= ?2 AND box.maxy >= ?3 AND box.miny <= ?4 AND road.rclass <= ?5");
    }
    ~SqliteSide() {
        sqlite3_finalize(m_query);
        sqlite3_close(m_db);
    }

    Answer Box(const SGridRect& r) {
        Answer a;
        sqlite3_bind_double(m_query, 1, r.left);
        sqlite3_bind_double(m_query, 2, r.right);
        sqlite3_bind_double(m_query, 3, r.bottom);
        sqlite3_bind_double(m_query, 4, r.top);
        sqlite3_bind_double(m_query, 5, kMaxClass);
        int rc;
        while ((rc = sqlite3_step(m_query)) == SQLITE_ROW) {
            const auto* pts = static_cast<const double*>(sqlite3_column_blob(m_query, 2));
            const int doubles = sqlite3_column_bytes(m_query, 2) / 8;
            bool meets = false;
            for (int at = 0; at < doubles && !meets;) {
                const auto n = static_cast<std::uint32_t>(pts[at]);
                meets = ShapeMeetsRect(pts + at + 1, n, false, r);
                at += 1 + 2 * static_cast<int>(n);
            }
            if (!meets) continue;
            ++a.rows;
            a.sum += static_cast<double>(sqlite3_column_int64(m_query, 0)) + sqlite3_column_double(m_query, 1);
        }
        Check(rc, m_db);
        sqlite3_reset(m_query);
        return a;
    }
    std::uint64_t Rows() const { return m_rows; }

private:
    void Exec(const char* sql) { Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr), m_db);
        return s;
    }
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_query = nullptr;
    std::uint64_t m_rows = 0;
};

// ---- child processes -------------------------------------------------------------

struct Report {
    double seconds = 0;   // best pass over all boxes
    long peakKiB = 0;
    std::uint64_t rows = 0;  // fetched over one pass
    int ok = 0;
};

// Runs body in a child; the child writes its Report and the per-box answers.
template <class Body>
bool InChild(Body body, Report& report, std::vector<Answer>& answers, std::size_t boxes) {
    int fd[2];
    if (pipe(fd) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Report r;
        std::vector<Answer> a(boxes);
        r.ok = body(r, a) ? 1 : 0;
        r.peakKiB = PeakKiB();
        if (write(fd[1], &r, sizeof r) != sizeof r) _exit(3);
        if (write(fd[1], a.data(), a.size() * sizeof(Answer)) != static_cast<ssize_t>(a.size() * sizeof(Answer))) _exit(3);
        _exit(0);
    }
    close(fd[1]);
    answers.resize(boxes);
    bool ok = read(fd[0], &report, sizeof report) == sizeof report;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(answers.data());
    while (ok && got < boxes * sizeof(Answer)) {
        const ssize_t n = read(fd[0], bytes + got, boxes * sizeof(Answer) - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ok && got == boxes * sizeof(Answer) && WIFEXITED(status) && WEXITSTATUS(status) == 0 && report.ok;
}

template <class Side>
void Passes(Side& side, const std::vector<SGridRect>& boxes, Report& r, std::vector<Answer>& answers) {
    r.seconds = INFINITY;
    for (int pass = 0; pass < 3; ++pass) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < boxes.size(); ++i) answers[i] = side.Box(boxes[i]);
        r.seconds = std::min(r.seconds, Seconds(t0, Clock::now()));
    }
    for (const Answer& a : answers) r.rows += a.rows;
}

// Evaluations per second of formulas over every record of the level.
bool Expressions(const std::string& kvo, std::uint32_t records) {
    CMyUnkPtr<ISourceTable> source;
    OpenKvoSourceTable(win32::FromHostPath(kvo), ValueSourceMaker(), source);
    CMyUnkPtr<netexpr::CAttributeExpressionRegistry> registry;
    CreateCounted<netexpr::CAttributeExpressionRegistry>(registry);
    registry->Init(1);
    CMyUnkPtr<CNetworkLevelTable> level;
    CreateCounted<CNetworkLevelTable>(level);
    const std::int32_t frame[4] = {0, 0, 1, 1};
    if (!level->Open(0, source, u"t", frame, 0, registry, netexpr::MakeMainChain({}, {}))) return false;
    if (!level->AddItem(u"time", 2, u"t.len_m / t.kmh * 60") || !level->AddItem(u"miles", 2, u"t.len_m * 0.000621371"))
        return false;
    const int items[2] = {0, 1};
    double best = INFINITY, sum = 0;
    std::uint64_t evaluations = 0;
    for (int pass = 0; pass < 3; ++pass) {
        evaluations = 0;
        sum = 0;
        const auto t0 = Clock::now();
        for (std::uint32_t block = 0; block < source->GetBlockCount(); ++block) {
            CMyUnkPtr<CLevelReader> reader;
            if (!level->Query(block, items, 2, reader)) return false;
            for (std::uint32_t o = 0; o < reader->GetRecordCount(); ++o)
                for (int slot = 0; slot < 2; ++slot) {
                    CFieldValuePtr value;
                    if (!reader->GetValue(o, slot, value)) return false;
                    double x = 0;
                    if (netexpr::ValueAsNumber(*value, x) && std::isfinite(x)) sum += x;
                    ++evaluations;
                }
        }
        best = std::min(best, Seconds(t0, Clock::now()));
    }
    if (evaluations != 2ull * records) return false;
    std::printf("expressions: %llu evaluations (2 formulas x %u records) in %.3f s: %.0f evaluations/s (checksum %.6g)\n",
                static_cast<unsigned long long>(evaluations), records, best, evaluations / best, sum);
    return true;
}

// One run on the table written in the given order; false on a failure or
// a disagreement.
bool Run(bool spatial, std::size_t boxCount, int blockRows, int rounds, const fs::path& dir) {
    const std::string tiled = (dir / "tiled").string(), kvo = (dir / "t.kvo").string(),
                      decoded = (dir / "decoded.bin").string();
    std::printf("== records in %s, blocks of %d rows\n",
                spatial ? "Z order of their first points" : "the source's order, copy by copy", blockRows);

    // Preparation in a child of its own: the tiled source, the table and
    // its decoded shapes.
    SBlockGrid grid;
    std::uint32_t records = 0;
    {
        int fd[2];
        if (pipe(fd) != 0) return false;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fd[0]);
            Tile(QUILLON_TEST_DATA_DIR "/streets/ontario_roads/roads", tiled, spatial);
            shptable::Write(shptable::Load(tiled, 0x200), (dir / "t").string(), 0x200, blockRows);
            Table t;
            if (!OpenTable(kvo, t)) _exit(2);
            WriteDecoded(t, decoded);
            if (write(fd[1], &t.grid, sizeof t.grid) != sizeof t.grid || write(fd[1], &t.records, 4) != 4) _exit(3);
            _exit(0);
        }
        close(fd[1]);
        const bool ok = read(fd[0], &grid, sizeof grid) == sizeof grid && read(fd[0], &records, 4) == 4;
        close(fd[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "network_cursor_bench: preparing the table failed\n");
            return false;
        }
    }

    // Seeded boxes of 0.5 % to 4 % of the extent's width and height.
    const SGridRect extent = GridExtent(grid);
    const double w = extent.right - extent.left, h = extent.top - extent.bottom;
    std::mt19937 random(46);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<SGridRect> boxes;
    for (std::size_t i = 0; i < boxCount; ++i) {
        const double bw = w * (0.005 + 0.035 * unit(random)), bh = h * (0.005 + 0.035 * unit(random));
        const double x = extent.left + (w - bw) * unit(random), y = extent.bottom + (h - bh) * unit(random);
        boxes.push_back({x, y + bh, x + bw, y});
    }

    // The two sides take turns, a child each per round: a neighbour's load
    // then falls on both alike, and the rounds' median ratio is the figure.
    std::vector<double> ourTimes, theirTimes, ratios;
    long ourPeak = 0, theirPeak = 0;
    std::uint64_t ourRows = 0, theirRows = 0;
    std::vector<Answer> firstAnswers;
    std::size_t same = 0;
    for (int round = 0; round < rounds; ++round) {
        Report ours, theirs;
        std::vector<Answer> ourAnswers, theirAnswers;
        const bool okOurs = InChild(
            [&](Report& r, std::vector<Answer>& a) {
                Table t;
                if (!OpenTable(kvo, t)) return false;
                TableSide side(t);
                Passes(side, boxes, r, a);
                return true;
            },
            ours, ourAnswers, boxes.size());
        const bool okTheirs = InChild(
            [&](Report& r, std::vector<Answer>& a) {
                SqliteSide side(decoded);
                if (side.Rows() == 0) return false;
                Passes(side, boxes, r, a);
                return true;
            },
            theirs, theirAnswers, boxes.size());
        if (!okOurs || !okTheirs) {
            std::fprintf(stderr, "network_cursor_bench: a side failed (table %d, sqlite %d)\n", okOurs, okTheirs);
            return false;
        }
        // Every round gives the rows of the first.
        if (round == 0) firstAnswers = ourAnswers;
        same = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            same += ourAnswers[i] == theirAnswers[i] && ourAnswers[i] == firstAnswers[i];
        if (same != boxes.size()) {
            std::fprintf(stderr, "network_cursor_bench: the sides disagree (%zu of %zu boxes the same)\n", same,
                         boxes.size());
            return false;
        }
        ourTimes.push_back(ours.seconds);
        theirTimes.push_back(theirs.seconds);
        ratios.push_back(theirs.seconds / ours.seconds);
        ourPeak = std::max(ourPeak, ours.peakKiB);
        theirPeak = std::max(theirPeak, theirs.peakKiB);
        ourRows = ours.rows;
        theirRows = theirs.rows;
    }
    std::printf("table: %u records; %zu boxes with filter rclass <= %g; %d rounds\n", records, boxes.size(), kMaxClass,
                rounds);
    const double ourTime = Median(ourTimes), theirTime = Median(theirTimes);
    std::printf("network table: %llu rows in %.4f s (median): %.0f rows/s, %.0f boxes/s, peak %ld KiB\n",
                static_cast<unsigned long long>(ourRows), ourTime, ourRows / ourTime, boxes.size() / ourTime, ourPeak);
    std::printf("sqlite r*tree: %llu rows in %.4f s (median): %.0f rows/s, %.0f boxes/s, peak %ld KiB\n",
                static_cast<unsigned long long>(theirRows), theirTime, theirRows / theirTime, boxes.size() / theirTime,
                theirPeak);
    std::printf("same rows in %zu of %zu boxes; speed ratio (sqlite time / table time) by round", same, boxes.size());
    for (double r : ratios) std::printf(" %.2f", r);
    std::printf(", median %.2fx\n", Median(ratios));
    return !spatial || Expressions(kvo, records);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t boxCount = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 200;
    const fs::path dir = fs::temp_directory_path() / ("network_cursor_bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const int blockRows = argc > 2 ? std::atoi(argv[2]) : 64;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool ok = Run(false, boxCount, blockRows, rounds, dir) && Run(true, boxCount, blockRows, rounds, dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok ? 0 : 1;
}
