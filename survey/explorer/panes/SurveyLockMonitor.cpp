/*
 * Follows the layers of the document's maps and turns them into one lock per survey. Init finds
 * the document and the editor, Start takes the edit workspace, walks the maps and then connects to
 * their events, and Stop gives the locks back. Layers from the walk and from the events take the
 * same path: HandleLayer opens groups, and AddSurveyLayer or RemoveSurveyLayer changes the use
 * counts in surveys_. editWorkspace_ is the filter for both, so once Stop has cleared it, layer
 * events change nothing.
 */
#include "survey/explorer/panes/SurveyLockMonitor.h"

#include <algorithm>

#include "platform/com/uid.h"
#include "platform/host/edit/versions.h"
#include "survey/common/ComUtilities.h"

namespace survey {

namespace {

// Workspaces of this type lock nothing.
constexpr LONG kUnlockedWorkspaceType = 1;
constexpr LONG kLockPending = 4;
constexpr LONG kLockHeldRemotely = 16;

// The COM identity (no reference kept; the object lives on in p).
IUnknown* ObjectIdentity(IUnknown* p) {
    if (!p) return nullptr;
    _com_ptr_t<IUnknown> unk;
    // COM promises the same pointer for the same object only when IUnknown is asked for, so
    // pointers to other interfaces must pass through here before they are compared.
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)))) return nullptr;
    return unk.GetInterfacePtr();
}
template <class I>
IUnknown* ObjectIdentity(const _com_ptr_t<I>& p) {
    return ObjectIdentity(static_cast<IUnknown*>(p.GetInterfacePtr()));
}

// The surveys a layer shows, in its order.
std::vector<_com_ptr_t<IUnknown>> SurveysOf(ISurveyLayer* layer) {
    std::vector<_com_ptr_t<IUnknown>> surveys;
    _com_ptr_t<IEnumSurveys> en;
    if (FAILED(layer->get_Surveys(&en)) || !en) return surveys;
    for (;;) {
        _com_ptr_t<IUnknown> survey;
        // The end of the enumeration may be a success code such as S_FALSE, so the loop goes on
        // for S_OK alone.
        if (en->Next(&survey) != S_OK || !survey) break;
        surveys.push_back(survey);
    }
    return surveys;
}

}  // namespace

SurveyLockMonitor::~SurveyLockMonitor() {
    // The maps' connections hold no reference to the monitor: keep its
    // count above zero while they are dropped, so that no release of the
    // maps' points deletes it again.
    AddRef();
    // The events end before the locks go, so no layer event can add an entry to a monitor that is
    // being destroyed.
    DropMaps();
    ReleaseAll();
}

HRESULT SurveyLockMonitor::Init(IApplication* application) {
    if (!application) return E_INVALIDARG;
    _com_ptr_t<IHostDocument> document;
    HRESULT hr = application->get_Document(&document);
    if (FAILED(hr)) return hr;
    if (!document) return E_FAIL;
    document_ = document;
    _com_ptr_t<IUID> id;
    if (FAILED(hr = id.CreateInstance(CLSID_UID))) return hr;
    if (FAILED(hr = PutGuidIntoUID(id, CLSID_HostEditor))) return hr;
    _com_ptr_t<IUnknown> found;
    if (FAILED(hr = application->FindExtension(id, &found))) return hr;
    if (!found) return S_OK;
    editor_ = found;
    if (!editor_) return E_FAIL;
    LONG state = 0;
    if (SUCCEEDED(editor_->get_EditState(&state)) && state == 1) (void)RefreshMaps();
    return S_OK;
}

std::vector<_com_ptr_t<IUnknown>> SurveyLockMonitor::Maps() const {
    std::vector<_com_ptr_t<IUnknown>> out;
    _com_ptr_t<IHostDocumentMaps> document(document_);
    _com_ptr_t<IHostMaps> maps;
    if (!document || FAILED(document->get_Maps(&maps)) || !maps) return out;
    LONG n = 0;
    if (FAILED(maps->get_Count(&n))) return out;
    for (LONG i = 0; i < n; ++i) {
        _com_ptr_t<IUnknown> map;
        if (SUCCEEDED(maps->get_Item(i, &map)) && map) out.push_back(map);
    }
    return out;
}

