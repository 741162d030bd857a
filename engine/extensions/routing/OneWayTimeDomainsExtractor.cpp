/*
 * Turns the time-dependent one-way periods of the extracted streets into dBASE records keyed by
 * street id. Run creates the table, lets Extract fill it and sets m_context.output only when a
 * record was written. Extract looks each street's source id up in the service's element-id index,
 * gathers its periods as texts and writes them as one or more numbered records.
 */
#include "engine/extensions/routing/OneWayTimeDomainsExtractor.h"

#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/TimeDomainText.h"
#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/weights/ValueSources.h"
#include "platform/mfc/exceptions.h"

namespace routingext {
namespace OneWaysTD {

namespace {

constexpr std::size_t kDbfNameUnits = 10;

}  // namespace

bool COneWaysTimeDomainsExtractor::Run() {
    CExtractProgress progress(m_context.dialog);
    // Declared outside the guarded block so that the cleanup after a failure still knows the name.
    std::u16string path;
    const bool ok = ext::Guarded([&] {
        const std::u16string& key = m_context.keyField;
        if (key.empty() || key.size() > kDbfNameUnits)
            ThrowIMException(-16, m_context.service.c_str(),
                             (u"the streets' object-id field " + key + u" cannot name a dBASE field").c_str());
        // Field names in a table must differ, so a key spelled ObjectID in any case moves the
        // record number to OID. The count 5 passed to CreateDbfTable has to follow this array.
        const ext::DbfField fields[] = {{ext::SameText(key, u"ObjectID") ? u"OID" : u"ObjectID", u'N', 10, 0},
                                        {key.c_str(), u'N', 10, 0},
                                        {u"SEQN", u'N', 5, 0},
                                        {u"TDOMAIN", u'C', 255, 0},
                                        {u"VALUE", u'C', 10, 0}};
        path = m_context.temp ? m_context.temp->NewPath(u"oneway", u".dbf") : std::u16string();
        CMyUnkPtr<CDbfTable> table;
        if (path.empty() || !ext::CreateDbfTable(path, fields, 5, table)) AfxThrowNotSupportedException();
        progress.SetText(1225);
        Extract(*table, progress);
        const long records = table->GetRecordCount();
        table->Close();
        if (records > 0)
            m_context.output = path;
        else
            DeleteTableFile(path);
        return true;
    });
    if (!ok && !path.empty()) DeleteTableFile(path);
    return ok;
}

void COneWaysTimeDomainsExtractor::Extract(CDbfTable& table, CExtractProgress& progress) {
    const std::u16string d = ServiceRelative(m_context.service, m_context.href);
    // An absent table counts as no periods, while one that exists but does not load is an error.
    if (!ext::FileExists(d)) return;
    CEidIndex index;
    index.Load(d, ValueSourceMaker());
    if (!index.IsLoaded()) ThrowIMException(-16, d.c_str());
    CDDAExtractedOIDsMap* list = m_context.map.IsEmpty() ? nullptr : &*m_context.map;
    const int n = list ? list->GetCount() : 0;
    progress.Begin(n);
    long long objectId = 0;
    for (int j = 0; j < n; ++j) {
        if (!progress.Next()) break;
        CMyUnkPtr<CEidCursor> cursor;
        if (!index.Query(list->GetSourceOID(j), 0, cursor)) continue;
        std::u16string street;
        if (!ExtractedObjectId(m_context.objectIds, j, &street))
            ThrowIMException(-16, m_context.service.c_str(), u"a street without an object id");
        // seq starts again for each street, whereas objectId runs on over the table: two streets
        // with 2 and 1 records get SEQN 1, 2, 1 and numbers 0, 1, 2.
        int seq = 1;
        std::u16string value;
        std::vector<std::u16string> texts;
        auto flush = [&] {
            std::u16string text;
            if (!JoinTimeDomainTexts(texts, text)) ThrowIMException(-16, d.c_str());
            if (text.empty()) return;
            // A record without a value text uses up its object id.
            if (!value.empty())
                AppendDbfRecord(table, {ext::DecimalText(objectId), street, ext::DecimalText(seq), text, value});
            ++objectId;
            ++seq;
        };
        SEidRecord row;
        while (cursor->Next(row)) {
            // The range test guards the eight-entry array; a row outside 0 to 7 leaves the value
            // text unchanged.
            if (row.value > -1 && row.value < 8) value = m_context.values[static_cast<std::size_t>(static_cast<int>(row.value))];
            bool tooLong = false;
            const auto start = static_cast<std::uint32_t>(row.start), stop = static_cast<std::uint32_t>(row.stop);
            // A period that was added, or refused for a reason other than length, needs nothing
            // more. One that is too long causes the gathered periods to be written and then opens
            // the next record.
            if (AddTimeDomainText(texts, start, stop, &tooLong) || !tooLong) continue;
            flush();
            texts.clear();
            if (!AddTimeDomainText(texts, start, stop, &tooLong)) ThrowIMException(-16, d.c_str());
        }
        // Writes what is still gathered; a street whose periods fit into one record gets it here.
        flush();
    }
}

}  // namespace OneWaysTD
}  // namespace routingext
