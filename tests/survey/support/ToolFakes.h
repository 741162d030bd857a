// Survey object tools for the extension's tests: each handles the objects
// of the ids it is given, writes what it is told into one log shared by
// every tool (each line starts with the tool's tag), and may have a view
// window, accelerator keys and an event interface. Registered as classes of
// the Tools category; the class hands out the test's own object.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/ToolSites.h"
#include "survey/explorer/panes/ObjectViewHost.h"
#include "tests/survey/support/ExtensionFakes.h"

namespace survey::fakes {

inline std::vector<std::string>& ToolLog() {
    static std::vector<std::string> log;
    return log;
}
// Also told every line of the log when set (a scenario's notes).
inline std::function<void(const std::string&)>& ToolNotes() {
    static std::function<void(const std::string&)> notes;
    return notes;
}

class FakeTool final : public com::Object<ISurveyObjectTool, ISurveyObjectView, ISurveyMapTool, IBramwickEvents> {
public:
    explicit FakeTool(std::string tag) : tag_(std::move(tag)) { ++Live(); }
    static int& Live() {
        static int n = 0;
        return n;
    }

    std::set<LONG> handles;                          // object ids it can handle
    HRESULT siteAnswer = S_OK, canHandleAnswer = S_OK;
    HWND window = nullptr;                           // its view; none: no view interface
    std::vector<std::pair<int, int>> keys;           // accelerators (key, modifier bits)
    bool takesEvents = false;                        // answers IBramwickEvents
    _com_ptr_t<ISurveyToolSite> site;                // given by the extension
    _com_ptr_t<IUnknown> hosted;                     // what slot 16 hands out

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if ((riid == IID_ISurveyObjectView && !window) || (riid == IID_IBramwickEvents && !takesEvents)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }

    // ISurveyObjectTool
    HRESULT SetSite(ISurveyToolSite* s, IBramwick* extension) override {
        Log(extension ? "site" : "site without the extension");
        if (SUCCEEDED(siteAnswer)) site = s;
        return siteAnswer;
    }
    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override {
        return Log(readOnly ? "read-only" : "editable");
    }
    HRESULT Activate() override {
        Log("activate");
        // A tool puts its keys into the host while it is active.
        if (site && !keys.empty()) site->EnableAccelerators();
        return S_OK;
    }
    HRESULT Deactivate() override { return Log("deactivate"); }
    HRESULT EditSessionChanged() override { return Log("edit session"); }
    HRESULT get_NewObjectName(BSTR* name) override { return *name = nullptr, S_OK; }
    HRESULT CanHandle(ISurveyObject* object, VARIANT_BOOL* can) override {
        LONG id = -1;
        if (object) object->get_ID(&id);
        *can = handles.count(id) ? VARIANT_TRUE : VARIANT_FALSE;
        return canHandleAnswer;
    }
    HRESULT get_CanCreateObject(VARIANT_BOOL* can) override { return *can = VARIANT_FALSE, S_OK; }
    HRESULT CreateObject(IUnknown** object) override { return *object = nullptr, S_OK; }
    HRESULT get_CanCreateFeatures(VARIANT_BOOL* can) override { return *can = VARIANT_FALSE, S_OK; }
    HRESULT put_SketchCommandState(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_HostedObject(IUnknown** object) override { return com::OutHeld(object, hosted); }

    // ISurveyObjectView
    HRESULT get_Window(HWND* w) override { return *w = window, S_OK; }
    HRESULT GetPreferredSize(int* w, int* h) override {
        *w = 260;
        *h = 180;
        return S_OK;
    }
    HRESULT OfferKey(LONG, LONG, VARIANT_BOOL* handled) override { return *handled = VARIANT_FALSE, S_OK; }
    HRESULT get_HasSelection(VARIANT_BOOL* has) override { return *has = VARIANT_FALSE, S_OK; }
    HRESULT get_Selection(IUnknown** s) override { return *s = nullptr, S_OK; }

    // ISurveyMapTool
    HRESULT get_AcceleratorCount(int* n) override { return *n = static_cast<int>(keys.size()), S_OK; }
    HRESULT GetAccelerator(int i, int* key, int* modifiers) override {
        if (i < 0 || static_cast<std::size_t>(i) >= keys.size()) return E_INVALIDARG;
        *key = keys[static_cast<std::size_t>(i)].first;
        *modifiers = keys[static_cast<std::size_t>(i)].second;
        return S_OK;
    }
    HRESULT HandleKey(LONG key, LONG modifiers) override {
        return Log("key " + std::to_string(key) + " " + std::to_string(modifiers));
    }

    // IBramwickEvents
    HRESULT OnCurrentSurveyChanged() override { return Log("event survey"); }
    HRESULT OnCurrentItemChanged() override { return Log("event item"); }
    HRESULT OnCurrentObjectChanged() override { return Log("event object"); }
    HRESULT OnHistoryChanged() override { return Log("event history"); }
    HRESULT OnEditSessionStarted() override { return Log("event edit started"); }
    HRESULT OnEditSessionStopped(VARIANT_BOOL) override { return Log("event edit stopped"); }
    HRESULT OnEditorNotification() override { return Log("event editor"); }
    HRESULT OnEditUndone() override { return Log("event undone"); }
    HRESULT OnEditRedone() override { return Log("event redone"); }
    HRESULT OnOperationAborted() override { return Log("event aborted"); }
    HRESULT OnExplorerStateChanged() override { return Log("event explorer"); }
    HRESULT OnUnitFormatChanged(LONG) override { return Log("event unit format"); }
    HRESULT OnViewNotification() override { return Log("event view"); }

private:
    ~FakeTool() override { --Live(); }
    HRESULT Log(const std::string& what) {
        ToolLog().push_back(tag_ + " " + what);
        if (ToolNotes()) ToolNotes()(tag_ + " " + what);
        return S_OK;
    }
    std::string tag_;
};

inline CLSID ToolClass(int i) { return TessalyGuid(0x44440000 + static_cast<uint32_t>(i), 0, 0, 11); }

// The class hands out `tool` itself; every test unregisters what it registered.
inline void RegisterTool(const CLSID& clsid, FakeTool* tool) {
    com::UnregisterClass(clsid);
    _com_ptr_t<FakeTool> held(tool);
    com::RegisterClass(clsid, u"", [held](IUnknown** out) {
        *out = held->Identity();
        (*out)->AddRef();
        return S_OK;
    });
}

// The Tools category lists `classes` in this order.
inline void ListTools(std::vector<CLSID> classes) {
    auto& listed = ListedClasses();
    for (auto it = listed.begin(); it != listed.end();)
        it = it->first == CATID_BramwickTools ? listed.erase(it) : it + 1;
    listed.push_back({CATID_BramwickTools, std::move(classes)});
}

}  // namespace survey::fakes
