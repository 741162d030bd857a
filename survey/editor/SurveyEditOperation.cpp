/*
 * Undoes and redoes a survey edit for the host and brings the user back to the object the edit
 * belonged to. Init stores the identifiers of the current object, the menu text and the focus
 * window. A step runs the extension's undo or redo, then Relocate searches the history for those
 * identifiers, and last the current tool is told. LocateObject does the matching by walking the
 * objects a definition gives. Identifiers are kept instead of the object, so the object is looked
 * up afresh each time.
 */
#include "survey/editor/SurveyEditOperation.h"

#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "survey/common/Module.h"
#include "survey/editor/ExplorerItems.h"

namespace survey {

namespace {

constexpr unsigned kDefaultMenuText = 11056;

// The class and object identifiers of an object (-1 each when unknown).
void IdentifiersOf(ISurveyObject* object, LONG& classId, LONG& objectId) {
    // Both are set first because the two reads are independent: a failing class still leaves a
    // usable object identifier, and the reverse.
    classId = objectId = -1;
    if (!object) return;
    _com_ptr_t<ISurveyClass> cls;
    if (SUCCEEDED(object->get_Class(&cls)) && cls) {
        LONG id = -1;
        if (SUCCEEDED(cls->get_ObjectClassID(&id))) classId = id;
    }
    LONG id = -1;
    if (SUCCEEDED(object->get_ID(&id))) objectId = id;
}

class SurveyEditOperation final : public com::Object<IHostOperation> {
public:
    HRESULT Init(IBramwick* extension, BSTR name) {
        extension_ = extension;
        // The current object is asked for only when the extension also answers IBramwickToolHost.
        // Otherwise both identifiers stay -1, and Init still succeeds.
        if (extension_ && IsExtension()) {
            _com_ptr_t<ISurveyObject> current;
            if (SUCCEEDED(extension_->GetCurrentObject(&current)) && current)
                IdentifiersOf(current, classId_, objectId_);
        }
        // A null name and an empty one both take the default text from the module's resources.
        menuText_ = name && SysStringLen(name) ? BstrText(name) : ModuleText(kDefaultMenuText);
        focus_ = GetFocus();
        return S_OK;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // This identifier is not the one of IHostOperation, so it is answered here before the base
        // class sees the request. The caller gets the IHostOperation pointer with a reference
        // added.
        if (ppv && riid == IID_SurveyEditOperation) {
            *ppv = static_cast<IHostOperation*>(this);
            AddRef();
            return S_OK;
        }
        return Object::QueryInterface(riid, ppv);
    }

    HRESULT GetMenuText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = NewBstr(menuText_);
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    // A failure leaves the out value FALSE: the host offers nothing it
    // could not ask about.
    HRESULT UndoAvailable(VARIANT_BOOL* available) override { return Available(available, false); }
    HRESULT RedoAvailable(VARIANT_BOOL* available) override { return Available(available, true); }
    // Nothing is carried out here; the data changes only through UndoEdit and RedoEdit.
    HRESULT Perform() override { return S_OK; }
    HRESULT UndoEdit() override { return Step(false); }
    HRESULT RedoEdit() override { return Step(true); }

    // Takes the history back to the remembered object: the nearest item at
    // or before the current one that shows it, else the first after it;
    // found nowhere, the entry before the current one becomes current.
    HRESULT Relocate() {
        if (!IsExtension()) return E_FAIL;
        LONG current = -1;
        HRESULT hr = extension_->GetCurrentIndex(&current);
        if (FAILED(hr)) return hr;
        LONG found = -1;
        LONG position = -1;
        // Going backwards first prefers the current item and then the closest earlier one. With
        // current 3 and matches at 1 and 5, item 1 is taken; 5 would be found only by the forward
        // search.
        for (LONG i = current; i >= 0 && found < 0; --i)
            if (Matches(i, position)) found = i;
        if (found < 0) {
            LONG count = 0;
            if (SUCCEEDED(extension_->GetItemCount(&count)))
                for (LONG i = current + 1; i < count && found < 0; ++i)
                    if (Matches(i, position)) found = i;
        }
        if (found >= 0) {
            // The item must be current before the object index is set, because the index counts
            // within the current item.
            if (found != current) (void)extension_->SetCurrentIndex(found);
            (void)extension_->SetObjectIndex(position);
        } else if (current != -1) {
            (void)extension_->SetCurrentIndex(current - 1);
        }
        // The window may have been destroyed since the edit was recorded, so the stored handle is
        // tested before it is used.
        if (focus_ && IsWindow(focus_)) SetFocus(focus_);
        return S_OK;
    }

private:
    // Constructing the pointer queries the extension for IBramwickToolHost; a null extension gives
    // a null pointer and so false.
    bool IsExtension() const {
        _com_ptr_t<IBramwickToolHost> host(extension_);
        return host;
    }
    _com_ptr_t<IBramwickEditing> Editing() const {
        if (!extension_ || !IsExtension()) return nullptr;
        return _com_ptr_t<IBramwickEditing>(extension_);
    }

    // Asks the edit workspace and not this record, so the answer concerns the workspace's undo
    // state as a whole.
    HRESULT Available(VARIANT_BOOL* available, bool redo) {
        if (!available) return E_POINTER;
        *available = VARIANT_FALSE;
        _com_ptr_t<IBramwickEditing> editing = Editing();
        if (!editing) return E_FAIL;
        _com_ptr_t<IUnknown> workspace;
        HRESULT hr = editing->GetEditWorkspace(&workspace);
        if (FAILED(hr)) return hr;
        _com_ptr_t<IHostWorkspaceSession> undo(workspace);
        if (!undo) return E_FAIL;
        VARIANT_BOOL answer = VARIANT_FALSE;
        hr = redo ? undo->HasRedo(&answer) : undo->HasUndo(&answer);
        // Any nonzero answer becomes exactly VARIANT_TRUE (-1), so a host comparing with that
        // value is served too.
        if (SUCCEEDED(hr)) *available = answer ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }

