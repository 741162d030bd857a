// Turn weights from the "TurnWeights" section of a settings file.
#include <gtest/gtest.h>

#include "engine/network/weights/levels/TurnWeights.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

std::vector<float> Weights(const CTurnWeights& w) {
    std::vector<float> out;
    for (int k = 0; k < CTurnWeights::kKinds; ++k) out.push_back(w.GetWeight(k));
    return out;
}

TEST(TurnWeights, DefaultsAndKindsOutsideTheTable) {
    CTurnWeights w;
    EXPECT_EQ(Weights(w), (std::vector<float>{0, 10, 5, 15, 0}));
    EXPECT_EQ(w.GetWeight(5), 0.0f);
    EXPECT_EQ(w.GetWeight(-1), 0.0f);
}

TEST(TurnWeights, SettingsReplaceThePresentKeys) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        std::vector<float> want;
    } cases[] = {
        {"none.rni", "[General]\nLeftTurn=3\n", {0, 10, 5, 15, 0}},
        {"comma.rni", "[TurnWeights]\nLeftTurn=7,5\n", {0, 7.5f, 5, 15, 0}},
        {"all.rni", "[TurnWeights]\nUTurn=abc\nRightTurn=2.25\nLeftTurn=1\n", {0, 1, 2.25f, 0, 0}},
    };
    for (const Case& c : cases) {
        dir.Write(c.name, c.text);
        CTurnWeights w;
        w.ReadSettings(dir.Win(c.name).c_str());
        EXPECT_EQ(Weights(w), c.want) << c.name;
    }
    CTurnWeights missing;
    missing.ReadSettings(dir.Win("absent.rni").c_str());
    EXPECT_EQ(Weights(missing), (std::vector<float>{0, 10, 5, 15, 0}));
}

}  // namespace
