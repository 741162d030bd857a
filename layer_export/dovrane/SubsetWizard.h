// The Create Subsets wizard: page 1 (4002) chooses the input among the
// datasets the caller lists, page 2 (4003) sets the training percentage,
// the output Terrastore and the two subset names; after Finish the
// divider writes both subsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layer_export/SubsetDivider.h"
#include "layer_export/SubsetPages.h"
#include "platform/fidgel/openbtn.h"
#include "platform/mfcui/sheet.h"
#include "platform/pannery/pannery.h"

namespace dovrane {

// A dataset the wizard may divide: the name it is listed under and the
// feature dataset OGR reads.
struct SubsetInput {
    std::u16string name;
    std::string path;
};

class SubsetPage2;

class SubsetPage1 : public CPropertyPage {
public:
    enum : UINT { IDD = 4002, kTip = 4529, kList = 4506, kBrowse = 4503 };
    SubsetPage1(std::vector<SubsetInput> inputs, int selected, SubsetPage2& next);

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;

    // The chosen entry, or -1.
    int Chosen() const { return chosen_; }
    const SubsetInput* ChosenInput() const;
    std::int64_t featureCount = 0;
    // Why the last count failed; empty when it did not.
    const std::string& CountError() const { return countError_; }
    // The browse button (4503), once the page is open.
    const OpenBtn& BrowseButton() const { return browse_; }

protected:
    void OnSelectionChanged();
    void OnBrowse();
    // The sheet 30 dialog units narrower, as far as the page still fits.
    void NarrowSheet();

    DECLARE_MESSAGE_MAP()

private:
    std::vector<SubsetInput> inputs_;
    int selected_;
    int chosen_ = -1;
    bool filled_ = false;
    std::string countError_;
    SubsetPage2& next_;
    OpenBtn browse_;
};

class SubsetPage2 : public CPropertyPage {
public:
    enum : UINT {
        IDD = 4003, kTrainingLabel = 4531, kTestLabel = 4532, kSlider = 4522,
        kOutput = 4514, kTrainingName = 4517, kTestName = 4516, kBrowse = 4505,
    };
    SubsetPage2();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;

    std::uint64_t total = 0, trainingCount = 0, testCount = 0;
    std::u16string trainingName = u"training", testName = u"test", outputPath;
    // The list text of page 1, set before this page is shown.
    std::u16string inputText;
    // The browse button (4505), once the page is open.
    const OpenBtn& BrowseButton() const { return browse_; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnTextChanged();
    void OnBrowse();
    LRESULT OnScroll(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    void CountsRule();
    void ButtonRules();
    std::u16string Text(UINT id) const;
    bool sliderReady_ = false;
    OpenBtn browse_;
};

// The wizard on the library's resources; Run shows it and, after Finish,
// divides the chosen input. The wizard's own help file is the library's.
class SubsetWizard : public CHelpPropertySheet {
public:
    SubsetWizard(std::vector<SubsetInput> inputs, int selected, CWnd* owner = nullptr);

    // ID_WIZFINISH, IDCANCEL or -1, as the sheet's DoModal.
    INT_PTR DoModal() override;
    BOOL Create(CWnd* owner = nullptr);

    // The divider's run over the pages' values (after Finish). An existing
    // output is overwritten only when the user says yes.
    layer_export::DivideOutcome Divide(std::uint64_t seed);

    SubsetPage1 page1;
    SubsetPage2 page2;
};

}  // namespace dovrane
