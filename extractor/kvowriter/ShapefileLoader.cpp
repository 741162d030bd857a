#include "extractor/kvowriter/ShapefileLoader.h"

#include <cerrno>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <type_traits>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/dblCompr.h"
#include "engine/Compressor/fixCompr.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/core/io/Coding.h"
#include "engine/core/io/TempFiles.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/CdfFormatter.h"
#include "extractor/kvowriter/KVOFileWriter.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"

namespace shptable {

using namespace kvodb_utils;
namespace fs = std::filesystem;

// ---- Stop requests ----

namespace {
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int signo) {
    if (g_stop) {
        // Asked twice: the user wants out now.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
    g_stop = signo;
}

void CheckStop() {
    if (g_stop) throw Interrupted();
}
}  // namespace

void RequestStop() noexcept { g_stop = g_stop ? g_stop : -1; }
bool StopRequested() noexcept { return g_stop != 0; }
void ClearStop() noexcept { g_stop = 0; }
int StopSignal() noexcept { return g_stop > 0 ? static_cast<int>(g_stop) : 0; }

void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// ---- Column helpers ----

Column MakeColumn(const char* name, const char* physical, const char* logical, CdfKind kind, ValueForm form) {
    Column c;
    c.name = name;
    c.physical = physical;
    c.logical = logical;
    c.kind = kind;
    c.wide = false;
    c.form = form;
    return c;
}

bool KindAvailable(CdfKind kind, bool v9) {
    const CompressionKindInfo& info = CompressionKindOf(kind);
    if (!info.create || (!v9 && info.v2Message)) return false;
    return CreateColumnDecoder(kind, info.wide) != nullptr;
}

CdfKind IntegerKind(const std::vector<std::int64_t>& v, bool wide) {
    std::size_t changes = 0;
    for (std::size_t i = 1; i < v.size(); ++i) changes += v[i] != v[i - 1];
    return IntegerKindOf(changes, v.size(), wide);
}

CdfKind IntegerKindOf(std::size_t changes, std::size_t count, bool wide) {
    const bool runs = count > 1 && changes * 2 < count;
    if (wide) return runs ? CdfKind::RleNL64 : CdfKind::NL64;
    return runs ? CdfKind::RleNL32 : CdfKind::NL32;
}

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// ---- Loading ----

namespace {

using coordsys::Trimmed;

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Visits shapes in row order until `keep` answers false; false then.
using ShapeScan = std::function<bool(const std::function<bool(const decore::shp_t&)>& keep)>;

// Whether every vertex of the shapes reads back as the same double on the
// grid of this cell and these origins: the compressor's grid value
// (Quantize32) times the cell plus the origin, as the shape formatter
// computes it, within 2^30 cells of the origin; a negative zero never does.
bool GridKeepsVertices(const ShapeScan& scan, double cell, double ox, double oy) {
    constexpr double kCells = 1073741824.0;
    const double scale = 1.0 / cell;
    return scan([&](const decore::shp_t& sh) {
        for (int k = 0; k < sh.GetPointCount(); ++k)
            for (int axis = 0; axis < 2; ++axis) {
                const double v = decore::LoadDouble(sh.GetPoint(k) + 8 * axis), o = axis ? oy : ox;
                if (!(std::fabs((v - o) * scale) < kCells)) return false;
                const std::int32_t g = Quantize32(v, scale, o);
                const double back = static_cast<double>(g) * cell + o;
                if (back != v || std::signbit(back) != std::signbit(v)) return false;  // -0 reads back as 0
            }
        return true;
    });
}

// The first of the binary cells 2^k, from the coarsest, that span `span` in
// at most 2^30 cells and for which found(cell) answers true; false when none
// does.
template <class Found>
bool CoarsestBinaryCell(double span, const Found& found) {
    for (int k = 40; k >= -80; --k) {
        const double g = std::ldexp(1.0, k);
        if (span / g > 1073741824.0) return false;
        if (found(g)) return true;
    }
    return false;
}

// The coarsest grid on which every vertex reads back exactly
// (GridKeepsVertices), from the cells 2^k that span the extent in at most
// 2^30 cells, with the extent's lower corner, that corner snapped down to the
// cell, or 0 (when no coordinate is negative) as origins, so that no grid
// value is negative. Binary cells only: the spatial index stores the grid as
// the cell's reciprocal, which must give the cell back. (Decimal cells lose
// values in the formatter's multiplication: 242 x 0.1 is not 24.2.) False
// when there is none.
bool ExactGrid(const ShapeScan& scan, double minX, double minY, double span, double* cell, double* ox, double* oy) {
    return CoarsestBinaryCell(span, [&](double g) {
        const double snappedX = std::floor(minX / g) * g, snappedY = std::floor(minY / g) * g;
        const bool zero = minX >= 0 && minY >= 0;
        const double origins[][2] = {{minX, minY}, {snappedX, snappedY}, {zero ? 0.0 : minX, zero ? 0.0 : minY}};
        for (const auto& o : origins)
            if (o[0] <= minX && o[1] <= minY && GridKeepsVertices(scan, g, o[0], o[1])) {
                *cell = g;
                *ox = o[0];
                *oy = o[1];
                return true;
            }
        return false;
    });
}

// The coarsest grid on which every Z value of the shapes (NaNs aside) reads
// back exactly: the grid value (Quantize64) times the cell plus the origin,
// as the shape formatter computes it. Cells 2^k that span [zmin, zmax] in at
// most 2^30 cells, origins zmin, zmin snapped down to the cell, or 0 when no
// value is negative; a negative zero never reads back. False when there is
// none.
bool ExactZGrid(const ShapeScan& scan, double zmin, double zmax, double* cell, double* origin) {
    return CoarsestBinaryCell(zmax - zmin, [&](double g) {
        const double origins[] = {zmin, std::floor(zmin / g) * g, zmin >= 0 ? 0.0 : zmin};
        for (const double o : origins) {
            const double scale = 1.0 / g;
            const bool exact = o <= zmin && scan([&](const decore::shp_t& sh) {
                if (!sh.HasZ()) return true;
                for (int i = 0; i < sh.GetPointCount(); ++i) {
                    const double z = decore::LoadDouble(sh.GetZ(i));
                    if (z != z) continue;
                    const double back = static_cast<double>(Quantize64(z, scale, o)) * g + o;
                    if (back != z || std::signbit(back) != std::signbit(z)) return false;
                }
                return true;
            });
            if (exact) {
                *cell = g;
                *origin = o;
                return true;
            }
        }
        return false;
    });
}

// An integer text parsed exactly: false when it is none; *beyond when it
// needs more than 64 bits (then *v is 0).
bool ParseInteger(const std::string& s, std::int64_t* v, bool* beyond) {
    *v = 0;
    const char* begin = s.data() + (s.size() > 1 && s[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, s.data() + s.size(), *v);
    *beyond = res.ec == std::errc::result_out_of_range;
    return res.ptr == s.data() + s.size() && (res.ec == std::errc() || *beyond);
}

// The rows of a table kept in a temporary file between the pass that reads
// the source and the passes that code it, one chunk per column group and
// block:
//   shapes:       per row uint32 size, then the shape's bytes (size 0: null)
//   dBASE field:  per row one null flag (0 or 1), then per row the cell's
//                 text ended by a zero
// Chunks are appended in any order and read back by position. The file is a
// hidden temporary of the run (decore::RunTemporaryBeside), removed by the
// destructor.
class Spill {
public:
    Spill(const std::string& folder, const std::string& stem)
        : m_path(decore::RunTemporaryBeside((fs::path(folder.empty() ? "." : folder) / (stem + ".rows")).string(), "shptable")) {
        m_file = std::fopen(m_path.c_str(), "w+b");
        if (!m_file) {
            const int cause = errno;
            const std::string path = m_path;
            m_path.clear();  // nothing of ours to remove
            throw Error(path + ": the rows cannot be spilled: " + std::strerror(cause));
        }
    }
    Spill(const Spill&) = delete;
    Spill& operator=(const Spill&) = delete;
    ~Spill() {
        if (m_file) std::fclose(m_file);
        std::error_code ec;
        if (!m_path.empty()) fs::remove(m_path, ec);
    }

    const std::string& Path() const { return m_path; }

    // Room for the chunks of groups x blocks; before the first Put.
    void Layout(int groups, int blocks) {
        m_groups = groups;
        m_chunks.assign(static_cast<std::size_t>(groups) * static_cast<std::size_t>(blocks), Chunk{});
    }

    void Put(int group, int block, const std::vector<BYTE>& bytes) {
        if (m_reading) {
            // Reads and writes of one stream are parted by a seek.
            if (std::fseek(m_file, 0, SEEK_END) != 0) Fail("cannot be written", errno);
            m_reading = false;
        }
        Chunk& c = m_chunks[Index(group, block)];
        c.offset = m_end;
        c.size = bytes.size();
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail("cannot be written", errno);
        m_end += bytes.size();
    }

    // The chunk of group and block into out (resized to it).
    void Get(int group, int block, std::vector<BYTE>& out) {
        if (!m_reading) {
            if (std::fflush(m_file) != 0) Fail("cannot be written", errno);
            m_reading = true;
        }
        const Chunk& c = m_chunks[Index(group, block)];
        out.resize(c.size);
        if (c.size == 0) return;
        if (std::fseek(m_file, static_cast<long>(c.offset), SEEK_SET) != 0) Fail("cannot be read", errno);
        if (std::fread(out.data(), 1, c.size, m_file) != c.size) Fail("cannot be read", std::ferror(m_file) ? errno : EIO);
    }

private:
    struct Chunk {
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };
    std::size_t Index(int group, int block) const {
        return static_cast<std::size_t>(block) * static_cast<std::size_t>(m_groups) + static_cast<std::size_t>(group);
    }
    [[noreturn]] void Fail(const char* what, int cause) const {
        throw Error(m_path + ": the spilled rows " + what + (cause ? std::string(": ") + std::strerror(cause) : std::string()));
    }

    std::string m_path;
    int m_groups = 0;
    std::vector<Chunk> m_chunks;
    std::FILE* m_file = nullptr;
    std::uint64_t m_end = 0;
    bool m_reading = false;
};

class Loader {
public:
    Loader(const std::string& base, int version) : m_v9(version >= 0x900), m_in(base) {
        m_s.name = fs::path(m_in.Base()).filename().string();
    }

    // The whole table in memory.
    Source Run() {
        Open();
        ReadCells();
        for (int f = 0; f < m_in.FieldCount(); ++f) {
            LoadField(f);
            m_cells[static_cast<std::size_t>(f)] = {};
        }
        return std::move(m_s);
    }

    // The table's settings (columns without rows) and the bounds of each
    // block's shapes, the rows spilled block by block; FillBlock gives them
    // back. Faults are those Run raises, in the same order.
    Source Scan(Spill& spill, int blockRows) {
        m_spill = &spill;
        m_blockRows = blockRows;
        Open();
        ScanFields();
        return m_s;
    }

    const std::vector<Bounds>& BlockBoxes() const { return m_boxes; }

    // The rows of block b (the first of them row b x blockRows) of every
    // column of the scanned source, in the source's order.
    void FillBlock(int b, const std::vector<Column>& settings, std::vector<Column>& out) {
        const int first = b * m_blockRows;
        const int n = std::max(0, std::min(m_blockRows, m_s.rows - first));
        out.resize(settings.size());
        for (std::size_t p = 0; p < settings.size(); ++p) {
            Column& c = out[p];
            c = settings[p];
            const int source = m_sources[p];
            if (source == kShapeSource) {
                const std::vector<BYTE>& chunk = Chunk(0, b);
                std::size_t at = 0;
                c.shapes.resize(static_cast<std::size_t>(n));
                c.nulls.assign(static_cast<std::size_t>(n), 1);
                for (int i = 0; i < n; ++i) {
                    if (at + 4 > chunk.size()) throw Error(m_spill->Path() + ": the spilled rows are short");
                    const std::uint32_t size = decore::LoadUInt32(chunk.data() + at);
                    at += 4;
                    if (size > chunk.size() - at) throw Error(m_spill->Path() + ": the spilled rows are short");
                    if (size) c.shapes[static_cast<std::size_t>(i)].SetBytes(chunk.data() + at, size);
                    c.nulls[static_cast<std::size_t>(i)] = size == 0 ? 1 : 0;
                    at += size;
                }
            } else if (source == kFidSource) {
                for (int i = 0; i < n; ++i) c.values.push_back(first + i);
                c.nulls.assign(static_cast<std::size_t>(n), 0);
            } else {
                const std::vector<BYTE>& chunk = Chunk(1 + source, b);
                if (chunk.size() < static_cast<std::size_t>(n)) throw Error(m_spill->Path() + ": the spilled rows are short");
                const char* text = reinterpret_cast<const char*>(chunk.data()) + n;
                const char* end = reinterpret_cast<const char*>(chunk.data()) + chunk.size();
                for (int i = 0; i < n; ++i) {
                    const char* stop = static_cast<const char*>(std::memchr(text, 0, static_cast<std::size_t>(end - text)));
                    if (!stop) throw Error(m_spill->Path() + ": the spilled rows are short");
                    Fill(m_fields[static_cast<std::size_t>(source)], c, i, text, chunk[static_cast<std::size_t>(i)] != 0);
                    text = stop + 1;
                }
            }
        }
    }

private:
    static constexpr int kShapeSource = -2, kFidSource = -1;

    // One dBASE field: what its cells tell (Add, over every row), the
    // column's coding decided from that (Finish), and each row in the
    // column's form (Fill).
    struct Field {
        enum class Form { Text, Integer, Date } form = Form::Text;
        std::string name;
        DBFFieldType type = FTString;
        int declared = 0;
        std::string fault;  // the first fault of its cells (Scan)
        Column c;           // the settings
        bool digits = false;  // an integer field kept as its texts
        // Integers and dates
        bool fits32 = true, fits64 = true, anyNull = false;
        std::size_t count = 0, changes = 0;
        std::int64_t last = 0;
        std::set<std::int64_t> low32, low64;  // values near the lowest of each width (V2)
        // Doubles: whether every value is exact with d decimals
        bool fixOffered = false, anyValue = false;
        std::array<bool, 16> exact{};
        std::array<double, 16> scales{};  // 10^d
    };

    // The chunk of group and block, read once while it is the last asked for.
    const std::vector<BYTE>& Chunk(int group, int block) {
        if (group != m_chunkGroup || block != m_chunkBlock) {
            m_chunkGroup = -1;
            m_spill->Get(group, block, m_chunk);
            m_chunkGroup = group;
            m_chunkBlock = block;
        }
        return m_chunk;
    }

    void Open() {
        m_in.Open();
        const int type = m_in.ShapeType();
        if (type == SHPT_MULTIPATCH) m_in.Fail(m_in.ShpPath(), "multipatch shapes are not supported");
        m_s.rows = m_in.Records();
        if (m_spill)
            m_spill->Layout(1 + m_in.FieldCount(), static_cast<int>(std::max<std::int64_t>(1, (std::int64_t{m_s.rows} + m_blockRows - 1) / m_blockRows)));
        m_s.codePage = m_in.CodePage(m_s.warnings);
        m_s.projection = m_in.Projection();
        LoadShapes(type);
        LoadFid();
    }

    void LoadShapes(int type) {
        const bool isPoint = type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM;
        Column shape = MakeColumn("SHAPE", "SHAPE", "SHAPE", isPoint ? CdfKind::Point : CdfKind::Line, ValueForm::Shape);
        const bool hasZ = m_v9 && (type == SHPT_POINTZ || type == SHPT_ARCZ || type == SHPT_POLYGONZ || type == SHPT_MULTIPOINTZ);
        const bool hasM = m_v9 && ((hasZ && m_in.HasMeasures()) || type == SHPT_POINTM || type == SHPT_ARCM || type == SHPT_POLYGONM ||
                                   type == SHPT_MULTIPOINTM);
        const int base2d = type % 10 == 1 ? 1 : type % 10 == 3 ? 3 : type % 10 == 5 ? 5 : 8;
        // Basic type words {plain, M, Z, Z and M} of each kind (engine/core/geometry/shp.h).
        constexpr int kTypes[][4] = {{1, 21, 9, 11}, {3, 23, 10, 13}, {5, 25, 19, 15}, {8, 28, 20, 18}};
        const int* words = kTypes[base2d == 1 ? 0 : base2d == 3 ? 1 : base2d == 5 ? 2 : 3];
        shape.shapeType = static_cast<std::uint32_t>(words[(hasZ ? 2 : 0) + (hasM ? 1 : 0)]);
        const auto rows = static_cast<std::size_t>(m_s.rows);
        if (!m_spill) {
            m_s.shapes.assign(rows, Bounds{});
            shape.shapes.resize(rows);
            shape.nulls.assign(rows, 1);
        }
        // Spilled: the shapes of the block being read, its box.
        std::vector<BYTE> chunk;
        Bounds box;
        auto keep = [&](int i, decore::shp_t&& sh, const Bounds& b) {
            if (!m_spill) {
                m_s.shapes[static_cast<std::size_t>(i)] = b;
                shape.nulls[static_cast<std::size_t>(i)] = sh.GetSize() == 0 ? 1 : 0;
                shape.shapes[static_cast<std::size_t>(i)] = std::move(sh);
                return;
            }
            BYTE size[4];
            decore::StoreUInt32(size, sh.GetSize());
            chunk.insert(chunk.end(), size, size + 4);
            if (sh.GetSize()) chunk.insert(chunk.end(), sh.GetData(), sh.GetData() + sh.GetSize());
            Widen(box, b);
            if ((i + 1) % m_blockRows == 0 || i + 1 == m_s.rows) {
                m_spill->Put(0, i / m_blockRows, chunk);
                m_boxes.push_back(box);
                chunk.clear();
                box = Bounds{};
            }
        };
        bool any = false;
        double zmin = 0, zmax = 0;
        for (int i = 0; i < m_s.rows; ++i) {
            if (i % 256 == 0) CheckStop();
            Bounds b;
            double rzmin = 0, rzmax = 0;
            decore::shp_t sh = m_in.ReadShape(i, shape.shapeType, hasZ, hasM, b, rzmin, rzmax);
            if (!b.valid) {
                keep(i, decore::shp_t(), Bounds{});
                continue;
            }
            if (hasZ) {
                zmin = any ? std::min(zmin, rzmin) : rzmin;
                zmax = any ? std::max(zmax, rzmax) : rzmax;
            }
            if (!any) {
                m_s.minX = b.xmin, m_s.minY = b.ymin, m_s.maxX = b.xmax, m_s.maxY = b.ymax;
                any = true;
            }
            m_s.minX = std::min(m_s.minX, b.xmin);
            m_s.minY = std::min(m_s.minY, b.ymin);
            m_s.maxX = std::max(m_s.maxX, b.xmax);
            m_s.maxY = std::max(m_s.maxY, b.ymax);
            // The shape keeps its coordinates as read; the grid below only
            // sets how the column codes them.
            keep(i, std::move(sh), b);
        }
        if (m_spill && m_s.rows == 0) {
            m_spill->Put(0, 0, chunk);
            m_boxes.push_back(box);
        }
        // The grid: the coarsest on which every vertex reads back exactly,
        // else 2^30 cells over the shapes' own extent.
        const double span = std::max(m_s.maxX - m_s.minX, m_s.maxY - m_s.minY);
        shape.gridSize = span > 0 ? span / 1073741824.0 : 1.0;
        shape.doubles = {m_s.minX, m_s.minY};  // grid origin
        const ShapeScan inMemory = [&](const std::function<bool(const decore::shp_t&)>& keepOn) {
            for (const decore::shp_t& sh : shape.shapes)
                if (!keepOn(sh)) return false;
            return true;
        };
        const ShapeScan spilled = [&](const std::function<bool(const decore::shp_t&)>& keepOn) {
            for (int b = 0; b < static_cast<int>(m_boxes.size()); ++b) {
                const std::vector<BYTE>& chunk = Chunk(0, b);
                decore::shp_t sh;
                for (std::size_t at = 0; at + 4 <= chunk.size();) {
                    const std::uint32_t size = decore::LoadUInt32(chunk.data() + at);
                    at += 4;
                    if (size > chunk.size() - at) throw Error(m_spill->Path() + ": the spilled rows are short");
                    if (size) {
                        sh.SetBytes(chunk.data() + at, size);
                        if (!keepOn(sh)) return false;
                    }
                    at += size;
                }
            }
            return true;
        };
        if (any) ExactGrid(m_spill ? spilled : inMemory, m_s.minX, m_s.minY, span, &shape.gridSize, &shape.doubles[0], &shape.doubles[1]);
        // Z alike: the coarsest exact grid, else 2^30 cells over the range.
        shape.originZ = zmin;
        shape.gridSizeZ = zmax > zmin ? (zmax - zmin) / 1073741824.0 : 1.0;
        if (any && hasZ) ExactZGrid(m_spill ? spilled : inMemory, zmin, zmax, &shape.gridSizeZ, &shape.originZ);
        if (KindAvailable(shape.kind, m_v9)) {
            m_s.columns.push_back(std::move(shape));
            m_sources.push_back(kShapeSource);
        } else {
            m_s.missing.push_back("SHAPE: " + std::string(CompressionKindOf(shape.kind).name));
        }
    }

    void LoadFid() {
        Column fid = MakeColumn("FID", "INT32", "OID", CdfKind::NL32, ValueForm::Integer);
        if (!m_spill) {
            fid.values.resize(static_cast<std::size_t>(m_s.rows));
            for (int i = 0; i < m_s.rows; ++i) fid.values[static_cast<std::size_t>(i)] = i;
            fid.nulls.assign(static_cast<std::size_t>(m_s.rows), 0);
        }
        m_s.columns.push_back(std::move(fid));
        m_sources.push_back(kFidSource);
    }

    // Every cell of the .dbf read record by record (shapelib keeps the
    // record it read last, so each record is read once): the texts of one
    // field after another, each ended by a zero, with the null flags.
    void ReadCells() {
        const int fields = m_in.FieldCount();
        m_cells.assign(static_cast<std::size_t>(fields), {});
        for (int r = 0; r < m_s.rows; ++r) {
            if (r % 4096 == 0) CheckStop();
            for (int f = 0; f < fields; ++f) {
                Cells& c = m_cells[static_cast<std::size_t>(f)];
                bool isNull = false;
                const char* text = m_in.Cell(r, f, &isNull);
                c.starts.push_back(c.text.size());
                c.text.append(text).push_back('\0');
                c.nulls.push_back(isNull ? 1 : 0);
            }
        }
    }

    const char* Cell(int r, int f, bool* isNull) const {
        const Cells& c = m_cells[static_cast<std::size_t>(f)];
        *isNull = c.nulls[static_cast<std::size_t>(r)] != 0;
        return c.text.data() + c.starts[static_cast<std::size_t>(r)];
    }

    void LoadField(int f) {
        CheckStop();
        Field fd = Describe(f);
        if (!fd.fault.empty()) throw Error(fd.fault);
        for (int r = 0; r < m_s.rows; ++r) {
            bool isNull;
            const char* text = Cell(r, f, &isNull);
            Add(fd, r, text, isNull);
        }
        Finish(fd);
        Column c = fd.c;
        for (int r = 0; r < m_s.rows; ++r) {
            bool isNull;
            const char* text = Cell(r, f, &isNull);
            Fill(fd, c, r, text, isNull);
        }
        if (!KindAvailable(c.kind, m_v9)) m_s.missing.push_back(c.name + ": " + CompressionKindOf(c.kind).name);
        else m_s.columns.push_back(std::move(c));
    }

    // Every cell read record by record, each record once, into the spill
    // and the fields' summaries; the faults raised as LoadField raises them,
    // field after field.
    void ScanFields() {
        const int fields = m_in.FieldCount();
        m_fields.clear();
        for (int f = 0; f < fields; ++f) m_fields.push_back(Describe(f));
        std::vector<std::vector<BYTE>> nulls(static_cast<std::size_t>(fields)), texts(static_cast<std::size_t>(fields));
        auto flush = [&](int block) {
            for (std::size_t f = 0; f < nulls.size(); ++f) {
                nulls[f].insert(nulls[f].end(), texts[f].begin(), texts[f].end());
                m_spill->Put(1 + static_cast<int>(f), block, nulls[f]);
                nulls[f].clear();
                texts[f].clear();
            }
        };
        for (int r = 0; r < m_s.rows; ++r) {
            if (r % 4096 == 0) CheckStop();
            for (int f = 0; f < fields; ++f) {
                Field& fd = m_fields[static_cast<std::size_t>(f)];
                bool isNull = false;
                const char* text = m_in.Cell(r, f, &isNull);
                nulls[static_cast<std::size_t>(f)].push_back(isNull ? 1 : 0);
                auto& t = texts[static_cast<std::size_t>(f)];
                t.insert(t.end(), text, text + std::strlen(text) + 1);
                if (!fd.fault.empty()) continue;
                try {
                    Add(fd, r, text, isNull);
                } catch (const Error& e) {
                    fd.fault = e.what();
                }
            }
            if ((r + 1) % m_blockRows == 0 || r + 1 == m_s.rows) flush(r / m_blockRows);
        }
        if (m_s.rows == 0) flush(0);
        for (int f = 0; f < fields; ++f) {
            CheckStop();
            Field& fd = m_fields[static_cast<std::size_t>(f)];
            if (!fd.fault.empty()) throw Error(fd.fault);
            Finish(fd);
            if (!KindAvailable(fd.c.kind, m_v9)) {
                m_s.missing.push_back(fd.c.name + ": " + CompressionKindOf(fd.c.kind).name);
                continue;
            }
            m_s.columns.push_back(fd.c);
            m_sources.push_back(f);
        }
    }

    // The field's name, form and first settings; an unsupported type is its
    // fault.
    Field Describe(int f) {
        Field fd;
        const coordsys::DbfField info = m_in.Field(f);
        fd.type = info.type;
        fd.declared = info.decimals;
        const char native = info.native;
        // Names are in the .dbf's code page, as its texts are.
        fd.name = Utf8(coordsys::DbfText(info.name.c_str(), m_s.codePage));
        if (fd.name.empty()) {
            fd.name = "FIELD_" + std::to_string(f + 1);
            m_s.warnings.push_back(m_in.DbfPath() + ": field " + std::to_string(f + 1) + " has no name; named " + fd.name);
        }
        Column& c = fd.c;
        c = MakeColumn("", "INT32", "INT32", CdfKind::NL32, ValueForm::Integer);
        const bool numeric = native == 'N' || native == 'F';
        const std::string unsupported = m_in.DbfPath() + ": field " + fd.name + ": unsupported dBASE field type '" + (native ? native : '?') + "'";
        const DBFFieldType t = fd.type;
        if (native != 'C' && native != 'L' && native != 'D' && !numeric) {
            fd.fault = unsupported;
        } else if (t == FTString || t == FTLogical || (numeric && (fd.declared > 0 || native == 'F'))) {
            const bool text = t != FTDouble || !m_v9;
            fd.form = Field::Form::Text;
            c.form = t == FTDouble ? ValueForm::Double : ValueForm::Text;
            if (t == FTDouble) c.declaredDecimals = std::max(fd.declared, 0);
            c.storedAsText = text;
            c.kind = text ? CdfKind::Word : CdfKind::Dbl;
            c.physical = text ? "STRING" : "FLOAT64";
            c.logical = t == FTDouble ? "FLOAT64" : "STRING";
            fd.fixOffered = !c.storedAsText && KindAvailable(CdfKind::Fix, m_v9);
            fd.exact.fill(true);
            for (int k = 0; k < 16; ++k) fd.scales[static_cast<std::size_t>(k)] = std::pow(10.0, k);
        } else if (numeric) {
            fd.form = Field::Form::Integer;
        } else if (t == FTDate) {
            fd.form = Field::Form::Date;
            if (m_v9) {
                // Milliseconds since 1970-01-01 through the time kind.
                c = MakeColumn("", "DATETIME", "DATETIME", CdfKind::Time, ValueForm::Time);
                c.wide = true;
            } else {
                c.logical = "DATETIME";  // YYYYMMDD as one integer
            }
        } else {
            fd.fault = unsupported;
        }
        c.name = fd.name;
        return fd;
    }

    // A date cell: false for none (null, blank or zeros), else its value in
    // the column's unit; a text that is no date fails.
    bool DateValue(const Field& fd, int r, const std::string& s, bool isNull, std::int64_t* v) const {
        *v = 0;
        if (isNull || s.empty() || s == "00000000") return false;
        if (s.size() != 8 || !AllDigits(s)) m_in.FailRecord(m_in.DbfPath(), r, "field " + fd.name + ": \"" + s + "\" is not a date");
        const int ymd = std::stoi(s);
        const unsigned m = static_cast<unsigned>(ymd / 100 % 100), d = static_cast<unsigned>(ymd % 100);
        if (m < 1 || m > 12 || d < 1 || d > 31) m_in.FailRecord(m_in.DbfPath(), r, "field " + fd.name + ": \"" + s + "\" is not a date");
        *v = m_v9 ? DaysFromCivil(ymd / 10000, m, d) * 86400000ll : ymd;
        return true;
    }

    // An integer value (0 for null) of a present row: its run count and,
    // in V2, whether it may be the one standing for null.
    void CountInteger(Field& fd, std::int64_t v, bool present) {
        fd.changes += fd.count > 0 && v != fd.last;
        fd.last = v;
        ++fd.count;
        if (!present) {
            fd.anyNull = true;
            return;
        }
        if (m_v9) return;
        const auto rows = static_cast<std::int64_t>(m_s.rows);
        if (v >= INT32_MIN && v <= INT32_MIN + rows) fd.low32.insert(v);
        if (v <= std::numeric_limits<std::int64_t>::min() + rows) fd.low64.insert(v);
    }

    void Add(Field& fd, int r, const char* text, bool isNull) {
        if (fd.form == Field::Form::Text) {
            if (isNull || fd.type != FTDouble) return;
            const std::string v = Trimmed(text);
            double d = 0;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
            if (res.ec != std::errc() || res.ptr != v.data() + v.size())
                m_in.FailRecord(m_in.DbfPath(), r, "field " + fd.name + ": \"" + v + "\" is not a number");
            if (!fd.fixOffered) return;
            // The fewest decimals that give back every value (ChooseDoubleKind).
            fd.anyValue = true;
            for (int k = 0; k <= std::min(fd.declared, 15); ++k) {
                if (!fd.exact[static_cast<std::size_t>(k)]) continue;
                const double scale = fd.scales[static_cast<std::size_t>(k)], q = std::floor(d * scale + 0.5);
                fd.exact[static_cast<std::size_t>(k)] = std::fabs(q) < 0x1p52 && q / scale == d && !(d == 0 && std::signbit(d));
            }
        } else if (fd.form == Field::Form::Integer) {
            const std::string s = Trimmed(text);
            std::int64_t v = 0;
            if (!isNull) {
                bool beyond = false;
                if (!ParseInteger(s, &v, &beyond)) m_in.FailRecord(m_in.DbfPath(), r, "field " + fd.name + ": \"" + s + "\" is not an integer");
                if (beyond) fd.fits64 = false;
            }
            fd.fits32 = fd.fits32 && v >= INT32_MIN && v <= INT32_MAX;
            CountInteger(fd, v, !isNull);
        } else {
            std::int64_t v = 0;
            const bool present = DateValue(fd, r, Trimmed(text), isNull, &v);
            CountInteger(fd, v, present);
        }
    }

    // The column's coding from what its cells told.
    void Finish(Field& fd) {
        Column& c = fd.c;
        if (fd.form == Field::Form::Text) {
            if (!fd.fixOffered) return;
            // Doubles written with at most the field's declared decimals (the
            // fewest that give back every value, none for whole numbers) are
            // offered as fixed-point with those decimals; the writer keeps
            // that coding only where every block reads back every value
            // (FixedPointKeepsValues).
            for (int k = 0; k <= std::min(fd.declared, 15); ++k) {
                if (!fd.exact[static_cast<std::size_t>(k)]) continue;
                if (fd.anyValue) {
                    c.kind = CdfKind::Fix;
                    c.decimals = k;
                }
                return;
            }
            return;
        }
        if (fd.form == Field::Form::Integer) {
            // Integer texts parsed exactly: 32 bits when every value fits,
            // else 64; a column with a value beyond 64 bits keeps its texts.
            c.wide = !fd.fits32;
            if (c.wide) c.physical = c.logical = "INT64";
            c.kind = IntegerKindOf(fd.changes, fd.count, c.wide);
            if (!fd.fits64 || !KindAvailable(c.kind, m_v9)) {
                // Digits as text: every value keeps its value.
                c = MakeColumn("", "STRING", fd.fits64 ? "INT64" : "STRING", CdfKind::Word, ValueForm::Text);
                c.storedAsText = true;
                c.name = fd.name;
                fd.digits = true;
                return;
            }
        } else if (!m_v9) {
            c.kind = IntegerKindOf(fd.changes, fd.count, false);
        }
        if (!m_v9) ChooseNullValue(fd);
    }

    // V2 codes a null row as a value: one the column does not hold.
    void ChooseNullValue(Field& fd) {
        Column& c = fd.c;
        if (!fd.anyNull) return;
        const std::int64_t lo = c.wide ? std::numeric_limits<std::int64_t>::min() : INT32_MIN;
        const std::int64_t hi = c.wide ? std::numeric_limits<std::int64_t>::max() : INT32_MAX;
        std::int64_t candidate = lo;
        for (std::int64_t v : c.wide ? fd.low64 : fd.low32) {
            if (v != candidate) break;
            if (candidate == hi) m_in.Fail(m_in.DbfPath(), "field " + fd.name + ": no value is free to stand for null");
            ++candidate;
        }
        c.hasNullValue = true;
        c.nullValue = candidate;
    }

    // Appends row r (its cell) to c in the column's form.
    void Fill(const Field& fd, Column& c, int r, const char* text, bool isNull) const {
        if (fd.form == Field::Form::Text) {
            c.nulls.push_back(isNull ? 1 : 0);
            c.texts.push_back(isNull ? u"" : coordsys::DbfText(text, fd.type == FTDouble ? 1252u : m_s.codePage));
            double d = 0;
            if (!isNull && fd.type == FTDouble) {
                const std::string v = Trimmed(text);
                std::from_chars(v.data(), v.data() + v.size(), d);
            }
            c.doubles.push_back(d);
            return;
        }
        std::int64_t v = 0;
        bool present = !isNull;
        if (fd.form == Field::Form::Integer) {
            const std::string s = Trimmed(text);
            if (fd.digits) {
                c.nulls.push_back(isNull || s.empty() ? 1 : 0);
                c.texts.emplace_back(isNull ? std::u16string() : std::u16string(s.begin(), s.end()));
                return;
            }
            bool beyond = false;
            if (present) ParseInteger(s, &v, &beyond);
        } else {
            present = DateValue(fd, r, Trimmed(text), isNull, &v);
        }
        if (!present && c.hasNullValue) v = c.nullValue;
        c.values.push_back(v);
        c.nulls.push_back(present ? 0 : 1);
    }

    bool m_v9;
    coordsys::ShapefileReader m_in;
    Source m_s;
    struct Cells {
        std::string text;
        std::vector<std::size_t> starts;
        std::vector<std::uint8_t> nulls;
    };
    std::vector<Cells> m_cells;
    // Scan: the spill, the fields' plans, each column's source (a field,
    // kShapeSource or kFidSource) and each block's box.
    Spill* m_spill = nullptr;
    int m_blockRows = 1;
    std::vector<Field> m_fields;
    std::vector<int> m_sources;
    std::vector<Bounds> m_boxes;
    std::vector<BYTE> m_chunk;
    int m_chunkGroup = -1, m_chunkBlock = -1;
};

}  // namespace

Source Load(const std::string& base, int version) { return Loader(base, version).Run(); }

// ---- Writing ----

namespace {

// Reference count and read position of the accessors over a column slice of
// n rows.
template <class Interface>
class SliceCursor : public Interface {
public:
    explicit SliceCursor(int n) : m_n(n) {}
    long AddRef() override { return ++m_refs; }
    long Release() override {
        const long r = --m_refs;
        if (r == 0) delete this;
        return r;
    }
    int GetCount() override { return m_n; }
    void Rewind() override { m_pos = 0; }
    bool Next() override { return ++m_pos < m_n; }

protected:
    int m_n, m_pos = 0;

private:
    long m_refs = 1;
};

// Values of a column slice with their null flags behind them.
template <class T>
class SliceAccessor final : public SliceCursor<CTypeAccessor<T>> {
public:
    SliceAccessor(const Column& c, int first, int n) : SliceCursor<CTypeAccessor<T>>(n) {
        m_raw.assign(sizeof(T) * static_cast<std::size_t>(n) + static_cast<std::size_t>(n) + 8, 0);
        auto* v = reinterpret_cast<T*>(m_raw.data());
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(first + i);
            if constexpr (std::is_same_v<T, double>) v[i] = c.doubles[at];
            else v[i] = static_cast<T>(c.values[at]);
            m_raw[sizeof(T) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = c.nulls[at];
            m_hasNulls = m_hasNulls || c.nulls[at];
        }
    }
    bool GetValue(CdfValue*) override { return false; }
    T* GetArray() override { return this->m_n ? reinterpret_cast<T*>(m_raw.data()) : nullptr; }
    bool HasNullFlags() override { return m_hasNulls; }

private:
    std::vector<std::uint8_t> m_raw;
    bool m_hasNulls = false;
};

// Shapes of a column slice, null flags behind the array.
class ShapeAccessor final : public SliceCursor<CTypeAccessor<decore::shp_t>> {
public:
    ShapeAccessor(const Column& c, int first, int n) : SliceCursor(n) {
        m_raw.reset(new BYTE[sizeof(decore::shp_t) * static_cast<std::size_t>(n) + static_cast<std::size_t>(n) + 8]);
        m_arr = reinterpret_cast<decore::shp_t*>(m_raw.get());
        BYTE* flags = reinterpret_cast<BYTE*>(m_arr + n);
        for (int i = 0; i < n; ++i) {
            new (&m_arr[i]) decore::shp_t(c.shapes[static_cast<std::size_t>(first + i)]);
            flags[i] = c.nulls[static_cast<std::size_t>(first + i)];
            m_hasNulls = m_hasNulls || flags[i];
        }
    }
    ~ShapeAccessor() override {
        for (int i = 0; i < m_n; ++i) m_arr[i].~shp_t();
    }
    bool GetValue(CdfValue*) override { return false; }
    decore::shp_t* GetArray() override { return m_n ? m_arr : nullptr; }
    bool HasNullFlags() override { return m_hasNulls; }

private:
    std::unique_ptr<BYTE[]> m_raw;
    decore::shp_t* m_arr = nullptr;
    bool m_hasNulls = false;
};

// Date-times (milliseconds in `values`) or texts of a column slice as value
// records (a null row has kind None).
class SliceRecordAccessor final : public SliceCursor<ICdfDataAccessor> {
public:
    SliceRecordAccessor(const Column& c, int first, int n, bool texts) : SliceCursor(n), m_c(c), m_first(first), m_texts(texts) {}
    bool GetValue(CdfValue* out) override {
        if (m_pos >= m_n) return false;
        const std::size_t i = static_cast<std::size_t>(m_first + m_pos);
        *out = CdfValue{};
        if (m_c.nulls[i]) return true;
        if (m_texts) {
            out->kind = CdfValueKind::WideString;
            out->text = m_c.texts[i].c_str();
        } else {
            out->kind = kCdfDateTimeKind;
            out->i64 = m_c.values[i];
        }
        return true;
    }

private:
    const Column& m_c;
    int m_first;
    bool m_texts;
};

// Whether the double coding's decimal split of v at precision p reads back
// as v, bit for bit (the reader's JoinDouble).
bool SplitKeeps(double v, int p) {
    std::int64_t m = 0;
    std::int32_t e = 0;
    SplitDouble(v, p, m, e);
    return std::bit_cast<std::uint64_t>(JoinDouble(m, e, p)) == std::bit_cast<std::uint64_t>(v);
}

// The fewest significant digits (below 15) of the double coding's decimal
// split that give back each of the n values of at(i) bit for bit (NaNs are
// nulls and left out), else 15, the exact split. A value refusing the
// digits tried sends the search up to the next digits it takes, from the
// first value again.
template <class At>
int DecimalPrecision(int n, const At& at) {
    int p = 1;
    for (int i = 0; i < n;) {
        const double v = at(i);
        if (v != v || SplitKeeps(v, p)) {
            ++i;
            continue;
        }
        do {
            if (++p == 15) return 15;
        } while (!SplitKeeps(v, p));
        i = 0;
    }
    return p;
}

// The precision of the double coding for the rows [first, first + n) of a
// double column (DecimalPrecision of its non-null values), or for the M
// values of a shape column's rows.
int BlockPrecision(const Column& c, int first, int n) {
    const auto row = [&](int i) { return static_cast<std::size_t>(first + i); };
    if (c.form == ValueForm::Double)
        return DecimalPrecision(n, [&](int i) { return c.nulls[row(i)] ? std::nan("") : c.doubles[row(i)]; });
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        const decore::shp_t& sh = c.shapes[row(i)];
        if (c.nulls[row(i)] || !sh.HasM()) continue;
        for (int k = 0; k < sh.GetPointCount(); ++k) ms.push_back(decore::LoadDouble(sh.GetM(k)));
    }
    return DecimalPrecision(static_cast<int>(ms.size()), [&](int i) { return ms[static_cast<std::size_t>(i)]; });
}

std::vector<std::uint8_t> CompressAt(const Column& c, CdfKind kind, int first, int n, bool v9, int precision) {
    Ref<ICdfCompressor> comp(CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr));
    if (!comp) throw Error("no compressor for " + c.name);
    Ref<CdfBufStream> stream(CdfBufStream::Create(v9));
    CdfParamSet* ps = comp->GetParams();
    if (c.form == ValueForm::Shape) {
        ps->originX = c.doubles.size() > 0 ? c.doubles[0] : 0;
        ps->originY = c.doubles.size() > 1 ? c.doubles[1] : 0;
        ps->gridSize = c.gridSize;
        ps->originZ = c.originZ;
        ps->gridSizeZ = c.gridSizeZ;
    }
    if (c.hasNullValue) ps->nullValue = c.nullValue;
    if (c.form == ValueForm::Time) ps->keepMilliseconds = true;
    if (kind == CdfKind::Fix) ps->precision = c.decimals;
    else ps->precision = precision;
    Ref<ICdfDataAccessor> acc;
    if (c.form == ValueForm::Shape) acc.reset(new ShapeAccessor(c, first, n));
    else if (c.form == ValueForm::Time) acc.reset(new SliceRecordAccessor(c, first, n, false));
    else if (c.form == ValueForm::Text || c.storedAsText) acc.reset(new SliceRecordAccessor(c, first, n, true));
    else if (c.form == ValueForm::Double) acc.reset(new SliceAccessor<double>(c, first, n));
    else if (c.wide) acc.reset(new SliceAccessor<std::int64_t>(c, first, n));
    else acc.reset(new SliceAccessor<int>(c, first, n));
    comp->Compress(acc.get(), v9, stream.get());
    return std::vector<std::uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// The rows [first, first + n) of c in kind. Doubles (columns of the double
// kind, M values of lines) take the decimal split where it gives back every
// value (BlockPrecision); a double column keeps the exact split where that
// is not larger.
std::vector<std::uint8_t> Compress(const Column& c, CdfKind kind, int first, int n, bool v9) {
    const bool doubles = kind == CdfKind::Dbl || (kind == CdfKind::Line && c.form == ValueForm::Shape);
    const int precision = doubles ? BlockPrecision(c, first, n) : 15;
    std::vector<std::uint8_t> bytes = CompressAt(c, kind, first, n, v9, precision);
    if (kind == CdfKind::Dbl && precision < 15) {
        std::vector<std::uint8_t> exact = CompressAt(c, kind, first, n, v9, 15);
        if (exact.size() <= bytes.size()) bytes = std::move(exact);
    }
    return bytes;
}

// Whether the fixed-point coding with c.decimals gives back every value of
// the block of rows [first, first + n) bit for bit (V9: nulls are left
// out), read with the format's arithmetic, in the mode the compressor picks.
bool FixedPointKeepsValues(const Column& c, int first, int n) {
    Ref<CdfFixCompressor> fix(new CdfFixCompressor);
    fix->GetParams()->precision = c.decimals;
    const auto at = static_cast<std::size_t>(first);
    return fix->KeepsValues(c.doubles.data() + at, c.nulls.data() + at, static_cast<std::size_t>(n), true);
}

// The codings of a table's fields, from its blocks given one after another
// (AddBlock). Texts and integers take, of the codings the table version
// offers for them, the one that codes the column's blocks in the fewest bytes
// (ties keep the earlier one of the list). Doubles offered as fixed-point
// keep that coding where every block reads back every value
// (FixedPointKeepsValues) and it is not larger than the double coding. Only
// the sizes are kept, so the blocks may come from anywhere.
class KindChooser {
public:
    KindChooser(const std::vector<Column>& columns, bool v9) : m_v9(v9) {
        for (const Column& c : columns) {
            Choice ch;
            ch.fallback = c.kind;
            ch.fix = c.kind == CdfKind::Fix;
            std::vector<CdfKind> candidates;
            if (c.form == ValueForm::Text || c.storedAsText)
                candidates = {CdfKind::Word, CdfKind::RleWord, CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::FreqWord, CdfKind::RleFreqWord};
            else if (c.form == ValueForm::Integer)
                candidates = c.wide ? std::vector<CdfKind>{CdfKind::NL64, CdfKind::RleNL64} : std::vector<CdfKind>{CdfKind::NL32, CdfKind::RleNL32};
            else if (ch.fix)
                candidates = {CdfKind::Fix, CdfKind::Dbl};
            if (ch.fix && !v9) ch.fixKeeps = false;
            for (CdfKind k : candidates)
                if (KindAvailable(k, v9)) ch.candidates.push_back(k);
            ch.bytes.assign(ch.candidates.size(), 0);
            m_choices.push_back(std::move(ch));
        }
    }

