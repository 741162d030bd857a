// A lookup-index file: header, directory, sections and the headers of the
// storages they name; then the same bytes as a key tree block over a fixed
// set of storages, opened, walked both ways, searched and read by cursors.
#include "engine/geocode/format/LookupFile.h"
#include "fuzz/FuzzTarget.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"

namespace {

std::vector<geocode::SKeyValue> TreeRecords() {
    std::vector<geocode::SKeyValue> r;
    for (int i = 0; i < 60; ++i)
        r.push_back({u"K" + std::u16string(1, static_cast<char16_t>(u'A' + i / 10)) +
                         std::u16string(1, static_cast<char16_t>(u'0' + i % 10)),
                     static_cast<std::uint32_t>(i)});
    return r;
}

geocode::testing::TreeFixture& Fixture() {
    static geocode::testing::TreeFixture fixture(TreeRecords(), 4);
    return fixture;
}

void ReadTree(const std::uint8_t* data, std::size_t size) {
    geocode::testing::TreeFixture& t = Fixture();  // its storages; the block from the input
    geocode::CLookupFileReader r(data, size, "fuzz.tree");
    geocode::CLookupBTree tree(r, t.position, t.keys, &t.values, t.children, geocode::testing::PlainLists());
    if (tree.IsEmpty()) return;
    // Bounded walks: a damaged tree may link nodes into a loop.
    geocode::STreePosition p = tree.First();
    for (int n = 0; n < 200 && tree.Next(p); ++n) tree.Value(p);
    p = tree.Last();
    for (int n = 0; n < 200 && tree.Prev(p); ++n) tree.Key(p);
    const geocode::CCharMap map;
    const geocode::CPrefixMatcher matcher(map, false);
    for (const char16_t* text : {u"KC", u"K", u"KF9", u"Z"})
        if (tree.Search(text, matcher, p)) {
            geocode::CListCursor c(tree, p, tree.Last());
            geocode::STreePosition at;
            for (int n = 0; n < 200 && c.Next(at); ++n) {
            }
        }
}

}  // namespace

QUILLON_FUZZ_TARGET(lookup_file) {
    try {
        geocode::CLookupFileReader r(data, size, "fuzz.lix");
        geocode::SLookupFile f;
        geocode::ReadLookupFile(r, f);
        for (const auto& s : geocode::ListStorages(f)) geocode::ReadStorageHeader(r, s.position, s.name.c_str());
    } catch (const geocode::CLookupFileError&) {
    }
    try {
        ReadTree(data, size);
    } catch (const geocode::CLookupFileError&) {
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(lookup_file) {
    w.Put("lookup_file", geocode::testing::SampleLookupFile());
    w.Put("lookup_file", Fixture().bytes);
}
