/*
 * Keeps the contents of explorer entries, either one object or groups of many, so that they can be
 * dropped and fetched again. Init copies a definition, Load makes its objects reachable, Unload
 * lets them go but remembers class and ID, and CreateResultSetDef builds a definition back from
 * what Init stored. For many objects, Load fills one ID set per group and counts one running index
 * across the groups. GetObjects then slides a window of IDs over that index and queries the
 * objects of a chunk only when one of them is asked for.
 */
#include "survey/editor/ExplorerItems.h"

#include <algorithm>
#include <new>
#include <string>

namespace survey {

namespace {

// Both kinds of item draw from this counter; the first item gets 1, and a number is not handed out
// again when its item goes away.
LONG g_nextItemId = 0;

constexpr DWORD kFilterContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_HANDLER;

std::u16string Number(LONG v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

template <class I>
void Give(I** out, I* p) {
    *out = p;
    if (p) p->AddRef();
}

// Two interface pointers to one COM object may differ, so the identities are compared and not the
// pointers.
bool SameObject(IUnknown* a, IUnknown* b) { return com::IdentityOf(a) == com::IdentityOf(b); }

}  // namespace

ExplorerItem::ExplorerItem() : id_(++g_nextItemId) {}

// An empty name comes back as a null BSTR with S_OK, so null is no sign of failure here.
HRESULT ExplorerItem::GetName(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = name_.empty() ? nullptr : NewBstr(name_);
    return S_OK;
}

// ---- SingleObjectItem

HRESULT SingleObjectItem::Init(const std::u16string& name, IResultSetDef* definition, LONG viewKind) {
    _com_ptr_t<ISingleObjResSetDef> def(definition);
    // A definition of another kind is no error: the item stays as it was and the call still
    // succeeds.
    if (!def) return S_OK;
    name_ = name;
    viewKind_ = viewKind;
    definitionName_.clear();
    object_ = nullptr;
    cls_ = nullptr;
    objectId_ = -1;
    BSTR text = nullptr;
    HRESULT hr = def->GetName(&text);
    if (FAILED(hr)) return hr;
    definitionName_ = BstrText(text);
    SysFreeString(text);
    if (FAILED(def->get_Object(&object_)) || !object_) return E_FAIL;
    if (FAILED(object_->get_Class(&cls_)) || !cls_) return E_FAIL;
    // Class and ID are kept beside the object because they are what fetches it again after Unload
    // has released it.
    return object_->get_ID(&objectId_);
}

HRESULT SingleObjectItem::CreateResultSetDef(IResultSetDef** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    _com_ptr_t<IUnknown> unk;
    HRESULT hr = CreateSingleObjResSetDef(&unk);
    if (FAILED(hr)) return hr;
    _com_ptr_t<ISingleObjResSetDef> def(unk);
    _com_ptr_t<ISurveyObject> object = object_;
    // After Unload only class and ID are left, so the object is looked up for the new definition.
    // A failed lookup is not reported; the definition is then set with a null object.
    if (!object && cls_ && objectId_ >= 0) (void)cls_->GetObjectByID(objectId_, &object);
    BSTR name = NewBstr(definitionName_);
    hr = def->Set(name, object);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    Give<IResultSetDef>(out, def.GetInterfacePtr());
    return S_OK;
}

// A failing get_IsNew counts as not provisional.
int SingleObjectItem::IsProvisional() {
    if (!object_) return 0;
    VARIANT_BOOL isNew = VARIANT_FALSE;
    return SUCCEEDED(object_->get_IsNew(&isNew)) && isNew == VARIANT_TRUE ? 1 : 0;
}

HRESULT SingleObjectItem::Load() {
    if (loaded_) return object_ ? S_OK : E_FAIL;
    if (!object_) {
        if (!cls_ || objectId_ < 0) return E_FAIL;
        (void)cls_->GetObjectByID(objectId_, &object_);
    }
    // The index has just two values here, 0 for the object and -1 for none. The item counts as
    // loaded even when the lookup found nothing, so a second Load answers E_FAIL at once without
    // another lookup.
    current_ = object_ ? 0 : -1;
    loaded_ = true;
    return object_ ? S_OK : E_FAIL;
}

HRESULT SingleObjectItem::Unload() {
    // The ID is read again before the object goes, because it may differ from the one seen by
    // Init; Load depends on it. An object that Init set stays in place if Load was never called.
    if (loaded_ && object_) {
        (void)object_->get_ID(&objectId_);
        object_ = nullptr;
    }
    loaded_ = false;
    return S_OK;
}

HRESULT SingleObjectItem::Reload() {
    if (!loaded_) return E_FAIL;
    if (!object_) {
        if (!cls_ || objectId_ < 0) return E_FAIL;
        return cls_->GetObjectByID(objectId_, &object_);
    }
    VARIANT_BOOL flag = VARIANT_FALSE;
    HRESULT hr = object_->get_IsDeleted(&flag);
    if (FAILED(hr)) return hr;
    // A deleted or new object is kept as it is; only a stored one is fetched again by its ID.
    if (flag) return S_OK;
    if (FAILED(hr = object_->get_IsNew(&flag))) return hr;
    if (flag) return S_OK;
    if (FAILED(hr = object_->get_ID(&objectId_))) return hr;
    if (FAILED(hr = object_->get_Class(&cls_))) return hr;
    if (!cls_) return E_FAIL;
    _com_ptr_t<ISurveyObject> fresh;
    if (FAILED(hr = cls_->GetObjectByID(objectId_, &fresh))) return hr;
    // When the lookup succeeds but finds nothing, the old object stays, so a reload does not empty
    // the item.
    if (fresh) object_ = fresh;
    return S_OK;
}

HRESULT SingleObjectItem::GetCurrentObject(ISurveyObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!loaded_) return E_FAIL;
    // Loaded but without an object is a normal state: S_OK with a null result. Only an item that
    // is not loaded fails.
    if (current_ == -1) return S_OK;
    if (!object_ && cls_) {
        HRESULT hr = cls_->GetObjectByID(objectId_, &object_);
        if (FAILED(hr)) return hr;
    }
    Give(out, object_.GetInterfacePtr());
    return S_OK;
}

HRESULT SingleObjectItem::GetCurrentGroupName(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!loaded_) return E_FAIL;
    if (current_ < 0 || !object_) return S_OK;
    *out = NewBstr(definitionName_);
    return S_OK;
}

