// The lookup-index model: loading, its refusals, fields, alias, conversion
// and diacritic maps, the case flag, and the keyed containers it uses.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/geocode/model/LookupIndexModel.h"
#include "tests/engine/geocode/model/ModelFixture.h"
#include "tests/support/TempDir.h"

namespace {

using namespace geocode;
using geocode::testing::kSampleDataSet;
using geocode::testing::ModelFile;
using geocode::testing::SModelFileSpec;

struct Model {
    testsupport::TempDir dir{"lookup-model"};
    CMyUnkPtr<LookupIndexModel> model;
    bool loaded = false;
    explicit Model(const std::vector<std::uint8_t>& bytes, GUID table = kSampleDataSet) {
        geocode::testing::WriteBytes(dir.File("t.lix"), bytes);
        CreateCounted<LookupIndexModel>(model);
        loaded = model->Load(dir.File("t.lix"), {}, [table](GUID& g) {
            g = table;
            return true;
        });
    }
};

std::vector<std::u16string> Names(const CFieldInfoList& list) {
    std::vector<std::u16string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        CMyUnkPtr<CFieldInfo> f;
        EXPECT_TRUE(list.GetItem(i, &f));
        std::u16string name;
        f->GetName(name);
        out.push_back(name);
    }
    return out;
}

TEST(LookupIndexModel, LoadsTheSampleFile) {
    Model m(geocode::testing::SampleLookupFile());
    ASSERT_TRUE(m.loaded) << m.model->Error();
    LookupIndexModel& model = *m.model;
    EXPECT_EQ(model.FilterFieldCount(), 1u);
    EXPECT_EQ(model.FeatureFieldCount(), 1u);
    EXPECT_FALSE(model.IsCaseSensitive());
    CMyUnkPtr<CFieldInfoList> filters, features;
    ASSERT_TRUE(model.GetFilterFields(0, filters));
    ASSERT_TRUE(model.GetFeatureFields(features));
    EXPECT_EQ(Names(*filters), std::vector<std::u16string>{u"Country"});
    EXPECT_EQ(Names(*features), std::vector<std::u16string>{u"Name"});
    CMyUnkPtr<CFieldInfo> name;
    ASSERT_TRUE(features->GetItem(0, &name));
    EXPECT_EQ(name->GetSourceCount(), 2);
    std::u16string source;
    EXPECT_TRUE(name->GetSourceName(1, &source));
    EXPECT_EQ(source, u"ALT_NAME");
    EXPECT_FALSE(name->GetSourceName(2, &source));
    EXPECT_FALSE(name->GetSourceName(0, nullptr));
    CMyUnkPtr<CAliasListI> aliases;
    ASSERT_TRUE(name->GetAliasList(aliases));
    EXPECT_EQ(aliases->GetCount(), 2);
    CMyUnkPtr<CPairListView> conversion;
    ASSERT_TRUE(name->GetConversionMap(conversion));
    std::u16string k, v;
    ASSERT_TRUE(conversion->GetPair(0, k, v));
    EXPECT_EQ(k, u"S0");
    EXPECT_EQ(v, u"S1");
    CMyUnkPtr<CFieldInfo> country;
    ASSERT_TRUE(filters->GetItem(0, &country));
    EXPECT_FALSE(country->GetConversionMap(conversion));
    EXPECT_FALSE(country->GetAliasList(aliases));
    EXPECT_EQ(model.Diacritics().Mapped(u'\u00C9'), u'E');
    ASSERT_EQ(model.Combinations().size(), 2u);
    EXPECT_EQ(model.Combinations()[1][0][1], model.AliasMaps()[0].Object());
    EXPECT_EQ(model.KeyStorage()->GetCount(), 2500u);
    EXPECT_STREQ(reinterpret_cast<const char*>(std::u16string(model.KeyStorage()->Get(2499)).c_str()),
                 reinterpret_cast<const char*>(u"S2499"));
    EXPECT_EQ(model.TokenStorages().size(), 1u);
    EXPECT_FALSE(model.GetFilterFields(1, filters));
}

