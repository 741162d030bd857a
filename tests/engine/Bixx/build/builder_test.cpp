// Indexes built over Kvo tables of the Ontario layers: every key looked up
// through the index reader gives exactly the records (or blocks) that a scan
// of the table finds under that key.
#include <gtest/gtest.h>

#include "engine/Bixx/Encoders.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace build_test {
namespace {

using decore::gis_variant_t;
using index_test::TempDir;

struct Case {
    const char* name;
    bool roads;           // roads table, else populated places
    const char* field;
    GUID encoder;
    const char* params;   // encoder parameters, or null
    std::uint32_t flags;  // key width and identifier kind
    int blockRows;
};

const Case kCases[] = {
    {"class_records", true, "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 500},
    {"class_blocks", true, "CLASS", UintEncoder::kClassId, nullptr, kWidth32, 500},
    {"road_charcode", true, "ROAD_", CharCodeEncoder::kClassId, "4", kWidth32 | kIdTypeFlag, 700},
    {"geoname_charcode", false, "GEONAME", CharCodeEncoder::kClassId, "2", kWidth16 | kIdTypeFlag, 50},
    {"geoname_soundex", false, "GEONAME", StrSoundexEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 50},
    {"geoname_soundex_blocks", false, "GEONAME", StrSoundexEncoder::kClassId, nullptr, kWidth16, 7},
};

class IxxBuildOntario : public ::testing::TestWithParam<Case> {};

TEST_P(IxxBuildOntario, EveryKeyGivesTheRecordsOfAScan) {
    const Case& c = GetParam();
    TempDir dir(c.name);
    const shptable::Source& src = c.roads ? Ontario::Get().roads : Ontario::Get().places;
    WriteTable(src, dir.Host("t"), c.blockRows);
    const std::string index = dir.Host("t.idx_" + std::string(c.name) + ".ixx");
    Recorder status;
    BuildOne(dir.Host("t.kvo"), index, c.flags, c.encoder, FieldsText(c.field, c.params), &status);
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();
    EXPECT_EQ(status.Count(kError), 0) << status.Dump();
    EXPECT_FALSE(fs::exists(dir.Host("t.btr")));

    const shptable::ReadTableData table = shptable::ReadTable(dir.Host("t.kvo"));
    const shptable::ReadField* field = nullptr;
    for (const auto& f : table.fields)
        if (f.name == c.field) field = &f;
    ASSERT_NE(field, nullptr);

    // The record's value as the build sees it, and its key by a fresh encoder.
    auto valueOf = [&](int r) {
        if (field->nulls[static_cast<std::size_t>(r)]) return gis_variant_t();
        if (field->type == kvodb_utils::kFieldText)
            return gis_variant_t::FromString(decore::str_t(field->texts[static_cast<std::size_t>(r)].c_str()));
        return gis_variant_t::FromInt32(static_cast<std::int32_t>(field->integers[static_cast<std::size_t>(r)]));
    };
    IEncoder* encoder = CreateKeyEncoder(c.encoder, 0);
    FieldDescription d;
    d.name = c.field;
    d.kind = field->type;
    std::string params = c.params != nullptr ? std::string("<params>") + c.params + "</params>" : "";
    encoder->Setup(c.flags, decore::str_t(params.c_str()), {d});
    std::map<std::uint64_t, std::set<std::uint32_t>> scan;
    std::map<std::uint64_t, int> sample;
    for (int b = 0, r = 0; r < table.rows; ++b)
        for (int k = 0; k < c.blockRows && r < table.rows; ++k, ++r) {
            const gis_variant_t v = valueOf(r);
            std::uint64_t key = 0;
            decore::str_t error;
            if (encoder->Encode(&v, 1, &key, &error) != kKey) continue;
            scan[key].insert((c.flags & kIdTypeFlag) ? static_cast<std::uint32_t>(r) : static_cast<std::uint32_t>(b));
            sample.emplace(key, r);
        }
    encoder->Release();
    ASSERT_GT(scan.size(), 3u);

    CIxxFileReader reader;
    reader.Open(W(index).c_str());
    EXPECT_EQ(reader.IsIdTypeClear(), (c.flags & kIdTypeFlag) ? 0 : 1);
    for (const auto& [key, ids] : scan) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Lookup(reader, valueOf(sample[key])), ids);
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, IxxBuildOntario, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace build_test
