// A lookup-index file: header, directory, sections and the headers of the
// storages they name.
#include "engine/geocode/format/LookupFile.h"
#include "fuzz/FuzzTarget.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"

QUILLON_FUZZ_TARGET(lookup_file) {
    try {
        geocode::CLookupFileReader r(data, size, "fuzz.lix");
        geocode::SLookupFile f;
        geocode::ReadLookupFile(r, f);
        for (const auto& s : geocode::ListStorages(f)) geocode::ReadStorageHeader(r, s.position, s.name.c_str());
    } catch (const geocode::CLookupFileError&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(lookup_file) { w.Put("lookup_file", geocode::testing::SampleLookupFile()); }
