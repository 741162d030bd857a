// The index set of a table: numbering of added and settings indexes, key
// and keyword queries over a name index typed with the test encoder, and
// the entry cache of the name index reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "engine/network/weights/index/NetworkIndexSet.h"
#include "tests/engine/network/weights/index/NimsWriter.h"
#include "tests/support/TempDir.h"

namespace {

using Ids = std::vector<std::uint32_t>;

// Reset comes first, so an iterator that was already read gives its ids from the start again.
Ids Drain(IRecordIterator& it) {
    Ids out;
    std::uint32_t id = 0;
    for (it.Reset(); it.Next(&id);) out.push_back(id);
    return out;
}

CFieldValuePtr Text(const char16_t* t) {
    CFieldValuePtr v;
    CreateCountedValue<CStringFieldValue>(v)->SetText(t);
    return v;
}

// Words with their records, keyed by the character key maker (encoder 2).
const std::map<std::u16string, Ids>& Words() {
    static const std::map<std::u16string, Ids> w = {
        {u"MAIN", {4, 9, 30}}, {u"ST", {9, 11}}, {u"NORTH", {2, 30}}, {u"ELM", {7}}};
    return w;
}

// Encoder 2 makes its key from at most four characters of one byte, so 32 bits hold it. NORTH is
// therefore filed as NORT, and words added to the list must differ in their first four letters.
std::uint32_t KeyOf(const std::u16string& word) {
    CMyUnkPtr<CKeyMaker> maker;
    CreateKeyMaker(2, maker);
    std::uint64_t key = 0;
    EXPECT_TRUE(maker->MakeKey(*Text(word.c_str()), &key));
    return static_cast<std::uint32_t>(key);
}

void WriteNames(const std::string& path) {
    // The map sorts by numeric key, not by word: ST is 0x5354 and comes first, ELM is 0x454C4D,
    // then MAIN and NORT.
    std::map<std::uint32_t, Ids> byKey;
    for (const auto& [word, ids] : Words()) byKey[KeyOf(word)] = ids;
    std::vector<std::uint32_t> keys;
    for (const auto& [k, ids] : byKey) keys.push_back(k);
    nimstest::CNimsWriter w;
    const std::uint32_t positions = w.Header(1, 0, 100, keys, static_cast<std::uint32_t>(keys.size()));
    std::uint32_t i = 0;
    // Header returned the place of the slots, 4 bytes per key. Slot i receives what ValueEntry
    // returns, so this loop has to run in the same order as keys.
    for (const auto& [k, ids] : byKey) w.SetWord(positions + 4 * i++, w.ValueEntry({{k, ids}}, false));
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before a reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.Bytes().data()),
                                                static_cast<std::streamsize>(w.Bytes().size()));
}

struct Fixture {
    testsupport::TempDir dir{"indexset"};
    std::u16string settings;
    Fixture() {
        WriteNames(dir.File("names.nims"));
        // Fields 3 and 5 share one file, with and without word splitting. The file of field 8 does
        // not exist, and Alias is no field record and becomes a pair.
        dir.Write("net.rni",
                  "[Index]\nField3Path=names.nims\nField3Encoder=2\nField3Separated=1\n"
                  "Field5Path=names.nims\nField5Encoder=2\nField8Path=gone.nims\nField8Encoder=2\n"
                  "Alias=Streets\n");
        settings = dir.Win("net.rni");
    }
};

