/*
 * Gathers keyed time records into rows, sorts them and writes them as a compressed table in
 * blocks. WriteEidTable runs the whole path: CollectEidRows joins the identifier records with the
 * keyed records, a sort groups the result by level and edge, WriteEidRows writes it, and the index
 * is built last, once the table exists. Failures raise engine error -16, while a stop request
 * raises the plain exception.
 */
#include "engine/network/build/eid/EidTable.h"

#include <algorithm>
#include <string>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/outputs/AttributeIndexes.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace netbuild {

void CollectEidRows(CTurnEdgeTable& records, const CIdRecordTable& edges, std::vector<SEidRow>& rows) {
    for (int i = 0; i < edges.GetCount(); ++i) {
        std::uint64_t key = 0;
        std::int32_t level = 0, edge = 0;
        if (!edges.GetAt(i, &key, &level, &edge)) ThrowIMException(-16);
        int k = 0;
        // An identifier whose key has no record adds no row. Find puts the position of a match in
        // k, and the loop below walks on from there while the key stays the same, so it relies on
        // records of one key lying next to each other.
        if (!records.Find(key, &k)) continue;
        std::uint32_t r[6];
        for (; records.GetAt(k, r) && MakeId(r[0], r[1]) == key; ++k) {
            SEidRow row;
            row.level = static_cast<std::uint32_t>(level);
            row.edge = static_cast<std::uint32_t>(edge);
            row.start = r[2];
            row.stop = r[3];
            row.value = r[4];
            row.ordinal = static_cast<std::int32_t>(rows.size());
            row.key = key;
            rows.push_back(row);
        }
    }
}

void WriteEidRows(const std::u16string& path, const std::vector<SEidRow>& rows, const StopSignal& stop,
                  bool sourceId, kvcodec::IKviMessageSink* sink) {
    auto check = [&path](bool ok) {
        if (!ok) ThrowIMException(-16, path.c_str());
    };
    kvcodec::CKviWriter writer;
    const int items = sourceId ? 6 : 5;
    check(writer.AddItem(items, sink));
    static const char16_t* const kNames[] = {u"EID", u"Level", u"Value", u"Start", u"Stop", u"SourceID"};
    for (int i = 0; i < items; ++i) {
        kvcodec::SKviFieldDesc desc;
        desc.name = kNames[i];
        desc.type = i < 5 ? 4 : 3;
        desc.width = 10;
        check(writer.RegisterItem(i, desc));
    }
    // A block ends after kEidBlockRows rows or where the level changes: 250 rows of level 0
    // followed by 3 of level 1 give blocks of 100, 100, 50 and 3. Only neighbours are compared, so
    // the rows should arrive grouped by level.
    for (std::size_t begin = 0; begin < rows.size();) {
        std::size_t end = begin + 1;
        while (end < rows.size() && end - begin < static_cast<std::size_t>(kEidBlockRows) &&
               rows[end].level == rows[end - 1].level)
            ++end;
        if (stop && stop()) AfxThrowPlainException();
        check(writer.BeginRecord(static_cast<int>(end - begin)));
        for (std::size_t j = begin; j < end; ++j) {
            const SEidRow& row = rows[j];
            // Row numbers restart at 0 in each block, matching the row count given to BeginRecord.
            const int r = static_cast<int>(j - begin);
            check(writer.AddToIndex(0, r, static_cast<std::int32_t>(row.edge)));
            check(writer.AddToIndex(1, r, static_cast<std::int32_t>(row.level)));
            check(writer.AddToIndex(2, r, static_cast<std::int32_t>(row.value)));
            check(writer.AddToIndex(3, r, static_cast<std::int32_t>(row.start)));
            check(writer.AddToIndex(4, r, static_cast<std::int32_t>(row.stop)));
            if (sourceId) {
                const std::string key = std::to_string(row.key);
                check(writer.AddToIndex(5, r, std::u16string(key.begin(), key.end())));
            }
        }
        check(writer.EndRecord());
        begin = end;
    }
    const std::string host = win32::HostPath(path);
    check(!host.empty() && writer.Write(host));
}

void WriteEidTable(const std::u16string& path, CTurnEdgeTable& records, const CIdRecordTable& edges,
                   const StopSignal& stop, kvcodec::IKviMessageSink* sink, bool sourceId) {
    std::vector<SEidRow> rows;
    CollectEidRows(records, edges, rows);
    if (rows.empty()) return;
    // The ordinal differs for every row, so no two rows compare equal and std::sort, which is not
    // stable, still keeps the collected order within an edge.
    std::sort(rows.begin(), rows.end(), [](const SEidRow& a, const SEidRow& b) {
        if (a.level != b.level) return a.level < b.level;
        if (a.edge != b.edge) return a.edge < b.edge;
        return a.ordinal < b.ordinal;
    });
    WriteEidRows(path, rows, stop, sourceId, sink);
    BuildEidIndex(path);
}

}  // namespace netbuild
