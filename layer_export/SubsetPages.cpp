/*
 * Fills in the subset page's names and output path from the input's name; the values structure
 * carries the state from one call to the next, and no window is touched.
 */
#include "layer_export/SubsetPages.h"

namespace layer_export {

namespace {

bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

void ActivateSubsetPage(const std::string& inputText, const std::string& defaultFolder, SubsetPageValues& values) {
    std::string input = inputText;
    for (char& c : input) {
        if (c == ' ') c = '_';
    }
    // The search uses the input with its blanks already replaced, so a name built from an earlier
    // activation is recognised and kept.
    if (!Holds(values.trainingName, input.c_str())) values.trainingName = input + "_training";
    if (!Holds(values.testName, input.c_str())) values.testName = input + "_test";
    if (!Holds(values.outputPath, ".mdb") && !Holds(values.outputPath, ".trs")) {
        values.outputPath = defaultFolder;
        if (!Holds(values.outputPath, ".mdb") && !Holds(values.outputPath, ".trs"))
            values.outputPath += input + "_sets.trs";
    }
}

unsigned SubsetPageButtons(const SubsetPageValues& values) {
    if (values.outputPath.empty() || values.trainingName.empty() || values.testName.empty()) return kBack;
    return kBack | kFinish;
}

// Multiplying before dividing keeps the fraction: a base of 6 gives 180 / 4 = 45, not 7 * 6 = 42.
int SheetNarrowing(unsigned dialogBaseUnits) { return static_cast<int>(30 * (dialogBaseUnits & 0xFFFFu) / 4); }

}  // namespace layer_export
