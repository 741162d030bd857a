/*
 * Follows the survey layers of the focus map and keeps one event sink per dataset, however many
 * layers show it. AdviseViewEvents finds the focus map, which ScanLayers and CountLayersOn then
 * walk, so it has to come first. Added layers raise the user count of their dataset's sink and
 * removed ones lower it; at zero the sink is disconnected and dropped. A layer that has no usable
 * dataset yet is watched for its own events instead. Both maps are keyed by COM identity, and
 * their entries hold references that keep those keys valid.
 */
#include "survey/editor/SurveyLayerTracking.h"

#include <new>

#include "platform/host/HostDisplay.h"
#include "platform/host/HostMapLayers.h"
#include "platform/host/carto/map_events.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/EditWorkspace.h"

namespace survey {

namespace {

// The dataset a usable layer shows and its identity; null when the layer is
// not valid or has no dataset (hr the read's answer).
_com_ptr_t<ISurveyDataset> UsableDataset(ISurveyLayer* layer, HRESULT* hr) {
    *hr = S_OK;
    _com_ptr_t<IHostLayer> host(layer);
    if (!host) return nullptr;
    VARIANT_BOOL valid = VARIANT_FALSE;
    if (FAILED(host->get_Valid(&valid)) || valid != VARIANT_TRUE) return nullptr;
    _com_ptr_t<ISurveyDataset> dataset;
    *hr = layer->get_Dataset(&dataset);
    // For a layer that is not valid, hr stays S_OK although null is returned, so callers have to
    // test the pointer.
    if (FAILED(*hr)) return nullptr;
    return dataset;
}

_com_ptr_t<IUnknown> WorkspaceOf(IUnknown* dataset) {
    _com_ptr_t<ISurveyDataset> d(dataset);
    _com_ptr_t<IUnknown> workspace;
    if (!d || FAILED(d->get_Workspace(&workspace))) return nullptr;
    return workspace;
}

}  // namespace

// Goes from the document to its active view and on to that view's focus map. The old connection is
// dropped first, so if a step on the way fails no focus map is left and the layer walks do
// nothing.
void SurveyLayerTracking::AdviseViewEvents(IUnknown* document) {
    UnadviseViewEvents();
    _com_ptr_t<IHostDocumentMaps> maps(document);
    if (!maps) return;
    _com_ptr_t<IUnknown> view;
    if (FAILED(maps->get_ActiveView(&view)) || !view) return;
    _com_ptr_t<IHostActiveView> active(view);
    if (!active) return;
    _com_ptr_t<IUnknown> map;
    if (FAILED(active->get_FocusMap(&map)) || !map) return;
    // Kept even when the advise below fails, because walking the layers needs the map but not its
    // events.
    focusMap_ = map;
    (void)AdviseEvents(focusMap_, viewEvents_, IID_IHostActiveViewEvents, &focusCookie_);
}

void SurveyLayerTracking::UnadviseViewEvents() {
    if (!focusMap_) return;
    (void)UnadviseEvents(focusMap_, viewEvents_, IID_IHostActiveViewEvents, &focusCookie_);
    // The map is needed to take the connection back, so it is let go only afterwards.
    focusMap_ = nullptr;
}

// Every successful call counts one user, so each added layer needs one OnLayerRemoved. Two layers
// on one dataset give a count of 2, and the sink goes with the second removal.
HRESULT SurveyLayerTracking::OnLayerAdded(ISurveyLayer* layer, bool connectNow) {
    if (!layer || !_com_ptr_t<IHostLayer>(layer)) return S_OK;
    HRESULT hr = S_OK;
    _com_ptr_t<ISurveyDataset> dataset = UsableDataset(layer, &hr);
    if (!dataset) {
        (void)WatchLayer(layer);
        return E_FAIL;
    }
    // Layers may hand out different interface pointers to one dataset; the identity makes them
    // meet at the same entry.
    IUnknown* key = com::IdentityOf(dataset.GetInterfacePtr());
    if (auto it = sinks_.find(key); it != sinks_.end()) {
        it->second.sink->AddUser();
        return S_OK;
    }
    _com_ptr_t<SurveyEventsSink> sink;
    sink.Attach(new (std::nothrow) SurveyEventsSink());
    if (!sink) return E_OUTOFMEMORY;
    if (FAILED(hr = sink->Init(connectNow ? TRUE : FALSE, dataset, owner_))) return hr;
    try {
        // The entry holds a reference to the key object. Without it the object could go away and
        // its address be reused by another dataset.
        sinks_.emplace(key, SinkEntry{_com_ptr_t<IUnknown>(key), sink});
    } catch (const std::bad_alloc&) {
        (void)sink->Disconnect();
        return E_OUTOFMEMORY;
    }
    // Counted only once the entry is in the map, so a failed insertion leaves no user behind.
    sink->AddUser();
    return S_OK;
}

HRESULT SurveyLayerTracking::OnLayerRemoved(ISurveyLayer* layer) {
    if (!layer) return S_OK;
    _com_ptr_t<IHostLayer> host(layer);
    if (!host) return S_OK;
    // Done before the validity test, since a watched layer may still be invalid and the function
    // would return without ending the watch.
    UnwatchLayer(layer);
    VARIANT_BOOL valid = VARIANT_FALSE;
    if (FAILED(host->get_Valid(&valid)) || valid != VARIANT_TRUE) return S_OK;
    _com_ptr_t<ISurveyDataset> dataset;
    if (FAILED(layer->get_Dataset(&dataset)) || !dataset) return E_FAIL;
    auto it = sinks_.find(com::IdentityOf(dataset.GetInterfacePtr()));
    if (it == sinks_.end()) return S_OK;
    if (it->second.sink->ReleaseUser() == 0) {
        (void)it->second.sink->Disconnect();
        sinks_.erase(it);
    }
    return S_OK;
}

// Hands f the focus map's survey layers one by one; f returns false to stop early. Without a focus
// map, or when the host gives no enumeration, f is not called at all.
template <class F>
void SurveyLayerTracking::ForEachLayer(F&& f) const {
    _com_ptr_t<IHostMap> map(focusMap_);
    if (!map) return;
    _com_ptr_t<IUID> kind;
    if (FAILED(kind.CreateInstance(CLSID_UID)) || FAILED(PutGuidIntoUID(kind, IID_ISurveyLayer))) return;
    _com_ptr_t<IHostEnumLayer> layers;
    if (FAILED(map->get_Layers(kind, VARIANT_TRUE, &layers)) || !layers) return;
    (void)layers->Reset();
    for (;;) {
        _com_ptr_t<IUnknown> item;
        if (layers->Next(&item) != S_OK || !item) break;
        _com_ptr_t<ISurveyLayer> layer(item);
        // An item that does not answer ISurveyLayer is skipped and the walk goes on.
        if (layer && !f(layer.GetInterfacePtr())) break;
    }
}

void SurveyLayerTracking::ScanLayers(bool connectNow) {
    ForEachLayer([&](ISurveyLayer* layer) {
        (void)OnLayerAdded(layer, connectNow);
        return true;
    });
}

// Drops every sink whatever its user count. UnwatchLayer erases the entry it is given, which is
// what brings the first loop to its end.
void SurveyLayerTracking::ReleaseLayers() {
    while (!watched_.empty()) UnwatchLayer(watched_.begin()->first);
    // Each sink leaves the map before it is disconnected: a sink that goes
    // with the entry never sees a half-erased map.
    while (!sinks_.empty()) {
        // This local reference keeps the sink alive once its entry has been erased, until
        // Disconnect has returned.
        _com_ptr_t<SurveyEventsSink> sink = sinks_.begin()->second.sink;
        sinks_.erase(sinks_.begin());
        (void)sink->Disconnect();
    }
}

LONG SurveyLayerTracking::CountLayersOn(IUnknown* editWorkspace) const {
    // -1 says that there is no map to count in, which differs from 0 layers on the workspace.
    if (!focusMap_) return -1;
    LONG n = 0;
    ForEachLayer([&](ISurveyLayer* layer) {
        if (IsLayerOn(layer, editWorkspace)) ++n;
        return true;
    });
    return n;
}

bool SurveyLayerTracking::IsLayerOn(ISurveyLayer* layer, IUnknown* editWorkspace) {
    if (!layer || !editWorkspace) return false;
    HRESULT hr = S_OK;
    _com_ptr_t<ISurveyDataset> dataset = UsableDataset(layer, &hr);
    if (!dataset) return false;
    return SameEditWorkspace(WorkspaceOf(dataset), editWorkspace);
}

// Compares workspaces by COM identity. The list holds references, so the sinks stay alive even if
// the map changes while a caller works through it.
std::vector<_com_ptr_t<SurveyEventsSink>> SurveyLayerTracking::SinksOf(IUnknown* editWorkspace) const {
    std::vector<_com_ptr_t<SurveyEventsSink>> sinks;
    if (!editWorkspace) return sinks;
    IUnknown* target = com::IdentityOf(editWorkspace);
    for (const auto& [key, entry] : sinks_) {
        _com_ptr_t<IUnknown> workspace = WorkspaceOf(entry.dataset);
        if (workspace && com::IdentityOf(workspace.GetInterfacePtr()) == target) sinks.push_back(entry.sink);
    }
    return sinks;
}

// The pointer is borrowed: no reference is added, and it holds only as long as the entry stays in
// the map.
SurveyEventsSink* SurveyLayerTracking::SinkFor(IUnknown* dataset) const {
    if (!dataset) return nullptr;
    auto it = sinks_.find(com::IdentityOf(dataset));
    return it == sinks_.end() ? nullptr : it->second.sink.GetInterfacePtr();
}

// Stops at the first failure; sinks connected before it stay connected.
HRESULT SurveyLayerTracking::ConnectSinks(IUnknown* editWorkspace) {
    for (auto& sink : SinksOf(editWorkspace)) {
        const HRESULT hr = sink->Connect();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT SurveyLayerTracking::DisconnectSinks() {
    // Collected first, so that a change to sinks_ during a Disconnect cannot invalidate the loop.
    // The entries and their user counts stay, and ConnectSinks can connect the sinks again.
    std::vector<_com_ptr_t<SurveyEventsSink>> sinks;
    for (auto& [key, entry] : sinks_) sinks.push_back(entry.sink);
    for (auto& sink : sinks) {
        const HRESULT hr = sink->Disconnect();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT SurveyLayerTracking::WatchLayer(ISurveyLayer* layer) {
    IUnknown* key = com::IdentityOf(layer);
    DWORD cookie = 0;
    // The connection is made before the map is checked, so each later way out that does not store
    // the cookie has to take the connection back.
    const HRESULT hr = AdviseEvents(layer, layerEvents_, IID_ISurveyLayerEvents, &cookie);
    if (FAILED(hr)) return hr;
    if (watched_.count(key)) {
        // Watched already: one connection per layer.
        (void)UnadviseEvents(layer, layerEvents_, IID_ISurveyLayerEvents, &cookie);
        return S_OK;
    }
    try {
        watched_.emplace(key, Watch{_com_ptr_t<IUnknown>(key), cookie});
    } catch (const std::bad_alloc&) {
        (void)UnadviseEvents(layer, layerEvents_, IID_ISurveyLayerEvents, &cookie);
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void SurveyLayerTracking::UnwatchLayer(IUnknown* layer) {
    auto it = watched_.find(com::IdentityOf(layer));
    if (it == watched_.end()) return;
    // Copied because erasing destroys the entry. The copy keeps the layer alive and holds the
    // cookie for the unadvise, which runs when the map no longer lists the layer.
    Watch w = it->second;
    watched_.erase(it);
    (void)UnadviseEvents(w.layer, layerEvents_, IID_ISurveyLayerEvents, &w.cookie);
}

}  // namespace survey
