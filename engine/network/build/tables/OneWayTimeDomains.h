// The one-way time-domain table of "OneWaysTimeDomain": per street
// identifier, time ranges and the one-way state that holds in them, bound
// for the junction step's street reader.
//
//   "Table"        path of the table; not set: time domains are off
//   "FieldID"      identifier field (64-bit, as text)
//   "FieldSeqN"    sequence number field
//   "FieldTimeDom" time-domain expression field
//   "FieldValue"   one-way text field, translated with the one-way texts
//   "ID"           streets field holding each street's identifier
#pragma once

#include <string>

#include "engine/network/build/tables/LookupTables.h"

namespace netbuild {

// False when "Table" is not set. Else the table's records into `out`, one
// per parsed time range: {identifier, first time word, second time word,
// one-way code}, ordered by identifier, sequence number and text; texts
// without a range and unknown one-way texts are warned and left out. The
// streets key field name into `keyField`. The engine error -16 naming what
// is missing: a field key or "ID" not set, one-ways not configured ("Main"
// "OneWays" 0; messages 28 and 29 when `report`), a table that cannot be
// opened or lacks a field.
bool BindOneWayTimeDomains(bool report, CTurnEdgeTable& out, std::u16string& keyField);

}  // namespace netbuild
