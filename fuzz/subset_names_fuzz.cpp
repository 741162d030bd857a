// The bytes as a Terrastore path and two subset names (three texts divided
// by a zero byte) through the cleaning rules: no name holds a separator, and
// the data file of the cleaned path lies in the Terrastore itself.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "layer_export/SubsetDivider.h"

QUILLON_FUZZ_SEEDS(subset_names) {
    using namespace std::string_literals;
    w.PutText("subset_names", "C:\\data\\sets\0my set.1\0test:2"s);
    w.PutText("subset_names", "sets.MDB\\\0../../x\0a\\b/c"s);
    w.PutText("subset_names", "/tmp/x.trs//\0 training \0 test "s);
}

QUILLON_FUZZ_TARGET(subset_names) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t first = bytes.find('\0');
    const std::size_t second = first == std::string::npos ? first : bytes.find('\0', first + 1);
    const std::string path = bytes.substr(0, first);
    const std::string training = first == std::string::npos ? "" : bytes.substr(first + 1, second - first - 1);
    const std::string test = second == std::string::npos ? "" : bytes.substr(second + 1);

    for (const std::string& name : {training, test}) {
        const std::string clean = layer_export::CleanSubsetName(name);
        if (clean.find_first_of("/\\") != std::string::npos) std::abort();
        if (layer_export::CleanSubsetName(clean) != clean) std::abort();
    }
    const std::string store = layer_export::CleanTerrastorePath(path);
    if (store.size() < 4) std::abort();
    const std::string file = layer_export::TerrastoreDataFile(store);
    if (layer_export::IsFolderTerrastore(store)) {
        if (file != store + "/data.gpkg") std::abort();
    } else if (file != store) {
        std::abort();
    }
    if (layer_export::CleanTerrastorePath(store) != store) std::abort();
    return 0;
}
