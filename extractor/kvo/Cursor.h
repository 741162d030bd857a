// The feature cursor that extractors read, and the topological operator
// over engine shapes that the application's geometry environment hands out.
#pragma once

#include "extractor/dda/DDAObject.h"

struct CDoubleBox8;
namespace decore {
class shp_t;
}

namespace dda {

class IDDAFeatureCursor : public virtual IDDAObject {
public:
    // The cursor's field list with a reference; null before the set-up.
    virtual IDDAFields* GetFields() = 0;
    // The next feature with one reference; null at the end.
    virtual IDDAFeature* NextFeature() = 0;
};

// Every test takes its cached operand (a boundary, or a shape tested
// against many extents) in the first position; Intersect takes it second.
class IDDATopologicalOperator : public virtual IDDAObject {
public:
    // The part of shape inside clipper as a new shape the caller deletes;
    // null when nothing is left or the host fails.
    virtual decore::shp_t* Intersect(decore::shp_t* shape, decore::shp_t* clipper) = 0;
    virtual bool Contains(decore::shp_t* shape, decore::shp_t* other) = 0;
    virtual bool ContainsExtent(decore::shp_t* shape, const CDoubleBox8* extent) = 0;
    virtual bool IsDisjoint(decore::shp_t* shape, decore::shp_t* other) = 0;
    virtual bool IsDisjointFromExtent(decore::shp_t* shape, const CDoubleBox8* extent) = 0;
};

}  // namespace dda
