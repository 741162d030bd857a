/*
 * Runs the two-page wizard that picks a feature dataset and says how to split it, then hands the
 * collected values to the divider. The first page counts the features of the chosen dataset when
 * Next is pressed and pushes the count and the listed name into the second page, which needs both
 * before it is activated. The second page turns the slider position into two counts and copies its
 * edit texts into members at Finish. SubsetWizard::Divide works from those members and the first
 * page's choice, so it belongs after a finished run.
 */
#include "layer_export/dovrane/SubsetWizard.h"

#include <utility>

#include "layer_export/ExportRules.h"
#include "layer_export/dovrane/Browse.h"
#include "layer_export/dovrane/DovraneApp.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/host/catalog/CatalogDialog.h"
#include "layer_export/dovrane/ExportDialogs.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/dialogs/sheet.h"
#include "platform/win32/paths.h"

namespace dovrane {

namespace {

std::string Utf8(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

std::u16string Wide(const std::string& s) { return win32::Utf16FromUtf8(s); }

// CB_GETLBTEXTLEN leaves out the terminator that CB_GETLBTEXT writes, so the buffer is one unit
// longer and is trimmed afterwards. CB_ERR is -1 and gives the empty string, as an empty item
// does.
std::u16string ItemText(HWND list, int index) {
    const LRESULT n = ::SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n <= 0) return u"";
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

constexpr UINT kTipText = 4013;

}  // namespace

BEGIN_MESSAGE_MAP(SubsetPage1, CPropertyPage)
ON_CBN_SELCHANGE(SubsetPage1::kList, &SubsetPage1::OnSelectionChanged)
ON_BN_CLICKED(SubsetPage1::kBrowse, &SubsetPage1::OnBrowse)
END_MESSAGE_MAP()

SubsetPage1::SubsetPage1(std::vector<SubsetInput> inputs, int selected, SubsetPage2& next)
    : CPropertyPage(IDD), inputs_(std::move(inputs)), selected_(selected), next_(next) {
    m_psp.hInstance = DovraneResources();
}

BOOL SubsetPage1::OnInitDialog() {
    const BOOL result = CPropertyPage::OnInitDialog();
    browse_.Init(::GetDlgItem(m_hWnd, kBrowse), 0, nullptr);
    ::SetDlgItemTextW(m_hWnd, kTip, DovraneText(kTipText).c_str());
    NarrowSheet();
    return result;
}

void SubsetPage1::NarrowSheet() {
    HWND sheet = ::GetParent(m_hWnd);
    if (!sheet) return;
    // 30 dialog units narrower, but never so narrow that a page is cut off.
    RECT frame{}, client{}, page{};
    ::GetWindowRect(sheet, &frame);
    ::GetClientRect(sheet, &client);
    ::GetWindowRect(m_hWnd, &page);
    POINT pageAt{page.left, page.top};
    ::ScreenToClient(sheet, &pageAt);
    // Room is what remains to the right of the page once its left margin is mirrored. With a
    // client width of 500 and a page at x 10 that is 450 wide, room is 500 - 20 - 450 = 30, so a
    // wish for 45 is cut to 30.
    const int room = client.right - 2 * pageAt.x - (page.right - page.left);
    int by = layer_export::SheetNarrowing(static_cast<unsigned>(::GetDialogBaseUnits()));
    if (by > room) by = room > 0 ? room : 0;
    if (by == 0) return;
    ::MoveWindow(sheet, frame.left, frame.top, frame.right - frame.left - by, frame.bottom - frame.top, TRUE);
    ::GetClientRect(sheet, &client);
    // The buttons move left by the same amount and so keep their distance from the right edge.
    // Children at most 2 pixels high are taken as separator lines and stretched to equal margins
    // in the new client width, which is why the client rectangle was read again after the move.
    for (HWND child = ::GetWindow(sheet, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(child);
        RECT r{};
        ::GetWindowRect(child, &r);
        POINT at{r.left, r.top};
        ::ScreenToClient(sheet, &at);
        const int w = r.right - r.left, h = r.bottom - r.top;
        if (id == ID_WIZBACK || id == ID_WIZNEXT || id == ID_WIZFINISH || id == IDCANCEL || id == IDHELP)
            ::MoveWindow(child, at.x - by, at.y, w, h, TRUE);
        else if (h <= 2)
            ::MoveWindow(child, at.x, at.y, client.right - 2 * at.x, h, TRUE);
    }
}

BOOL SubsetPage1::OnSetActive() {
    if (!filled_) {
        filled_ = true;
        if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(0);
        HWND list = ::GetDlgItem(m_hWnd, kList);
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            // Item data holds the index into inputs_, because the position CB_ADDSTRING returns
            // need not equal i when the list sorts.
            const LRESULT at = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(inputs_[i].name.c_str()));
            ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        }
        // selected_ is an index into inputs_, so it is looked up through the item data. Without a
        // match the first entry is taken; an empty list keeps -1, which clears the selection.
        int select = -1;
        const int count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == selected_) select = i;
        if (select < 0 && count > 0) select = 0;
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(select), 0);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the handler is called by hand.
    OnSelectionChanged();
    return CPropertyPage::OnSetActive();
}

