/*
 * Keeps one process-wide table of factory functions, filled from the linked exports on first use
 * and replaced whole by SetLibraryEntries; GetLibraryEntries hands out a reference to that same
 * table, so a later replacement shows through references already held.
 */
#include "gptools/Basemap/LibraryEntries.h"

#include "engine/quillon/Exports.h"

// The extraction application's export (the shared library Garvath).
extern "C" dda::IDDAApplication* CreateApplicationQO();

namespace vantorq {

namespace {
LibraryEntries& Current() {
    static LibraryEntries entries = LinkedLibraryEntries();
    return entries;
}
}  // namespace

LibraryEntries LinkedLibraryEntries() {
    LibraryEntries e;
    e.createApplication = &::CreateApplicationQO;
    e.getRoamviewExtension = &::GetDDARoamviewExtension;
    e.getGeocodeExtension = &::GetDDAGeocodeExtension;
    e.getRoutingExtension = &::GetDDARoutingExtension;
    return e;
}

const LibraryEntries& GetLibraryEntries() { return Current(); }

void SetLibraryEntries(const LibraryEntries& entries) { Current() = entries; }

}  // namespace vantorq
