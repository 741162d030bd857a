/*
 * Joins the source polylines behind each segment-map handle into one line and writes a table with
 * a row per handle, holding shape, length, an optional time sum and configured fields.
 * CRouteBuildContext::BuildLevelGeometry starts CLevelShapeWriter::Write, which opens source and
 * map, lets CLevelTable define the columns and then fills the rows in blocks. Source reader and
 * table work closely together: a row's field values come from the record the reader was moved to
 * last, so the pieces must be read before AddRow. Errors travel as MFC exceptions, gain a message
 * code on the way and end as a false result.
 */
#include "engine/network/build/geometry/LevelGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/coordsys/geometry/ShapeRecord.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/hierarchy/Generalizer.h"
#include "engine/network/build/levelmaps/LevelMapFiles.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/sources/PointChain.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/steps/BuildStep.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "platform/win32/wcrt.h"

namespace netbuild {

namespace {

// Rows per block of the output table, and also how many shapes are held in memory at a time.
constexpr int kBatch = 1024;

// Turns a refused call into an exception, so that no later step works on a half-filled table.
void Check(bool ok) {
    if (!ok) AfxThrowNotSupportedException();
}

std::u16string Parameter(const WCHAR* section, const WCHAR* key) {
    WCHAR buffer[4095];
    GetBuildParamString(section, key, u"", buffer, 4095);
    return buffer;
}

// One column of the table and where its value comes from.
struct SColumn {
    kvcodec::SKviFieldDesc desc;
    // Both stay -1 for the shape, end, length and time columns, which are filled from computed
    // values. Without a second name, secondField equals field.
    int field = -1, secondField = -1;  // source fields of a "Fields" column
};

class CLevelTable {
public:
    CLevelTable(CSourceTableReader& source, const std::u16string& shape) : m_source(source), m_shape(shape) {}

    // The parameters read, the columns registered.
    void Define() {
        // The order of the columns is fixed, because AddRow addresses them by number: 0 and 1 take
        // the shape, 2 the length, 3 the time sum if there is one, and the configured fields
        // follow.
        const std::vector<SLevelFieldDef> fields = ParseLevelFields(Parameter(u"Main", u"Fields"));
        const std::u16string timeField = Parameter(u"FieldNames", u"TimeField");

        kvcodec::SKviFieldDesc shape;
        shape.name = m_shape;
        shape.type = 7;
        shape.resolution = m_source.GetScale();
        m_source.GetOffsets(&shape.originX, &shape.originY);
        m_columns.push_back({shape});
        kvcodec::SKviFieldDesc ends = shape;
        ends.name = m_shape + u"1";
        ends.type = 2;
        m_columns.push_back({ends});
        kvcodec::SKviFieldDesc length;
        length.name = u"LENGTH";
        length.type = 6;
        length.width = 20;
        m_columns.push_back({length});

        if (!timeField.empty()) {
            const std::u16string type = Parameter(u"FieldNames", u"TimeFieldType");
            const std::u16string width = Parameter(u"FieldNames", u"TimeFieldLenght");
            if (type.empty()) AfxThrowNotSupportedException();
            const int code = _wtoi(type.c_str());
            kvcodec::SKviFieldDesc time;
            time.name = timeField;
            // Parameter 1 gives a floating-point column (5), 2 and 3 an integer column (4), 4 a
            // text column (3). Anything else, including text that is not a number, leaves 0 and is
            // refused.
            time.type = code == 1 ? 5 : code == 2 || code == 3 ? 4 : code == 4 ? 3 : 0;
            if (time.type == 0) AfxThrowNotSupportedException();
            const int least = time.type == 5 ? 8 : time.type == 4 ? 11 : 70;
            // The configured width can only raise the minimum: for an integer column "6" gives 11
            // and "20" gives 20. A missing or negative width falls back to the minimum, which also
            // keeps the cast valid.
            time.width = static_cast<std::uint32_t>(std::max(least, width.empty() ? 0 : _wtoi(width.c_str())));
            if (time.type == 5) time.parameter = ReadFixedScale(m_source, timeField);
            m_timeField = m_source.FindField(timeField);
            if (m_timeField < 0) AfxThrowNotSupportedException();
            // Taken before the push_back, so it is the index the new column will get. It stays -1
            // without a time field, and AddRow then treats every column from 3 on as a configured
            // field.
            m_timeColumn = static_cast<int>(m_columns.size());
            m_columns.push_back({time});
        }
        for (const SLevelFieldDef& f : fields) {
            SColumn c;
            c.desc.name = f.name;
            c.desc.type = f.kind;
            c.desc.width = f.width;
            c.desc.sourceName = f.second;
            if (f.kind == 5) c.desc.parameter = ReadFixedScale(m_source, f.name);
            c.field = m_source.FindField(f.name);
            c.secondField = f.second.empty() ? c.field : m_source.FindField(f.second);
            // Both names must exist in the source, so a wrong field name fails here, before any
            // row is built.
            if (c.field < 0 || c.secondField < 0) AfxThrowNotSupportedException();
            m_columns.push_back(std::move(c));
        }
        Check(m_writer.AddItem(static_cast<int>(m_columns.size())));
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            Check(m_writer.RegisterItem(static_cast<int>(i), m_columns[i].desc));
    }