TEST(NetworkIndexSet, NumbersAddedIndexesFirstAndAnswersKeyAndWordQueries) {
    Fixture f;
    CMyUnkPtr<CNetworkIndexSet> set;
    CreateCounted<CNetworkIndexSet>(set);
    CMyUnkPtr<CNameIndexReader> added;
    CreateCounted<CNameIndexReader>(added);
    ASSERT_TRUE(added->Open(f.dir.Win("names.nims").c_str(), 2, 4));
    CMyUnkPtr<CKeyQuery> addedQuery;
    CreateCounted<CKeyQuery>(addedQuery, added, 20, false);
    CNetworkIndexSet::SAdded a;
    a.index.AssignFrom(added);
    a.first = addedQuery;
    a.second = addedQuery;
    a.field = 20;
    EXPECT_FALSE(set->AddIndex(a));  // not opened yet
    EXPECT_EQ(set->GetIndexCount(), 0u);
    ASSERT_TRUE(set->Open(f.settings.c_str()));
    EXPECT_FALSE(set->Open(f.settings.c_str()));
    // Three field records and one pair; the refused AddIndex left nothing behind.
    EXPECT_EQ(set->GetIndexCount(), 4u);
    // Adding the same index twice is accepted; it takes two numbers and moves the settings entries
    // from 0-2 to 2-4.
    ASSERT_TRUE(set->AddIndex(a));
    ASSERT_TRUE(set->AddIndex(a));
    // Added 0-1, settings 2-4, the pair 5.
    EXPECT_EQ(set->GetIndexCount(), 6u);
    CWideString name;
    // Number 4 is a field record and has no name; the pair answers with its key.
    EXPECT_FALSE(set->GetIndexName(4, name));
    ASSERT_TRUE(set->GetIndexName(5, name));
    EXPECT_TRUE(name == u"Alias");
    ASSERT_EQ(set->Catalogue().size(), 1u);
    EXPECT_EQ(set->Catalogue()[0].second, 3u);  // numbered before any index was added

    CMyUnkPtr<IRegisteredQuery> index;
    ASSERT_TRUE(set->GetIndex(1, index));
    EXPECT_EQ(index.Object(), static_cast<IRegisteredQuery*>(added.Object()));
    ASSERT_TRUE(set->GetIndex(3, index));
    CIMErrorInfo error;
    // The set opened despite the missing file; the failure surfaces when this index is asked for.
    EXPECT_FALSE(set->GetIndex(4, index, &error));  // its file is missing
    EXPECT_FALSE(set->GetIndex(6, index));

    // Entry 2 splits words: MAIN ST.-NORTH is MAIN, ST and NORTH.
    CMyUnkPtr<CKeyQuery> q;
    ASSERT_TRUE(set->GetQuery(2, q));
    EXPECT_TRUE(q->SplitsWords());
    CMyUnkPtr<IRecordIterator> out;
    ASSERT_TRUE(q->Query(*Text(u"MAIN ST.-NORTH"), out, &error));
    // The union of 4 9 30, 9 11 and 2 30, sorted, with 9 and 30 once.
    EXPECT_EQ(Drain(*out), (Ids{2, 4, 9, 11, 30}));
    ASSERT_TRUE(q->Query(*Text(u"ELM, OAK"), out, &error));
    EXPECT_EQ(Drain(*out), (Ids{7}));
    // The absent OAK is passed over beside ELM, but when no word is found the query fails; so does
    // a value that is not text.
    EXPECT_FALSE(q->Query(*Text(u"OAK -."), out, &error));
    CFieldValuePtr number;
    CreateCountedValue<CIntFieldValue>(number)->SetValue(3);
    EXPECT_FALSE(q->Query(*number, out, &error));
    // Entry 3 looks the whole value up.
    ASSERT_TRUE(set->GetQuery2(3, q));
    EXPECT_FALSE(q->SplitsWords());
    ASSERT_TRUE(q->Query(*Text(u"MAIN"), out, &error));
    EXPECT_EQ(Drain(*out), Words().at(u"MAIN"));
    EXPECT_FALSE(q->Query(*Text(u"OAK"), out, &error));
    EXPECT_EQ(error.Code(), -9);

    // By field: the added index of field 20, the settings entry of field 5.
    CMyUnkPtr<CKeyQuery> byField;
    ASSERT_TRUE(set->FindIndex(20, byField, index));
    EXPECT_EQ(byField.Object(), addedQuery.Object());
    ASSERT_TRUE(set->FindIndex(5, byField, index));
    EXPECT_FALSE(byField->SplitsWords());
    EXPECT_EQ(byField->Field(), 5u);
    EXPECT_FALSE(set->FindIndex(6, byField, index));

    CMyUnkPtr<CNetworkIndexSet> unopened;
    CreateCounted<CNetworkIndexSet>(unopened);
    EXPECT_FALSE(unopened->Open(f.dir.Win("none.rni").c_str()));
    EXPECT_EQ(unopened->GetIndexCount(), 0u);
}

TEST(NameIndexReader, CachesEntriesAndLetsGoOfTheOldestUnheldOne) {
    Fixture f;
    CMyUnkPtr<CNameIndexReader> reader;
    CreateCounted<CNameIndexReader>(reader);
    // The last argument is the cache limit, 1 entry here.
    ASSERT_TRUE(reader->Open(f.dir.Win("names.nims").c_str(), 2, 1));
    CMyUnkPtr<CIndexEntry> first, second, again;
    CIMErrorInfo error;
    ASSERT_TRUE(reader->LookupEntry(*Text(u"MAIN"), first, &error));
    ASSERT_TRUE(reader->LookupEntry(*Text(u"MAIN"), again, &error));
    EXPECT_EQ(first.Object(), again.Object());
    // Held from outside: the cache grows past its limit.
    ASSERT_TRUE(reader->LookupEntry(*Text(u"ST"), second, &error));
    // MAIN is still held by first and again, so it cannot be dropped to make room for ST.
    EXPECT_EQ(reader->CacheSize(), 2u);
    first.Reset();
    again.Reset();
    second.Reset();
    // One unheld entry leaves as ELM enters, so 2 + 1 - 1 = 2; this lookup does not shrink the
    // cache back to its limit.
    ASSERT_TRUE(reader->LookupEntry(*Text(u"ELM"), first, &error));
    EXPECT_EQ(reader->CacheSize(), 2u);
    EXPECT_FALSE(reader->LookupEntry(*Text(u"OAK"), second, &error));
    EXPECT_EQ(error.Code(), -9);

    std::vector<CFieldValuePtr> values = {Text(u"NORTH"), Text(u"OAK"), Text(u"ST")};
    std::vector<const CFieldValue*> list;
    // The list borrows raw pointers, so values has to live until the last query that uses it.
    for (auto& v : values) list.push_back(v.Object());
    CMyUnkPtr<IRecordIterator> out;
    // OAK is absent and passed over; an empty list, in contrast, fails.
    ASSERT_TRUE(reader->QueryMany(list, out, &error));
    EXPECT_EQ(Drain(*out), (Ids{2, 9, 11, 30}));
    EXPECT_FALSE(reader->QueryMany({}, out, &error));
    CMyUnkPtr<IRecordIterator> base;
    // Results are cut to the ids 5 to 29: 2 and 30 drop out of the list above, 4 and 30 out of
    // MAIN's.
    CreateCounted<CIdRange>(base, 5u, 29u);
    ASSERT_TRUE(reader->QueryManyWithin(list, base, out, &error));
    EXPECT_EQ(Drain(*out), (Ids{9, 11}));
    ASSERT_TRUE(reader->QueryOneWithin(*Text(u"MAIN"), base, out, &error));
    EXPECT_EQ(Drain(*out), (Ids{9}));

    // Runs of separators and blanks at the ends give no empty words.
    EXPECT_EQ(CKeyQuery::Words(u" A--B.,C "), (std::vector<std::u16string>{u"A", u"B", u"C"}));
}

}  // namespace
