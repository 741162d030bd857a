#include "handheld/dialogs/CheckoutListDialog.h"

#include "handheld/module/LindrelModule.h"
#include "platform/kernfold/kernfold.h"
#include "platform/mfcui/module_state.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"

namespace handheld {

namespace {

// Column titles (string numbers) and each column's share of the width.
constexpr struct {
    UINT title;
    int share;
} kColumns[kCheckoutColumnCount] = {{2042, 4}, {2036, 4}, {2046, 4}, {2048, 3}, {2013, 3}, {2015, 3}};

int CompareRecords(LPARAM a, LPARAM b, LPARAM column) {
    return CompareCheckoutRows(*reinterpret_cast<const CheckoutRow*>(a), *reinterpret_cast<const CheckoutRow*>(b),
                               static_cast<int>(column), UserTimeLocale());
}

// The wait cursor for a scope.
class WaitCursor {
public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR previous_;
};

}  // namespace

HINSTANCE DialogResources() { return LindrelModule().ResourceModule(); }

AFX_MODULE_STATE* LindrelModuleState() {
    static AFX_MODULE_STATE state = [] {
        AFX_MODULE_STATE s(LindrelOwnModule());
        s.m_hCurrentResourceHandle = DialogResources();
        return s;
    }();
    return &state;
}

CheckoutListDialog::CheckoutListDialog(const Ids& ids, IUnknown* log, IHostEditor* editor, CWnd* parent)
    : CHelpDialog(ids.templateId, parent), ids_(ids), log_(log), editor_(editor) {
    kf::String help;
    help.LoadStringW(DialogResources(), kHelpFileString);
    SetHelpFile(help.c_str());
}

CheckoutListDialog::~CheckoutListDialog() = default;

BOOL CheckoutListDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    const HWND list = List();
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    RECT client{};
    GetClientRect(list, &client);
    const int width = client.right - client.left;
    for (int i = 0; i < kCheckoutColumnCount; ++i) {
        kf::String title;
        title.LoadStringW(DialogResources(), kColumns[i].title);
        std::u16string text = title.c_str();
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = width / kColumns[i].share;
        column.pszText = text.data();
        column.iSubItem = i;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    PostMessage(ids_.fillMessage);
    return TRUE;
}

LRESULT CheckoutListDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ids_.fillMessage) {
        Fill();
        return 0;
    }
    if (message == ids_.checkMessage) {
        OnCheckMessage();
        return 0;
    }
    if (message == WM_DESTROY) {
        const LRESULT r = CHelpDialog::WindowProc(message, wParam, lParam);
        ClearRows();
        return r;
    }
    return CHelpDialog::WindowProc(message, wParam, lParam);
}

BOOL CheckoutListDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        const UINT id = LOWORD(wParam);
        if (id == kSelectAllButton || id == ids_.clearButton) {
            TickAll(id == kSelectAllButton);
            return TRUE;
        }
        if (id == ids_.actionButton) {
            OnAction();
            return TRUE;
        }
    }
    return CHelpDialog::OnCommand(wParam, lParam);
}

BOOL CheckoutListDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->idFrom == kCheckoutList) {
        if (header->code == NM_CLICK || header->code == NM_DBLCLK) {
            clickPoint_ = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->ptAction;
            PostMessage(ids_.checkMessage);
        } else if (header->code == LVN_COLUMNCLICK) {
            SortBy(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        }
    }
    return CHelpDialog::OnNotify(wParam, lParam, pResult);
}

void CheckoutListDialog::ClearRows() {
    if (m_hWnd && List()) SendMessageW(List(), LVM_DELETEALLITEMS, 0, 0);
    records_.clear();
}

void CheckoutListDialog::Fill() {
    WaitCursor wait;
    std::vector<CheckoutRow> rows;
    if (!ReadRows(rows)) return;
    ClearRows();
    const HWND list = List();
    for (auto& row : rows) {
        records_.push_back(std::make_unique<CheckoutRow>(std::move(row)));
        CheckoutRow* record = records_.back().get();
        std::u16string text = record->featureClass;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(records_.size()) - 1;
        item.pszText = text.data();
        item.lParam = reinterpret_cast<LPARAM>(record);
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column < kCheckoutColumnCount; ++column) {
            std::u16string sub = record->Column(column);
            LVITEMW subItem{};
            subItem.iSubItem = column;
            subItem.pszText = sub.data();
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&subItem));
        }
    }
    SortBy(1);
    UpdateButton();
}

void CheckoutListDialog::SortBy(int column) {
    SendMessageW(List(), LVM_SORTITEMS, static_cast<WPARAM>(column),
                 reinterpret_cast<LPARAM>(static_cast<PFNLVCOMPARE>(&CompareRecords)));
}

std::vector<const CheckoutRow*> CheckoutListDialog::Rows() const {
    std::vector<const CheckoutRow*> rows;
    const HWND list = List();
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        rows.push_back(reinterpret_cast<const CheckoutRow*>(item.lParam));
    }
    return rows;
}

std::vector<bool> CheckoutListDialog::Ticks() const {
    std::vector<bool> ticks;
    const int count = static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) ticks.push_back(ListView_GetCheckState(List(), i) != FALSE);
    return ticks;
}

std::vector<CheckoutRef> CheckoutListDialog::TickedRows() const {
    std::vector<CheckoutRef> ticked;
    const std::vector<const CheckoutRow*> rows = Rows();
    const std::vector<bool> ticks = Ticks();
    for (size_t i = 0; i < rows.size(); ++i)
        if (ticks[i] && rows[i]) ticked.push_back({rows[i]->outputName, rows[i]->version});
    return ticked;
}

void CheckoutListDialog::UpdateButton() {
    bool any = false;
    for (bool t : Ticks()) any = any || t;
    ::EnableWindow(GetDlgItem(static_cast<int>(ids_.actionButton)), any);
}

void CheckoutListDialog::TickAll(bool ticked) {
    const int count = static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) ListView_SetCheckState(List(), i, ticked);
    UpdateButton();
}

void CheckoutListDialog::OnCheckMessage() {
    LVHITTESTINFO hit{};
    hit.pt = clickPoint_;
    SendMessageW(List(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (GetKeyState(VK_CONTROL) < 0 && hit.iItem >= 0 && (hit.flags & LVHT_ONITEMSTATEICON))
        TickAll(ListView_GetCheckState(List(), hit.iItem) != FALSE);
    UpdateButton();
}

}  // namespace handheld
