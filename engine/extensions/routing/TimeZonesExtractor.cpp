/*
 * Produces two temporary tables for an extracted network: a dBASE list of time zones with their
 * shifts, and a Kvo table giving the zone of each extracted street. Run calls ZoneTable, then
 * EdgeZones, and hands over the results as paths in m_context, each set only when its table has
 * rows. Failures travel as exceptions to the guard in Run, after which the files are removed and
 * both paths cleared. Cancelling, or a source without zone ids, is no failure: only the street
 * table is left out.
 */
#include "engine/extensions/routing/TimeZonesExtractor.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/KvoTableReader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace routingext {

namespace {

// ZONE_ID and SHIFT_H are wide enough for every id and shift text.
const ext::DbfField kZoneFields[] = {
    {u"ZONE_ID", u'N', 10, 0}, {u"ZONE_NAME", u'C', 30, 0}, {u"SHIFT_H", u'N', 6, 1}, {u"SHIFT", u'F', 4, 0}};

// Rows per record of the street table: 25000 streets become records of 10000, 10000 and 5000 rows.
constexpr int kBatch = 10000;

std::u16string Ascii(const char* text) {
    std::u16string out;
    // Widening char by char is right only for ASCII, which is enough for the formatted numbers
    // passed here.
    for (; *text; ++text) out += static_cast<char16_t>(*text);
    return out;
}

// The rows of a table given by path: a Kvo table or a dBASE one, every
// column as the value the table gives.
void ReadRows(const std::u16string& path, std::vector<std::vector<decore::gis_variant_t>>& rows) {
    const std::u16string extension = ext::FileExtension(path);
    if (ext::SameText(extension, u".dbf")) {
        CMyUnkPtr<CDbfTable> table;
        CreateCounted<CDbfTable>(table, true, 0);
        table->Open(path.c_str(), CDbfTable::kOpenRead);
        const int fields = table->GetFieldCount();
        for (LONG r = 0; r < table->GetRecordCount(); ++r) {
            CMyUnkPtr<CDbfRecord> record;
            table->GetRecord(record, r, CDbfFieldSelection::All());
            std::vector<decore::gis_variant_t> row;
            // Cells of a dBASE table become string variants, so users of the rows must convert
            // them, as ZoneTable does, and not expect a numeric type.
            for (int f = 0; f < fields; ++f)
                row.push_back(decore::gis_variant_t::FromString(decore::str_t(record->GetFieldText(f))));
            rows.push_back(std::move(row));
        }
        table->Close();
        return;
    }
    CExKVOReader reader;
    if (!reader.Open(path, {})) ThrowIMException(-16, path.c_str(), u"the table does not open");
    std::vector<decore::gis_variant_t> row;
    while (reader.ReadNext(row)) rows.push_back(row);
}

}  // namespace

// Turns a shift in days into hours with one decimal and whole minutes. For 0.2395833 days the
// seconds round to 20700, so h = 5 and m = 45: hours is "5.8" and minutes "345". The minutes text
// keeps the quarter hour that the hours text rounds away.
void ZoneShiftTexts(double days, std::u16string& hours, std::u16string& minutes) {
    const double x = std::fabs(days);
    const double d = std::trunc(x);
    // The time of day in whole seconds, as a date-time span keeps it.
    const long long seconds = std::llround((x - d) * 86400.0);
    const double h = static_cast<double>(seconds / 3600), m = static_cast<double>(seconds / 60 % 60),
                 s = static_cast<double>(seconds % 60);
    double inHours = d * 24 + h + m / 60 + s / 3600;
    double inMinutes = d * 1440 + h * 60 + m + s / 60;
    // The sign is put back last, so that a western shift is split and rounded like the eastern one
    // of the same size: -0.1458333 days gives "-3.5" and "-210".
    if (days < 0) {
        inHours = -inHours;
        inMinutes = -inMinutes;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", inHours);
    hours = Ascii(buffer);
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(inMinutes));
    minutes = Ascii(buffer);
}

bool CTimeZonesExtractor::Run() {
    CExtractProgress progress(m_context.dialog);
    // Declared outside the guarded block because the cleanup after a throw still needs the path.
    std::u16string k;
    const bool ok = ext::Guarded([&] {
        if (!m_context.temp) AfxThrowNotSupportedException();
        k = m_context.temp->NewPath(u"edgezones", u".kvo");
        if (k.empty()) AfxThrowNotSupportedException();
        progress.SetText(1222);
        ZoneTable();
        // A result of 0 means no table was written, and the run still succeeds without a street
        // table.
        if (EdgeZones(k, progress) > 0) m_context.edgeZoneTable = k;
        return true;
    });
    if (!ok) {
        if (!k.empty()) {
            DeleteTableFile(k);
            // The street table may have a .kvi companion with the same title, which has to go with
            // it.
            DeleteTableFile(ext::FolderPart(k) + ext::FileTitle(k) + u".kvi");
        }
        // This covers a throw from EdgeZones after the zone list was finished; when ZoneTable
        // itself throws, it deletes its own file.
        if (!m_context.zoneTable.empty()) DeleteTableFile(m_context.zoneTable);
        m_context.zoneTable.clear();
        m_context.edgeZoneTable.clear();
    }
    return ok;
}

