// The domain of feature data of one shape type: a shapefile, or a layer file
// over one, whose shape type matches.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/gp/Domains.h"

namespace hostcarto {

class FeatureClassDomain : public hostgp::Domain {
public:
    // Host geometry type codes: feature type 1 simple features; shape type
    // 1 point, 2 multipoint, 3 polyline, 4 polygon.
    void SetFeatureType(int t) { m_featureType = t; }
    void SetShapeType(int t) { m_shapeType = t; }
    int FeatureType() const { return m_featureType; }
    int ShapeType() const { return m_shapeType; }
    hostgp::Ref<hostgp::Message> CheckValue(const hostgp::Ref<hostgp::Value>& value) const override;

private:
    int m_featureType = 0;
    int m_shapeType = 0;
};

}  // namespace hostcarto

#pragma GCC visibility pop
