// A build parameter set installed as the build's parameter source for the
// scope of a test.
#pragma once

#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/config/parameters/BuildParameterSet.h"

namespace buildtest {

struct ParameterScope {
    netcfg::CBuildParameterSet set;
    netbuild::CParameterSetSource source{set};
    ParameterScope() { netbuild::SetBuildParameterSource(&source); }
    ~ParameterScope() { netbuild::SetBuildParameterSource(nullptr); }
};

}  // namespace buildtest