HRESULT SurveyLockMonitor::Start() {
    if (!editor_) return E_FAIL;
    editWorkspace_ = nullptr;
    HRESULT hr = editor_->get_EditWorkspace(&editWorkspace_);
    if (FAILED(hr)) return hr;
    if (!editWorkspace_) return E_FAIL;
    LONG type = 0;
    if (_com_ptr_t<IHostWorkspaceInfo> info(editWorkspace_); info && SUCCEEDED(info->get_Type(&type)) &&
                                                             type == kUnlockedWorkspaceType) {
        // Counts as monitoring with no lock and no connection made here, so that a later Stop
        // still clears the workspace.
        monitoring_ = true;
        return S_OK;
    }
    if (!_com_ptr_t<IHostDocumentMaps>(document_)) return S_OK;
    std::vector<IUnknown*> walked;  // a map listed twice is walked once
    for (const _com_ptr_t<IUnknown>& m : Maps()) {
        _com_ptr_t<IHostMapView> map(m);
        if (!map) continue;
        IUnknown* identity = ObjectIdentity(map);
        // Walking a map twice would count its layers twice, and removing them once would then
        // leave the surveys locked.
        if (std::find(walked.begin(), walked.end(), identity) != walked.end()) continue;
        walked.push_back(identity);
        LONG n = 0;
        if (FAILED(hr = map->get_LayerCount(&n))) return hr;
        for (LONG i = 0; i < n; ++i) {
            _com_ptr_t<IUnknown> layer;
            if (SUCCEEDED(map->get_Layer(i, &layer)) && layer) (void)AddLayer(layer);
        }
    }
    // Set before RefreshMaps, which makes no connection while monitoring_ is false.
    monitoring_ = true;
    (void)RefreshMaps();
    return S_OK;
}

// The argument is unused: the locks go whether or not the edits are saved. The map connections
// stay until the next RefreshMaps or the destructor.
HRESULT SurveyLockMonitor::Stop(VARIANT_BOOL) {
    if (!monitoring_) return S_OK;
    ReleaseAll();
    editWorkspace_ = nullptr;
    monitoring_ = false;
    return S_OK;
}

HRESULT SurveyLockMonitor::RefreshMaps() {
    DropMaps();
    if (!monitoring_) return S_OK;
    for (const _com_ptr_t<IUnknown>& m : Maps()) {
        _com_ptr_t<IHostMapView> map(m);
        if (!map) continue;
        IUnknown* identity = ObjectIdentity(map);
        bool listed = false;
        for (const MapConnection& c : maps_) listed = listed || ObjectIdentity(c.map) == identity;
        if (listed) continue;
        // A map that can't be connected is kept with cookie 0, which DropMaps takes as nothing to
        // disconnect.
        MapConnection c{_com_ptr_t<IUnknown>(map), 0};
        if (FAILED(AdviseEvents(map, static_cast<IHostActiveViewEvents*>(this), IID_IHostActiveViewEvents, &c.cookie)))
            c.cookie = 0;
        maps_.push_back(std::move(c));
    }
    return S_OK;
}

void SurveyLockMonitor::DropMaps() {
    for (MapConnection& c : maps_)
        if (c.cookie) (void)UnadviseEvents(c.map, static_cast<IHostActiveViewEvents*>(this), IID_IHostActiveViewEvents, &c.cookie);
    maps_.clear();
}

void SurveyLockMonitor::ReleaseAll() {
    std::vector<Entry> entries;
    // The list is emptied before the calls out, so a call back into the monitor during Unlock
    // doesn't meet a list that is being walked. Each entry stands for one Lock, so it gets one
    // Unlock even when its use count is 3.
    entries.swap(surveys_);
    for (Entry& e : entries)
        if (_com_ptr_t<ISurveyLock> lock(e.survey); lock) (void)lock->Unlock();
}

int SurveyLockMonitor::UseCount(IUnknown* survey) const {
    IUnknown* identity = ObjectIdentity(survey);
    for (const Entry& e : surveys_)
        if (e.survey.GetInterfacePtr() == identity) return e.uses;
    return 0;
}

// Compares identities, so any interface pointer of the survey will do. Don't keep the iterator
// across a push_back or erase on surveys_.
std::vector<SurveyLockMonitor::Entry>::iterator SurveyLockMonitor::Find(IUnknown* survey) {
    IUnknown* identity = ObjectIdentity(survey);
    for (auto it = surveys_.begin(); it != surveys_.end(); ++it)
        if (it->survey.GetInterfacePtr() == identity) return it;
    return surveys_.end();
}

HRESULT SurveyLockMonitor::ItemAdded(VARIANT item) {
    if ((item.vt == VT_UNKNOWN || item.vt == VT_DISPATCH) && item.punkVal)
        if (_com_ptr_t<IHostLayer> layer(item.punkVal); layer) return AddLayer(layer);
    return S_OK;
}

