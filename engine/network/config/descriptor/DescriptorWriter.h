// Writes the network descriptor file of a built network: "net:Network",
// "dd:DrivingDirections", "meta:MetaData" and "build:BuildParameters" under
// the root "net:Routing".
//
// settled: S9, see design/routing.md: only what the readers accept is
// written: no empty section, levels that exist numbered 1..n without gaps,
// every companion path joined to the subfolder by the engine's path
// functions. hrefs and file checks are relative to the descriptor's folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/network/config/settings/BuildSettings.h"

namespace netcfg {

// What the route builder reports back to the writer.
struct SNetworkBuildResult {
    bool signpostsBuilt = false;
};

// Field kind of a streets-table field (4 text, 0..3 numbers, other kinds
// any other value); false when the table cannot be opened or has no such
// field.
using StreetFieldKind = std::function<bool(const std::u16string& field, int* kind)>;

// The namespace host of the descriptor namespaces.
inline constexpr const char16_t* kDescriptorNamespaceHost = u"http://www.quillon.example";

class CNetworkDescriptorWriter {
public:
    // The descriptor document as bytes; the exceptions of Write.
    static std::string Build(const CRoutingBuildSettings& settings, const CDrivingDirectionsSettings& directions,
                             const SNetworkBuildResult& result, LPCWSTR path, const StreetFieldKind& kinds = {});
    // Builds and writes the file through a temporary beside it (an earlier
    // file is replaced only by a complete one). Failures:
    // CNotSupportedException, or CIMExceptionEx -16 for a missing base-level
    // file, an empty exits path or a missing per-level length list.
    static bool Write(const CRoutingBuildSettings& settings, const CDrivingDirectionsSettings& directions,
                      const SNetworkBuildResult& result, LPCWSTR path, const StreetFieldKind& kinds = {});
};

// A "NotRoutable" expression with every field token qualified by
// "streets."; false when it does not parse or names no field.
bool QualifyExpressionFields(const std::u16string& expression, const std::u16string& prefix, std::u16string& out);

}  // namespace netcfg
