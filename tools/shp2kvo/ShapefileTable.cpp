/*
 * Turns a shapefile set (.shp, .shx, .dbf, with .cpg and .prj when present) into a .kvo table, and
 * reads such tables back row by row. A Loader checks the headers, reads shapes and cells and
 * settles each column's settings, either with its rows in memory (Load) or with the rows spilled
 * block by block to a temporary file (Convert). WriteBlocks takes those settings, one box per
 * block and a callback that hands over a block's rows; it sizes the candidate codings over the
 * blocks first and then writes them in the cheapest one. Long loops poll one process-wide stop
 * flag and leave by exception, so destructors remove the temporaries and the writer is aborted.
 */
#include "tools/shp2kvo/ShapefileTable.h"

#include <cerrno>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <type_traits>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/fixCompr.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/io/TempFiles.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/CdfFormatter.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/KVOFileWriter.h"
#include "platform/win32/paths.h"

namespace shptable {

using namespace kvodb_utils;
namespace fs = std::filesystem;

// ---- Stop requests ----

namespace {
// Zero means no request, a positive value is the signal that asked, and -1 is a request made
// through RequestStop. It is a volatile sig_atomic_t because the signal handler writes it while
// ordinary code reads it.
volatile std::sig_atomic_t g_stop = 0;

// The first signal is merely recorded, and the work ends at the next CheckStop. A later signal of
// either kind, or a first one that follows RequestStop, finds the flag set and ends the process
// the default way.
extern "C" void OnStopSignal(int signo) {
    if (g_stop) {
        // Asked twice: the user wants out now.
        std::signal(signo, SIG_DFL);
        // The signal is blocked while its own handler runs, so this one stays pending until the
        // handler returns and then meets the default action restored above.
        std::raise(signo);
        return;
    }
    // Storing the number, not just a mark, lets StopSignal tell the caller which signal ended the
    // run.
    g_stop = signo;
}

// Long loops call this at points where an exception may leave: open handles close, temporaries are
// removed and WriteBlocks aborts its output on the way out.
void CheckStop() {
    if (g_stop) throw Interrupted();
}
}  // namespace

// A signal already recorded is kept: after SIGINT the flag stays at that number and does not
// become -1, so StopSignal still reports it.
void RequestStop() noexcept { g_stop = g_stop ? g_stop : -1; }
bool StopRequested() noexcept { return g_stop != 0; }
// The flag outlives a stopped run, so it has to be cleared before another load or write in the
// same process; otherwise the first CheckStop would throw again.
void ClearStop() noexcept { g_stop = 0; }
// A request made by RequestStop reads as 0 here although StopRequested answers true, so 0 alone
// does not mean that nobody asked.
int StopSignal() noexcept { return g_stop > 0 ? static_cast<int>(g_stop) : 0; }

// The structure starts zeroed, so no flags are set: system calls interrupted by these signals are
// not restarted on their own. The mask is empty, so the other signal can still arrive while the
// handler runs.
void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// ---- Shape types ----

std::uint32_t DecodedKindOf(std::uint32_t shapeType) {
    // A shape type for which GeometryKindOf answers 0 falls back to the point kind. Both readers
    // below pass the result to the decoder as the block's value kind.
    const std::uint32_t kind = formatters::GeometryKindOf(shapeType);
    return kind ? kind : decore::kGeometryPoint;
}

// Maps a table's shape type to the shapefile's by taking the plain type and adding an offset: a
// polygon is 5, with Z 15, with M alone 25. Z is tested first, so a shape with both Z and M also
// gets 15.
int ShapefileTypeOf(std::uint32_t shapeType) {
    int base = SHPT_NULL;
    switch (formatters::GeometryKindOf(shapeType)) {
        case decore::kGeometryPoint: base = SHPT_POINT; break;
        case decore::kGeometryMultipoint: base = SHPT_MULTIPOINT; break;
        case decore::kGeometryPolyline: base = SHPT_ARC; break;
        case decore::kGeometryPolygon: base = SHPT_POLYGON; break;
        // Multipatch has a single shapefile type, so it returns before the Z and M offsets are
        // applied.
        case decore::kGeometryMultipatch: return SHPT_MULTIPATCH;
        default: return SHPT_NULL;
    }
    // Z types carry M as well; M alone is the 20s.
    if (formatters::ShapeTypeHasZ(shapeType)) return base + 10;
    return formatters::ShapeTypeHasM(shapeType) ? base + 20 : base;
}

// ---- Column helpers ----

Column MakeColumn(const char* name, const char* physical, const char* logical, CdfKind kind, ValueForm form) {
    // Sets the settings and leaves the rows empty. The column starts as 32 bits wide whatever the
    // kind, so a caller that picks a 64-bit form has to set wide afterwards.
    Column c;
    c.name = name;
    c.physical = physical;
    c.logical = logical;
    c.kind = kind;
    c.wide = false;
    c.form = form;
    return c;
}

// A kind counts as available when this build can both code and decode it, so that a table is not
// written in a coding that could not be read back here. A kind with a v2Message is refused for
// tables before 0x900.
bool KindAvailable(CdfKind kind, bool v9) {
    const CompressionKindInfo& info = CompressionKindOf(kind);
    if (!info.create || (!v9 && info.v2Message)) return false;
    return CreateColumnDecoder(kind, info.wide) != nullptr;
}

// Counts the rows whose value differs from the row before. Loader keeps the same count while it
// reads and goes straight to IntegerKindOf.
CdfKind IntegerKind(const std::vector<std::int64_t>& v, bool wide) {
    std::size_t changes = 0;
    for (std::size_t i = 1; i < v.size(); ++i) changes += v[i] != v[i - 1];
    return IntegerKindOf(changes, v.size(), wide);
}

// Run-length coding is picked when fewer than half of the rows start a new value. With 10 rows, 4
// changes give 8 < 10 and runs are used; 5 changes give 10 < 10, which is false. A single row is
// not treated as a run.
CdfKind IntegerKindOf(std::size_t changes, std::size_t count, bool wide) {
    const bool runs = count > 1 && changes * 2 < count;
    if (wide) return runs ? CdfKind::RleNL64 : CdfKind::NL64;
    return runs ? CdfKind::RleNL32 : CdfKind::NL32;
}

// Days from 1970-01-01 in the Gregorian calendar, negative before it. Years are counted from
// March, so that a leap day falls at the end of its year. For 1970-01-01 the year becomes 1969,
// era 4, year of era 369, day of year 306, day of era 135080, and 4 * 146097 + 135080 - 719468 is
// 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted first to get the
    // floor: year -1 gives -400 / 400 = -1, not 0. The year of the era then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for March,
    // 31 for April, 61 for May. The subtraction of 3 happens in unsigned arithmetic and comes out
    // right because m is above 2 there.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// ---- Code pages ----

namespace {

// The character goes through unsigned char first, because toupper is undefined for the negative
// values a plain char can hold.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A text of nothing but white space comes back empty, as both ends meet.
std::string Trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// An empty text is not a number here, which matters to callers that pass the text on to a
// conversion that would throw on it.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Zero stands for "no code page" throughout this code, and ids that CodePageIsKnown refuses are
// turned into it, so callers have one case to test.
std::uint32_t Known(std::uint32_t id) { return id && CodePageIsKnown(id) ? id : 0; }

}  // namespace

// Tries the spellings in turn: the Unicode names, a vendor prefix with a number, the ISO 8859
// forms, a bare number, a few common names, and last the engine's own name table. "ANSI 1252"
// gives 1252 and "iso-8859-2" gives 28592. The answer is 0 when nothing matches or the page found
// is not known.
std::uint32_t CodePageOfCpg(const std::string& text) {
    std::string t = Upper(Trimmed(text));
    if (t.empty() || t.size() > 40) return 0;
    // The Unicode pages are answered directly, without asking CodePageIsKnown.
    if (t == "UTF-8" || t == "UTF8" || t == "65001") return kCodePageUtf8;
    if (t == "UTF-16" || t == "UTF-16LE" || t == "1200") return kCodePageUtf16LE;
    // A prefix counts only when everything after it is digits. "CP_1252" therefore does not match
    // under "CP", since "_1252" is left, and the order of the list does not matter.
    for (const char* prefix : {"CP_", "CP", "WINDOWS-", "WINDOWS", "ANSI ", "ANSI_", "IBM", "OEM "})
        if (t.compare(0, std::strlen(prefix), prefix) == 0 && AllDigits(t.substr(std::strlen(prefix))))
            return Known(static_cast<std::uint32_t>(std::stoul(t.substr(std::strlen(prefix)))));
    for (const char* prefix : {"ISO-8859-", "ISO8859-", "ISO8859_", "ISO_8859-", "8859-", "8859_"})
        if (t.compare(0, std::strlen(prefix), prefix) == 0 && AllDigits(t.substr(std::strlen(prefix)))) {
            const unsigned long part = std::stoul(t.substr(std::strlen(prefix)));
            // Part numbers map onto the ids from 28591 on, so part 1 is 28591 and part 15 is
            // 28605. Part 0 or 16 and above is answered with 0 here and does not reach the later
            // steps.
            return part >= 1 && part <= 15 ? Known(static_cast<std::uint32_t>(28590 + part)) : 0;
        }
    // "88591" is 8859 and part 1 run together and gives 28591. This has to come before the
    // bare-number step, which would look up 88591 as an id.
    if (t.size() == 5 && t.compare(0, 4, "8859") == 0 && AllDigits(t)) return Known(28590u + static_cast<std::uint32_t>(t[4] - '0'));
    // The limit of five digits keeps the conversion well inside the range of unsigned long.
    if (AllDigits(t) && t.size() <= 5) return Known(static_cast<std::uint32_t>(std::stoul(t)));
    if (t == "SHIFT_JIS" || t == "SJIS") return Known(932);
    if (t == "GBK" || t == "GB2312") return Known(936);
    if (t == "BIG5") return Known(950);
    if (t == "EUC-KR") return Known(949);
    if (t == "KOI8-R") return Known(20866);
    if (t == "KOI8-U") return Known(21866);
    if (t == "LATIN1") return Known(28591);
    // The name table gets the trimmed text in its original case, not the upper-case copy used
    // above.
    return Known(CodePageIdOfName(Trimmed(text).c_str()));
}

// Zero comes back both for an id that is not in the list and for one whose code page is not known.
// ReadCodePage reports the two with the same warning.
std::uint32_t CodePageOfLanguageDriver(unsigned ldid) {
    // dBASE language-driver ids and the code pages they name.
    static constexpr std::pair<unsigned, std::uint32_t> kDrivers[] = {
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},  {0x0D, 437},
        {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},  {0x15, 437},
        {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},  {0x1B, 437},  {0x1C, 863},  {0x1D, 850},
        {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},  {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},
        {0x4D, 936},  {0x4E, 949},  {0x4F, 950},  {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},
        {0x65, 866},  {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x6C, 863},  {0x78, 950},  {0x79, 949},
        {0x7A, 936},  {0x7B, 932},  {0x7C, 874},  {0x86, 737},  {0x87, 852},  {0x88, 857},  {0xC8, 1250}, {0xC9, 1251},
        {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
    };
    for (const auto& [id, page] : kDrivers)
        if (id == ldid) return Known(page);
    return 0;
}

// ---- Loading ----

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file of the folder whose name is `name` without regard to case; the
// exact name wins. Empty when there is none.
std::string FindCaseless(const std::string& path) {
    // The error code is passed to the file system calls so that a missing or unreadable folder
    // ends in an empty answer, not in an exception.
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const fs::path p(path);
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string want = Lower(p.filename().string());
    std::string found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // When several names differ by case alone, the smallest in byte order wins, so the result
        // does not depend on the order the folder is listed in: for "a.shp", "A.SHP" is taken
        // before "A.shp".
        if (Lower(name) == want && (found.empty() || name < fs::path(found).filename().string()))
            found = (p.parent_path() / name).string();
    }
    return found;
}

