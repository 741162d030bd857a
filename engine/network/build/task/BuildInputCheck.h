// The descriptor forms a build can use, checked before anything is written.
//
// The service reader turns a level's "time" field and a "StaticTime" cost
// into the build's speed model by their written forms; any other form
// would only fail inside the build. Refused here:
// - a level `kvo:FieldDef` "time" that is not the speed-table form
//   "(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = T.F ) * 3600" or its
//   range form "(... FCCFrom <= T.F AND speedskvo.FCCTo >= T.F ) * 3600";
// - a `build:NetworkAttribute` "StaticTime" whose value is not "T.F", with
//   an optional "* <factor>" and an optional "Length /" before it;
// where T is the source table's id and F a field of the streets table.
#pragma once

#include <string>

#include "engine/network/config/descriptor/DescriptorTree.h"
#include "engine/network/config/parameters/BuildParameterKeys.h"

namespace netbuild {

struct SInputRefusal {
    std::u16string element;  // "net:Level 1 kvo:FieldDef \"time\""
    std::u16string cause;
};

// True when the descriptor's time field and time cost are usable; else
// false with the first refusal. `fields` answers whether the streets table
// has a field.
bool CheckBuildDescriptor(const netcfg::CDescriptorTree& tree, const netcfg::StreetFieldInfo& fields,
                          SInputRefusal& refusal);

}  // namespace netbuild
