/*
 * Runs check-ins and undos against the check-out log and turns their results into messages or
 * automation errors. The batch run wraps each row in an editor operation, lets CheckinEdits do the
 * writing, and removes the log entry only once the edits are kept or the user agrees to drop it.
 * The automation path leaves the operation to CheckinEdits and does not touch the log. Undo
 * removes entries without looking at source or shapefile.
 */
#include "handheld/transfer/CheckinRun.h"

#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/CheckinEdits.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/error.h"
#include "platform/host/data/interfaces.h"

namespace handheld {
namespace {

using transfer::Bstr;
using transfer::TakeError;
using transfer::TextOf;

constexpr char16_t kSource[] = u"FennicExtension";

std::u16string NameOf(IUnknown* name) {
    _com_ptr_t<IHostDatasetName> n(name);
    Bstr text;
    if (n) n->GetName(&text.b);
    return text.Text();
}

}  // namespace

CheckinSummary CheckInCheckouts(IHostEditor* editor, IUnknown* log, const std::vector<CheckoutRef>& rows,
                                const std::function<bool(const std::u16string& name)>& confirmNoUpdates) {
    CheckinSummary summary;
    _com_ptr_t<IVzTransLogEntries> entries(log);
    _com_ptr_t<IVzTransLog> edit(log);
    // With nothing to do, or a log lacking either interface, the default summary comes back and
    // the log is not saved.
    if (rows.empty() || !entries || !edit) return summary;
    bool failed = false, checkedIn = false;
    for (const CheckoutRef& row : rows) {
        CheckinRowOutcome outcome;
        Bstr version(row.version);
        _com_ptr_t<IHostDatasetName> name(row.outputName);
        _com_ptr_t<IHostWorkspaceName> wsName;
        if (name) name->GetWorkspaceName(&wsName);
        // Tested before an operation is opened, so this way out has nothing to abort.
        if (FindLogEntry(entries, row.outputName, version.b) < 0 || !wsName) {
            failed = true;
            outcome.result = E_FAIL;
            summary.rows.push_back(outcome);
            continue;
        }
        // CheckinEdits finds this operation open on the source's workspace and leaves it alone, so
        // each path below must stop or abort it. Without an editor, CheckinEdits needs one already
        // open.
        if (editor && FAILED(outcome.result = editor->StartOperation())) {
            outcome.error = TakeError();
            failed = true;
            summary.rows.push_back(outcome);
            continue;
        }
        _com_ptr_t<IUnknown> out;
        std::uint8_t editable = 1, changed = 0;
        outcome.result = CheckinEdits(editor, row.outputName, log, &out, &editable, &changed);
        if (FAILED(outcome.result)) {
            // The error text is taken before the abort, which could replace it.
            outcome.error = TakeError();
            outcome.notEditable = editable == 0;
            // A source that cannot be edited has its own message; any other
            // failure fails the run.
            if (!outcome.notEditable) failed = true;
            if (editor) editor->AbortOperation();
            summary.rows.push_back(outcome);
            continue;
        }
        const std::u16string title = NameOf(row.outputName);
        if (editor) {
            if (changed) {
                const HRESULT stopped = editor->StopOperation(Bstr(u"Fennic Check in: " + title).b);
                if (FAILED(stopped)) {
                    // The edits did not reach the source: the entry stays.
                    outcome.result = stopped;
                    outcome.error = TakeError();
                    failed = true;
                    summary.rows.push_back(outcome);
                    continue;
                }
                outcome.checkedIn = checkedIn = true;
            } else {
                // The empty operation is dropped before the question is asked. A missing callback
                // counts as no, and the entry stays.
                editor->AbortOperation();
                if (!confirmNoUpdates || !confirmNoUpdates(title)) {
                    summary.rows.push_back(outcome);
                    continue;
                }
            }
        } else {
            // Without an editor nothing is asked, and the entry is removed whether or not anything
            // changed.
            outcome.checkedIn = changed != 0;
            checkedIn = checkedIn || outcome.checkedIn;
        }
        outcome.removed = edit->RemoveEntry(row.outputName, version.b) == S_OK;
        if (!out) failed = true;
        summary.rows.push_back(outcome);
    }
    // A failure outranks a success: one row checked in and one failed gives the failed message.
    // One checked in and one not editable gives the successful one.
    summary.message = failed ? kMessageOperationFailed : checkedIn ? kMessageOperationSuccessful : kMessageNoUpdates;
    summary.saved = edit->Save();
    return summary;
}

HRESULT CheckInForAutomation(IHostEditor* editor, IUnknown* log, IUnknown* outputName) {
    _com_ptr_t<IUnknown> out;
    std::uint8_t editable = 1, changed = 0;
    const HRESULT hr = CheckinEdits(editor, outputName, log, &out, &editable, &changed);
    // Tested first because this case is also a failed result and would otherwise get the general
    // text.
    if (FAILED(hr) && editable == 0)
        return com::ReportError(kCheckinNotEditable, IID_IUnknown, kSource, u"Check in feature class is not editable.");
    if (FAILED(hr)) {
        // The check-in's own failure, with its error info (naming the file).
        const std::u16string why = TakeError();
        // TakeError removed the error info from the thread, so it has to be reported again for the
        // caller.
        return com::ReportError(hr, IID_IUnknown, kSource, why.empty() ? u"Transaction failed." : why);
    }
    // CheckinEdits counts a run without changes as success; automation callers get an error
    // instead.
    if (!changed) return com::ReportError(kCheckinNoChangedRows, IID_IUnknown, kSource, u"No changed rows.");
    if (!out) return com::ReportError(kCheckinTransactionFailed, IID_IUnknown, kSource, u"Transaction failed.");
    return S_OK;
}

int UndoCheckouts(IUnknown* log, const std::vector<CheckoutRef>& ticked, HRESULT* saved) {
    _com_ptr_t<IVzTransLogEntries> entries(log);
    _com_ptr_t<IVzTransLog> edit(log);
    if (saved) *saved = S_OK;
    if (!entries || !edit) return kMessageOperationFailed;
    bool failed = false;
    for (const CheckoutRef& row : ticked) {
        Bstr version(row.version);
        if (FindLogEntry(entries, row.outputName, version.b) < 0) {
            failed = true;
            continue;
        }
        if (edit->RemoveEntry(row.outputName, version.b) != S_OK) failed = true;
    }
    // Saved even when some rows failed, so the removals that worked are kept. A failed save shows
    // only in *saved, not in the message.
    const HRESULT hr = edit->Save();
    if (saved) *saved = hr;
    return failed ? kMessageOperationFailed : kMessageOperationSuccessful;
}

}  // namespace handheld
