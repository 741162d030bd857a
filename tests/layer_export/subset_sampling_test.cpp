// The divider's selection sampling: exact counts whatever the draws, 64-bit
// counts, the count and label rules, the cleaning rules, and its statistics
// over seeds against shuf and scikit-learn's train_test_split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "layer_export/SubsetDivider.h"
#include "tests/support/Command.h"

namespace {

using layer_export::CountsFor;
using layer_export::IsTrainingSample;

// How many of a run of draws reach training when every draw is `u`.
std::uint64_t TrainingPlaced(std::uint64_t training, std::uint64_t test, double u) {
    // Plays a whole division with one fixed draw. Each pass uses up one place, so the loop ends
    // after training + test passes.
    std::uint64_t placed = 0;
    while (training + test > 0) {
        if (IsTrainingSample(training, test, u)) {
            --training;
            ++placed;
        } else {
            // The counts are unsigned, so this relies on the rule choosing training whenever no
            // test place is left; otherwise the count would wrap around.
            --test;
        }
    }
    return placed;
}

TEST(SubsetSampling, NoTrainingPlaceLeftNeverChoosesTraining) {
    // The cases pin down u < training / (training + test) with a strict comparison. For 4 + 6 the
    // threshold is 0.4: 0.3999 chooses training and 0.4 does not. With 0 training places not even
    // u = 0 qualifies, and with 0 test places every u below 1 does.
    struct Case {
        std::uint64_t training, test;
        double u;
        bool expected;
    } cases[] = {
        {0, 5, 0.0, false},  {0, 1, 0.0, false}, {5, 0, 0.999999, true}, {1, 1, 0.0, true},
        {1, 1, 0.5, false},  {1, 1, 0.4999, true}, {4, 6, 0.4, false},   {4, 6, 0.3999, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTrainingSample(c.training, c.test, c.u), c.expected)
            << c.training << " + " << c.test << " at u = " << c.u;
    }
}

TEST(SubsetSampling, ExactCountsForAnyDraws) {
    // Constant draws are the worst a generator can give: u = 0 put every
    // feature into training under a "≥" rule.
    for (std::uint64_t n : {1u, 2u, 3u, 10u, 49u, 50u, 101u, 1000u}) {
        // 0 and 100 leave one side without places from the start, while 1 and 99 round to an empty
        // training or a nearly empty test side for small n.
        for (unsigned p : {0u, 1u, 33u, 40u, 50u, 99u, 100u}) {
            const auto counts = CountsFor(n, p);
            ASSERT_EQ(counts.training + counts.test, n);
            for (double u : {0.0, 1e-300, 0.25, 0.5, 0.999999999}) {
                EXPECT_EQ(TrainingPlaced(counts.training, counts.test, u), counts.training)
                    << n << " features at " << p << " %, u = " << u;
            }
            // Percentages stay below 131, so each pair of n and p gets a seed of its own, for
            // example 1343 for 10 features at 33 %.
            layer_export::SubsetRandom generator(n * 131 + p);
            const std::vector<bool> chosen = layer_export::SelectTraining(counts.training, counts.test, generator);
            ASSERT_EQ(chosen.size(), n);
            EXPECT_EQ(static_cast<std::uint64_t>(std::count(chosen.begin(), chosen.end(), true)), counts.training);
        }
    }
}

TEST(SubsetSampling, CountsAndLabels) {
    EXPECT_EQ(CountsFor(10, 40).training, 4u);
    EXPECT_EQ(CountsFor(10, 40).test, 6u);
    // 3.3 is rounded down to 3, and the test side takes the remainder, so the two always add up to
    // the total.
    EXPECT_EQ(CountsFor(10, 33).training, 3u);
    EXPECT_EQ(CountsFor(10, 33).test, 7u);
    EXPECT_EQ(layer_export::TrainingLabel(33, 3), "33% / 3");
    EXPECT_EQ(layer_export::TestLabel(33, 7), "(67% / 7)");
    EXPECT_EQ(CountsFor(10, 0).training, 0u);
    EXPECT_EQ(CountsFor(10, 100).test, 0u);
}

TEST(SubsetSampling, CountsAboveThirtyTwoBits) {
    // total × p overflowed 32 bits above 21.4 M features at 100 %.
    EXPECT_EQ(CountsFor(30'000'000, 100).training, 30'000'000u);
    // 30,000,000 × 73 is 2,190,000,000, just past the signed 32-bit limit of 2,147,483,647.
    EXPECT_EQ(CountsFor(30'000'000, 73).training, 21'900'000u);
    EXPECT_EQ(CountsFor(30'000'000, 73).test, 8'100'000u);
    // Here the total itself no longer fits in 32 bits, before any multiplication.
    EXPECT_EQ(CountsFor(5'000'000'000ull, 40).training, 2'000'000'000u);
    // A sum of remaining counts past 2^32 must not wrap.
    EXPECT_TRUE(IsTrainingSample(3'000'000'000ull, 3'000'000'000ull, 0.49));
    // The true share is 0.5. A sum wrapped to 32 bits would be 1,705,032,704, the share would come
    // out above 1, and this draw would wrongly choose training.
    EXPECT_FALSE(IsTrainingSample(3'000'000'000ull, 3'000'000'000ull, 0.51));
    // The sum is exactly 2^32, which would wrap to 0. The true share lies closer to 1 than the
    // draw does.
    EXPECT_TRUE(IsTrainingSample(4'294'967'295ull, 1, 0.9999999));
}

TEST(SubsetSampling, GeneratorIsSeededAndInRange) {
    // a and b share a seed and must agree draw for draw; c has another seed and must part from
    // them somewhere.
    layer_export::SubsetRandom a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 10000; ++i) {
        const double x = a.Uniform01();
        ASSERT_GE(x, 0.0);
        // The upper bound has to be strict: once only training places are left the share is 1, and
        // a draw of exactly 1 would fail u < 1.
        ASSERT_LT(x, 1.0);
        ASSERT_EQ(x, b.Uniform01());
        // One difference is enough, since two unrelated streams may agree on a single draw.
        differs |= x != c.Uniform01();
    }
    EXPECT_TRUE(differs);
}

TEST(SubsetSampling, CleaningRules) {
    using layer_export::CleanSubsetName;
    using layer_export::CleanTerrastorePath;
    EXPECT_EQ(CleanSubsetName("my set.1"), "my_set_1");
    EXPECT_EQ(CleanSubsetName("test:2"), "test_2");
    // Spaces at the ends are trimmed, not turned into underscores; only characters inside the name
    // are replaced.
    EXPECT_EQ(CleanSubsetName("  a,b!c  "), "a_b_c");
    EXPECT_EQ(CleanTerrastorePath("C:\\data\\sets"), "C:\\data\\sets.trs");
    // Outer spaces and trailing separators go, and an extension that is already known is kept in
    // its own case, with no ".trs" added.
    EXPECT_EQ(CleanTerrastorePath(" C:\\data\\sets.MDB\\ "), "C:\\data\\sets.MDB");
    EXPECT_EQ(CleanTerrastorePath("/tmp/x.TRS//"), "/tmp/x.TRS");
    // The kind is decided by the extension regardless of case: ".mdb" is a single file, ".trs" a
    // folder with data.gpkg inside.
    EXPECT_FALSE(layer_export::IsFolderTerrastore("C:\\data\\sets.MDB"));
    EXPECT_TRUE(layer_export::IsFolderTerrastore("/tmp/x.TRS"));
    EXPECT_EQ(layer_export::TerrastoreDataFile("/tmp/x.trs"), "/tmp/x.trs/data.gpkg");
    EXPECT_EQ(layer_export::TerrastoreDataFile("/tmp/x.mdb"), "/tmp/x.mdb");
}

// Inclusion counts of each feature and each pair over runs of one sampler.
struct Frequencies {
    static constexpr int kN = 50, kK = 20;
    int runs = 0;
    std::vector<double> single = std::vector<double>(kN);
    // A flat kN × kN table in which only cells with a < b are used; the pair 3 and 7 is at 3 × 50
    // + 7 = 157.
    std::vector<double> pair = std::vector<double>(kN * kN);

    // Takes one run as kK distinct feature numbers in any order. A run of the wrong length is
    // reported and not counted.
    void Add(const std::vector<int>& chosen) {
        ASSERT_EQ(chosen.size(), static_cast<std::size_t>(kK));
        ++runs;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            ASSERT_TRUE(chosen[i] >= 0 && chosen[i] < kN);
            single[chosen[i]] += 1;
            for (std::size_t j = i + 1; j < chosen.size(); ++j) {
                // Puts the smaller number first, so that 7 before 3 and 3 before 7 reach the same
                // cell. Samplers such as shuf print their choice in random order.
                const int a = std::min(chosen[i], chosen[j]), b = std::max(chosen[i], chosen[j]);
                pair[a * kN + b] += 1;
            }
        }
    }
    // Sum of squared standardised deviations from the expected frequencies.
    double SingleStatistic() const {
        // The chance of a feature being chosen, 20 / 50 = 0.4. Over 20,000 runs that means 8,000
        // expected with a variance of 4,800, so a count of 8,100 adds 10,000 / 4,800, about 2.08.
        const double p = static_cast<double>(kK) / kN;
        double s = 0;
        for (double c : single) s += (c - runs * p) * (c - runs * p) / (runs * p * (1 - p));
        return s;
    }
    double PairStatistic() const {
        // The chance that two given features are chosen together: 20 × 19 / (50 × 49), about
        // 0.155, or some 3,102 times in 20,000 runs. This catches a sampler that treats single
        // features evenly but favours certain combinations.
        const double p = static_cast<double>(kK) * (kK - 1) / (kN * (kN - 1.0));
        double s = 0;
        for (int a = 0; a < kN; ++a)
            for (int b = a + 1; b < kN; ++b) {
                const double c = pair[a * kN + b];
                s += (c - runs * p) * (c - runs * p) / (runs * p * (1 - p));
            }
        return s;
    }
};

// The chi-square value exceeded with probability 0.001 (Wilson-Hilferty).
double ChiSquare001(double df) {
    // The point of the standard normal distribution exceeded with probability 0.001. With 49
    // degrees of freedom the result is about 85.4.
    const double z = 3.0902323;
    const double t = 1 - 2 / (9 * df) + z * std::sqrt(2 / (9 * df));
    return df * t * t * t;
}

// Homogeneity of two samplers' inclusion counts: chi-square over features.
double Homogeneity(const Frequencies& a, const Frequencies& b) {
    double s = 0;
    // A double, so that the divisions below are not integer divisions. Both samplers need at least
    // one run.
    const double total = a.runs + b.runs;
    for (int i = 0; i < Frequencies::kN; ++i) {
        // The share of runs with this feature over both samplers. It has to lie strictly between 0
        // and 1, or the variance below becomes zero.
        const double pooled = (a.single[i] + b.single[i]) / total;
        const double var = pooled * (1 - pooled);
        const double d = a.single[i] / a.runs - b.single[i] / b.runs;
        // The squared difference over its variance: 8,100 against 7,900 inclusions in 20,000 runs
        // each gives 0.0001 / (0.24 × 0.0001), about 4.17.
        s += d * d / (var * (1.0 / a.runs + 1.0 / b.runs));
    }
    return s;
}

void ExpectUniform(const Frequencies& f, const char* who) {
    const double single = f.SingleStatistic(), pair = f.PairStatistic();
    // 1225 is the number of pairs among 50 features, 50 × 49 / 2; it has to change together with
    // kN.
    const double singleLimit = ChiSquare001(Frequencies::kN - 1), pairLimit = ChiSquare001(1225 - 1);
    // Printed on success as well, so the log shows how far each statistic stays from its limit.
    std::printf("%s: %d runs, inclusion chi-square %.2f (limit %.2f), pair chi-square %.2f (limit %.2f)\n", who,
                f.runs, single, singleLimit, pair, pairLimit);
    EXPECT_LT(single, singleLimit) << who;
    EXPECT_LT(pair, pairLimit) << who;
}

constexpr int kRuns = 20000;

Frequencies OwnFrequencies() {
    Frequencies f;
    // The seeds are fixed, so each call gives the same frequencies and the result does not vary
    // between test runs.
    for (int s = 1; s <= kRuns; ++s) {
        layer_export::SubsetRandom generator(static_cast<std::uint64_t>(s));
        const std::vector<bool> chosen = layer_export::SelectTraining(Frequencies::kK, Frequencies::kN - Frequencies::kK, generator);
        // Turns the flags per feature into the list of chosen numbers that Add expects.
        std::vector<int> picked;
        for (int i = 0; i < Frequencies::kN; ++i)
            if (chosen[i]) picked.push_back(i);
        f.Add(picked);
    }
    return f;
}

using testsupport::CommandOutput;

// A sampler's runs as text: the chosen features, kK numbers a run.
Frequencies FromText(const std::string& text) {
    std::istringstream numbers(text);
    Frequencies f;
    std::vector<int> run;
    for (int v; numbers >> v;) {
        run.push_back(v);
        // Runs are cut by count, not by line, so one number a line from shuf and twenty a line
        // from Python are read alike. An incomplete last run is dropped, which the callers notice
        // from the number of runs.
        if (run.size() == Frequencies::kK) {
            f.Add(run);
            run.clear();
        }
    }
    return f;
}

TEST(SubsetSampling, UniformOverSeeds) {
    const Frequencies own = OwnFrequencies();
    ExpectUniform(own, "divider");
    // The first and the last feature are chosen equally often.
    const double p = 0.4, sd = std::sqrt(2 * kRuns * p * (1 - p));
    // The difference of two counts has a standard deviation of about 98, so the limit is about
    // 322. A normal value goes beyond 3.29 deviations on either side with probability 0.001.
    EXPECT_LT(std::abs(own.single.front() - own.single.back()), 3.29 * sd);
}

TEST(SubsetSampling, AgreesWithShuf) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("subset_shuf_" + std::to_string(::getpid()));
    fs::create_directories(dir / "r");
    {
        // The enclosing block closes the file, so its lines are on disk before shuf reads it.
        std::ofstream in(dir / "in.txt");
        for (int i = 0; i < Frequencies::kN; ++i) in << i << "\n";
    }
    // One seeded random source per run.
    for (int s = 0; s < kRuns; ++s) {
        std::mt19937_64 bytes(static_cast<std::uint64_t>(s) + 1);
        char name[16];
        // Five digits cover runs 00000 to 19999 and fit the buffer with room to spare.
        std::snprintf(name, sizeof name, "%05d", s);
        std::ofstream f(dir / "r" / name, std::ios::binary);
        // 64 values of 8 bytes give shuf 512 random bytes a run. If it ran out it would print too
        // little, and the check on the number of runs would fail.
        for (int i = 0; i < 64; ++i) {
            const std::uint64_t v = bytes();
            f.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    const std::string out = CommandOutput("cd '" + dir.string() + "' && for f in r/*; do shuf -n 20 --random-source=$f in.txt; done");
    // Comes before the assertions, because a failed ASSERT leaves the test at once and would keep
    // 20,000 files on disk.
    fs::remove_all(dir);
    const Frequencies shuf = FromText(out);
    ASSERT_EQ(shuf.runs, kRuns) << "shuf -n gave too little output";
    ExpectUniform(shuf, "shuf -n 20");
    const double h = Homogeneity(OwnFrequencies(), shuf);
    std::printf("divider against shuf: homogeneity chi-square %.2f (limit %.2f)\n", h, ChiSquare001(Frequencies::kN - 1));
    EXPECT_LT(h, ChiSquare001(Frequencies::kN - 1));
}

TEST(SubsetSampling, AgreesWithTrainTestSplit) {
    const char* python = "/usr/bin/python3";
    if (CommandOutput(std::string(python) + " -c 'import sklearn; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "scikit-learn is not installed";
    // The script sits inside shell single quotes, so it must not contain one itself. Each run has
    // its own random_state and prints its 20 chosen numbers on one line.
    const std::string out = CommandOutput(std::string(python) + " -c '\n"
                                "from sklearn.model_selection import train_test_split\n"
                                "for s in range(" + std::to_string(kRuns) + "):\n"
                                "    t, _ = train_test_split(list(range(50)), train_size=20, random_state=s)\n"
                                "    print(*t)\n'");
    const Frequencies split = FromText(out);
    // Without this check, a script that stopped early would be judged on too few runs, or on none
    // at all.
    ASSERT_EQ(split.runs, kRuns);
    ExpectUniform(split, "train_test_split");
    const double h = Homogeneity(OwnFrequencies(), split);
    std::printf("divider against train_test_split: homogeneity chi-square %.2f (limit %.2f)\n", h,
                ChiSquare001(Frequencies::kN - 1));
    EXPECT_LT(h, ChiSquare001(Frequencies::kN - 1));
}

}  // namespace
