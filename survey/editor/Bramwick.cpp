/*
 * Runs a survey editor as an extension of a host map application: it keeps a history of explorer
 * items, follows the host's documents, layers and edit sessions, and stores its settings in a
 * stream. Start connects it to the application's objects, after which host events drive it until
 * Stop ends the connections. What the user sees follows one chain: the history's current item
 * yields the current object, which decides the tool, the explorer's panes and the map highlight,
 * and then events go to the active tool and the connected sinks. Edit operations need the
 * session's workspace and pass through the layers' sinks before they reach it. CreateBramwick runs
 * FinalConstruct before handing the object out, because the explorer and highlight that many
 * methods use are made there.
 */
#include "survey/editor/Bramwick.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "platform/com/classes.h"
#include "platform/host/carto/map_events.h"
#include "platform/host/edit/operations.h"
#include "platform/host/edit/snapping.h"
#include "platform/host/edit/versions.h"
#include "platform/host/HostDisplay.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/bytes.h"
#include "platform/win32/registry.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/editor/EditWorkspace.h"
#include "survey/editor/SnapAgentManager.h"
#include "survey/editor/SurveyEditOperation.h"
#include "survey/editor/SurveyLayerTracking.h"
#include "survey/editor/SurveySnapEngine.h"
#include "survey/editor/ToolSites.h"
#include "survey/explorer/panes/SurveyLockMonitor.h"
#include "survey/uom/Environment.h"
#include "survey/explorer/ExplorerControl.h"
#include "survey/explorer/panes/ExplorerPanes.h"