HRESULT SingleObjectItem::GetObjects(LONG first, LONG* count, ObjectData* records) {
    if (!count) return E_POINTER;
    if (!loaded_) return E_FAIL;
    if (first != 0) return E_INVALIDARG;
    // Asking for more than there is fails here: a count of 2 on a loaded object gives
    // E_INVALIDARG, whereas MultiObjectItem::GetObjects delivers what it has and lowers the count.
    if ((*count > 0 && current_ == -1) || (*count > 1 && current_ == 0)) return E_INVALIDARG;
    if (*count <= 0) {
        *count = 0;
        return S_OK;
    }
    *count = 1;
    ISurveyObject* object = nullptr;
    HRESULT hr = GetCurrentObject(&object);
    if (FAILED(hr)) return hr;
    // Attach takes over the reference that GetCurrentObject returned; a plain assignment would add
    // a second one and leak the object.
    records[0].object.Attach(object);
    if (object) {
        records[0].name = definitionName_;
        (void)object->get_ID(&records[0].id);
        (void)object->get_Class(&records[0].cls);
    }
    return S_OK;
}

// A new object forms no group, and neither does one whose state can't be read. GetGroup applies
// the same test, so the two must change together.
LONG SingleObjectItem::GetGroupCount() {
    if (!object_) return 0;
    VARIANT_BOOL isNew = VARIANT_FALSE;
    if (FAILED(object_->get_IsNew(&isNew)) || isNew) return 0;
    return 1;
}

