/*
 * Copies the features of a task's cursor into dBASE tables and a shapefile. Extract clears the
 * used names, has PlanLayout fix columns, names and table numbers once, then feeds each feature to
 * a Part, which holds the open files of one set. A Part is opened by the first feature that needs
 * it and closed when OverLimit reports that a file has grown to the limit; the next feature opens
 * another one with the following table numbers. Close has to run for a part to be complete, since
 * only there do the further tables get their copy of the shapes. Failures travel as thrown str_t
 * texts.
 */
#include "extractor/shp/SHPExtractor.h"

#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Bixx/values/TypedValue.h"
#include "engine/coordsys/shapefile/ShapefileWriter.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/Coding.h"
#include "extractor/dda/Messages.h"
#include "extractor/dda/PathHelpers.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "platform/win32/codepage.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace dda {
namespace {

constexpr int kColumnsPerTable = 1022;
constexpr int kProgressEvery = 1231;
constexpr int kIntegerWidth = 11;  // "-2147483648"
constexpr int kMsgAnalyzing = 10200;
constexpr int kMsgExtractingTo = 10201;

std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    // The first call only measures, the second converts. The length is passed without the
    // terminator, so n counts no trailing NUL and the string has exactly the text's bytes.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

[[noreturn]] void Fail(const char16_t* what, const std::u16string& file) {
    throw decore::str_t((std::u16string(what) + u" " + file).c_str());
}

// Civil date of a day count from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    // Moves day 0 to 0000-03-01, so that a leap day is the last day of its year. For z = 0 the
    // steps give era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so a negative z is lowered first to get the floor. That
    // keeps doe within 0..146096, the days of one 400-year era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March = 0; every five of them from March on span 153 days, which lets one
    // linear formula find the month and the day.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// "YYYYMMDD" of a date value; empty for a value that holds no date.
std::string DateText(const decore::gis_variant_t& v) {
    std::int64_t year = 0;
    int month = 0, day = 0;
    if (v.Kind() == decore::ValueKind::DateTime) {
        const std::int64_t ms = v.GetDateTime();
        std::int64_t days = ms / 86400000;
        // Rounds down for times before 1970: -1 ms divides to day 0 with remainder -1 and must
        // become day -1, 1969-12-31.
        if (ms % 86400000 < 0) --days;
        CivilFromDays(days, year, month, day);
    } else if (v.Kind() == decore::ValueKind::Time) {
        const auto* t = static_cast<const decore::BrokenTime*>(v.Payload());
        // The parts of a broken-down time go into the text as stored; no offset is added to the
        // month or the year.
        day = t->field[3];
        month = t->field[4];
        year = t->field[5];
    } else {
        return {};
    }
    // Four digits are all the year has room for in the 8-character column. The empty text makes
    // WriteValue store a null date.
    if (year < 0 || year > 9999) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(year), month, day);
    return text;
}

// Reads any of the numeric kinds as a double. False means the value is no number, and WriteValue
// then stores a null instead of failing.
bool NumberOf(const decore::gis_variant_t& v, double& out) {
    switch (v.Kind()) {
        case decore::ValueKind::Int16: out = v.GetInt16(); return true;
        case decore::ValueKind::Int32: out = v.GetInt32(); return true;
        case decore::ValueKind::Int64: out = static_cast<double>(v.GetInt64()); return true;
        case decore::ValueKind::Float: out = v.GetFloat(); return true;
        case decore::ValueKind::Double: out = v.GetDouble(); return true;
        default: return false;
    }
}

