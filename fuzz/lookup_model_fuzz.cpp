// A lookup-index file loaded by the model (against the data set the file
// names), its fields, alias, conversion and diacritic maps and storages
// asked; and the same bytes read as a prefix tree at byte 0 and walked.
#include <exception>

#include "engine/geocode/model/LookupIndexModel.h"
#include "fuzz/FuzzTarget.h"
#include "tests/engine/geocode/format/SampleLookupFile.h"
#include "tests/engine/geocode/model/ModelFixture.h"

namespace {

void AskModel(geocode::LookupIndexModel& model) {
    CMyUnkPtr<geocode::CFieldInfoList> lists[2];
    model.GetFilterFields(0, lists[0]);
    model.GetFeatureFields(lists[1]);
    for (auto& list : lists) {
        if (list.IsEmpty()) continue;
        for (int i = 0; i < list->GetCount(); ++i) {
            CMyUnkPtr<geocode::CFieldInfo> f;
            list->GetItem(i, &f);
            std::u16string text, other;
            f->GetName(text);
            for (int s = 0; s < f->GetSourceCount(); ++s) f->GetSourceName(s, &text);
            CMyUnkPtr<geocode::CPairListView> conversion;
            if (f->GetConversionMap(conversion))
                for (int p = 0; p < conversion->GetCount() && p < 50; ++p) conversion->GetPair(p, text, other);
            CMyUnkPtr<geocode::CAliasListI> aliases;
            if (f->GetAliasList(aliases)) {
                std::vector<std::u16string> found;
                for (int p = 0; p < aliases->GetCount() && p < 50; ++p)
                    if (aliases->GetPair(p, text, other)) aliases->GetAliases(text, found);
            }
        }
    }
    for (const auto& map : model.AliasMaps()) {
        std::u16string name;
        std::vector<std::u16string> names;
        std::vector<char16_t> next;
        for (const char16_t* t : {u"", u"S", u"ST", u"\U0001F600"}) {
            map->Translate(t, name);
            map->Complete(t, names, next);
        }
    }
    try {
        if (geocode::CBlockStringTable* keys = model.KeyStorage())
            for (std::uint32_t i = 0; i < keys->GetCount() && i < 3000; i += 101) keys->Get(i);
        if (geocode::CBlockIntTable* rids = model.RidStorage())
            for (std::uint32_t i = 0; i < rids->GetCount() && i < 3000; i += 101) rids->Get(i);
    } catch (const std::exception&) {
    }
    CMyUnkPtr<geocode::CPrefixTree> tree;
    try {
        model.OpenPrefixTree(28, tree);
    } catch (const std::exception&) {
    }
    model.ResetCaches();
}

void WalkPrefixTree(const std::uint8_t* data, std::size_t size) {
    const geocode::CCharMap map;
    geocode::CLookupFileReader r(data, size, "fuzz.tree");
    geocode::CPrefixTree tree(map, false);
    if (!tree.Read(r, 0)) return;
    std::vector<char16_t> next;
    std::uint32_t entry[2];
    for (const char16_t* t : {u"", u"A", u"AB", u"\U0001F600X"}) tree.Find(t, next, entry);
}

}  // namespace

QUILLON_FUZZ_TARGET(lookup_model) {
    if (size < 28) return 0;
    const std::string path = fuzz::PutFile("model.lix", data, size);
    GUID named{};
    try {
        geocode::CLookupFileReader r(data, size, "fuzz.lix");
        r.Seek(12, 16, "header");
        named = r.Guid("header");
    } catch (const std::exception&) {
        return 0;
    }
    CMyUnkPtr<geocode::LookupIndexModel> model;
    geocode::LookupIndexModel* m = CreateCounted<geocode::LookupIndexModel>(model);
    m->Load(path, {}, [named](GUID& g) {
        g = named;
        return true;
    });
    AskModel(*m);
    WalkPrefixTree(data, size);
    return 0;
}

QUILLON_FUZZ_SEEDS(lookup_model) {
    using geocode::testing::ModelFile;
    w.Put("lookup_model", geocode::testing::SampleLookupFile());
    geocode::testing::SModelFileSpec spec;
    spec.caseFlag = 1;
    spec.filters = {{u"F0", 1, {u"A", u"B"}}};
    spec.aliases = {{{u"STREET", u"ST"}, {u"STREET", u"STR"}, {u"AVENUE", u"AVE"}}};
    spec.withDiacritics = true;
    spec.diacritics = {{u'E', u'\u00C9'}};
    spec.conversions = {{{u"Deutschland", u"DE"}}, {}};
    w.Put("lookup_model", ModelFile(spec));
    geocode::CLookupFileWriter tree;
    geocode::WritePrefixTree(tree, {{0, 0, 0, {1, 3}}, {u'A', 1, 10, {2}}, {u'B', 1, 12, {}}, {u'C', 2, 0, {}}});
    w.Put("lookup_model", tree.Finish());
}
