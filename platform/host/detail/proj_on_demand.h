// The PROJ functions that the spatial references call,
// each bound on first use (on_demand.h).
#pragma once

#include <proj.h>

#include "platform/win32/on_demand.h"

#ifndef QUILLON_PROJ_SONAME
#error "QUILLON_PROJ_SONAME: the file name the loader finds the library by, is not defined"
#endif

#define proj_as_wkt QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_as_wkt)
#define proj_context_create QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_context_create)
#define proj_context_destroy QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_context_destroy)
#define proj_coord QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_coord)
#define proj_coordoperation_get_method_info QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_coordoperation_get_method_info)
#define proj_coordoperation_get_param QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_coordoperation_get_param)
#define proj_coordoperation_get_param_count QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_coordoperation_get_param_count)
#define proj_create QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_create)
#define proj_create_crs_to_crs_from_pj QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_create_crs_to_crs_from_pj)
#define proj_crs_get_coordinate_system QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_crs_get_coordinate_system)
#define proj_crs_get_coordoperation QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_crs_get_coordoperation)
#define proj_crs_get_geodetic_crs QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_crs_get_geodetic_crs)
#define proj_cs_get_axis_info QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_cs_get_axis_info)
#define proj_destroy QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_destroy)
#define proj_ellipsoid_get_parameters QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_ellipsoid_get_parameters)
#define proj_get_ellipsoid QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_get_ellipsoid)
#define proj_get_name QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_get_name)
#define proj_get_type QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_get_type)
#define proj_is_crs QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_is_crs)
#define proj_is_equivalent_to_with_ctx QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_is_equivalent_to_with_ctx)
#define proj_log_level QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_log_level)
#define proj_normalize_for_visualization QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_normalize_for_visualization)
#define proj_trans QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_trans)
#define proj_trans_bounds QUILLON_ON_DEMAND(QUILLON_PROJ_SONAME, proj_trans_bounds)