// The index is ignored, as there is one group at most. The set is built anew for each call, so the
// caller may change it without touching the item. The outputs are filled only after the last step
// that can fail; until then they stay null.
HRESULT SingleObjectItem::GetGroup(LONG, BSTR* name, ISurveyClass** cls, IIDSet** ids) {
    if (!name || !cls || !ids) return E_POINTER;
    *name = nullptr;
    *cls = nullptr;
    *ids = nullptr;
    if (!object_) return S_OK;
    VARIANT_BOOL isNew = VARIANT_FALSE;
    HRESULT hr = object_->get_IsNew(&isNew);
    if (FAILED(hr)) return hr;
    if (isNew) return S_OK;
    _com_ptr_t<ISurveyClass> c;
    if (FAILED(hr = object_->get_Class(&c))) return hr;
    if (!c) return E_FAIL;
    LONG id = -1;
    if (FAILED(hr = object_->get_ID(&id))) return hr;
    _com_ptr_t<IIDSet> set;
    if (FAILED(hr = NewIDSetOf(c, &set))) return hr;
    LONG r = 0;
    if (FAILED(hr = set->AddID(id, &r))) return hr;
    *name = NewBstr(definitionName_);
    *cls = c.Detach();
    *ids = set.Detach();
    return S_OK;
}

// ---- MultiObjectItem