namespace survey {


// Ordering by text fixes how extensions_ is walked: GetItem's positions, the order in which
// plug-ins start and stop, and the order of their entries in a saved stream all follow from it.
bool GuidTextLess::operator()(const GUID& a, const GUID& b) const { return com::GuidText(a) < com::GuidText(b); }

// Answers GUID_NULL for a missing key, a missing value, a wrong type or a wrong length, so a
// caller cannot tell these apart and needs no error path.
GUID ReadDefaultToolClass(HKEY root) {
    GUID tool = GUID_NULL;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kConfigurationKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return tool;
    DWORD type = 0;
    DWORD size = sizeof(GUID);
    uint8_t bytes[sizeof(GUID)] = {};
    const LSTATUS s = RegQueryValueExW(key, u"DefaultBramwickTool", nullptr, &type, bytes, &size);
    RegCloseKey(key);
    // A shorter value is read successfully with size lowered to its length, and a longer one fails
    // with ERROR_MORE_DATA, so only a REG_BINARY value of exactly 16 bytes gets through.
    if (s != ERROR_SUCCESS || type != REG_BINARY || size != sizeof(GUID)) return GUID_NULL;
    win32::ByteReader r(bytes, sizeof bytes);
    tool.Data1 = r.U32();
    tool.Data2 = r.U16();
    tool.Data3 = r.U16();
    for (auto& b : tool.Data4) b = r.U8();
    return tool;
}

namespace {

// Save writes this number first and Load refuses a higher one, so it has to rise whenever the
// order or width of the stored fields changes.
constexpr LONG kDocumentVersion = 1;
// RGB(255, 200, 0) as 0x00BBGGRR.
constexpr uint32_t kDefaultHighlightColour = 0x0000C8FF;
// The longest unread plug-in tail kept from a document stream.
constexpr std::size_t kLongestTail = std::size_t(64) << 20;

// Writes 4 + 2 + 2 + 8 = 16 bytes. GetGuid reads the fields in the same order, and GetSizeMax
// counts the same 16 for each plug-in, so the three have to change together.
void PutGuid(win32::ByteWriter& w, const GUID& g) {
    w.U32(g.Data1);
    w.U16(g.Data2);
    w.U16(g.Data3);
    w.Bytes(g.Data4, 8);
}

// The caller must supply at least 16 readable bytes; there is no length to check here.
GUID GetGuid(const uint8_t* p) {
    win32::ByteReader r(p, 16);
    GUID g;
    g.Data1 = r.U32();
    g.Data2 = r.U16();
    g.Data3 = r.U16();
    for (auto& b : g.Data4) b = r.U8();
    return g;
}

// Reads exactly n bytes: S_OK, S_FALSE for a stream that ends first, or the
// read's failure.
HRESULT ReadExactly(IStream* stream, void* bytes, ULONG n) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(bytes, n, &got);
    if (FAILED(hr)) return hr;
    // A stream may report a short read as a success code, so the byte count decides and not the
    // result of Read.
    return got == n ? S_OK : S_FALSE;
}

// A write that succeeds but takes fewer bytes than offered is turned into STG_E_MEDIUMFULL, so
// Save never goes on behind a gap.
HRESULT WriteAll(IStream* stream, const win32::ByteWriter& w) {
    ULONG written = 0;
    const auto& bytes = w.Data();
    const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (FAILED(hr)) return hr;
    return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}

// The history is the centre of the state: current_ picks the item, currentObject_ is what that
// item shows, and the two are refreshed together by RefreshCurrent or reset together by
// ClearHistory. The edit state (editor_, editWorkspace_, surveyEditing_, snapping_) changes with
// the session events. Several bases derive from IUnknown, so a static_cast names the interface
// wherever this object is handed out.
class Bramwick final : public com::Object<IBramwick, IBramwickExtensions, IHostExtension, IPersistStream,
                                          IConnectionPointContainer, IHostEditEvents, IHostEditEvents2,
                                          IHostDocumentEvents, IBramwickEditing, IBramwickToolHost,
                                          IHostActiveViewEvents, ISurveyLayerEvents, IBramwickSnap,
                                          IBramwickUnits, IBramwickExplorer, IBramwickHighlight> {
public:
    // The callbacks keep this and look up layers_ and snapEngine_ when they are called, so they
    // answer with the focus map and the survey sources of that moment, not those of construction.
    Bramwick()
        : points_(this, {IID_IBramwickEvents}),
          layers_(static_cast<IHostActiveViewEvents*>(this), static_cast<ISurveyLayerEvents*>(this),
                  [this](IUnknown* object) { OnRowStateChanged(object); }),
          snapEngine_([this] { return layers_.FocusMap(); }) {
        snapAgents_.SetSources([this] { return snapEngine_.SurveySources(); });
    }

    // ---- IBramwickUnits
    HRESULT GetDefaultFormat(LONG type, IUOMFormat** format) override;
    HRESULT GetType(IUID* category, LONG* type) override;
    HRESULT GetCategory(LONG type, IUID** category) override;
    // The event goes out even for a null or unknown category; sinks then get type -1, the value
    // GetType leaves when it finds no match.
    HRESULT NotifyFormatChanged(IUID* category) override {
        LONG type = -1;
        if (category) (void)GetType(category, &type);
        Fire([type](IBramwickEvents* e) { return e->OnUnitFormatChanged(type); });
        return S_OK;
    }
    HRESULT GetScalarReference(IUnknown* reference, VARIANT_BOOL useMeters, IScalarReference** out) override;

    // ---- IBramwickSnap
    HRESULT Snap(IUnknown* point, IUnknown** object, IUnknown** location, VARIANT_BOOL* snapped) override {
        // The snapping flag and the agent set are passed with each call, so the engine follows the
        // edit session without holding either of them.
        return snapEngine_.Snap(point, object, location, snapped, snapping_, snapAgents_);
    }

    // MakeExplorer comes first because the explorer and highlight interfaces forward to its
    // objects without a null test. Plug-ins are only created here; they are started in Start, when
    // there is an application to give them.
    HRESULT FinalConstruct() {
        MakeExplorer();
        defaultTool_ = ReadDefaultToolClass(HKEY_LOCAL_MACHINE);
        // This is the one place that fills extensions_. A class id met twice keeps its first
        // object, since emplace leaves an existing entry alone.
        ForEachCategoryClass<IHostExtension>(CATID_BramwickExtensions, [this](const CLSID& clsid, IHostExtension* ext) {
            extensions_.emplace(clsid, ext);
        });
        return S_OK;
    }

    // ---- IBramwick
    HRESULT GetApplication(IUnknown** application) override { return com::OutHeld(application, application_); }
    // Setting the survey that is already current raises no event, and neither does null over null.
    // Objects are compared by COM identity because two interface pointers to one object can
    // differ.
    HRESULT SetCurrentSurvey(IUnknown* survey) override {
        if (!survey && !survey_) return S_OK;
        if (survey && survey_ && com::IdentityOf(survey) == com::IdentityOf(survey_.GetInterfacePtr())) return S_OK;
        survey_ = survey;
        Fire([](IBramwickEvents* e) { return e->OnCurrentSurveyChanged(); });
        return S_OK;
    }
    HRESULT GetCurrentSurvey(IUnknown** survey) override { return com::OutHeld(survey, survey_); }

    // Works like a browser's history: whatever lies ahead of the current item is dropped and the
    // new item takes its place at the end. With 5 items and current_ at 2, items 3 and 4 go and
    // the new one gets index 3. The kind, the allocation and Init are all settled before the
    // history is touched, so a failure there leaves it unchanged.
    HRESULT Add(BSTR name, IResultSetDef* definition, LONG viewKind, LONG* itemId) override {
        if (!definition) return E_INVALIDARG;
        if (itemId) *itemId = -1;
        LONG kind = -1;
        HRESULT hr = definition->GetKind(&kind);
        if (FAILED(hr)) return hr;
        std::unique_ptr<ExplorerItem> item;
        if (kind == 0) item.reset(new (std::nothrow) SingleObjectItem());
        else if (kind == 1) item.reset(new (std::nothrow) MultiObjectItem());
        else return E_NOTIMPL;
        if (!item) return E_OUTOFMEMORY;
        const std::u16string text = BstrText(name);
        if (FAILED(hr = item->Init(text, definition, viewKind))) return hr;
        ExplorerItem* cur = CurrentItem();
        const bool currentProvisional = cur && cur->IsProvisional();
        // The tool's object is taken only when a provisional item follows a lasting one or follows
        // nothing. When one provisional item replaces another, the object taken for the first is
        // kept.
        if (item->IsProvisional() && !currentProvisional) {
            toolObject_ = nullptr;
            if (CObjectViewHost* site = tools_.Active()) (void)site->GetToolObject(&toolObject_);
        }
        // With nothing current, current_ is -1 and the range starts at 0, so the whole history
        // goes.
        DeleteItems(current_ + 1, Count());
        try {
            // The deletion above left the current item at the end, so back() is the provisional
            // item being replaced. Closing it also sets current_ to -1; otherwise ActivateIndex
            // would be asked for the index it already has and would return without loading the new
            // item.
            if (currentProvisional) {
                CloseCurrentItem();
                items_.back() = std::move(item);
            } else {
                items_.push_back(std::move(item));
                // Drops the oldest items above the limit; a negative or zero end deletes nothing.
                // With a limit of 20 and 21 items, item 0 goes and current_ moves from 19 to 18.
                // The limit is at least 2, so the still current item, last but one here, is
                // outside the range.
                DeleteItems(0, Count() - maxCount_);
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ActivateIndex(Count() - 1);
        RefreshCurrent();
        Fire([](IBramwickEvents* e) { return e->OnHistoryChanged(); });
        // If the new item cannot be loaded, ActivateIndex removes it and steps back, and the id
        // reported is then that of the item that became current.
        if (itemId && CurrentItem()) *itemId = CurrentItem()->GetId();
        return S_OK;
    }
    // An index of -1 is valid and leaves nothing current. Any other index goes through
    // ActivateIndex, so the item that ends up current can be an earlier one if loading fails.
    HRESULT SetCurrentIndex(LONG index) override {
        if (index == current_) return S_OK;
        if (index < -1 || index >= Count()) return E_INVALIDARG;
        ActivateIndex(index);
        RefreshCurrent();
        return S_OK;
    }
    // The item that moves into the freed place becomes current, whichever was current before:
    // removing index 1 of 4 selects the old item 2, and removing index 3 selects index 2. Closing
    // first sets current_ to -1, so SetCurrentIndex does not mistake the target for the item
    // already shown. The last remaining item goes through Clear, which raises the events for an
    // emptied history.
    HRESULT RemoveAt(LONG index) override {
        if (index < 0 || index >= Count()) return E_INVALIDARG;
        if (Count() == 1) return Clear();
        CloseCurrentItem();
        items_.erase(items_.begin() + index);
        return SetCurrentIndex(std::min(index, Count() - 1));
    }
    HRESULT FindById(LONG itemId, LONG* index) override {
        if (!index) return E_POINTER;
        *index = -1;
        for (LONG i = 0; i < Count(); ++i)
            if (items_[static_cast<std::size_t>(i)]->GetId() == itemId) {
                *index = i;
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT Nop() override { return S_OK; }
    HRESULT GetCurrentIndex(LONG* index) override { return Out(index, current_); }
    HRESULT GetObjectCount(LONG* count) override { return Out(count, CurrentItem() ? CurrentItem()->GetCount() : 0); }
    HRESULT GetItemCount(LONG* count) override { return Out(count, Count()); }
    // Makes room from the old end first, but stops at the current item, then cuts the new end.
    // With 10 items, current_ at 3 and n of 5, items 0 to 2 go and current_ becomes 0; the 7 left
    // are then cut to 5. With nothing current, only the new end is cut.
    HRESULT SetMaxCount(LONG n) override {
        // Two is the least because Add trims while the previous item is still current and has to
        // survive next to the new one.
        if (n < 2) return E_INVALIDARG;
        maxCount_ = n;
        dirty_ = true;
        if (n >= Count()) return S_OK;
        DeleteItems(0, std::min(current_, Count() - n));
        if (Count() > n) DeleteItems(n, Count());
        Fire([](IBramwickEvents* e) { return e->OnHistoryChanged(); });
        return S_OK;
    }
    HRESULT GetMaxCount(LONG* n) override { return Out(n, maxCount_); }
    HRESULT Clear() override {
        if (items_.empty()) return S_OK;
        ClearHistory();
        return S_OK;
    }
    HRESULT GetItemDefinition(LONG index, IResultSetDef** definition) override {
        if (!definition) return E_POINTER;
        *definition = nullptr;
        ExplorerItem* item = ItemAt(index);
        return item ? item->CreateResultSetDef(definition) : E_INVALIDARG;
    }
    HRESULT GetItemId(LONG index, LONG* id) override {
        if (!id) return E_POINTER;
        ExplorerItem* item = ItemAt(index);
        if (!item) return E_INVALIDARG;
        *id = item->GetId();
        return S_OK;
    }
    HRESULT GetItemName(LONG index, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        ExplorerItem* item = ItemAt(index);
        return item ? item->GetName(name) : E_INVALIDARG;
    }
    HRESULT GetItemViewKind(LONG index, LONG* kind) override {
        if (!kind) return E_POINTER;
        ExplorerItem* item = ItemAt(index);
        if (!item) return E_INVALIDARG;
        *kind = item->GetViewKind();
        return S_OK;
    }
    HRESULT GetObjectIndex(LONG* index) override {
        return Out(index, CurrentItem() ? CurrentItem()->GetCurrentIndex() : -1);
    }
    HRESULT GetCurrentObject(ISurveyObject** object) override { return com::OutHeld(object, currentObject_); }
    HRESULT GetCurrentObjectText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        return CurrentItem() ? CurrentItem()->GetCurrentGroupName(text) : S_OK;
    }
    // A change within the current item. S_FALSE from the item is passed on as plain success with
    // no events, and only a real move refreshes the tool, the panes and the highlight.
    HRESULT SetObjectIndex(LONG index) override {
        ExplorerItem* item = CurrentItem();
        if (!item) return E_FAIL;
        const HRESULT r = item->SetCurrentIndex(index);
        if (FAILED(r)) return r;
        if (r == S_FALSE) return S_OK;
        // The object has to be fetched before the tool is chosen for it, and the tool chosen
        // before the explorer shows its view and before the read-only state is set on its site.
        TakeCurrentObject();
        ChooseTool();
        FollowCurrentObject();
        UpdateToolReadOnly();
        Fire([](IBramwickEvents* e) { return e->OnCurrentObjectChanged(); });
        return S_OK;
    }
    HRESULT GetToolCount(LONG* count) override { return Out(count, tools_.Count()); }
    HRESULT GetTool(LONG position, IUnknown** tool) override {
        if (!tool) return E_POINTER;
        *tool = nullptr;
        ISurveyObjectTool* found = tools_.ToolAt(position);
        if (!found) return E_INVALIDARG;
        (*tool = found)->AddRef();
        return S_OK;
    }
    HRESULT GetCurrentTool(IUnknown** tool) override {
        if (!tool) return E_POINTER;
        *tool = nullptr;
        if (CObjectViewHost* site = tools_.Active(); site && site->Tool()) (*tool = site->Tool())->AddRef();
        return S_OK;
    }
    // 3 while the edit workspace is a version with a parent, else the
    // editor's state (0 without an editor).
    HRESULT GetEditState(LONG* state) override {
        if (!state) return E_POINTER;
        *state = 0;
        // The conversion yields null both without a workspace and for one that has no versions,
        // and the editor's own state is then used.
        if (_com_ptr_t<IHostVersionTree> version(editWorkspace_); version) {
            VARIANT_BOOL hasParent = VARIANT_FALSE;
            if (SUCCEEDED(version->get_HasParent(&hasParent)) && hasParent) {
                *state = 3;
                return S_OK;
            }
        }
        if (!editor_) return S_OK;
        LONG s = 0;
        const HRESULT hr = editor_->get_EditState(&s);
        if (FAILED(hr)) return hr;
        // 3 is kept for the version case above, so a value outside 0 to 2 is an error and cannot
        // be taken for it.
        if (s < 0 || s > 2) return E_FAIL;
        *state = s;
        return S_OK;
    }

    // ---- IBramwickEditing
    HRESULT GetEditWorkspace(IUnknown** workspace) override { return com::OutHeld(workspace, editWorkspace_); }
    HRESULT StartOperation() override;
    HRESULT AbortOperation() override;
    HRESULT StopOperation(BSTR name) override;
    HRESULT UndoLastEdit() override { return StepEdit(false); }
    HRESULT RedoLastEdit() override { return StepEdit(true); }
    HRESULT PassToEditTarget(ISurveyObject* object) override { return ToObjectSink(object, false); }
    HRESULT MarkChanged(ISurveyObject* object) override { return ToObjectSink(object, true); }
    HRESULT UpdateGeometry() override;

    // ---- IBramwickToolHost
    // The key goes to the active tool's site; without one it goes nowhere.
    HRESULT SendKey(LONG key, LONG modifiers) override {
        if (CObjectViewHost* site = tools_.Active()) site->HandleKey(key, modifiers);
        return S_OK;
    }
    HRESULT UpdateToolbar() override {
        if (explorer_) explorer_->UpdateToolbar();
        return S_OK;
    }
    HRESULT AddSnapAgent(IUnknown* agent) override {
        const HRESULT hr = snapAgents_.Add(agent);
        // Outside an edit session the agent is only stored, and StartEditSession activates it with
        // the rest. During a session it has to be activated here, as that call has already been
        // made.
        if (FAILED(hr) || !agent || !snapping_) return hr;
        return SUCCEEDED(snapAgents_.Activate(agent)) ? S_OK : E_FAIL;
    }
    HRESULT RemoveSnapAgent(IUnknown* agent) override { return snapAgents_.Remove(agent); }
    // Once per edit session: when no survey agent is in the editor's snap
    // environment, the survey agents among the host's snap agent classes
    // join it.
    HRESULT InstallSnapAgents() override {
        // StartEditSession lowers the flag for the next session. Leaving early for want of an
        // editor or an environment does not raise it, so a later call in the same session tries
        // again.
        if (snapAgentsInstalled_ || !editor_) return S_OK;
        const _com_ptr_t<IHostSnapEnvironment> environment(editor_);
        if (!environment) return S_OK;
        if (!HasSurveySnapAgent(environment)) {
            ForEachCategoryClass<IHostSnapAgent>(CATID_HostSnapAgents, [&environment](const CLSID&, IHostSnapAgent* agent) {
                if (_com_ptr_t<ISurveySnapAgent>(agent)) (void)environment->AddSnapAgent(agent);
            });
            if (_com_ptr_t<IHostMapView> view(layers_.FocusMap()); view) (void)view->Refresh();
        }
        snapAgentsInstalled_ = true;
        return S_OK;
    }
    HRESULT GetSharedToolFlag(VARIANT_BOOL* flag) override {
        if (!flag) return E_POINTER;
        *flag = sharedToolFlag_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetSharedToolFlag(VARIANT_BOOL flag) override {
        // VARIANT_TRUE is -1, and only that exact value sets the flag; a 1 clears it.
        sharedToolFlag_ = flag == VARIANT_TRUE;
        Fire([](IBramwickEvents* e) { return e->OnExplorerStateChanged(); });
        return S_OK;
    }

    // ---- IBramwickExtensions
    HRESULT GetCount(LONG* count) override { return Out(count, static_cast<LONG>(extensions_.size())); }
    HRESULT GetItem(LONG index, IUnknown** extension) override {
        if (!extension) return E_POINTER;
        *extension = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= extensions_.size()) return E_INVALIDARG;
        // Positions follow the map's order of class ids by text. They stay put for the life of the
        // object because extensions_ is not changed after FinalConstruct.
        auto it = std::next(extensions_.begin(), index);
        *extension = _com_ptr_t<IUnknown>(it->second).Detach();
        return S_OK;
    }
    // An unknown class id is no error: the call succeeds with a null extension. Only an id that
    // yields GUID_NULL is refused.
    HRESULT Find(IUID* clsid, IUnknown** extension) override {
        if (!extension) return E_POINTER;
        *extension = nullptr;
        const GUID g = GetGuidFromUID(clsid);
        if (g == GUID_NULL) return E_INVALIDARG;
        auto it = extensions_.find(g);
        if (it != extensions_.end()) *extension = _com_ptr_t<IUnknown>(it->second).Detach();
        return S_OK;
    }

    // ---- IHostExtension
    HRESULT GetName(BSTR* name) override { return com::OutName(name, u"Bramwick_Extension"); }
    // Connects in the order in which the parts depend on each other: application, document, views,
    // editor, snap agents, layers and tools. The plug-ins come after these, so they can already
    // ask this object for any of them.
    HRESULT Start(VARIANT* data) override {
        if (!data) return E_INVALIDARG;
        _com_ptr_t<ISurveyExtension> product(data->punkVal);
        if (!product) return E_INVALIDARG;
        application_ = nullptr;
        HRESULT hr = product->get_Application(&application_);
        if (FAILED(hr)) return hr;
        if (!application_) return E_INVALIDARG;
        _com_ptr_t<IApplication> app(application_);
        if (!app) return E_INVALIDARG;
        document_ = nullptr;
        if (FAILED(hr = app->get_Document(&document_))) return hr;
        if (document_ && FAILED(hr = AdviseEvents(document_, static_cast<IHostDocumentEvents*>(this),
                                                  IID_IHostDocumentEvents, &documentCookie_)))
            return hr;
        // The layers take their map first, because BindFocusMap compares the active view with it
        // to avoid connecting to the same map twice.
        layers_.AdviseViewEvents(document_);
        BindFocusMap();
        // The highlight colour with the host's colour class; made on first
        // use instead when that cannot be had now.
        if (highlight_) (void)highlight_->MakeColor(static_cast<LONG>(colour_));
        _com_ptr_t<IUID> id;
        if (FAILED(hr = id.CreateInstance(CLSID_UID))) return hr;
        if (FAILED(hr = PutGuidIntoUID(id, CLSID_HostEditor))) return hr;
        _com_ptr_t<IUnknown> found;
        if (FAILED(hr = app->FindExtension(id, &found))) return hr;
        // An application without the host editor is accepted, and everything that needs editor_
        // then declines. An object found under the editor's id that lacks the editor interface is
        // a failure.
        if (found) {
            editor_ = found;
            if (!editor_) return E_FAIL;
            snapEngine_.Init(editor_);
            (void)AdviseEvents(editor_, static_cast<IHostEditEvents*>(this), IID_IHostEditEvents, &editCookie_);
            (void)AdviseEvents(editor_, static_cast<IHostEditEvents2*>(this), IID_IHostEditEvents2, &editCookie2_);
            // A session may already be running when the extension starts, and its start event will
            // not come again, so the flag is read from the editor's state.
            LONG state = 0;
            surveyEditing_ = SUCCEEDED(editor_->get_EditState(&state)) && state != 0;
        }
        BindSnapAgentManager();
        AdoptSnapAgents();
        layers_.ReleaseLayers();
        layers_.ScanLayers(surveyEditing_);
        RefreshSnappingIfActive();
        // The test keeps a second Start without a Stop between from making the sites again; Stop
        // releases them.
        if (tools_.Count() == 0) tools_.Create(this, editor_, defaultTool_);
        for (auto& [clsid, ext] : extensions_) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_UNKNOWN;
            // The variant only borrows the pointer: no reference is added for it, so it must not
            // be cleared with VariantClear, and a plug-in that keeps the pointer has to add its
            // own. What Start answers is ignored, so one failing plug-in does not hold up the
            // others.
            v.punkVal = static_cast<IBramwick*>(this);
            (void)ext->Start(&v);
        }
        return CreateLockMonitor(app);
    }
    // Ends things roughly in reverse. The explorer closes while its tool still exists, and the
    // plug-ins stop while the history and the editor can still be reached.
    HRESULT Stop() override {
        if (explorerControl_) (void)explorerControl_->Close();
        ReleaseFocusMap();
        for (auto& [clsid, ext] : extensions_) (void)ext->Stop();
        ReleaseSnapAgentManager();
        snapEngine_.Shutdown();
        // This has to come before tools_.Release, since emptying the history deactivates the
        // active tool.
        ReleaseSurveyState();
        tools_.Release();
        if (editor_) {
            (void)UnadviseEvents(editor_, static_cast<IHostEditEvents*>(this), IID_IHostEditEvents, &editCookie_);
            (void)UnadviseEvents(editor_, static_cast<IHostEditEvents2*>(this), IID_IHostEditEvents2, &editCookie2_);
            editor_ = nullptr;
            // Once the editor's events are disconnected no stop event can reset the session's
            // state, so it is reset here; snapping_ went down with the snap agent manager.
            surveyEditing_ = false;
            editWorkspace_ = nullptr;
            layersOnEditWorkspace_ = 0;
        }
        layers_.UnadviseViewEvents();
        if (document_) {
            (void)UnadviseEvents(document_, static_cast<IHostDocumentEvents*>(this), IID_IHostDocumentEvents,
                                 &documentCookie_);
            document_ = nullptr;
        }
        lockMonitor_ = nullptr;
        return S_OK;
    }

    // ---- the host's events: what the extension follows headless
    HRESULT OnSelectionChanged() override { return S_OK; }
    HRESULT OnCurrentLayerChanged() override { return S_OK; }
    HRESULT OnCurrentTaskChanged() override { return S_OK; }
    HRESULT OnSketchModified() override { return S_OK; }
    HRESULT OnSketchFinished() override { return S_OK; }
    HRESULT AfterDrawSketch(IUnknown*) override { return S_OK; }
    HRESULT OnStartEditing() override { return StartEditSession(); }
    HRESULT OnStopEditing(VARIANT_BOOL save) override { return StopEditSession(save); }
    HRESULT OnConflictsDetected() override { return S_OK; }
    HRESULT OnUndo() override { return S_OK; }
    HRESULT OnRedo() override { return S_OK; }
    HRESULT OnCreateFeature(IUnknown*) override { return S_OK; }
    HRESULT OnChangeFeature(IUnknown*) override { return S_OK; }
    HRESULT OnDeleteFeature(IUnknown*) override { return S_OK; }
    HRESULT BeforeStopEditing() override { return S_OK; }
    HRESULT OnCurrentZChanged(IUnknown*) override { return S_OK; }
    HRESULT OnStartOperation(IUnknown*) override { return S_OK; }
    HRESULT BeforeStopOperation(IUnknown*) override { return S_OK; }
    HRESULT OnReconciled(IUnknown*) override {
        RereadSurveys();
        return S_OK;
    }
    HRESULT OnPostSession() override { return S_OK; }
    HRESULT OnVertexAdded() override { return S_OK; }
    HRESULT OnVertexMoved() override { return S_OK; }
    HRESULT OnVertexDeleted() override { return S_OK; }
    HRESULT OnAbort() override {
        Fire([](IBramwickEvents* e) { return e->OnEditorNotification(); });
        return S_OK;
    }
    HRESULT ActiveViewChanged() override {
        RefreshSnappingIfActive();
        layers_.AdviseViewEvents(document_);
        BindFocusMap();
        return S_OK;
    }
    HRESULT MapsChanged() override { return lockMonitor_ ? lockMonitor_->RefreshMaps() : S_OK; }
    HRESULT OnContextMenu(LONG, LONG, VARIANT_BOOL* handled) override {
        if (handled) *handled = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT NewDocument() override {
        layers_.ReleaseLayers();
        RefreshSnappingIfActive();
        return S_OK;
    }
    HRESULT OpenDocument() override {
        layers_.ScanLayers(surveyEditing_);
        RefreshSnappingIfActive();
        return S_OK;
    }
    HRESULT BeforeCloseDocument(VARIANT_BOOL* abort) override {
        if (abort) *abort = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT CloseDocument() override {
        ReleaseSurveyState();
        RefreshSnappingIfActive();
        return S_OK;
    }

    // ---- IPersistStream
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_Bramwick;
        return S_OK;
    }
    // In IPersistStream's terms S_OK means there is something to save and S_FALSE means there is
    // not. One changed plug-in is enough, since its data is part of this object's stream.
    HRESULT IsDirty() override {
        if (dirty_) return S_OK;
        for (auto& [clsid, ext] : extensions_) {
            _com_ptr_t<IPersistStream> p(ext);
            if (p && p->IsDirty() == S_OK) return S_OK;
        }
        return S_FALSE;
    }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // An upper bound and not the exact length: the fields ahead of the plug-ins take 2 + 16 +
        // 5 * 4 = 38 bytes, which fits within the 54. Each plug-in adds its 16-byte class id and
        // its own maximum, and the kept tail counts as it is.
        uint64_t total = 54 + tail_.size();
        for (auto& [clsid, ext] : SavedExtensions()) {
            ULARGE_INTEGER part{};
            const HRESULT hr = ext->GetSizeMax(&part);
            if (FAILED(hr)) return hr;
            total += 16 + part.QuadPart;
        }
        size->QuadPart = total;
        return S_OK;
    }

    // ---- IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.EnumConnectionPoints(e); }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** cp) override {
        return points_.FindConnectionPoint(riid, cp);
    }

    // ---- the focus map's contents and the survey layers' own events
    HRESULT ContentsChanged() override { return RefreshSnappingIfActive(), S_OK; }
    HRESULT ContentsCleared() override { return RefreshSnappingIfActive(), S_OK; }
    HRESULT ItemAdded(VARIANT item) override { return OnLayerAdded(item); }
    HRESULT ItemDeleted(VARIANT item) override { return OnLayerRemoved(item); }
    HRESULT ItemReordered() override { return S_OK; }
    HRESULT SelectionChanged() override { return S_OK; }
    HRESULT ViewRefreshed() override { return S_OK; }
    // The highlight is drawn after the map's phases.
    HRESULT AfterDraw(IUnknown* display, LONG phase) override {
        return highlight_ ? highlight_->Draw(display, phase) : S_OK;
    }
    HRESULT AfterItemDraw() override { return S_OK; }
    HRESULT FocusMapChanged() override {
        RefreshSnappingIfActive();
        layers_.AdviseViewEvents(document_);
        return S_OK;
    }
    HRESULT SpatialReferenceChanged() override {
        Fire([](IBramwickEvents* e) { return e->OnViewNotification(); });
        return S_OK;
    }
    HRESULT OnLayerNotification() override { return S_OK; }
    // The event does not say which layer changed, so the set of followed layers is dropped and
    // scanned again, and the snapping sources are refreshed after it.
    HRESULT OnLayerChanged() override {
        layers_.ReleaseLayers();
        layers_.ScanLayers(surveyEditing_);
        RefreshSnappingIfActive();
        return S_OK;
    }

    ~Bramwick() override {
        // The connections to the focus map and the layers hold no counted
        // reference: the one taken here keeps ending them from destroying
        // this object a second time.
        AddRef();
        layers_.ReleaseLayers();
        layers_.UnadviseViewEvents();
        // The tool is deactivated before the explorer goes, and the sites are released only after
        // it, because the panes reach back into tools_ for the active site and to return a tool's
        // window.
        tools_.Deactivate();
        DestroyExplorer();
        tools_.Release();
        ReleaseSnapAgentManager();
        currentObject_ = nullptr;
        CloseCurrentItem();
        // The items are cleared directly and not through ClearHistory, so no events are raised
        // from an object that is being destroyed.
        items_.clear();
    }

private:
    // A dataset reported a change of an object: the current one's state
    // shows in the explorer's title.
    void OnRowStateChanged(IUnknown* object) {
        if (object && currentObject_ && explorer_ &&
            com::IdentityOf(object) == com::IdentityOf(currentObject_.GetInterfacePtr()))
            explorer_->UpdateTitle();
    }
    // After a reconcile: every survey of the current survey's dataset that
    // is not deleted reads its state again.
    void RereadSurveys() {
        _com_ptr_t<ISurvey> current(survey_);
        _com_ptr_t<ISurveyDataset> dataset;
        _com_ptr_t<IEnumSurveys> surveys;
        if (!current || FAILED(current->get_Dataset(&dataset)) || !dataset ||
            FAILED(dataset->get_Surveys(0, &surveys)) || !surveys)
            return;
        for (;;) {
            _com_ptr_t<IUnknown> item;
            // Any answer other than S_OK ends the walk, as does a null item, so an enumerator that
            // fails half way leaves the remaining surveys as they were.
            if (surveys->Next(&item) != S_OK || !item) break;
            _com_ptr_t<ISurvey> survey(item);
            // Starts as deleted, so a survey whose state cannot be read is left alone.
            VARIANT_BOOL deleted = VARIANT_TRUE;
            if (survey && SUCCEEDED(survey->get_IsDeleted(&deleted)) && deleted == VARIANT_FALSE) (void)survey->Reread(0);
        }
    }
    HRESULT StartEditSession();
    // The candidate layers may have changed: while snapping, the feature
    // classes are collected again and the survey agents get fresh sources.
    void RefreshSnappingIfActive() {
        if (!snapping_) return;
        // The cache goes first because the agents get their sources from the engine through the
        // callback set in the constructor; activated earlier, they could be handed the old
        // collection.
        snapEngine_.InvalidateCache();
        snapAgents_.ActivateAll();
    }
    HRESULT StopEditSession(VARIANT_BOOL save);
    HRESULT OnLayerAdded(const VARIANT& item);
    HRESULT OnLayerRemoved(const VARIANT& item);
    HRESULT CreateLockMonitor(IApplication* app);
    // The edit workspace's operations, E_FAIL outside an edit session.
    _com_ptr_t<IHostWorkspaceSession> OperationWorkspace() const {
        return editor_ ? _com_ptr_t<IHostWorkspaceSession>(editWorkspace_) : nullptr;
    }
    HRESULT ToObjectSink(ISurveyObject* object, bool mark);
    // The display an edit redraws: the application's while the active view
    // is the focus map, else the active view's screen display.
    HRESULT GetInvalidationDisplay(IHostScreenDisplay** display);
    // The whole display in every screen cache; S_OK without a display (the
    // edit itself is done).
    HRESULT RedrawAll();
    // A new envelope in the focus map's spatial reference.
    HRESULT CreateChangeEnvelope(_com_ptr_t<IHostEnvelope>& envelope);
    // The editor's display redrawn over the envelope in every screen cache.
    HRESULT InvalidateArea(IHostEnvelope* envelope);

    // Announced agents reach this extension through the process's manager
    // while it runs; without the manager the extension goes on without it.
    void BindSnapAgentManager() {
        if (snapManager_) return;
        _com_ptr_t<IClassFactory> factory;
        if (FAILED(BramwickGetClassObject(CLSID_SurveySnapAgntMngr, IID_IClassFactory,
                                          reinterpret_cast<void**>(&factory))))
            return;
        if (FAILED(factory->CreateInstance(nullptr, IID_ISurveySnapAgntMngrSetup,
                                           reinterpret_cast<void**>(&snapManager_))))
            return;
        // The manager is told to call this object directly, so ReleaseSnapAgentManager has to
        // clear the target before this object goes; Stop and the destructor both see to that.
        snapManager_->SetTarget(static_cast<IBramwickToolHost*>(this));
    }
    // The survey agents in the editor's snap environment, in its order,
    // until f answers false; false when the environment cannot be read.
    template <class F>
    bool ForEachSurveySnapAgent(IHostSnapEnvironment* environment, F&& f) {
        LONG count = 0;
        if (!environment || FAILED(environment->get_SnapAgentCount(&count))) return false;
        for (LONG i = 0; i < count; ++i) {
            _com_ptr_t<IUnknown> agent;
            // An agent that cannot be fetched, or that is no survey agent, is passed over without
            // ending the walk. Only f answering false does that.
            if (SUCCEEDED(environment->get_SnapAgent(i, &agent)) && _com_ptr_t<ISurveySnapAgent>(agent) && !f(agent))
                break;
        }
        return true;
    }
    // The survey agents already in the editor's snap environment.
    void AdoptSnapAgents() {
        // While snapping_ is down, AddSnapAgent only stores these agents; they are activated when
        // an edit session starts.
        ForEachSurveySnapAgent(_com_ptr_t<IHostSnapEnvironment>(editor_), [this](IUnknown* agent) {
            (void)AddSnapAgent(agent);
            return true;
        });
    }
    bool HasSurveySnapAgent(IHostSnapEnvironment* environment) {
        bool found = false;
        // The comma expression sets found and answers false, so the walk ends at the first survey
        // agent.
        ForEachSurveySnapAgent(environment, [&found](IUnknown*) { return found = true, false; });
        return found;
    }
    // The target is cleared first so that no agent is announced while the set is being emptied.
    // The method runs from Stop and again from the destructor, where a null manager and an empty
    // set leave nothing to do.
    void ReleaseSnapAgentManager() {
        if (snapManager_) snapManager_->ClearTarget();
        snapManager_ = nullptr;
        snapping_ = false;
        snapAgents_.DeactivateAll();
        snapAgents_.Clear();
    }

    template <class T>
    static HRESULT Out(T* out, T value) {
        if (!out) return E_POINTER;
        *out = value;
        return S_OK;
    }
    LONG Count() const { return static_cast<LONG>(items_.size()); }
    // Null for an index out of range. CurrentItem leans on this: with current_ at -1 it answers
    // null, and callers test that instead of the index.
    ExplorerItem* ItemAt(LONG i) const {
        return i >= 0 && i < Count() ? items_[static_cast<std::size_t>(i)].get() : nullptr;
    }
    ExplorerItem* CurrentItem() const { return ItemAt(current_); }

    // Delivers an event to the active tool (its answer not looked at), then
    // to every other connected sink in the order they were connected: S_OK,
    // or E_FAIL when any of those sinks failed.
    template <class F>
    HRESULT Fire(F&& f) {
        const _com_ptr_t<IBramwickEvents> tool = FireToTool(f);
        // A tool may also have connected itself as a sink. It has had the event by then, so it is
        // recognised by identity and passed over.
        IUnknown* skip = tool ? com::IdentityOf(tool.GetInterfacePtr()) : nullptr;
        HRESULT result = S_OK;
        if (com::ConnectionPoint* p = points_.Point(IID_IBramwickEvents))
            p->ForEachSink([&](IUnknown* sink) {
                if (skip && com::IdentityOf(sink) == skip) return;
                // The cast relies on points_ being made for this one event interface, so the sinks
                // it holds are of that type.
                if (FAILED(f(static_cast<IBramwickEvents*>(sink)))) result = E_FAIL;
            });
        return result;
    }
    // The event to the active tool alone; the tool's event interface, null
    // when there is no active tool or it takes no events.
    template <class F>
    _com_ptr_t<IBramwickEvents> FireToTool(F&& f) {
        CObjectViewHost* site = tools_.Active();
        _com_ptr_t<IBramwickEvents> tool(site ? site->Tool() : nullptr);
        if (tool) (void)f(tool.GetInterfacePtr());
        return tool;
    }

    // ---- The tool for the current object
    void ChooseTool() { tools_.Choose(currentObject_, defaultTool_); }
    // When the state cannot be worked out, the site keeps the one it has. The answer depends on
    // the session, the workspace and the current object, so this has to run after a change of any
    // of them.
    void UpdateToolReadOnly() {
        CObjectViewHost* site = tools_.Active();
        if (!site) return;
        BOOL readOnly = TRUE;
        if (SUCCEEDED(ToolReadOnlyState(surveyEditing_, editWorkspace_, currentObject_, &readOnly)))
            site->SetReadOnly(readOnly);
    }

    // Undoes or redoes the last edit of the edit workspace and reopens the
    // current item, which then shows the stored state.
    HRESULT StepEdit(bool redo) {
        _com_ptr_t<IHostWorkspaceSession> undo(editWorkspace_);
        if (!undo) return E_FAIL;
        // Both held objects are let go before the workspace moves, so that nothing from before the
        // step stays in use. currentObject_ is read again from the current item afterwards,
        // whether the step worked or not; toolObject_ stays empty.
        currentObject_ = nullptr;
        toolObject_ = nullptr;
        const HRESULT hr = redo ? undo->RedoEditOperation() : undo->UndoEditOperation();
        if (FAILED(hr)) {
            // Nothing changed: the current item still shows its object.
            TakeCurrentObject();
            return hr;
        }
        ExplorerItem* item = CurrentItem();
        if (!item) return E_FAIL;
        (void)item->Unload();
        (void)item->Load();
        TakeCurrentObject();
        return RedrawAll();
    }
    // Leaves currentObject_ null when nothing is current or the item has no object to give, so a
    // stale object never outlives a change of item.
    void TakeCurrentObject() {
        currentObject_ = nullptr;
        if (ExplorerItem* item = CurrentItem()) (void)item->GetCurrentObject(&currentObject_);
    }
    // The full sequence after another item became current. The events come last, so a sink that
    // asks back finds the new object, its tool and the explorer already in place. SetObjectIndex
    // runs the shorter form for a move within the same item.
    void RefreshCurrent() {
        TakeCurrentObject();
        ChooseTool();
        FollowCurrentItem();
        UpdateToolReadOnly();
        Fire([](IBramwickEvents* e) { return e->OnCurrentItemChanged(); });
        Fire([](IBramwickEvents* e) { return e->OnCurrentObjectChanged(); });
    }
    // Leaves currentObject_ as it was: the caller has to fetch it again or clear it. The answer
    // says whether an item was open, which ClearHistory uses to decide on its events.
    bool CloseCurrentItem() {
        ExplorerItem* item = CurrentItem();
        if (!item) return false;
        (void)item->Unload();
        current_ = -1;
        return true;
    }
    // The range is half open, from included and to not, and is clamped to the list, so callers may
    // pass a negative or an overlong bound. An empty or reversed range answers false and changes
    // nothing.
    bool DeleteItems(LONG from, LONG to) {
        from = std::max<LONG>(from, 0);
        to = std::min(to, Count());
        if (from >= to) return false;
        // The explorer keeps pane states by item id, and the ids can be read only while the items
        // still exist, so this comes before the erase.
        if (explorer_)
            for (LONG i = from; i < to; ++i) explorer_->DropItemState(items_[static_cast<std::size_t>(i)]->GetId());
        items_.erase(items_.begin() + from, items_.begin() + to);
        // Keeps current_ on the same item after the items before it are gone: with 6 items and
        // current_ at 4, deleting 0 up to 2 moves it to 2.
        if (current_ >= to) current_ -= to - from;
        else if (current_ >= from) current_ = -1;  // never asked for: the current item is kept out of the range
        return true;
    }
    // Removes an item that would not load, without opening another one as RemoveAt does. current_
    // then names an item that is not loaded, which ActivateIndex puts right before it returns.
    void RemoveItemAt(LONG index) {
        if (index < 0 || index >= Count()) return;
        if (Count() == 1) {
            (void)Clear();
            return;
        }
        CloseCurrentItem();
        items_.erase(items_.begin() + index);
        current_ = std::min(index, Count() - 1);
    }
    // Closes the open item and loads the wanted one; an item that fails to load is removed and the
    // one before it is tried. If index 2 of 3 fails, index 1 is next. If index 0 fails, nothing
    // becomes current, even with items left behind it. Asking for the current index does nothing,
    // so a caller that wants a reload has to close the item first.
    void ActivateIndex(LONG index) {
        if (index == current_) return;
        CloseCurrentItem();
        if (index != -1) {
            while (index >= 0 && index < Count()) {
                if (SUCCEEDED(items_[static_cast<std::size_t>(index)]->Load())) break;
                RemoveItemAt(index);
                --index;
            }
        }
        // Overrides whatever RemoveItemAt left in current_, so that it names a loaded item or is
        // -1.
        current_ = index >= 0 && index < Count() ? index : -1;
    }
    // Empties the history, raising the events of what it closed and deleted.
    // The survey layers let go and the history emptied.
    void ReleaseSurveyState() {
        layers_.ReleaseLayers();
        ClearHistory();
    }
    void ClearHistory() {
        if (highlight_) {
            highlight_->Clear();
            highlight_->Invalidate(false);
        }
        // Deactivated before the object and the item are let go, so the tool does not hold on to
        // an object whose item is being closed.
        tools_.Deactivate();
        currentObject_ = nullptr;
        const bool closed = CloseCurrentItem();
        // The explorer lets go of the closed item's pane (its state saved)
        // before the items and their saved states go.
        if (closed && explorer_) {
            explorer_->ShowCurrentView();
            explorer_->UpdateCaption();
        }
        const bool deleted = DeleteItems(0, Count());
        current_ = -1;
        // The events wait until the history is empty, so a sink that asks back gets a count of 0
        // and an index of -1. The item events are raised only if an item was open, the history
        // event only if something was deleted.
        if (closed) {
            Fire([](IBramwickEvents* e) { return e->OnCurrentItemChanged(); });
            Fire([](IBramwickEvents* e) { return e->OnCurrentObjectChanged(); });
        }
        if (deleted) Fire([](IBramwickEvents* e) { return e->OnHistoryChanged(); });
    }
    // The plug-ins a Save writes: all that persist, or, while an unread
    // tail is kept, those that were loaded before it (the others' data is
    // in the tail).
    std::vector<std::pair<CLSID, _com_ptr_t<IPersistStream>>> SavedExtensions() {
        std::vector<std::pair<CLSID, _com_ptr_t<IPersistStream>>> saved;
        for (auto& [clsid, ext] : extensions_) {
            _com_ptr_t<IPersistStream> p(ext);
            if (!p) continue;
            // Say the stream held plug-ins A, B and C and B could not be loaded. A was loaded, and
            // the tail holds the data of B and C. C may be present here without having been
            // loaded, and writing it as well would store it twice.
            if (tailCount_ > 0 && !loadedFromStream_.count(clsid)) continue;
            saved.emplace_back(clsid, p);
        }
        return saved;
    }

    // ---- The explorer, its map highlight and their control
    void MakeExplorer() {
        using survey::ExplorerControl;
        using survey::MapHighlight;
        // The callbacks below hold a bare pointer to this object, and the panes a pointer to
        // listUnits_. That works because the destructor drops the explorer, the highlight and the
        // control in its body, before any member is gone.
        survey::ExplorerOwner owner;
        owner.bramwick = this;
        owner.application = [this] { return HostApplication(); };
        owner.close = [this] { (void)Close(); };
        owner.stateChanged = [this] { Fire([](IBramwickEvents* e) { return e->OnExplorerStateChanged(); }); };
        survey::ExplorerPanesContext panes;
        panes.bramwick = this;
        panes.refreshHighlight = [this] {
            if (highlight_) highlight_->Refresh();
        };
        // The object view shows the active tool's view; a view window goes
        // back to its tool's site, or is destroyed when no site owns it.
        panes.activeSite = [this] { return tools_.Active(); };
        panes.units = &listUnits_;
        panes.takeBack = [this](HWND view) { tools_.CloseToolWindow(view); };
        // The list's row renderers: one of each class of their category, in its order.
        ForEachCategoryClass<IListRowRenderer>(CATID_ListRowRenderers,
                                               [&panes](const CLSID& clsid, IListRowRenderer* renderer) {
                                                   panes.renderers.emplace_back(clsid, renderer);
                                               });
        // The context is moved from here, so everything the panes need, renderers included, has to
        // be filled in above this line.
        owner.makePane = survey::MakeExplorerPaneFactory(std::move(panes));
        explorer_ = std::make_unique<survey::SurveyExplorerWnd>(std::move(owner));
        MapHighlight::Context c;
        c.current = [this] {
            LONG kind = 0;
            if (current_ >= 0) (void)GetItemViewKind(current_, &kind);
            return MapHighlight::Entry{kind, currentObject_};
        };
        // Only an open explorer has panes and a highlight to draw.
        c.explorer = [this] { return explorer_ && explorer_->IsWindow() ? explorer_.get() : nullptr; };
        c.focusMap = [this] { return focusMap_.GetInterfacePtr(); };
        highlight_ = std::make_unique<MapHighlight>(std::move(c));
        ExplorerControl::Hooks hooks;
        hooks.application = [this] { return HostApplication(); };
        hooks.stateChanged = [this] { Fire([](IBramwickEvents* e) { return e->OnExplorerStateChanged(); }); };
        // The object and the tool are brought in line with the item even when Reload fails, and
        // only then is its result handed back.
        hooks.reloadCurrent = [this]() -> HRESULT {
            ExplorerItem* item = CurrentItem();
            if (!item) return E_FAIL;
            const HRESULT hr = item->Reload();
            TakeCurrentObject();
            ChooseTool();
            return hr;
        };
        hooks.reloaded = [this] {
            UpdateToolReadOnly();
            Fire([](IBramwickEvents* e) { return e->OnCurrentItemChanged(); });
            Fire([](IBramwickEvents* e) { return e->OnCurrentObjectChanged(); });
        };
        hooks.setDirty = [this] { dirty_ = true; };
        explorerControl_ = std::make_unique<ExplorerControl>(*explorer_, *highlight_, std::move(hooks));
    }
    // The control goes first because it was built on the other two. reset empties a pointer before
    // it deletes the object, so a callback that arrives while the explorer or the highlight is
    // being destroyed finds null and does nothing.
    void DestroyExplorer() {
        explorerControl_.reset();
        explorer_.reset();
        highlight_.reset();
    }
    // The result is borrowed: it is null before Start, must not be released by the caller, and is
    // good only as long as application_ keeps the same object.
    IApplication* HostApplication() {
        _com_ptr_t<IApplication> app(application_.GetInterfacePtr());
        return app.GetInterfacePtr();  // held by application_
    }
    // After the current item changed: the explorer shows it and the map
    // highlight follows.
    void FollowCurrentItem() {
        // The explorer comes before the highlight, whose context looks up the explorer through a
        // callback when it works out what to draw.
        if (explorer_) {
            explorer_->ShowCurrentView();
            explorer_->UpdateCaption();
            explorer_->FocusActivePane();
        }
        if (highlight_) {
            (void)highlight_->BuildSet();
            highlight_->Invalidate(false);
        }
    }
    // After the current object of the item changed.
    void FollowCurrentObject() {
        // The item is the same, so its panes are refreshed in place instead of the view being
        // chosen anew as in FollowCurrentItem.
        if (explorer_) {
            for (LONG kind : {1, 2})
                if (survey::ExplorerPane* pane = explorer_->Pane(kind)) pane->Refresh();
            explorer_->UpdateCaption();
            explorer_->FocusActivePane();
        }
        if (highlight_) {
            (void)highlight_->BuildSet();
            highlight_->Invalidate(false);
        }
    }
    // The stored window rectangle, toolbar flag and highlight option into
    // the explorer and the highlight, and back for a Save.
    void ApplyExplorerSettings() {
        // Load calls this after each group of fields it has read, so it has to bear being run
        // repeatedly with some settings still at their former values.
        if (explorer_) {
            explorer_->SetWindowRect(RECT{rect_[0], rect_[1], rect_[2], rect_[3]});
            (void)explorer_->SetToolbarVisible(toolbarVisible_ ? TRUE : FALSE);
        }
        if (highlight_) highlight_->LoadOption(highlightOption_);
    }
    void TakeExplorerSettings() {
        if (explorer_) {
            const RECT r = explorer_->WindowRect();
            rect_ = {r.left, r.top, r.right, r.bottom};
            toolbarVisible_ = explorer_->GetToolbarVisible() ? 1 : 0;
        }
        if (highlight_) {
            highlightOption_ = highlight_->Option();
            LONG rgb = 0;
            // Without a stored colour in the highlight, colour_ keeps the value that was loaded or
            // the default, and Save writes that back.
            if (highlight_->StoredRgb(&rgb)) colour_ = static_cast<uint32_t>(rgb);
        }
    }

    // The document's active view, whose drawing the highlight follows; when
    // it is the focus map the layers are followed on, its events come
    // already.
    void BindFocusMap() {
        // The old view is let go first, while focusMap_ and viewCookie_ still belong together; the
        // cookie means nothing to another view.
        ReleaseFocusMap();
        _com_ptr_t<IHostDocumentMaps> maps(document_.GetInterfacePtr());
        if (!maps || FAILED(maps->get_ActiveView(&focusMap_)) || !focusMap_) return;
        // focusMap_ stays set without a connection of its own here, and viewCookie_ stays 0, which
        // tells ReleaseFocusMap that there is nothing to end. A second connection would deliver
        // each drawing event twice.
        if (com::IdentityOf(focusMap_.GetInterfacePtr()) == com::IdentityOf(layers_.FocusMap())) return;
        (void)AdviseEvents(focusMap_, static_cast<IHostActiveViewEvents*>(this), IID_IHostActiveViewEvents,
                           &viewCookie_);
    }
    void ReleaseFocusMap() {
        if (focusMap_ && viewCookie_)
            (void)UnadviseEvents(focusMap_, static_cast<IHostActiveViewEvents*>(this), IID_IHostActiveViewEvents,
                                 &viewCookie_);
        focusMap_ = nullptr;
        viewCookie_ = 0;
    }

    // ---- IBramwickExplorer
    HRESULT IsOpen(VARIANT_BOOL* open) override { return explorerControl_->IsOpen(open); }
    // These methods use explorerControl_ without a null test; it exists from FinalConstruct until
    // the destructor.
    HRESULT IsActive(VARIANT_BOOL* active) override { return explorerControl_->IsActive(active); }
    HRESULT Open() override { return explorerControl_->Open(); }
    HRESULT Activate() override { return explorerControl_->Activate(); }
    HRESULT Close() override { return explorerControl_->Close(); }
    HRESULT Refresh() override { return explorerControl_->Refresh(); }
    HRESULT HasSelection(VARIANT_BOOL* has) override { return explorerControl_->HasSelection(has); }
    HRESULT GetSelection(IUnknown** selection) override { return explorerControl_->GetSelection(selection); }
    HRESULT SuspendKeys(LONG suspend) override { return explorerControl_->SuspendKeys(suspend); }
    HRESULT SetToolbarVisible(VARIANT_BOOL visible) override { return explorerControl_->SetToolbarVisible(visible); }
    HRESULT GetToolbarVisible(VARIANT_BOOL* visible) override {
        return explorerControl_->GetToolbarVisible(visible);
    }
    // ---- IBramwickHighlight
    HRESULT GetOption(LONG* option) override { return highlight_->GetOption(option); }
    HRESULT SetOption(LONG option) override {
        const HRESULT hr = highlight_->SetOption(option);
        if (SUCCEEDED(hr)) dirty_ = true;
        return hr;
    }
    HRESULT GetColor(IUnknown** color) override { return highlight_->GetColor(color); }
    HRESULT SetColor(IUnknown* color) override { return highlight_->SetColor(color); }

    com::ConnectionPoints points_;
    ModuleObjectCount moduleCount_;
    bool dirty_ = false;
    _com_ptr_t<IUnknown> application_;
    _com_ptr_t<IHostDocument> document_;
    _com_ptr_t<IHostEditor> editor_;
    // Each cookie ends exactly the connection it was given for, so it has to be used with the same
    // object and the same event interface.
    DWORD documentCookie_ = 0, editCookie_ = 0, editCookie2_ = 0;

    friend bool survey::SurveyEditingEnabled(IBramwick* extension);
    friend survey::ExplorerItem* survey::CurrentExplorerItem(IBramwick* extension);
    // Not the same as being in a session: a session on a version with a parent runs with this off.
    // SurveyEditingEnabled hands the flag to other code.
    bool surveyEditing_ = false;
    // Set by StartEditSession and null outside a session, which is how operations, object sinks
    // and layer counting know that there is none.
    _com_ptr_t<IUnknown> editWorkspace_;
    bool sharedToolFlag_ = false;
    survey::SnapAgentSet snapAgents_;
    _com_ptr_t<ISurveySnapAgntMngrSetup> snapManager_;
    // Up from StartEditSession to StopEditSession, even when surveyEditing_ is off.
    bool snapping_ = false;
    bool snapAgentsInstalled_ = false;
    survey::SurveyLayerTracking layers_;
    // Follows the layers as they come and go during a session, so that the version warning appears
    // only when the first one arrives.
    LONG layersOnEditWorkspace_ = 0;
    survey::SurveySnapEngine snapEngine_;
    // Made on the first call of GetDefaultFormat and kept from then on.
    _com_ptr_t<IUOMFmtEnvironment> unitFormats_;
    _com_ptr_t<SurveyLockMonitor> lockMonitor_;
    std::map<CLSID, _com_ptr_t<IHostExtension>, GuidTextLess> extensions_;
    GUID defaultTool_ = GUID_NULL;
    survey::ToolSites tools_;
    survey::ExtensionListUnits listUnits_{this};
    // What the active tool handed out when a provisional item came.
    _com_ptr_t<IUnknown> toolObject_;
    _com_ptr_t<IUnknown> survey_;
    _com_ptr_t<ISurveyObject> currentObject_;
    // Oldest first. Only the item at current_ is loaded; the others keep what they need to be
    // loaded again.
    std::vector<std::unique_ptr<ExplorerItem>> items_;
    // An index into items_, or -1 when nothing is current. Code that erases items has to adjust
    // it.
    LONG current_ = -1;
    std::unique_ptr<survey::SurveyExplorerWnd> explorer_;
    std::unique_ptr<survey::MapHighlight> highlight_;
    std::unique_ptr<survey::ExplorerControl> explorerControl_;
    // Holds the document's active view, which need not be the map that layers_ follows.
    _com_ptr_t<IUnknown> focusMap_;
    DWORD viewCookie_ = 0;
    LONG maxCount_ = kDefaultHistoryLength;
    // Left, top, right and bottom, in the order in which they are stored.
    std::array<int32_t, 4> rect_{};
    int32_t toolbarVisible_ = 1;
    int32_t highlightOption_ = 2;
    uint32_t colour_ = kDefaultHighlightColour;
    // The plug-in entries behind the first one that could not be loaded:
    // their bytes and number, written back unchanged by Save.
    std::string tail_;
    LONG tailCount_ = 0;
    // The plug-ins whose entries Load read in full. It matters only while a tail is kept, when it
    // decides what Save may write next to it.
    std::set<CLSID, GuidTextLess> loadedFromStream_;
};

// ---- unit formats

HRESULT Bramwick::GetCategory(LONG type, IUID** category) {
    if (!category) return E_POINTER;
    *category = nullptr;
    const GUID guid = BuiltInCategory(type);
    // Types run from 1 to 8, the same range GetType searches, so the two methods undo each other.
    if (type < 1 || type > 8 || guid == GUID_NULL) return E_INVALIDARG;
    _com_ptr_t<IUID> id;
    HRESULT hr = id.CreateInstance(CLSID_UID);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = PutGuidIntoUID(id, guid))) return hr;
    *category = id.Detach();
    return S_OK;
}