    // The rows [first, first + n) of every column (the next block). With
    // `coded`, block b of every column is kept there coded in each kind it
    // may take (Coded gives it back), so that it need not be coded again:
    // group p, per kind of Slots(p) uint32 size then the bytes (size 0 for
    // a kind it can no longer take).
    void AddBlock(const std::vector<Column>& columns, int first, int n, Spill* coded = nullptr, int b = 0) {
        std::vector<BYTE> pack;
        for (std::size_t p = 0; p < m_choices.size(); ++p) {
            Choice& ch = m_choices[p];
            if (ch.fix && ch.fixKeeps) ch.fixKeeps = FixedPointKeepsValues(columns[p], first, n);
            const bool sized = !(ch.fix && !ch.fixKeeps);  // else coded as doubles whatever the sizes
            pack.clear();
            const std::vector<CdfKind> slots = Slots(p);
            for (std::size_t k = 0; k < slots.size(); ++k) {
                const bool candidate = k < ch.candidates.size();
                const bool needed = coded ? (sized || slots[k] == CdfKind::Dbl) : sized && candidate;
                std::vector<std::uint8_t> bytes;
                if (needed) bytes = Compress(columns[p], slots[k], first, n, m_v9);
                if (candidate && sized) ch.bytes[k] += bytes.size();
                if (!coded) continue;
                BYTE size[4];
                decore::StoreUInt32(size, static_cast<std::uint32_t>(bytes.size()));
                pack.insert(pack.end(), size, size + 4);
                pack.insert(pack.end(), bytes.begin(), bytes.end());
            }
            if (coded) coded->Put(static_cast<int>(p), b, pack);
        }
    }

