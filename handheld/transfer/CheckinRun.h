// The check-in and undo check-out runs over the check-out log, as the
// dialogs and the extension's automation run them, without the windows:
// which entries go, which stay, and the message that sums the run up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/edit/interfaces.h"

namespace handheld {

// Summary messages (the library's string numbers).
inline constexpr int kMessageOperationSuccessful = 2026;  // "Operation successful"
inline constexpr int kMessageOperationFailed = 2027;      // "Operation failed on at least one layer"
inline constexpr int kMessageNoUpdates = 2050;            // "There were no updates to check in"

// Automation errors of the extension's check-in.
inline constexpr HRESULT kCheckinTransactionFailed = static_cast<HRESULT>(0x80040101);  // 2081
inline constexpr HRESULT kCheckinNoChangedRows = static_cast<HRESULT>(0x80040103);      // 2083
inline constexpr HRESULT kCheckinNotEditable = static_cast<HRESULT>(0x80040105);        // 2085

// A ticked row: the check-out's output (folder) data set name and version.
struct CheckoutRef {
    _com_ptr_t<IUnknown> outputName;
    std::u16string version;
};

struct CheckinRowOutcome {
    HRESULT result = S_OK;       // of the check-in of edits
    bool notEditable = false;    // the source cannot be edited (message 2079)
    bool checkedIn = false;      // the source holds the edits
    bool removed = false;        // the log entry is gone
    std::u16string error;        // the failure's description, naming the file
};

struct CheckinSummary {
    int message = kMessageNoUpdates;
    std::vector<CheckinRowOutcome> rows;
    HRESULT saved = S_OK;  // of saving the log
};

// Checks in each row in order, each in an edit operation of its own opened
// on the editor (when there is one): changes stop it as "Fennic Check in:
// <name>" and remove the entry; a failure aborts it and keeps the entry; no
// change aborts it and asks confirmNoUpdates(name) (the 2072 question),
// whose true removes the entry all the same. Then the log is saved. The
// summary is kMessageOperationFailed when any row failed (a source that
// cannot be edited aside: message 2079 tells of it), else
// kMessageOperationSuccessful when any row was checked in, else
// kMessageNoUpdates.
CheckinSummary CheckInCheckouts(IHostEditor* editor, IUnknown* log, const std::vector<CheckoutRef>& rows,
                                const std::function<bool(const std::u16string& name)>& confirmNoUpdates);

// The extension's check-in of one check-out: S_OK when the source holds
// the edits (one operation that the check-in opens and names); the failure
// of the check-in itself with its error info (a shapefile that cannot be
// opened is named, not reported as having no changed rows);
// kCheckinNotEditable; kCheckinNoChangedRows; kCheckinTransactionFailed.
// The errors carry error info with their texts.
HRESULT CheckInForAutomation(IHostEditor* editor, IUnknown* log, IUnknown* outputName);

// Removes the ticked check-outs from the log (nothing else is touched) and
// saves it: kMessageOperationSuccessful, or kMessageOperationFailed when
// any entry was not found (the others are removed all the same). *saved
// (may be null) gets the result of saving.
int UndoCheckouts(IUnknown* log, const std::vector<CheckoutRef>& ticked, HRESULT* saved = nullptr);

}  // namespace handheld
