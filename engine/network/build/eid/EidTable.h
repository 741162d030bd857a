// The EID table: per level and edge the time-dependent records that apply
// to it (a value word and a time range of start and stop words), written as
// a compressed table with columns "EID" (edge), "Level", "Value", "Start",
// "Stop" and, on request, "SourceID" (the record's key as a decimal text),
// then indexed on "EID" with its descriptor beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/network/build/tables/LookupTables.h"
#include "engine/network/build/tables/TableLoaders.h"

namespace kvcodec {
class IKviMessageSink;
}

namespace netbuild {

struct SEidRow {
    std::uint32_t level = 0;
    std::uint32_t edge = 0;
    std::uint32_t value = 0;
    std::uint32_t start = 0;
    std::uint32_t stop = 0;
    std::int32_t ordinal = 0;  // rows collected before it
    std::uint64_t key = 0;
};

// Rows per block at most; a block also ends where the level changes.
constexpr int kEidBlockRows = 100;

// For every identifier record in order, every record of `records` with its
// key (start, stop and value in words 2, 3 and 4), in table order.
void CollectEidRows(CTurnEdgeTable& records, const CIdRecordTable& edges, std::vector<SEidRow>& rows);
// Writes the rows, in the order given, as the table at `path`. Stops with
// the plain exception between blocks when `stop` asks; a refusal of the
// writer raises CIMExceptionEx -16 naming the table.
void WriteEidRows(const std::u16string& path, const std::vector<SEidRow>& rows, const StopSignal& stop,
                  bool sourceId, kvcodec::IKviMessageSink* sink);
// Collects the rows, sorts them by level, edge and ordinal, writes the table
// and builds its "EID" index and descriptor. Without a row nothing is
// written.
void WriteEidTable(const std::u16string& path, CTurnEdgeTable& records, const CIdRecordTable& edges,
                   const StopSignal& stop, kvcodec::IKviMessageSink* sink, bool sourceId);

}  // namespace netbuild