// shapelib's file hook: companions (.shp .shx .dbf) in any case.
SAFile OpenCaseless(const char* filename, const char* access) {
    // When no spelling matches, the name is passed to fopen as it came, so the outcome is that of
    // an ordinary open.
    const std::string real = FindCaseless(filename);
    return reinterpret_cast<SAFile>(std::fopen(real.empty() ? filename : real.c_str(), access));
}

// The open hook alone is replaced. Reading, seeking and closing stay with shapelib's default
// hooks, which work on a stdio stream, so OpenCaseless has to return a FILE pointer.
SAHooks Hooks() {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = OpenCaseless;
    return h;
}

// A file that cannot be measured counts as 0 bytes and so fails the minimum sizes tested by the
// header checks.
std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// Reads at most limit bytes and cuts the string to what arrived. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadText(const std::string& path, std::size_t limit) {
    std::ifstream f(path, std::ios::binary);
    std::string s(limit, '\0');
    f.read(s.data(), static_cast<std::streamsize>(limit));
    s.resize(static_cast<std::size_t>(f.gcount()));
    return s;
}

// Little-endian, as in a dBASE header. The top byte is made unsigned before the shift, because
// shifting a value of 0x80 or more by 24 would overflow an int.
std::uint32_t LoadU32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint32_t LoadU16(const unsigned char* p) { return p[0] | p[1] << 8; }

// Closes whichever of the two files were opened, also when Loader::Open throws between them. It
// must not be copied, since both copies would close the same handles.
struct Handles {
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    ~Handles() {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
    }
};

// The dBASE text of a field as wide text in the table's code page.
std::u16string DbfText(const char* text, std::uint32_t codePage) {
    // Trailing blanks are the padding of a fixed-width field and are dropped; leading blanks
    // belong to the value and stay. A cell of blanks alone becomes an empty text, and whether it
    // is null is decided by its flag elsewhere.
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = std::strlen(text);
    while (n > 0 && p[n - 1] == ' ') --n;
    if (n == 0) return out;
    std::vector<WCHAR> wide(n + 2);
    const int got = CodePageToWide(p, codePage, wide.data(), static_cast<int>(n), static_cast<int>(wide.size()));
    // The count that comes back is in bytes and includes the closing zero, so "ab" answers 6 and 6
    // / 2 - 1 leaves 2 characters. A count below 2 leaves the text empty.
    if (got >= 2) out.assign(wide.data(), static_cast<std::size_t>(got / 2 - 1));
    return out;
}

// Visits shapes in row order until `keep` answers false; false then.
using ShapeScan = std::function<bool(const std::function<bool(const decore::shp_t&)>& keep)>;

// Whether every vertex of the shapes reads back as the same double on the
// grid of this cell and these origins: the compressor's grid value
// (Quantize32) times the cell plus the origin, as the shape formatter
// computes it, within 2^30 cells of the origin; a negative zero never does.
bool GridKeepsVertices(const ShapeScan& scan, double cell, double ox, double oy) {
    // This is 2^30, the number of cells that the grid search and the default grid in LoadShapes
    // also work with.
    constexpr double kCells = 1073741824.0;
    const double scale = 1.0 / cell;
    return scan([&](const decore::shp_t& sh) {
        for (int k = 0; k < sh.GetPointCount(); ++k)
            for (int axis = 0; axis < 2; ++axis) {
                const double v = decore::LoadDouble(sh.GetPoint(k) + 8 * axis), o = axis ? oy : ox;
                // Written as a negated "less than" so that a value that is not a number is refused
                // as well. The limit also keeps the grid value within 32 bits before Quantize32 is
                // called.
                if (!(std::fabs((v - o) * scale) < kCells)) return false;
                // With a cell of 0.5 and origin 0, the value 12.5 becomes 25 and reads back as
                // 12.5. The value 12.3 can only come back as a multiple of 0.5, so that cell is
                // refused.
                const std::int32_t g = Quantize32(v, scale, o);
                const double back = static_cast<double>(g) * cell + o;
                if (back != v || std::signbit(back) != std::signbit(v)) return false;  // -0 reads back as 0
            }
        return true;
    });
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
    // Goes from coarse to fine, so the first cell that passes is the coarsest. A scan ends at the
    // first vertex that fails, which keeps the many refused cells cheap.
    for (int k = 40; k >= -80; --k) {
        const double g = std::ldexp(1.0, k);
        // Every finer cell would need still more steps, so the search ends here. For a span of
        // 1000 the last cell tried is 2^-20, which takes 1048576000 steps; 2^-21 would take twice
        // that.
        if (span / g > 1073741824.0) break;
        // The corner is moved down to a multiple of the cell: 10.25 on a cell of 4 becomes
        // floor(2.5625) * 4 = 8.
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
    }
    // The results are written on success only, so on false the caller's default cell and origin
    // stay in force.
    return false;
}

// The union of box and o (o ignored when not valid).
void Widen(Bounds& box, const Bounds& o) {
    // An invalid box belongs to a null shape and must not affect the union.
    if (!o.valid) return;
    // The first valid box is taken over whole, its valid flag included. Without this the corners
    // of an unset box would enter the minimum and maximum.
    if (!box.valid) box = o;
    box.xmin = std::min(box.xmin, o.xmin);
    box.ymin = std::min(box.ymin, o.ymin);
    box.xmax = std::max(box.xmax, o.xmax);
    box.ymax = std::max(box.ymax, o.ymax);
}

// An integer text parsed exactly: false when it is none; *beyond when it
// needs more than 64 bits (then *v is 0).
bool ParseInteger(const std::string& s, std::int64_t* v, bool* beyond) {
    *v = 0;
    // from_chars does not accept a plus sign, so one is stepped over. A lone "+" is left in place
    // and then fails as no number.
    const char* begin = s.data() + (s.size() > 1 && s[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, s.data() + s.size(), *v);
    *beyond = res.ec == std::errc::result_out_of_range;
    // The whole text has to be used up, so "12a" fails at the letter. For a number out of range
    // from_chars still moves past the digits and leaves the value alone, which is why such a text
    // counts as an integer with *v at 0. An empty text is refused.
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
            // Saved at once, because the string work that follows may change errno.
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
        // The number of groups is also the step that Index uses, so it must not change while
        // chunks are in use. A chunk that was laid out but not Put reads back as empty.
        m_groups = groups;
        m_chunks.assign(static_cast<std::size_t>(groups) * static_cast<std::size_t>(blocks), Chunk{});
    }

    void Put(int group, int block, const std::vector<BYTE>& bytes) {
        if (m_reading) {
            // Reads and writes of one stream are parted by a seek.
            if (std::fseek(m_file, 0, SEEK_END) != 0) Fail("cannot be written", errno);
            m_reading = false;
        }
        // The chunk's place is noted from m_end, which follows the length of the file, so no
        // position has to be asked for. Putting the same group and block again makes the newer
        // bytes the ones that Get finds.
        Chunk& c = m_chunks[Index(group, block)];
        c.offset = m_end;
        c.size = bytes.size();
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail("cannot be written", errno);
        m_end += bytes.size();
    }

    // The chunk of group and block into out (resized to it).
    void Get(int group, int block, std::vector<BYTE>& out) {
        if (!m_reading) {
            // The stream must be flushed between writing and reading. Failed writes that were
            // still buffered show up here, hence the message about writing.
            if (std::fflush(m_file) != 0) Fail("cannot be written", errno);
            m_reading = true;
        }
        const Chunk& c = m_chunks[Index(group, block)];
        out.resize(c.size);
        // Returns before the read, as an empty vector may have no memory to read into.
        if (c.size == 0) return;
        if (std::fseek(m_file, static_cast<long>(c.offset), SEEK_SET) != 0) Fail("cannot be read", errno);
        // A short read without a stream error means the file ended early and leaves no cause in
        // errno, so EIO is reported for it.
        if (std::fread(out.data(), 1, c.size, m_file) != c.size) Fail("cannot be read", std::ferror(m_file) ? errno : EIO);
    }

private:
    struct Chunk {
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };
    // Blocks follow one another and the groups of a block lie together: with 5 groups, group 1 of
    // block 2 is entry 2 * 5 + 1 = 11.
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
    // Tells which way the stream was last used, so that Put and Get know when a seek or a flush
    // has to come in between.
    bool m_reading = false;
};

