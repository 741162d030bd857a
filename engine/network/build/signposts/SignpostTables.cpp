/*
 * Writes the two signpost output tables and converts positions along the edges of the levels. Path
 * rows are sorted and cut into blocks, and CSignpostGeometry works out from the edge's line the
 * drawn-length position that goes beside each stored one. The feature table takes its columns from
 * the largest branch and toward counts, then gets one row per signpost with its texts and its
 * streets' lines. Both writers fill a CKviWriter block by block and use the target path only at
 * the end. The table readers are moved by Seek as the rows are built, so their current record has
 * changed when a writer returns.
 */
#include "engine/network/build/signposts/SignpostTables.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/coordsys/geometry/ShapeRecord.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace netbuild {

namespace {

// Turns a false result into the module's -16 exception, so the writers below can chain calls
// without passing a status back.
void Check(bool ok) {
    if (!ok) ThrowIMException(-16);
}

// Builds the numbered column names: Numbered(u"Branch", 3, u"Dir") gives "Branch3Dir". Copying
// char by char into UTF-16 is enough because to_string gives only ASCII digits here.
std::u16string Numbered(const char16_t* prefix, int k, const char16_t* suffix) {
    const std::string n = std::to_string(k);
    return prefix + std::u16string(n.begin(), n.end()) + suffix;
}

// An empty host path raises before the writer is asked to write anything.
void WriteTo(kvcodec::CKviWriter& writer, const std::u16string& path) {
    const std::string host = win32::HostPath(path);
    Check(!host.empty() && writer.Write(host));
}

}  // namespace

// ---- positions along a level's lines ---------------------------------------

void CSignpostGeometry::ReadLine(std::uint32_t level, std::uint32_t edge, std::vector<double>& x,
                                 std::vector<double>& y) {
    // A level may be in range and still have a null table, so both are tested before the reference
    // is taken.
    if (level >= m_levels.size() || !m_levels[level]) ThrowIMException(-16);
    CSourceTableReader& t = *m_levels[level];
    if (edge >= t.GetCount()) ThrowIMException(-16);
    std::vector<std::int32_t> xy;
    // ReadShape works on the current record, so the Seek must come first.
    t.Seek(edge);
    Check(t.ReadShape(xy));
    double ox = 0, oy = 0;
    t.GetOffsets(&ox, &oy);
    const double scale = t.GetScale();
    x.resize(xy.size() / 2);
    y.resize(xy.size() / 2);
    // The shape holds integer grid pairs, x then y. Real coordinates are grid * scale + offset:
    // with scale 0.5 and offset 100, a stored 7 becomes 103.5.
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = xy[2 * i] * scale + ox;
        y[i] = xy[2 * i + 1] * scale + oy;
    }
}

// Finds the segment that holds the measured distance M * f, then takes the same share of that
// segment's drawn length. Example: measured lengths 10 and 30, drawn lengths 20 and 20, f = 0.5.
// The target is 20 of 40, which lies 10 into the second segment, so the result is (20 * 10 / 30 +
// 20) / 40 = 0.667.
double CSignpostGeometry::GetGeometryPosition(std::uint32_t level, std::uint32_t edge, float f) {
    std::vector<double> x, y;
    ReadLine(level, edge, x, y);
    const std::size_t n = x.size();
    // With a single segment the measured and the drawn share are the same, so no lengths are
    // needed.
    if (n <= 2) return f;
    std::vector<double> measured(n - 1), drawn(n - 1);
    double M = 0, P = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        Check(MeasureDistance({x[i], y[i]}, {x[i + 1], y[i + 1]}, measured[i]));
        drawn[i] = std::hypot(x[i + 1] - x[i], y[i + 1] - y[i]);
        M += measured[i];
        P += drawn[i];
    }
    const double t = M * f;
    double m = 0, p = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double s = measured[i], d = drawn[i];
        // Both ends of a segment are inclusive, so a target on a shared point is taken by the
        // earlier segment. A zero-length segment can therefore match only at the very start, where
        // 0 is the answer and the division must be avoided.
        if (m <= t && t <= m + s) return s == 0 ? 0.0 : (d * (t - m) / s + p) / P;
        m += s;
        p += d;
    }
    // Rounding can leave t a hair past the sum of the segments.
    if (f >= 1.0f && P > 0) return 1.0;
    // Reached when no segment holds the target, for example with a negative f on a line that has
    // length.
    ThrowIMException(-16);
}

// ---- path table ------------------------------------------------------------