// Finds the type by trying each built-in category. An id that matches none leaves -1 and answers
// E_FAIL, which NotifyFormatChanged relies on.
HRESULT Bramwick::GetType(IUID* category, LONG* type) {
    if (!category) return E_INVALIDARG;
    if (!type) return E_POINTER;
    *type = -1;
    const GUID guid = GetGuidFromUID(category);
    for (LONG t = 1; t <= 8; ++t)
        if (guid == BuiltInCategory(t)) {
            *type = t;
            return S_OK;
        }
    return E_FAIL;
}

HRESULT Bramwick::GetDefaultFormat(LONG type, IUOMFormat** format) {
    if (!format) return E_POINTER;
    *format = nullptr;
    _com_ptr_t<IUID> category;
    // The type is checked before the environment is made, so a bad type costs nothing and leaves
    // unitFormats_ alone.
    HRESULT hr = GetCategory(type, &category);
    if (FAILED(hr)) return hr;
    if (!unitFormats_) {
        _com_ptr_t<IClassFactory> factory;
        if (FAILED(hr = BramwickGetClassObject(CLSID_UOMFmtEnvironment, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory))))
            return hr;
        if (FAILED(hr = factory->CreateInstance(nullptr, IID_IUOMFmtEnvironment,
                                                reinterpret_cast<void**>(&unitFormats_))))
            return hr;
    }
    return unitFormats_->GetDefaultFormat(category, format);
}

