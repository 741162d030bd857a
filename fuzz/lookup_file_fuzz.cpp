// A lookup-index file: header, directory, sections and the storages they
// name; then the same bytes as a key tree block over a fixed set of
// storages, opened, walked both ways, searched and read by cursors, and as a
// coded key tree with its coded storages at fixed positions; and as string
// and integer storages and an OID posting structure at byte 0, in the
// stand-in and in the file's codings.
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "fuzz/FuzzTarget.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"
#include "tests/engine/geocode/keytree/KeyTreeFixture.h"
#include "tests/engine/geocode/storages/PlainCodecs.h"
#include "engine/geocode/storages/BlockedListWriter.h"

namespace {

// Sixty records in ascending key order: i / 10 picks the letter A to F, i % 10 the digit, and the
// value is i itself. Record 37 is KD7 with value 37.
std::vector<geocode::SKeyValue> TreeRecords() {
    std::vector<geocode::SKeyValue> r;
    for (int i = 0; i < 60; ++i)
        r.push_back({u"K" + std::u16string(1, static_cast<char16_t>(u'A' + i / 10)) +
                         std::u16string(1, static_cast<char16_t>(u'0' + i % 10)),
                     static_cast<std::uint32_t>(i)});
    return r;
}

// Built on the first call and kept for the run, so the inputs share one fixture. Its bytes also
// serve as a seed, and that seed fits the storages ReadTree uses.
geocode::testing::TreeFixture& Fixture() {
    static geocode::testing::TreeFixture fixture(TreeRecords(), 4);
    return fixture;
}

geocode::testing::CodedTreeFixture& CodedFixture() {
    static geocode::testing::CodedTreeFixture fixture(TreeRecords(), 4);
    return fixture;
}

void WalkTree(geocode::CLookupBTree& tree) {
    if (tree.IsEmpty()) return;
    // Bounded walks: a damaged tree may link nodes into a loop.
    geocode::STreePosition p = tree.First();
    // 200 steps are well over the fixture's 60 records, so an undamaged tree is walked to its end.
    // What is read is dropped: only the reading matters.
    for (int n = 0; n < 200 && tree.Next(p); ++n) tree.Value(p);
    p = tree.Last();
    for (int n = 0; n < 200 && tree.Prev(p); ++n) tree.Key(p);
    const geocode::CCharMap map;
    const geocode::CPrefixMatcher matcher(map, false);
    // Against the fixture's keys, KC begins ten (KC0 to KC9), K begins them all, KF9 is the last
    // key and Z sorts after it.
    for (const char16_t* text : {u"KC", u"K", u"KF9", u"Z"})
        if (tree.Search(text, matcher, p)) {
            // The cursor starts where the search left p and runs towards the last record, with the
            // same bound of 200 as the walks.
            geocode::CListCursor c(tree, p, tree.Last());
            geocode::STreePosition at;
            for (int n = 0; n < 200 && c.Next(at); ++n) {
            }
        }
}

void ReadTree(const std::uint8_t* data, std::size_t size) {
    geocode::testing::TreeFixture& t = Fixture();  // its storages; the block from the input
    geocode::CLookupFileReader r(data, size, "fuzz.tree");
    // Position and storages are those of the intact fixture, so damage in the input can reach the
    // tree only through its node block.
    geocode::CLookupBTree tree(r, t.position, t.keys, &t.values, t.children, geocode::testing::PlainLists());
    WalkTree(tree);
}

// The block and its storages from the input, where the coded fixture has them.
void ReadCodedTree(const std::uint8_t* data, std::size_t size) {
    const geocode::testing::CodedTreeFixture& t = CodedFixture();
    const geocode::SStorageCodecs& codecs = geocode::FileStorageCodecs();
    geocode::CLookupFileReader r(data, size, "fuzz.coded");
    // The tables stand ahead of the tree because it is built from them, and values goes in by
    // address, so they must last until the walk ends.
    geocode::CBlockStringTable keys(r, t.keyStorage, 2, codecs, "key storage");
    geocode::CBlockIntTable values(r, t.ridStorage, 2, codecs, "RID storage");
    geocode::CBlockIntTable children(r, t.cidStorage, 2, codecs, "CID storage");
    geocode::CLookupBTree tree(r, t.position, keys, &values, children, geocode::FileNodeTableLists());
    WalkTree(tree);
}

void ReadStorages(const std::uint8_t* data, std::size_t size, const geocode::SStorageCodecs& codecs) {
    geocode::CLookupFileReader r(data, size, "fuzz.storage");
    for (int kind = 0; kind < 3; ++kind) {
        // The try is inside the loop, so bytes refused as one kind are still read as the next.
        try {
            if (kind == 0) {
                geocode::CBlockStringTable s(r, 0, 2, codecs, "string storage");
                // The count comes from the input and may be huge, so the reads are capped: i = 0,
                // 7, ... 4998 is at most 715 strings.
                for (std::uint32_t i = 0; i < s.GetCount() && i < 5000; i += 7) s.Get(i);
            } else if (kind == 1) {
                geocode::CBlockIntTable v(r, 0, 1, codecs, "integer storage");
                for (std::uint32_t i = 0; i < v.GetCount() && i < 5000; i += 3) v.Get(i);
            } else {
                geocode::COidPostings p(r, 0, codecs);
                for (std::uint32_t row = 0; row < p.RowCount() && row < 200; ++row) p.Row(row);
            }
        } catch (const geocode::CLookupFileError&) {
        }
    }
}

std::vector<std::uint8_t> StorageSeed(bool texts, bool coded) {
    geocode::CLookupFileWriter w;
    const geocode::BatchCoder<std::u16string> textCoder =
        coded ? geocode::TextBlockCoder() : geocode::BatchCoder<std::u16string>(geocode::testing::PlainTexts);
    const geocode::PositionCoder intCoder = coded ? geocode::IntArrayCoder() : geocode::testing::PlainValues;
    const geocode::PositionCoder postingCoder =
        coded ? geocode::IntArrayCoder(geocode::kPostingCountBits) : geocode::testing::PlainValues;
    if (texts) {
        geocode::CBlockedListWriter<std::u16string> list;
        list.Begin(w, textCoder, intCoder, 4);
        // Among the six are an empty string and an entry out of order (ELM after OAK).
        for (const char16_t* t : {u"ASH", u"", u"MAIN ST", u"OAK", u"ELM", u"Z"}) list.Add(t);
        list.Close();
    } else {
        geocode::CPairedListWriter pairs;
        pairs.Begin(w, postingCoder, intCoder, intCoder, 3, 2);
        const std::uint32_t a[] = {5, 7, 8, 11};
        // The three groups are {5, 7}, an empty one and {8, 11}; a + 2 starts the last at the
        // third number.
        pairs.AddGroup(a, 2);
        pairs.AddGroup(a, 0);
        pairs.AddGroup(a + 2, 2);
        pairs.Close();
    }
    return w.Finish();
}

}  // namespace

