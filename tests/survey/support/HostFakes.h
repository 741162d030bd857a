// A headless host for extensions' tests: an application with a document
// (a source of IHostDocumentEvents) and an editor extension (a source of
// IHostEditEvents and IHostEditEvents2) found by its class identifier.
// Each records the calls it gets and can raise its events.
#pragma once

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/map_events.h"
#include "platform/com/connection.h"
#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/carto/map_events.h"
#include "platform/host/edit/snapping.h"

namespace survey::fakes {

// Plays the host for an extension under test: Application owns one Document and one Editor,
// returns the first directly and the second through FindExtension. The extension connects its
// sinks to their connection points; the test raises events with a callable that is run on each
// sink, and counts sinks to see whether they were connected or removed. Host state such as the
// edit state, workspace or active view sits in public fields that the test sets and the getters
// read on each call.
class Document final : public com::Object<IHostDocument, IConnectionPointContainer, IHostDocumentMaps> {
public:
    Document() : points_(this, {IID_IHostDocumentEvents}) {}
    // As a map document (only while it has an active view, maps or an
    // operation stack): the active view (null: none) and the operation stack.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The answer follows the fields at the time of the query. One of the three is enough to
        // make this a map document, so code that asked before the test set any has to ask again.
        if (riid == IID_IHostDocumentMaps && !activeView && !maps && !stack) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT get_ActiveView(IUnknown** view) override { return com::OutHeld(view, activeView); }
    HRESULT get_Maps(IHostMaps** maps) override { return com::OutHeld(maps, this->maps); }
    HRESULT get_OperationStack(IHostOperationStack** stack) override { return com::OutHeld(stack, this->stack); }
    _com_ptr_t<IUnknown> activeView;
    _com_ptr_t<IHostMaps> maps;
    _com_ptr_t<IHostOperationStack> stack;
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }
    std::size_t SinkCount() { return points_.Point(IID_IHostDocumentEvents)->Sinks().size(); }
    template <class F>
    void Raise(F&& f) {
        // The cast does not query for the interface; it relies on the point holding its sinks as
        // IHostDocumentEvents pointers.
        points_.Point(IID_IHostDocumentEvents)->ForEachSink([&](IUnknown* s) { f(static_cast<IHostDocumentEvents*>(s)); });
    }

private:
    com::ConnectionPoints points_;
};

class Editor final : public com::Object<IHostEditor, IConnectionPointContainer, IHostSnapEnvironment> {
public:
    Editor() : points_(this, {IID_IHostEditEvents, IID_IHostEditEvents2}) {}
    HRESULT get_EditState(LONG* state) override {
        if (!state) return E_POINTER;
        *state = editState;
        // The state is written first, so with a failing `stateAnswer` the caller gets both the
        // failure code and the value.
        return stateAnswer;
    }
    HRESULT get_EditWorkspace(IUnknown** workspace) override { return com::OutHeld(workspace, this->workspace); }
    HRESULT get_Display(IUnknown** display) override { return com::OutHeld(display, this->display); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }
    // `iid` is one of the two event interfaces named in the constructor; each has its own list of
    // sinks.
    std::size_t SinkCount(REFIID iid) { return points_.Point(iid)->Sinks().size(); }
    template <class F>
    void Raise(F&& f) {
        points_.Point(IID_IHostEditEvents)->ForEachSink([&](IUnknown* s) { f(static_cast<IHostEditEvents*>(s)); });
    }
    template <class F>
    void Raise2(F&& f) {
        // A sink connected only for IHostEditEvents is not reached from here, nor one connected
        // only for IHostEditEvents2 from Raise.
        points_.Point(IID_IHostEditEvents2)->ForEachSink([&](IUnknown* s) { f(static_cast<IHostEditEvents2*>(s)); });
    }