HRESULT Bramwick::GetScalarReference(IUnknown* reference, VARIANT_BOOL useMeters, IScalarReference** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A null reference means the focus map's spatial reference; without a focus map there is
    // nothing to fall back on and the call fails.
    _com_ptr_t<IUnknown> held(reference);
    if (!held) {
        _com_ptr_t<IHostMap> map(layers_.FocusMap());
        if (!map) return E_FAIL;
        const HRESULT hr = map->get_SpatialReference(&held);
        if (FAILED(hr)) return hr;
    }
    // Only a projected system with metres asked for gets a reference. A geographic one ends in
    // E_NOTIMPL even with useMeters set, and an object that is no spatial reference ends in
    // E_FAIL.
    _com_ptr_t<IHostSpatialReference> system(held);
    VARIANT_BOOL geographic = VARIANT_TRUE;
    if (!system || FAILED(system->IsGeographic(&geographic))) return E_FAIL;
    // A projected system's lengths in metres: the environment's metre.
    if (useMeters && geographic != VARIANT_TRUE) {
        _com_ptr_t<IScalarReferenceEnvironment> units;
        if (FAILED(units.CreateInstance(CLSID_ScalarReferenceEnvironment)) || !units) return E_UNEXPECTED;
        return units->ReferenceForUnit(3, out);
    }
    // References in the system's own units need the product's editable
    // scalar references.
    return E_NOTIMPL;
}