TEST(LookupIndexModel, RefusesVersionAndForeignDataSet) {
    SModelFileSpec spec;
    spec.version = 0x301;
    Model v(ModelFile(spec));
    EXPECT_FALSE(v.loaded);
    EXPECT_NE(v.model->Error().find("version"), std::string::npos) << v.model->Error();
    CMyUnkPtr<CFieldInfoList> list;
    ASSERT_TRUE(v.model->GetFeatureFields(list));
    EXPECT_EQ(list->GetCount(), 0);

    GUID other = kSampleDataSet;
    other.Data4[7] ^= 1;
    Model g(ModelFile({}), other);
    EXPECT_FALSE(g.loaded);
    EXPECT_NE(g.model->Error().find("data set"), std::string::npos) << g.model->Error();
    EXPECT_TRUE(g.model->FieldMap().IsEmpty());
}

TEST(LookupIndexModel, NoOptionalSectionsAndNoFilters) {
    Model m(ModelFile({}));
    ASSERT_TRUE(m.loaded) << m.model->Error();
    EXPECT_TRUE(m.model->AliasMaps().empty());
    EXPECT_TRUE(m.model->Combinations().empty());
    for (const auto& c : m.model->ConversionMaps()) EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(m.model->Diacritics().Mapped(u'\u00C9'), u'\u00C9');
    EXPECT_EQ(m.model->FilterKeyStorage(), nullptr);
    EXPECT_TRUE(m.model->TokenStorages().empty());
    EXPECT_TRUE(m.model->FilterValues().empty());
    CMyUnkPtr<CFieldInfoList> filters;
    ASSERT_TRUE(m.model->GetFilterFields(0, filters));
    EXPECT_EQ(filters->GetCount(), 0);
}

TEST(LookupIndexModel, ConversionMapSizes) {
    SModelFileSpec spec;
    spec.filters = {{u"F0", 0, {u"A"}}, {u"F1", 0, {u"B"}}};
    spec.conversions = {{{u"k0", u"v0"}, {u"k1", u"v1"}}, {}, {{u"k2", u"v2"}}};
    Model m(ModelFile(spec));
    ASSERT_TRUE(m.loaded) << m.model->Error();
    const auto& maps = m.model->ConversionMaps();
    ASSERT_EQ(maps.size(), 3u);
    ASSERT_FALSE(maps[0].IsEmpty());
    EXPECT_TRUE(maps[1].IsEmpty());
    ASSERT_FALSE(maps[2].IsEmpty());
    EXPECT_EQ(maps[0]->GetCount(), 2);
    EXPECT_EQ(maps[2]->GetCount(), 1);
    EXPECT_EQ(maps[0]->First(), 0u);
    EXPECT_EQ(maps[0]->Last(), 3u);
    EXPECT_EQ(maps[2]->First(), 4u);
    EXPECT_EQ(maps[2]->Last(), 5u);
    std::u16string k, v;
    ASSERT_TRUE(maps[0]->GetPair(1, k, v));
    EXPECT_EQ(k + v, u"k1v1");
    EXPECT_FALSE(maps[0]->GetPair(2, k, v));
    ASSERT_TRUE(maps[2]->GetPair(0, k, v));
    EXPECT_EQ(k + v, u"k2v2");
}

TEST(LookupIndexModel, FilterValues) {
    SModelFileSpec spec;
    spec.filters = {{u"F0", 0, {u"A"}}};
    Model m(ModelFile(spec));
    ASSERT_TRUE(m.loaded) << m.model->Error();
    EXPECT_FALSE(m.model->SetFilterValue(1, u"x"));
    EXPECT_TRUE(m.model->SetFilterValue(0, u"x"));
    EXPECT_EQ(m.model->FilterValues()[0], u"x");
    EXPECT_TRUE(m.model->ClearFilterValues());
    EXPECT_TRUE(m.model->FilterValues()[0].empty());
}

