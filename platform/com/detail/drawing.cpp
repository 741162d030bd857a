/*
 * Hands out the drawing library's call table, looked up on first use and then kept for the life of
 * the process. The first call of Drawing runs Load, which also sets the flag that DrawingLoaded
 * reads without opening anything.
 */
#include "platform/com/detail/drawing.h"

#include <atomic>

#include "platform/win32/on_demand.h"

#if !defined(QUILLON_GDI_SONAME) || !defined(QUILLON_BUILD_GDI)
#error "QUILLON_GDI_SONAME and QUILLON_BUILD_GDI (the drawing library's name and its build-tree path) must be defined"
#endif

namespace com::detail {

namespace {

std::atomic<bool> g_loaded{false};

// Opened from this library and never closed: the loader finalises it after
// this library at exit.
const gdi::Calls& Load() noexcept {
    const auto entry = reinterpret_cast<decltype(&quillon_gdi_calls)>(win32::detail::LibraryEntry(
        QUILLON_GDI_SONAME, reinterpret_cast<const void*>(&DrawingLoaded), QUILLON_BUILD_GDI, "quillon_gdi_calls"));
    const gdi::Calls* calls = entry();
    if (!calls) win32::detail::LoaderFailure(QUILLON_GDI_SONAME);
    g_loaded.store(true, std::memory_order_release);
    return *calls;
}

}  // namespace

const gdi::Calls& Drawing() {
    // A local static is initialised once, so threads that arrive together wait for a single Load.
    static const gdi::Calls& calls = Load();
    return calls;
}

bool DrawingLoaded() noexcept { return g_loaded.load(std::memory_order_acquire); }

}  // namespace com::detail