// ---- edit sessions and survey edit operations

HRESULT Bramwick::StartEditSession() {
    // The order matters: GetEditState and the layer count both read editWorkspace_, and the agents
    // can be activated only after the old feature classes are forgotten. The tool and the sinks
    // hear of the session when all that is in place. If the workspace cannot be had, the method
    // returns before any of it.
    editWorkspace_ = nullptr;
    if (editor_) {
        const HRESULT hr = editor_->get_EditWorkspace(&editWorkspace_);
        if (FAILED(hr)) return hr;
    }
    // A state that cannot be read keeps survey editing off; only a version
    // with a parent is warned of.
    LONG state = 0;
    const bool stateRead = SUCCEEDED(GetEditState(&state));
    surveyEditing_ = stateRead && state != 3;
    layersOnEditWorkspace_ = layers_.CountLayersOn(editWorkspace_);
    // The message needs both a version with a parent and at least one survey layer in the
    // workspace. With no such layer yet, OnLayerAdded gives a warning when the first one arrives.
    if (stateRead && state == 3 && layersOnEditWorkspace_ > 0) ShowVersionedEditingMessage(kNonDefaultVersionText);
    if (lockMonitor_) (void)lockMonitor_->Start();
    snapping_ = true;
    snapEngine_.InvalidateCache();
    snapAgents_.ActivateAll();
    (void)layers_.ConnectSinks(editWorkspace_);
    if (CObjectViewHost* site = tools_.Active()) (void)site->NotifyEditSession();
    Fire([](IBramwickEvents* e) { return e->OnEditSessionStarted(); });
    UpdateToolReadOnly();
    snapAgentsInstalled_ = false;
    return S_OK;
}