    // Block b of column p coded in kind (one of Slots(p)), from `coded`.
    std::vector<BYTE> Coded(Spill& coded, int p, int b, CdfKind kind, std::vector<BYTE>& pack) const {
        coded.Get(p, b, pack);
        const std::vector<CdfKind> slots = Slots(static_cast<std::size_t>(p));
        std::size_t at = 0;
        for (CdfKind k : slots) {
            if (at + 4 > pack.size()) break;
            const std::uint32_t size = decore::LoadUInt32(pack.data() + at);
            at += 4;
            if (size > pack.size() - at) break;
            if (k == kind) return std::vector<BYTE>(pack.data() + at, pack.data() + at + size);
            at += size;
        }
        throw Error(coded.Path() + ": the spilled blocks are short");
    }

    // The kinds column p may take: its candidates, then the double kind of
    // a fixed-point column and the column's own kind where they are not
    // among them.
    std::vector<CdfKind> Slots(std::size_t p) const {
        const Choice& ch = m_choices[p];
        std::vector<CdfKind> slots = ch.candidates;
        for (CdfKind k : {ch.fix ? CdfKind::Dbl : ch.fallback, ch.fallback})
            if (std::find(slots.begin(), slots.end(), k) == slots.end()) slots.push_back(k);
        return slots;
    }

