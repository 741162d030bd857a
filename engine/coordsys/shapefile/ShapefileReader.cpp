/*
 * Checks a shapefile's raw bytes and then reads it through shapelib. The constructor only settles
 * the base path; Open resolves the companions, compares their header counts with the file sizes,
 * and only then lets shapelib open them through a hook that finds names in any case. Shape and
 * cell reads use the two handles Open stores, so Open must have succeeded before them, and
 * CodePage depends on the language-driver byte read there. Broken files end in a ShapefileError,
 * while an unreadable code page only adds a warning. The free functions translate code page names,
 * shape types and cell bytes into the engine's terms.
 */
#include "engine/coordsys/shapefile/ShapefileReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "engine/core/io/Coding.h"
#include "engine/i18n/CodePages.h"
#include "engine/table/CdfFormatter.h"

namespace coordsys {

using namespace kvodb_utils;
namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F would give where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty string is no number, so a bare prefix such as "CP" is not taken for a code page and
// std::stoul is not called without a digit.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Turns an id that CodePageIsKnown rejects into 0, which callers take as no code page.
std::uint32_t Known(std::uint32_t id) { return id && CodePageIsKnown(id) ? id : 0; }

// shapelib's file hook: companions (.shp .shx .dbf) in any case.
SAFile OpenCaseless(const char* filename, const char* access) {
    // When no file matches, the given name is still passed to fopen, which then fails and hands
    // shapelib a null handle.
    const std::string real = FindCaseless(filename);
    return reinterpret_cast<SAFile>(std::fopen(real.empty() ? filename : real.c_str(), access));
}

// Only FOpen is replaced. The default read, seek and close hooks take the handle as a plain FILE*,
// so OpenCaseless has to return exactly that.
SAHooks Hooks() {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = OpenCaseless;
    return h;
}

// A failed query counts as size 0, so CheckDbfHeader and CheckShx refuse such a file as too short
// instead of needing an error path of their own.
std::uintmax_t SizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// Returns at most limit bytes. gcount gives what was really read, so a short file yields a shorter
// string and one that cannot be opened an empty string.
std::string ReadText(const std::string& path, std::size_t limit) {
    std::ifstream f(path, std::ios::binary);
    std::string s(limit, '\0');
    f.read(s.data(), static_cast<std::streamsize>(limit));
    s.resize(static_cast<std::size_t>(f.gcount()));
    return s;
}

struct ObjectDeleter {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using Object = std::unique_ptr<SHPObject, ObjectDeleter>;

}  // namespace

// An invalid box is replaced by o as a whole, flag included, so its zeros never enter the union.
// Otherwise a first shape spanning x 500 to 600 would give xmin 0.
void Widen(ShapeBounds& box, const ShapeBounds& o) {
    if (!o.valid) return;
    if (!box.valid) box = o;
    box.xmin = std::min(box.xmin, o.xmin);
    box.ymin = std::min(box.ymin, o.ymin);
    box.xmax = std::max(box.xmax, o.xmax);
    box.ymax = std::max(box.ymax, o.ymax);
}

// ---- Code pages ----

std::uint32_t CodePageOfCpg(const std::string& text) {
    std::string t = Upper(Trimmed(text));
    if (t.empty() || t.size() > 40) return 0;
    if (t == "UTF-8" || t == "UTF8" || t == "65001") return kCodePageUtf8;
    if (t == "UTF-16" || t == "UTF-16LE" || t == "1200") return kCodePageUtf16LE;
    // A prefix counts only when nothing but digits follows it, so the order of the list does not
    // matter: in "CP_1251" the prefix "CP" leaves "_1251" and is passed over.
    for (const char* prefix : {"CP_", "CP", "WINDOWS-", "WINDOWS", "ANSI ", "ANSI_", "IBM", "OEM "})
        if (t.compare(0, std::strlen(prefix), prefix) == 0 && AllDigits(t.substr(std::strlen(prefix))))
            return Known(static_cast<std::uint32_t>(std::stoul(t.substr(std::strlen(prefix)))));
    for (const char* prefix : {"ISO-8859-", "ISO8859-", "ISO8859_", "ISO_8859-", "8859-", "8859_"})
        if (t.compare(0, std::strlen(prefix), prefix) == 0 && AllDigits(t.substr(std::strlen(prefix)))) {
            // Part n of ISO 8859 is Windows code page 28590 + n, so "ISO-8859-5" gives 28595. Part
            // 0 and parts above 15 give 0.
            const unsigned long part = std::stoul(t.substr(std::strlen(prefix)));
            return part >= 1 && part <= 15 ? Known(static_cast<std::uint32_t>(28590 + part)) : 0;
        }
    // Handles the part digit written straight after 8859: "88595" gives 28595. It must come before
    // the plain number test, which would look up 88595 itself.
    if (t.size() == 5 && t.compare(0, 4, "8859") == 0 && AllDigits(t)) return Known(28590u + static_cast<std::uint32_t>(t[4] - '0'));
    if (AllDigits(t) && t.size() <= 5) return Known(static_cast<std::uint32_t>(std::stoul(t)));
    if (t == "SHIFT_JIS" || t == "SJIS") return Known(932);
    if (t == "GBK" || t == "GB2312") return Known(936);
    if (t == "BIG5") return Known(950);
    if (t == "EUC-KR") return Known(949);
    if (t == "KOI8-R") return Known(20866);
    if (t == "KOI8-U") return Known(21866);
    if (t == "LATIN1") return Known(28591);
    // The last resort is a lookup by name, which gets the text in its own case and not the
    // upper-case copy.
    return Known(CodePageIdOfName(Trimmed(text).c_str()));
}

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
    // A listed driver can still give 0, when its code page is not known to the engine; byte 0 is
    // not in the table and falls through to 0.
    for (const auto& [id, page] : kDrivers)
        if (id == ldid) return Known(page);
    return 0;
}

