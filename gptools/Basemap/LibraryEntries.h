// The entries of the libraries the basemap tool drives: the extraction
// application's factory and the engine's Roamview, geocoding and routing
// extension factories. They
// are the libraries' exported functions, linked into the process; a test
// may put others in their place.
#pragma once

#include "extractor/dda/DDA.h"

namespace vantorq {

struct LibraryEntries {
    dda::IDDAApplication* (*createApplication)() = nullptr;
    bool (*getRoamviewExtension)(dda::IDDAExtension** out) = nullptr;
    bool (*getGeocodeExtension)(dda::IDDAExtension** out) = nullptr;
    bool (*getRoutingExtension)(dda::IDDAExtension** out) = nullptr;
};

// The linked libraries' entries.
LibraryEntries LinkedLibraryEntries();

// The entries in use (the linked ones until others are set).
const LibraryEntries& GetLibraryEntries();
void SetLibraryEntries(const LibraryEntries& entries);

}  // namespace vantorq