void SubsetPage1::OnSelectionChanged() {
    // Zero means not counted yet, which makes OnWizardNext count the new choice.
    featureCount = 0;
    HWND list = ::GetDlgItem(m_hWnd, kList);
    const int at = static_cast<int>(::SendMessageW(list, CB_GETCURSEL, 0, 0));
    CPropertySheet* sheet = GetSheet();
    if (at < 0) {
        chosen_ = -1;
        if (sheet) sheet->SetWizardButtons(0);
        return;
    }
    chosen_ = static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    next_.inputText = ItemText(list, at);
    if (sheet) sheet->SetWizardButtons(PSWIZB_NEXT);
}

// The catalog's "Select Dataset": the chosen dataset joins the list,
// selected.
void SubsetPage1::OnBrowse() {
    CPropertySheet* sheet = GetSheet();
    std::u16string location, name;
    if (!BrowseCatalog(sheet ? sheet->m_hWnd : m_hWnd, 4012, 4005, {hostcatalog::CLSID_DatasetFilter}, false,
                       BrowseMode::Open, location, name))
        return;
    browse_.RefreshTT();
    std::u16string shown = name;
    // Only the last extension goes: roads.v2.shp is listed as roads.v2. A name whose only dot
    // comes first, such as .shp, stays whole instead of becoming empty.
    if (const std::size_t dot = shown.rfind(u'.'); dot != std::u16string::npos && dot > 0) shown.resize(dot);
    // Growing inputs_ can move its elements, so a pointer from ChosenInput must not be held across
    // this call.
    inputs_.push_back({shown, win32::HostPath(JoinLocation(location, name))});
    HWND list = ::GetDlgItem(m_hWnd, kList);
    const LRESULT at = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(inputs_.size() - 1));
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    OnSelectionChanged();
}

const SubsetInput* SubsetPage1::ChosenInput() const {
    return chosen_ >= 0 && static_cast<std::size_t>(chosen_) < inputs_.size() ? &inputs_[chosen_] : nullptr;
}

// Returning -1 keeps the wizard on this page. A positive count is kept until OnSelectionChanged
// clears it; a failed or empty count is stored as 0 and tried again at the next press.
LRESULT SubsetPage1::OnWizardNext() {
    const SubsetInput* input = ChosenInput();
    if (!input) return -1;
    if (featureCount == 0) {
        countError_.clear();
        featureCount = layer_export::CountFeatures(input->path, countError_);
        if (featureCount < 0) featureCount = 0;
    }
    if (featureCount == 0) return -1;
    next_.total = static_cast<std::uint64_t>(featureCount);
    return CPropertyPage::OnWizardNext();
}

BEGIN_MESSAGE_MAP(SubsetPage2, CPropertyPage)
ON_EN_CHANGE(SubsetPage2::kOutput, &SubsetPage2::OnTextChanged)
ON_EN_CHANGE(SubsetPage2::kTrainingName, &SubsetPage2::OnTextChanged)
ON_EN_CHANGE(SubsetPage2::kTestName, &SubsetPage2::OnTextChanged)
ON_MESSAGE(WM_HSCROLL, &SubsetPage2::OnScroll)
ON_BN_CLICKED(SubsetPage2::kBrowse, &SubsetPage2::OnBrowse)
END_MESSAGE_MAP()

SubsetPage2::SubsetPage2() : CPropertyPage(IDD) { m_psp.hInstance = DovraneResources(); }

void SubsetPage2::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, kOutput, outputPath);
    DDX_Text(pDX, kTrainingName, trainingName);
    DDX_Text(pDX, kTestName, testName);
}

BOOL SubsetPage2::OnInitDialog() {
    const BOOL result = CPropertyPage::OnInitDialog();
    browse_.Init(::GetDlgItem(m_hWnd, kBrowse), 0, nullptr);
    return result;
}

BOOL SubsetPage2::OnSetActive() {
    layer_export::SubsetPageValues values{Utf8(trainingName), Utf8(testName), Utf8(outputPath)};
    layer_export::ActivateSubsetPage(Utf8(inputText), win32::HostPath(layer_export::GetDefaultFolder()), values);
    trainingName = Wide(values.trainingName);
    testName = Wide(values.testName);
    outputPath = Wide(values.outputPath);
    UpdateData(FALSE);
    // Range and start position are set once, so a slider the user moved keeps its place when this
    // page is reached again.
    if (!sliderReady_) {
        sliderReady_ = true;
        HWND slider = ::GetDlgItem(m_hWnd, kSlider);
        ::SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        ::SendMessageW(slider, TBM_SETPAGESIZE, 0, 10);
        ::SendMessageW(slider, TBM_SETPOS, TRUE, 50);
    }
    // Page 1 may have written another total since the last visit, so the counts are worked out
    // again even if the slider did not move.
    CountsRule();
    const BOOL result = CPropertyPage::OnSetActive();
    ButtonRules();
    return result;
}