HRESULT MultiObjectItem::Init(const std::u16string& name, IResultSetDef* definition, LONG viewKind) {
    _com_ptr_t<IMultiObjResSetDef> def(definition);
    if (!def) return S_OK;
    name_ = name;
    viewKind_ = viewKind;
    HRESULT hr = def->GetMergeByClass(&merge_);
    if (FAILED(hr)) return hr;
    LONG n = 0;
    if (FAILED(hr = def->GetCount(&n))) return hr;
    for (LONG i = 0; i < n; ++i) {
        ResultSetDefEntry e;
        BSTR entryName = nullptr;
        hr = def->GetEntry(i, &entryName, &e.cls, &e.filter, &e.ids, &e.exclude);
        // The name is copied and freed before the result is checked, so that a failing entry does
        // not leak it.
        e.name = BstrText(entryName);
        SysFreeString(entryName);
        if (FAILED(hr)) return hr;
        // Load creates its ID sets and key lookups from the class, so an entry without one makes
        // the whole call fail.
        if (!e.cls) return E_FAIL;
        try {
            entries_.push_back(std::move(e));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT MultiObjectItem::CreateResultSetDef(IResultSetDef** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    _com_ptr_t<IUnknown> unk;
    HRESULT hr = CreateMultiObjResSetDef(&unk);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IMultiObjResSetDef> def(unk);
    if (FAILED(hr = def->PutMergeByClass(merge_))) return hr;
    // The stored entries are written and not the loaded groups, because Load merges groups and
    // drops empty ones. The definition therefore comes out the same whether the item is loaded or
    // not.
    for (const ResultSetDefEntry& e : entries_) {
        BSTR name = NewBstr(e.name);
        hr = def->Add(name, e.cls, e.filter, e.ids, e.exclude);
        SysFreeString(name);
        if (FAILED(hr)) return hr;
    }
    Give<IResultSetDef>(out, def.GetInterfacePtr());
    return S_OK;
}

// The order of this list defines the running index: current_ and windowStart_ count objects
// through the groups in just this order, and Load walks the containers the same way. Merged groups
// follow the order of byClass_, not that of the entries. The pointers go into the containers and
// are void once groups are added, erased or cleared.
std::vector<MultiObjectItem::IDSetInfo*> MultiObjectItem::Groups() {
    std::vector<IDSetInfo*> groups;
    if (merge_) {
        for (auto& [cls, g] : byClass_) groups.push_back(&g);
    } else {
        for (IDSetInfo& g : inOrder_) groups.push_back(&g);
    }
    return groups;
}

void MultiObjectItem::ClearGroups() {
    byClass_.clear();
    inOrder_.clear();
}

// The first key field, index 0, is the one used for ID queries.
HRESULT MultiObjectItem::GetKeyFieldName(ISurveyClass* cls, std::u16string& key) {
    _com_ptr_t<ISurveyClassSchema> schema;
    HRESULT hr = cls->QueryInterface(IID_ISurveyClassSchema, reinterpret_cast<void**>(&schema));
    if (FAILED(hr)) return hr;
    _com_ptr_t<ISurveyFields> fields;
    if (FAILED(hr = schema->get_Fields(&fields))) return hr;
    if (!fields) return E_FAIL;
    LONG index = -1;
    if (FAILED(hr = schema->get_KeyFieldIndex(0, &index))) return hr;
    _com_ptr_t<ISurveyField> field;
    if (FAILED(hr = fields->get_Field(index, &field))) return hr;
    if (!field) return E_FAIL;
    BSTR name = nullptr;
    if (FAILED(hr = field->get_Name(&name))) return hr;
    key = BstrText(name);
    SysFreeString(name);
    return S_OK;
}

// With where "A = 1", key "ID" and ids 3 and 7 the result is "(A = 1) AND (ID IN (3,7))". The
// parentheses keep an OR inside the given clause from binding wrongly with the AND. An empty list
// becomes "ID = -1", which matches no object as IDs are not negative, or with exclude "ID NOT IN
// (-1)", which leaves none out; an empty "IN ()" would not be valid SQL.
std::u16string MultiObjectItem::BuildWhereClause(const std::u16string& where, const std::u16string& key,
                                                 const std::vector<LONG>& ids, bool exclude) {
    std::u16string clause;
    if (!where.empty()) clause += u"(" + where + u") AND (";
    clause += key;
    if (!ids.empty()) {
        clause += exclude ? u" NOT IN (" : u" IN (";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) clause += u",";
            clause += Number(ids[i]);
        }
        clause += u")";
    } else {
        clause += exclude ? u" NOT IN (-1)" : u" = -1";
    }
    if (!where.empty()) clause += u")";
    return clause;
}

HRESULT MultiObjectItem::BuildObjectFilter(ISurveyClass* cls, ISOFilter* filter, IIDSet* ids, VARIANT_BOOL exclude,
                                           ISOFilter** out) {
    *out = nullptr;
    // Without an ID set the entry's own filter is returned with one more reference, and null when
    // it has none.
    if (!ids) {
        if (filter) Give(out, filter);
        return S_OK;
    }
    _com_ptr_t<ISOFilter> made;
    _com_ptr_t<IGOFilter> spatial(filter);
    HRESULT hr = made.CreateInstance(spatial ? CLSID_GOFilter : CLSID_SOFilter, nullptr, kFilterContext);
    if (FAILED(hr)) return hr;
    // The ID condition goes into a copy. The entry's filter is used again by later loads and by
    // CreateResultSetDef, and would otherwise gather the condition once more on each Load.
    if (filter && FAILED(hr = made->CopyFrom(filter))) return hr;
    std::u16string key;
    if (FAILED(hr = GetKeyFieldName(cls, key))) return hr;
    // The ids come from the enumerator: the set's text form is cut short.
    std::vector<LONG> list;
    try {
        if (FAILED(hr = EnumerateIDs(ids, list))) return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::u16string where;
    if (filter) {
        BSTR w = nullptr;
        if (FAILED(hr = filter->get_WhereClause(&w))) return hr;
        where = BstrText(w);
        SysFreeString(w);
    }
    const std::u16string clause = BuildWhereClause(where, key, list, exclude != VARIANT_FALSE);
    BSTR text = NewBstr(clause);
    hr = made->put_WhereClause(text);
    SysFreeString(text);
    if (FAILED(hr)) return hr;
    *out = made.Detach();
    return S_OK;
}

HRESULT MultiObjectItem::Load() {
    // An empty result also counts as loaded, so the answer repeats the one of the first call:
    // E_FAIL when there are no objects.
    if (loaded_) return total_ > 0 ? S_OK : E_FAIL;
    HRESULT hr = S_OK;
    try {
        for (const ResultSetDefEntry& e : entries_) {
            _com_ptr_t<ISOFilter> f;
            if (FAILED(BuildObjectFilter(e.cls, e.filter, e.ids, e.exclude, &f))) f = nullptr;
            IIDSet* target = nullptr;
            if (merge_) {
                // Entries of one class share a set, so an object found by two of them is listed
                // once. The group takes the name of the first such entry.
                auto it = byClass_.find(e.cls.GetInterfacePtr());
                if (it == byClass_.end()) {
                    IDSetInfo g{e.name, e.cls, nullptr, 0};
                    if (FAILED(hr = NewIDSetOf(e.cls, &g.ids))) break;
                    it = byClass_.emplace(e.cls.GetInterfacePtr(), std::move(g)).first;
                }
                target = it->second.ids;
            } else {
                IDSetInfo g{e.name, e.cls, nullptr, 0};
                if (FAILED(hr = NewIDSetOf(e.cls, &g.ids))) break;
                inOrder_.push_back(std::move(g));
                target = inOrder_.back().ids;
            }
            if (FAILED(hr = target->SetOption(256))) break;
            if (FAILED(hr = target->AddFromClass(e.cls, f))) break;
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // A half-filled list of groups must not stay behind, as the next Load would add to it.
    if (FAILED(hr)) {
        ClearGroups();
        return hr;
    }
    total_ = 0;
    // Reads a group's count and looks in it for the object that was current at the last Unload.
    // During the search total_ still holds the objects of the earlier groups only: with 5 before
    // this group and the object third in it (k = 2), current_ becomes 7. The count may therefore
    // be added only afterwards.
    auto step = [&](IDSetInfo& g) -> HRESULT {
        LONG count = 0;
        HRESULT r = g.ids->get_Count(&count);
        if (FAILED(r)) return r;
        g.count = count;
        if (current_ >= 0 && rememberedClass_ && rememberedId_ >= 0 && SameObject(g.cls, rememberedClass_)) {
            _com_ptr_t<IEnumIDs> en;
            if (SUCCEEDED(g.ids->get_Enumerator(&en)) && en) {
                LONG k = 0, id = -1;
                while (en->Next(&id) == S_OK && id >= 0) {
                    if (id == rememberedId_) {
                        current_ = total_ + k;
                        break;
                    }
                    ++k;
                }
            }
        }
        if (count > 0) total_ += count;
        return S_OK;
    };
    if (merge_) {
        for (auto it = byClass_.begin(); it != byClass_.end();) {
            if (FAILED(hr = step(it->second))) break;
            // Empty groups go, so group indexes cover only groups with objects. The running index
            // is not affected, as they add nothing to it.
            it = it->second.count == 0 ? byClass_.erase(it) : std::next(it);
        }
    } else {
        for (auto it = inOrder_.begin(); it != inOrder_.end();) {
            if (FAILED(hr = step(*it))) break;
            it = it->count == 0 ? inOrder_.erase(it) : std::next(it);
        }
    }
    if (FAILED(hr)) {
        ClearGroups();
        total_ = 0;
        return hr;
    }
    // A first load selects the first object. If the remembered object is gone, the old index stays
    // and is cut to the end: index 9 of now 6 objects becomes 5, and of none becomes -1.
    if (current_ == -1 && total_ > 0) current_ = 0;
    if (current_ >= total_) current_ = total_ - 1;
    rememberedClass_ = nullptr;
    rememberedId_ = -1;
    loaded_ = true;
    return total_ > 0 ? S_OK : E_FAIL;
}

HRESULT MultiObjectItem::Unload() {
    if (!loaded_) return S_OK;
    rememberedClass_ = nullptr;
    rememberedId_ = -1;
    _com_ptr_t<ISurveyObject> object;
    // The current object has to be found before the groups are cleared, since the lookup walks
    // through them. current_ itself is kept, as the fallback for when Load does not find the
    // object again.
    if (SUCCEEDED(GetCurrentObject(&object)) && object) {
        (void)object->get_Class(&rememberedClass_);
        (void)object->get_ID(&rememberedId_);
    }
    chunks_.clear();
    windowStart_ = 0;
    ClearGroups();
    total_ = 0;
    currentObject_ = nullptr;
    loaded_ = false;
    return S_OK;
}

HRESULT MultiObjectItem::Reload() {
    (void)Unload();
    return Load();
}

HRESULT MultiObjectItem::SetCurrentIndex(LONG index) {
    if (index < 0 || index >= total_) return E_INVALIDARG;
    if (index == current_) return S_FALSE;
    // The cached object belongs to the old index and would otherwise be returned for the new one.
    currentObject_ = nullptr;
    current_ = index;
    return S_OK;
}

// Counts the IDs really held, which near the end of the groups are fewer than windowSize_.
LONG MultiObjectItem::GetWindowCount() const {
    LONG n = 0;
    for (const ObjectChunk& c : chunks_) n += static_cast<LONG>(c.objects.size());
    return n;
}

// With groups of 3 and 4 objects, index 5 gives the second group and k = 2. An index past the end
// gives S_OK with a null group, so callers must test both.
HRESULT MultiObjectItem::FindGroupOf(LONG index, IDSetInfo** group, LONG* k) {
    *group = nullptr;
    LONG pos = 0;
    for (IDSetInfo* g : Groups()) {
        LONG count = 0;
        HRESULT hr = g->ids->get_Count(&count);
        if (FAILED(hr)) return hr;
        if (index < pos + count) {
            *group = g;
            *k = index - pos;
            return S_OK;
        }
        pos += count;
    }
    return S_OK;
}

HRESULT MultiObjectItem::GetCurrentObject(ISurveyObject** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (current_ < 0 || current_ >= total_) return S_OK;
    // Inside the window the object comes from its chunk, which saves walking an enumerator.
    if (current_ >= windowStart_ && current_ < windowStart_ + GetWindowCount()) {
        ObjectData record;
        LONG n = 1;
        HRESULT hr = GetObjects(current_, &n, &record);
        if (FAILED(hr)) return hr;
        *out = record.object.Detach();
        return S_OK;
    }
    if (currentObject_) {
        Give(out, currentObject_.GetInterfacePtr());
        return S_OK;
    }
    IDSetInfo* g = nullptr;
    LONG k = 0;
    HRESULT hr = FindGroupOf(current_, &g, &k);
    if (FAILED(hr) || !g) return hr;
    _com_ptr_t<IEnumIDs> en;
    if (FAILED(hr = g->ids->get_Enumerator(&en))) return hr;
    if (!en) return E_UNEXPECTED;
    // Starting at -1, the loop takes k + 1 IDs, so that id ends as the one at position k. If the
    // set ends sooner, the result is null with S_OK.
    LONG id = -1, at = -1;
    while (at < k && en->Next(&id) == S_OK && id >= 0) ++at;
    if (at != k) return S_OK;
    _com_ptr_t<ISurveyObject> object;
    if (FAILED(hr = g->cls->GetObjectByID(id, &object))) return hr;
    if (object) {
        // Kept so that repeated calls for the same index need neither the walk nor the lookup.
        currentObject_ = object;
        *out = object.Detach();
    }
    return S_OK;
}

HRESULT MultiObjectItem::GetCurrentGroupName(BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (current_ < 0 || current_ >= total_) return S_OK;
    if (current_ >= windowStart_ && current_ < windowStart_ + GetWindowCount()) {
        ObjectData record;
        LONG n = 1;
        HRESULT hr = GetObjects(current_, &n, &record);
        if (FAILED(hr)) return hr;
        *out = NewBstr(record.name);
        return S_OK;
    }
    IDSetInfo* g = nullptr;
    LONG k = 0;
    HRESULT hr = FindGroupOf(current_, &g, &k);
    if (FAILED(hr) || !g) return hr;
    *out = NewBstr(g->name);
    return S_OK;
}

// On entry count is the number wanted, and records must have room for that many; on return it is
// the number delivered, fewer at the end of the groups. It is zeroed first, so a failing call
// reports none.
HRESULT MultiObjectItem::GetObjects(LONG first, LONG* count, ObjectData* records) {
    if (!count) return E_POINTER;
    const LONG n = *count;
    *count = 0;
    if (n <= 0 || first < 0) return S_OK;
    HRESULT hr = S_OK;
    // The sum is taken in 64 bits, since first + n could overflow a LONG.
    if (first < windowStart_ || static_cast<int64_t>(first) + n > static_cast<int64_t>(windowStart_) + GetWindowCount()) {
        chunks_.clear();
        // The window holds at least three times the request, never shrinks, and is centred on it.
        // For 20 objects from index 100 and a window size of 60 it starts at 80 and ends at 139,
        // so the next page in either direction needs no rebuilding.
        windowSize_ = static_cast<LONG>(std::max<int64_t>(windowSize_, 3 * static_cast<int64_t>(n)));
        windowStart_ = std::max<LONG>(0, first - (windowSize_ - n) / 2);
        const std::vector<IDSetInfo*> groups = Groups();
        std::size_t gi = 0;
        LONG pos = 0;
        for (; gi < groups.size(); ++gi) {
            LONG c = 0;
            if (FAILED(hr = groups[gi]->ids->get_Count(&c))) return hr;
            // Whole groups before the window are skipped by their counts; only within the group
            // where it starts are IDs stepped over one by one.
            if (pos + c > windowStart_) break;
            pos += c;
        }
        if (gi == groups.size()) return S_OK;
        _com_ptr_t<IEnumIDs> en;
        if (FAILED(hr = groups[gi]->ids->get_Enumerator(&en))) return hr;
        LONG id = -1;
        while (en && pos < windowStart_) {
            if (en->Next(&id) != S_OK || id < 0) break;
            ++pos;
        }
        if (pos < windowStart_) return S_OK;
        try {
            ObjectChunk* chunk = nullptr;
            while (pos < windowStart_ + windowSize_ && en) {
                hr = en->Next(&id);
                if (FAILED(hr)) {
                    chunks_.clear();
                    return hr;
                }
                if (hr == S_OK && id >= 0) {
                    // A chunk is opened at the first ID of a group, so a group that yields none
                    // leaves no empty chunk.
                    if (!chunk) {
                        chunks_.push_back(ObjectChunk{{}, false, groups[gi]->name, groups[gi]->cls});
                        chunk = &chunks_.back();
                    }
                    // Only the ID is noted; the object stays null until LoadChunk. The map sorts
                    // by ID, so positions in a chunk agree with the enumerator's as long as that
                    // yields ascending IDs without repeats.
                    chunk->objects.emplace(id, nullptr);
                    ++pos;
                } else {
                    // The end of a group closes its chunk, and the window goes on in the next
                    // group. The pointer is cleared before another chunk is added.
                    chunk = nullptr;
                    en = nullptr;
                    if (++gi == groups.size()) break;
                    if (FAILED(hr = groups[gi]->ids->get_Enumerator(&en))) {
                        chunks_.clear();
                        return hr;
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            chunks_.clear();
            return E_OUTOFMEMORY;
        }
    }
    const LONG skip = first - windowStart_;
    LONG pos = 0, i = 0;
    for (ObjectChunk& chunk : chunks_) {
        if (i >= n) break;
        const LONG size = static_cast<LONG>(chunk.objects.size());
        // Chunks that end before the request are passed over by size. With chunks of 5 and 4 and
        // skip 6, the first is skipped and delivery starts at the second object of the next.
        if (skip < pos + size) {
            for (auto& [id, object] : chunk.objects) {
                if (i >= n) break;
                if (pos >= skip) {
                    // Querying here leaves chunks outside the request unloaded. LoadChunk fills in
                    // values but adds no keys, so the loop and the reference to object stay valid
                    // and see the fetched object. If it fails, the record still gets class, ID and
                    // name, with a null object.
                    if (!chunk.loaded) (void)LoadChunk(chunk);
                    ObjectData& r = records[i];
                    r.cls = chunk.cls;
                    r.id = id;
                    r.object = object;
                    r.name = chunk.name;
                    ++i;
                }
                ++pos;
            }
        } else {
            pos += size;
        }
    }
    *count = i;
    return S_OK;
}

std::vector<std::u16string> MultiObjectItem::ChunkIdLists(const std::map<LONG, _com_ptr_t<ISurveyObject>>& objects) {
    // Before each id at least 11 characters stay free, as the query's
    // buffer needs; a full list starts the next one.
    constexpr std::size_t kLimit = kChunkQueryChars - 11;
    std::vector<std::u16string> lists;
    std::u16string list;
    for (const auto& [id, object] : objects) {
        // At most kLimit - 1 characters are present when an ID is added, so a comma and the
        // longest LONG, 11 characters with its sign, just fit into kChunkQueryChars.
        if (list.size() >= kLimit) {
            lists.push_back(std::move(list));
            list.clear();
        }
        if (!list.empty()) list += u",";
        list += Number(id);
    }
    if (!list.empty()) lists.push_back(std::move(list));
    return lists;
}

HRESULT MultiObjectItem::LoadChunk(ObjectChunk& chunk) {
    if (chunk.loaded) return S_OK;
    std::u16string key;
    HRESULT hr = GetKeyFieldName(chunk.cls, key);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> lists;
    try {
        lists = ChunkIdLists(chunk.objects);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (const std::u16string& list : lists) {
        _com_ptr_t<ISOFilter> filter;
        if (FAILED(hr = filter.CreateInstance(CLSID_SOFilter, nullptr, kFilterContext))) return hr;
        BSTR text = NewBstr(key + u" IN (" + list + u")");
        hr = filter->put_WhereClause(text);
        SysFreeString(text);
        if (FAILED(hr)) return hr;
        _com_ptr_t<ISurveyObjects> cursor;
        if (FAILED(hr = chunk.cls->Search(filter, VARIANT_FALSE, &cursor))) return hr;
        if (!cursor) return E_FAIL;
        for (;;) {
            _com_ptr_t<ISurveyObject> object;
            // A failing Next ends the rows like a normal end; IDs without a row keep a null
            // object.
            if (cursor->Next(&object) != S_OK || !object) break;
            LONG id = -1;
            if (FAILED(hr = object->get_ID(&id))) return hr;
            // Rows may arrive in any order, so each is matched by its ID. Using find and not the
            // index operator keeps an unexpected ID from adding an entry, which would shift every
            // later position in the window.
            auto it = chunk.objects.find(id);
            if (it != chunk.objects.end()) it->second = object;
        }
    }
    // Set only after all lists went through, so a chunk that failed midway is queried again at the
    // next read.
    chunk.loaded = true;
    return S_OK;
}

LONG MultiObjectItem::GetGroupCount() { return static_cast<LONG>(merge_ ? byClass_.size() : inOrder_.size()); }

LONG MultiObjectItem::GetGroupObjectCount(LONG index) {
    const std::vector<IDSetInfo*> groups = Groups();
    if (index < 0 || static_cast<std::size_t>(index) >= groups.size()) return 0;
    // This is the count taken by Load, not a fresh one from the set.
    return groups[static_cast<std::size_t>(index)]->count;
}

// Each output may be null if it is not wanted. Unlike the single item, this hands out the group's
// own ID set with one more reference, so a change made by the caller would show in this item.
HRESULT MultiObjectItem::GetGroup(LONG index, BSTR* name, ISurveyClass** cls, IIDSet** ids) {
    const std::vector<IDSetInfo*> groups = Groups();
    if (index < 0 || static_cast<std::size_t>(index) >= groups.size()) return E_INVALIDARG;
    const IDSetInfo& g = *groups[static_cast<std::size_t>(index)];
    if (name) *name = NewBstr(g.name);
    if (cls) Give(cls, g.cls.GetInterfacePtr());
    if (ids) Give(ids, g.ids.GetInterfacePtr());
    return S_OK;
}

}  // namespace survey
