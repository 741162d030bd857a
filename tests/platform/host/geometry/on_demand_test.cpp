// The outside libraries bound on first call: a call is the library's own
// function, and a library or function that cannot be found ends the process
// as the loader would.
#include <gtest/gtest.h>

#include "platform/win32/on_demand.h"
#include "platform/host/geometry/detail.h"

namespace {

TEST(OnDemand, BoundCallIsTheLibrarysFunction) {
    void* library = dlopen(QUILLON_GEOS_SONAME, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* own = dlsym(library, "GEOS_init_r");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GEOS_init_r), own);
    // Bound once per call site: the same pointer again.
    EXPECT_EQ(win32::detail::OnDemandSymbol(QUILLON_GEOS_SONAME, "GEOS_init_r"), own);
    GEOSContextHandle_t context = GEOS_init_r();
    ASSERT_NE(context, nullptr);
    GEOS_finish_r(context);
}

TEST(OnDemandDeathTest, MissingLibraryOrFunctionEndsAsTheLoaderWould) {
    EXPECT_EXIT(win32::detail::OnDemandSymbol("libquillon-absent.so.0", "f"), testing::ExitedWithCode(127),
                "error while loading shared libraries: libquillon-absent.so.0: cannot open shared object file");
    EXPECT_EXIT(win32::detail::OnDemandSymbol(QUILLON_GEOS_SONAME, "GEOSNoSuchFunction_r"),
                testing::ExitedWithCode(127), "error while loading shared libraries: .*GEOSNoSuchFunction_r");
}

}  // namespace