BOOL SubsetPage2::OnKillActive() {
    // ButtonRules may have left other buttons on the sheet; its choice must not outlast this page.
    if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CPropertyPage::OnKillActive();
}

BOOL SubsetPage2::OnWizardFinish() {
    // Copies the edit texts into the members that Divide reads later. A failed exchange returns
    // FALSE and the wizard stays open.
    if (!UpdateData(TRUE)) return FALSE;
    return CPropertyPage::OnWizardFinish();
}

void SubsetPage2::CountsRule() {
    const LRESULT p = ::SendMessageW(::GetDlgItem(m_hWnd, kSlider), TBM_GETPOS, 0, 0);
    const unsigned percent = p < 0 ? 0u : p > 100 ? 100u : static_cast<unsigned>(p);
    const layer_export::SubsetCounts counts = layer_export::CountsFor(total, percent);
    trainingCount = counts.training;
    testCount = counts.test;
    ::SetDlgItemTextW(m_hWnd, kTrainingLabel, Wide(layer_export::TrainingLabel(percent, trainingCount)).c_str());
    ::SetDlgItemTextW(m_hWnd, kTestLabel, Wide(layer_export::TestLabel(percent, testCount)).c_str());
}

std::u16string SubsetPage2::Text(UINT id) const {
    char16_t buffer[1024] = {};
    // Text beyond 1023 units is cut off here. Only ButtonRules uses this result; the divider's
    // values come through DoDataExchange.
    const int n = ::GetDlgItemTextW(m_hWnd, static_cast<int>(id), buffer, 1024);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void SubsetPage2::ButtonRules() {
    CPropertySheet* sheet = GetSheet();
    if (!sheet) return;
    // The controls are read directly because the members do not follow each keystroke.
    layer_export::SubsetPageValues values{Utf8(Text(kTrainingName)), Utf8(Text(kTestName)), Utf8(Text(kOutput))};
    sheet->SetWizardButtons(layer_export::SubsetPageButtons(values));
}

void SubsetPage2::OnTextChanged() { ButtonRules(); }

// The catalog's "Select Database": the Terrastore at the chosen location
// under the typed name.
void SubsetPage2::OnBrowse() {
    std::u16string location, name;
    if (!BrowseCatalog(m_hWnd, 4015, 0, {hostcatalog::CLSID_DatabaseFilter}, false, BrowseMode::Save, location, name))
        return;
    browse_.RefreshTT();
    // Setting the control's text raises EN_CHANGE, so OnTextChanged updates the buttons without a
    // call here.
    outputPath = JoinLocation(location, name);
    ::SetDlgItemTextW(m_hWnd, kOutput, outputPath.c_str());
}

LRESULT SubsetPage2::OnScroll(WPARAM, LPARAM) {
    // The position is asked of the slider itself, since WPARAM carries it only for the thumb
    // codes.
    CountsRule();
    return 0;
}

// page1 is declared before page2 and so receives a reference to a page that is not constructed
// yet. Its constructor may bind that reference but must not use it.
SubsetWizard::SubsetWizard(std::vector<SubsetInput> inputs, int selected, CWnd* owner)
    : CHelpPropertySheet(u"Create Subsets", owner), page1(std::move(inputs), selected, page2) {
    m_psh.hInstance = DovraneResources();
    AddPage(&page1);
    AddPage(&page2);
    SetWizardMode();
    SetHelpFile(u"vosk_csVarigramUI.hlp");
}

INT_PTR SubsetWizard::DoModal() {
    // The library's module state stays current until this returns, so it covers the whole modal
    // loop.
    AFX_MANAGE_STATE(DovraneModuleState());
    return CHelpPropertySheet::DoModal();
}

BOOL SubsetWizard::Create(CWnd* owner) {
    AFX_MANAGE_STATE(DovraneModuleState());
    return CPropertySheet::Create(owner);
}

layer_export::DivideOutcome SubsetWizard::Divide(std::uint64_t seed) {
    layer_export::DivideOutcome outcome;
    const SubsetInput* input = page1.ChosenInput();
    if (!input) {
        outcome.message = "no input was chosen";
        return outcome;
    }
    layer_export::DivideRequest request;
    request.input = input->path;
    request.terrastore = layer_export::CleanTerrastorePath(win32::HostPath(page2.outputPath));
    request.trainingName = layer_export::CleanSubsetName(Utf8(page2.trainingName));
    request.testName = layer_export::CleanSubsetName(Utf8(page2.testName));
    request.trainingCount = page2.trainingCount;
    request.testCount = page2.testCount;
    request.seed = seed;
    layer_export::DivideHooks hooks;
    // The hook captures this, so the wizard must live until the division returns. Any answer but
    // Yes counts as a refusal.
    hooks.confirmOverwrite = [this](const std::string& question) {
        return RtlMessageBox(m_hWnd, Wide(question).c_str(), u"Create Subsets", MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    return layer_export::DivideIntoSubsets(request, hooks);
}

}  // namespace dovrane