void WriteSignpostPathTable(const std::u16string& path, std::vector<SSignpostPathEdge>& edges,
                            const CSignpostAttributeTable& signposts, CSignpostGeometry& geometry) {
    // Sorts the caller's vector in place. The block cutting below relies on it, since it only
    // compares neighbouring rows to find where a (sequence, level) run ends.
    std::sort(edges.begin(), edges.end(), [](const SSignpostPathEdge& a, const SSignpostPathEdge& b) {
        if (a.sequence != b.sequence) return a.sequence < b.sequence;
        if (a.level != b.level) return a.level < b.level;
        if (a.edge != b.edge) return a.edge < b.edge;
        if (a.to != b.to) return a.to < b.to;
        return a.id < b.id;
    });
    // Half-open ranges [first, end) into edges, one for each block to be written.
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // The empty test must stay first: it starts the first block and keeps blocks.back() and
        // edges[i - 1] from being evaluated at i = 0. A run of 600 rows with one sequence and
        // level gives the ranges 0-250, 250-500 and 500-600.
        const bool cut = blocks.empty() || i - blocks.back().first == 250 ||
                         edges[i].sequence != edges[i - 1].sequence || edges[i].level != edges[i - 1].level;
        if (cut) blocks.emplace_back(i, i);
        blocks.back().second = i + 1;
    }
    kvcodec::CKviWriter writer;
    Check(writer.AddItem(8));
    const char16_t* names[8] = {u"SignpostID", u"Sequence",  u"EdgeFCID", u"EdgeFID",
                                u"EdgeFrmPos", u"EdgeToPos", u"SMFrmPos", u"SMToPos"};
    for (int i = 0; i < 8; ++i) {
        kvcodec::SKviFieldDesc d;
        d.name = names[i];
        // The types must agree with the values added below: items 0 to 3 receive 32-bit integers,
        // items 4 to 7 doubles.
        d.type = i < 4 ? 4 : 5;
        if (i >= 4) d.parameter = 6;
        Check(writer.RegisterItem(i, d));
    }
    for (const auto& [first, end] : blocks) {
        Check(writer.BeginRecord(static_cast<int>(end - first)));
        for (std::size_t k = first; k < end; ++k) {
            const SSignpostPathEdge& e = edges[k];
            // Row numbers start again at 0 in each block.
            const int row = static_cast<int>(k - first);
            // The "SignpostID" column stores what FindFirst returns for the id, narrowed to 32
            // bits, and not the id itself. A path row whose id has no signpost ends the whole
            // write.
            const std::int64_t id = signposts.FindFirst(e.id);
            if (id < 0) ThrowIMException(-16);
            // The "Edge" positions are fractions of the drawn length, while the "SM" positions
            // keep the stored measured fractions.
            const double drawnFrom = geometry.GetGeometryPosition(e.level, e.edge, e.from);
            const double drawnTo = geometry.GetGeometryPosition(e.level, e.edge, e.to);
            // Values a little past the end are let through without a message: 1.05 passes, 1.2 and
            // -0.01 are reported.
            auto outside = [](double v) { return v > 1.1 || v < 0; };
            if (outside(drawnFrom) || outside(drawnTo) || outside(e.from) || outside(e.to))
                CBuildLog::Message(BuildCodeText(254).c_str(), 254, static_cast<int>(e.level),
                                   static_cast<int>(e.edge), static_cast<int>(e.sequence), double{e.from},
                                   double{e.to}, drawnFrom, drawnTo, static_cast<unsigned long long>(e.id));
            Check(writer.AddToIndex(0, row, static_cast<std::int32_t>(id)));
            Check(writer.AddToIndex(1, row, e.sequence));
            Check(writer.AddToIndex(2, row, static_cast<std::int32_t>(e.level)));
            Check(writer.AddToIndex(3, row, static_cast<std::int32_t>(e.edge)));
            Check(writer.AddToIndex(4, row, drawnFrom));
            Check(writer.AddToIndex(5, row, drawnTo));
            Check(writer.AddToIndex(6, row, double{e.from}));
            Check(writer.AddToIndex(7, row, double{e.to}));
        }
        Check(writer.EndRecord());
    }
    // Without any edges there are no blocks, and a table with its eight items and no records is
    // still written.
    WriteTo(writer, path);
}

// ---- feature table ---------------------------------------------------------

