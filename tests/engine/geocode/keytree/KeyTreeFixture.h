// A key tree block written into memory with the plain integer-list coding
// of the storage tests and read back over in-memory storages.
#pragma once

#include <memory>
#include <vector>

#include "engine/geocode/keytree/KeyTreeFile.h"
#include "tests/engine/geocode/storages/PlainCodecs.h"

namespace geocode::testing {

inline SIntListCodec PlainLists() {
    return {PlainValues, PlainCodecs().readValues};
}

struct TreeFixture {
    std::vector<std::uint8_t> bytes;
    std::uint32_t position = 0;
    CMemoryTextStorage keys{"key storage"};
    CMemoryValueStorage values{"RID storage"};
    CMemoryValueStorage children{"CID storage"};
    std::unique_ptr<CLookupFileReader> reader;
    std::unique_ptr<CLookupBTree> tree;

    TreeFixture(const std::vector<SKeyValue>& records, std::uint32_t f) {
        CLookupFileWriter w;
        w.U32(0x12345678);  // the tree does not start at byte 0
        position = WriteKeyTree(w, records, f, keys.texts, values.values, children.values, PlainLists());
        bytes = w.Finish();
        Open();
    }
    void Open() {
        tree.reset();
        reader = std::make_unique<CLookupFileReader>(bytes.data(), bytes.size(), "tree");
        tree = std::make_unique<CLookupBTree>(*reader, position, keys, &values, children, PlainLists());
    }
};

}  // namespace geocode::testing