// A number in at most width characters: with the column's decimals, or
// rounded to fewer when the integer part needs the room (shapelib would cut
// the text instead). Empty when even no decimals do not fit.
std::string NumberText(double value, int width, int decimals) {
    if (!std::isfinite(value)) return {};
    // Large enough for any finite double: up to 309 integer digits, a sign, a point and the at
    // most 15 decimals that PlanLayout allows.
    char text[400];
    for (int d = decimals; d >= 0; --d) {
        // The text is padded on the left to width, so a result that fits has exactly that length.
        // With width 6 and 2 decimals, 12345.678 is tried as 12345.68 (8 characters), 12345.7 (7)
        // and then 12346, which fits with one leading blank.
        const int n = std::snprintf(text, sizeof text, "%*.*f", width, d, value);
        if (n > 0 && n <= width) return text;
    }
    return {};
}

// One column of a part: the field it takes its values from and where.
struct Column {
    int field;   // index in the cursor's field list
    int type;    // DDA field type
    int table;   // index into the part's tables
    int column;  // index inside that table
};

// The layout of one call: columns, the shape field and the table of each
// group of 1022 k values. Names are chosen once, for every part alike.
struct Layout {
    // The vectors from here to decimals run in parallel: entry c of each describes the same
    // column.
    std::vector<Column> columns;
    std::vector<std::string> names;  // per column
    // The same names in UTF-16, used in the message when a value can't be written.
    std::vector<std::u16string> wideNames;
    std::vector<DBFFieldType> kinds;
    std::vector<int> widths, decimals;
    // Stays -1 when the source has no shape field; Part then opens no shapefile and Extract skips
    // no feature for its shape.
    int shapeField = -1;
    int shapeTable = 0;  // the table whose base name the shapefile takes
    int shapeType = SHPT_NULL;
    int tableCount = 0;
};

// Walks the fields once, giving each its k, its table and, if its type has a column, its place
// there. The extractor is passed for UniqueName, which records every name it hands out, so
// planning twice without clearing the names would yield different ones.
Layout PlanLayout(IDDAFields* fields, SHPExtractor& extractor) {
    Layout layout;
    const int n = fields ? fields->GetFieldCount() : 0;
    int lastK = -1;
    int columnInTable = 0;
    for (int i = 0; i < n; ++i) {
        auto field = DDAPtr<IDDAField>::Attach(fields->GetField(i));
        if (!field) continue;
        // Fields after the first shape field move down by one. A later shape field still takes a
        // k, although it has no column.
        const int k = layout.shapeField >= 0 ? i - 1 : i;
        // The shape field and the field after it have the same k. With the shape at index 0 both
        // get k = 0, and the test against lastK keeps the second one from opening another table.
        if (k % kColumnsPerTable == 0 && k > lastK) {
            lastK = k;
            ++layout.tableCount;
            columnInTable = 0;
        }
        const int type = field->GetType();
        if (type == kFieldShape) {
            if (layout.shapeField < 0) {
                layout.shapeField = i;
                // The shapes go with the table being filled when the shape field turns up; a shape
                // field at index 1022 has just opened the second table and gets shapeTable 1.
                layout.shapeTable = layout.tableCount - 1;
                auto def = DDAPtr<IDDAGeometryDef>::Attach(field->GetGeometryDef());
                const int shape = def ? def->GetGeometryType() : kGeometryNone;
                // The geometry type is handed to SHPCreate unchanged, so only these four pass;
                // anything else, or a missing definition, gives a file of null type.
                const bool known = shape == kGeometryPoint || shape == kGeometryPolyline ||
                                   shape == kGeometryPolygon || shape == kGeometryMultipoint;
                layout.shapeType = known ? shape : SHPT_NULL;
            }
            continue;
        }
        DBFFieldType kind;
        int width = 0, decimals = 0;
        switch (type) {
            case kFieldOID:
            case kFieldInteger: kind = FTInteger, width = kIntegerWidth; break;
            case kFieldString: kind = FTString, width = field->GetLength(); break;
            case kFieldDouble:
                kind = FTDouble;
                width = field->GetPrecision();
                decimals = field->GetScale();
                if (width == 0) width = 16, decimals = 2;
                break;
            case kFieldDate: kind = FTDate, width = 8; break;
            default: continue;  // no column; the field keeps its k
        }
        // dBASE bounds: 1..255 characters, fewer decimals than characters.
        width = std::clamp(width, 1, 255);
        // Leaves room for a digit and the point: precision 5 with scale 5 becomes 5 characters
        // with 3 decimals. Columns of one or two characters get none.
        decimals = std::clamp(decimals, 0, std::min(15, width > 1 ? width - 2 : 0));
        // The column number counts the columns made, not k, because it must equal the index that
        // shapelib gives when Part adds the fields in this order.
        layout.columns.push_back({i, type, layout.tableCount - 1, columnInTable++});
        layout.wideNames.push_back(extractor.UniqueName(std::u16string(field->GetName() ? field->GetName() : u"")));
        layout.names.push_back(Utf8(layout.wideNames.back()));
        layout.kinds.push_back(kind);
        layout.widths.push_back(width);
        layout.decimals.push_back(decimals);
    }
    return layout;
}

