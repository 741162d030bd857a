// The survey layers of the focus map as the editing extension follows them:
// the focus map whose contents events it hears, one events sink per survey
// dataset that a layer shows (with a use count of those layers), and the
// layers that were not usable when seen, watched until they change.
#pragma once

#include <map>
#include <vector>

#include "platform/com/ptr.h"
#include "survey/editor/Tessaly.h"
#include "survey/explorer/SurveyEventsSink.h"

namespace survey {

class SurveyLayerTracking {
public:
    // The extension's sinks of the focus map's and of the layers' events
    // (not held: the extension owns this object).
    SurveyLayerTracking(IUnknown* viewEvents, IUnknown* layerEvents, SurveyEventsSink::RowStateChanged owner)
        : viewEvents_(viewEvents), layerEvents_(layerEvents), owner_(std::move(owner)) {}
    ~SurveyLayerTracking() {
        ReleaseLayers();
        UnadviseViewEvents();
    }
    SurveyLayerTracking(const SurveyLayerTracking&) = delete;
    SurveyLayerTracking& operator=(const SurveyLayerTracking&) = delete;

    // The focus map of the document's active view, its contents events
    // connected; failures leave no focus map.
    void AdviseViewEvents(IUnknown* document);
    void UnadviseViewEvents();
    IUnknown* FocusMap() const { return focusMap_; }

    // A layer shown: its dataset's sink gains a user (made, and connected
    // with connectNow, for a new dataset). A layer not usable yet is
    // watched through its events: E_FAIL.
    HRESULT OnLayerAdded(ISurveyLayer* layer, bool connectNow);
    // A layer gone: the sink loses a user and goes with the last one.
    HRESULT OnLayerRemoved(ISurveyLayer* layer);
    // Every survey layer of the focus map, as added.
    void ScanLayers(bool connectNow);
    // Disconnects and drops every sink and layer watch.
    void ReleaseLayers();

    // The focus map's survey layers on the workspace; -1 without a focus map.
    LONG CountLayersOn(IUnknown* editWorkspace) const;
    static bool IsLayerOn(ISurveyLayer* layer, IUnknown* editWorkspace);

    // The sinks whose dataset is stored in the workspace (same object), in
    // map order.
    std::vector<_com_ptr_t<SurveyEventsSink>> SinksOf(IUnknown* editWorkspace) const;
    // The sink of the dataset; null when none.
    SurveyEventsSink* SinkFor(IUnknown* dataset) const;
    // Connects the sinks of the workspace: the first failure ends the walk.
    HRESULT ConnectSinks(IUnknown* editWorkspace);
    // Disconnects every sink: the first failure ends the walk.
    HRESULT DisconnectSinks();

    std::size_t SinkCount() const { return sinks_.size(); }
    std::size_t WatchedLayerCount() const { return watched_.size(); }

private:
    struct SinkEntry {
        _com_ptr_t<IUnknown> dataset;  // the key's object
        _com_ptr_t<SurveyEventsSink> sink;
    };
    struct Watch {
        _com_ptr_t<IUnknown> layer;
        DWORD cookie = 0;
    };
    HRESULT WatchLayer(ISurveyLayer* layer);
    void UnwatchLayer(IUnknown* layer);
    // Each survey layer of the focus map until f answers false.
    template <class F>
    void ForEachLayer(F&& f) const;

    IUnknown* const viewEvents_;
    IUnknown* const layerEvents_;
    SurveyEventsSink::RowStateChanged owner_;
    _com_ptr_t<IUnknown> focusMap_;
    DWORD focusCookie_ = 0;
    std::map<IUnknown*, SinkEntry> sinks_;  // by the dataset's identity
    std::map<IUnknown*, Watch> watched_;    // by the layer's identity
};

}  // namespace survey
