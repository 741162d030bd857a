// Shapefile -> Kvo table and back, shared by the demonstration front end,
// the round-trip test and the benchmark.
//
// Every table holds FID (the record number, object ids) and the dBASE
// fields whose coding the build offers; a field whose compression kind has
// no compressor or no decoder yet is listed in `missing` with its kind and
// left out. Rows are cut into blocks of `blockRows`; the spatial index has
// one extent on the shape field when there is one, else on FID, holding the
// bounds of each block's shapes on a grid of 2^30 cells over the file's
// extent.
#pragma once

#include <shapefil.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/i18n/CodePages.h"

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/CompressionKinds.h"
#include "engine/Compressor/kvotypes.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/Decompressor/Decompressor.h"
#include "extractor/kvowriter/KVOFileWriter.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/paths.h"

namespace shptable {

using namespace kvodb_utils;

// Selects which vector of a Column holds the rows and, in Compress, which accessor presents them:
// Integer and Time use values, Text uses texts, Shape uses shapes, and Double uses doubles unless
// storedAsText is set.
enum class ValueForm { Integer, Double, Text, Shape, Time };

// One field of the table, kept column by column. The nulls vector has one byte per row whatever
// the form, and the vectors of other forms may stay empty, so code that reads a column must go by
// form and storedAsText first.
struct Column {
    std::string name;
    const char* physical = "INT32";  // type names of ParseFieldType
    const char* logical = "INT32";
    CdfKind kind = CdfKind::NL32;
    // Makes Compress choose the 64-bit integer accessor. Time columns set it too, but are picked
    // by their form before this flag is looked at.
    bool wide = false;  // 64-bit values
    std::vector<std::int64_t> values;
    std::vector<std::uint8_t> nulls;
    ValueForm form = ValueForm::Integer;
    std::vector<double> doubles;
    std::vector<std::u16string> texts;  // the dBASE text (doubles of V2 tables too)
    // Also set for plain text columns, so it is true wherever texts, not doubles, feeds the
    // compressor.
    bool storedAsText = false;           // V2 doubles travel as their texts
    std::vector<decore::shp_t> shapes;   // shape column: one per row (null: empty)
    std::uint32_t shapeType = 0;         // type word of the field
    // Cell sizes in file units and the z origin. The x and y origin of the grid sit in doubles[0]
    // and doubles[1].
    double gridSize = 1, gridSizeZ = 1, originZ = 0;
};

// The name is copied, but the two type names are kept as bare pointers, so pass string literals or
// text that outlives the column. The row vectors start empty and the caller fills them.
inline Column MakeColumn(const char* name, const char* physical, const char* logical, CdfKind kind, ValueForm form) {
    Column c;
    c.name = name;
    c.physical = physical;
    c.logical = logical;
    c.kind = kind;
    c.wide = false;
    c.form = form;
    return c;
}

// While valid is false the four numbers mean nothing. Write skips such rows when it builds the box
// of a block.
struct Bounds {
    bool valid = false;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// A whole shapefile in memory. The dBASE record count sets rows, and shapes has exactly that many
// entries, so one row index serves both the columns and the bounds.
struct Source {
    std::string name;
    int rows = 0;
    std::vector<Column> columns;
    std::vector<std::string> missing;
    std::vector<Bounds> shapes;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool utf8 = false;
};

// A kind needs a compressor (create), must carry no v2Message when the table is older than V9, and
// must have a decoder. Asking for the decoder uses the wide flag of the kind's own entry, not that
// of the column.
inline bool KindAvailable(CdfKind kind, bool v9) {
    const CompressionKindInfo& info = CompressionKindOf(kind);
    if (!info.create || (!v9 && info.v2Message)) return false;
    return CreateColumnDecoder(kind, info.wide) != nullptr;
}

// Kind for an integer column: runs of equal values favour the RLE form.
inline CdfKind IntegerKind(const std::vector<std::int64_t>& v, bool wide) {
    std::size_t changes = 0;
    for (std::size_t i = 1; i < v.size(); ++i) changes += v[i] != v[i - 1];
    // RLE is taken when fewer than half as many changes as rows occur: 10 rows with 4 changes give
    // 8 < 10 and use it, 5 changes give 10 < 10 and do not. The size test keeps a single row,
    // which has no changes, out of the RLE form.
    const bool runs = v.size() > 1 && changes * 2 < v.size();
    if (wide) return runs ? CdfKind::RleNL64 : CdfKind::NL64;
    return runs ? CdfKind::RleNL32 : CdfKind::NL32;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
inline std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, which puts the leap day at the very
    // end of the shifted year.
    y -= m <= 2;
    // Division in C++ truncates toward zero, so negative years are moved down by 399 first to get
    // the floor; year -1 falls in era -1, and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. The factor 153/5 reproduces the 31 and 30 day
    // pattern: January is month 10 and starts at (1530 + 2) / 5 = day 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and the last term moves day 0 to 1970-01-01. For that
    // date era is 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The dBASE text of a field as wide text (UTF-8 with a .cpg saying so, else
// code page 1252).
inline std::u16string DbfText(const char* text, bool utf8) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The text must not be null. Trailing blanks are the padding of fixed-width dBASE fields and
    // are cut off; leading blanks stay.
    std::size_t n = std::strlen(text);
    while (n > 0 && p[n - 1] == ' ') --n;
    // One UTF-16 unit per input byte is enough for both encodings, and the spare units leave room
    // for a terminator.
    std::vector<WCHAR> wide(n + 2);
    // The result is taken as a byte count that includes the terminating unit: 8 bytes mean 8 / 2 -
    // 1 = 3 characters. Anything below 2 leaves the string empty.
    const int got = CodePageToWide(p, utf8 ? 511u : 1252u, wide.data(), static_cast<int>(n), static_cast<int>(wide.size()));
    if (got >= 2) out.assign(wide.data(), static_cast<std::size_t>(got / 2 - 1));
    return out;
}

// Reads the geometry twice, first for the bounds of each row and then for the shape column, and
// after that the dBASE fields one by one. The columns come out as shape (if its kind is
// available), FID, then the fields in file order. Throws when either file cannot be opened, after
// closing the other.
inline Source Load(const std::string& base, int version) {
    const bool v9 = version >= 0x900;
    Source s;
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole string
    // becomes the name.
    s.name = base.substr(base.find_last_of('/') + 1);
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    DBFHandle dbf = DBFOpen(base.c_str(), "rb");
    if (!shp || !dbf) {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
        throw std::runtime_error("cannot open " + base);
    }
    int entities = 0, type = 0;
    double mn[4], mx[4];
    SHPGetInfo(shp, &entities, &type, mn, mx);
    s.minX = mn[0];
    s.minY = mn[1];
    s.maxX = mx[0];
    s.maxY = mx[1];
    s.rows = DBFGetRecordCount(dbf);
    {
        std::FILE* cpg = std::fopen((base + ".cpg").c_str(), "rb");
        if (cpg) {
            char line[32] = {};
            // Only the first five characters are compared, so a line end or more text after them
            // does no harm. A missing or empty file leaves utf8 false.
            s.utf8 = std::fgets(line, sizeof line, cpg) && std::strncmp(line, "UTF-8", 5) == 0;
            std::fclose(cpg);
        }
    }
    s.shapes.resize(static_cast<std::size_t>(s.rows));
    // The two files may differ in length. Rows past the last shape keep invalid bounds, and shapes
    // past the last row are not read.
    for (int i = 0; i < s.rows && i < entities; ++i) {
        SHPObject* o = SHPReadObject(shp, i);
        if (o && o->nSHPType != SHPT_NULL && o->nVertices > 0)
            s.shapes[static_cast<std::size_t>(i)] = {true, o->dfXMin, o->dfYMin, o->dfXMax, o->dfYMax};
        if (o) SHPDestroyObject(o);
    }
    // The shape column: points through the point kind, the rest through the
    // line kind. V2 tables keep x and y only.
    const bool isPoint = type == SHPT_POINT || type == SHPT_POINTZ || type == SHPT_POINTM;
    Column shape = MakeColumn("SHAPE", "SHAPE", "SHAPE", isPoint ? CdfKind::Point : CdfKind::Line, ValueForm::Shape);
    const bool hasZ = v9 && (type == SHPT_POINTZ || type == SHPT_ARCZ || type == SHPT_POLYGONZ || type == SHPT_MULTIPOINTZ);
    const bool hasM = v9 && (hasZ || type == SHPT_POINTM || type == SHPT_ARCM || type == SHPT_POLYGONM || type == SHPT_MULTIPOINTM);
    // The last digit of a shapefile type is its plane form, with 10 added for Z and 20 for M.
    // PolygonZ, 15, gives 5 here and 15 again below for V9, but plain 5 for V2, where hasZ and
    // hasM are false.
    const int base2d = type % 10 == 1 ? 1 : type % 10 == 3 ? 3 : type % 10 == 5 ? 5 : 8;
    shape.shapeType = static_cast<std::uint32_t>(hasZ ? base2d + 10 : hasM ? base2d + 20 : base2d);
    if (hasZ && !hasM) shape.shapeType = static_cast<std::uint32_t>(base2d + 10);
    const double span = std::max(mx[0] - mn[0], mx[1] - mn[1]);
    // The longer side of the extent is cut into 2^30 cells and the same cell size serves x and y.
    // An extent without size, such as a single point, gets cell size 1 instead of 0. Write
    // computes its scale as the reciprocal of this, so the two must change together.
    shape.gridSize = span > 0 ? span / 1073741824.0 : 1.0;
    shape.originZ = mn[2];
    shape.gridSizeZ = mx[2] > mn[2] ? (mx[2] - mn[2]) / 1073741824.0 : 1.0;
    for (int i = 0; i < s.rows; ++i) {
        SHPObject* o = i < entities ? SHPReadObject(shp, i) : nullptr;
        decore::shp_t sh;
        if (o && o->nSHPType != SHPT_NULL && o->nVertices > 0) {
            // Points and multipoints have no part list. Lines and polygons get at least one part,
            // even if the library reports none; its start is then written as vertex 0.
            const int parts = isPoint || base2d == 8 ? 0 : std::max(1, o->nParts);
            sh.Create(shape.shapeType, o->nVertices, parts, 0);
            if (parts) {
                BYTE* ps = sh.GetParts();
                for (int k = 0; k < parts; ++k) decore::StoreInt32(ps + 4 * k, o->nParts ? o->panPartStart[k] : 0);
            }
            sh.SetPoints(o->padfX, o->padfY);
            if (hasZ) sh.SetZs(o->padfZ);
            if (hasM) sh.SetMs(o->padfM);
            // Comes after the coordinates are set, because the extent is derived from them.
            sh.RecomputeExtent();
        }
        // A shape that was never created has size 0, which marks the row as null. The row is still
        // added, so nulls and shapes keep the same length as the table.
        shape.nulls.push_back(sh.GetSize() == 0 ? 1 : 0);
        shape.shapes.push_back(sh);
        if (o) SHPDestroyObject(o);
    }
    // Not row values in this column: Compress reads the pair as originX and originY, and Write as
    // xShift and yShift.
    shape.doubles = {mn[0], mn[1]};  // grid origin
    if (KindAvailable(shape.kind, v9)) s.columns.push_back(std::move(shape));
    else s.missing.push_back("SHAPE: " + std::string(CompressionKindOf(shape.kind).name));

    Column fid = MakeColumn("FID", "INT32", "OID", CdfKind::NL32, ValueForm::Integer);
    fid.values.reserve(static_cast<std::size_t>(s.rows));
    for (int i = 0; i < s.rows; ++i) fid.values.push_back(i);
    fid.nulls.assign(static_cast<std::size_t>(s.rows), 0);
    // If the shape column was left out, FID lands at index 0, which is the default of
    // Written::extentField. Putting another column before it would move the extent to that column.
    s.columns.push_back(fid);

    for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        const DBFFieldType t = DBFGetFieldInfo(dbf, f, name, &width, &decimals);
        Column c = MakeColumn(name, "INT32", "INT32", CdfKind::NL32, ValueForm::Integer);
        const char* missingKind = nullptr;
        // A number with decimals is FLOAT64 in the Dbl kind for V9, but a STRING in the Word kind
        // for V2, while its logical type is FLOAT64 in both. Strings and logical fields are text
        // in either version.
        const bool text = t == FTString || t == FTLogical || (t == FTDouble && !v9 && decimals > 0);
        if (text || (t == FTDouble && decimals > 0)) {
            c.form = t == FTDouble ? ValueForm::Double : ValueForm::Text;
            c.storedAsText = text;
            c.kind = text ? CdfKind::Word : CdfKind::Dbl;
            c.physical = text ? "STRING" : "FLOAT64";
            c.logical = t == FTDouble ? "FLOAT64" : "STRING";
            for (int r = 0; r < s.rows; ++r) {
                const bool isNull = DBFIsAttributeNULL(dbf, r, f);
                c.nulls.push_back(isNull ? 1 : 0);
                c.texts.push_back(isNull ? u"" : DbfText(DBFReadStringAttribute(dbf, r, f), s.utf8));
                c.doubles.push_back(isNull ? 0.0 : DBFReadDoubleAttribute(dbf, r, f));
            }
        } else if (t == FTInteger || (t == FTDouble && decimals == 0 && width <= 18)) {
            bool fits32 = true;
            for (int r = 0; r < s.rows; ++r) {
                const bool isNull = DBFIsAttributeNULL(dbf, r, f);
                // A null row is stored as 0, so it cannot push the column to 64 bits; it does
                // count as a value when IntegerKind looks for runs.
                const std::int64_t v = isNull ? 0 : static_cast<std::int64_t>(std::llround(DBFReadDoubleAttribute(dbf, r, f)));
                c.values.push_back(v);
                c.nulls.push_back(isNull ? 1 : 0);
                fits32 = fits32 && v >= INT32_MIN && v <= INT32_MAX;
            }
            // One value outside the 32-bit range, such as 2147483648, turns the whole column into
            // INT64. This has to be settled before the kind is chosen.
            c.wide = !fits32;
            if (c.wide) c.physical = c.logical = "INT64";
            c.kind = IntegerKind(c.values, c.wide);
        } else if (t == FTDate && !v9) {
            c.logical = "DATETIME";
            for (int r = 0; r < s.rows; ++r) {
                const char* text = DBFIsAttributeNULL(dbf, r, f) ? "" : DBFReadStringAttribute(dbf, r, f);
                c.values.push_back(std::atoi(text));  // YYYYMMDD as one integer
                c.nulls.push_back(*text ? 0 : 1);
            }
            c.kind = IntegerKind(c.values, false);
        } else {
            // V9 dates: milliseconds since 1970-01-01 through the time kind.
            c = MakeColumn(name, "DATETIME", "DATETIME", CdfKind::Time, ValueForm::Time);
            c.wide = true;
            for (int r = 0; r < s.rows; ++r) {
                // The library returns its own buffer, which a later read may overwrite, so the
                // text is used up within this pass.
                const char* text = DBFIsAttributeNULL(dbf, r, f) ? "" : DBFReadStringAttribute(dbf, r, f);
                const int ymd = std::atoi(text);
                // 19700102 splits into 1970, 1 and 2, which is day 1 and so 86400000. For an empty
                // text the number has no meaning, but the null flag keeps the accessor from
                // handing it out.
                c.values.push_back(DaysFromCivil(ymd / 10000, ymd / 100 % 100, ymd % 100) * 86400000ll);
                c.nulls.push_back(*text ? 0 : 1);
            }
        }
        // The test runs on the final kind, so it must stay behind the branches above. A refused
        // column is reported by name and dropped; the others move up, and their indexes follow
        // from what is left.
        if (!missingKind && !KindAvailable(c.kind, v9)) missingKind = CompressionKindOf(c.kind).name;
        if (missingKind) s.missing.push_back(c.name + ": " + missingKind);
        else s.columns.push_back(std::move(c));
    }
    SHPClose(shp);
    DBFClose(dbf);
    return s;
}

// Reference count and read position of the accessors over a column slice of
// n rows.
template <class Interface>
class SliceCursor : public Interface {
public:
    // The creator holds the first reference. The last Release deletes the object, so it has to
    // come from new.
    explicit SliceCursor(int n) : m_n(n) {}
    long AddRef() override { return ++m_refs; }
    long Release() override {
        const long r = --m_refs;
        if (r == 0) delete this;
        return r;
    }
    int GetCount() override { return m_n; }
    void Rewind() override { m_pos = 0; }
    // Steps first and tests afterwards: row 0 is current from the start or after Rewind. With 3
    // rows the calls return true, true, false.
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
        // One buffer holds n values, then n flag bytes, then 8 spare zero bytes. Three doubles
        // take 24 bytes, their flags sit at offsets 24 to 26, and the total is 35.
        m_raw.assign(sizeof(T) * static_cast<std::size_t>(n) + static_cast<std::size_t>(n) + 8, 0);
        auto* v = reinterpret_cast<T*>(m_raw.data());
        for (int i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<T, double>) v[i] = c.doubles[static_cast<std::size_t>(first + i)];
            else v[i] = static_cast<T>(c.values[static_cast<std::size_t>(first + i)]);
            m_raw[sizeof(T) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i)] = c.nulls[static_cast<std::size_t>(first + i)];
            m_hasNulls = m_hasNulls || c.nulls[static_cast<std::size_t>(first + i)];
        }
    }
    bool GetValue(CdfValue*) override { return false; }
    // An empty slice has no array. Otherwise the flags begin right behind the n-th value, and
    // m_hasNulls tells whether one of them is set.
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
        // Raw bytes, because shapes and flags share the block. The shapes are therefore
        // constructed in place below and must be destroyed by hand.
        m_raw.reset(new BYTE[sizeof(decore::shp_t) * static_cast<std::size_t>(n) + static_cast<std::size_t>(n) + 8]);
        m_arr = reinterpret_cast<decore::shp_t*>(m_raw.get());
        BYTE* flags = reinterpret_cast<BYTE*>(m_arr + n);
        for (int i = 0; i < n; ++i) {
            new (&m_arr[i]) decore::shp_t(c.shapes[static_cast<std::size_t>(first + i)]);
            flags[i] = c.nulls[static_cast<std::size_t>(first + i)];
            m_hasNulls = m_hasNulls || flags[i];
        }
    }
    // Runs before m_raw frees its bytes, so the shapes are still intact while their destructors
    // run.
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
    // Keeps a reference to the column and copies nothing, so the column must outlive the accessor.
    SliceRecordAccessor(const Column& c, int first, int n, bool texts) : SliceCursor(n), m_c(c), m_first(first), m_texts(texts) {}
    bool GetValue(CdfValue* out) override {
        if (m_pos >= m_n) return false;
        const std::size_t i = static_cast<std::size_t>(m_first + m_pos);
        *out = CdfValue{};
        // Still true: the row exists, and the cleared record says it is null. False is kept for a
        // position past the last row.
        if (m_c.nulls[i]) return true;
        if (m_texts) {
            out->kind = CdfValueKind::WideString;
            // Points into the string held by the column; the receiver does not own it.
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

// Packs n rows from first on into the bytes of one miniblock. Compressor, stream and accessor are
// reference counted, so each is released on the normal path and again in the catch block before
// the error goes on. The range must lie within the column; n may be 0.
inline std::vector<std::uint8_t> Compress(const Column& c, int first, int n, bool v9) {
    ICdfCompressor* comp = CreateCdfCompressor(CompressionKindOf(c.kind).guid, nullptr);
    if (!comp) throw std::runtime_error("no compressor for " + c.name);
    CdfBufStream* stream = CdfBufStream::Create(v9);
    // The grid has to be set before the rows are compressed, and must match the settings Write
    // stores with the field, which describe the same grid to a reader.
    if (c.form == ValueForm::Shape) {
        CdfParamSet* ps = comp->GetParams();
        ps->originX = c.doubles.size() > 0 ? c.doubles[0] : 0;
        ps->originY = c.doubles.size() > 1 ? c.doubles[1] : 0;
        ps->gridSize = c.gridSize;
        ps->originZ = c.originZ;
        ps->gridSizeZ = c.gridSizeZ;
    }
    ICdfDataAccessor* acc = nullptr;
    if (c.form == ValueForm::Time) comp->GetParams()->keepMilliseconds = true;
    // The order of the tests matters. V2 doubles have form Double but must go out as text, so
    // storedAsText is checked before Double, and Time columns are caught before the wide test.
    if (c.form == ValueForm::Shape) acc = new ShapeAccessor(c, first, n);
    else if (c.form == ValueForm::Time) acc = new SliceRecordAccessor(c, first, n, false);
    else if (c.form == ValueForm::Text || c.storedAsText) acc = new SliceRecordAccessor(c, first, n, true);
    else if (c.form == ValueForm::Double) acc = new SliceAccessor<double>(c, first, n);
    else if (c.wide) acc = new SliceAccessor<std::int64_t>(c, first, n);
    else acc = new SliceAccessor<int>(c, first, n);
    std::vector<std::uint8_t> out;
    try {
        comp->Compress(acc, v9, stream);
        // The bytes are copied out while the stream is still held.
        out.assign(stream->GetData(), stream->GetData() + stream->GetLength());
    } catch (...) {
        acc->Release();
        stream->Release();
        comp->Release();
        throw;
    }
    acc->Release();
    stream->Release();
    comp->Release();
    return out;
}

// Describes the layout of the written table; boxKinds and boxes have one entry per block, in block
// order.
struct Written {
    int blocks = 0;
    int blockRows = 0;
    int extentField = 0;  // logical index
    double originX = 0, originY = 0, scale = 1;
    std::vector<int> boxKinds;
    std::vector<std::array<std::int32_t, 4>> boxes;
};

// Writes <outBase>.kvo and <outBase>.kvi; throws the writer's text on failure.
inline Written Write(const Source& s, const std::string& outBase, int version, int blockRows) {
    const bool v9 = version >= 0x900;
    Written w;
    w.blockRows = std::max(1, blockRows);
    // Rounds up: 2500 rows in blocks of 1000 give 3499 / 1000 = 3 blocks, the last with 500 rows.
    // A table without rows still gets one empty block.
    w.blocks = std::max(1, (s.rows + w.blockRows - 1) / w.blockRows);
    w.originX = s.minX;
    w.originY = s.minY;
    const double span = std::max(s.maxX - s.minX, s.maxY - s.minY);
    w.scale = span > 0 ? 1073741824.0 / span : 1.0;
    IKVOFileWriter* kw = CreateKVOFileWriter();
    const std::string path = outBase + ".kvo";
    const std::u16string wpath = win32::FromHostPath(path);
    try {
        if (kw->open(wpath.c_str(), false) != 0) throw "Can't create output kvo file";
        kw->setVersion(version);
        kw->setCodePage(static_cast<int>(kCodePageUtf16LE));  // texts travel as UTF-16 atoms
        const int P = static_cast<int>(s.columns.size());
        kw->setPhysFieldNumber(P);
        for (const Column& c : s.columns) kw->addPhysField(CPhysFieldDescriptor{CompressionKindOf(c.kind).guid, 0});
        kw->setBlocksNumber(w.blocks);
        kw->setLogFieldNumber(P);
        kw->setExtCount(1);
        for (int b = 0; b < w.blocks; ++b) {
            const int first = b * w.blockRows;
            const int n = std::min(w.blockRows, s.rows - first);
            for (int p = P - 1; p >= 0; --p) {
                const auto bytes = Compress(s.columns[static_cast<std::size_t>(p)], first, std::max(0, n), v9);
                kw->writeMiniblock(b, p, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            }
            kw->addBlock(static_cast<std::uint32_t>(std::max(0, n)));
        }
        kw->setBlocksNumber(w.blocks);
        // Logical and physical fields share one index, the position in s.columns, which is why p
        // can serve as the extent field below.
        for (int p = 0; p < P; ++p) {
            const Column& c = s.columns[static_cast<std::size_t>(p)];
            ICdfFormatter9x0* f = ParseFieldType(version, c.physical, c.logical);
            if (!f) throw "no formatter";
            f->SetBinding(false, 0, GUID{}, 0);
            if (c.form == ValueForm::Shape) {
                CShapeSettings ss;
                ss.shapeType = c.shapeType;
                ss.gridSize = c.gridSize;
                ss.xShift = c.doubles[0];
                ss.yShift = c.doubles[1];
                ss.gridSizeZ = c.gridSizeZ;
                ss.zShift = c.originZ;
                // The far edge of the longer side: span divided by gridSize is 2^30.
                ss.xmax = ss.ymax = 1073741824;
                f->SetShapeSettings(ss);
                w.extentField = p;
            }
            std::vector<BYTE> name;
            // Widens each character to two bytes, low byte first, as the UTF-16 code page set
            // above requires. "AB" becomes 41 00 42 00, and the length passed on is 4 bytes
            // without a terminator.
            for (char ch : c.name) name.insert(name.end(), {static_cast<BYTE>(ch), 0});
            f->SetName(name.data(), static_cast<int>(name.size()));
            std::vector<BYTE> record(static_cast<std::size_t>(f->GetRecordSize()));
            CLogicalRecord r;
            f->WriteRecord(&r, record.data());
            CLogFieldDescription d{r.nameLength, r.name, r.logicalType, r.specInfoSize, r.specInfo};
            kw->addLogField(p, d);
            f->Release();
        }
        kw->addExtent(w.extentField, w.originX, w.originY, w.scale);  // the shape field, else FID
        for (int b = 0; b < w.blocks; ++b) {
            Bounds box;
            for (int r = b * w.blockRows; r < std::min(s.rows, (b + 1) * w.blockRows); ++r) {
                const Bounds& o = s.shapes[static_cast<std::size_t>(r)];
                if (!o.valid) continue;
                // The first valid shape replaces the whole box. Starting from the default zeros
                // would stretch a box of 5 to 9 down to 0.
                if (!box.valid) box = o;
                box.xmin = std::min(box.xmin, o.xmin);
                box.ymin = std::min(box.ymin, o.ymin);
                box.xmax = std::max(box.xmax, o.xmax);
                box.ymax = std::max(box.ymax, o.ymax);
            }
            std::array<std::int32_t, 4> v{};
            // With origin 100 and span 512 the scale is 2097152, so 100.5 becomes 1048576. The far
            // edge of the extent becomes 2^30, which fits 32 bits. A block without shapes keeps
            // four zeros and kind 0.
            if (box.valid) {
                // Grid values of the block's box, truncated toward zero.
                v = {static_cast<std::int32_t>((box.xmin - w.originX) * w.scale), static_cast<std::int32_t>((box.ymin - w.originY) * w.scale),
                     static_cast<std::int32_t>((box.xmax - w.originX) * w.scale), static_cast<std::int32_t>((box.ymax - w.originY) * w.scale)};
            }
            w.boxKinds.push_back(box.valid ? 2 : 0);
            w.boxes.push_back(v);
            kw->addBlockExtentByLogIndex(w.extentField, box.valid ? 2 : 0, v.data());
        }
        // Inside the try block, so a failure while closing also ends in abort.
        kw->close();
    } catch (...) {
        kw->abort();
        kw->Release();
        throw;
    }
    kw->Release();
    return w;
}

// What reading a whole table found.
struct ReadStats {
    std::int64_t values = 0;    // field values decoded (rows x fields)
    std::int64_t points = 0;    // shape points
    std::int64_t checksum = 0;  // sum of the first word of every fixed-size value and of the point counts
};

namespace detail {
// Lets unique_ptr give back a counted reference, also when an exception leaves the scope.
struct Released {
    template <class T>
    void operator()(T* p) const {
        if (p) p->Release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Released>;
}  // namespace detail

// Reads every field of every row of a table through the table driver, the
// decompressors and the formatters. Faults of the table raise
// decore::Exception (or the reader's narrow text).
inline ReadStats ReadEveryField(const std::string& path) {
    ReadStats st;
    detail::Ref<CTableDriver> d(CreateTableDriver());
    const std::u16string wide = win32::FromHostPath(path);
    d->Open(wide.c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    d->LoadBlocks();
    std::vector<BYTE> bytes;
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        // Storage lent to desc, which holds only the pointer and the capacity, so it must live
        // until the formatter has been created from it.
        std::vector<BYTE> spec(256);
        CLogicalFieldDescription desc;
        desc.specInfo = spec.data();
        desc.specInfoCapacity = static_cast<int>(spec.size());
        d->GetLogicalField(l, &desc);
        detail::Ref<ICdfFormatter9x0> f(
            CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr));
        if (!f) throw std::runtime_error("no formatter for field " + std::to_string(l));
        CPhysicalFieldDescriptor pd;
        const int p = d->GetLogicalFieldPhysicalField(l, &pd);
        // The decoder follows the physical field behind the logical one, and is kept for all
        // blocks of the field.
        detail::Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, info.version > 0x8FF));
        if (!dec) throw std::runtime_error("no decoder for field " + std::to_string(l));
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            d->GetBlock(b, &bd);
            const std::int64_t size = d->GetMiniBlockSize(p, b);
            // The buffer is 20 bytes larger than the miniblock, and its full capacity goes to
            // ReadMiniBlock, while the decoder is told the true size.
            bytes.resize(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(p, b, &buf);
            CDecodedBlock block, out;
            block.rowCount = bd.rowCount;
            CShapeSettings ss;
            if (f->GetShapeSettings(&ss)) {
                const std::uint32_t t = ss.shapeType % 10;
                // The value kind follows from the last digit of the type word, so 15 gives 5 and
                // then 51, as 5 does. It must be set before decoding, since the decoder receives
                // this block.
                block.valueKind = t == 3 ? 50 : t == 5 ? 51 : t == 8 ? 53 : 52;
            }
            dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
            if (!f->Format(&block, &out)) throw std::runtime_error("field " + std::to_string(l) + " cannot be formatted");
            st.values += bd.rowCount;
            // Shapes arrive in the extra store, not as fixed-size values, so only their points are
            // counted and the sum below is skipped.
            if (auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get())) {
                for (const decore::shp_t& sh : shapes->shapes) st.points += sh.GetPointCount();
                continue;
            }
            const BYTE* v = out.values.GetData();
            const std::size_t have = out.values.GetSize();
            for (int r = 0; v && out.stride >= 4 && r < bd.rowCount; ++r)
                if (static_cast<std::size_t>(r + 1) * static_cast<std::size_t>(out.stride) <= have)
                    st.checksum += decore::LoadInt32(v + static_cast<std::size_t>(r) * static_cast<std::size_t>(out.stride));
        }
    }
    // Added once, after all fields, so that the point counts affect the checksum too.
    st.checksum += st.points;
    return st;
}

}  // namespace shptable
