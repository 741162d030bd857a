#include "layer_export/dovrane/ExportDialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "layer_export/dovrane/DovraneModule.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"

namespace dovrane {

namespace {

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A whole number as typed (blanks around it allowed); false for anything else.
bool ParseCount(const std::u16string& text, long long& value) {
    const std::string s = Narrow(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    return *end == 0;
}

bool ParseDouble(const std::u16string& text, double& value) {
    const std::string s = Narrow(text);
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return false;
    while (*end == ' ') ++end;
    return *end == 0 && std::isfinite(value);
}

std::u16string Wide(const char* s) {
    std::u16string out;
    for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

}  // namespace

BEGIN_MESSAGE_MAP(ExportToRasterDialog, HelpDialog)
ON_EN_CHANGE(ExportToRasterDialog::kCell, &ExportToRasterDialog::OnCellSizeChanged)
ON_EN_CHANGE(ExportToRasterDialog::kRows, &ExportToRasterDialog::OnCountChanged)
ON_EN_CHANGE(ExportToRasterDialog::kColumns, &ExportToRasterDialog::OnCountChanged)
ON_EN_CHANGE(ExportToRasterDialog::kOutput, &ExportToRasterDialog::OnOutputChanged)
ON_BN_CLICKED(ExportToRasterDialog::kOk, &ExportToRasterDialog::OnOK)
ON_BN_CLICKED(ExportToRasterDialog::kCancel, &ExportToRasterDialog::OnCancel)
ON_MESSAGE(WM_DESTROY, &ExportToRasterDialog::OnDestroyDialog)
END_MESSAGE_MAP()

ExportToRasterDialog::ExportToRasterDialog(CWnd* parent) : HelpDialog(IDD, parent, DovraneOwnModule(), kWholeDialog) {
    const layer_export::StoredGridSizes stored = layer_export::ReadStoredGridSizes();
    columns = stored.columns;
    rows = stored.rows;
    blockX = stored.blockX;
    blockY = stored.blockY;
}

ExportToRasterDialog::~ExportToRasterDialog() {
    if (m_hWnd) DestroyWindow();
    if (ownsUpDown_) fidgel::UnregisterUpDownClass(DovraneOwnModule());
}

void ExportToRasterDialog::RegisterControls() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    if (!ownsUpDown_ && !::GetClassInfoExW(DovraneOwnModule(), u"UpDown", &cls))
        ownsUpDown_ = fidgel::RegisterUpDownClass(DovraneOwnModule()) != FALSE;
}

INT_PTR ExportToRasterDialog::DoModal() {
    RegisterControls();
    return HelpDialog::DoModal();
}

BOOL ExportToRasterDialog::Create(CWnd* parent) {
    RegisterControls();
    return HelpDialog::Create(parent);
}

BOOL ExportToRasterDialog::OnInitDialog() {
    updating_ = true;
    const BOOL result = HelpDialog::OnInitDialog();
    static constexpr UINT kPairs[][2] = {{4542, kRows}, {4541, kColumns}, {4539, kBlockX}, {4540, kBlockY}};
    for (const auto& pair : kPairs) {
        fidgel::UpDownSetup setup{static_cast<int>(pair[1]), 1, 1, layer_export::kMaxGridCount, 10, 10, 0, 0};
        ::SendMessageW(::GetDlgItem(m_hWnd, static_cast<int>(pair[0])), WM_USER, 0, reinterpret_cast<LPARAM>(&setup));
    }
    typedEdits_ = std::make_unique<ControlEditStr>(this, 0);
    rules_ = std::make_unique<layer_export::RasterGridRules>(xmin, ymin, xmax, ymax, rows, columns);
    WriteCell();
    if (!blockAllowed)
        for (UINT id : {kBlockGroup, kBlockX, kBlockY}) ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(id)), FALSE);
    updating_ = false;
    OnCellSizeChanged();
    return result;
}

void ExportToRasterDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, kColumns, columns);
    DDV_MinMaxInt(pDX, columns, 1, layer_export::kMaxGridCount);
    DDX_Text(pDX, kRows, rows);
    DDV_MinMaxInt(pDX, rows, 1, layer_export::kMaxGridCount);
    DDX_Text(pDX, kOutput, outputPath);
    DDV_MaxChars(pDX, outputPath, 260);
    DDX_Text(pDX, kBlockX, blockX);
    DDV_MinMaxInt(pDX, blockX, 1, layer_export::kMaxGridCount);
    DDX_Text(pDX, kBlockY, blockY);
    DDV_MinMaxInt(pDX, blockY, 1, layer_export::kMaxGridCount);
}

void ExportToRasterDialog::OnOK() {
    // A refused value keeps OK disabled; Enter on it must not close either.
    OkRule();
    if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, kOk))) return;
    HelpDialog::OnOK();
}

std::u16string ExportToRasterDialog::Text(UINT id) const {
    char16_t buffer[512] = {};
    const int n = ::GetDlgItemTextW(m_hWnd, static_cast<int>(id), buffer, 512);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void ExportToRasterDialog::OkRule() {
    long long r = 0, c = 0;
    double cell = 0;
    const bool ok = rules_ && refusal_.empty() && ParseCount(Text(kRows), r) && r > 0 &&
                    r <= layer_export::kMaxGridCount && ParseCount(Text(kColumns), c) && c > 0 &&
                    c <= layer_export::kMaxGridCount && ParseDouble(Text(kCell), cell) && cell > 0 &&
                    !Text(kOutput).empty();
    ::EnableWindow(::GetDlgItem(m_hWnd, kOk), ok);
}

void ExportToRasterDialog::WriteCount(UINT id, int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    ::SetDlgItemTextW(m_hWnd, static_cast<int>(id), Wide(buffer).c_str());
}

void ExportToRasterDialog::WriteCell() {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.7g", cellSize);
    ::SetDlgItemTextW(m_hWnd, kCell, Wide(buffer).c_str());
}

void ExportToRasterDialog::OnCellSizeChanged() {
    if (updating_) return;
    double cell = 0;
    refusal_.clear();
    if (!ParseDouble(Text(kCell), cell)) {
        refusal_ = "the cell size must be a number";
    } else if (rules_->SetCellSize(cell, refusal_)) {
        cellSize = cell;
        columns = rules_->Columns();
        rows = rules_->Rows();
        updating_ = true;
        WriteCount(kColumns, columns);
        WriteCount(kRows, rows);
        updating_ = false;
    }
    OkRule();
}

void ExportToRasterDialog::OnCountChanged() {
    if (updating_) return;
    long long r = 0, c = 0;
    refusal_.clear();
    if (!ParseCount(Text(kRows), r) || !ParseCount(Text(kColumns), c)) {
        refusal_ = "the rows and columns must be whole numbers";
        OkRule();
        return;
    }
    const bool rowsChanged = r != rows, columnsChanged = c != columns;
    if (!rowsChanged && !columnsChanged) {
        OkRule();
        return;
    }
    const bool done = columnsChanged ? rules_->SetColumns(c, refusal_) : rules_->SetRows(r, refusal_);
    if (done) {
        cellSize = rules_->CellSize();
        columns = rules_->Columns();
        rows = rules_->Rows();
        updating_ = true;
        WriteCount(columnsChanged ? kRows : kColumns, columnsChanged ? rows : columns);
        WriteCell();
        updating_ = false;
    }
    OkRule();
}

void ExportToRasterDialog::OnOutputChanged() { OkRule(); }

LRESULT ExportToRasterDialog::OnDestroyDialog(WPARAM, LPARAM) {
    typedEdits_.reset();
    return Default();
}

}  // namespace dovrane
