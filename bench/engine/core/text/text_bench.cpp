// The engine's wide formatting and number parsing against ICU's own
// u_snprintf and the C library's strtod on the same inputs.
#include "engine/core/runtime/ThreadState.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "platform/win32/threads.h"

#include <benchmark/benchmark.h>
#include <unicode/ustdio.h>

#include <cstdlib>
#include <string>

namespace {

// Times engine text functions and their ICU or C library counterparts in pairs, each pair working
// on equal inputs. PinLocale fixes the thread's locale to en-US before the engine's formatting and
// double parsing; its static makes the call happen once, and a refusal aborts the run instead of
// timing another locale. The formatters write into a local buffer of 128 units with a limit of
// 127, and DoNotOptimize keeps each result, so that the calls are not removed.
void PinLocale() {
    static const bool pinned = GetThreadStateMap()->SetLocale(GetCurrentThreadId(), "en", "US", "", nullptr);
    if (!pinned) std::abort();
}

// The three arrays hold the same eight numbers in the same order; a change to one belongs in all
// of them, or the two parsers no longer do equal work.
const double kDoubles[] = {0.0, 1.5, -3.14159265358979, 1234567.891, 6.02214076e23, 1e-7, 42.0, -0.001};
const char* const kNarrowNumbers[] = {"0", "1.5", "-3.14159265358979", "1234567.891",
                                      "6.02214076e23", "1e-7", "42", "-0.001"};
const char16_t* const kWideNumbers[] = {u"0", u"1.5", u"-3.14159265358979", u"1234567.891",
                                        u"6.02214076e23", u"1e-7", u"42", u"-0.001"};

void BM_EngineFormatInt(benchmark::State& state) {
    PinLocale();
    WCHAR buf[128];
    int i = 0;
    for (auto _ : state) {
        // The numbers change with each pass, so the work does too: i = 3 fills the second field
        // with 21, padded to five places.
        benchmark::DoNotOptimize(WideFormat(buf, 127, u"%d items, %5d left", i, i * 7));
        ++i;
    }
}

void BM_IcuFormatInt(benchmark::State& state) {
    UChar buf[128];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(u_snprintf(buf, 127, "%d items, %5d left", i, i * 7));
        ++i;
    }
}

void BM_EngineFormatDouble(benchmark::State& state) {
    PinLocale();
    WCHAR buf[128];
    size_t i = 0;
    for (auto _ : state) {
        // Cycles through all eight values, from 1e-7, which prints as 0.000, to 6.02214076e23 with
        // its 24 digits before the point.
        benchmark::DoNotOptimize(WideFormat(buf, 127, u"x=%.3f", kDoubles[i++ % std::size(kDoubles)]));
    }
}

void BM_IcuFormatDouble(benchmark::State& state) {
    UChar buf[128];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(u_snprintf(buf, 127, "x=%.3f", kDoubles[i++ % std::size(kDoubles)]));
    }
}

void BM_EngineFormatText(benchmark::State& state) {
    PinLocale();
    WCHAR buf[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(WideFormat(buf, 127, u"[%s] %10s", u"name", u"value"));
    }
}

void BM_IcuFormatText(benchmark::State& state) {
    UChar buf[128];
    for (auto _ : state) {
        // In ICU's formats %S takes UChar text and %s takes char text, hence the capitals where
        // the engine's format has %s.
        benchmark::DoNotOptimize(u_snprintf(buf, 127, "[%S] %10S", u"name", u"value"));
    }
}

void BM_EngineParseDouble(benchmark::State& state) {
    PinLocale();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(WideStrToDouble(kWideNumbers[i++ % std::size(kWideNumbers)]));
}

void BM_Strtod(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        char* end = nullptr;
        benchmark::DoNotOptimize(std::strtod(kNarrowNumbers[i++ % std::size(kNarrowNumbers)], &end));
    }
}

void BM_EngineParseInt64(benchmark::State& state) {
    size_t i = 0;
    // The last text is the largest int64. The index below is taken modulo 4, so the count must
    // follow any change to the list.
    const char16_t* const texts[] = {u"0", u"42", u"-1234567", u"9223372036854775807"};
    for (auto _ : state) benchmark::DoNotOptimize(WideStrToInt64(texts[i++ % 4]));
}

void BM_Strtoll(benchmark::State& state) {
    size_t i = 0;
    const char* const texts[] = {"0", "42", "-1234567", "9223372036854775807"};
    for (auto _ : state) benchmark::DoNotOptimize(std::strtoll(texts[i++ % 4], nullptr, 10));
}

}  // namespace

BENCHMARK(BM_EngineFormatInt);
BENCHMARK(BM_IcuFormatInt);
BENCHMARK(BM_EngineFormatDouble);
BENCHMARK(BM_IcuFormatDouble);
BENCHMARK(BM_EngineFormatText);
BENCHMARK(BM_IcuFormatText);
BENCHMARK(BM_EngineParseDouble);
BENCHMARK(BM_Strtod);
BENCHMARK(BM_EngineParseInt64);
BENCHMARK(BM_Strtoll);
