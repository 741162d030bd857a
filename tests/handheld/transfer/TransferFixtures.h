// Maps of the Ontario data for the transfer tests, and feature ids as
// ogrinfo finds them.
#pragma once

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/carto/interfaces.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"

namespace transfertest {

using hostcarto::Ref;

inline const std::string kOntario = std::string(QUILLON_TEST_DATA_DIR) + "/ontario";

inline Ref<hostcarto::IFeatureLayer> Layer(const std::u16string& name, const std::string& folder, const std::u16string& dataset) {
    host::RegisterDataClasses();
    Ref<hostcarto::IFeatureLayer> l = hostcarto::NewFeatureLayer({u"shapefile", win32::FromHostPath(folder), dataset, u""});
    l->SetName(name);
    return l;
}

inline Ref<hostcarto::IMap> MapOf(const std::vector<Ref<hostcarto::ILayer>>& layers) {
    Ref<hostcarto::IMap> m = hostcarto::NewMap();
    for (const auto& l : layers) m->AddLayer(l);
    return m;
}

// The ids ogrinfo lists for a command's options over one shapefile.
inline std::set<std::int32_t> OgrIds(const std::string& shp, const std::string& options) {
    const std::string out = testsupport::CommandOutput("ogrinfo -q -al " + options + " '" + shp + "' 2>/dev/null");
    std::set<std::int32_t> ids;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("):");
        if (line.rfind("OGRFeature(", 0) == 0 && at != std::string::npos) ids.insert(std::stoi(line.substr(at + 2)));
    }
    return ids;
}

// Integer values of one field of every feature, as ogrinfo reads them.
inline std::set<std::int32_t> OgrFieldValues(const std::string& shp, const std::string& field) {
    const std::string out = testsupport::CommandOutput("ogrinfo -q -al '" + shp + "' 2>/dev/null");
    std::set<std::int32_t> values;
    std::istringstream in(out);
    std::string line;
    const std::string key = "  " + field + " (";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) values.insert(std::stoi(line.substr(line.find("= ") + 2)));
    return values;
}

// The first line where two ogrinfo listings differ, with the feature it
// belongs to; empty when they are equal.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string l, r, feature;
    for (int n = 1;; ++n) {
        const bool more = static_cast<bool>(std::getline(x, l)), moreR = static_cast<bool>(std::getline(y, r));
        if (!more && !moreR) return "";
        if (l.rfind("OGRFeature", 0) == 0) feature = l;
        if (more != moreR || l != r)
            return "line " + std::to_string(n) + " (" + feature + "):\n  got:      " + l.substr(0, 200) +
                   "\n  expected: " + r.substr(0, 200);
    }
}

}  // namespace transfertest