    kvcodec::CKviWriter& Writer() { return m_writer; }
    int TimeField() const { return m_timeField; }

    // The row's values: its shape, length and time sum, and the "Fields"
    // columns from the source record loaded last (the second names when
    // `alongLast` is false).
    void AddRow(int row, const coordsys::CShapeRecord* shape, double length, double time, bool alongLast) {
        Check(m_writer.AddToIndex(0, row, shape));
        Check(m_writer.AddToIndex(1, row, shape));
        // The length is stored in whole ten-thousandths with further decimals cut off: 12.34567
        // becomes 123456.
        Check(m_writer.AddToIndex(2, row, static_cast<std::int32_t>(static_cast<std::int64_t>(std::trunc(length * 10000)))));
        for (std::size_t i = 3; i < m_columns.size(); ++i) {
            const SColumn& c = m_columns[i];
            kvcodec::KviValue v;
            if (static_cast<int>(i) == m_timeColumn) {
                if (c.desc.type == 3) {
                    char text[400];
                    // "%f" writes six decimals, so 12.5 becomes "12.500000". Even the largest
                    // double takes fewer than 320 characters this way and fits the buffer.
                    std::snprintf(text, sizeof text, "%f", time);
                    v = std::u16string(text, text + std::char_traits<char>::length(text));
                } else if (c.desc.type == 4) {
                    // Keeps the conversion within the range of a 32-bit integer. A sum that is not
                    // a number fails the comparison too.
                    Check(std::fabs(time) < 2147483648.0);
                    v = static_cast<std::int32_t>(std::trunc(time));
                } else {
                    v = time;
                }
            } else {
                // A last piece that ran backwards takes its value from the second field, so a
                // direction-dependent pair of fields follows the direction of the joined line.
                v = Value(alongLast ? c.field : c.secondField, c.desc.type);
            }
            Check(m_writer.AddToIndex(static_cast<int>(i), row, v));
        }
    }

private:
    // One read of the field's value: null, text, integer or number.
    kvcodec::KviValue Value(int field, int kind) {
        // Each branch returns an empty KviValue for a null field, which keeps null apart from 0
        // and from empty text.
        bool null = false;
        if (kind == 3) {
            std::u16string text;
            Check(m_source.ReadText(field, text, &null));
            if (null) return {};
            return text;
        }
        if (kind == 4) {
            std::int32_t n = 0;
            Check(m_source.ReadInt(field, &n, &null));
            if (null) return {};
            return n;
        }
        double d = 0;
        int scale = 0;
        Check(m_source.ReadDouble(field, &d, &scale, &null));
        if (null) return {};
        return d;
    }

