// Rows per second through the record filter: the Ontario and Quebec roads,
// replicated 100 times, classified by four conditions.
#include <benchmark/benchmark.h>

#include "bench/engine/expr/RoadsTable.h"

namespace {

// Classifies every road 100 times per iteration and reports rows per second. The rows are loaded
// and the filter prepared before timing starts, and the Record is built after Prepare because it
// copies the filter's field order.
void BM_RecordFilterRoads(benchmark::State& state) {
    roads::Conditions conditions;
    conditions.texts = {
        {0, u"CLASS = \"4\" AND TCH = \"0\" AND ROAD_ IN (\"1\", \"2*\", \"401\")"},
        {1, u"ROAD_ ISEMPTY \"\" NOT_AND PROV_EN = \"Ontario\""},
        {2, u"TCH = \"1\" OR CLASS IN (\"1\", \"2\")"},
        {4, u"PROV_EN = \"quebec\" AND ROAD_ BEGIN \"1\" AND NOT CLASS BETWEEN \"2\" AND \"3\""},
    };
    CMyUnkPtr<expr::CConditionFieldListI> table;
    CreateCounted<roads::Table>(table);
    expr::CRecordFilter filter;
    filter.Prepare(table, conditions);
    roads::Record record(filter);
    const auto& rows = roads::Roads();
    constexpr int kCopies = 100;
    LONG counts[5] = {};
    for (auto _ : state) {
        for (int copy = 0; copy < kCopies; ++copy) {
            for (const roads::Road& road : rows) {
                record.Load(road);
                // Class 3 has no condition text above; a row whose class Classify leaves unchanged
                // is counted there.
                LONG c = 3;
                filter.Classify(record, c);
                ++counts[c];
            }
        }
    }
    benchmark::DoNotOptimize(counts);
    state.SetItemsProcessed(state.iterations() * kCopies * static_cast<int64_t>(rows.size()));
    // This counter takes the rows of one iteration and is scaled by the iteration count, whereas
    // SetItemsProcessed needs the total.
    state.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(kCopies * rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecordFilterRoads)->Unit(benchmark::kMillisecond);

}  // namespace
