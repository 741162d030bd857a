// Writing the values of the model records back into the working document.
#pragma once

#include <cstdint>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

// Copies every value of the settings' records into `xml`: the values of
// colNodes_ and of each group entry of colGrps_xml, each through the node
// its record is bound to. A group record without a node in the document is
// looked up below its group's elements (at GroupRecordPath) and bound to
// what it finds. Values are written with LF line ends; a text is set on
// the text node itself, so comments, instructions and other children of
// the element stay. Writes that find no node are passed over; always true.
bool WriteEntriesToXml(clssGlobals_& settings);

// The "//" path (positions "[k]" from 0) of a record of entry `number`
// (from 1; entries without records are not counted) of the group at `groupPath` ("/#document/..."): for an entry
// made for the repeated element (flag 1) the entry's element then the
// record's path below it, else the record's element among the children of
// the group's element. Empty when the group path is not a document path or
// the record's path lies outside the group.
std::u16string GroupRecordPath(const std::u16string& groupPath, std::int32_t number, const xmlInstance& entry,
                               const NodeInfo& node);
std::u16string GroupRecordPath(const std::u16string& groupPath, std::int32_t number, const xmlInstance& entry,
                               const AttribInfo& attribute);

}  // namespace forms