void WriteSignpostFeatureTable(const std::u16string& path, const CSignpostAttributeTable& signposts,
                               CSourceTableReader& attributes, const SSignpostAttributeFields& fields,
                               CSourceTableReader& streets) {
    // The largest number of branch and of toward elements on one signpost. They fix how many
    // numbered columns the table has.
    int B = 0, T = 0;
    signposts.GetMaxElementCounts(&B, &T);
    const int textField = attributes.FindField(fields.text), languageField = attributes.FindField(fields.language),
              directionField = attributes.FindField(fields.direction),
              towardTypeField = attributes.FindField(fields.towardType);
    if (textField < 0 || languageField < 0 || directionField < 0 || towardTypeField < 0) ThrowIMException(-16);

    // Items in registration order; each name's position is its item number.
    std::vector<kvcodec::SKviFieldDesc> items;
    // Appends one column; its index in items becomes its item number, so the order of the add
    // calls is the column order of the table.
    auto add = [&](std::u16string name, int type) {
        kvcodec::SKviFieldDesc d;
        d.name = std::move(name);
        d.type = type;
        items.push_back(d);
    };
    // Must stay the first item, because the row loop writes the exit name to item 0 directly.
    add(u"ExitName", 3);
    // The first five branches and towards come before the rest, and the language and type columns
    // follow all of them. With B = 7 and T = 6, Branch1 is item 1, Toward1 item 11, Branch6 item
    // 16 and Toward6 item 20.
    for (int k = 1; k <= std::min(B, 5); ++k) add(Numbered(u"Branch", k, u""), 3), add(Numbered(u"Branch", k, u"Dir"), 3);
    for (int k = 1; k <= std::min(T, 5); ++k) add(Numbered(u"Toward", k, u""), 3);
    for (int k = 6; k <= B; ++k) add(Numbered(u"Branch", k, u""), 3), add(Numbered(u"Branch", k, u"Dir"), 3);
    for (int k = 6; k <= T; ++k) add(Numbered(u"Toward", k, u""), 3);
    for (int k = 1; k <= B; ++k) add(Numbered(u"Branch", k, u"Lng"), 3);
    for (int k = 1; k <= T; ++k) add(Numbered(u"Toward", k, u"Lng"), 3), add(Numbered(u"Toward", k, u"Typ"), 4);
    // The path geometry is always lines (one part per street edge), so the
    // item is the line item, on the grid of the streets' shape field.
    add(u"Shape", 1);
    // This reference points into the vector, so no column may be added while it is in use.
    kvcodec::SKviFieldDesc& shape = items.back();
    shape.resolution = streets.GetScale();
    streets.GetOffsets(&shape.originX, &shape.originY);
    // Looks a column up by name, so the row loop need not repeat the layout arithmetic. It raises
    // if an element's number goes past the counts the columns were made from.
    auto itemOf = [&](const std::u16string& name) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].name == name) return static_cast<int>(i);
        ThrowIMException(-16);
    };

    kvcodec::CKviWriter writer;
    Check(writer.AddItem(static_cast<int>(items.size())));
    for (std::size_t i = 0; i < items.size(); ++i) Check(writer.RegisterItem(static_cast<int>(i), items[i]));
    // "Shape" was added last, so its number is one less than the count.
    const int shapeItem = static_cast<int>(items.size()) - 1;

    const std::vector<SSignpost>& all = signposts.Signposts();
    // The writer is handed raw shape pointers, so the shapes of a block stay owned here until
    // EndRecord has run for it.
    std::vector<std::unique_ptr<coordsys::CShapeRecord>> shapes;
    // Moves the attribute table to the record and reads one field. A null value comes back as
    // empty text; a value that cannot be read raises.
    auto text = [&](std::uint32_t record, int field) {
        std::u16string v;
        attributes.Seek(record);
        Check(attributes.GetValueText(field, v));
        return v;
    };
    for (std::size_t s = 0; s < all.size(); ++s) {
        const int row = static_cast<int>(s % 400);
        if (row == 0) {
            // The finished block is closed before its shapes are released, and only then is the
            // next one opened with its exact row count. 900 signposts give blocks of 400, 400 and
            // 100 rows.
            if (s > 0) Check(writer.EndRecord());
            shapes.clear();
            Check(writer.BeginRecord(static_cast<int>(std::min<std::size_t>(400, all.size() - s))));
        }
        const SSignpost& sign = all[s];
        // Column numbers come from counting the elements in their stored order, separately for
        // branches and towards, and start again for each signpost.
        int branch = 0, toward = 0;
        for (const SSignpostElementRef& e : sign.elements) {
            if (e.type == 0) {
                Check(writer.AddToIndex(0, row, text(e.record, textField)));
            } else if (e.type == 1) {
                ++branch;
                Check(writer.AddToIndex(itemOf(Numbered(u"Branch", branch, u"")), row, text(e.record, textField)));
                Check(writer.AddToIndex(itemOf(Numbered(u"Branch", branch, u"Dir")), row,
                                        text(e.record, directionField)));
                Check(writer.AddToIndex(itemOf(Numbered(u"Branch", branch, u"Lng")), row,
                                        text(e.record, languageField)));
            } else if (e.type == 2) {
                ++toward;
                Check(writer.AddToIndex(itemOf(Numbered(u"Toward", toward, u"")), row, text(e.record, textField)));
                Check(writer.AddToIndex(itemOf(Numbered(u"Toward", toward, u"Lng")), row,
                                        text(e.record, languageField)));
                Check(writer.AddToIndex(itemOf(Numbered(u"Toward", toward, u"Typ")), row,
                                        SignpostTextToInt(text(e.record, towardTypeField))));
            }
        }
        // The integer "Typ" columns get an explicit 0 for the towards this signpost lacks; its
        // unused text columns are simply not added. With T = 3 and one toward, Toward2Typ and
        // Toward3Typ are set to 0.
        for (int k = toward + 1; k <= T; ++k)
            Check(writer.AddToIndex(itemOf(Numbered(u"Toward", k, u"Typ")), row, std::int32_t{0}));

        // The street edges' lines in stored order, one part each.
        std::vector<std::vector<std::int32_t>> parts;
        std::size_t points = 0;
        for (std::int32_t r : sign.streets) {
            // The sign is tested before the cast, since a negative record number would turn into a
            // large unsigned one.
            if (r < 0 || static_cast<std::uint32_t>(r) >= streets.GetCount()) ThrowIMException(-16);
            streets.Seek(static_cast<std::uint32_t>(r));
            std::vector<std::int32_t> xy;
            // Four integers are two points, the least that makes a line.
            Check(streets.ReadShape(xy) && xy.size() >= 4);
            points += xy.size() / 2;
            parts.push_back(std::move(xy));
        }
        // The record is created with its part and point totals, which is why all parts are read
        // before any coordinate is stored.
        auto line = std::make_unique<coordsys::CShapeRecord>(3, static_cast<std::int32_t>(parts.size()), false,
                                                             static_cast<std::int32_t>(points), 2);
        double ox = 0, oy = 0;
        streets.GetOffsets(&ox, &oy);
        const double scale = streets.GetScale();
        // Runs on across the parts: parts of 3 and 2 points start at 0 and 3.
        std::int32_t at = 0;
        // The box starts inside out at the limits of double, so the first point replaces all four
        // sides.
        line->xmin = line->ymin = 1.7976931348623157e308;
        line->xmax = line->ymax = -1.7976931348623157e308;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            line->partStarts[p] = at;
            for (std::size_t i = 0; i < parts[p].size(); i += 2, ++at) {
                const double x = parts[p][i] * scale + ox, y = parts[p][i + 1] * scale + oy;
                line->x[at] = x;
                line->y[at] = y;
                line->xmin = std::min(line->xmin, x);
                line->xmax = std::max(line->xmax, x);
                line->ymin = std::min(line->ymin, y);
                line->ymax = std::max(line->ymax, y);
            }
        }
        Check(writer.AddToIndex(shapeItem, row, static_cast<const coordsys::CShapeRecord*>(line.get())));
        // Moving the unique_ptr leaves the object where it is, so the pointer just given to the
        // writer stays valid.
        shapes.push_back(std::move(line));
    }
    // The last block is still open here. With no signposts none was begun, so there is nothing to
    // end.
    if (!all.empty()) Check(writer.EndRecord());
    WriteTo(writer, path);

    // The streets' projection file beside the table (a failed copy is
    // not an error).
    auto withPrj = [](const std::u16string& p) {
        // A dot counts as the start of an extension only after the last separator: "a.b\roads"
        // becomes "a.b\roads.prj", and "a.b\roads.dat" also becomes "a.b\roads.prj".
        const std::size_t name = p.find_last_of(u"\\/"), dot = p.find_last_of(u'.');
        const bool hasExtension = dot != std::u16string::npos && (name == std::u16string::npos || dot > name);
        return (hasExtension ? p.substr(0, dot) : p) + u".prj";
    };
    std::u16string source = withPrj(streets.Path());
    // Falls back to the name with the suffix appended, so "roads.dat.prj" is tried when
    // "roads.prj" is not there.
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) source = streets.Path() + u".prj";
    // FALSE lets the copy replace a projection file that already exists beside the table.
    CopyFileW(source.c_str(), withPrj(path).c_str(), FALSE);
}

}  // namespace netbuild