// The open files of one part.
class Part {
public:
    Part(const Layout& layout, const std::u16string& outputPath, int firstTable) : m_layout(layout) {
        for (int t = 0; t < layout.tableCount; ++t) {
            const int number = firstTable + t;
            std::u16string base = outputPath;
            // Only number 0 keeps the bare path. If the first part had two tables, the second
            // starts with firstTable 2 and writes _2 and _3.
            if (number > 0) base += u"_" + std::u16string(FormatInteger(number).w_str());
            m_bases.push_back(base);
            DBFHandle dbf = DBFCreateEx(win32::HostPath(base + u".dbf").c_str(), "UTF-8");
            if (!dbf) Fail(u"Can't create dBASE table", base + u".dbf");
            m_tables.push_back(dbf);
        }
        // Adding the fields in layout order is what makes Column::column valid as shapelib's field
        // index.
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            DBFHandle dbf = m_tables[static_cast<size_t>(layout.columns[c].table)];
            if (DBFAddField(dbf, layout.names[c].c_str(), layout.kinds[c], layout.widths[c], layout.decimals[c]) < 0)
                Fail(u"Can't add a column to", m_bases[static_cast<size_t>(layout.columns[c].table)] + u".dbf");
        }
        if (layout.shapeField >= 0) {
            const std::u16string& base = m_bases[static_cast<size_t>(layout.shapeTable)];
            m_shp = SHPCreate(win32::HostPath(base).c_str(), layout.shapeType);
            if (!m_shp) Fail(u"Can't create shapefile", base + u".shp");
            // Spatial index files left from an earlier shapefile of this name would describe the
            // old shapes. Usually there are none, so the result is not checked.
            DeleteFileW((base + u".sbn").c_str());
            DeleteFileW((base + u".sbx").c_str());
        }
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    // Closes what is open; the copies of the shapes are made by Close only.
    ~Part() {
        // After Close the table list is empty and the shape handle null, so nothing is closed
        // twice. This path matters when an exception ends the call.
        for (DBFHandle dbf : m_tables) DBFClose(dbf);
        if (m_shp) SHPClose(m_shp);
    }

    int TableCount() const { return static_cast<int>(m_tables.size()); }

    // Writes one feature whose shape (when the layout has one) is not null.
    void Write(IDDAFeature* feature) {
        int record = -1;
        for (size_t c = 0; c < m_layout.columns.size(); ++c) {
            const Column& col = m_layout.columns[c];
            DBFHandle dbf = m_tables[static_cast<size_t>(col.table)];
            // The record count is the index of a new row, and writing column 0 adds that row. In a
            // table of 5 rows the first column sets record 5 and the others reuse it; this relies
            // on a table's columns following one another from column 0.
            if (col.column == 0) record = DBFGetRecordCount(dbf);
            if (!WriteValue(dbf, record, col, feature))
                Fail((u"Can't write the value of " + m_layout.wideNames[c] + u" of feature " +
                      std::u16string(FormatInteger(feature->GetOID()).w_str()) + u" (too wide for its column?) to")
                         .c_str(),
                     m_bases[static_cast<size_t>(col.table)] + u".dbf");
        }
        // Row and shape are both appended, so they keep the same number as long as each feature
        // writes both. Extract sees to that by leaving out features with a null shape.
        if (m_shp) WriteShape(feature);
    }