    // The work sits in a function of its own so that its early returns all come back here and the
    // former cursor is restored.
    HRESULT Step(bool redo) {
        const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        const HRESULT hr = StepUnderCursor(redo);
        SetCursor(previous);
        return hr;
    }
    HRESULT StepUnderCursor(bool redo) {
        _com_ptr_t<IBramwickEditing> editing = Editing();
        if (!editing) return E_FAIL;
        const HRESULT hr = redo ? editing->RedoLastEdit() : editing->UndoLastEdit();
        // After a failed undo or redo neither the history nor the tool is touched. Once the edit
        // itself has succeeded, trouble in relocating or in telling the tool no longer changes the
        // S_OK.
        if (FAILED(hr)) return hr;
        (void)Relocate();
        // The tool is told after Relocate, so it already finds the history at its new place. A
        // tool without IBramwickEvents is passed over.
        _com_ptr_t<IUnknown> tool;
        if (SUCCEEDED(extension_->GetCurrentTool(&tool)) && tool) {
            _com_ptr_t<IBramwickEvents> events(tool);
            if (events) (void)(redo ? events->OnEditRedone() : events->OnEditUndone());
        }
        return S_OK;
    }

    // True when history item i is a single-object view showing the
    // remembered object; position is where its definition puts it.
    bool Matches(LONG i, LONG& position) {
        LONG kind = 0;
        if (FAILED(extension_->GetItemViewKind(i, &kind)) || kind != 2) return false;
        _com_ptr_t<IResultSetDef> definition;
        if (FAILED(extension_->GetItemDefinition(i, &definition)) || !definition) return false;
        LocatedObject at;
        if (FAILED(LocateObject(definition, classId_, objectId_, at))) return false;
        // LocateObject answers a single-object definition with that definition's own object,
        // whatever was asked for, so the identifiers must be compared here.
        if (at.classId != classId_ || at.objectId != objectId_) return false;
        // Written only on a match, so items that fail leave the caller's value alone.
        position = at.position;
        return true;
    }

    _com_ptr_t<IBramwick> extension_;
    std::u16string menuText_;
    LONG classId_ = -1;
    LONG objectId_ = -1;
    HWND focus_ = nullptr;
};

}  // namespace

HRESULT LocateObject(IResultSetDef* definition, LONG classId, LONG objectId, LocatedObject& found) {
    found = LocatedObject{};
    if (!definition) return E_INVALIDARG;
    // The identifiers asked for are not used here; the caller compares. The position stays -1.
    if (_com_ptr_t<ISingleObjResSetDef> single(definition); single) {
        _com_ptr_t<ISurveyObject> object;
        const HRESULT hr = single->get_Object(&object);
        if (FAILED(hr)) return hr;
        if (!object) return E_FAIL;
        IdentifiersOf(object, found.classId, found.objectId);
        return S_OK;
    }
    // The query serves only as a type test. A definition of another kind is S_OK with nothing
    // found, as is an item that fails to load below, so callers must look at the identifiers.
    if (_com_ptr_t<IMultiObjResSetDef> multi(definition); !multi) return S_OK;
    MultiObjectItem item;
    if (FAILED(item.Init(u"", definition, 1)) || FAILED(item.Load())) return S_OK;
    // Counts the objects passed so far over all groups. With 4 objects in a group of class 7, then
    // class 9 with identifiers 11, 12, 13, the search for (9, 12) starts its group at 4, reaches 6
    // at identifier 12 and gives position 6 - 1 = 5, counted from 0.
    LONG counter = 0;
    for (LONG g = 0; g < item.GetGroupCount(); ++g) {
        _com_ptr_t<ISurveyClass> cls;
        _com_ptr_t<IIDSet> ids;
        if (FAILED(item.GetGroup(g, nullptr, &cls, &ids)) || !ids) continue;
        LONG groupClass = -1;
        if (cls && FAILED(cls->get_ObjectClassID(&groupClass))) groupClass = -1;
        LONG n = 0;
        if (FAILED(ids->get_Count(&n))) n = 0;
        // A group of another class is skipped without enumerating it, but its objects still take
        // up positions.
        if (groupClass != classId || n == 0) {
            counter += n;
            continue;
        }
        _com_ptr_t<IEnumIDs> en;
        if (FAILED(ids->get_Enumerator(&en)) || !en) continue;
        // A negative identifier ends the walk just as an answer other than S_OK does.
        for (LONG id = -1; en->Next(&id) == S_OK && id >= 0;) {
            ++counter;
            if (id != objectId) continue;
            _com_ptr_t<ISurveyObject> object;
            // The identifier alone is not enough: the class must also be able to deliver the
            // object, otherwise the walk goes on.
            if (SUCCEEDED(cls->GetObjectByID(id, &object)) && object) {
                found = LocatedObject{classId, id, counter - 1};
                return S_OK;
            }
        }
    }
    return S_OK;
}

HRESULT CreateSurveyEditOperation(IBramwick* extension, BSTR name, IHostOperation** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* op = new (std::nothrow) SurveyEditOperation();
    if (!op) return E_OUTOFMEMORY;
    const HRESULT hr = op->Init(extension, name);
    if (FAILED(hr)) {
        // Releasing, not deleting, gives back the reference the new object starts with and lets
        // the object destroy itself.
        op->Release();
        return hr;
    }
    *out = op;
    return S_OK;
}

}  // namespace survey