// ---- Shape types ----

int ShapefileTypeOf(std::uint32_t shapeType) {
    // The base type is found first and the dimension added to it: polygon (5) becomes 15 with Z,
    // whether or not it has M, and 25 with M alone. Multipatch returns at once because the format
    // has no such variants of it.
    int base = SHPT_NULL;
    switch (formatters::GeometryKindOf(shapeType)) {
        case decore::kGeometryPoint: base = SHPT_POINT; break;
        case decore::kGeometryMultipoint: base = SHPT_MULTIPOINT; break;
        case decore::kGeometryPolyline: base = SHPT_ARC; break;
        case decore::kGeometryPolygon: base = SHPT_POLYGON; break;
        case decore::kGeometryMultipatch: return SHPT_MULTIPATCH;
        default: return SHPT_NULL;
    }
    // Z types carry M as well; M alone is the 20s.
    if (formatters::ShapeTypeHasZ(shapeType)) return base + 10;
    return formatters::ShapeTypeHasM(shapeType) ? base + 20 : base;
}

// ---- Files and texts ----

std::string FindCaseless(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) return path;
    const fs::path p(path);
    // A bare file name has no parent folder, so "." is listed for it; the result is still built on
    // the empty parent path and so stays a bare name.
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string want = Lower(p.filename().string());
    std::string found;
    // The error_code forms keep an unreadable folder from throwing; the loop just ends and the
    // file counts as not found.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Taking the least name makes the result independent of the order in which the folder is
        // listed. With "A.SHP" and "A.shp" both matching "a.shp", "A.SHP" wins, as capitals sort
        // first.
        if (Lower(name) == want && (found.empty() || name < fs::path(found).filename().string()))
            found = (p.parent_path() / name).string();
    }
    return found;
}

// The text must not be null, since its length is taken with strlen. A cell of blanks alone gives
// an empty string without any conversion.
std::u16string DbfText(const char* text, std::uint32_t codePage) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t n = std::strlen(text);
    while (n > 0 && p[n - 1] == ' ') --n;
    if (n == 0) return out;
    std::vector<WCHAR> wide(n + 2);
    const int got = CodePageToWide(p, codePage, wide.data(), static_cast<int>(n), static_cast<int>(wide.size()));
    // The result is taken as a byte count that includes the terminating null, hence half of it
    // less one: 8 bytes are 3 characters. Anything below 2 leaves the text empty.
    if (got >= 2) out.assign(wide.data(), static_cast<std::size_t>(got / 2 - 1));
    return out;
}

