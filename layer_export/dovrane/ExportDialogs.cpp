/*
 * Runs the raster and vector export dialogs and checks the output paths typed or browsed in them.
 * In the raster dialog, an edit of the cell size or of a count goes through the shared grid rules,
 * which give the matching other values; the handlers write these back under the updating_ flag,
 * and OkRule then decides whether OK is enabled. In the vector dialog, OnBrowse and OnOK turn a
 * path into an OutputName with OutputNameFromFullPath and then ask CheckExistingOutput about
 * replacing. The dialogs' members hold the accepted values for the caller after closing.
 */
#include "layer_export/dovrane/ExportDialogs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "layer_export/SubsetDivider.h"
#include "layer_export/dovrane/Browse.h"
#include "layer_export/dovrane/DovraneApp.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "platform/host/catalog/CatalogDialog.h"
#include "platform/host/gdal_on_demand.h"
#include "platform/tallis/tallis.h"
#include "platform/mfcui/exchange.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace dovrane {

namespace {

// Works on UTF-16 units, so a character outside the basic plane becomes two '?'. In the number
// parsers such a character makes the text fail.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A whole number as typed (blanks around it allowed); false for anything else.
bool ParseCount(const std::u16string& text, long long& value) {
    // "12 " gives 12, while an empty text, "12.5" and a number too large for long long are
    // refused. The value is written even when the answer is false.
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
    // strtod also reads "inf" and "nan", which are no usable size, so the result must be finite.
    return *end == 0 && std::isfinite(value);
}

std::u16string Wide(const char* s) {
    std::u16string out;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
    // unit.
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
ON_BN_CLICKED(ExportToRasterDialog::kBrowse, &ExportToRasterDialog::OnBrowse)
ON_MESSAGE(WM_DESTROY, &ExportToRasterDialog::OnDestroyDialog)
END_MESSAGE_MAP()

ExportToRasterDialog::ExportToRasterDialog(CWnd* parent) : HelpDialog(IDD, parent, DovraneResources(), kWholeDialog) {
    const layer_export::StoredGridSizes stored = layer_export::ReadStoredGridSizes();
    columns = stored.columns;
    rows = stored.rows;
    blockX = stored.blockX;
    blockY = stored.blockY;
}

ExportToRasterDialog::~ExportToRasterDialog() {
    // The window goes first: a class cannot be unregistered while a window of it exists, and
    // WM_DESTROY must still find this dialog's own handler and members.
    if (m_hWnd) DestroyWindow();
    if (upDownModule_) fidgel::UnregisterUpDownClass(upDownModule_);
}

void ExportToRasterDialog::RegisterControls() {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    const HINSTANCE module = DovraneResources();
    // The class is registered only when the module does not have it yet. upDownModule_ records
    // that this dialog did so, and the destructor then removes only its own registration.
    if (!upDownModule_ && !::GetClassInfoExW(module, u"UpDown", &cls) && fidgel::RegisterUpDownClass(module))
        upDownModule_ = module;
}

INT_PTR ExportToRasterDialog::DoModal() {
    // The class must exist before the dialog's controls are created, so both DoModal and Create
    // register it first.
    RegisterControls();
    return HelpDialog::DoModal();
}

BOOL ExportToRasterDialog::Create(CWnd* parent) {
    RegisterControls();
    return HelpDialog::Create(parent);
}

BOOL ExportToRasterDialog::OnInitDialog() {
    // The base call fills the edits, which raises EN_CHANGE while rules_ is still null; the flag
    // makes the handlers return at once.
    updating_ = true;
    const BOOL result = HelpDialog::OnInitDialog();
    browse_.Init(::GetDlgItem(m_hWnd, kBrowse), 0, nullptr);
    static constexpr UINT kPairs[][2] = {{4542, kRows}, {4541, kColumns}, {4539, kBlockX}, {4540, kBlockY}};
    for (const auto& pair : kPairs) {
        // The setup lives only for this turn of the loop, which is enough because SendMessageW
        // returns after the control has handled it.
        fidgel::UpDownSetup setup{static_cast<int>(pair[1]), 1, 1, layer_export::kMaxGridCount, 10, 10, 0, 0};
        ::SendMessageW(::GetDlgItem(m_hWnd, static_cast<int>(pair[0])), WM_USER, 0, reinterpret_cast<LPARAM>(&setup));
    }
    typedEdits_ = std::make_unique<ControlEditStr>(this, 0);
    rules_ = std::make_unique<layer_export::RasterGridRules>(xmin, ymin, xmax, ymax, rows, columns);
    WriteCell();
    if (!blockAllowed)
        for (UINT id : {kBlockGroup, kBlockX, kBlockY}) ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(id)), FALSE);
    updating_ = false;
    // With the flag cleared, the cell size shown is taken as if typed: rows and columns are
    // brought into line with it and OK gets its first state.
    OnCellSizeChanged();
    return result;
}

