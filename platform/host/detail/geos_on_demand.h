// The GEOS functions that the geometry objects call,
// each bound on first use (on_demand.h).
#pragma once

#include <geos_c.h>

#include "platform/win32/on_demand.h"

#ifndef QUILLON_GEOS_SONAME
#error "QUILLON_GEOS_SONAME: the file name the loader finds the library by, is not defined"
#endif

// The functions ending in _r take a context handle first. The predicates return a char: 0 for
// false, 1 for true and 2 for an exception, so a plain truth test would read a failure as true;
// compare with 1.
#define GEOSContains_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSContains_r)
#define GEOSContext_setErrorMessageHandler_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSContext_setErrorMessageHandler_r)
// The sequence belongs to the caller until a point, line string or ring is created from it, which
// takes it over.
#define GEOSCoordSeq_create_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCoordSeq_create_r)
#define GEOSCoordSeq_getSize_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCoordSeq_getSize_r)
#define GEOSCoordSeq_getXY_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCoordSeq_getXY_r)
#define GEOSCoordSeq_getZ_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCoordSeq_getZ_r)
#define GEOSCoordSeq_setXYZ_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCoordSeq_setXYZ_r)
#define GEOSCoordSeq_setXY_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCoordSeq_setXY_r)
#define GEOSCrosses_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSCrosses_r)
#define GEOSDisjoint_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSDisjoint_r)
#define GEOSEquals_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSEquals_r)
#define GEOSGeomTypeId_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeomTypeId_r)
#define GEOSGeom_clone_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_clone_r)
// Takes over the member geometries, but the array that lists them stays the caller's.
#define GEOSGeom_createCollection_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_createCollection_r)
#define GEOSGeom_createLineString_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_createLineString_r)
#define GEOSGeom_createLinearRing_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_createLinearRing_r)
#define GEOSGeom_createPoint_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_createPoint_r)
// Takes over the shell and the holes, so they are not destroyed separately afterwards.
#define GEOSGeom_createPolygon_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_createPolygon_r)
#define GEOSGeom_destroy_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_destroy_r)
// The sequence stays part of its geometry and must not be destroyed or used after it.
#define GEOSGeom_getCoordSeq_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_getCoordSeq_r)
#define GEOSGeom_getXMax_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_getXMax_r)
#define GEOSGeom_getXMin_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_getXMin_r)
#define GEOSGeom_getYMax_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_getYMax_r)
#define GEOSGeom_getYMin_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGeom_getYMin_r)
// Rings, like the members from GEOSGetGeometryN_r, are borrowed from the parent; a part that must
// outlive it is cloned.
#define GEOSGetExteriorRing_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGetExteriorRing_r)
#define GEOSGetGeometryN_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGetGeometryN_r)
#define GEOSGetInteriorRingN_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGetInteriorRingN_r)
// Gives -1 on an exception, so the count is checked before it becomes an unsigned size.
#define GEOSGetNumGeometries_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGetNumGeometries_r)
#define GEOSGetNumInteriorRings_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGetNumInteriorRings_r)
#define GEOSHasZ_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSHasZ_r)
// Returns a new geometry that the caller destroys, or null on an exception.
#define GEOSIntersection_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSIntersection_r)
#define GEOSMakeValid_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSMakeValid_r)
#define GEOSOverlaps_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSOverlaps_r)
// The prepared geometry refers to its source, which must stay alive until
// GEOSPreparedGeom_destroy_r has been called.
#define GEOSPrepare_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSPrepare_r)
#define GEOSPreparedGeom_destroy_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSPreparedGeom_destroy_r)
#define GEOSPreparedIntersects_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSPreparedIntersects_r)
#define GEOSTouches_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSTouches_r)
#define GEOSUnion_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSUnion_r)
#define GEOSWithin_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSWithin_r)
#define GEOS_finish_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOS_finish_r)
// Creates the context that the other calls need. One context must not serve two threads at once,
// and GEOS_finish_r ends it after the last object made with it is gone.
#define GEOS_init_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOS_init_r)
#define GEOSisEmpty_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSisEmpty_r)
#define GEOSisValid_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSisValid_r)
#define GEOSGetNumCoordinates_r QUILLON_ON_DEMAND(QUILLON_GEOS_SONAME, GEOSGetNumCoordinates_r)