std::string Trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// ---- The reader ----

ShapefileReader::ShapefileReader(const std::string& base) {
    // Just these three extensions are cut, in any case: "data/Roads.SHP" becomes "data/Roads". Any
    // other ending stays part of the base, and a name that is only ".shp" is kept so that the base
    // cannot become empty.
    std::string b = base;
    const std::string ext = b.size() > 4 ? Lower(b.substr(b.size() - 4)) : "";
    if (ext == ".shp" || ext == ".shx" || ext == ".dbf") b.resize(b.size() - 4);
    m_base = b;
}

// Open can throw with one or both handles already open, so each is tested and closed by itself.
ShapefileReader::~ShapefileReader() {
    if (m_shp) SHPClose(m_shp);
    if (m_dbf) DBFClose(m_dbf);
}

void ShapefileReader::Fail(const std::string& file, const std::string& cause) const { throw ShapefileError(file + ": " + cause); }

// The record number counts from 0, like the index passed to shapelib, so the first shape is
// reported as record 0.
void ShapefileReader::FailRecord(const std::string& file, int record, const std::string& cause) const {
    throw ShapefileError(file + ": record " + std::to_string(record) + ": " + cause);
}

// With required false a missing file comes back as an empty path, which CodePage and Projection
// treat as an absent companion.
std::string ShapefileReader::Companion(const char* ext, bool required) const {
    const std::string path = FindCaseless(m_base + ext);
    if (path.empty() && required) Fail(m_base + ext, "No such file or directory");
    return path;
}

// The order matters: paths first, then the checks on the raw bytes, then shapelib. Opening earlier
// would let shapelib act on counts and offsets not yet compared with the file sizes.
void ShapefileReader::Open() {
    m_shpPath = Companion(".shp", true);
    m_shxPath = Companion(".shx", true);
    m_dbfPath = Companion(".dbf", true);
    CheckDbfHeader();
    CheckShx();
    SAHooks hooks = Hooks();
    m_shp = SHPOpenLL(m_base.c_str(), "rb", &hooks);
    if (!m_shp) Fail(m_shpPath, "cannot be opened as a shapefile");
    m_dbf = DBFOpenLL(m_base.c_str(), "rb", &hooks);
    if (!m_dbf) Fail(m_dbfPath, "cannot be opened as a dBASE table");
    int entities = 0, type = 0;
    // SHPGetInfo writes four values to each array, for X, Y, Z and M, so they need this size
    // although the bounds are not used here.
    double mn[4], mx[4];
    SHPGetInfo(m_shp, &entities, &type, mn, mx);
    // The checks ran on counts taken from the bytes, while the later reads go through shapelib, so
    // both must have arrived at the same numbers.
    if (entities != m_shxRecords) Fail(m_shpPath, "the index holds " + std::to_string(m_shxRecords) + " records, the header " + std::to_string(entities));
    if (DBFGetRecordCount(m_dbf) != m_dbfRecords) Fail(m_dbfPath, "record count differs from its header");
    // Shape i and table row i belong together by position alone, so unequal counts would leave a
    // shape without attributes or a row without a shape.
    if (m_dbfRecords != entities)
        Fail(m_dbfPath, "has " + std::to_string(m_dbfRecords) + " records beside " + std::to_string(entities) + " shapes in " +
                            fs::path(m_shpPath).filename().string());
    m_records = entities;
    m_type = type;
}