// Reads one shapefile set and serves one call of Run or of Scan. After Scan the spill has to
// outlive the loader's use, since FillBlock reads the rows from it, and the settings handed to
// FillBlock have to be those Scan returned, in the same order.
class Loader {
public:
    // The base may be given with or without one of the three extensions, in any case: "roads.SHP"
    // and "roads" both lead to "roads". Another ending is kept as part of the name. Versions from
    // 0x900 on take the V9 forms throughout.
    Loader(const std::string& base, int version) : m_v9(version >= 0x900) {
        std::string b = base;
        const std::string ext = b.size() > 4 ? Lower(b.substr(b.size() - 4)) : "";
        if (ext == ".shp" || ext == ".shx" || ext == ".dbf") b.resize(b.size() - 4);
        m_base = b;
        m_s.name = fs::path(b).filename().string();
    }

    // The whole table in memory.
    Source Run() {
        // Open already adds the SHAPE and FID columns, so they precede the dBASE fields in the
        // table.
        Open();
        ReadCells();
        for (int f = 0; f < DBFGetFieldCount(m_h.dbf); ++f) {
            LoadField(f);
            // The raw texts of a field are dropped once its column is built, so that texts and
            // columns are not both held in full until the end.
            m_cells[static_cast<std::size_t>(f)] = {};
        }
        // The source is moved out, which leaves this loader used up.
        return std::move(m_s);
    }

    // The table's settings (columns without rows) and the bounds of each
    // block's shapes, the rows spilled block by block; FillBlock gives them
    // back. Faults are those Run raises, in the same order.
    Source Scan(Spill& spill, int blockRows) {
        // The spill must be set before Open, because Open and LoadShapes look at it to decide
        // between keeping the rows and spilling them.
        m_spill = &spill;
        m_blockRows = blockRows;
        Open();
        ScanFields();
        // A copy is returned, since FillBlock still needs the row count and the code page of the
        // loader's own source.
        return m_s;
    }

    const std::vector<Bounds>& BlockBoxes() const { return m_boxes; }

    // The rows of block b (the first of them row b x blockRows) of every
    // column of the scanned source, in the source's order.
    void FillBlock(int b, const std::vector<Column>& settings, std::vector<Column>& out) {
        const int first = b * m_blockRows;
        // The last block may be short: 10 rows in blocks of 4 leave 2 rows for block 2. A table
        // without rows gives 0.
        const int n = std::max(0, std::min(m_blockRows, m_s.rows - first));
        out.resize(settings.size());
        for (std::size_t p = 0; p < settings.size(); ++p) {
            Column& c = out[p];
            // The settings hold no rows, so this assignment also clears what the previous block
            // left in the reused column.
            c = settings[p];
            // m_sources runs parallel to the columns that were kept. A field left out for want of
            // a coding therefore does not shift the ones after it.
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
                    // Compared with what remains, not by adding to the position, so that a large
                    // size cannot wrap around.
                    if (size > chunk.size() - at) throw Error(m_spill->Path() + ": the spilled rows are short");
                    if (size) c.shapes[static_cast<std::size_t>(i)].SetBytes(chunk.data() + at, size);
                    c.nulls[static_cast<std::size_t>(i)] = size == 0 ? 1 : 0;
                    at += size;
                }
            } else if (source == kFidSource) {
                // FID is the row number in the whole table, counted from 0: the third block of 4
                // rows starts at 8.
                for (int i = 0; i < n; ++i) c.values.push_back(first + i);
                c.nulls.assign(static_cast<std::size_t>(n), 0);
            } else {
                const std::vector<BYTE>& chunk = Chunk(1 + source, b);
                if (chunk.size() < static_cast<std::size_t>(n)) throw Error(m_spill->Path() + ": the spilled rows are short");
                // The n null flags come first, one byte per row, and the texts start right behind
                // them.
                const char* text = reinterpret_cast<const char*>(chunk.data()) + n;
                const char* end = reinterpret_cast<const char*>(chunk.data()) + chunk.size();
                for (int i = 0; i < n; ++i) {
                    const char* stop = static_cast<const char*>(std::memchr(text, 0, static_cast<std::size_t>(end - text)));
                    if (!stop) throw Error(m_spill->Path() + ": the spilled rows are short");
                    // The row passed is counted from the block's start. Fill uses it just for the
                    // message about a bad date, and Scan has already been through the dates of the
                    // table.
                    Fill(m_fields[static_cast<std::size_t>(source)], c, i, text, chunk[static_cast<std::size_t>(i)] != 0);
                    text = stop + 1;
                }
            }
        }
    }

