// The list of check-outs with check boxes that the check-in and undo
// check-out dialogs share: six columns, rows owning their records, the
// sort by a clicked column, ticking (Ctrl+click on a check box gives every
// row that state), "&Select All" and "&Clear All", and the action button
// enabled exactly while a row is ticked.
#pragma once

#include <memory>
#include <vector>

#include "handheld/dialogs/CheckoutRows.h"
#include "handheld/dialogs/DialogRuns.h"
#include "handheld/transfer/CheckinRun.h"
#include "platform/host/edit/interfaces.h"
#include "platform/mfcui/module_state.h"
#include "platform/pannery/pannery.h"

namespace handheld {

inline constexpr UINT kCheckoutList = 15008;
inline constexpr UINT kSelectAllButton = 15016;

class CheckoutListDialog : public CHelpDialog {
public:
    struct Ids {
        UINT templateId;
        UINT actionButton;  // starts disabled
        UINT clearButton;
        UINT fillMessage;   // posted to (re)fill the list
        UINT checkMessage;  // posted after a click in the list
    };
    CheckoutListDialog(const Ids& ids, IUnknown* log, IHostEditor* editor, CWnd* parent);
    ~CheckoutListDialog() override;

    // The rows in list order, and whether each is ticked.
    std::vector<const CheckoutRow*> Rows() const;
    std::vector<bool> Ticks() const;

    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The rows a fill lists; false leaves the list as it is.
    virtual bool ReadRows(std::vector<CheckoutRow>& rows) = 0;
    // The action button's run.
    virtual void OnAction() = 0;

    // Replaces the rows (freeing the old records), sorted by check-out name.
    void Fill();
    void SortBy(int column);
    void UpdateButton();
    // The ticked rows' output names and versions, in list order.
    std::vector<CheckoutRef> TickedRows() const;
    void ClearRows();
    HWND List() const { return GetDlgItem(kCheckoutList); }

    Ids ids_;
    _com_ptr_t<IUnknown> log_;
    _com_ptr_t<IHostEditor> editor_;

private:
    void OnCheckMessage();
    void TickAll(bool ticked);

    std::vector<std::unique_ptr<CheckoutRow>> records_;
    // Where the last click in the list was (list client coordinates): the
    // posted message carries no cursor position of its own.
    POINT clickPoint_{-1, -1};
};


}  // namespace handheld