    bool OverLimit(std::int64_t limit) const {
        if (m_shp && static_cast<std::int64_t>(m_shp->nFileSize) >= limit) return true;
        for (DBFHandle dbf : m_tables) {
            // Widened before multiplying: 2,000,000 rows of 2,000 bytes are 4,000,000,000, too
            // much for 32 bits. Extract tests after each write, so a file can pass the limit by
            // what one feature adds.
            if (static_cast<std::int64_t>(DBFGetRecordCount(dbf)) * dbf->nRecordLength >= limit) return true;
        }
        return false;
    }

    // Closes the files and gives every further table of the part its copy of
    // the shapes.
    void Close() {
        // Closing comes before copying because shapelib completes its file headers on close; a
        // copy made earlier could be incomplete. It also resets TableCount to 0, which is why
        // Extract reads the count right after construction.
        for (DBFHandle dbf : m_tables) DBFClose(dbf);
        m_tables.clear();
        if (!m_shp) return;
        SHPClose(m_shp);
        m_shp = nullptr;
        const std::u16string& shapes = ShapeBase();
        for (size_t t = 0; t < m_bases.size(); ++t) {
            if (m_bases[t] == shapes) continue;
            for (const char16_t* ext : {u".shp", u".shx"}) {
                const std::u16string target = m_bases[t] + ext;
                // FALSE lets the copy replace a file left from an earlier run.
                if (!CopyFileW((shapes + ext).c_str(), target.c_str(), FALSE)) Fail(u"Can't copy the shapes to", target);
                // CopyFileW carries the attributes over, so a read-only mark would otherwise stay
                // on the copy.
                SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
            }
        }
    }

private:
    const std::u16string& ShapeBase() const { return m_bases[static_cast<size_t>(m_layout.shapeTable)]; }

    // Writes one cell. Null, empty and wrongly typed values become dBASE nulls and count as
    // success; false means that the value does not fit or shapelib refused it, and Write turns
    // that into an exception.
    static bool WriteValue(DBFHandle dbf, int record, const Column& col, IDDAFeature* feature) {
        const decore::gis_variant_t* v = feature->IsNull(col.field) ? nullptr : feature->GetValue(col.field);
        if (!v || v->IsEmpty()) return DBFWriteNULLAttribute(dbf, record, col.column);
        double number = 0;
        switch (col.type) {
            case kFieldOID:
            case kFieldInteger:
                if (!NumberOf(*v, number)) return DBFWriteNULLAttribute(dbf, record, col.column);
                // Within this range the rounded value fits an int and needs at most 11 characters.
                // Beyond it the text path decides: 3000000000 fits the 11-character column, while
                // 123456789012 has 12 digits and is reported as a failure.
                if (number >= -2147483648.0 && number <= 2147483647.0)
                    return DBFWriteIntegerAttribute(dbf, record, col.column, static_cast<int>(std::llround(number)));
                {
                    // A wider (64-bit) value: as many digits as the column holds.
                    std::string text = NumberText(std::round(number), dbf->panFieldSize[col.column], 0);
                    return !text.empty() && DBFWriteAttributeDirectly(dbf, record, col.column, text.data());
                }
            case kFieldDouble:
                if (!NumberOf(*v, number)) return DBFWriteNULLAttribute(dbf, record, col.column);
                {
                    // Width and decimals are read back from the open table, so the text matches
                    // the column as it was created.
                    std::string text = NumberText(number, dbf->panFieldSize[col.column],
                                                  dbf->panFieldDecimals[col.column]);
                    if (text.empty()) return false;
                    return DBFWriteAttributeDirectly(dbf, record, col.column, text.data());
                }
            case kFieldString: {
                if (v->Kind() != decore::ValueKind::String) return DBFWriteNULLAttribute(dbf, record, col.column);
                // The column size counts UTF-8 bytes, not characters: 10 bytes hold ten ASCII
                // letters but only five two-byte ones.
                const WCHAR* text = v->GetString().w_str();
                // A text longer than its column is cut at a character boundary.
                const std::string narrow =
                    coordsys::CutUtf8(Utf8(text ? text : u""), static_cast<size_t>(dbf->panFieldSize[col.column]));
                return DBFWriteStringAttribute(dbf, record, col.column, narrow.c_str());
            }
            case kFieldDate: {
                std::string text = DateText(*v);
                if (text.empty()) return DBFWriteNULLAttribute(dbf, record, col.column);
                // Written as it stands: shapelib's typed writers format a "D"
                // column as a number.
                return DBFWriteAttributeDirectly(dbf, record, col.column, text.data());
            }
            // Not reached for planned columns, since PlanLayout creates them for the types above
            // only.
            default: return true;
        }
    }

