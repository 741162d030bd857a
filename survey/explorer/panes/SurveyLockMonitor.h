// Keeps the surveys of the edit session locked: every survey that a survey
// layer of the document's maps shows, with its dataset in the edit
// workspace, is locked once however many layers show it, while the editor
// edits. Layers added to and removed from the maps during the session are
// followed through the maps' events.
#pragma once

#include <memory>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/carto/map_events.h"
#include "survey/editor/Tessaly.h"

namespace survey {

class SurveyLockMonitor final : public com::Object<IHostActiveViewEvents> {
public:
    ~SurveyLockMonitor() override;

    // Takes the document and the editor of the application.
    HRESULT Init(IApplication* application);
    // Locks the surveys of the maps' layers in the edit workspace and
    // listens to the maps.
    HRESULT Start();
    // Releases every lock.
    HRESULT Stop(VARIANT_BOOL save);
    // Listens to the document's maps again (when monitoring).
    HRESULT RefreshMaps();
    HRESULT AddLayer(IUnknown* layer) { return HandleLayer(layer, true); }
    HRESULT RemoveLayer(IUnknown* layer) { return HandleLayer(layer, false); }

    // The surveys locked and how many layers use each (0: not locked).
    std::size_t LockCount() const { return surveys_.size(); }
    int UseCount(IUnknown* survey) const;
    std::size_t MapCount() const { return maps_.size(); }
    bool Monitoring() const { return monitoring_; }

    HRESULT ContentsChanged() override { return S_OK; }
    HRESULT ContentsCleared() override { return S_OK; }
    HRESULT ItemAdded(VARIANT item) override;
    HRESULT ItemDeleted(VARIANT item) override;
    HRESULT ItemReordered() override { return S_OK; }
    HRESULT SelectionChanged() override { return S_OK; }
    HRESULT ViewRefreshed() override { return S_OK; }
    HRESULT AfterDraw(IUnknown*, LONG) override { return S_OK; }
    HRESULT AfterItemDraw() override { return S_OK; }
    HRESULT FocusMapChanged() override { return S_OK; }
    HRESULT SpatialReferenceChanged() override { return S_OK; }

private:
    struct Entry {
        int uses = 1;
        _com_ptr_t<IUnknown> survey;  // its identity
    };
    struct MapConnection {
        _com_ptr_t<IUnknown> map;
        DWORD cookie = 0;
    };

    HRESULT HandleLayer(IUnknown* layer, bool add);
    HRESULT AddSurveyLayer(ISurveyLayer* layer);
    HRESULT RemoveSurveyLayer(ISurveyLayer* layer);
    bool InEditWorkspace(ISurveyLayer* layer) const;
    std::vector<Entry>::iterator Find(IUnknown* survey);
    void DropMaps();
    void ReleaseAll();
    // The document's maps; empty when it is not a map document.
    std::vector<_com_ptr_t<IUnknown>> Maps() const;

    std::vector<Entry> surveys_;
    std::vector<MapConnection> maps_;
    _com_ptr_t<IUnknown> document_;
    _com_ptr_t<IHostEditor> editor_;
    _com_ptr_t<IUnknown> editWorkspace_;
    bool monitoring_ = false;
};

}  // namespace survey