    // IHostSnapEnvironment: the agents in order.
    HRESULT put_SnapToleranceUnits(LONG units) override { return snapUnits = units, S_OK; }
    HRESULT get_SnapToleranceUnits(LONG* units) override { return *units = snapUnits, S_OK; }
    HRESULT put_SnapTolerance(double t) override { return snapTolerance = t, S_OK; }
    HRESULT get_SnapTolerance(double* t) override { return *t = snapTolerance, S_OK; }
    // Drops the references to the agents but leaves tolerance and units as they are.
    HRESULT ClearSnapAgents() override { return snapAgents.clear(), S_OK; }
    HRESULT get_SnapAgentCount(LONG* count) override { return *count = static_cast<LONG>(snapAgents.size()), S_OK; }
    HRESULT get_SnapAgent(LONG i, IUnknown** agent) override {
        // The sign is tested before the cast to an unsigned type. With two agents, 0 and 1 are
        // valid.
        if (i < 0 || static_cast<std::size_t>(i) >= snapAgents.size()) return E_INVALIDARG;
        return com::OutHeld(agent, snapAgents[static_cast<std::size_t>(i)]);
    }
    HRESULT RemoveSnapAgent(LONG i) override {
        if (i < 0 || static_cast<std::size_t>(i) >= snapAgents.size()) return E_INVALIDARG;
        // Later agents move down by one: removing 0 from A, B, C leaves B at 0 and C at 1, so a
        // loop that removes several should run from the end.
        snapAgents.erase(snapAgents.begin() + i);
        return S_OK;
    }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    // The new element takes its own reference and goes last; adding the same agent twice gives two
    // entries.
    HRESULT AddSnapAgent(IUnknown* agent) override { return snapAgents.emplace_back(agent), S_OK; }

    LONG snapUnits = 0;
    double snapTolerance = 0;
    std::vector<_com_ptr_t<IUnknown>> snapAgents;
    LONG editState = 0;
    HRESULT stateAnswer = S_OK;
    _com_ptr_t<IUnknown> workspace;
    _com_ptr_t<IUnknown> display;

private:
    com::ConnectionPoints points_;
};

class Application final : public com::Object<IApplication> {
public:
    Application() : document(new Document()), editor(new Editor()) {}
    ~Application() override {
        // Gives up only the application's reference, so a document or editor still held elsewhere
        // lives on.
        document->Release();
        editor->Release();
    }
    HRESULT get_Document(IHostDocument** out) override {
        if (!out) return E_POINTER;
        calls.push_back("document");
        *out = document;
        document->AddRef();
        return S_OK;
    }
    HRESULT get_hWnd(LONG* handle) override {
        if (!handle) return E_POINTER;
        *handle = 0;
        return S_OK;
    }
    HRESULT FindExtension(IUID* clsid, IUnknown** extension) override {
        if (!extension) return E_POINTER;
        *extension = nullptr;
        if (!clsid) return E_INVALIDARG;
        VARIANT v;
        VariantInit(&v);
        HRESULT hr = clsid->get_Value(&v);
        if (FAILED(hr)) return hr;
        GUID g{};
        // The type is tested first because `bstrVal` is meaningful only for VT_BSTR. A value of
        // another type counts as unparsed, not as an error.
        const bool parsed = v.vt == VT_BSTR && com::ParseGuid(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), &g);
        // The text belongs to the variant, so it is freed only after parsing.
        VariantClear(&v);
        // Logged for unknown or unparsable identifiers too, but not when `clsid` is null or its
        // value could not be read.
        calls.push_back("find extension");
        // An extension that is not found is S_OK with null, so callers must test the pointer and
        // not just the result.
        if (parsed && g == CLSID_HostEditor && withEditor)
            (*extension = static_cast<IHostEditor*>(editor))->AddRef();
        return S_OK;
    }

    Document* const document;  // one reference each, the application's
    Editor* const editor;
    // Set to false to act as a host without the editor extension; `editor` itself still exists.
    bool withEditor = true;
    std::vector<std::string> calls;
};

}  // namespace survey::fakes