    std::vector<CdfKind> Kinds() const {
        std::vector<CdfKind> kinds;
        for (const Choice& ch : m_choices) {
            if (ch.fix && !ch.fixKeeps) {
                kinds.push_back(CdfKind::Dbl);
                continue;
            }
            CdfKind best = ch.fallback;
            std::size_t least = std::numeric_limits<std::size_t>::max();
            for (std::size_t k = 0; k < ch.candidates.size(); ++k)
                if (ch.bytes[k] < least) {
                    least = ch.bytes[k];
                    best = ch.candidates[k];
                }
            kinds.push_back(best);
        }
        return kinds;
    }

private:
    struct Choice {
        std::vector<CdfKind> candidates;
        std::vector<std::size_t> bytes;
        CdfKind fallback = CdfKind::NL32;
        bool fix = false, fixKeeps = true;
    };
    bool m_v9;
    std::vector<Choice> m_choices;
};

// Grid value of a coordinate of a block box, truncated toward zero.
std::int32_t GridValue(double v, double origin, double scale, int block) {
    const double g = (v - origin) * scale;
    if (!(g >= -2147483648.0 && g < 2147483648.0)) throw Error("block " + std::to_string(block) + ": box outside the grid");
    return static_cast<std::int32_t>(g);
}

void WriteLogicalFields(IKVOFileWriter* kw, const std::vector<Column>& columns, int version, Written& w) {
    for (std::size_t p = 0; p < columns.size(); ++p) {
        const Column& c = columns[p];
        Ref<ICdfFormatter9x0> f(ParseFieldType(version, c.physical, c.logical));
        if (!f) throw Error("field " + c.name + ": no formatter for " + c.physical + "/" + c.logical);
        f->SetBinding(false, 0, GUID{}, 0);
        // Fixed-point columns carry their coded decimals (a re-coding of
        // the table codes at least that many), the others the declared.
        if (c.form == ValueForm::Double) f->SetDoubleSetting(c.kind == CdfKind::Fix ? c.decimals : c.declaredDecimals);
        if (c.hasNullValue)
            f->SetNullValue(static_cast<int>(static_cast<std::uint32_t>(c.nullValue)),
                            static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(c.nullValue) >> 32)));
        if (c.form == ValueForm::Shape) {
            CShapeSettings ss;
            ss.shapeType = c.shapeType;
            ss.gridSize = c.gridSize;
            ss.xShift = c.doubles[0];
            ss.yShift = c.doubles[1];
            ss.gridSizeZ = c.gridSizeZ;
            ss.zShift = c.originZ;
            ss.xmax = ss.ymax = 1073741824;
            f->SetShapeSettings(ss);
            w.extentField = static_cast<int>(p);
        }
        std::vector<BYTE> name;
        for (char16_t ch : Utf16(c.name)) name.insert(name.end(), {static_cast<BYTE>(ch & 0xFF), static_cast<BYTE>(ch >> 8)});
        name.push_back(0);  // never a null pointer, even for an empty name
        f->SetName(name.data(), static_cast<int>(name.size()) - 1);
        std::vector<BYTE> record(static_cast<std::size_t>(f->GetRecordSize()) + 1);
        CLogicalRecord r;
        f->WriteRecord(&r, record.data());
        CLogFieldDescription d{r.nameLength, r.name, r.logicalType, r.specInfoSize, r.specInfo};
        kw->addLogField(static_cast<int>(p), d);
    }
}


