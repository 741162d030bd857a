// Indexes made by the attribute-index builder on the Ontario and Berlin-Adlershof layers, read
// through the network's index reader: every key gives the records of a
// full scan, absent keys give nothing, and the rebuilt key formula gives
// the builder's key on every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/Bixx/encoders/Encoders.h"
#include "engine/Bixx/encoders/KeyEncoder.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "engine/network/weights/index/NetworkIndexReader.h"
#include "tests/engine/Bixx/build/BuildFixture.h"

namespace {

using namespace build_test;
using decore::gis_variant_t;
using testsupport::TempDir;

constexpr const char* kRoads = "ontario/roads";
constexpr const char* kPlaces = "ontario/popplaces";
constexpr const char* kBerlin = "streets/berlin_adlershof/streets";
constexpr const char* kStreetRoads = "streets/ontario_roads/roads";

// Each layer loaded once.
const shptable::Source& Layer(const char* layer) {
    // Kept for the whole run. References handed out stay valid as later layers are added, since a
    // std::map does not move its elements.
    static std::map<std::string, shptable::Source> loaded;
    auto it = loaded.find(layer);
    if (it == loaded.end())
        it = loaded.emplace(layer, shptable::Load(std::string(QUILLON_TEST_DATA_DIR "/") + layer, 0x900)).first;
    return it->second;
}

struct Case {
    // Also names the temporary folder and the test, so it must be unique and hold only letters,
    // digits and underscores, as GoogleTest demands of parameter names.
    const char* name;
    const char* layer;  // under the test data folder, without extension
    const char* field;
    GUID encoder;
    const char* params;
    std::uint32_t flags;
    int blockRows;
    const char* divisor;
};

// class_blocks is the one case without kIdTypeFlag; its ids are block numbers instead of row
// numbers. The rest vary key width, packing, per-key lists, kind markers and divisor, often over
// the same field.
const Case kCases[] = {
    {"class", kRoads, "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 500, "256"},
    {"class_blocks", kRoads, "CLASS", UintEncoder::kClassId, nullptr, kWidth32, 500, "16"},
    {"class_packed", kRoads, "CLASS", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag | kCompressed, 500, "256"},
    {"class_lists", kRoads, "CLASS", UintEncoder::kClassId, nullptr,
     kWidth64 | kIdTypeFlag | kPerKeyLists | kKindMarkers, 500, "100"},
    {"road_charcode", kRoads, "ROAD_", CharCodeEncoder::kClassId, "4", kWidth32 | kIdTypeFlag | kKindMarkers, 700, "256"},
    {"road_charcode_packed", kRoads, "ROAD_", CharCodeEncoder::kClassId, "4",
     kWidth32 | kIdTypeFlag | kCompressed | kPerKeyLists | kKindMarkers, 700, "4096"},
    {"geoname_charcode", kPlaces, "GEONAME", CharCodeEncoder::kClassId, "2", kWidth16 | kIdTypeFlag, 50, "256"},
    {"geoname_soundex", kPlaces, "GEONAME", StrSoundexEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 50, "65536"},
    {"geoname_soundex16", kPlaces, "GEONAME", StrSoundexEncoder::kClassId, nullptr, kWidth16 | kIdTypeFlag, 50, "1"},
    {"berlin_name", kBerlin, "name", CharCodeEncoder::kClassId, "4", kWidth32 | kIdTypeFlag, 200, "256"},
    {"berlin_name_packed", kBerlin, "name", CharCodeEncoder::kClassId, "2",
     kWidth16 | kIdTypeFlag | kCompressed | kPerKeyLists | kKindMarkers, 200, "16"},
    {"streets_route", kStreetRoads, "route", CharCodeEncoder::kClassId, "4", kWidth32 | kIdTypeFlag, 500, "256"},
    {"streets_id", kStreetRoads, "id", UintEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 500, "256"},
    {"streets_id_packed", kStreetRoads, "id", UintEncoder::kClassId, nullptr,
     kWidth64 | kIdTypeFlag | kCompressed | kKindMarkers, 500, "100"},
    {"prov_fr_soundex", kRoads, "PROV_FR", StrSoundexEncoder::kClassId, nullptr, kWidth32 | kIdTypeFlag, 500, "65536"},
    {"prov_fr_soundex16", kRoads, "PROV_FR", StrSoundexEncoder::kClassId, nullptr, kWidth16 | kIdTypeFlag, 500, "1"},
};

// One field: the key formula's field index is 0.
class COneField final : public INetworkTableFields {
public:
    // Widens char by char, which is right for the ASCII field names used here.
    explicit COneField(const char* name) : m_name(name, name + std::strlen(name)) {}
    bool FindFieldByGuid(const GUID&, int* index) const override {
        *index = 0;
        return true;
    }
    int GetFieldCount() const override { return 1; }
    CWideString GetFieldName(int) const override { return CWideString(m_name.c_str()); }

private:
    std::u16string m_name;
};

// "$Input" bound to one value.
class CInput final : public expr::CKeyValueSourceI {
public:
    CFieldValuePtr value;
    bool GetValue(const WCHAR* name, CFieldValuePtr& out) override {
        // The rebuilt formulas name their input $Input; a formula asking for another name gets no
        // value and cannot pass unnoticed.
        if (std::u16string(name) != u"$Input") return false;
        out = value;
        return true;
    }
};

class NetworkIndexOntario : public ::testing::TestWithParam<Case> {};

// Takes a full scan of the table read back from disk as the expected map from keys to ids, then
// compares lookups, ranges, lists and the rebuilt key formula with it.
TEST_P(NetworkIndexOntario, LookupsEqualAScanAndTheFormulaGivesTheBuildersKeys) {
    const Case& c = GetParam();
    TempDir dir(c.name);
    const shptable::Source& src = Layer(c.layer);
    WriteTable(src, dir.File("t"), c.blockRows);
    const std::string index = dir.File("t.ixx");
    Recorder status;
    BuildOne(dir.File("t.kvo"), index, c.flags, c.encoder, FieldsText(c.field, c.params), &status, GUID{},
             kDefaultBuildOptions, c.divisor);
    // The outcome of the build is read from the message that status recorded.
    ASSERT_TRUE(status.Has(kInfo, "Attribute index created")) << status.Dump();

    // The values are read back from the written table rather than taken from src, so the scan
    // numbers the rows as they are stored.
    const shptable::ReadTableData table = shptable::ReadTable(dir.File("t.kvo"));
    const shptable::ReadField* field = nullptr;
    for (const auto& f : table.fields)
        if (f.name == c.field) field = &f;
    ASSERT_NE(field, nullptr);
    const bool text = field->type == kvodb_utils::kFieldText;
    // A null cell becomes an empty variant, so the encoder, not the test, decides whether it has a
    // key.
    auto valueOf = [&](int r) {
        if (field->nulls[static_cast<std::size_t>(r)]) return gis_variant_t();
        if (text) return gis_variant_t::FromString(decore::str_t(field->texts[static_cast<std::size_t>(r)].c_str()));
        return gis_variant_t::FromInt32(static_cast<std::int32_t>(field->integers[static_cast<std::size_t>(r)]));
    };
    // The expected keys come from an encoder with the same class id, flags and parameters as the
    // build.
    IEncoder* encoder = CreateKeyEncoder(c.encoder, 0);
    FieldDescription d;
    d.name = c.field;
    d.kind = field->type;
    const std::string params = c.params != nullptr ? std::string("<params>") + c.params + "</params>" : "";
    encoder->Setup(c.flags, decore::str_t(params.c_str()), {d});
    // Sets, because in a block index several rows of one block give the same id.
    std::map<std::uint64_t, std::set<std::uint32_t>> scan;
    std::vector<std::pair<int, std::uint64_t>> rowKeys;
    // b counts blocks of blockRows rows while r runs on through them: with 500 rows to a block,
    // row 1234 lies in block 2.
    for (int b = 0, r = 0; r < table.rows; ++b)
        for (int k = 0; k < c.blockRows && r < table.rows; ++k, ++r) {
            const gis_variant_t v = valueOf(r);
            std::uint64_t key = 0;
            decore::str_t error;
            // Rows without a key are left out of both scan and rowKeys.
            if (encoder->Encode(&v, 1, &key, &error) != kKey) continue;
            scan[key].insert((c.flags & kIdTypeFlag) ? static_cast<std::uint32_t>(r) : static_cast<std::uint32_t>(b));
            rowKeys.push_back({r, key});
        }
    encoder->Release();
    // With fewer than two keys the range checks below would show little.
    ASSERT_GE(scan.size(), 2u);

    CIxxFileReader landed;
    landed.Open(W(index).c_str());
    CTableIdentity source;
    BYTE first[16];
    // The reader refuses an index of another table, as the last test shows, so the source has to
    // carry the GUID stored in the index.
    std::memcpy(first, &landed.TableGuid(), 16);
    source.SetFirst(first);

    COneField fields(c.field);
    CMyUnkPtr<CNetworkIndexReader> reader;
    CreateCounted<CNetworkIndexReader>(reader);
    const std::uint32_t arg[2] = {4, 0};
    // Starting from -1 shows that Open really wrote the 0.
    int result = -1;
    CIMErrorInfo error;
    ASSERT_TRUE(reader->Open(W(index).c_str(), 0, 0, source, fields, 2, arg, &result, &error))
        << testsupport::Narrow(std::u16string(error.Text1())) << " " << testsupport::Narrow(std::u16string(error.Text2()));
    EXPECT_EQ(result, 0);

    // An absent key and a failed lookup both give the empty set, which is what the absent keys are
    // compared with below.
    auto lookup = [&](std::uint64_t key) {
        std::set<std::uint32_t> ids;
        CMyUnkPtr<CKeyIdList> list;
        if (!reader->Lookup(key, list, nullptr)) return ids;
        list->Reset();
        std::uint32_t id = 0;
        while (list->Next(&id)) ids.insert(id);
        return ids;
    };
    for (const auto& [key, ids] : scan) {
        SCOPED_TRACE(key);
        EXPECT_EQ(lookup(key), ids);
    }
    // Absent keys: between and beyond the stored ones, and the type limits.
    std::vector<std::uint64_t> absent = {0, 1, 0xFFFF, 0xFFFFFFFFull, ~0ull, scan.rbegin()->first + 1};
    // The successor of a stored key, when not stored itself, is the nearest absent key and would
    // expose an off-by-one in the search.
    for (const auto& [key, ids] : scan)
        if (!scan.count(key + 1)) absent.push_back(key + 1);
    for (std::uint64_t key : absent) {
        // The fixed candidates 0, 1 and the type limits may be stored keys in some layer; those
        // are skipped.
        if (scan.count(key)) continue;
        EXPECT_TRUE(lookup(key).empty()) << key;
    }

    // Ranges that start and end on stored keys, on neighbours of them and
    // over everything; lists with absent keys and duplicates.
    std::vector<std::uint64_t> keys;
    for (const auto& [key, ids] : scan) keys.push_back(key);
    // A block can hold several keys, so ids of different keys may repeat; the reader is expected
    // to give them sorted and once. A range with lo above hi gives nothing.
    auto scanRange = [&](std::uint64_t lo, std::uint64_t hi) {
        std::vector<std::uint32_t> out;
        for (const auto& [key, ids] : scan)
            if (key >= lo && key <= hi) out.insert(out.end(), ids.begin(), ids.end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    // A fixed seed gives the same ranges and lists on each run.
    std::mt19937 rng(45);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {0, ~0ull}, {keys.front(), keys.back()}, {keys.front(), keys.front()}, {keys.back(), keys.back()},
        {keys.back() + 1, ~0ull}, {keys.back(), keys.front()}};
    for (int i = 0; i < 40; ++i) {
        std::uint64_t a = keys[rng() % keys.size()], b = keys[rng() % keys.size()];
        if (a > b) std::swap(a, b);
        ranges.push_back({a, b});
        // For a == b, both a + 1 and b - 1 make reversed, empty ranges. b - 1 is left out for b =
        // 0, where it would wrap to the largest key.
        ranges.push_back({a + 1, b});
        if (b > 0) ranges.push_back({a, b - 1});
    }
    for (const auto& [lo, hi] : ranges) {
        CMyUnkPtr<CIdListIterator> got;
        // A range that holds no key still succeeds, with an empty list.
        ASSERT_TRUE(reader->LookupRange(lo, hi, got, nullptr));
        EXPECT_EQ(got->Ids(), scanRange(lo, hi)) << lo << ".." << hi;
    }
    for (int i = 0; i < 20; ++i) {
        // Two stored keys, one beyond the last and, on the next line, a repeat of the first, whose
        // ids must not come twice.
        std::vector<std::uint64_t> list = {keys[rng() % keys.size()], keys[rng() % keys.size()], keys.back() + 7};
        list.push_back(list[0]);
        std::vector<std::uint32_t> want;
        for (std::uint64_t k : list)
            if (scan.count(k)) want.insert(want.end(), scan[k].begin(), scan[k].end());
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        CMyUnkPtr<CIdListIterator> got;
        ASSERT_TRUE(reader->LookupList(list, got, nullptr));
        EXPECT_EQ(got->Ids(), want);
    }

    // The key formula rebuilt from the stored encoder, on every row.
    const auto& program = reader->GetEncoder();
    ASSERT_FALSE(program.IsEmpty());
    for (const auto& [r, key] : rowKeys) {
        CInput input;
        if (text) CreateCountedValue<CStringFieldValue>(input.value)->SetText(field->texts[r].c_str());
        else CreateCountedValue<CIntFieldValue>(input.value)->SetValue(static_cast<LONG>(field->integers[r]));
        // The steps build on one another: bind this row's value, evaluate the formula, then fetch
        // its first key.
        ASSERT_TRUE(program->BindParameters(input));
        ASSERT_TRUE(program->EvaluateFirst()) << r;
        ULONGLONG k = 0;
        ASSERT_TRUE(program->NextKey64(k)) << r;
        // StoredKey is applied to the formula's key first, because the builder's key is already in
        // the form that Lookup accepts.
        ASSERT_EQ(reader->StoredKey(k), key) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, NetworkIndexOntario, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(NetworkIndexReader, RefusesAnIndexOfAnotherTable) {
    TempDir dir("other");
    WriteTable(Ontario::Get().roads, dir.File("t"), 500);
    Recorder status;
    BuildOne(dir.File("t.kvo"), dir.File("t.ixx"), kWidth32 | kIdTypeFlag, UintEncoder::kClassId, FieldsText("CLASS"),
             &status);
    // An identity that is not the table's; the index itself was just built, so the refusal
    // concerns the table alone.
    CTableIdentity other;
    BYTE g[16] = {1, 2, 3};
    other.SetFirst(g);
    COneField fields("CLASS");
    CNetworkIndexReader reader;
    const std::uint32_t arg[2] = {};
    CIMErrorInfo error;
    // The result pointer may be null here, and the failure names the index file.
    EXPECT_FALSE(reader.Open(W(dir.File("t.ixx")).c_str(), 0, 0, other, fields, 2, arg, nullptr, &error));
    EXPECT_EQ(std::u16string(error.Text1()), W(dir.File("t.ixx")));
    // A file that does not exist gives a plain false as well, without an exception.
    CNetworkIndexReader missing;
    EXPECT_FALSE(missing.Open(W(dir.File("none.ixx")).c_str(), 0, 0, other, fields, 2, arg, nullptr, &error));
}

}  // namespace
