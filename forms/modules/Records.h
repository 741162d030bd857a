// The lookups of definition records: the record of a named element or
// attribute of one group entry, a stored value, a path's parent and a
// group's position. Each model is indexed by name and path once, so a
// lookup does not walk its records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

// A record found: the NodeInfo or AttribInfo itself (shared).
struct FoundRecord {
    std::shared_ptr<NodeInfo> node;
    std::shared_ptr<AttribInfo> attribute;
    explicit operator bool() const { return node || attribute; }
};

// The record of `name` in entry `entry` (from 1) of the group that holds
// `path` (up to its first ":"; its parent path, or the path itself with the
// mode "GRP_ATT"). Paths compare with szTrueParent when `truePath` is not
// empty. `mode` receives the value found (empty when none). An entry or
// group that does not exist is not found.
bool FindDefinitionInfo(clsGrpNames& registry, const std::u16string& name, const std::u16string& path,
                        const std::u16string& truePath, std::int16_t& entry, std::u16string& mode,
                        clssGlobals_& settings, FoundRecord& record);
// The first node record (then attribute record) of the name, ignoring
// case, whose szParents is the path.
bool FindNodeInfo(const std::u16string& name, const xmlInstance& entry, FoundRecord& record,
                  const std::u16string& path);
// The value of the name in entry n (from 1) of colNodes_; empty when none.
std::u16string GetStoredValue(const std::u16string& name, std::int16_t n, const std::u16string& path,
                              clssGlobals_& settings);
// The path up to and including its last "/", unless that ends the path.
bool GetXPathParent(std::u16string& parent, const std::u16string& path);
// The position (from 1) of the path among colGrps_xml's paths.
bool FindGroupPathIndex(const std::u16string& path, clssGlobals_& settings, std::int16_t& position);
void ResetControlCounters(clssGlobals_& settings);

// The value of the first attribute record named `key` (exactly) whose
// szParents (or, with `useTrueParent`, szTrueParent) is `parents`; any
// record of the name when `parents` is empty.
bool FindAttributeValue(const xmlInstance& model, const std::u16string& key, const std::u16string& parents,
                        bool useTrueParent, std::u16string& value);

}  // namespace forms
