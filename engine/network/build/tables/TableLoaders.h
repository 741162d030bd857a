// Loaders of the small look-up tables from a source table: the identifiers
// of one column, and the time-domain records of restrictions as turn edges
// {identifier, start word, end word, type value}.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/network/build/tables/LookupTables.h"

namespace netbuild {

class CSourceTableReader;

// Asked before every row; true stops the load with the plain exception.
using StopSignal = std::function<bool()>;

// The identifiers (decimal texts of the field's values) of every row,
// sorted, each once. The engine error -16 for a missing field or an
// unreadable value.
void LoadIdColumn(CSourceTableReader& table, const std::u16string& field, const StopSignal& stop,
                  std::vector<std::uint64_t>& out);

struct STurnFields {
    std::u16string idA, idB, name, type;
};

// One row of a turn table as texts.
struct STurnRow {
    std::u16string idA, idB, name, type;
};

// The rows {A, B, time-domain text, type name} as turn edges: the type
// looked up in `types` (a missing one: warning 255, the row skipped), the
// rows sorted by A, the low word of B and the text (case ignored), and one
// record per range of the text's time domain. A text without a range is
// warned with 2034 (up to the log's message limit) and its A kept in
// `unmatched` (sorted, each once); 2035 gives their number. The engine
// error -16 for a missing field.
void LoadTurnRecords(CSourceTableReader& table, const STurnFields& fields, const CNameValueTable& types,
                     const StopSignal& stop, CTurnEdgeTable& out, std::vector<std::uint64_t>& unmatched);
// The same over rows already read.
void AddTurnRecords(const std::vector<STurnRow>& rows, const CNameValueTable& types, CTurnEdgeTable& out,
                    std::vector<std::uint64_t>& unmatched);

}  // namespace netbuild
