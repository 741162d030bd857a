// The wizard pages' headless rules: the second page's defaults for an
// input, its buttons, and the sheet's narrowing.
#include <gtest/gtest.h>

#include "layer_export/SubsetDivider.h"
#include "layer_export/SubsetPages.h"

namespace {

using layer_export::SubsetPageValues;

TEST(LayerExportWizard, SecondPageDefaults) {
    struct Case {
        const char* input;
        SubsetPageValues before;
        const char* folder;
        SubsetPageValues after;
    };
    const Case cases[] = {
        {"my points", {}, "C:\\work\\", {"my_points_training", "my_points_test", "C:\\work\\my_points_sets.trs"}},
        // Names already holding the input name and a Terrastore path stay.
        {"wells", {"wells_a", "old_wells", "D:\\x.mdb"}, "C:\\work\\", {"wells_a", "old_wells", "D:\\x.mdb"}},
        // A default folder that is itself a Terrastore is taken as it is.
        {"wells", {"t", "s", "D:\\x"}, "C:\\sets.trs\\", {"wells_training", "wells_test", "C:\\sets.trs\\"}},
    };
    for (const Case& c : cases) {
        SubsetPageValues v = c.before;
        layer_export::ActivateSubsetPage(c.input, c.folder, v);
        EXPECT_EQ(v.trainingName, c.after.trainingName) << c.input;
        EXPECT_EQ(v.testName, c.after.testName) << c.input;
        EXPECT_EQ(v.outputPath, c.after.outputPath) << c.input;
    }
}

TEST(LayerExportWizard, ButtonsAndLabels) {
    using layer_export::kBack;
    using layer_export::kFinish;
    EXPECT_EQ(layer_export::SubsetPageButtons({"a", "b", "x.trs"}), kBack | kFinish);
    EXPECT_EQ(layer_export::SubsetPageButtons({"", "b", "x.trs"}), kBack);
    EXPECT_EQ(layer_export::SubsetPageButtons({"a", "", "x.trs"}), kBack);
    EXPECT_EQ(layer_export::SubsetPageButtons({"a", "b", ""}), kBack);
    // 33 % of 10: the labels' counts are those the division places.
    const auto counts = layer_export::CountsFor(10, 33);
    EXPECT_EQ(layer_export::TrainingLabel(33, counts.training), "33% / 3");
    EXPECT_EQ(layer_export::TestLabel(33, counts.test), "(67% / 7)");
}

TEST(LayerExportWizard, SheetNarrowerBy30DialogUnits) {
    // Base units 8 x 16 (low word 8): 30 × 8 ÷ 4 = 60 pixels; 6 gives 45.
    EXPECT_EQ(layer_export::SheetNarrowing(0x00100008u), 60);
    EXPECT_EQ(layer_export::SheetNarrowing(0x000D0006u), 45);
    EXPECT_EQ(layer_export::SheetNarrowing(7), 52);  // 210 ÷ 4, rounded down
}

}  // namespace
