// Shared helpers of the geoprocessing library's tests: the test data folder
// and paths in the Windows form the tools see.
#pragma once

#include <filesystem>
#include <string>

#include "engine/core/text/str_t.h"
#include "platform/host/gp/Text.h"
#include "platform/win32/paths.h"

namespace gptest {

inline const std::filesystem::path kData = QUILLON_TEST_DATA_DIR;

inline hostgp::Text Win(const std::filesystem::path& p) {
    return win32::FromHostPath(std::filesystem::absolute(p).lexically_normal().string());
}

inline std::u16string U(const decore::str_t& s) { return s.w_str(); }

inline bool HaveOntario() { return std::filesystem::exists(kData / "ontario" / "roads.shp"); }

}  // namespace gptest