TEST(LookupIndexModel, DuplicateFieldNamesKeepTheSecond) {
    SModelFileSpec spec;
    spec.features = {{u"Name", 0, {u"A"}}, {u"Name", 1, {u"B", u"C"}}};
    Model m(ModelFile(spec));
    ASSERT_TRUE(m.loaded) << m.model->Error();
    EXPECT_EQ(m.model->FieldNames(), (std::vector<std::u16string>{u"Name", u"Name"}));
    ASSERT_EQ(m.model->FieldMap().GetCount(), 1);
    const LookupFieldDesc& d = m.model->FieldMap().begin()->second;
    EXPECT_EQ(d.required, 1u);
    EXPECT_EQ(d.number, 1u);
    EXPECT_EQ(d.sources.size(), 2u);
}

TEST(LookupIndexModel, CaseFlagSelectsForms) {
    for (std::uint32_t flag : {0u, 1u}) {
        SModelFileSpec spec;
        spec.caseFlag = flag;
        spec.aliases = {{{u"STREET", u"ST"}}};
        Model m(ModelFile(spec));
        ASSERT_TRUE(m.loaded) << m.model->Error();
        EXPECT_EQ(m.model->IsCaseSensitive(), flag == 1);
        ASSERT_EQ(m.model->AliasMaps().size(), 2u);
        std::u16string name;
        m.model->AliasMaps()[1]->Translate(u"st", name);
        EXPECT_EQ(name, flag ? u"st" : u"STREET");
        CMyUnkPtr<CCharCompareI> cc;
        ASSERT_TRUE(m.model->GetCharCompare(cc));
        EXPECT_EQ(cc->Compare(u'a', u'A') == 0, flag == 0);
        EXPECT_EQ(m.model->FieldMap().Find(u"Name")->second.aliasMap.Object(), m.model->AliasMaps()[1].Object());
    }
}

TEST(LookupIndexModel, DamagedAliasCountsFailTheLoad) {
    SModelFileSpec spec;
    spec.aliases = {{{u"STREET", u"ST"}}};
    std::vector<std::uint8_t> bytes = ModelFile(spec);
    // The pair count follows X and Y; claim more pairs than the storage holds.
    SLookupFile f;
    {
        CLookupFileReader r(bytes.data(), bytes.size(), "t");
        ReadLookupFile(r, f);
    }
    const std::uint32_t at = f.directory.Find(kAliasMapsSection) + 8;
    bytes[at] = 9;
    Model m(bytes);
    EXPECT_FALSE(m.loaded);
    EXPECT_NE(m.model->Error().find("alias"), std::string::npos) << m.model->Error();
    EXPECT_TRUE(m.model->AliasMaps().empty());
}

TEST(KeyedContainers, GuidByteOrder) {
    const GUID a = {0x00000002, 0, 0, {0}}, b = {0x00000101, 0, 0, {0}};
    CGuidPositionMap map;
    map.Set(GuidBytes(a), 1);
    map.Set(GuidBytes(b), 2);
    map.Set(GuidBytes(a), 3);  // insert or assign: one node per GUID
    ASSERT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.begin()->second, 2u);  // 01 01 00 00 before 02 00 00 00
    EXPECT_EQ(map.Find(GuidBytes(a))->second, 3u);
}

TEST(KeyedContainers, CharSetCopyAndOwnedObject) {
    CCharSet set;
    set.Insert(u'B', {});
    set.Insert(u'A', {});
    const CCharSet copy = set;
    EXPECT_EQ(copy.begin()->first, u'A');

    struct Counted {
        int* deleted;
        ~Counted() { ++*deleted; }
    };
    int deletedP = 0, deletedQ = 0;
    auto* p = new Counted{&deletedP};
    {
        COwnedObject<Counted> hp(p, true), hq(new Counted{&deletedQ}, true);
        hq = hp;
        EXPECT_EQ(deletedQ, 1);
        EXPECT_EQ(hp.Get(), p);
        EXPECT_FALSE(hp.Owns());
        EXPECT_TRUE(hq.Owns());
        hq = hq;
        COwnedObject<Counted> same(p, false);
        hq = same;  // the same pointer: still owned, nothing deleted
        EXPECT_TRUE(hq.Owns());
        EXPECT_EQ(deletedP, 0);
    }
    EXPECT_EQ(deletedP, 1);
}

}  // namespace