    void WriteShape(IDDAFeature* feature) {
        const decore::gis_variant_t* v = feature->GetValue(m_layout.shapeField);
        decore::shp_t shape;
        // Without a shape value the default-constructed shape is used. Extract has already
        // filtered such features through ShapeIsNull.
        if (v && v->Kind() == decore::ValueKind::Shape) shape = *static_cast<const decore::shp_t*>(v->Payload());
        // Empty shapes keep the file's type; shapelib is given Z and M always.
        const coordsys::ShapeObject object = coordsys::MakeShapeObject(m_layout.shapeType, shape, {false, true, true});
        if (!object) Fail(u"Can't make a shape for", ShapeBase() + u".shp");
        // Index -1 appends, which keeps the shape in step with the table row just written.
        const int written = SHPWriteObject(m_shp, -1, object.get());
        if (written < 0) Fail(u"Can't write a shape to", ShapeBase() + u".shp");
    }

    // Held by reference, so the layout must outlive the part; in Extract it is declared before it.
    const Layout& m_layout;
    // Base paths by table, kept after Close has emptied m_tables because the shape copies still
    // need them.
    std::vector<std::u16string> m_bases;
    std::vector<DBFHandle> m_tables;
    SHPHandle m_shp = nullptr;
};

// A value of any other kind counts as null too, so a feature that passes has a real shape value to
// write.
bool ShapeIsNull(IDDAFeature* feature, int shapeField) {
    if (feature->IsNull(shapeField)) return true;
    const decore::gis_variant_t* v = feature->GetValue(shapeField);
    return !v || v->Kind() != decore::ValueKind::Shape;
}

// Hides the bar on every way out of Extract, early returns and exceptions included. Without a
// dialog the pointer stays empty and nothing happens.
struct ProgressScope {
    DDAPtr<IDDAProgressBar> bar;
    ~ProgressScope() {
        if (bar) {
            bar->Show(false);
            bar->SetPosition(1);
        }
    }
};

}  // namespace

std::u16string SHPExtractor::UniqueName(const std::u16string& name) {
    const std::u16string cut = name.substr(0, 10);
    std::u16string candidate = cut;
    for (int j = 1; m_names.count(candidate); ++j) {
        const std::u16string digits = FormatInteger(j).w_str();
        // At most 10 characters in all: the prefix gives way to the digits.
        size_t keep = static_cast<size_t>(9 - j % 10);
        // For a taken POPULATION, j = 1 keeps 8 characters and gives POPULATI1, and j = 2 keeps 7
        // and gives POPULAT2. At j = 10 the formula asks for 9, which with two digits would make
        // 11, so 8 are kept: POPULATI10.
        if (keep + digits.size() > 10) keep = 10 - digits.size();
        candidate = cut.substr(0, keep) + digits;
    }
    m_names.insert(candidate);
    return candidate;
}

