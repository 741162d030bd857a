// The headless rules of the Create Subsets wizard's pages: the defaults of
// the second page, its wizard buttons, and how much narrower the sheet is.
#pragma once

#include <string>

namespace layer_export {

struct SubsetPageValues {
    std::string trainingName = "training";
    std::string testName = "test";
    std::string outputPath;
};

// On activation of the second page, for the input's list text: each ' '
// becomes '_'; a name that does not hold the input name becomes input +
// "_training" / "_test"; an output path holding neither ".mdb" nor ".trs"
// becomes `defaultFolder`, followed by input + "_sets.trs" unless that holds
// one of them.
void ActivateSubsetPage(const std::string& inputText, const std::string& defaultFolder, SubsetPageValues& values);

enum WizardButtons : unsigned { kBack = 1, kNext = 2, kFinish = 4 };

// Back alone without an output path or with an empty name; else Back and
// Finish.
unsigned SubsetPageButtons(const SubsetPageValues& values);

// The sheet's narrowing in pixels: 30 horizontal dialog units for the low
// word of the dialog base units.
int SheetNarrowing(unsigned dialogBaseUnits);

}  // namespace layer_export