void WriteBoxes(IKVOFileWriter* kw, const std::vector<Bounds>& boxes, Written& w) {
    for (int b = 0; b < w.blocks; ++b) {
        const Bounds& box = boxes[static_cast<std::size_t>(b)];
        std::array<std::int32_t, 4> v{};
        if (box.valid)
            v = {GridValue(box.xmin, w.originX, w.scale, b), GridValue(box.ymin, w.originY, w.scale, b),
                 GridValue(box.xmax, w.originX, w.scale, b), GridValue(box.ymax, w.originY, w.scale, b)};
        w.boxKinds.push_back(box.valid ? 2 : 0);
        w.boxes.push_back(v);
        kw->addBlockExtentByLogIndex(w.extentField, box.valid ? 2 : 0, v.data());
    }
}

// The bounds of each block's shapes.
std::vector<Bounds> BlockBoxes(const Source& s, int blocks, int blockRows) {
    std::vector<Bounds> boxes(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b)
        for (int r = b * blockRows; r < std::min(s.rows, (b + 1) * blockRows); ++r)
            Widen(boxes[static_cast<std::size_t>(b)], s.shapes[static_cast<std::size_t>(r)]);
    return boxes;
}

// The projection beside the table: written to a temporary of the run
// (decore::RunTemporaryBeside) before the table is committed, moved into
// place after.
class StagedProjection {
public:
    StagedProjection(const Source& s, const std::string& outBase) : m_target(outBase + ".prj") {
        if (s.projection.empty()) return;
        m_tmp = decore::RunTemporaryBeside(m_target, "shptable");
        std::FILE* f = std::fopen(m_tmp.c_str(), "wb");
        if (!f) Fail(errno);
        const bool wrote = std::fwrite(s.projection.data(), 1, s.projection.size(), f) == s.projection.size();
        int cause = wrote ? 0 : errno ? errno : EIO;
        if (std::fclose(f) != 0 && !cause) cause = errno;
        if (cause) Fail(cause);
    }
    StagedProjection(const StagedProjection&) = delete;
    StagedProjection& operator=(const StagedProjection&) = delete;
    ~StagedProjection() {
        std::error_code ec;
        if (!m_tmp.empty()) fs::remove(m_tmp, ec);
    }