void CTimeZonesExtractor::ZoneTable() {
    const std::u16string path = m_context.temp->NewPath(u"zones", u".dbf");
    CMyUnkPtr<CDbfTable> table;
    if (path.empty() || !ext::CreateDbfTable(path, kZoneFields, 4, table)) AfxThrowNotSupportedException();
    try {
        std::vector<std::vector<decore::gis_variant_t>> rows;
        ReadRows(m_context.timeZoneTable, rows);
        for (const auto& row : rows) {
            std::int64_t id = 0;
            double days = 0;
            // The first two columns are taken by position, id then shift in days; one bad row
            // fails the whole run.
            if (row.size() < 2 || !ValueAsInteger(row[0], &id) || !ValueAsDouble(row[1], &days))
                ThrowIMException(-16, m_context.timeZoneTable.c_str(), u"a zone without a numeric id and shift");
            std::u16string hours, minutes;
            ZoneShiftTexts(days, hours, minutes);
            AppendDbfRecord(*table, {ext::DecimalText(id), u"", hours, minutes});
        }
        const long records = table->GetRecordCount();
        table->Close();
        if (records > 0)
            m_context.zoneTable = path;
        else
            DeleteTableFile(path);
    } catch (...) {
        // The table is released before its file is deleted, and the rethrow lets Run see the
        // failure.
        table = {};
        DeleteTableFile(path);
        throw;
    }
}

int CTimeZonesExtractor::EdgeZones(const std::u16string& path, CExtractProgress& progress) {
    CExKVOReader source;
    if (!source.Open(m_context.networkSource, {u"TimeZoneID"})) {
        // The second open, without a field list, tells a source that lacks the field from one that
        // cannot be read at all; only the latter is an error.
        if (!source.Open(m_context.networkSource, {})) AfxThrowArchiveException(5, m_context.networkSource.c_str());
        return 0;  // no "TimeZoneID" field: nothing to write
    }
    // The source's zone of every row, by row number (the source ids).
    std::vector<std::int64_t> zones;
    std::vector<decore::gis_variant_t> row;
    while (source.ReadNext(row)) {
        std::int64_t z = 0;
        // An unreadable zone is only marked here, since the row may belong to a street outside the
        // extract; the loop below throws if an extracted street needs it. Skipping the row would
        // shift the row numbers of all later ones.
        if (!ValueAsInteger(row[0], &z)) z = -1;
        zones.push_back(z);
    }
    CDDAExtractedOIDsMap* list = m_context.map.IsEmpty() ? nullptr : &*m_context.map;
    // Without a map there are no streets to write, so n = 0 and the function ends at the written
    // == 0 test.
    const int n = list ? list->GetCount() : 0;
    progress.Begin(n);
    kvcodec::CKviWriter writer;
    kvcodec::SKviFieldDesc objectId, zoneId;
    objectId.name = u"ObjectID";
    objectId.type = 4;
    objectId.width = 4;
    zoneId.name = u"ZoneID";
    zoneId.type = 4;
    // Width 1 goes with the cast to eight bits made before the value is added.
    zoneId.width = 1;
    if (!writer.AddItem(2) || !writer.RegisterItem(0, objectId) || !writer.RegisterItem(1, zoneId))
        AfxThrowNotSupportedException();
    const std::string host = win32::HostPath(path);
    if (!writer.SetTarget(host)) ThrowIMException(-16, path.c_str());
    int written = 0;
    // The inner loop advances j, which runs on across records, while r restarts at 0 in each.
    for (int j = 0; j < n;) {
        const int rows = std::min(kBatch, n - j);
        if (!writer.BeginRecord(rows)) ThrowIMException(-16, path.c_str());
        for (int r = 0; r < rows; ++r, ++j) {
            if (!progress.Next()) return 0;  // cancelled: no table
            const int id = list->GetSourceOID(j);
            if (id < 0 || static_cast<std::size_t>(id) >= zones.size() || zones[static_cast<std::size_t>(id)] < 0)
                ThrowIMException(-16, m_context.networkSource.c_str(), u"a street without a readable TimeZoneID");
            const auto zone = static_cast<std::uint8_t>(zones[static_cast<std::size_t>(id)]);
            // ObjectID is the position j in the extracted list, counted from 0, not the source id.
            // If position 0 maps to source row 7, the row holds 0 and the zone of row 7.
            if (!writer.AddToIndex(0, r, std::int32_t{j}) || !writer.AddToIndex(1, r, std::int32_t{zone}))
                ThrowIMException(-16, path.c_str());
            ++written;
        }
        if (!writer.EndRecord()) ThrowIMException(-16, path.c_str());
    }
    if (written == 0) return 0;
    // Reached only after all records are closed; a cancelled run has returned before this call.
    if (!writer.Write(host)) ThrowIMException(-16, path.c_str());
    return written;
}

}  // namespace routingext
