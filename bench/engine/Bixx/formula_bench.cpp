// Formula evaluations per second over the records of the Ontario roads
// table (written as a Kvo table and read back through the table driver):
// a few index formulas, each run as the formula key encoder runs it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/Bixx/encoders/FormulaEncoder.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"

namespace {

// Entry k of every row belongs to fields[k]; the encoder gets the two separately, the fields at
// Setup and the rows at Encode.
struct Roads {
    std::vector<kvo2x0ixx::FieldDescription> fields;
    std::vector<std::vector<decore::gis_variant_t>> rows;
};

// The table is written and read back once, on the first call, and then shared by all formulas. The
// call comes before the timed loop.
const Roads& LoadRoads() {
    static const Roads roads = [] {
        Roads r;
        // The process id keeps runs at the same time out of each other's folder.
        const auto folder = std::filesystem::temp_directory_path() / ("formula_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const shptable::Source source = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads", 0x900);
        const std::string base = (folder / "roads").string();
        shptable::Write(source, base, 0x900, 512);
        const shptable::ReadTableData data = shptable::ReadTable(base + ".kvo");
        std::filesystem::remove_all(folder);
        // Points into data.fields, which is not changed while these pointers are in use. It grows
        // in step with r.fields, so index k means the same column in both.
        std::vector<const shptable::ReadField*> used;
        for (const shptable::ReadField& f : data.fields) {
            // Types 5 and 6 both become kind 6; a type not listed gets 0 and its column is
            // dropped.
            const int kind = f.type == 2 ? 2 : (f.type == 5 || f.type == 6) ? 6 : f.type == 7 ? 7 : 0;
            if (kind == 0) continue;
            kvo2x0ixx::FieldDescription d;
            d.name = f.name.c_str();
            d.kind = kind;
            r.fields.push_back(d);
            used.push_back(&f);
        }
        for (int row = 0; row < data.rows; ++row) {
            std::vector<decore::gis_variant_t> values;
            for (std::size_t k = 0; k < used.size(); ++k) {
                const auto i = static_cast<std::size_t>(row);
                const shptable::ReadField& f = *used[k];
                // An empty nulls vector means the column has no nulls. A null still takes its
                // place as a default variant, else later values would slip under the wrong field.
                if (!f.nulls.empty() && f.nulls[i] != 0) values.emplace_back();
                else if (r.fields[k].kind == 2) values.push_back(decore::gis_variant_t::FromInt32(static_cast<std::int32_t>(f.integers[i])));
                else if (r.fields[k].kind == 6) values.push_back(decore::gis_variant_t::FromDouble(f.doubles[i]));
                else values.push_back(decore::gis_variant_t::FromString(f.texts[i].c_str()));
            }
            r.rows.push_back(std::move(values));
        }
        return r;
    }();
    return roads;
}

// Each text is pasted into a double-quoted XML attribute, so its own double quotes and
// greater-than signs are written as entities. The benchmark argument picks the entry, so a new
// formula also needs a wider DenseRange.
const char* const kFormulas[] = {
    "&quot;CLASS&quot; * 1000 + mod(&quot;ROADS_ID&quot;, 1000)",
    "Soundex16(&quot;PROV_EN&quot;)",
    "HashedSoundex32(&quot;PROV_FR&quot;, 'EXT-FR-32')",
    "iif(&quot;LENGTH&quot; &gt; 1000, round(&quot;LENGTH&quot;, 0), House(&quot;ROADS_ID&quot;))",
    "HouseRange(&quot;FNODE_&quot;, &quot;TNODE_&quot;, null, null)",
};

void BM_FormulaKeys(benchmark::State& state) {
    const Roads& roads = LoadRoads();
    kvo2x0ixx::IEncoder* e = kvo2x0ixx::CreateKeyEncoder(kvo2x0ixx::kFormulaEncoderId, 0);
    const std::string params =
        std::string("<params builderlang=\"$internal$\" buildertext=\"") + kFormulas[state.range(0)] + "\"/>";
    // After SkipWithError the timed loop does not run, and control falls through to the Release.
    if (!e->Setup(0x08, params.c_str(), roads.fields)) state.SkipWithError("setup failed");
    std::int64_t evaluations = 0;
    for (auto _ : state) {
        for (const auto& row : roads.rows) {
            std::uint64_t key = 0;
            int outcome;
            // A record may yield several keys. The encoder is called again with the same row until
            // it stops reporting more, and the record still counts as one evaluation.
            do {
                outcome = e->Encode(row.data(), static_cast<int>(row.size()), &key, nullptr);
                benchmark::DoNotOptimize(key);
            } while (outcome == kvo2x0ixx::kKeyAndMore);
            ++evaluations;
        }
    }
    e->Release();
    state.SetItemsProcessed(evaluations);
    state.SetLabel("formula evaluations");
}
// Both ends are included, giving one run for each of the five formulas.
BENCHMARK(BM_FormulaKeys)->DenseRange(0, 4);

}  // namespace

BENCHMARK_MAIN();