    // Moves the projection into place; without one a stale file goes, as it
    // would name the wrong system.
    void Place() {
        std::error_code ec;
        if (m_tmp.empty()) {
            fs::remove(m_target, ec);
            return;
        }
        if (std::rename(m_tmp.c_str(), m_target.c_str()) != 0) Fail(errno);
        m_tmp.clear();
    }

private:
    [[noreturn]] void Fail(int cause) {
        std::error_code ec;
        if (!m_tmp.empty()) fs::remove(m_tmp, ec);
        m_tmp.clear();
        throw Error(m_target + ": cannot be written: " + std::strerror(cause));
    }

    std::string m_target, m_tmp;
};


// The rows of block b: columns in the order of the table's, holding the
// block's rows from *first on.
using BlockRows = std::function<const std::vector<Column>&(int block, int* first)>;

int BlockCount(int rows, int blockRows) { return std::max(1, static_cast<int>((std::int64_t{rows} + blockRows - 1) / blockRows)); }

// Write over the table's settings (s.columns need hold no rows), its blocks'
// boxes and its rows given block by block: once to choose the codings, and
// once more to write them unless the blocks coded in every kind they may
// take are kept in `coded`.
Written WriteBlocks(const Source& s, const std::vector<Bounds>& boxes, const BlockRows& rowsOf, const std::string& outBase, int version,
                    int blockRows, const Progress& progress, Spill* coded) {
    const bool v9 = version >= 0x900;
    Written w;
    w.blockRows = std::max(1, blockRows);
    w.blocks = BlockCount(s.rows, w.blockRows);
    w.originX = s.minX;
    w.originY = s.minY;
    const double span = std::max(s.maxX - s.minX, s.maxY - s.minY);
    if (!std::isfinite(span) || !std::isfinite(s.minX) || !std::isfinite(s.minY)) throw Error(s.name + ": extent is not a number");
    w.scale = span > 0 ? 1073741824.0 / span : 1.0;
    // The spatial index's grid is the shape field's: readers that code the
    // shapes again take it from there.
    for (const Column& c : s.columns)
        if (c.form == ValueForm::Shape && c.doubles.size() >= 2 && c.gridSize > 0) {
            w.originX = c.doubles[0];
            w.originY = c.doubles[1];
            w.scale = 1.0 / c.gridSize;
        }
    const std::string path = outBase + ".kvo";
    Ref<IKVOFileWriter> kw(CreateKVOFileWriter());
    if (!kw) throw Error(path + ": out of memory");
    const std::u16string wpath = win32::FromHostPath(path);
    StagedProjection projection(s, outBase);
    try {
        errno = 0;
        if (kw->open(wpath.c_str(), false) != 0) {
            // The system's cause where a call failed with one.
            const int cause = errno;
            throw Error(path + ": Can't create output kvo file" + (cause ? std::string(": ") + std::strerror(cause) : std::string()));
        }
        kw->setVersion(version);
        kw->setCodePage(static_cast<int>(kCodePageUtf16LE));  // texts travel as UTF-16 atoms
        const int P = static_cast<int>(s.columns.size());
        kw->setPhysFieldNumber(P);
        auto block = [&](int b, int* first, int* n) -> const std::vector<Column>& {
            CheckStop();
            const std::vector<Column>& columns = rowsOf(b, first);
            *n = std::max(0, std::min(w.blockRows, s.rows - b * w.blockRows));
            return columns;
        };
        KindChooser chooser(s.columns, v9);
        if (coded) coded->Layout(P, w.blocks);
        for (int b = 0; b < w.blocks; ++b) {
            int first = 0, n = 0;
            const std::vector<Column>& columns = block(b, &first, &n);
            chooser.AddBlock(columns, first, n, coded, b);
        }
        const std::vector<CdfKind> kinds = chooser.Kinds();
        for (CdfKind k : kinds) kw->addPhysField(CPhysFieldDescriptor{CompressionKindOf(k).guid, 0});
        kw->setBlocksNumber(w.blocks);
        kw->setLogFieldNumber(P);
        kw->setExtCount(1);
        std::vector<BYTE> pack;
        for (int b = 0; b < w.blocks; ++b) {
            int first = 0, n = std::max(0, std::min(w.blockRows, s.rows - b * w.blockRows));
            const std::vector<Column>* columns = coded ? nullptr : &block(b, &first, &n);
            if (coded) CheckStop();
            for (int p = P - 1; p >= 0; --p) {
                const CdfKind kind = kinds[static_cast<std::size_t>(p)];
                const auto bytes = coded ? chooser.Coded(*coded, p, b, kind, pack) : Compress((*columns)[static_cast<std::size_t>(p)], kind, first, n, v9);
                kw->writeMiniblock(b, p, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            }
            kw->addBlock(static_cast<std::uint32_t>(n));
            if (progress) progress(static_cast<double>(b + 1) / w.blocks);
        }
        kw->setBlocksNumber(w.blocks);
        WriteLogicalFields(kw.get(), s.columns, version, w);
        kw->addExtent(w.extentField, w.originX, w.originY, w.scale);  // the shape field, else FID
        WriteBoxes(kw.get(), boxes, w);
        CheckStop();
        kw->close();
    } catch (const char* text) {
        kw->abort();
        throw Error(path + ": " + text);
    } catch (const decore::Exception& e) {
        kw->abort();
        throw Error(path + ": " + e.Message().c_str());
    } catch (...) {
        kw->abort();
        throw;
    }
    projection.Place();
    return w;
}

}  // namespace

