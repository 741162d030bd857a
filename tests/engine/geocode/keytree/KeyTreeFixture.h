// A key tree block written into memory with a plain integer-list coding
// (VU(7) count, W32 values) and read back over in-memory storages.
#pragma once

#include <memory>
#include <vector>

#include "engine/geocode/keytree/KeyTreeFile.h"

namespace geocode::testing {

inline SIntListCodec PlainLists() {
    SIntListCodec c;
    c.write = [](CLookupFileWriter& w, const std::vector<std::uint32_t>& v) {
        w.VU(v.size(), 7);
        for (std::uint32_t x : v) w.U32(x);
    };
    c.read = [](CLookupFileReader& r, const char* what) {
        const std::uint32_t n = r.VU(7, what);
        r.CheckCount(n, 32, what);
        std::vector<std::uint32_t> v(n);
        for (auto& x : v) x = r.U32(what);
        return v;
    };
    return c;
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
