#include "handheld/commands/VzCommands.h"

#include "handheld/dialogs/GetDataWizard.h"

#include <memory>

#include "handheld/dialogs/DialogRuns.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/module/LindrelModule.h"
#include "platform/com/classes.h"
#include "platform/com/uid.h"
#include "handheld/dialogs/TransferReportDialog.h"
#include "platform/host/HostApplication.h"
#include "platform/host/HostCommand.h"
#include "platform/host/HostItemInfo.h"
#include "platform/host/HostToolbarDefinition.h"
#include "platform/kernfold/objects.h"
#include "platform/pannery/pannery.h"
#include "platform/win32/dialog.h"

namespace handheld {

namespace {

constexpr UINT kCheckinCaption = 2029;     // "Check In Data For Fennic"
constexpr UINT kNoCheckouts = 2070;        // no check-outs of the current version
constexpr UINT kGetDataCaption = 2002;     // "Get Data For Fennic..."
constexpr UINT kGetDataUnavailable = 2122;  // the wizard is not available
constexpr UINT kToolbarCaption = 2009;     // "Fennic"

// The loaded extension of a class, or null.
_com_ptr_t<IUnknown> Extension(IApplication* app, const CLSID& clsid) {
    _com_ptr_t<IUnknown> found;
    com::RegisterComClasses();
    _com_ptr_t<IUID> id;
    if (!app || FAILED(id.CreateInstance(CLSID_UID))) return found;
    WCHAR text[64] = {};
    StringFromGUID2(clsid, text, 64);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    const HRESULT put = id->put_Value(v);
    VariantClear(&v);
    if (FAILED(put) || FAILED(app->FindExtension(id, &found))) found = nullptr;
    return found;
}

HRESULT WriteBool(VARIANT_BOOL* out, bool value) {
    if (!out) return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// What every command shares: the texts of KfCommand and the references
// kept from the creation notice.
class CommandBase : public com::Object<IHostCommand> {
public:
    CommandBase(const KfCommandIds& ids, const char16_t* name, bool wantsLog, bool wantsEditor)
        : texts_(DialogResources(), ids, name), wantsLog_(wantsLog), wantsEditor_(wantsEditor) {}

    HRESULT IsChecked(VARIANT_BOOL* checked) override { return texts_.get_Checked(checked); }
    HRESULT GetName(BSTR* name) override { return texts_.get_Name(name); }
    HRESULT GetCaption(BSTR* caption) override { return texts_.get_Caption(caption); }
    HRESULT GetTooltip(BSTR* tooltip) override { return texts_.get_Tooltip(tooltip); }
    HRESULT GetMessageText(BSTR* message) override { return texts_.get_Message(message); }
    HRESULT GetHelpFile(BSTR* file) override { return texts_.get_HelpFile(file); }
    HRESULT GetHelpContext(LONG* context) override { return texts_.get_HelpContextID(context); }
    HRESULT GetBitmap(DWORD* bitmap) override { return texts_.get_Bitmap(bitmap); }
    HRESULT GetCategory(BSTR* category) override { return texts_.get_Category(category); }

    HRESULT Attach(IUnknown* application) override {
        _com_ptr_t<IApplication> app;
        if (application) application->QueryInterface(IID_IApplication, reinterpret_cast<void**>(&app));
        if (!app) return S_OK;
        _com_ptr_t<IHostDocument> document;
        app->get_Document(&document);
        document_ = document;
        if (wantsLog_) {
            const _com_ptr_t<IUnknown> extension = Extension(app, CLSID_FennicExtension);
            if (extension && Hooks().transLog) log_ = Hooks().transLog(extension);
        }
        if (wantsEditor_) editor_ = Extension(app, CLSID_HostEditor);
        return S_OK;
    }

protected:
    KfCommand texts_;
    bool wantsLog_, wantsEditor_;
    _com_ptr_t<IUnknown> document_, editor_, log_;
};

class CheckinCommand final : public CommandBase {
public:
    CheckinCommand()
        : CommandBase({2003, 2001, 2007, 2005, 2044, 2000, 2083}, u"FennicCheckinExport_Checkin", true, true) {}

    HRESULT IsEnabled(VARIANT_BOOL* enabled) override {
        if (!enabled) return E_POINTER;
        *enabled = VARIANT_FALSE;
        if (!editor_) return S_FALSE;
        return WriteBool(enabled, LogHasCheckoutsOfEditedWorkspace(log_, editor_, false));
    }
    HRESULT Execute() override {
        if (!editor_) return S_FALSE;
        if (!EditorIsEditing(editor_)) return S_OK;
        if (LogHasCheckoutsOfEditedWorkspace(log_, editor_, true)) {
            RunCheckinDialog(log_, editor_, document_);
        } else {
            AFX_MANAGE_STATE(LindrelModuleState());
            kf::ReportError(DialogResources(), kNoCheckouts, kCheckinCaption);
        }
        return S_OK;
    }
};

class UndoCheckoutCommand final : public CommandBase {
public:
    UndoCheckoutCommand()
        : CommandBase({2033, 2001, 2035, 2034, 2065, 2000, 2085}, u"FennicUndoCheckoutExport_UndoCheckout", true,
                      true) {}

    HRESULT IsEnabled(VARIANT_BOOL* enabled) override {
        if (!enabled) return E_POINTER;
        LONG count = 0;
        _com_ptr_t<IVzTransLogEntries> entries;
        if (log_) log_->QueryInterface(IID_IVzTransLogEntries, reinterpret_cast<void**>(&entries));
        if (!entries || FAILED(entries->GetEntryCount(&count))) count = 0;
        return WriteBool(enabled, count > 0);
    }
    // The dialog lists the log's entries while the host's editor is there,
    // so the command hands it the editor too.
    HRESULT Execute() override {
        RunUndoCheckoutDialog(log_, editor_);
        return S_OK;
    }
};

class CheckoutCommand final : public CommandBase {
public:
    CheckoutCommand()
        : CommandBase({2002, 2001, 2006, 2004, 2041, 2000, 2084}, u"FennicCheckinCheckout_Checkout", true, true) {}

    HRESULT IsEnabled(VARIANT_BOOL* enabled) override {
        if (!enabled) return E_POINTER;
        *enabled = VARIANT_FALSE;
        const hostcarto::Ref<hostcarto::IMap> map = CurrentMap();
        if (!map) return S_OK;
        for (int i = 0; i < map->LayerCount(); ++i)
            if (IsTransferableLayer(map->LayerAt(i))) return WriteBool(enabled, true);
        return S_OK;
    }
    HRESULT Execute() override {
        if (!editor_) return S_FALSE;
        AFX_MANAGE_STATE(LindrelModuleState());
        if (!Hooks().wizard) {
            kf::ReportError(DialogResources(), kGetDataUnavailable, kGetDataCaption);
            return S_OK;
        }
        auto context = std::make_unique<TransferContext>(CurrentMap(), log_);
        const auto report = [](const std::u16string& status, const std::u16string& text) {
            if (Hooks().showReport) Hooks().showReport(status, text);
        };
        const auto message = [](const std::u16string& text) {
            kf::ReportError(DialogResources(), kf::String(text), kGetDataCaption);
        };
        context->GetDataForFennic(Hooks().wizard, report, message);
        return S_OK;
    }

private:
    hostcarto::Ref<hostcarto::IMap> CurrentMap() const {
        if (!document_ || !Hooks().currentMap) return nullptr;
        return Hooks().currentMap(document_);
    }
};

class TransToolbar final : public com::Object<IHostToolbarDefinition> {
public:
    HRESULT GetItemCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 3;
        return S_OK;
    }
    HRESULT DescribeItem(LONG index, IHostItemInfo* item) override {
        static constexpr struct {
            const CLSID* clsid;
            bool group;
        } kItems[] = {{&CLSID_VzCheckoutCommand, false}, {&CLSID_VzCheckinCommand, false},
                      {&CLSID_VzUndoCheckoutCommand, true}};
        if (index < 0 || index > 2) return DISP_E_BADINDEX;
        if (!item) return E_POINTER;
        WCHAR text[100] = {};
        StringFromGUID2(*kItems[index].clsid, text, 100);
        BSTR b = SysAllocString(text);
        item->SetCommandClass(b);
        SysFreeString(b);
        item->SetFlag(kItems[index].group ? VARIANT_TRUE : VARIANT_FALSE);
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override { return com::OutName(name, u"FennicTrans_TransToolBar"); }
    HRESULT GetCaption(BSTR* caption) override {
        kf::String text;
        text.LoadStringW(DialogResources(), kToolbarCaption);
        return com::OutName(caption, text.c_str());
    }
};

template <class T, class I>
HRESULT Create(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = static_cast<I*>(new T);
    return S_OK;
}

}  // namespace

CommandHooks& Hooks() {
    // The wizard's choices are remembered for the session.
    static GetDataWizardSettings session;
    static CommandHooks hooks = [] {
        CommandHooks h;
        h.wizard = GetDataWizardCallback(&session);
        h.showReport = [](const std::u16string& status, const std::u16string& report) { ShowTransferReport(status, report); };
        return h;
    }();
    return hooks;
}

bool IsTransferableLayer(const hostcarto::Ref<hostcarto::ILayer>& layer) {
    if (!layer) return false;
    if (const auto group = layer.As<hostcarto::IGroupLayer>()) {
        for (int i = 0; i < group->Count(); ++i)
            if (IsTransferableLayer(group->Child(i))) return true;
        return false;
    }
    return layer.As<hostcarto::IFeatureLayer>() || layer.As<hostcarto::IRasterLayer>();
}

HRESULT CreateTransToolbar(IUnknown** out) { return Create<TransToolbar, IHostToolbarDefinition>(out); }
HRESULT CreateCheckinCommand(IUnknown** out) { return Create<CheckinCommand, IHostCommand>(out); }
HRESULT CreateUndoCheckoutCommand(IUnknown** out) { return Create<UndoCheckoutCommand, IHostCommand>(out); }
HRESULT CreateCheckoutCommand(IUnknown** out) { return Create<CheckoutCommand, IHostCommand>(out); }

}  // namespace handheld