HRESULT Bramwick::StopEditSession(VARIANT_BOOL save) {
    // The session's state goes down before the item is opened again, so whatever is loaded or
    // chosen below already sees that editing is over.
    surveyEditing_ = false;
    editWorkspace_ = nullptr;
    layersOnEditWorkspace_ = 0;
    // The current item is opened again below and shows the stored state.
    const LONG index = current_;
    CloseCurrentItem();
    currentObject_ = nullptr;
    (void)layers_.DisconnectSinks();
    snapping_ = false;
    snapAgents_.DeactivateAll();
    snapEngine_.InvalidateCache();
    // Closing left current_ at -1, so this really loads the item; had nothing been current, index
    // is -1 as well and nothing happens. An item that can no longer be loaded, as one never saved
    // may be, is removed and the one before it opened.
    ActivateIndex(index);
    TakeCurrentObject();
    ChooseTool();
    if (explorer_) {
        explorer_->ShowCurrentView();
        explorer_->UpdateCaption();
    }
    Fire([save](IBramwickEvents* e) { return e->OnEditSessionStopped(save); });
    Fire([](IBramwickEvents* e) { return e->OnCurrentItemChanged(); });
    Fire([](IBramwickEvents* e) { return e->OnCurrentObjectChanged(); });
    // Raised without a check, since the reopening above may have removed items.
    Fire([](IBramwickEvents* e) { return e->OnHistoryChanged(); });
    if (CObjectViewHost* site = tools_.Active()) {
        // Read-only is set outright and not worked out by UpdateToolReadOnly, because nothing can
        // be edited without a session. The tool is told of the end only afterwards.
        site->SetReadOnly(TRUE);
        (void)site->NotifyEditSession();
    }
    if (lockMonitor_) (void)lockMonitor_->Stop(save);
    return S_OK;
}