// Returns the number of features written, and 0 when the task is no extraction task or the user
// cancels before the start.
int SHPExtractor::Extract(IDDATask* task, IDDATrackCancel* cancel) {
    auto* extraction = dynamic_cast<IDDAExtractionTask*>(task);
    if (!extraction) return 0;
    // Names are unique per call only; leftovers from an earlier call would force numbers onto this
    // one's columns.
    m_names.clear();

    // The caller's cancel object may also be the progress dialog and the message source. Each role
    // is asked for separately and may be missing.
    auto* dialog = dynamic_cast<IDDAProgressDialog*>(cancel);
    auto* messages = dynamic_cast<IDDAMessageMap*>(cancel);
    ProgressScope progress;
    if (dialog) {
        progress.bar = DDAPtr<IDDAProgressBar>::Attach(dialog->GetProgressBar());
        if (progress.bar) {
            progress.bar->SetRange(0, 1);
            progress.bar->Show(true);
        }
    }
    if (cancel && !cancel->Continue()) return 0;
    if (dialog) dialog->SetText(MessageText(messages, kMsgAnalyzing).w_str());

    auto* factory = CurrentApplicationAs<IDDACursorFactory>();
    auto cursor = DDAPtr<IDDAFeatureCursor>::Attach(factory ? factory->CreateCursor(task) : nullptr);
    // A source that cannot be read is a failure, not an empty layer.
    if (!cursor) throw decore::str_t(u"Can't read the features of the source");
    auto fields = DDAPtr<IDDAFields>::Attach(cursor->GetFields());
    const std::u16string output = extraction->GetOutputPath() ? extraction->GetOutputPath() : u"";
    if (dialog) {
        const str_t title = GetFileTitle(str_t(output.c_str())) + u".shp";
        dialog->SetText(MessageText(messages, kMsgExtractingTo, {title.w_str()}).w_str());
    }

    const Layout layout = PlanLayout(fields.get(), *this);
    auto map = DDAPtr<IDDAOIDMap>::Attach(extraction->GetOIDMap());
    auto* oids = dynamic_cast<IDDAOIDMapEdit*>(map.get());

    // Created by the first feature to be written, so a source that yields none leaves no files,
    // and reaching the limit with the last feature starts no empty part.
    std::unique_ptr<Part> part;
    int nextTable = 0;
    int written = 0;
    int shapes = 0;
    while (auto feature = DDAPtr<IDDAFeature>::Attach(cursor->NextFeature())) {
        // Cancelling leaves the loop but not the function: the open part is still closed below,
        // and the features written so far count.
        if (cancel && !cancel->Continue()) break;
        if (layout.shapeField >= 0 && ShapeIsNull(feature.get(), layout.shapeField)) continue;
        if (layout.tableCount == 0) continue;  // no column and no shape: nothing to write
        if (!part) {
            part = std::make_unique<Part>(layout, output, nextTable);
            // Table numbers run on across parts, so no part reuses the file names of an earlier
            // one.
            nextTable += part->TableCount();
        }
        part->Write(feature.get());
        if (layout.shapeField >= 0) {
            if (oids) oids->AddOID(feature->GetOID());
            ++shapes;
            if (shapes % kProgressEvery == 0 && dialog)
                dialog->SetText(MessageText(messages, kMsgExtracted, {FormatInteger(shapes).w_str()}).w_str());
        }
        ++written;
        if (part->OverLimit(m_partLimit)) {
            // Closed explicitly before the reset, because the destructor would close the files
            // without copying the shapes.
            part->Close();
            part.reset();
        }
    }
    if (part) part->Close();
    return written;
}

IDDAExtractor* CreateSHPExtractor() { return NewDDA<SHPExtractor>(); }

void RegisterSHPExtractor() { SetExtractorCreator("SHPExtractor", &CreateSHPExtractor); }

namespace {
// The factory knows the extractor wherever this object is linked.
const bool g_registered = (RegisterSHPExtractor(), true);
}  // namespace

}  // namespace dda
