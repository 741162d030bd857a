// The maker through which the routing source tables open their attribute
// indexes, their query caches and their filter evaluators.
#pragma once

#include "engine/network/model/FieldSource.h"

// Index readers keep this many key tables each.
constexpr std::size_t kTableIndexCacheCapacity = 64;

const CTableQueryMaker& NetworkTableQueryMaker();
