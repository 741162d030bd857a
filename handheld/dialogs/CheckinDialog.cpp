#include "handheld/dialogs/CheckinDialog.h"

#include <algorithm>

#include "handheld/dialogs/DialogMessages.h"
#include "handheld/dialogs/UndoCheckoutDialog.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/host/HostDisplay.h"
#include "platform/host/carto/map_events.h"
#include "platform/kernfold/objects.h"
#include "platform/win32/dialog.h"

namespace handheld {

namespace {

constexpr UINT kAskCheckin = 2024;      // "Are you sure you want to check in the selected item(s)?"
constexpr UINT kCheckinCaption = 2029;  // "Check In Data For Fennic"
constexpr UINT kAskNoUpdates = 2072;    // "The %s check in has no feature updates.\n..."
constexpr UINT kNotEditable = 2079;     // "%s cannot be checked in: ..."
constexpr SHORT kAllScreenCaches = -2;

kf::String Text(UINT id) {
    kf::String s;
    s.LoadStringW(DialogResources(), id);
    return s;
}

}  // namespace

bool EditedWorkspaceOf(IHostEditor* editor, EditedWorkspace& edited) {
    _com_ptr_t<IHostWorkspace> workspace;
    if (!editor || FAILED(editor->GetEditWorkspace(&workspace)) || !workspace) return false;
    edited.name = nullptr;
    if (FAILED(workspace->GetWorkspaceName(&edited.name)) || !edited.name) return false;
    edited.version.clear();
    _com_ptr_t<IHostVersion> version;
    if (SUCCEEDED(workspace->QueryInterface(IID_IHostVersion, reinterpret_cast<void**>(&version))) && version) {
        transfer::Bstr name;
        if (SUCCEEDED(version->GetVersionName(&name.b))) edited.version = name.Text();
    }
    return true;
}

namespace {

_com_ptr_t<IHostEditor> EditorOf(IUnknown* editor) {
    _com_ptr_t<IHostEditor> e;
    if (editor) editor->QueryInterface(IID_IHostEditor, reinterpret_cast<void**>(&e));
    return e;
}

}  // namespace

bool EditorIsEditing(IUnknown* editor) {
    EditedWorkspace edited;
    return EditedWorkspaceOf(EditorOf(editor), edited);
}

bool LogHasCheckoutsOfEditedWorkspace(IUnknown* log, IUnknown* editor, bool sameVersionOnly) {
    EditedWorkspace edited;
    if (!EditedWorkspaceOf(EditorOf(editor), edited)) return false;
    _com_ptr_t<IVzTransLogEntries> entries;
    if (!log || FAILED(log->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries))) || !entries)
        return false;
    LONG count = 0;
    if (FAILED(entries->GetEntryCount(&count))) return false;
    for (LONG i = 0; i < count; ++i) {
        transfer::Bstr name, version, map, oid, change;
        _com_ptr_t<IUnknown> source, output;
        VARIANT date;
        VariantInit(&date);
        if (entries->GetEntry(i, &name.b, &source, &version.b, &output, &map.b, &oid.b, &change.b, &date) != S_OK)
            continue;
        VariantClear(&date);
        _com_ptr_t<IHostDatasetName> dataset;
        _com_ptr_t<IHostWorkspaceName> workspace;
        if (!source || FAILED(source->QueryInterface(IID_IHostDatasetName, reinterpret_cast<void**>(&dataset))) ||
            !dataset || FAILED(dataset->GetWorkspaceName(&workspace)))
            continue;
        if (SameWorkspaceName(workspace, edited.name) &&
            (!sameVersionOnly || SameVersionName(version.Text(), edited.version)))
            return true;
    }
    return false;
}

INT_PTR RunCheckinDialog(IUnknown* log, IUnknown* editor, IUnknown* document) {
    AFX_MANAGE_STATE(LindrelModuleState());
    CheckinDialog dialog(log, EditorOf(editor));
    dialog.SetDocument(document);
    return dialog.DoModal();
}

bool RedrawActiveView(IUnknown* document) {
    _com_ptr_t<IHostDocumentMaps> maps;
    if (!document || FAILED(document->QueryInterface(IID_IHostDocumentMaps, reinterpret_cast<void**>(&maps))) || !maps)
        return false;
    _com_ptr_t<IUnknown> view;
    if (FAILED(maps->get_ActiveView(&view)) || !view) return false;
    _com_ptr_t<IHostActiveView> active;
    if (FAILED(view->QueryInterface(IID_IHostActiveView, reinterpret_cast<void**>(&active))) || !active) return false;
    _com_ptr_t<IHostScreenDisplay> display;
    if (FAILED(active->get_ScreenDisplay(&display)) || !display) return false;
    return SUCCEEDED(display->Invalidate(nullptr, VARIANT_TRUE, kAllScreenCaches));
}

INT_PTR RunUndoCheckoutDialog(IUnknown* log, IUnknown* editor) {
    AFX_MANAGE_STATE(LindrelModuleState());
    UndoCheckoutDialog dialog(log, EditorOf(editor));
    return dialog.DoModal();
}

CheckinDialog::CheckinDialog(IUnknown* log, IHostEditor* editor, CWnd* parent)
    : CheckoutListDialog({kCheckinDialog, kCheckinButton, kCheckinClearAll, RegisteredDialogMessages().checkinInit,
                          RegisteredDialogMessages().checkinEnableOnCheck},
                         log, editor, parent) {}

bool CheckinDialog::ReadRows(std::vector<CheckoutRow>& rows) {
    EditedWorkspace edited;
    if (!EditedWorkspaceOf(editor_, edited)) return false;
    _com_ptr_t<IVzTransLogEntries> entries;
    if (!log_ || FAILED(log_->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries))))
        return false;
    rows = ReadCheckoutRows(log_, &edited, UserTimeLocale());
    return true;
}

void CheckinDialog::OnAction() {
    if (kf::ReportError(DialogResources(), kAskCheckin, kCheckinCaption, MB_YESNO | MB_ICONQUESTION, m_hWnd) != IDYES)
        return;
    _com_ptr_t<IVzTransLogEntries> entries;
    if (Rows().empty() || !log_ ||
        FAILED(log_->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries))))
        return;
    const std::vector<CheckoutRef> ticked = TickedRows();
    const CheckinSummary summary =
        CheckInCheckouts(editor_, log_, ticked, [this](const std::u16string& name) {
            const kf::String question = kf::String::Format(Text(kAskNoUpdates).c_str(), name.c_str());
            return kf::ReportError(DialogResources(), question, kCheckinCaption, MB_YESNO | MB_ICONQUESTION, m_hWnd) ==
                   IDYES;
        });
    for (size_t i = 0; i < summary.rows.size() && i < ticked.size(); ++i) {
        if (!summary.rows[i].notEditable) continue;
        std::u16string name;
        if (_com_ptr_t<IHostDatasetName> dataset = ticked[i].outputName) {
            transfer::Bstr n;
            if (SUCCEEDED(dataset->GetName(&n.b))) name = n.Text();
        }
        kf::ReportError(DialogResources(), kf::String::Format(Text(kNotEditable).c_str(), name.c_str()), kCheckinCaption,
                    0, m_hWnd);
    }
    kf::ReportError(DialogResources(), static_cast<UINT>(summary.message), kCheckinCaption, MB_OK | MB_ICONINFORMATION,
                m_hWnd);
    if (std::any_of(summary.rows.begin(), summary.rows.end(), [](const CheckinRowOutcome& r) { return r.checkedIn; }))
        RedrawActiveView(document_);
    PostMessage(ids_.fillMessage);
}

}  // namespace handheld
