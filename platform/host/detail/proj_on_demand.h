// The PROJ functions that the spatial references call, bound all at once
// on first use (on_demand.h explains why on demand). Binding takes the
// loader's lock, which a library loading on another thread holds for as
// long as its loading lasts: host::PrepareReferences binds them beforehand.
#pragma once

#include <dlfcn.h>
#include <proj.h>

#include "platform/win32/on_demand.h"

#ifndef QUILLON_PROJ_SONAME
#error "QUILLON_PROJ_SONAME: the file name the loader finds the library by, is not defined"
#endif

// The single list from which both the table's members and their binding are generated. A function
// added here also needs its own define at the end, since a macro cannot define other macros.
#define QUILLON_PROJ_FUNCTIONS(X) \
    X(proj_as_wkt) \
    X(proj_context_create) \
    X(proj_context_destroy) \
    X(proj_coord) \
    X(proj_coordoperation_get_method_info) \
    X(proj_coordoperation_get_param) \
    X(proj_coordoperation_get_param_count) \
    X(proj_create) \
    X(proj_create_crs_to_crs_from_pj) \
    X(proj_crs_get_coordinate_system) \
    X(proj_crs_get_coordoperation) \
    X(proj_crs_get_geodetic_crs) \
    X(proj_cs_get_axis_info) \
    X(proj_destroy) \
    X(proj_ellipsoid_get_parameters) \
    X(proj_get_ellipsoid) \
    X(proj_get_name) \
    X(proj_get_type) \
    X(proj_is_crs) \
    X(proj_is_equivalent_to_with_ctx) \
    X(proj_log_level) \
    X(proj_normalize_for_visualization) \
    X(proj_trans) \
    X(proj_trans_bounds)

namespace host::detail {

// Each member has the exact pointer type of the function PROJ declares, so calls through the table
// are checked as direct calls are. The struct must stand before the defines at the end, which
// would otherwise rewrite the member names.
struct ProjFunctions {
#define QUILLON_PROJ_MEMBER(name) decltype(&::name) name;
    QUILLON_PROJ_FUNCTIONS(QUILLON_PROJ_MEMBER)
#undef QUILLON_PROJ_MEMBER
};

// Hidden, as OnDemandSymbol: one table per library that calls PROJ.
[[gnu::visibility("hidden")]] inline const ProjFunctions& ProjApi() noexcept {
    // The language runs this initializer once, even when several threads arrive together; the
    // others wait until the whole table is filled. Later calls only read it.
    static const ProjFunctions bound = [] {
        ProjFunctions f{};
// The name is used twice: as the member to set and, through #name, as the text of the symbol to
// look up. For proj_trans that is f.proj_trans and "proj_trans".
#define QUILLON_PROJ_BIND(name) \
    f.name = reinterpret_cast<decltype(&::name)>(::win32::detail::OnDemandSymbol(QUILLON_PROJ_SONAME, #name));
        QUILLON_PROJ_FUNCTIONS(QUILLON_PROJ_BIND)
#undef QUILLON_PROJ_BIND
        return f;
    }();
    return bound;
}

}  // namespace host::detail

// From here on a plain call such as proj_create(...) goes through the table. The name inside the
// expansion is not expanded again, so it selects the member. The macros ignore scope, so any later
// use of these names, qualified ones included, is rewritten too.
#define proj_as_wkt (::host::detail::ProjApi().proj_as_wkt)
#define proj_context_create (::host::detail::ProjApi().proj_context_create)
#define proj_context_destroy (::host::detail::ProjApi().proj_context_destroy)
#define proj_coord (::host::detail::ProjApi().proj_coord)
#define proj_coordoperation_get_method_info (::host::detail::ProjApi().proj_coordoperation_get_method_info)
#define proj_coordoperation_get_param (::host::detail::ProjApi().proj_coordoperation_get_param)
#define proj_coordoperation_get_param_count (::host::detail::ProjApi().proj_coordoperation_get_param_count)
#define proj_create (::host::detail::ProjApi().proj_create)
#define proj_create_crs_to_crs_from_pj (::host::detail::ProjApi().proj_create_crs_to_crs_from_pj)
#define proj_crs_get_coordinate_system (::host::detail::ProjApi().proj_crs_get_coordinate_system)
#define proj_crs_get_coordoperation (::host::detail::ProjApi().proj_crs_get_coordoperation)
#define proj_crs_get_geodetic_crs (::host::detail::ProjApi().proj_crs_get_geodetic_crs)
#define proj_cs_get_axis_info (::host::detail::ProjApi().proj_cs_get_axis_info)
#define proj_destroy (::host::detail::ProjApi().proj_destroy)
#define proj_ellipsoid_get_parameters (::host::detail::ProjApi().proj_ellipsoid_get_parameters)
#define proj_get_ellipsoid (::host::detail::ProjApi().proj_get_ellipsoid)
#define proj_get_name (::host::detail::ProjApi().proj_get_name)
#define proj_get_type (::host::detail::ProjApi().proj_get_type)
#define proj_is_crs (::host::detail::ProjApi().proj_is_crs)
#define proj_is_equivalent_to_with_ctx (::host::detail::ProjApi().proj_is_equivalent_to_with_ctx)
#define proj_log_level (::host::detail::ProjApi().proj_log_level)
#define proj_normalize_for_visualization (::host::detail::ProjApi().proj_normalize_for_visualization)
#define proj_trans (::host::detail::ProjApi().proj_trans)
#define proj_trans_bounds (::host::detail::ProjApi().proj_trans_bounds)