private:
    // Negative, so that they cannot be mistaken for a dBASE field index, which starts at 0.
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
        // The previous row's value, against which CountInteger tells whether a new run begins.
        std::int64_t last = 0;
        std::set<std::int64_t> low32, low64;  // values near the lowest of each width (V2)
        // Doubles: whether every value is exact with d decimals
        bool fixOffered = false, anyValue = false;
        // Indexed by the number of decimals. Describe sets the entries to true, and a value that
        // does not survive with that many decimals turns its entry off for good.
        std::array<bool, 16> exact{};
        std::array<double, 16> scales{};  // 10^d
    };

    // The chunk of group and block, read once while it is the last asked for.
    const std::vector<BYTE>& Chunk(int group, int block) {
        // The reference stays good until another chunk is asked for. Keeping the last one matters
        // for shapes, since the grid search reads a table of one block again and again.
        if (group != m_chunkGroup || block != m_chunkBlock) {
            // The cache is marked empty before the read, so that a failing Get does not leave half
            // a chunk that later passes for a whole one.
            m_chunkGroup = -1;
            m_spill->Get(group, block, m_chunk);
            m_chunkGroup = group;
            m_chunkBlock = block;
        }
        return m_chunk;
    }

    void Open() {
        m_shpPath = Companion(".shp", true);
        m_shxPath = Companion(".shx", true);
        m_dbfPath = Companion(".dbf", true);
        // Both header checks run before shapelib opens the files, so record counts that do not fit
        // the file sizes are reported by name and cause before rows are read on their strength.
        CheckDbfHeader();
        CheckShx();
        SAHooks hooks = Hooks();
        m_h.shp = SHPOpenLL(m_base.c_str(), "rb", &hooks);
        if (!m_h.shp) Fail(m_shpPath, "cannot be opened as a shapefile");
        m_h.dbf = DBFOpenLL(m_base.c_str(), "rb", &hooks);
        if (!m_h.dbf) Fail(m_dbfPath, "cannot be opened as a dBASE table");
        int entities = 0, type = 0;
        double mn[4], mx[4];
        SHPGetInfo(m_h.shp, &entities, &type, mn, mx);
        if (entities != m_shxRecords) Fail(m_shpPath, "the index holds " + std::to_string(m_shxRecords) + " records, the header " + std::to_string(entities));
        if (DBFGetRecordCount(m_h.dbf) != m_dbfRecords) Fail(m_dbfPath, "record count differs from its header");
        if (m_dbfRecords != entities)
            Fail(m_dbfPath, "has " + std::to_string(m_dbfRecords) + " records beside " + std::to_string(entities) + " shapes in " +
                                fs::path(m_shpPath).filename().string());
        if (type == SHPT_MULTIPATCH) Fail(m_shpPath, "multipatch shapes are not supported");
        // Set before the steps below, which size their arrays, count their blocks and loop by it.
        m_s.rows = entities;
        // Group 0 holds the shapes and group 1 + f the dBASE field f. The block count is rounded
        // up and is at least 1: 10 rows in blocks of 4 give (10 + 3) / 4 = 3. The sum is made in
        // 64 bits, as it can pass the range of int.
        if (m_spill)
            m_spill->Layout(1 + DBFGetFieldCount(m_h.dbf),
                            static_cast<int>(std::max<std::int64_t>(1, (std::int64_t{entities} + m_blockRows - 1) / m_blockRows)));
        ReadCodePage();
        ReadProjection();
        LoadShapes(type);
        LoadFid();
    }

    [[noreturn]] void Fail(const std::string& file, const std::string& cause) const {
        throw Error(file + ": " + cause);
    }
    // Record numbers in messages count from 0, as the loops and shapelib do.
    [[noreturn]] void FailRecord(const std::string& file, int record, const std::string& cause) const {
        throw Error(file + ": record " + std::to_string(record) + ": " + cause);
    }

    // An optional file that is absent gives an empty path, while a required one ends the load.
    std::string Companion(const char* ext, bool required) const {
        const std::string path = FindCaseless(m_base + ext);
        if (path.empty() && required) Fail(m_base + ext, "No such file or directory");
        return path;
    }

    // Record count and length against the file size before anything is read.
    void CheckDbfHeader() {
        const std::string head = ReadText(m_dbfPath, 32);
        if (head.size() < 32) Fail(m_dbfPath, "shorter than a dBASE header");
        const auto* h = reinterpret_cast<const unsigned char*>(head.data());
        // The header keeps the record count in bytes 4 to 7, the header length in 8 and 9, the
        // record length in 10 and 11, and the language driver in byte 29.
        const std::uint64_t records = LoadU32(h + 4), headerLength = LoadU16(h + 8), recordLength = LoadU16(h + 10);
        m_ldid = h[29];
        const std::uint64_t size = SizeOf(m_dbfPath);
        // The smallest header is 32 bytes and one terminator. The upper bound also keeps the
        // subtraction below from wrapping around.
        if (headerLength < 33 || headerLength > size) Fail(m_dbfPath, "bad header length " + std::to_string(headerLength));
        if (recordLength == 0) Fail(m_dbfPath, "bad record length 0");
        // A file of 1065 bytes with a header of 65 and records of 100 has room for 10 records; a
        // header that claims 11 is refused.
        const std::uint64_t room = (size - headerLength) / recordLength;
        if (records > room)
            Fail(m_dbfPath, "header claims " + std::to_string(records) + " records, the file holds " + std::to_string(room) + " (truncated?)");
        if (records > 0x7FFFFFFF) Fail(m_dbfPath, "too many records");
        m_dbfRecords = static_cast<int>(records);
    }

    void CheckShx() {
        const std::uint64_t size = SizeOf(m_shxPath);
        if (size < 100) Fail(m_shxPath, "shorter than a shape index header");
        // Past its header of 100 bytes the index is made of entries of 8 bytes, so a remainder
        // points to a file cut short.
        if ((size - 100) % 8 != 0) Fail(m_shxPath, "size is not a whole number of records (truncated?)");
        m_shxRecords = static_cast<int>(std::min<std::uint64_t>((size - 100) / 8, 0x7FFFFFFF));
        // Every record of the index must lie inside the .shp.
        const std::uint64_t shpSize = SizeOf(m_shpPath);
        if (shpSize < 100) Fail(m_shpPath, "shorter than a shapefile header");
        std::ifstream f(m_shxPath, std::ios::binary);
        f.seekg(100);
        unsigned char rec[8];
        for (int i = 0; i < m_shxRecords; ++i) {
            if (!f.read(reinterpret_cast<char*>(rec), 8)) Fail(m_shxPath, "short read");
            // Index entries are big-endian and count 16-bit words, hence the factor 2: the bytes
            // 00 00 00 32 are 50 words, which is byte 100, right after the .shp header. The sums
            // are 64 bits wide, so they cannot overflow.
            const std::uint64_t offset = 2ull * (static_cast<std::uint64_t>(rec[0]) << 24 | rec[1] << 16 | rec[2] << 8 | rec[3]);
            const std::uint64_t length = 2ull * (static_cast<std::uint64_t>(rec[4]) << 24 | rec[5] << 16 | rec[6] << 8 | rec[7]);
            // The length leaves out the record's own 8-byte header, so that is added before
            // comparing with the end of the file.
            if (offset < 100 || offset + 8 + length > shpSize)
                FailRecord(m_shpPath, i, "lies past the end of the file (truncated?)");
        }
    }

    void ReadCodePage() {
        const std::string cpg = Companion(".cpg", false);
        // A .cpg file decides over the language driver. When its text is not understood the driver
        // is not consulted either; a warning is kept and the default code page stays.
        if (!cpg.empty()) {
            const std::string text = Trimmed(ReadText(cpg, 64));
            if (const std::uint32_t id = CodePageOfCpg(text)) {
                m_s.codePage = id;
                return;
            }
            m_s.warnings.push_back(cpg + ": unknown code page \"" + text + "\"; texts read as windows-1252");
            return;
        }
        // A driver id of 0 names no code page, so the default stays without a warning.
        if (m_ldid == 0) return;
        if (const std::uint32_t id = CodePageOfLanguageDriver(m_ldid)) {
            m_s.codePage = id;
            return;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", m_ldid);
        m_s.warnings.push_back(m_dbfPath + ": unknown language driver " + hex + "; texts read as windows-1252");
    }

    void ReadProjection() {
        const std::string prj = Companion(".prj", false);
        if (prj.empty()) return;
        // Tested before reading, because ReadText would cut a longer text off without a word.
        if (SizeOf(prj) > (1u << 20)) Fail(prj, "larger than a projection text");
        m_s.projection = ReadText(prj, 1u << 20);
    }

    // Whether a record of a Z file holds measures: the M section is optional
    // there, and a file without one has none to keep.
    bool ZFileHasMeasures() {
        struct Deleter {
            void operator()(SHPObject* o) const { SHPDestroyObject(o); }
        };
        // Stops at the first record with measures, but reads all the shapes when there are none.
        // Records that cannot be read are passed over here, and LoadShapes reports them in its own
        // loop.
        for (int i = 0; i < m_s.rows; ++i) {
            std::unique_ptr<SHPObject, Deleter> o(SHPReadObject(m_h.shp, i));
            if (o && o->bMeasureIsUsed) return true;
        }
        return false;
    }

    void LoadShapes(int type) {
        const bool isPoint = type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM;
        // Files of single points take the point coding; lines, polygons and multipoints share the
        // line coding.
        Column shape = MakeColumn("SHAPE", "SHAPE", "SHAPE", isPoint ? CdfKind::Point : CdfKind::Line, ValueForm::Shape);
        // Z and M are kept for V9 tables only. For older versions the shapes are reduced to x and
        // y.
        const bool hasZ = m_v9 && (type == SHPT_POINTZ || type == SHPT_ARCZ || type == SHPT_POLYGONZ || type == SHPT_MULTIPOINTZ);
        const bool hasM = m_v9 && ((hasZ && ZFileHasMeasures()) || type == SHPT_POINTM || type == SHPT_ARCM || type == SHPT_POLYGONM ||
                                   type == SHPT_MULTIPOINTM);
        // The last digit is the plain type: 5, 15 and 25 are all polygons. A type that ends in
        // none of 1, 3 or 5 is handled as multipoint, which includes a file of null shapes.
        const int base2d = type % 10 == 1 ? 1 : type % 10 == 3 ? 3 : type % 10 == 5 ? 5 : 8;
        // Basic type words {plain, M, Z, Z and M} of each kind (engine/core/geometry/shp.h).
        constexpr int kTypes[][4] = {{1, 21, 9, 11}, {3, 23, 10, 13}, {5, 25, 19, 15}, {8, 28, 20, 18}};
        const int* words = kTypes[base2d == 1 ? 0 : base2d == 3 ? 1 : base2d == 5 ? 2 : 3];
        // Z adds 2 and M adds 1 to the index, so a polygon with both takes the fourth word of its
        // row, 15, and one with Z alone takes the third, 19.
        shape.shapeType = static_cast<std::uint32_t>(words[(hasZ ? 2 : 0) + (hasM ? 1 : 0)]);
        const auto rows = static_cast<std::size_t>(m_s.rows);
        if (!m_spill) {
            m_s.shapes.assign(rows, Bounds{});
            shape.shapes.resize(rows);
            shape.nulls.assign(rows, 1);
        }
        struct Deleter {
            void operator()(SHPObject* o) const { SHPDestroyObject(o); }
        };
        // Spilled: the shapes of the block being read, its box.
        std::vector<BYTE> chunk;
        Bounds box;
        // Takes each row's shape in turn, null ones included, and either stores it or adds it to
        // the chunk of the current block. Rows have to come in order, since the chunk is just
        // appended to.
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
            // A chunk is complete at the end of a block or of the table: 10 rows in blocks of 4
            // are put after rows 3, 7 and 9.
            if ((i + 1) % m_blockRows == 0 || i + 1 == m_s.rows) {
                m_spill->Put(0, i / m_blockRows, chunk);
                // The box is kept even when the block has no shape with points, so that the boxes
                // stay aligned with the block numbers.
                m_boxes.push_back(box);
                chunk.clear();
                box = Bounds{};
            }
        };
        bool any = false;
        double zmin = 0, zmax = 0;
        for (int i = 0; i < m_s.rows; ++i) {
            if (i % 256 == 0) CheckStop();
            std::unique_ptr<SHPObject, Deleter> o(SHPReadObject(m_h.shp, i));
            if (!o) FailRecord(m_shpPath, i, "cannot be read (short or damaged record)");
            // Null records may appear in a file of any type; other types may not be mixed.
            if (o->nSHPType != SHPT_NULL && o->nSHPType != type)
                FailRecord(m_shpPath, i, "shape type " + std::to_string(o->nSHPType) + " in a file of type " + std::to_string(type));
            // A shape without points becomes a null row with an invalid box, and so does not touch
            // the extent.
            if (o->nSHPType == SHPT_NULL || o->nVertices <= 0) {
                keep(i, decore::shp_t(), Bounds{});
                continue;
            }
            // The box starts as the first vertex, so no artificial starting value can widen it.
            Bounds b{true, o->padfX[0], o->padfY[0], o->padfX[0], o->padfY[0]};
            for (int k = 0; k < o->nVertices; ++k) {
                const double x = o->padfX[k], y = o->padfY[k], z = o->padfZ ? o->padfZ[k] : 0.0;
                // The extent and the grid are computed from x and y, so those have to be finite. Z
                // is looked at only when it will be kept.
                if (std::isnan(x) || std::isnan(y) || (hasZ && std::isnan(z)) || !std::isfinite(x) || !std::isfinite(y))
                    FailRecord(m_shpPath, i, "point " + std::to_string(k) + " is not a number");
                b.xmin = std::min(b.xmin, x);
                b.ymin = std::min(b.ymin, y);
                b.xmax = std::max(b.xmax, x);
                b.ymax = std::max(b.ymax, y);
                if (hasZ) {
                    // The first vertex of the first shape with points starts the range. The flag
                    // turns true after that shape's loop, so the vertex number is needed to tell
                    // its later vertices apart.
                    zmin = any || k ? std::min(zmin, z) : z;
                    zmax = any || k ? std::max(zmax, z) : z;
                }
            }
            // Parts must start inside the vertices and must not go backward, because the starts
            // are copied into the shape below as they are.
            for (int k = 0; k < o->nParts; ++k)
                if (o->panPartStart[k] < 0 || o->panPartStart[k] >= o->nVertices || (k && o->panPartStart[k] < o->panPartStart[k - 1]))
                    FailRecord(m_shpPath, i, "part " + std::to_string(k) + " starts outside its points");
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
            decore::shp_t sh;
            // Points and multipoints have no part list. A line or polygon whose record names no
            // parts gets one that starts at vertex 0.
            const int parts = isPoint || base2d == 8 ? 0 : std::max(1, o->nParts);
            sh.Create(shape.shapeType, o->nVertices, parts, 0);
            if (parts) {
                BYTE* ps = sh.GetParts();
                for (int k = 0; k < parts; ++k) decore::StoreInt32(ps + 4 * k, o->nParts ? o->panPartStart[k] : 0);
            }
            sh.SetPoints(o->padfX, o->padfY);
            if (hasZ) sh.SetZs(o->padfZ);
            if (hasM) sh.SetMs(o->padfM);
            // The extent follows from the coordinates just set, so it has to come after them.
            sh.RecomputeExtent();
            keep(i, std::move(sh), b);
        }
        // Without rows the loop puts nothing, yet the table still has one block, so block 0 gets
        // an empty chunk and an invalid box.
        if (m_spill && m_s.rows == 0) {
            m_spill->Put(0, 0, chunk);
            m_boxes.push_back(box);
        }
        // The grid: the coarsest on which every vertex reads back exactly,
        // else 2^30 cells over the shapes' own extent.
        const double span = std::max(m_s.maxX - m_s.minX, m_s.maxY - m_s.minY);
        // The default cell, used when no exact one is found: the larger side of the extent in 2^30
        // steps. A table whose shapes share one position has no span and takes a cell of 1.
        shape.gridSize = span > 0 ? span / 1073741824.0 : 1.0;
        shape.doubles = {m_s.minX, m_s.minY};  // grid origin
        const ShapeScan inMemory = [&](const std::function<bool(const decore::shp_t&)>& keepOn) {
            for (const decore::shp_t& sh : shape.shapes)
                if (!keepOn(sh)) return false;
            return true;
        };
        // Goes through the shapes as the in-memory scan does, but from the spilled chunks, one
        // block at a time. The chunks of group 0 are complete by now, which the cache behind Chunk
        // relies on.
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
        // Skipped when no shape has points, as there are no vertices to test. The answer is not
        // looked at, because on false the default cell and origin set above remain.
        if (any) ExactGrid(m_spill ? spilled : inMemory, m_s.minX, m_s.minY, span, &shape.gridSize, &shape.doubles[0], &shape.doubles[1]);
        shape.originZ = zmin;
        // Z gets its own grid over its range, with a cell of 1 when the values do not differ.
        shape.gridSizeZ = zmax > zmin ? (zmax - zmin) / 1073741824.0 : 1.0;
        if (KindAvailable(shape.kind, m_v9)) {
            // The column and its source are pushed together, which keeps both lists in step for
            // FillBlock.
            m_s.columns.push_back(std::move(shape));
            m_sources.push_back(kShapeSource);
        } else {
            m_s.missing.push_back("SHAPE: " + std::string(CompressionKindOf(shape.kind).name));
        }
    }

    void LoadFid() {
        Column fid = MakeColumn("FID", "INT32", "OID", CdfKind::NL32, ValueForm::Integer);
        // With a spill no rows are stored, since FillBlock can make the numbers from the block's
        // position.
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
        const int fields = DBFGetFieldCount(m_h.dbf);
        m_cells.assign(static_cast<std::size_t>(fields), {});
        for (int r = 0; r < m_s.rows; ++r) {
            if (r % 4096 == 0) CheckStop();
            for (int f = 0; f < fields; ++f) {
                Cells& c = m_cells[static_cast<std::size_t>(f)];
                // Flag and text are taken while the record is current, and the text is copied at
                // once because it lies in a buffer that shapelib uses again.
                const bool isNull = DBFIsAttributeNULL(m_h.dbf, r, f) != 0;
                const char* text = DBFReadStringAttribute(m_h.dbf, r, f);
                if (!text) FailRecord(m_dbfPath, r, "cannot be read");
                // Positions are stored rather than pointers, as the string moves in memory while
                // it grows.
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

    // Goes over the cells twice: width, decimals and the value for null depend on every row, so
    // Finish has to decide them before Fill puts the first value into the column.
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
        // The settings are copied and then filled, so the plan itself stays free of rows.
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
        const int fields = DBFGetFieldCount(m_h.dbf);
        m_fields.clear();
        // The fields are described before the cells are read, so a field of an unsupported type
        // already carries its fault and its cells are not examined.
        for (int f = 0; f < fields; ++f) m_fields.push_back(Describe(f));
        std::vector<std::vector<BYTE>> nulls(static_cast<std::size_t>(fields)), texts(static_cast<std::size_t>(fields));
        // The texts are joined behind the null flags, which makes the layout FillBlock expects,
        // and both buffers are emptied for the next block.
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
                const bool isNull = DBFIsAttributeNULL(m_h.dbf, r, f) != 0;
                const char* text = DBFReadStringAttribute(m_h.dbf, r, f);
                if (!text) FailRecord(m_dbfPath, r, "cannot be read");
                nulls[static_cast<std::size_t>(f)].push_back(isNull ? 1 : 0);
                auto& t = texts[static_cast<std::size_t>(f)];
                // The closing zero is copied too, since FillBlock finds the end of each text by
                // it.
                t.insert(t.end(), text, text + std::strlen(text) + 1);
                if (!fd.fault.empty()) continue;
                try {
                    Add(fd, r, text, isNull);
                } catch (const Error& e) {
                    // A fault is kept, not thrown, because rows are read across the fields here.
                    // If field 1 fails in row 2 and field 0 in row 9, the loop below reports field
                    // 0, as reading field after field would.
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
                // The rows of a field left out stay in the spill, but with no entry in m_sources
                // nothing asks for them.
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
        char raw[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0;
        fd.type = DBFGetFieldInfo(m_h.dbf, f, raw, &width, &fd.declared);
        const char native = DBFGetNativeFieldType(m_h.dbf, f);
        fd.name = Trimmed(raw);
        // A nameless field is named by its position from 1, so the third becomes FIELD_3, and a
        // warning is kept.
        if (fd.name.empty()) {
            fd.name = "FIELD_" + std::to_string(f + 1);
            m_s.warnings.push_back(m_dbfPath + ": field " + std::to_string(f + 1) + " has no name; named " + fd.name);
        }
        Column& c = fd.c;
        // Starts as a 32-bit integer column; the text, double and date branches change what
        // differs.
        c = MakeColumn("", "INT32", "INT32", CdfKind::NL32, ValueForm::Integer);
        const bool numeric = native == 'N' || native == 'F';
        const std::string unsupported = m_dbfPath + ": field " + fd.name + ": unsupported dBASE field type '" + (native ? native : '?') + "'";
        const DBFFieldType t = fd.type;
        // The file's own type letter is tested first, so letters outside this list are refused
        // whatever type shapelib maps them to.
        if (native != 'C' && native != 'L' && native != 'D' && !numeric) {
            fd.fault = unsupported;
        } else if (t == FTString || t == FTLogical || (numeric && (fd.declared > 0 || native == 'F'))) {
            // Doubles are stored as doubles in V9. In older tables their texts are stored, and the
            // logical type still says FLOAT64.
            const bool text = t != FTDouble || !m_v9;
            fd.form = Field::Form::Text;
            c.form = t == FTDouble ? ValueForm::Double : ValueForm::Text;
            c.storedAsText = text;
            c.kind = text ? CdfKind::Word : CdfKind::Dbl;
            c.physical = text ? "STRING" : "FLOAT64";
            c.logical = t == FTDouble ? "FLOAT64" : "STRING";
            // Fixed-point comes into question for doubles that are stored as doubles, so not for
            // V2.
            fd.fixOffered = !c.storedAsText && KindAvailable(CdfKind::Fix, m_v9);
            fd.exact.fill(true);
            for (int k = 0; k < 16; ++k) fd.scales[static_cast<std::size_t>(k)] = std::pow(10.0, k);
        } else if (numeric) {
            // A numeric field without decimals is read as an integer from its text, whatever type
            // shapelib reports, so that a long number keeps its digits.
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
        // Set at the end because the date branch replaces the whole column, its name included.
        c.name = fd.name;
        return fd;
    }

    // A date cell: false for none (null, blank or zeros), else its value in
    // the column's unit; a text that is no date fails.
    bool DateValue(const Field& fd, int r, const std::string& s, bool isNull, std::int64_t* v) const {
        *v = 0;
        if (isNull || s.empty() || s == "00000000") return false;
        if (s.size() != 8 || !AllDigits(s)) FailRecord(m_dbfPath, r, "field " + fd.name + ": \"" + s + "\" is not a date");
        // The parts are cut out by division: 20240229 gives year 2024, month 2 and day 29. In V9
        // that is day 19782 and so 1709164800000 milliseconds; in V2 the number itself is the
        // value.
        const int ymd = std::stoi(s);
        const unsigned m = static_cast<unsigned>(ymd / 100 % 100), d = static_cast<unsigned>(ymd % 100);
        if (m < 1 || m > 12 || d < 1 || d > 31) FailRecord(m_dbfPath, r, "field " + fd.name + ": \"" + s + "\" is not a date");
        *v = m_v9 ? DaysFromCivil(ymd / 10000, m, d) * 86400000ll : ymd;
        return true;
    }

    // An integer value (0 for null) of a present row: its run count and,
    // in V2, whether it may be the one standing for null.
    void CountInteger(Field& fd, std::int64_t v, bool present) {
        // The first row opens a run and is not a change. A null row counts with the value 0, so a
        // series of nulls forms one run.
        fd.changes += fd.count > 0 && v != fd.last;
        fd.last = v;
        ++fd.count;
        if (!present) {
            fd.anyNull = true;
            return;
        }
        // V9 tables mark null rows by flags, so no value has to be set aside for them.
        if (m_v9) return;
        const auto rows = static_cast<std::int64_t>(m_s.rows);
        // In a table of n rows at most n of the lowest n + 1 values can be taken, so one of them
        // is free. Remembering just these is enough for ChooseNullValue and keeps the sets small
        // for ordinary data.
        if (v >= INT32_MIN && v <= INT32_MIN + rows) fd.low32.insert(v);
        if (v <= std::numeric_limits<std::int64_t>::min() + rows) fd.low64.insert(v);
    }

    void Add(Field& fd, int r, const char* text, bool isNull) {
        if (fd.form == Field::Form::Text) {
            // Texts have nothing to be learned from, as their coding is chosen later by size.
            if (isNull || fd.type != FTDouble) return;
            const std::string v = Trimmed(text);
            double d = 0;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), d);
            if (res.ec != std::errc() || res.ptr != v.data() + v.size())
                FailRecord(m_dbfPath, r, "field " + fd.name + ": \"" + v + "\" is not a number");
            if (!fd.fixOffered) return;
            // The fewest decimals that give back every value (ChooseDoubleKind).
            fd.anyValue = true;
            // For 12.25, no decimals give 12 and one gives 123 / 10 = 12.3, both wrong; two give
            // 1225 / 100 = 12.25, so the entry for 2 stays on.
            for (int k = 0; k <= std::min(fd.declared, 15); ++k) {
                if (!fd.exact[static_cast<std::size_t>(k)]) continue;
                const double scale = fd.scales[static_cast<std::size_t>(k)], q = std::floor(d * scale + 0.5);
                // Below 2^52 the scaled value is a whole number that a double holds exactly. A
                // negative zero is refused because an integer cannot carry its sign.
                fd.exact[static_cast<std::size_t>(k)] = std::fabs(q) < 0x1p52 && q / scale == d && !(d == 0 && std::signbit(d));
            }
        } else if (fd.form == Field::Form::Integer) {
            const std::string s = Trimmed(text);
            std::int64_t v = 0;
            if (!isNull) {
                bool beyond = false;
                if (!ParseInteger(s, &v, &beyond)) FailRecord(m_dbfPath, r, "field " + fd.name + ": \"" + s + "\" is not an integer");
                // The value stays 0 for such a row, which does no harm: with fits64 off, Finish
                // turns the column to texts and the integers are not used.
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
                // The loop starts at 0, so the first entry still on has the fewest decimals: for
                // 1.5 and 2.25 that is 2.
                if (!fd.exact[static_cast<std::size_t>(k)]) continue;
                // Without a single value the entries are still all on and say nothing, so the
                // column keeps the double coding.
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
            // Besides values beyond 64 bits, this covers a table version or build that lacks the
            // integer coding chosen above.
            if (!fd.fits64 || !KindAvailable(c.kind, m_v9)) {
                // Digits as text: every value keeps its value.
                c = MakeColumn("", "STRING", fd.fits64 ? "INT64" : "STRING", CdfKind::Word, ValueForm::Text);
                c.storedAsText = true;
                c.name = fd.name;
                fd.digits = true;
                // Returns before a null value is chosen, since a text column gives its null rows
                // as records without a value.
                return;
            }
        } else if (!m_v9) {
            c.kind = IntegerKindOf(fd.changes, fd.count, false);
        }
        // Comes last, because the value depends on the width settled above.
        if (!m_v9) ChooseNullValue(fd);
    }

    // V2 codes a null row as a value: one the column does not hold.
    void ChooseNullValue(Field& fd) {
        Column& c = fd.c;
        if (!fd.anyNull) return;
        const std::int64_t lo = c.wide ? std::numeric_limits<std::int64_t>::min() : INT32_MIN;
        const std::int64_t hi = c.wide ? std::numeric_limits<std::int64_t>::max() : INT32_MAX;
        std::int64_t candidate = lo;
        // The set is sorted, so the walk steps up from the lowest value and stops at the first
        // gap. With the lowest value and the one two above it taken, the one in between is chosen;
        // with none taken, the lowest itself.
        for (std::int64_t v : c.wide ? fd.low64 : fd.low32) {
            if (v != candidate) break;
            if (candidate == hi) Fail(m_dbfPath, "field " + fd.name + ": no value is free to stand for null");
            ++candidate;
        }
        c.hasNullValue = true;
        c.nullValue = candidate;
    }

    // Appends row r (its cell) to c in the column's form.
    void Fill(const Field& fd, Column& c, int r, const char* text, bool isNull) const {
        if (fd.form == Field::Form::Text) {
            c.nulls.push_back(isNull ? 1 : 0);
            // Number texts are read with page 1252 whatever the table's page is; other texts use
            // the table's.
            c.texts.push_back(isNull ? u"" : DbfText(text, fd.type == FTDouble ? 1252u : m_s.codePage));
            double d = 0;
            if (!isNull && fd.type == FTDouble) {
                const std::string v = Trimmed(text);
                std::from_chars(v.data(), v.data() + v.size(), d);
            }
            // The text and the number are both stored, so the row lists stay equally long and the
            // column can be coded in either form. Nulls and texts that are not numbers in this
            // sense get 0.
            c.doubles.push_back(d);
            return;
        }
        std::int64_t v = 0;
        bool present = !isNull;
        if (fd.form == Field::Form::Integer) {
            const std::string s = Trimmed(text);
            if (fd.digits) {
                c.nulls.push_back(isNull || s.empty() ? 1 : 0);
                // The trimmed text has already been accepted as an integer, so it is plain ASCII
                // and can be widened character by character.
                c.texts.emplace_back(isNull ? std::u16string() : std::u16string(s.begin(), s.end()));
                return;
            }
            bool beyond = false;
            if (present) ParseInteger(s, &v, &beyond);
        } else {
            present = DateValue(fd, r, Trimmed(text), isNull, &v);
        }
        // In V2 a null row carries the value chosen by Finish, which therefore has to run before
        // the first Fill. Without such a value the row holds 0 and its flag alone tells.
        if (!present && c.hasNullValue) v = c.nullValue;
        c.values.push_back(v);
        c.nulls.push_back(present ? 0 : 1);
    }

    bool m_v9;
    std::string m_base, m_shpPath, m_shxPath, m_dbfPath;
    Source m_s;
    Handles m_h;
    // One string holds the texts of a field, with each row's start beside it, which avoids an
    // allocation per cell.
    struct Cells {
        std::string text;
        std::vector<std::size_t> starts;
        std::vector<std::uint8_t> nulls;
    };
    std::vector<Cells> m_cells;
    int m_dbfRecords = 0, m_shxRecords = 0;
    unsigned m_ldid = 0;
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
        // The object deletes itself when the last reference goes, so it has to be made with new.
        const long r = --m_refs;
        if (r == 0) delete this;
        return r;
    }
    int GetCount() override { return m_n; }
    void Rewind() override { m_pos = 0; }
    // The cursor already stands on row 0 after creation or Rewind, so the first call moves to row
    // 1. It answers false once past the last row.
    bool Next() override { return ++m_pos < m_n; }

protected:
    int m_n, m_pos = 0;

private:
    // Starts at one, the reference of whoever created the object.
    long m_refs = 1;
};

// Values of a column slice with their null flags behind them.
template <class T>
class SliceAccessor final : public SliceCursor<CTypeAccessor<T>> {
public:
    SliceAccessor(const Column& c, int first, int n) : SliceCursor<CTypeAccessor<T>>(n) {
        // One allocation holds the values, then one flag byte per row, then 8 spare bytes. With 3
        // doubles the flags are bytes 24 to 26.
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
    // This accessor offers no record access; its users take the whole array.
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
            // The shapes are built in raw memory, so that the flags can follow the array directly.
            // The destructor has to end them one by one, as freeing bytes runs no destructors.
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
    // Keeps a reference to the column and copies nothing, so the column has to live and stay
    // unchanged as long as the accessor is used.
    SliceRecordAccessor(const Column& c, int first, int n, bool texts) : SliceCursor(n), m_c(c), m_first(first), m_texts(texts) {}
    bool GetValue(CdfValue* out) override {
        if (m_pos >= m_n) return false;
        const std::size_t i = static_cast<std::size_t>(m_first + m_pos);
        *out = CdfValue{};
        // A null row still answers true, as the row exists; its kind stays None. False is left for
        // the end of the slice.
        if (m_c.nulls[i]) return true;
        if (m_texts) {
            out->kind = CdfValueKind::WideString;
            // The record points into the column's own string.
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

// Codes the rows [first, first + n) of one column into bytes. The kind is passed separately from
// c.kind, because KindChooser tries the same column in several kinds.
std::vector<std::uint8_t> Compress(const Column& c, CdfKind kind, int first, int n, bool v9) {
    Ref<ICdfCompressor> comp(CreateCdfCompressor(CompressionKindOf(kind).guid, nullptr));
    if (!comp) throw Error("no compressor for " + c.name);
    Ref<CdfBufStream> stream(CdfBufStream::Create(v9));
    // The parameters have to be set before Compress is called, and the grid written here is the
    // one WriteLogicalFields puts into the field's settings.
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
    Ref<ICdfDataAccessor> acc;
    // The order of the tests matters: a V2 double column is stored as text, so the text test has
    // to come before the one for doubles.
    if (c.form == ValueForm::Shape) acc.reset(new ShapeAccessor(c, first, n));
    else if (c.form == ValueForm::Time) acc.reset(new SliceRecordAccessor(c, first, n, false));
    else if (c.form == ValueForm::Text || c.storedAsText) acc.reset(new SliceRecordAccessor(c, first, n, true));
    else if (c.form == ValueForm::Double) acc.reset(new SliceAccessor<double>(c, first, n));
    else if (c.wide) acc.reset(new SliceAccessor<std::int64_t>(c, first, n));
    else acc.reset(new SliceAccessor<int>(c, first, n));
    comp->Compress(acc.get(), v9, stream.get());
    // The bytes are copied out because the stream is released on return.
    return std::vector<std::uint8_t>(stream->GetData(), stream->GetData() + stream->GetLength());
}

// Whether the fixed-point coding with c.decimals gives back every value of
// the block of rows [first, first + n) (V9: nulls are left out), in whichever
// of its two modes it picks: differences of the scaled integers q or offsets
// r from the block's mean, each read back as the decoder reads it
// (FixValue). A mode may be picked where its integers fit 32 bits; one of
// them must.
bool FixedPointKeepsValues(const Column& c, int first, int n) {
    // With 2 decimals, 1.25 and 1.50 scale to 125 and 150, which makes the differences 125 and 25.
    // Their mean is floored to 1, which makes the offsets 25 and 50. Both modes are tried on the
    // whole block.
    const double scale = std::pow(10.0, c.decimals);
    constexpr double kLimit = 2147483647.0;
    const int end = first + n;
    double sum = 0, p = 0;
    int count = 0;
    bool diffFits = true, diffExact = true;
    for (int i = first; i < end; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (c.nulls[at]) continue;
        const double v = c.doubles[at], q = std::floor(scale * v + 0.5);
        sum += v;
        ++count;
        // The first difference is taken from 0, so a large first value alone can rule this mode
        // out.
        diffFits = diffFits && std::fabs(q - p) <= kLimit;
        // Exactness is of interest only while the mode fits, because a mode that does not fit will
        // not be picked.
        diffExact = diffExact && (!diffFits || FixValue(0, static_cast<std::int64_t>(q), c.decimals) == v);
        p = q;
    }
    // A block of nulls has nothing to lose.
    if (count == 0) return true;
    const double mean = std::floor(sum / count);
    bool offsetFits = true, offsetExact = true;
    for (int i = first; i < end && offsetFits; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (c.nulls[at]) continue;
        const double v = c.doubles[at], r = std::floor((v - mean) * scale + 0.5);
        offsetFits = std::fabs(r) <= kLimit;
        offsetExact = offsetExact && (!offsetFits || FixValue(mean, static_cast<std::int64_t>(r), c.decimals) == v);
    }
    // One mode must fit, and each mode that fits must be exact, since it is the compressor that
    // picks between them.
    return (diffFits || offsetFits) && !(diffFits && !diffExact) && !(offsetFits && !offsetExact);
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
            // The column's own kind stands when there are no candidates, as for shapes and
            // date-times.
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
            // Once a block loses a value the answer stays false, and later blocks are not tested.
            if (ch.fix && ch.fixKeeps) ch.fixKeeps = FixedPointKeepsValues(columns[p], first, n);
            const bool sized = !(ch.fix && !ch.fixKeeps);  // else coded as doubles whatever the sizes
            pack.clear();
            const std::vector<CdfKind> slots = Slots(p);
            for (std::size_t k = 0; k < slots.size(); ++k) {
                // Slots lists the candidates first, so a position below their number is also the
                // position in ch.bytes.
                const bool candidate = k < ch.candidates.size();
                // With a spill all the kinds of the column are coded, as any may win. After
                // fixed-point has been given up the double kind is still coded, because Kinds will
                // name it. Without a spill the sizes of the candidates are enough.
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
            // The pack names no kinds; a coding is found by its position, so the order from Slots
            // has to be the same here as in AddBlock.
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
        // For a fixed-point column this adds the double kind and the column's own kind, for others
        // just the own kind, in each case where it is not listed yet.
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
            // A strict comparison keeps the earlier kind on a tie, so Word at 900 bytes stays
            // ahead of Symbol at 900. For fixed-point columns a tie keeps Fix.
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
    // Negated so that a value that is not a number also fails. Converting a double outside the
    // range of int32 would be undefined.
    if (!(g >= -2147483648.0 && g < 2147483648.0)) throw Error("block " + std::to_string(block) + ": box outside the grid");
    return static_cast<std::int32_t>(g);
}

void WriteLogicalFields(IKVOFileWriter* kw, const std::vector<Column>& columns, int version, Written& w) {
    for (std::size_t p = 0; p < columns.size(); ++p) {
        const Column& c = columns[p];
        // The version and the two type names select the formatter, which then builds the field's
        // record in that version's layout.
        Ref<ICdfFormatter9x0> f(ParseFieldType(version, c.physical, c.logical));
        if (!f) throw Error("field " + c.name + ": no formatter for " + c.physical + "/" + c.logical);
        f->SetBinding(false, 0, GUID{}, 0);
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
            // The shape field's range is 2^30 cells, the same bound as in the grid search.
            ss.xmax = ss.ymax = 1073741824;
            f->SetShapeSettings(ss);
            // Remembered for addExtent and WriteBoxes, which run afterwards.
            w.extentField = static_cast<int>(p);
        }
        std::vector<BYTE> name;
        // Each byte of the name is followed by a zero byte, which is UTF-16 in little-endian order
        // for ASCII names.
        for (char ch : c.name) name.insert(name.end(), {static_cast<BYTE>(ch), 0});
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
        // A block without shapes keeps four zeros and is marked as having no box. With origin 10
        // and scale 2, an xmin of 12.5 is stored as 5.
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
    // Blocks whose shapes are all null keep an invalid box, which WriteBoxes records as none.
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
    // Writing the text ahead of the table means that a full disk or a folder without access shows
    // up before the table is begun.
    StagedProjection(const Source& s, const std::string& outBase) : m_target(outBase + ".prj") {
        if (s.projection.empty()) return;
        m_tmp = decore::RunTemporaryBeside(m_target, "shptable");
        std::FILE* f = std::fopen(m_tmp.c_str(), "wb");
        if (!f) Fail(errno);
        const bool wrote = std::fwrite(s.projection.data(), 1, s.projection.size(), f) == s.projection.size();
        // A short write does not have to set errno, so EIO stands in for a missing cause.
        int cause = wrote ? 0 : errno ? errno : EIO;
        // Buffered bytes are written at the close, so its failure counts too, unless an earlier
        // cause is already known.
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
        // Cleared so that the destructor has nothing left to remove.
        m_tmp.clear();
    }

private:
    [[noreturn]] void Fail(int cause) {
        std::error_code ec;
        // Removed here because the destructor does not run when the constructor throws. The cause
        // came in as an argument, so this call cannot change it.
        if (!m_tmp.empty()) fs::remove(m_tmp, ec);
        m_tmp.clear();
        throw Error(m_target + ": cannot be written: " + std::strerror(cause));
    }

    std::string m_target, m_tmp;
};


// The rows of block b: columns in the order of the table's, holding the
// block's rows from *first on.
using BlockRows = std::function<const std::vector<Column>&(int block, int* first)>;

// An empty table still has one block. 1000 rows in blocks of 400 make 3.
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
    // Infinite or undefined bounds would make the scale useless, so they are refused before a file
    // is made.
    if (!std::isfinite(span) || !std::isfinite(s.minX) || !std::isfinite(s.minY)) throw Error(s.name + ": extent is not a number");
    w.scale = span > 0 ? 1073741824.0 / span : 1.0;
    // The spatial index's grid is the shape field's: readers that code the
    // shapes again take it from there.
    for (const Column& c : s.columns)
        if (c.form == ValueForm::Shape && c.doubles.size() >= 2 && c.gridSize > 0) {
            // Replaces the values from the extent, so that block boxes and shapes are counted on
            // the same grid.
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
        // Cleared first, so that the message does not quote the cause of some earlier call.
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
        // Hands over a block's rows with their count, after a look at the stop flag. The reference
        // holds until the next call, as Convert fills the same columns again.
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
        // The choice needs the sizes of the whole table, so it can only be made after the first
        // pass, and the physical fields are declared from it before a block is written.
        const std::vector<CdfKind> kinds = chooser.Kinds();
        for (CdfKind k : kinds) kw->addPhysField(CPhysFieldDescriptor{CompressionKindOf(k).guid, 0});
        kw->setBlocksNumber(w.blocks);
        kw->setLogFieldNumber(P);
        kw->setExtCount(1);
        std::vector<BYTE> pack;
        for (int b = 0; b < w.blocks; ++b) {
            int first = 0, n = std::max(0, std::min(w.blockRows, s.rows - b * w.blockRows));
            // With the codings spilled the rows are not asked for a second time, so the source is
            // decoded into columns once.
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
        // Has to run before the extent and the boxes, because it finds the shape field they refer
        // to.
        WriteLogicalFields(kw.get(), s.columns, version, w);
        kw->addExtent(w.extentField, w.originX, w.originY, w.scale);  // the shape field, else FID
        WriteBoxes(kw.get(), boxes, w);
        // The last point at which a stop request is honoured; after the close the table is
        // finished.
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
    // The projection follows a table that closed without error. After a failure the old .prj stays
    // as it was.
    projection.Place();
    return w;
}

}  // namespace

// For a source whose rows are in memory, as Load returns it. The callback gives the same full
// columns for each block and just moves the first row.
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
    // Two temporaries are used, one for the source rows and one for the blocks in the codings they
    // may take. Both go away with this scope, also on an exception.
    Spill spill(folder, fs::path(outBase).filename().string());
    Spill coded(folder, fs::path(outBase).filename().string() + "-coded");
    Loader loader(base, version);
    const Source s = loader.Scan(spill, rows);
    // Called once the source is read and accepted but before output starts, so the caller can show
    // warnings or missing columns, or throw to end the run.
    if (loaded) loaded(s);
    // Reused from block to block, so the rows of a single block are in memory at a time. They
    // begin at row 0 of these columns, hence the first row of 0 below.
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

// ---- Reading ----

void ForEachFormattedBlock(const std::string& path, const FormattedBlockVisitor& visit) {
    // Visits field by field and, within a field, block by block, so a field's formatter and
    // decoder are made once. The block passed to visit is reused, so a visitor has to copy what it
    // wants to keep.
    Ref<CTableDriver> d(CreateTableDriver());
    const std::u16string wide = win32::FromHostPath(path);
    d->Open(wide.c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    d->LoadBlocks();
    std::vector<BYTE> bytes;
    std::vector<BYTE> spec(256);
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        CLogicalFieldDescription desc;
        desc.specInfo = spec.data();
        desc.specInfoCapacity = static_cast<int>(spec.size());
        d->GetLogicalField(l, &desc);
        Ref<ICdfFormatter9x0> f(CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr));
        if (!f) throw std::runtime_error("no formatter for field " + std::to_string(l));
        CPhysicalFieldDescriptor pd;
        const int p = d->GetLogicalFieldPhysicalField(l, &pd);
        // The test for V9 is the same as elsewhere: above 0x8FF is 0x900 or later.
        Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, info.version > 0x8FF));
        if (!dec) throw std::runtime_error("no decoder for field " + std::to_string(l));
        const int type = f->GetType();
        CShapeSettings ss;
        const bool shape = f->GetShapeSettings(&ss);
        CDecodedBlock block, out;
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            d->GetBlock(b, &bd);
            const std::int64_t size = d->GetMiniBlockSize(p, b);
            // The buffer is 20 bytes longer than the data, while the decoder is told the real
            // size.
            bytes.resize(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(p, b, &buf);
            block.rowCount = bd.rowCount;
            // The shape kind has to be in the block before decoding starts, as it is passed to the
            // decoder with the block.
            if (shape) block.valueKind = static_cast<int>(DecodedKindOf(ss.shapeType));
            dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
            if (!f->Format(&block, &out)) throw std::runtime_error("field " + std::to_string(l) + " cannot be formatted");
            visit(l, type, bd.rowCount, out);
        }
    }
}

ReadStats ReadEveryField(const std::string& path) {
    ReadStats st;
    ForEachFormattedBlock(path, [&st](int, int, int rows, const CDecodedBlock& out) {
        // Counts rows, null ones included.
        st.values += rows;
        // Shapes add their points and nothing to the checksum inside this callback; the point
        // total joins it at the end.
        if (auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get())) {
            for (const decore::shp_t& sh : shapes->shapes) st.points += sh.GetPointCount();
            return;
        }
        const BYTE* v = out.values.GetData();
        const std::size_t have = out.values.GetSize();
        // Sums the first 4 bytes of each row's value. Fields with narrower values are left out,
        // and the bound skips rows that would reach past the decoded data.
        for (int r = 0; v && out.stride >= 4 && r < rows; ++r)
            if (static_cast<std::size_t>(r + 1) * static_cast<std::size_t>(out.stride) <= have)
                st.checksum += decore::LoadInt32(v + static_cast<std::size_t>(r) * static_cast<std::size_t>(out.stride));
    });
    st.checksum += st.points;
    return st;
}

namespace {

std::string Utf8(const char16_t* t, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n && t[i]; ++i) {
        std::uint32_t c = t[i];
        // Two surrogates make one character: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The second unit is consumed here by the increment.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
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

// Appends one formatted block's rows to the field.
void AppendBlock(ReadField& f, const CDecodedBlock& out, int rows) {
    const bool allNull = (out.flags & kBlockAllNull) != 0;
    const BYTE* v = out.values.GetData();
    const std::size_t have = out.values.GetSize();
    auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
    const std::size_t stride = static_cast<std::size_t>(std::max(0, out.stride));
    for (int r = 0; r < rows; ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * stride;
        // The null flags lie behind the values, one byte per row: with 3 rows of 8 bytes, the flag
        // of row 1 is byte 25.
        const std::size_t flag = static_cast<std::size_t>(rows) * stride + static_cast<std::size_t>(r);
        bool isNull = allNull || ((out.flags & kBlockHasNulls) && v && flag < have && v[flag]);
        std::int64_t i = 0;
        double d = 0;
        std::u16string t;
        decore::shp_t sh;
        if (f.type == kFieldShape) {
            // A copy of its own: the decoded shapes may view the block's memory.
            if (shapes && static_cast<std::size_t>(r) < shapes->shapes.size()) {
                const decore::shp_t& src = shapes->shapes[static_cast<std::size_t>(r)];
                if (src.GetSize()) sh.SetBytes(src.GetData(), src.GetSize());
            }
            // An empty shape counts as null even when no flag says so.
            isNull = isNull || sh.GetSize() == 0;
        } else if (isNull || !v || stride == 0 || at + stride > have) {
            // Also covers a row whose value would lie past the end of the decoded data.
            isNull = true;
        } else if (f.type == kFieldText || f.type == kFieldGuid || f.type == kFieldGlobalId) {
            // Each text has a slot of stride bytes and ends at a zero or, when it fills the slot,
            // at the slot's end.
            const auto* u = reinterpret_cast<const char16_t*>(v + at);
            std::size_t n = 0;
            while (n < stride / 2 && u[n]) ++n;
            t.assign(u, n);
        } else if (f.type == kFieldDouble || f.type == kFieldFixed) {
            // Copied byte by byte, since the value need not lie on an 8-byte boundary.
            std::memcpy(&d, v + at, 8);
        } else if (stride >= 8) {
            std::memcpy(&i, v + at, 8);
        } else if (stride >= 4) {
            i = decore::LoadInt32(v + at);
        }
        // Every row adds one entry to all five lists, with empty ones for the forms it does not
        // have, so a row has the same index in each.
        f.nulls.push_back(isNull ? 1 : 0);
        f.integers.push_back(i);
        f.doubles.push_back(d);
        f.texts.push_back(std::move(t));
        f.shapes.push_back(std::move(sh));
    }
}

}  // namespace

ReadTableData ReadTable(const std::string& path) {
    ReadTableData t;
    try {
        Ref<CTableDriver> d(CreateTableDriver());
        d->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
        CIndexParamSet info;
        d->GetTableInfo(&info);
        t.version = static_cast<int>(info.version);
        t.rows = info.rowCount;
        t.blocks = info.blockCount;
        std::vector<BYTE> bytes;
        for (int l = 0; l < info.logicalFieldCount; ++l) {
            ReadField f;
            // The size is asked from the table, and the extra byte keeps the buffer from being
            // empty when a field has no such data.
            std::vector<BYTE> spec(static_cast<std::size_t>(d->GetLogicalFieldSpecInfoSize(l)) + 1);
            CLogicalFieldDescription desc;
            desc.specInfo = spec.data();
            desc.specInfoCapacity = static_cast<int>(spec.size());
            d->GetLogicalField(l, &desc);
            // The name arrives as UTF-16 and is kept as UTF-8, which the messages below also use.
            f.name = Utf8(desc.name.w_str(), static_cast<std::size_t>(desc.name.length()));
            Ref<ICdfFormatter9x0> fmt(CreateCdfFormatter(t.version, &desc, static_cast<int>(info.codePage), nullptr));
            if (!fmt) throw Error(path + ": field " + f.name + ": unknown logical type");
            f.type = fmt->GetType();
            CShapeSettings ss;
            const bool isShape = fmt->GetShapeSettings(&ss);
            if (isShape) f.shapeType = ss.shapeType;
            CColumnInfo column;
            fmt->GetColumnInfo(&column);
            f.maxLength = column.maxLength;
            f.decimals = column.doubleSetting;
            CPhysicalFieldDescriptor pd;
            const int p = d->GetLogicalFieldPhysicalField(l, &pd);
            Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, t.version > 0x8FF));
            // The reader refuses the whole table here rather than leave one field out.
            if (!dec) throw Error(path + ": field " + f.name + ": coding not in this build");
            for (int b = 0; b < info.blockCount; ++b) {
                CBlockDescriptor bd;
                d->GetBlock(b, &bd);
                const std::int64_t size = d->GetMiniBlockSize(p, b);
                bytes.resize(static_cast<std::size_t>(size) + 20);
                CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
                d->ReadMiniBlock(p, b, &buf);
                CDecodedBlock block, out;
                block.rowCount = bd.rowCount;
                if (isShape) block.valueKind = static_cast<int>(DecodedKindOf(ss.shapeType));
                dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
                if (!fmt->Format(&block, &out)) throw Error(path + ": field " + f.name + ": block " + std::to_string(b) + " cannot be formatted");
                AppendBlock(f, out, bd.rowCount);
            }
            t.fields.push_back(std::move(f));
        }
    } catch (const char* text) {
        // The engine reports failures as plain strings or as its own exception type; both become
        // an Error that begins with the path. Errors thrown above pass through unchanged.
        throw Error(path + ": " + text);
    } catch (const decore::Exception& e) {
        throw Error(path + ": " + e.Message().c_str());
    }
    return t;
}

}  // namespace shptable
