/*
 * Implements the two kinds of result-set definition, a list of class entries and a single named
 * object, together with the IDSet helpers they share with the map highlight. Callers create a
 * definition through a factory function, fill it, and read it back by index or as an object.
 * Pointers handed out carry their own reference and names are new strings. IDSets are held by
 * reference and may be shared between definitions, so merging builds replacement sets through
 * NewIDSetOf and EnumerateIDs instead of editing the ones held.
 */
#include "survey/editor/ResultSets.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "survey/common/Module.h"

namespace survey {

namespace {

// Hands out a pointer with a reference for the caller. A null out is simply ignored, which makes
// the filter and ids arguments of GetEntry optional.
template <class I>
void Out(I** out, I* p) {
    if (!out) return;
    *out = p;
    if (p) p->AddRef();
}

class MultiObjResSetDef final : public com::Object<IMultiObjResSetDef> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // The marker id yields this same object with a new reference; every other id, and a null
        // ppv, goes to the base class.
        if (ppv && riid == IID_MultiObjResSetDefMarker) {
            *ppv = static_cast<IMultiObjResSetDef*>(this);
            AddRef();
            return S_OK;
        }
        return Object::QueryInterface(riid, ppv);
    }
    HRESULT GetKind(LONG* kind) override {
        if (!kind) return E_POINTER;
        *kind = 1;
        return S_OK;
    }
    HRESULT PutMergeByClass(VARIANT_BOOL merge) override {
        merge_ = merge;
        return S_OK;
    }
    HRESULT GetMergeByClass(VARIANT_BOOL* merge) override {
        if (!merge) return E_POINTER;
        *merge = merge_;
        return S_OK;
    }
    HRESULT GetCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(entries_.size());
        return S_OK;
    }
    // Only the class is required. Filter and ids may be null, and the entry takes a reference to
    // the caller's IDSet rather than copying its ids.
    HRESULT Add(BSTR name, ISurveyClass* cls, ISOFilter* filter, IIDSet* ids, VARIANT_BOOL exclude) override {
        if (!cls) return E_INVALIDARG;
        try {
            ResultSetDefEntry e;
            e.name = BstrText(name);
            e.cls = cls;
            e.filter = filter;
            e.ids = ids;
            e.exclude = exclude;
            entries_.push_back(std::move(e));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT GetEntry(LONG index, BSTR* name, ISurveyClass** cls, ISOFilter** filter, IIDSet** ids,
                     VARIANT_BOOL* exclude) override {
        // cls is the one output that must be given. On a bad index it is null and the other
        // outputs are untouched, so callers should initialise them. The name is a new BSTR that
        // the caller frees.
        if (!cls) return E_POINTER;
        *cls = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return E_INVALIDARG;
        const ResultSetDefEntry& e = entries_[static_cast<std::size_t>(index)];
        if (name) *name = SysAllocStringLen(e.name.data(), static_cast<UINT>(e.name.size()));
        Out(cls, e.cls.GetInterfacePtr());
        Out(filter, e.filter.GetInterfacePtr());
        Out(ids, e.ids.GetInterfacePtr());
        if (exclude) *exclude = e.exclude;
        return S_OK;
    }
    HRESULT Remove(LONG index) override {
        if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return E_INVALIDARG;
        // Later entries move down by one, so a caller removing several should go from the highest
        // index to the lowest.
        entries_.erase(entries_.begin() + index);
        return S_OK;
    }
    // Ids are merged only as plain ids (no filter, no exclusion given) and
    // only into entries of the same class pointer without a filter: an
    // include entry gets a copy of its set with the ids added, an exclude
    // entry a copy of its exclusion without them. An entry's own IDSet,
    // which other definitions may share, is never changed. Ids that no
    // entry can take form a new entry.
    HRESULT AddMerged(BSTR name, ISurveyClass* cls, ISOFilter* filter, IIDSet* ids, VARIANT_BOOL exclude,
                      VARIANT_BOOL merge) override {
        if (!cls) return E_INVALIDARG;
        if (merge && ids && !filter && !exclude) {
            std::vector<LONG> given;
            (void)EnumerateIDs(ids, given);
            // Replacement sets are collected here with their entry index and put in place only
            // after the loop, so a failure part way leaves every entry as it was.
            std::vector<std::pair<std::size_t, _com_ptr_t<IIDSet>>> copies;
            bool merged = false;
            try {
                const std::unordered_set<LONG> givenSet(given.begin(), given.end());
                for (std::size_t i = 0; i < entries_.size(); ++i) {
                    const ResultSetDefEntry& e = entries_[i];
                    // The search does not stop at the first match: each unfiltered entry of the
                    // class takes the ids.
                    if (e.cls.GetInterfacePtr() != cls || e.filter) continue;
                    merged = true;
                    if (!e.ids) continue;  // every object of the class already
                    _com_ptr_t<IIDSet> copy;
                    HRESULT hr = NewIDSetOf(cls, &copy);
                    if (FAILED(hr)) return hr;
                    std::vector<LONG> held;
                    (void)EnumerateIDs(e.ids, held);
                    LONG r = 0;
                    if (!e.exclude) {
                        // The copy becomes the union: held 1, 2 and given 2, 3 result in 1, 2, 3.
                        for (LONG id : held) (void)copy->AddID(id, &r);
                        for (LONG id : given) (void)copy->AddID(id, &r);
                    } else {
                        // Taking ids out of the exclusion is what makes them part of the entry:
                        // excluded 3, 5, 7 with 5 given leaves 3 and 7 excluded.
                        for (LONG id : held)
                            if (!givenSet.count(id)) (void)copy->AddID(id, &r);
                    }
                    copies.emplace_back(i, std::move(copy));
                }
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            for (auto& [i, copy] : copies) entries_[i].ids = std::move(copy);
            // A match counts even when no copy was needed, as with an entry that already covers
            // its whole class; otherwise Add below would append a redundant entry.
            if (merged) return S_OK;
        }
        return Add(name, cls, filter, ids, exclude);
    }

private:
    ModuleObjectCount count_;
    std::vector<ResultSetDefEntry> entries_;
    // Only stored and handed back; AddMerged goes by its own merge argument, not by this flag.
    VARIANT_BOOL merge_ = VARIANT_TRUE;
};

class SingleObjResSetDef final : public com::Object<ISingleObjResSetDef> {
public:
    HRESULT GetKind(LONG* kind) override {
        if (!kind) return E_POINTER;
        *kind = 0;
        return S_OK;
    }
    HRESULT Set(BSTR name, ISurveyObject* object) override {
        object_ = object;
        name_ = BstrText(name);
        return S_OK;
    }
    // Succeeds with a null object when none has been set, so callers must check the pointer as
    // well as the result.
    HRESULT get_Object(ISurveyObject** object) override {
        if (!object) return E_POINTER;
        Out(object, object_.GetInterfacePtr());
        return S_OK;
    }
    HRESULT GetName(BSTR* name) override { return com::OutName(name, name_); }

private:
    ModuleObjectCount count_;
    std::u16string name_;
    _com_ptr_t<ISurveyObject> object_;
};

}  // namespace

// Allocates without throwing, so a lack of memory is reported as E_OUTOFMEMORY with a null *out.
HRESULT CreateMultiObjResSetDef(IUnknown** out) {
    if (!out) return E_POINTER;
    auto* p = new (std::nothrow) MultiObjResSetDef();
    *out = p ? p->Identity() : nullptr;
    return p ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateSingleObjResSetDef(IUnknown** out) {
    if (!out) return E_POINTER;
    auto* p = new (std::nothrow) SingleObjResSetDef();
    *out = p ? p->Identity() : nullptr;
    return p ? S_OK : E_OUTOFMEMORY;
}

HRESULT NewIDSetOf(ISurveyClass* cls, IIDSet** out) {
    *out = nullptr;
    _com_ptr_t<ISurveyDataset> dataset;
    HRESULT hr = cls->get_Dataset(&dataset);
    if (FAILED(hr)) return hr;
    if (!dataset) return E_FAIL;
    hr = dataset->CreateIDSet(out);
    // Success without a set is turned into a failure, so callers such as EnterObject can use the
    // pointer after checking only the result.
    if (SUCCEEDED(hr) && !*out) return E_FAIL;
    return hr;
}

// Appends to ids without clearing it, so the caller passes an empty vector to get just this set.
// The set itself must not be null.
HRESULT EnumerateIDs(IIDSet* set, std::vector<LONG>& ids) {
    _com_ptr_t<IEnumIDs> e;
    const HRESULT hr = set->get_Enumerator(&e);
    if (FAILED(hr)) return hr;
    if (!e) return E_UNEXPECTED;
    // Starts at -1 because a negative id ends the loop below, so a Next that succeeds without
    // writing an id adds nothing.
    LONG id = -1;
    while (e->Next(&id) == S_OK && id >= 0) ids.push_back(id);
    return S_OK;
}

}  // namespace survey
