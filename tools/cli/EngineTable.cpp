/*
 * Turns a loaded shapefile layer into a .kvo table through CKviWriter. Write first settles a field
 * description for each column, then feeds the rows to the writer block by block, and at the end
 * writes the table and puts the layer's projection text beside it. GridOf supplies the origin and
 * resolution of the shape fields, and the fixed-point probe decides whether a column of doubles is
 * stored as numbers or as text. Refusals leave through Fail, which throws with the layer's name in
 * front.
 */
#include "tools/cli/EngineTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/codecs/columns/FixColumn.h"
#include "engine/codecs/columns/LineColumn.h"
#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/geometry/shp.h"
#include "extractor/kvowriter/TableReadBack.h"

namespace enginetable {

namespace {

using coordsys::CShapeRecord;
using shptable::Column;
using shptable::ValueForm;

// Whether the fixed-point coder keeps every value of the column: each block
// reads back bit for bit, its nulls as nulls.
bool FitsFixed(const Column& c, int blockRows) {
    // Probes the same slices of blockRows rows that Write later hands to the writer, because
    // parameters are chosen for one slice at a time. blockRows must be above 0 or from would not
    // advance. A column without values has no slice and passes.
    for (std::size_t from = 0; from < c.doubles.size(); from += static_cast<std::size_t>(blockRows)) {
        const std::size_t n = std::min(c.doubles.size() - from, static_cast<std::size_t>(blockRows));
        std::vector<double> values(c.doubles.begin() + static_cast<std::ptrdiff_t>(from), c.doubles.begin() + static_cast<std::ptrdiff_t>(from + n));
        std::vector<std::uint8_t> nulls(n, 0);
        // The null flags may be fewer than the values; rows past their end count as not null, as
        // they do in Write.
        for (std::size_t i = 0; i < n && from + i < c.nulls.size(); ++i) nulls[i] = c.nulls[from + i];
        kvcodec::SFixParams params;
        bool exact = false;
        // One slice that is not exact rejects the whole column, since a field has a single type
        // for all its blocks.
        if (!kvcodec::CFixColumn::ChooseParams(values, nulls, c.decimals, params, exact) || !exact) return false;
    }
    return true;
}

// Copies part starts and coordinates into a new record; each point is read as x at byte 0 and y at
// byte 8, and Z and M are not carried over. Type 1, a point, gets no parts.
std::unique_ptr<CShapeRecord> RecordOf(const decore::shp_t& s, std::int32_t type) {
    const std::int32_t n = s.GetPointCount();
    const std::int32_t parts = type == 1 ? 0 : s.GetPartCount();
    auto r = std::make_unique<CShapeRecord>(type, parts, false, n, 2);
    for (std::int32_t p = 0; p < parts; ++p) r->partStarts[p] = decore::LoadInt32(s.GetPart(p));
    for (std::int32_t k = 0; k < n; ++k) {
        r->x[k] = decore::LoadDouble(s.GetPoint(k));
        r->y[k] = decore::LoadDouble(s.GetPoint(k) + 8);
    }
    return r;
}

[[noreturn]] void Fail(const std::string& layer, const std::string& cause) { throw shptable::Error(layer + ": " + cause); }

}  // namespace

void GridOf(const shptable::Source& s, double& originX, double& originY, double& resolution) {
    originX = s.minX;
    originY = s.minY;
    const double side = std::max(s.maxX - s.minX, s.maxY - s.minY);
    // One resolution serves both axes: an extent of 2000 by 1000 gives 2000 / 1073741824, about
    // 1.86e-6. Shapes that all lie at one place have side 0, and 1e-7 keeps the resolution above
    // zero.
    resolution = side > 0 ? side / 1073741824.0 : 1e-7;
}

Result Write(const shptable::Source& s, const std::string& outBase, int blockRows) {
    namespace fs = std::filesystem;
    const std::string layer = s.name;
    Result result;
    GridOf(s, result.originX, result.originY, result.resolution);
    // Ties a column to its description. The pointer goes into s.columns, so the source must
    // outlive the vector. shapeType is 0 for a column without shapes, 1 for points and 3 for
    // lines.
    struct Field {
        const Column* column;
        kvcodec::SKviFieldDesc desc;
        bool asText = false;
        std::int32_t shapeType = 0;
    };
    std::vector<Field> fields;
    for (const Column& c : s.columns) {
        Field f{&c, {}, false, 0};
        f.desc.name = shptable::Utf16(c.name);
        f.desc.sourceSlot = 1;
        switch (c.form) {
        case ValueForm::Integer:
            f.desc.type = 4;
            break;
        case ValueForm::Double:
            // Type 5 is chosen only when the probe finds every block exact. Otherwise the column
            // becomes type 3 and needs one text for each double.
            if (FitsFixed(c, blockRows)) {
                f.desc.type = 5;
                f.desc.parameter = c.decimals;
            } else {
                if (c.texts.size() != c.doubles.size()) Fail(layer, "field " + c.name + ": its values do not read back from the fixed-point coder");
                f.desc.type = 3;
                f.asText = true;
                result.warnings.push_back(layer + ": field " + c.name +
                                          " does not read back as itself from the 32-bit fixed-point coder; kept as its dBASE text");
            }
            break;
        case ValueForm::Text:
            f.desc.type = 3;
            break;
        case ValueForm::Shape: {
            // Going by the decoded kind treats Z and M variants alike: word 11 decodes to 52 and
            // gives shape type 1 with field type 8, word 13 decodes to 50 and gives shape type 3
            // with field type 1.
            const std::uint32_t kind = shptable::DecodedKindOf(c.shapeType);
            if (kind == decore::kGeometryPolygon || kind == decore::kGeometryMultipoint)
                Fail(layer, std::string(kind == decore::kGeometryPolygon ? "polygon" : "multipoint") +
                                " layers cannot be written by the engine writer (it takes points and lines)");
            f.shapeType = kind == decore::kGeometryPoint ? 1 : 3;
            f.desc.type = f.shapeType == 1 ? 8 : 1;
            f.desc.resolution = result.resolution;
            f.desc.originX = result.originX;
            f.desc.originY = result.originY;
            break;
        }
        case ValueForm::Time:
            Fail(layer, "field " + c.name + ": date fields cannot be written by the engine writer");
        }
        // Tests the type and not the column's form, so that doubles kept as text get a width too.
        // It is the longest value in UTF-16 units, 0 if all are empty.
        if (f.desc.type == 3) {
            std::uint32_t width = 0;
            for (const std::u16string& t : c.texts) width = std::max<std::uint32_t>(width, static_cast<std::uint32_t>(t.size()));
            f.desc.width = width;
        }
        fields.push_back(std::move(f));
    }
    kvcodec::CKviWriter w;
    // UTF-8 texts: half the bytes of the writer's default UTF-16LE for these
    // layers' mostly Latin texts.
    if (!w.Init(static_cast<int>(fields.size()), 0x1FF, nullptr)) Fail(layer, w.Error());
    w.SetTableName(layer);
    if (!w.SetTarget(outBase + ".kvo")) Fail(layer, w.Error());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!w.RegisterItem(static_cast<int>(i), fields[i].desc)) Fail(layer, w.Error());
    for (int from = 0; from < s.rows; from += blockRows) {
        // The last block may be short: 2500 rows in blocks of 1000 give 1000, 1000 and 500.
        const int n = std::min(blockRows, s.rows - from);
        if (!w.BeginRecord(n)) Fail(layer, w.Error());
        // Shape values are bare pointers, so this vector owns the records until EndRecord has
        // closed the block.
        std::vector<std::unique_ptr<CShapeRecord>> keep;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const Column& c = *f.column;
            for (int r = 0; r < n; ++r) {
                const std::size_t row = static_cast<std::size_t>(from + r);
                kvcodec::KviValue v;
                const bool isNull = row < c.nulls.size() && c.nulls[row];
                if (f.shapeType) {
                    const decore::shp_t& shape = c.shapes[row];
                    // An empty shape, or one without points, leaves v at its default, the same
                    // value a null row of another column gets.
                    if (!shape.IsEmpty() && shape.GetPointCount() > 0) {
                        keep.push_back(RecordOf(shape, f.shapeType));
                        const std::string fault = kvcodec::PartStartsFault(*keep.back());
                        if (!fault.empty()) Fail(layer, "row " + std::to_string(row) + ": the shape's " + fault);
                        v = static_cast<const CShapeRecord*>(keep.back().get());
                    }
                } else if (isNull) {
                } else if (f.desc.type == 3) {
                    v = c.texts[row];
                } else if (f.desc.type == 5) {
                    v = c.doubles[row];
                } else {
                    // Integers arrive as 64 bits but the field takes 32: 2147483647 passes,
                    // 2147483648 is refused with its row.
                    const std::int64_t x = c.values[row];
                    if (x < INT32_MIN || x > INT32_MAX)
                        Fail(layer, "field " + c.name + ", row " + std::to_string(row) + ": the value " + std::to_string(x) +
                                        " does not fit 32 bits");
                    v = static_cast<std::int32_t>(x);
                }
                // The row given here is r, counted within the block, not the row of the layer.
                if (!w.AddToIndex(static_cast<int>(i), r, v)) Fail(layer, w.Error());
            }
        }
        if (!w.EndRecord()) Fail(layer, w.Error());
        ++result.blocks;
    }
    if (s.rows == 0) Fail(layer, "the layer has no rows");
    if (!w.Write(outBase + ".kvo")) Fail(layer, w.Error());
    if (!s.projection.empty()) {
        const fs::path base(outBase);
        const std::string prj = outBase + ".prj";
        // Written under another name in the same folder and then renamed, so that an existing .prj
        // is replaced in one step. For "dir/roads" this is "dir/.roads.prj.part".
        const std::string tmp = (base.parent_path() / ("." + base.filename().string() + ".prj.part")).string();
        bool written = false;
        {
            std::ofstream out(tmp, std::ios::binary);
            out << s.projection;
            written = static_cast<bool>(out);
        }
        std::error_code ec;
        if (written) fs::rename(tmp, prj, ec);
        if (!written || ec) {
            // The table is already written by now, so it is taken back together with the
            // temporary; otherwise a table without its projection would remain.
            fs::remove(tmp, ec);
            fs::remove(outBase + ".kvo", ec);
            fs::remove(outBase + ".kvi", ec);
            Fail(layer, prj + ": cannot be written");
        }
    }
    return result;
}

}  // namespace enginetable
