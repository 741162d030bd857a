// The paged B-tree storage: one kind byte (bit 0: a two-field aggregate
// tree, else a tree of text keys), then the storage file. The tree is
// sought, walked, given 64 keys, closed, reopened and walked again.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/aggregate.h"
#include "engine/index/b_tree.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

using namespace kvodb_index;

// One entry for each field of the aggregate tree; the count of 2 given in OpenTree has to match.
const int kTwoIntegers[] = {3, 3};

std::unique_ptr<BTreeBase> OpenTree(const std::u16string& path, bool aggregate) {
    if (aggregate) return std::make_unique<BTreeEntryAggregate>(path.c_str(), u"pairs", 2, kTwoIntegers);
    return std::make_unique<BTreeEntryString>(path.c_str(), u"names");
}

// The key depends on i and the kind alone, so the target can ask for keys that the seeds stored.
// Text keys do not sort in the order of i: "key15838" (i = 2) comes before "key7919" (i = 1).
key_string_t KeyOf(BTreeBase& tree, bool aggregate, std::uint32_t i) {
    key_string_t k;
    if (aggregate) {
        // This cast holds only while aggregate is the same flag that the tree was opened with.
        auto& a = static_cast<BTreeEntryAggregate&>(tree);
        a.SetUInt64(&k, 0, i * 7919u);
        a.SetUInt64(&k, 1, i);
    } else {
        const std::string t = "key" + std::to_string(i * 7919u);
        k.text.assign(t.begin(), t.end());
        // The closing zero is stored as part of the key text.
        k.text.push_back(0);
    }
    return k;
}

void Walk(BTreeBase& tree) {
    key_string_t key;
    std::uint32_t value = 0;
    BTreeCursor* cursor = nullptr;
    bool more = tree.First(&key, &value, &cursor);
    // The limit ends the walk even if damaged links lead round in a circle.
    for (int n = 0; more && n < 20000; ++n) more = tree.Next(&key, &value, &cursor);
    tree.CloseCursor(&cursor);
}

}  // namespace

QUILLON_FUZZ_TARGET(btree) {
    fuzz::Input in{data, size};
    const bool aggregate = (in.U8() & 1) != 0;
    const std::string host = fuzz::ScratchFolder() + "/t.btr";
    std::error_code ec;
    // The error code overload keeps a missing journal from throwing.
    std::filesystem::remove(host + "-journal", ec);  // none of an earlier input's
    fuzz::PutFile("t.btr", in.data, in.size);
    const std::u16string path = win32::FromHostPath(host);
    {
        std::unique_ptr<BTreeBase> tree = OpenTree(path, aggregate);
        // Seeks first: they search leaves in their stored form, which a walk
        // would have decoded.
        for (std::uint32_t i = 0; i < 4; ++i) {
            // These are keys 0, 40, 80 and 120, all present in the seeds of 300 and 3000 keys.
            key_string_t key = KeyOf(*tree, aggregate, i * 40);
            std::uint32_t value = 0;
            BTreeCursor* cursor = nullptr;
            // The first Next starts with a null cursor and has to find its place from the key; the
            // second goes on from the cursor.
            if (tree->Next(&key, &value, &cursor)) tree->Next(&key, &value, &cursor);
            tree->CloseCursor(&cursor);
        }
        Walk(*tree);
        // Indexes 1, 4 and so on up to 190 already exist in the larger seeds, so there the inserts
        // meet duplicate keys with other values.
        for (std::uint32_t i = 0; i < 64; ++i) tree->Insert(KeyOf(*tree, aggregate, i * 3 + 1), i);
        tree->Close();
    }
    {
        // The second walk reads what the inserts and Close left in the file, not the first tree's
        // memory.
        std::unique_ptr<BTreeBase> tree = OpenTree(path, aggregate);
        Walk(*tree);
        tree->Close();
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(btree) {
    const std::string host = fuzz::ScratchFolder() + "/seed.btr";
    for (int kind = 0; kind < 2; ++kind) {
        for (std::uint32_t count : {0u, 1u, 300u, 3000u}) {
            std::error_code ec;
            // Each count starts without the file of the round before, or its keys would add up.
            std::filesystem::remove(host, ec);
            {
                std::unique_ptr<BTreeBase> tree = OpenTree(win32::FromHostPath(host), kind == 1);
                for (std::uint32_t i = 0; i < count; ++i) tree->Insert(KeyOf(*tree, kind == 1, i), i);
                tree->Close();
            }
            // Read only after the tree is closed, so that the file is complete.
            std::ifstream f(host, std::ios::binary);
            std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(kind)};
            bytes.insert(bytes.end(), std::istreambuf_iterator<char>(f), {});
            w.Put("btree", bytes);
        }
    }
}