HRESULT Bramwick::OnLayerAdded(const VARIANT& item) {
    // Both variant types keep their pointer in the same place, and IDispatch derives from
    // IUnknown, so punkVal can be read for either. Other contents and layers that are no survey
    // layers are ignored with success, as the map reports every layer.
    if ((item.vt != VT_UNKNOWN && item.vt != VT_DISPATCH) || !item.punkVal) return S_OK;
    _com_ptr_t<ISurveyLayer> layer(item.punkVal);
    if (!layer) return S_OK;
    if (editWorkspace_ && SurveyLayerTracking::IsLayerOn(layer, editWorkspace_)) {
        ++layersOnEditWorkspace_;
        LONG state = 0;
        const HRESULT hr = GetEditState(&state);
        if (FAILED(hr)) return hr;
        // Only the step from 0 to 1 warns, so adding three layers to a version with a parent shows
        // one message. A count above 0 at the start of the session was dealt with in
        // StartEditSession.
        if (layersOnEditWorkspace_ == 1 && state == 3) ShowVersionedEditingMessage(kVersionedLayerAddedText);
    }
    (void)layers_.OnLayerAdded(layer, surveyEditing_);
    return S_OK;
}

HRESULT Bramwick::OnLayerRemoved(const VARIANT& item) {
    if ((item.vt != VT_UNKNOWN && item.vt != VT_DISPATCH) || !item.punkVal) return S_OK;
    _com_ptr_t<ISurveyLayer> layer(item.punkVal);
    if (!layer) return S_OK;
    // The test against 0 keeps the count from going negative.
    if (editWorkspace_ && SurveyLayerTracking::IsLayerOn(layer, editWorkspace_) && layersOnEditWorkspace_ > 0)
        --layersOnEditWorkspace_;
    (void)layers_.OnLayerRemoved(layer);
    return S_OK;
}

HRESULT Bramwick::CreateLockMonitor(IApplication* app) {
    lockMonitor_ = nullptr;
    // Attach takes over the reference the new object starts with, without adding another. The line
    // before has already let the former monitor go, so a repeated Start ends with one.
    lockMonitor_.Attach(new (std::nothrow) SurveyLockMonitor());
    if (!lockMonitor_) return E_FAIL;
    (void)lockMonitor_->Init(app);
    return S_OK;
}

HRESULT Bramwick::StartOperation() {
    const _com_ptr_t<IHostWorkspaceSession> workspace = OperationWorkspace();
    if (!workspace) return E_FAIL;
    // A start refused by a sink or by the workspace leaves no sink in an
    // operation: the sinks that began give it up, so that the next start
    // is not refused by them.
    const auto sinks = layers_.SinksOf(editWorkspace_);
    std::size_t begun = 0;
    HRESULT hr = S_OK;
    // begun counts the sinks that did start. If the third of three refuses, begun is 2 and the
    // first two are aborted below; if the workspace refuses, begun is 3 and all of them are.
    for (; begun < sinks.size(); ++begun)
        if (FAILED(hr = sinks[begun]->BeginOperation())) break;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = workspace->StartEditOperation())) return hr;
    for (std::size_t i = 0; i < begun; ++i) (void)sinks[i]->AbortOperation();
    return hr;
}

HRESULT Bramwick::AbortOperation() {
    const _com_ptr_t<IHostWorkspaceSession> workspace = OperationWorkspace();
    if (!workspace) return E_FAIL;
    // The object and the agents are let go before the rollback, so that neither works on rows that
    // are about to change back. The item is then reopened to show the stored state.
    currentObject_ = nullptr;
    snapAgents_.DeactivateAll();
    for (auto& sink : layers_.SinksOf(editWorkspace_)) (void)sink->AbortOperation();
    (void)workspace->AbortEditOperation();
    ExplorerItem* item = CurrentItem();
    if (item) {
        (void)item->Unload();
        (void)item->Load();
        TakeCurrentObject();
    }
    // Snapping goes on with the session, item or not.
    if (snapping_) snapAgents_.ActivateAll();
    // With no item there is nothing whose change could be reported: the abort has been carried
    // out, but no events follow and the caller gets E_FAIL.
    if (!item) return E_FAIL;
    Fire([](IBramwickEvents* e) { return e->OnCurrentItemChanged(); });
    Fire([](IBramwickEvents* e) { return e->OnCurrentObjectChanged(); });
    Fire([](IBramwickEvents* e) { return e->OnHistoryChanged(); });
    (void)FireToTool([](IBramwickEvents* e) { return e->OnOperationAborted(); });
    return S_OK;
}

HRESULT Bramwick::CreateChangeEnvelope(_com_ptr_t<IHostEnvelope>& envelope) {
    envelope = nullptr;
    HRESULT hr = envelope.CreateInstance(CLSID_Envelope);
    if (FAILED(hr)) return hr;
    if (!envelope) return E_FAIL;
    _com_ptr_t<IHostMap> map(layers_.FocusMap());
    // Without a focus map the envelope is still usable, only without a spatial reference.
    if (!map) return S_OK;
    _com_ptr_t<IUnknown> reference;
    if (FAILED(hr = map->get_SpatialReference(&reference))) return hr;
    return envelope->PutSpatialReference(_com_ptr_t<IHostSpatialReference>(reference));
}

HRESULT Bramwick::InvalidateArea(IHostEnvelope* envelope) {
    _com_ptr_t<IHostInvalidArea> area;
    HRESULT hr = area.CreateInstance(CLSID_HostInvalidArea);
    if (FAILED(hr)) return hr;
    if (!area) return E_FAIL;
    _com_ptr_t<IUnknown> display;
    // editor_ is used without a test: both callers have got past OperationWorkspace, which yields
    // nothing without an editor.
    if (FAILED(hr = editor_->get_Display(&display))) return hr;
    if (FAILED(hr = area->putref_Display(display))) return hr;
    if (FAILED(hr = area->Add(envelope))) return hr;
    return area->Invalidate(kHostAllScreenCaches);
}

// Closes the operation in the sinks, then in the workspace, puts an entry under the given name on
// the host's operation stack and redraws the area the sinks have gathered in the envelope.
HRESULT Bramwick::StopOperation(BSTR name) {
    const _com_ptr_t<IHostWorkspaceSession> workspace = OperationWorkspace();
    if (!workspace) return E_FAIL;
    _com_ptr_t<IHostEnvelope> envelope;
    HRESULT hr = CreateChangeEnvelope(envelope);
    if (FAILED(hr)) return hr;
    // Every sink adds its changes; one that fails aborts the operation in
    // all sinks and in the workspace.
    HRESULT failure = S_OK;
    // The walk goes on after a failure, so every sink leaves its operation; with several failures
    // the last one is reported.
    for (auto& sink : layers_.SinksOf(editWorkspace_)) {
        const HRESULT r = sink->StopOperation(envelope);
        if (FAILED(r)) failure = r;
    }
    if (FAILED(failure)) {
        hr = AbortOperation();
        return FAILED(hr) ? hr : failure;
    }
    if (FAILED(hr = workspace->StopEditOperation())) return hr;
    // The workspace has closed its operation by now. A failure from here on is reported to the
    // caller, but the edits stay.
    _com_ptr_t<IHostOperation> operation;
    if (FAILED(hr = CreateSurveyEditOperation(this, name, &operation))) return hr;
    _com_ptr_t<IHostDocumentMaps> document(document_);
    if (!document) return E_FAIL;
    _com_ptr_t<IHostOperationStack> stack;
    // A document without an operation stack is accepted and gets no entry; a stack that refuses
    // the entry is a failure.
    if (SUCCEEDED(document->get_OperationStack(&stack)) && stack && FAILED(hr = stack->Do(operation))) return hr;
    return InvalidateArea(envelope);
}