HRESULT SurveyLockMonitor::ItemDeleted(VARIANT item) {
    if ((item.vt == VT_UNKNOWN || item.vt == VT_DISPATCH) && item.punkVal)
        if (_com_ptr_t<IHostLayer> layer(item.punkVal); layer) return RemoveLayer(layer);
    return S_OK;
}

// Runs through nested groups by calling itself, so a group counts for the survey layers below it.
// Layers that are neither groups nor survey layers give S_OK.
HRESULT SurveyLockMonitor::HandleLayer(IUnknown* layer, bool add) {
    if (!layer) return E_POINTER;
    if (_com_ptr_t<IHostGroupLayer>(layer)) {
        _com_ptr_t<IHostCompositeLayer> group(layer);
        if (!group) return E_FAIL;
        LONG n = 0;
        if (FAILED(group->get_Count(&n))) return S_OK;
        for (LONG i = 0; i < n; ++i) {
            _com_ptr_t<IUnknown> child;
            if (SUCCEEDED(group->get_Layer(i, &child)) && child) (void)HandleLayer(child, add);
        }
        return S_OK;
    }
    if (_com_ptr_t<ISurveyLayer> survey(layer); survey) return add ? AddSurveyLayer(survey) : RemoveSurveyLayer(survey);
    return S_OK;
}

bool SurveyLockMonitor::InEditWorkspace(ISurveyLayer* layer) const {
    if (!editWorkspace_ || !layer) return false;
    _com_ptr_t<ISurveyDataset> dataset;
    if (FAILED(layer->get_Dataset(&dataset)) || !dataset) return false;
    _com_ptr_t<IUnknown> workspace;
    if (FAILED(dataset->get_Workspace(&workspace)) || !workspace) return false;
    return ObjectIdentity(workspace) == ObjectIdentity(editWorkspace_);
}

HRESULT SurveyLockMonitor::AddSurveyLayer(ISurveyLayer* layer) {
    if (!layer) return E_INVALIDARG;
    if (!InEditWorkspace(layer)) return S_FALSE;
    bool redraw = false;
    for (const _com_ptr_t<IUnknown>& survey : SurveysOf(layer)) {
        _com_ptr_t<ISurveyLock> lock(survey);
        if (!lock) continue;
        // Read before BeginUse and Lock, since either may change the state that is compared
        // further down.
        LONG before = 0;
        (void)lock->get_LockState(&before);
        VARIANT_BOOL used = VARIANT_FALSE;
        (void)lock->BeginUse(&used);
        // Example: two layers show the same survey. The first locks it and stores an entry with
        // uses 1, the second only raises uses to 2. RemoveSurveyLayer then lowers it to 1, and for
        // the last layer it erases the entry and unlocks.
        if (auto it = Find(survey); it != surveys_.end()) {
            ++it->uses;
        } else if (SUCCEEDED(lock->Lock())) {
            // A lock that could not be taken leaves no entry to release.
            try {
                // Without an entry nothing would release the lock later, so a failed insertion
                // gives it back at once.
                surveys_.push_back(Entry{1, _com_ptr_t<IUnknown>(ObjectIdentity(survey))});
            } catch (const std::bad_alloc&) {
                (void)lock->Unlock();
                return E_OUTOFMEMORY;
            }
        }
        LONG after = 0;
        // Only the step from 4 to 16 asks for a redraw, and the view is refreshed once after the
        // loop however many surveys made it.
        if (before == kLockPending && SUCCEEDED(lock->get_LockState(&after)) && after == kLockHeldRemotely) redraw = true;
    }
    if (redraw) {
        _com_ptr_t<IHostDocumentMaps> document(document_);
        _com_ptr_t<IUnknown> view;
        if (document && SUCCEEDED(document->get_ActiveView(&view)))
            if (_com_ptr_t<IHostMapView> active(view); active) (void)active->Refresh();
    }
    return S_OK;
}

HRESULT SurveyLockMonitor::RemoveSurveyLayer(ISurveyLayer* layer) {
    if (!layer) return E_INVALIDARG;
    if (!InEditWorkspace(layer)) return S_FALSE;
    for (const _com_ptr_t<IUnknown>& survey : SurveysOf(layer)) {
        _com_ptr_t<ISurveyLock> lock(survey);
        if (!lock) continue;
        (void)lock->EndUse();
        auto it = Find(survey);
        if (it == surveys_.end()) continue;  // never locked: nothing to release
        if (it->uses > 1) {
            --it->uses;
            continue;
        }
        // The entry goes first; lock still holds a reference, so the survey outlives the erase and
        // can be unlocked.
        surveys_.erase(it);
        (void)lock->Unlock();
    }
    return S_OK;
}

}  // namespace survey