Written Write(const Source& s, const std::string& outBase, int version, int blockRows, const Progress& progress) {
    const int rows = std::max(1, blockRows);
    const std::vector<Bounds> boxes = BlockBoxes(s, BlockCount(s.rows, rows), rows);
    return WriteBlocks(
        s, boxes,
        [&](int b, int* first) -> const std::vector<Column>& {
            *first = b * rows;
            return s.columns;
        },
        outBase, version, blockRows, progress, nullptr);
}

Written Convert(const std::string& base, const std::string& outBase, int version, int blockRows, const std::function<void(const Source&)>& loaded,
                const Progress& progress, const std::string& spillFolder) {
    const int rows = std::max(1, blockRows);
    const std::string folder = spillFolder.empty() ? fs::path(outBase).parent_path().string() : spillFolder;
    Spill spill(folder, fs::path(outBase).filename().string());
    Spill coded(folder, fs::path(outBase).filename().string() + "-coded");
    Loader loader(base, version);
    const Source s = loader.Scan(spill, rows);
    if (loaded) loaded(s);
    std::vector<Column> columns;
    return WriteBlocks(
        s, loader.BlockBoxes(),
        [&](int b, int* first) -> const std::vector<Column>& {
            *first = 0;
            loader.FillBlock(b, s.columns, columns);
            return columns;
        },
        outBase, version, blockRows, progress, &coded);
}

}  // namespace shptable