HRESULT Bramwick::UpdateGeometry() {
    const _com_ptr_t<IHostWorkspaceSession> workspace = OperationWorkspace();
    if (!workspace) return E_FAIL;
    _com_ptr_t<IHostEnvelope> envelope;
    HRESULT hr = CreateChangeEnvelope(envelope);
    if (FAILED(hr)) return hr;
    // The first sink that fails ends the walk, and nothing is aborted, unlike in StopOperation:
    // the operation is still open and the caller decides what becomes of it.
    for (auto& sink : layers_.SinksOf(editWorkspace_))
        if (FAILED(hr = sink->UpdateGeometry(envelope))) return hr;
    return InvalidateArea(envelope);
}

HRESULT Bramwick::GetInvalidationDisplay(IHostScreenDisplay** display) {
    if (!display) return E_FAIL;
    *display = nullptr;
    IUnknown* map = layers_.FocusMap();
    if (!map) return E_FAIL;
    _com_ptr_t<IHostDocumentMaps> document(document_);
    _com_ptr_t<IUnknown> view;
    if (!document || FAILED(document->get_ActiveView(&view)) || !view) return E_FAIL;
    HRESULT hr = S_OK;
    // The map and the view come from different sources and may be different interfaces of one
    // object, so their identities are compared.
    if (com::IdentityOf(view.GetInterfacePtr()) == com::IdentityOf(map)) {
        _com_ptr_t<IHostMapApplication> app(application_);
        if (!app) return E_FAIL;
        hr = app->get_Display(display);
    } else {
        _com_ptr_t<IHostActiveView> active(view);
        if (!active) return E_FAIL;
        hr = active->get_ScreenDisplay(display);
    }
    // A call that succeeds without giving a display counts as a failure, so S_OK means that the
    // pointer can be used.
    return FAILED(hr) ? hr : *display ? S_OK : E_FAIL;
}

HRESULT Bramwick::RedrawAll() {
    _com_ptr_t<IHostScreenDisplay> display;
    if (FAILED(GetInvalidationDisplay(&display)) || !display) return S_OK;
    return display->Invalidate(nullptr, VARIANT_TRUE, kHostAllScreenCaches);
}

// Goes from the object to its class, on to the class's dataset, and to the sink that serves the
// dataset. A dataset without a sink fails, as does a call outside a session.
HRESULT Bramwick::ToObjectSink(ISurveyObject* object, bool mark) {
    if (!object) return E_INVALIDARG;
    if (!editWorkspace_) return E_FAIL;
    _com_ptr_t<ISurveyClass> cls;
    HRESULT hr = object->get_Class(&cls);
    if (FAILED(hr)) return hr;
    if (!cls) return E_FAIL;
    _com_ptr_t<ISurveyDataset> dataset;
    if (FAILED(hr = cls->get_Dataset(&dataset))) return hr;
    SurveyEventsSink* sink = layers_.SinkFor(dataset);
    if (!sink) return E_FAIL;
    return mark ? sink->MarkChanged(object) : sink->PassToEditTarget(object);
}

HRESULT Bramwick::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_INVALIDARG;
    // The window and the highlight hold the live values, so they are copied into the stored fields
    // before the header is built.
    TakeExplorerSettings();
    // Gathered once, so that the number in the header and the entries written below cannot
    // disagree.
    const auto saved = SavedExtensions();
    win32::ByteWriter head;
    head.U16(static_cast<uint16_t>(kDocumentVersion));
    for (int32_t v : rect_) head.U32(static_cast<uint32_t>(v));
    head.U32(static_cast<uint32_t>(maxCount_));
    head.U32(static_cast<uint32_t>(toolbarVisible_ ? 1 : 0));
    head.U32(static_cast<uint32_t>(highlightOption_));
    head.U32(colour_);
    // The number covers the kept entries too: one plug-in written now and two in the tail give 3,
    // which is what Load counts down when it reads them.
    head.U32(static_cast<uint32_t>(static_cast<int64_t>(saved.size()) + tailCount_));
    HRESULT hr = WriteAll(stream, head);
    if (FAILED(hr)) return hr;
    for (const auto& [clsid, p] : saved) {
        win32::ByteWriter id;
        PutGuid(id, clsid);
        if (FAILED(hr = WriteAll(stream, id))) return hr;
        // The plug-in writes straight into the stream with no length ahead of its data. Load
        // therefore cannot step over an entry it has no object for.
        if (FAILED(hr = p->Save(stream, clearDirty))) return hr;
    }
    if (!tail_.empty()) {
        win32::ByteWriter rest;
        rest.Bytes(tail_.data(), tail_.size());
        if (FAILED(hr = WriteAll(stream, rest))) return hr;
    }
    // Reached only when everything has been written, so a failed save leaves this object dirty.
    if (clearDirty) dirty_ = false;
    return S_OK;
}

HRESULT Bramwick::Load(IStream* stream) {
    if (!stream) return E_INVALIDARG;
    uint8_t head[36];
    HRESULT hr = ReadExactly(stream, head, 2);
    // An empty stream is accepted and leaves the defaults in place; only a real read error is
    // passed on.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    // The low byte comes first: the bytes 01 00 give version 1. A later version is refused because
    // its fields may be laid out differently.
    const int16_t version = static_cast<int16_t>(head[0] | head[1] << 8);
    if (version > kDocumentVersion) return E_FAIL;
    // Field by field: a stream that ends early keeps the fields behind it.
    auto field = [&](int32_t* value) -> HRESULT {
        uint8_t b[4];
        const HRESULT r = ReadExactly(stream, b, 4);
        // Also low byte first: FF C8 00 00 gives 0x0000C8FF, or 51455. The top byte is shifted as
        // unsigned, since a value of 0x80 or more would otherwise run into the sign bit. On a
        // short read the value is left alone.
        if (r == S_OK) *value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        return r;
    };
    // Read into a copy, so a stream that ends inside the rectangle leaves the former one whole and
    // not half replaced.
    std::array<int32_t, 4> rect = rect_;
    for (int32_t& v : rect)
        if ((hr = field(&v)) != S_OK) return FAILED(hr) ? hr : S_OK;
    rect_ = rect;
    // Applied at once, and again after later fields, because each read may end the method and the
    // fields read so far must still take effect.
    ApplyExplorerSettings();
    int32_t value = 0;
    if ((hr = field(&value)) != S_OK) return FAILED(hr) ? hr : S_OK;
    // A stored length the history cannot work with (it must keep the
    // current item and one more) takes the default.
    maxCount_ = value >= 2 && value <= kLongestStoredHistory ? value : kDefaultHistoryLength;
    if ((hr = field(&value)) != S_OK) return FAILED(hr) ? hr : S_OK;
    toolbarVisible_ = value != 0;
    ApplyExplorerSettings();
    if ((hr = field(&value)) != S_OK) return FAILED(hr) ? hr : S_OK;
    highlightOption_ = value;
    ApplyExplorerSettings();
    if ((hr = field(&value)) != S_OK) return FAILED(hr) ? hr : S_OK;
    colour_ = static_cast<uint32_t>(value);
    if (highlight_ && FAILED(hr = highlight_->LoadRgb(static_cast<LONG>(colour_)))) return hr;
    if ((hr = field(&value)) != S_OK) return FAILED(hr) ? hr : S_OK;
    // A negative number is treated as no entries.
    const LONG n = std::max<int32_t>(value, 0);
    tail_.clear();
    tailCount_ = 0;
    loadedFromStream_.clear();
    for (LONG i = 0; i < n; ++i) {
        uint8_t id[16];
        // A stream that ends here, even inside a class id, counts as a success with the plug-ins
        // loaded so far.
        if ((hr = ReadExactly(stream, id, 16)) != S_OK) return FAILED(hr) ? hr : S_OK;
        const CLSID clsid = GetGuid(id);
        auto it = extensions_.find(clsid);
        _com_ptr_t<IPersistStream> p;
        if (it != extensions_.end()) p = it->second;
        // Taken both for a class id that is not installed and for a plug-in that does not persist.
        if (!p) {
            // Its data has no length: this entry and all behind it stay
            // unread and go back into the next Save as they are.
            std::string rest;
            if (FAILED(hr = com::ReadWholeStream(stream, rest, kLongestTail))) return hr;
            // The 16 bytes of the id have already been read, so they go in front and the tail
            // begins with a complete entry. If entry 1 of 3 is the first that cannot be loaded,
            // tailCount_ becomes 3 - 1 = 2.
            tail_.assign(reinterpret_cast<const char*>(id), 16);
            tail_ += rest;
            tailCount_ = n - i;
            break;
        }
        if (FAILED(hr = p->Load(stream))) return hr;
        loadedFromStream_.insert(clsid);
    }
    dirty_ = false;
    return S_OK;
}

}  // namespace

// The cast is valid only for an object made by CreateBramwick; another implementation of IBramwick
// must not be passed. Null answers false.
bool SurveyEditingEnabled(IBramwick* extension) {
    return extension && static_cast<Bramwick*>(extension)->surveyEditing_;
}

// The item is borrowed from the history and is gone once it is removed there, so it must not be
// kept across calls that can change the history. The same condition on the cast holds here.
ExplorerItem* CurrentExplorerItem(IBramwick* extension) {
    return extension ? static_cast<Bramwick*>(extension)->CurrentItem() : nullptr;
}

// Construction takes two steps because FinalConstruct hands out pointers to the object and can
// report a failure, which the constructor cannot. On failure Release gives up the first reference;
// on success that reference passes to the caller.
HRESULT CreateBramwick(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* p = new (std::nothrow) Bramwick();
    if (!p) return E_OUTOFMEMORY;
    const HRESULT hr = p->FinalConstruct();
    if (FAILED(hr)) {
        p->Release();
        return hr;
    }
    *out = p->Identity();
    return S_OK;
}

}  // namespace survey
