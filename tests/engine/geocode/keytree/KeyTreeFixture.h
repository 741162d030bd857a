// A key tree block written into memory with the plain integer-list coding
// of the storage tests and read back over in-memory storages.
#pragma once

#include <memory>
#include <vector>

#include "engine/geocode/keytree/KeyTreeFile.h"
#include "engine/geocode/storages/StorageCodings.h"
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

// The same tree with the file's node-table coding, its key, RID and CID
// storages written after it through the file's codings (1000 keys, 1000
// RIDs and 500 CIDs per block) and read through the storage readers.
struct CodedTreeFixture {
    std::vector<std::uint8_t> bytes;
    std::uint32_t position = 0, keyStorage = 0, ridStorage = 0, cidStorage = 0;
    std::vector<std::u16string> written;  // the key storage as written
    std::unique_ptr<CLookupFileReader> reader;
    std::unique_ptr<CBlockStringTable> keys;
    std::unique_ptr<CBlockIntTable> values, children;
    std::unique_ptr<CLookupBTree> tree;

    CodedTreeFixture(const std::vector<SKeyValue>& records, std::uint32_t f) {
        CLookupFileWriter w;
        w.U32(0x12345678);
        std::vector<std::uint32_t> v, c;
        position = WriteKeyTree(w, records, f, written, v, c, FileNodeTableLists());
        keyStorage = WriteStringStorage(w, written, 1000);
        ridStorage = WriteIntStorage(w, v, 1000);
        cidStorage = WriteIntStorage(w, c, 500);
        bytes = w.Finish();
        Open();
    }
    void Open() {
        tree.reset();
        reader = std::make_unique<CLookupFileReader>(bytes.data(), bytes.size(), "coded tree");
        const SStorageCodecs& codecs = FileStorageCodecs();
        keys = std::make_unique<CBlockStringTable>(*reader, keyStorage, 7, codecs, "key storage");
        values = std::make_unique<CBlockIntTable>(*reader, ridStorage, 7, codecs, "RID storage");
        children = std::make_unique<CBlockIntTable>(*reader, cidStorage, 7, codecs, "CID storage");
        tree = std::make_unique<CLookupBTree>(*reader, position, *keys, values.get(), *children, FileNodeTableLists());
    }
};

}  // namespace geocode::testing