void ExportToRasterDialog::DoDataExchange(CDataExchange* pDX) {
    // Each range check follows its own field's exchange, because a failed DDV check returns the
    // focus to the control exchanged last.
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

// The numbers are read from the controls, not the members, so text that was refused or is half
// typed disables OK. The block sizes are not looked at here; DoDataExchange checks their range.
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
    // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes are enough.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    ::SetDlgItemTextW(m_hWnd, static_cast<int>(id), Wide(buffer).c_str());
}

void ExportToRasterDialog::WriteCell() {
    std::u16string text;
    tallis::dtoa(text, cellSize, 5, 7);
    ::SetDlgItemTextW(m_hWnd, kCell, text.c_str());
}

// The cell size leads here and the rules derive both counts from it. When the rules refuse it,
// cellSize, columns and rows keep their last accepted values and the refusal text holds OK
// disabled.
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
        // Writing the counts raises EN_CHANGE, and without the flag OnCountChanged would answer by
        // rewriting the cell size the user is typing.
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
    // Typing a blank after "10" changes the text but not the count, so the grid is left alone and
    // the cell size is not recalculated.
    if (!rowsChanged && !columnsChanged) {
        OkRule();
        return;
    }
    // One count leads at a time, and the columns win if both differ from the stored values, which
    // can happen after a refused edit.
    const bool done = columnsChanged ? rules_->SetColumns(c, refusal_) : rules_->SetRows(r, refusal_);
    if (done) {
        cellSize = rules_->CellSize();
        columns = rules_->Columns();
        rows = rules_->Rows();
        updating_ = true;
        // Only the other count is written; rewriting the field being edited would disturb the
        // user's caret and text.
        WriteCount(columnsChanged ? kRows : kColumns, columnsChanged ? rows : columns);
        WriteCell();
        updating_ = false;
    }
    OkRule();
}

void ExportToRasterDialog::OnOutputChanged() { OkRule(); }

LRESULT ExportToRasterDialog::OnDestroyDialog(WPARAM, LPARAM) {
    // The dialog gets WM_DESTROY before its child windows are destroyed, so the edit helper is
    // released while the edits still exist.
    typedEdits_.reset();
    return Default();
}

