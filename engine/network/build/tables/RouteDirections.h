// The route direction table: the route direction codes of the build
// parameters (sections "RouteDir1", "RouteDir2", ... with "Code" and
// "Text") written as a small compressed table "routedirection.kvo" beside
// the source, with a last catch-all row ("*", "").
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace netbuild {

using RouteDirections = std::vector<std::pair<std::u16string, std::u16string>>;

// The (code, text) pairs in section order; the list ends at the first
// section without "Code", and an empty code skips its section. A code
// without "Text" raises the archive exception with cause 5.
void ReadRouteDirections(RouteDirections& out);
// Writes the pairs and the catch-all row: "VALUE" as wide as the longest
// code and one (at least 2), "TEXT" as the longest text (at least 1).
// Raises the not-supported exception when the writer refuses.
void WriteRouteDirectionRows(const RouteDirections& pairs, const std::u16string& tablePath);
// Both; false when a class-library exception ends it.
bool WriteRouteDirectionTable(const std::u16string& tablePath);

}  // namespace netbuild
