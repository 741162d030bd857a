// What the geometry and data objects need of spatial references.
#pragma once

#include <cstddef>
#include <string>

#include "platform/com/ptr.h"
#include "platform/host/sr/interfaces.h"

namespace host::detail {

using host::ReferenceFromText;
using host::UnknownReference;
using host::PrepareReferences;

// The projection text of a reference of this runtime; empty for the unknown
// reference, null or a foreign object.
std::string TextOf(IHostSpatialReference* reference);
// Equal systems (two unknown references are equal; unknown and known not).
bool SameSystem(IHostSpatialReference* a, IHostSpatialReference* b);

// Moves n points (x, y pairs) from one system into the other. S_FALSE and
// nothing moved when either is unknown or both are the same; E_FAIL when a
// point cannot be transformed (points unchanged).
HRESULT TransformPoints(IHostSpatialReference* from, IHostSpatialReference* to, double* xy, std::size_t n);
// The box (xmin, ymin, xmax, ymax) that covers the transformed box, with
// densified edges. S_FALSE as above; E_FAIL when it cannot be transformed.
HRESULT TransformBox(IHostSpatialReference* from, IHostSpatialReference* to, double box[4]);

}  // namespace host::detail