// Record count and length against the file size before anything is read.
void ShapefileReader::CheckDbfHeader() {
    const std::string head = ReadText(m_dbfPath, 32);
    if (head.size() < 32) Fail(m_dbfPath, "shorter than a dBASE header");
    const auto* h = reinterpret_cast<const BYTE*>(head.data());
    // Held in 64 bits so that the later comparisons with the file size cannot overflow.
    const std::uint64_t records = decore::LoadUInt32(h + 4), headerLength = decore::LoadUInt16(h + 8),
                        recordLength = decore::LoadUInt16(h + 10);
    m_ldid = h[29];
    const std::uint64_t size = SizeOf(m_dbfPath);
    // A header no longer than the file keeps the subtraction below from wrapping round, and a
    // record length of 0 is refused next because it would be a divisor.
    if (headerLength < 33 || headerLength > size) Fail(m_dbfPath, "bad header length " + std::to_string(headerLength));
    if (recordLength == 0) Fail(m_dbfPath, "bad record length 0");
    // Whole rows only: a file of 1000 bytes with a 97-byte header and 50-byte rows has room for
    // 903 / 50 = 18. Bytes left over, such as an end-of-file mark, are accepted.
    const std::uint64_t room = (size - headerLength) / recordLength;
    if (records > room)
        Fail(m_dbfPath, "header claims " + std::to_string(records) + " records, the file holds " + std::to_string(room) + " (truncated?)");
    if (records > 0x7FFFFFFF) Fail(m_dbfPath, "too many records");
    m_dbfRecords = static_cast<int>(records);
}

void ShapefileReader::CheckShx() {
    const std::uint64_t size = SizeOf(m_shxPath);
    if (size < 100) Fail(m_shxPath, "shorter than a shape index header");
    // After a 100-byte header the index has 8 bytes per record, so 340 bytes are 30 records and
    // any remainder means a cut entry.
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
        // Offsets and lengths are big-endian counts of 16-bit words. Doubling them in 64 bits
        // keeps large values from wrapping round and slipping past the size test.
        const std::uint64_t offset = 2ull * decore::LoadUInt32BE(rec);
        const std::uint64_t length = 2ull * decore::LoadUInt32BE(rec + 4);
        // The stored length leaves out the 8-byte record header, hence the added 8. An offset of
        // 50 words and a length of 10 need 100 + 8 + 20 = 128 bytes in the .shp.
        if (offset < 100 || offset + 8 + length > shpSize) FailRecord(m_shpPath, i, "lies past the end of the file (truncated?)");
    }
}

std::uint32_t ShapefileReader::CodePage(std::vector<std::string>& warnings) const {
    const std::string cpg = Companion(".cpg", false);
    // A .cpg settles the matter even when its name is unknown: the language-driver byte is then
    // not consulted.
    if (!cpg.empty()) {
        const std::string text = Trimmed(ReadText(cpg, 64));
        if (const std::uint32_t id = CodePageOfCpg(text)) return id;
        warnings.push_back(cpg + ": unknown code page \"" + text + "\"; texts read as windows-1252");
        return 1252;
    }
    // Byte 0 names no driver, so the default applies without a warning.
    if (m_ldid == 0) return 1252;
    if (const std::uint32_t id = CodePageOfLanguageDriver(m_ldid)) return id;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", m_ldid);
    warnings.push_back(m_dbfPath + ": unknown language driver " + hex + "; texts read as windows-1252");
    return 1252;
}

std::string ShapefileReader::Projection() const {
    const std::string prj = Companion(".prj", false);
    if (prj.empty()) return {};
    // Refused instead of cut, since ReadText would stop at the limit and return a broken
    // definition. A file of exactly 1 MiB still passes.
    if (SizeOf(prj) > (1u << 20)) Fail(prj, "larger than a projection text");
    return ReadText(prj, 1u << 20);
}

// Stops at the first shape with measures, but a file without them costs a full pass over the
// records. A record that cannot be read is skipped here; ReadShape reports it.
bool ShapefileReader::HasMeasures() {
    for (int i = 0; i < m_records; ++i) {
        Object o(SHPReadObject(m_shp, i));
        if (o && o->bMeasureIsUsed) return true;
    }
    return false;
}

