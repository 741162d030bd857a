// Index descriptors written by the index builder read back through the
// catalogue: exactly its indexes and queries, missing indexes reported with
// their path, paths kept inside the descriptor's folder, GUID texts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/core/runtime/Startup.h"
#include "engine/network/weights/index/IndexCatalog.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace {

using namespace build_test;
using testsupport::TempDir;

// Answers each GUID with field 0, so an index loads whatever field GUID its file stores.
class CAnyField final : public INetworkTableFields {
public:
    bool FindFieldByGuid(const GUID&, int* index) const override {
        *index = 0;
        return true;
    }
    int GetFieldCount() const override { return 1; }
    CWideString GetFieldName(int) const override { return CWideString(u"CLASS"); }
};

// Holds the XML platform for one test. Declared first in a test, it is destroyed last, after the
// catalogues, and the release is skipped when the acquire failed.
struct XmlPlatform {
    XmlPlatform() { ok = AcquireXmlPlatform(); }
    ~XmlPlatform() {
        if (ok) ReleaseXmlPlatform();
    }
    bool ok;
};

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(IndexGuidText, BracesAndHyphensAreIgnored) {
    GUID a{}, b{};
    ASSERT_TRUE(ParseIndexGuid(u"{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}", &a));
    ASSERT_TRUE(ParseIndexGuid(u"0a1b2c3d4e5f6a7b8c9daebfc0d1e2f3", &b));
    EXPECT_TRUE(SameGuid(a, b));
    // The first three groups are numbers, while the last 16 digits become eight bytes in the order
    // of the text: 8C9D gives 0x8C, 0x9D.
    const GUID want = {0x0A1B2C3D, 0x4E5F, 0x6A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
    EXPECT_TRUE(SameGuid(a, want));
    EXPECT_FALSE(ParseIndexGuid(u"0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F", &a));  // 31 digits
    EXPECT_FALSE(ParseIndexGuid(u"0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3A", &a));
    EXPECT_FALSE(ParseIndexGuid(u"0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2FG", &a));
    EXPECT_FALSE(ParseIndexGuid(u"", &a));
}

TEST(IndexCatalog, ListsTheBuildersIndexesAndQueries) {
    XmlPlatform xml;
    ASSERT_TRUE(xml.ok);
    TempDir dir("catalog");
    WriteTable(Ontario::Get().roads, dir.File("roads"), 500);
    std::filesystem::create_directory(dir.File("roads.idx"));
    const GUID g1 = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID g2 = {0x44444444, 0x5555, 0x6666, {8, 7, 6, 5, 4, 3, 2, 1}};
    Recorder status;
    BuildOne(dir.File("roads.kvo"), dir.File("roads.idx/class.ixx"), kWidth32 | kIdTypeFlag, UintEncoder::kClassId,
             FieldsText("CLASS"), &status, g1);
    BuildOne(dir.File("roads.kvo"), dir.File("roads.idx/road.ixx"), kWidth32 | kIdTypeFlag, CharCodeEncoder::kClassId,
             FieldsText("ROAD_", "4"), &status, g2);
    const std::u16string idi = W(dir.File("roads.idi"));
    {
        CIxxBuilder* b = static_cast<CIxxBuilder*>(CreateIxxBuilder());
        // Three descriptor entries but one query: an empty formula text adds none. gone.ixx is
        // listed without being built, and it reuses g2, the GUID of road.ixx.
        ASSERT_TRUE(b->UpdateDescriptor(idi, u".\\roads.idx\\class.ixx", g1, u"\"CLASS\" = 3"));
        ASSERT_TRUE(b->UpdateDescriptor(idi, u".\\roads.idx\\road.ixx", g2, u""));
        ASSERT_TRUE(b->UpdateDescriptor(idi, u".\\roads.idx\\gone.ixx", g2, u""));
        b->Release();
    }
    // The catalogue needs the identity of the table its indexes belong to, so the GUID is read
    // from a built index.
    CIxxFileReader landed;
    landed.Open(W(dir.File("roads.idx/class.ixx")).c_str());
    CTableIdentity table;
    BYTE first[16];
    std::memcpy(first, &landed.TableGuid(), 16);
    table.SetFirst(first);

    CAnyField fields;
    CAttributeIndexCatalog catalog;
    CIMErrorInfo error;
    ASSERT_TRUE(catalog.Load(idi.c_str(), table, fields, 0, 4, &error));
    // The descriptor keeps the three entries as read; GetCount below counts the two that opened.
    ASSERT_EQ(catalog.Descriptor().Entries().size(), 3u);
    ASSERT_EQ(catalog.Descriptor().Queries().size(), 1u);
    EXPECT_TRUE(SameGuid(catalog.Descriptor().Queries()[0].index, g1));
    EXPECT_EQ(std::u16string(catalog.Descriptor().Queries()[0].formula.GetString()), u"\"CLASS\" = 3");
    ASSERT_EQ(catalog.GetCount(), 2u);
    CWideString name;
    ASSERT_TRUE(catalog.GetName(1, name));
    EXPECT_EQ(std::u16string(name.GetString()), u"road");
    // The missing index is reported with its path.
    ASSERT_EQ(catalog.Unopened().size(), 1u);
    EXPECT_EQ(std::u16string(catalog.Unopened()[0].GetString()), W(dir.File("roads.idx/gone.ixx")));
    EXPECT_EQ(std::u16string(error.Text1()), W(dir.File("roads.idx/gone.ixx")));
    // Starts at 9, an impossible position here, so the 1 below proves that FindByGuid wrote it.
    // The gone.ixx entry with the same GUID does not get in the way.
    std::size_t at = 9;
    ASSERT_TRUE(catalog.FindByGuid(g2, &at));
    EXPECT_EQ(at, 1u);
    EXPECT_FALSE(catalog.Load(idi.c_str(), table, fields, 0, 4));  // loaded once

    CQueryCache cache;
    ASSERT_TRUE(catalog.RegisterQueries(cache));
    EXPECT_EQ(cache.GetCount(), 1u);
    CMyUnkPtr<IRegisteredQuery> found;
    // The registered formula has spaces around the sign and the search text has none, so the cache
    // must match regardless of that spacing.
    ASSERT_TRUE(cache.FindSelection(u"\"CLASS\"=3", found));
    CMyUnkPtr<CNetworkIndexReader> reader;
    ASSERT_TRUE(catalog.GetIndexReader(0, reader));
    // The query found is the reader itself. The cast comes first because a base subobject may lie
    // at another address than the reader.
    EXPECT_EQ(found.Object(), static_cast<IRegisteredQuery*>(reader.Object()));
}

TEST(IndexCatalog, DescriptorFaults) {
    XmlPlatform xml;
    TempDir dir("catalog_faults");
    CTableIdentity table;
    CAnyField fields;
    // Rewrites the same d.idi for each call and takes a new catalogue, since one catalogue loads a
    // single time.
    auto load = [&](const std::string& text, CIMErrorInfo* error = nullptr) {
        WriteText(dir.File("d.idi"), text);
        CAttributeIndexCatalog catalog;
        return catalog.Load(W(dir.File("d.idi")).c_str(), table, fields, 0, 4, error);
    };
    CIMErrorInfo error;
    // A climb out of the folder, an absolute path, a drive letter, and a path with backslashes
    // that goes down one folder and up two.
    for (const char* path : {"../x.ixx", "/etc/x.ixx", "D:/i/roads.ixx", "a\\..\\..\\x.ixx"}) {
        EXPECT_FALSE(load(std::string("<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES><ATTRIBUTEINDEX path=\"") + path +
                              "\"/></ATTRIBUTEINDEXES></KVOINDEXDESCRIPTORFILE>",
                          &error))
            << path;
        EXPECT_EQ(std::u16string(error.Text1()), W(dir.File("d.idi"))) << path;
    }
    // An index entry without a path, then a query whose GUID has 2 digits instead of 32, then XML
    // cut off inside a tag: each fails the whole load.
    EXPECT_FALSE(load("<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES><ATTRIBUTEINDEX/></ATTRIBUTEINDEXES>"
                      "</KVOINDEXDESCRIPTORFILE>"));
    EXPECT_FALSE(load("<KVOINDEXDESCRIPTORFILE><QUERIES><QUERY><FORMULA VALUE=\"a\"/><INDEX GUID=\"12\"/></QUERY>"
                      "</QUERIES></KVOINDEXDESCRIPTORFILE>"));
    EXPECT_FALSE(load("<KVOINDEXDESCRIPTORFILE><QUERIES"));
    // Without queries: the indexes only; another root: nothing.
    CIndexDescriptorList list;
    WriteText(dir.File("n.idi"), "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES><ATTRIBUTEINDEX path=\"a/b.ixx\"/>"
                                 "</ATTRIBUTEINDEXES></KVOINDEXDESCRIPTORFILE>");
    ASSERT_TRUE(list.Load(W(dir.File("n.idi")).c_str()));
    ASSERT_EQ(list.Entries().size(), 1u);
    // The slash of the descriptor comes back as a backslash.
    EXPECT_EQ(std::u16string(list.Entries()[0].path.GetString()), u"a\\b.ixx");
    EXPECT_TRUE(list.Queries().empty());
    WriteText(dir.File("o.idi"), "<OTHER><ATTRIBUTEINDEXES><ATTRIBUTEINDEX path=\"a.ixx\"/></ATTRIBUTEINDEXES></OTHER>");
    // Unlike the catalogue, the same list object loads a second time, and the entry from n.idi is
    // gone afterwards.
    ASSERT_TRUE(list.Load(W(dir.File("o.idi")).c_str()));
    EXPECT_TRUE(list.Entries().empty());
}

}  // namespace