namespace {

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

// Judged by spelling alone, without looking at the disk. A name is needed before the extension:
// "a.trs" passes, ".trs" does not.
bool IsTerrastore(const std::u16string& path) {
    std::u16string l = Lower(path);
    while (!l.empty() && (l.back() == u'/' || l.back() == u'\\')) l.pop_back();
    return l.size() > 4 && (l.ends_with(u".trs") || l.ends_with(u".mdb"));
}

// The folder part and the last component of a native or Windows path.
void Split(std::u16string path, std::u16string& parent, std::u16string& last) {
    while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
    // The parent keeps its separator, so "/roads" gives "/" and "roads", and "/data/a.trs/roads"
    // gives "/data/a.trs/" and "roads". Without a separator the parent is empty.
    const std::size_t at = path.find_last_of(u"/\\");
    parent = at == std::u16string::npos ? u"" : path.substr(0, at + 1);
    last = at == std::u16string::npos ? path : path.substr(at + 1);
}

std::u16string StoredDefaultName() {
    HKEY key = nullptr;
    std::u16string name = u"zv_vector";
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Geostat\\Export2Vector", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return name;
    char16_t buffer[261] = {};
    // One character is held back from the size, so the buffer stays terminated whatever is stored.
    DWORD type = 0, size = sizeof buffer - sizeof(char16_t);
    if (::RegQueryValueExW(key, u"Default_TerrastoreName", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(char16_t)) {
        // The size is in bytes and may or may not include a terminator, so trailing nulls are cut
        // off.
        std::u16string stored(buffer, size / sizeof(char16_t));
        while (!stored.empty() && stored.back() == 0) stored.pop_back();
        // The name is later appended to a folder, so one holding a separator is passed over and
        // the built-in default stays.
        if (!stored.empty() && stored.find_first_of(u"/\\") == std::u16string::npos) name = stored;
    }
    ::RegCloseKey(key);
    return name;
}

}  // namespace

std::u16string ExtensionForOutput(const std::u16string& fullPath) {
    std::u16string parent, last;
    Split(fullPath, parent, last);
    // A dataset inside a Terrastore has no extension: "/data/a.trs/roads" gets none, "/data/roads"
    // gets ".shp".
    return IsTerrastore(parent) ? u"" : u".shp";
}

bool OutputNameFromFullPath(const std::u16string& fullPath, OutputName& name) {
    // A path ending in a separator names a folder, not an output.
    if (fullPath.empty() || fullPath.back() == u'/' || fullPath.back() == u'\\') return false;
    std::u16string parent, last;
    Split(fullPath, parent, last);
    if (last.empty() || parent.empty()) return false;
    const std::string folder = win32::HostPath(parent);
    std::error_code ec;
    name = {};
    if (IsTerrastore(parent)) {
        std::string store = folder;
        while (store.size() > 1 && store.back() == '/') store.pop_back();
        // The store must already exist; nothing is created here. Its data file is tested, not just
        // the folder, as the path's spelling alone proves nothing.
        if (!std::filesystem::exists(layer_export::TerrastoreDataFile(store), ec)) return false;
        name.path = store + "/" + Narrow(last);
        name.name = last;
        name.featureClass = true;
        return true;
    }
    if (!std::filesystem::is_directory(folder, ec)) return false;
    std::u16string stem = last;
    // The extension is cut in any case and added back in lower case: "Roads.SHP" gives the name
    // "Roads" and a path ending in "Roads.shp". A bare ".shp" leaves nothing and is refused.
    if (Lower(stem).ends_with(u".shp")) stem.resize(stem.size() - 4);
    if (stem.empty()) return false;
    name.name = stem;
    name.path = (std::filesystem::path(folder) / (win32::HostPath(stem) + ".shp")).string();
    return true;
}

// The catalog's "Save As" for a raster: the output becomes the chosen
// location and the typed name.
void ExportToRasterDialog::OnBrowse() {
    // Setting the output text raises EN_CHANGE, so OnOutputChanged reruns the OK rule without a
    // call from here.
    std::u16string location, name;
    if (!BrowseCatalog(m_hWnd, 4018, 0, {hostcatalog::CLSID_RasterFilter}, false, BrowseMode::Save, location, name))
        return;
    browse_.RefreshTT();
    ::SetDlgItemTextW(m_hWnd, kOutput, JoinLocation(location, name).c_str());
}

// Answers 0 to go on and 1 to keep what exists. Nothing is deleted here, even after a Yes.
int CheckExistingOutput(HWND owner, const OutputName& name) {
    bool exists = false;
    std::error_code ec;
    if (name.featureClass) {
        // OutputNameFromFullPath joined store and name with '/', so cutting at the last one gives
        // the store back.
        const std::string store = name.path.substr(0, name.path.rfind('/'));
        GDALAllRegister();
        if (GDALDatasetH ds = GDALOpenEx(layer_export::TerrastoreDataFile(store).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                         nullptr, nullptr, nullptr)) {
            exists = GDALDatasetGetLayerByName(ds, Narrow(name.name).c_str()) != nullptr;
            GDALClose(ds);
        }
    } else {
        exists = std::filesystem::exists(name.path, ec);
    }
    if (!exists) return 0;
    const std::u16string question = name.name + u" already exists.\nDo you want to replace it?";
    return RtlMessageBox(owner, question.c_str(), u"Export to Vector", MB_YESNO | MB_ICONQUESTION) == IDYES ? 0 : 1;
}

BEGIN_MESSAGE_MAP(ExportToVectorDialog, HelpDialog)
ON_BN_CLICKED(ExportToVectorDialog::kOk, &ExportToVectorDialog::OnOK)
ON_BN_CLICKED(ExportToVectorDialog::kCancel, &ExportToVectorDialog::OnCancel)
ON_BN_CLICKED(ExportToVectorDialog::kBrowse, &ExportToVectorDialog::OnBrowse)
END_MESSAGE_MAP()

ExportToVectorDialog::ExportToVectorDialog(std::vector<ExportItem> items, std::u16string location, CWnd* parent)
    : HelpDialog(IDD, parent, DovraneResources(), kWholeDialog), defaultName(StoredDefaultName()),
      items_(std::move(items)), location_(std::move(location)) {}

BOOL ExportToVectorDialog::OnInitDialog() {
    browse_.Init(::GetDlgItem(m_hWnd, kBrowse), 0, nullptr);
    if (!location_.empty()) browse_.RefreshTT(location_);
    // The path is made before the base call, whose data exchange puts it into the edit.
    outputPath = browse_.GetTT() + defaultName;
    outputPath += ExtensionForOutput(outputPath);
    const BOOL result = HelpDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, kList);
    ::EnableWindow(::GetDlgItem(m_hWnd, kOk), FALSE);
    // Items that cannot be exported are left out, so list positions and item indexes drift apart.
    // The index travels as item data, which OnOK reads back, and OK is enabled only once an item
    // has been added.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].exportable) continue;
        const LRESULT at = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_[i].name.c_str()));
        ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        ::EnableWindow(::GetDlgItem(m_hWnd, kOk), TRUE);
    }
    ::SendMessageW(list, CB_SETCURSEL, 0, 0);
    return result;
}