decore::shp_t ShapefileReader::ReadShape(int i, std::uint32_t typeWord, bool z, bool m, ShapeBounds& bounds, double& zmin, double& zmax) {
    // Reset first, so a null shape returns with bounds not valid and Widen ignores it. In that
    // case zmin and zmax are left as the caller passed them.
    bounds = ShapeBounds{};
    Object o(SHPReadObject(m_shp, i));
    if (!o) FailRecord(m_shpPath, i, "cannot be read (short or damaged record)");
    // The format lets null shapes stand among records of any type; every other record must have
    // the type of the file.
    if (o->nSHPType != SHPT_NULL && o->nSHPType != m_type)
        FailRecord(m_shpPath, i, "shape type " + std::to_string(o->nSHPType) + " in a file of type " + std::to_string(m_type));
    if (o->nSHPType == SHPT_NULL || o->nVertices <= 0) return decore::shp_t();
    ShapeBounds b{true, o->padfX[0], o->padfY[0], o->padfX[0], o->padfY[0]};
    for (int k = 0; k < o->nVertices; ++k) {
        const double x = o->padfX[k], y = o->padfY[k], zk = o->padfZ ? o->padfZ[k] : 0.0;
        // X and Y must be finite. Z is tested only when it is kept, and only for NaN.
        if (std::isnan(x) || std::isnan(y) || (z && std::isnan(zk)) || !std::isfinite(x) || !std::isfinite(y))
            FailRecord(m_shpPath, i, "point " + std::to_string(k) + " is not a number");
        b.xmin = std::min(b.xmin, x);
        b.ymin = std::min(b.ymin, y);
        b.xmax = std::max(b.xmax, x);
        b.ymax = std::max(b.ymax, y);
        if (z) {
            // The first vertex starts the range, so the caller need not initialise zmin and zmax.
            zmin = k ? std::min(zmin, zk) : zk;
            zmax = k ? std::max(zmax, zk) : zk;
        }
    }
    // Starts must lie within the points and may not go down. Equal starts pass, which makes the
    // earlier part empty.
    for (int k = 0; k < o->nParts; ++k)
        if (o->panPartStart[k] < 0 || o->panPartStart[k] >= o->nVertices || (k && o->panPartStart[k] < o->panPartStart[k - 1]))
            FailRecord(m_shpPath, i, "part " + std::to_string(k) + " starts outside its points");
    // The shape keeps its coordinates as read.
    const bool isPoint = m_type == SHPT_POINT || m_type == SHPT_POINTZ || m_type == SHPT_POINTM;
    // The multipoint types are 8, 18 and 28, so the last digit identifies them with or without Z
    // and M.
    const bool isMultipoint = m_type % 10 == 8;
    decore::shp_t sh;
    // A line or polygon record that lists no parts is given one part starting at point 0; points
    // and multipoints have none.
    const int parts = isPoint || isMultipoint ? 0 : std::max(1, o->nParts);
    sh.Create(typeWord, o->nVertices, parts, 0);
    if (parts) {
        BYTE* ps = sh.GetParts();
        for (int k = 0; k < parts; ++k) decore::StoreInt32(ps + 4 * k, o->nParts ? o->panPartStart[k] : 0);
    }
    sh.SetPoints(o->padfX, o->padfY);
    if (z) sh.SetZs(o->padfZ);
    if (m) sh.SetMs(o->padfM);
    sh.RecomputeExtent();
    // Assigned only once the shape is built, so a throw above leaves the caller's bounds not
    // valid.
    bounds = b;
    return sh;
}

int ShapefileReader::FieldCount() const { return DBFGetFieldCount(m_dbf); }

DbfField ShapefileReader::Field(int f) const {
    DbfField d;
    char raw[XBASE_FLDNAME_LEN_READ + 1] = {};
    d.type = DBFGetFieldInfo(m_dbf, f, raw, &d.width, &d.decimals);
    // shapelib's type is coarser than the letter in the header: both N and F fields come out as
    // integer or double depending on width and decimals. The letter keeps them apart.
    d.native = DBFGetNativeFieldType(m_dbf, f);
    d.name = Trimmed(raw);
    return d;
}

// The text lies in shapelib's own buffer, which later reads reuse, so copy it before reading
// another cell. A null cell still returns text; only isNull tells it from a value.
const char* ShapefileReader::Cell(int record, int f, bool* isNull) const {
    *isNull = DBFIsAttributeNULL(m_dbf, record, f) != 0;
    const char* text = DBFReadStringAttribute(m_dbf, record, f);
    if (!text) FailRecord(m_dbfPath, record, "cannot be read");
    return text;
}

}  // namespace coordsys