QUILLON_FUZZ_TARGET(lookup_file) {
    try {
        geocode::CLookupFileReader r(data, size, "fuzz.lix");
        geocode::SLookupFile f;
        geocode::ReadLookupFile(r, f);
        for (const auto& s : geocode::ListStorages(f)) {
            geocode::ReadStorageHeader(r, s.position, s.name.c_str());
            geocode::StorageByteCount(r, s.position, geocode::FileStorageCodecs(), s.name.c_str());
        }
        geocode::CBlockStringTable keys(r, f.indexHeader.keys, 2, geocode::FileStorageCodecs(), "key storage");
        for (std::uint32_t i = 0; i < keys.GetCount() && i < 5000; i += 97) keys.Get(i);
    } catch (const geocode::CLookupFileError&) {
    }
    // Each stage has its own try, so a file refused above still goes through the tree and storage
    // readers. Only CLookupFileError counts as a refusal; another exception leaves the target.
    try {
        ReadTree(data, size);
    } catch (const geocode::CLookupFileError&) {
    }
    try {
        ReadCodedTree(data, size);
    } catch (const geocode::CLookupFileError&) {
    }
    static const geocode::SStorageCodecs plain = geocode::testing::PlainCodecs();
    ReadStorages(data, size, plain);
    ReadStorages(data, size, geocode::FileStorageCodecs());
    return 0;
}

QUILLON_FUZZ_SEEDS(lookup_file) {
    w.Put("lookup_file", geocode::testing::SampleLookupFile());
    w.Put("lookup_file", Fixture().bytes);
    w.Put("lookup_file", CodedFixture().bytes);
    // Four seeds: strings and postings, each in the plain and in the file's coding, to match the
    // two ReadStorages calls.
    for (bool coded : {false, true}) {
        w.Put("lookup_file", StorageSeed(true, coded));
        w.Put("lookup_file", StorageSeed(false, coded));
    }
}