// The catalog's "Select Dataset": a new feature dataset at the chosen
// location; nothing changes for a name that cannot be made or an existing
// dataset the user keeps.
void ExportToVectorDialog::OnBrowse() {
    std::u16string location, chosen;
    if (!BrowseCatalog(m_hWnd, 4012, 0, {}, true, BrowseMode::Save, location, chosen)) return;
    OutputName name;
    if (!OutputNameFromFullPath(JoinLocation(location, chosen), name)) return;
    if (CheckExistingOutput(m_hWnd, name) != 0) return;
    browse_.RefreshTT();
    defaultName = name.name;
    // The stem is used, so a typed ".shp" disappears from the box; OutputNameFromFullPath puts it
    // back into the file path on OK.
    outputPath = JoinLocation(location, name.name);
    ::SetDlgItemTextW(m_hWnd, kOutput, outputPath.c_str());
}

void ExportToVectorDialog::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, kOutput, outputPath); }

void ExportToVectorDialog::OnOK() {
    if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, kOk)) || !UpdateData(TRUE)) return;
    HWND list = ::GetDlgItem(m_hWnd, kList);
    const LRESULT at = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers -1 when nothing is selected.
    if (at < 0) return;
    OutputName name;
    // The text is tried as a full path first, then below the browse folder: "roads" has no parent
    // and fails the first time, so the folder is put in front.
    if (!OutputNameFromFullPath(outputPath, name) && !OutputNameFromFullPath(browse_.GetTT() + outputPath, name))
        return;
    if (CheckExistingOutput(m_hWnd, name) != 0) return;
    // The members are set only after the last check, so an early return leaves the dialog open
    // with the previous choice intact.
    chosenItem = static_cast<int>(::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    defaultName = name.name;
    outputName = name;
    EndDialog(IDOK);
}

}  // namespace dovrane