    CSourceTableReader& m_source;
    std::u16string m_shape;
    std::vector<SColumn> m_columns;
    kvcodec::CKviWriter m_writer;
    int m_timeColumn = -1, m_timeField = -1;
};

// The polyline of one piece on the table's grid.
void ReadPiece(CSourceTableReader& source, std::uint32_t edge, CPointChain& piece) {
    // The edge number comes from the segment map, so it is checked against the source before the
    // reader moves. The reader stays on this record, and the time text and the field values are
    // read from it afterwards.
    if (edge >= source.GetCount()) AfxThrowNotSupportedException();
    source.Seek(edge);
    std::vector<std::int32_t> xy;
    Check(source.ReadShape(xy) && xy.size() >= 2);
    piece.Clear();
    piece.LoadPoints(xy);
}

std::unique_ptr<coordsys::CShapeRecord> ShapeOf(const CPointChain& line, double r, double x0, double y0) {
    const auto n = static_cast<std::int32_t>(line.GetCount());
    auto shape = std::make_unique<coordsys::CShapeRecord>(3, 1, false, n, 2);
    shape->partStarts[0] = 0;
    // Grid points become coordinates by scale and origin: with r = 0.01 and x0 = 100, a grid x of
    // 250 becomes 102.5. The box below goes through the same formula, so it matches the points as
    // long as r is positive.
    for (std::int32_t i = 0; i < n; ++i) {
        const CPointChain::SPoint p = line.GetPoint(static_cast<std::size_t>(i));
        shape->x[i] = x0 + r * p.x;
        shape->y[i] = y0 + r * p.y;
    }
    std::int32_t box[4];
    line.GetBox(box);
    shape->xmin = x0 + r * box[0];
    shape->ymin = y0 + r * box[1];
    shape->xmax = x0 + r * box[2];
    shape->ymax = y0 + r * box[3];
    return shape;
}

double LengthOf(const coordsys::CShapeRecord& shape, std::int32_t n) {
    double sum = 0;
    Check(MeasureVertexList(shape.x, shape.y, n, sum));
    return sum;
}

}  // namespace

// Reads definitions of the form "NAME":TYPE:WIDTH with an optional :"SECOND". For example,
// "SPEED":NUM:11:"SPEED2";"NAME":STR:40 gives a field of kind 4, width 11 with a second name, and
// one of kind 3, width 40. Empty text gives an empty list.
std::vector<SLevelFieldDef> ParseLevelFields(const std::u16string& text) {
    CParser parser;
    parser.Reset(text);
    std::vector<SLevelFieldDef> out;
    SGenToken t;
    auto next = [&](std::int32_t kind) {
        if (!parser.NextToken(t) || t.kind != kind) AfxThrowNotSupportedException();
    };
    bool more = parser.NextToken(t);
    // On each pass `t` already holds the first token of the next definition or the semicolon
    // before it. A trailing semicolon and two in a row are both refused.
    while (more) {
        if (t.kind == kGenSemicolon) {
            // A ";" must introduce a definition.
            if (!parser.NextToken(t)) AfxThrowNotSupportedException();
        }
        if (t.kind != kGenQuoted) AfxThrowNotSupportedException();
        SLevelFieldDef f;
        f.name = t.Text();
        next(kGenColon);
        next(kGenWord);
        const std::u16string type = t.Text();
        if (WideStrCompareNoCase(type.c_str(), u"STR") == 0)
            f.kind = 3;
        else if (WideStrCompareNoCase(type.c_str(), u"NUM") == 0)
            f.kind = 4;
        else if (WideStrCompareNoCase(type.c_str(), u"FIXED") == 0)
            f.kind = 5;
        else
            AfxThrowNotSupportedException();
        next(kGenColon);
        next(kGenInteger);
        if (t.value < 0) AfxThrowNotSupportedException();
        f.width = static_cast<std::uint32_t>(t.value);
        // Reads one token ahead: a colon here means that a second name must follow, and any other
        // token is left for the next pass.
        more = parser.NextToken(t);
        if (more && t.kind == kGenColon) {
            next(kGenQuoted);
            f.second = t.Text();
            more = parser.NextToken(t);
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::int32_t ReadFixedScale(CSourceTableReader& table, const std::u16string& field) {
    const int f = table.FindField(field);
    if (f < 0) AfxThrowNotSupportedException();
    // An empty table has no record to ask, and 0 is returned. Otherwise the first record's scale
    // stands for the whole column. The call moves the reader to record 0, so it belongs before the
    // reading of rows.
    if (table.GetCount() == 0) return 0;
    table.Seek(0);
    int scale = 0;
    if (!table.GetFixedScale(f, &scale)) AfxThrowNotSupportedException();
    return scale;
}

void CLevelShapeWriter::Write(const std::u16string& sourcePath, const std::u16string& segmentMap,
                              const std::u16string& output, int level, CBuildProgress* progress) {
    const std::u16string shapeName = Parameter(u"FieldNames", u"Shape");
    CSourceTableReader source;
    try {
        source.Open(sourcePath, shapeName);
    } catch (CException*) {
        // Names the file that failed and passes the same exception on. It is not deleted here,
        // because BuildLevelGeometry still needs it.
        ReportCode(93, sourcePath.c_str());
        throw;
    }
    CSegmentMapReader map;
    try {
        map.Open(segmentMap);
    } catch (CException*) {
        ReportCode(93, segmentMap.c_str());
        throw;
    }
    // One row per handle, in handle order, so row h of the table belongs to handle h. A handle
    // that gives no line therefore ends the build instead of being left out.
    const std::uint32_t H = map.GetHandleCount();
    // Without the parameter the table's column is named as the source's.
    CLevelTable table(source, shapeName.empty() ? source.FieldName(source.ShapeField()) : shapeName);
    try {
        table.Define();
    } catch (CException*) {
        ReportCode(91);
        throw;
    }
    kvcodec::CKviWriter& writer = table.Writer();
    const std::string host = win32::HostPath(output);
    Check(!host.empty());
    // Without a slash find_last_of returns npos, and npos + 1 is 0, so the whole path is used as
    // the name.
    writer.SetTableName(host.substr(host.find_last_of('/') + 1));
    const double r = source.GetScale();
    double x0 = 0, y0 = 0;
    source.GetOffsets(&x0, &y0);

    std::vector<std::unique_ptr<coordsys::CShapeRecord>> batch;
    CPointChain line, piece;
    // Lives outside the loop so that the handler below can name the piece walked last when a row
    // fails.
    std::uint32_t last = 0;
    for (std::uint32_t h = 0; h < H; ++h) {
        // Opens a block every 1024 handles and closes the one before: 2500 handles give blocks of
        // 1024, 1024 and 452 rows. The shapes are released only after EndRecord, since the rows
        // were handed over as plain pointers to them.
        if (h % kBatch == 0) {
            if (h) Check(writer.EndRecord());
            batch.clear();
            Check(writer.BeginRecord(static_cast<int>(std::min<std::uint32_t>(kBatch, H - h))));
            if (progress) progress->SetPosition(100.0 * h / H);
        }
        try {
            double time = 0;
            bool reversedLast = false;
            line.Clear();
            map.Start(h, 0, 100, false);
            CSegmentMapReader::SPiece p;
            float share = 0;
            while (map.Next(p, &share)) {
                last = p.edge;
                // A piece that fails costs a warning, not the table: the walk goes on with the
                // next piece. The exception ends here, so it is deleted here.
                try {
                    ReadPiece(source, p.edge, piece);
                    if (table.TimeField() >= 0) {
                        std::u16string text;
                        Check(source.GetValueText(table.TimeField(), text));
                        time += WideStrToDoubleDot(text.c_str());
                    }
                    // Turned before joining, so that all pieces of the line run in the direction
                    // of the handle.
                    if (p.reversed) piece.Reverse();
                    if (line.GetCount() == 0)
                        line.Assign(piece);
                    else
                        line.Join(piece);
                    reversedLast = p.reversed != 0;
                } catch (CException* e) {
                    e->Delete();
                    const int n = static_cast<int>(p.edge);
                    // The edge number is shown whole and split into its upper and lower 16 bits:
                    // 65541 appears as 65541 [1:5].
                    CBuildLog::Warning(u"%s %d [%d:%d]", 2003, BuildCodeText(2003).c_str(), n, n >> 16, n & 0xFFFF);
                }
            }
            // Catches handles without pieces and those whose pieces failed, as a line needs two
            // points. Unlike a single bad piece, this ends the whole build of the level.
            Check(line.GetCount() >= 2);
            auto shape = ShapeOf(line, r, x0, y0);
            const double length = LengthOf(*shape, static_cast<std::int32_t>(line.GetCount()));
            table.AddRow(static_cast<int>(h % kBatch), shape.get(), length, time, !reversedLast);
            batch.push_back(std::move(shape));
        } catch (CException*) {
            const int n = static_cast<int>(last);
            ReportCode(94, n, n >> 16, n & 0xFFFF);
            throw;
        }
    }
    // The last block is still open after the loop, whatever its size. With no handles no block was
    // begun, and a table without rows is written.
    if (H) Check(writer.EndRecord());
    Check(writer.Write(host));
    CBuildLog::Status(BuildCodeText(1029).c_str(), level, static_cast<int>(H));
}

bool CRouteBuildContext::BuildLevelGeometry(int level, const std::u16string& source, const std::u16string& segmentMap,
                                            const std::u16string& output, CBuildProgress* progress) {
    if (progress) progress->SetText(BuildCodeText(1097));
    try {
        CLevelShapeWriter writer;
        writer.Write(source, segmentMap, output, level, progress);
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    ReportCode(226);
    return false;
}

}  // namespace netbuild
