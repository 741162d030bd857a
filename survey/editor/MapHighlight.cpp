/*
 * Keeps the highlight drawn over the focus map for the explorer's current objects. BuildSet asks
 * the context callbacks for the history entry and the explorer and fills set_ with one entry per
 * survey class. Draw later walks the map's visible survey layers and has each renderer draw the
 * classes that set_ holds, limited to the ids collected. Draw uses the set as it stands, so a
 * change of option, colour or current row has to rebuild the set first and then invalidate the
 * selection cache, which is the order the setters and Refresh follow.
 */
#include "survey/editor/MapHighlight.h"

#include <string>
#include <vector>

#include "platform/host/HostMapLayers.h"
#include "survey/common/ComUtilities.h"

#include "survey/explorer/SurveyExplorerWnd.h"

namespace survey {

// Compares COM identities rather than the raw interface pointers, so that one class object reached
// through different pointers finds the same entry in set_.
bool MapHighlight::ClassLess::operator()(const _com_ptr_t<ISurveyClass>& a, const _com_ptr_t<ISurveyClass>& b) const {
    return com::IdentityOf(a.GetInterfacePtr()) < com::IdentityOf(b.GetInterfacePtr());
}

HRESULT MapHighlight::GetOption(LONG* option) const {
    if (!option) return E_POINTER;
    *option = option_;
    return S_OK;
}

HRESULT MapHighlight::SetOption(LONG option) {
    // Setting the option already in force neither rebuilds the set nor causes a redraw.
    if (option == option_) return S_OK;
    option_ = option;
    BuildSet();
    // Forced, because a change to option 0 must still wipe the highlight already drawn, and an
    // unforced Invalidate does nothing at option 0.
    Invalidate(true);
    return S_OK;
}

namespace {

// A new HSV colour object of the RGB value.
HRESULT NewHsvColor(LONG rgb, _com_ptr_t<IHostHsvColor>& out) {
    _com_ptr_t<IHostHsvColor> color;
    HRESULT hr = CoCreateInstance(CLSID_HostHsvColor, nullptr, CLSCTX_ALL, IID_IHostHsvColor,
                                  reinterpret_cast<void**>(&color));
    if (FAILED(hr)) return hr;
    if (!color) return E_FAIL;
    hr = color->put_RGB(rgb);
    if (FAILED(hr)) return hr;
    // Assigned only after every step has succeeded, so on failure the caller's previous colour
    // stays in place.
    out = color;
    return S_OK;
}

}  // namespace

HRESULT MapHighlight::CreateColor() { return NewHsvColor(kDefaultHighlightRgb, color_); }

// Writes the value into the existing colour object, so a pointer handed out earlier by GetColor
// shows it too. Neither the set nor the map's cache is touched.
HRESULT MapHighlight::LoadRgb(LONG rgb) {
    if (!color_) (void)CreateColor();
    return color_ ? color_->put_RGB(rgb) : S_OK;
}

bool MapHighlight::StoredRgb(LONG* rgb) {
    return color_ && SUCCEEDED(color_->get_RGB(rgb));
}

// Makes the default colour on first use and hands out the stored object itself, not a copy; the
// caller owns one reference. A change made through that pointer therefore affects the next Draw
// without any invalidation here.
HRESULT MapHighlight::GetColor(IUnknown** color) {
    if (!color) return E_POINTER;
    *color = nullptr;
    if (!color_) {
        const HRESULT hr = CreateColor();
        if (FAILED(hr)) return hr;
    }
    *color = color_.GetInterfacePtr();
    (*color)->AddRef();
    return S_OK;
}

HRESULT MapHighlight::SetColor(IUnknown* color) {
    if (!color) return E_INVALIDARG;
    _com_ptr_t<IHostHsvColor> hsv;
    if (SUCCEEDED(color->QueryInterface(IID_IHostHsvColor, reinterpret_cast<void**>(&hsv))) && hsv) {
        // An HSV colour is kept by reference and shared with the caller, whereas a plain display
        // colour is converted through its RGB value into a new object of our own.
        color_ = hsv;
    } else {
        _com_ptr_t<IHostDisplayColor> plain;
        HRESULT hr = color->QueryInterface(IID_IHostDisplayColor, reinterpret_cast<void**>(&plain));
        if (FAILED(hr)) return hr;
        if (!plain) return E_NOINTERFACE;
        LONG rgb = 0;
        hr = plain->get_RGB(&rgb);
        if (FAILED(hr)) return hr;
        hr = NewHsvColor(rgb, color_);
        if (FAILED(hr)) return hr;
    }
    BuildSet();
    Invalidate(true);
    return S_OK;
}

void MapHighlight::Enter(const ResultSetDefEntry& entry) {
    try {
        // emplace leaves an existing entry alone, so when two entries have the same class the one
        // entered first stays.
        set_.emplace(entry.cls, entry);
    } catch (...) {
    }
}

// Wraps one object as an entry whose IDSet, made by the dataset of the object's class, holds just
// its id. DrawClass can then treat it like an entry of a list selection.
HRESULT MapHighlight::EnterObject(ISurveyObject* object) {
    _com_ptr_t<ISurveyClass> cls;
    HRESULT hr = object->get_Class(&cls);
    if (FAILED(hr)) return hr;
    if (!cls) return E_UNEXPECTED;
    _com_ptr_t<IIDSet> ids;
    hr = NewIDSetOf(cls, &ids);
    if (FAILED(hr)) return hr;
    LONG id = 0;
    hr = object->get_ID(&id);
    if (FAILED(hr)) return hr;
    LONG added = 0;
    hr = ids->AddID(id, &added);
    if (FAILED(hr)) return hr;
    ResultSetDefEntry entry;
    entry.cls = cls;
    entry.ids = ids;
    Enter(entry);
    return S_OK;
}

// Clears the set before anything else, so every early return leaves only what was entered during
// this call: nothing at option 0 or outside the history, possibly part of the entries after a
// failure.
HRESULT MapHighlight::BuildSet() {
    set_.clear();
    if (option_ == 0 || !context_.current) return S_OK;
    const Entry current = context_.current();
    if (current.kind == 0) return S_OK;
    if (current.kind == 2) {
        if (!current.object) return S_OK;
        const HRESULT hr = EnterObject(current.object);
        if (FAILED(hr)) return hr;
    }
    SurveyExplorerWnd* explorer = context_.explorer ? context_.explorer() : nullptr;
    if (!explorer) return S_OK;
    // At option 1 a list contributes only its active object, and the selection below is not read.
    // An object with a negative id is left out and the set stays empty.
    if (option_ == 1 && current.kind == 1) {
        _com_ptr_t<ISurveyObject> object;
        HRESULT hr = explorer->GetActiveSurveyObject(&object);
        if (FAILED(hr)) return hr;
        if (!object) return S_OK;
        LONG id = 0;
        hr = object->get_ID(&id);
        if (FAILED(hr)) return hr;
        if (id < 0) return S_OK;
        return EnterObject(object);
    }
    _com_ptr_t<IUnknown> selection;
    HRESULT hr = explorer->GetActiveObject(&selection);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IMultiObjResSetDef> multi;
    // A selection that is not a multi-object definition adds nothing and counts as success.
    if (!selection || FAILED(selection->QueryInterface(IID_IMultiObjResSetDef, reinterpret_cast<void**>(&multi))) ||
        !multi)
        return S_OK;
    LONG count = 0;
    hr = multi->GetCount(&count);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
        // Declared inside the loop so that each pass starts with null pointers and nothing carries
        // over from the previous entry.
        ResultSetDefEntry e;
        BSTR name = nullptr;
        // An entry that cannot be read or has no class is skipped without ending the loop; the
        // name is freed on this path as well as on the normal one.
        if (FAILED(multi->GetEntry(i, &name, &e.cls, &e.filter, &e.ids, &e.exclude)) || !e.cls) {
            SysFreeString(name);
            continue;
        }
        e.name = BstrText(name);
        SysFreeString(name);
        Enter(e);
    }
    return S_OK;
}

void MapHighlight::Invalidate(bool forced) {
    if (option_ == 0 && !forced) return;
    IUnknown* map = context_.focusMap ? context_.focusMap() : nullptr;
    if (!map) return;
    _com_ptr_t<IHostActiveView> view;
    if (FAILED(map->QueryInterface(IID_IHostActiveView, reinterpret_cast<void**>(&view))) || !view) return;
    _com_ptr_t<IHostScreenDisplay> display;
    if (FAILED(view->get_ScreenDisplay(&display)) || !display) return;
    SHORT cache = 0;
    // Only the cache of the selection phase is invalidated, the same phase in which Draw does its
    // work, so the map's other caches are kept.
    if (FAILED(view->get_ScreenCacheID(kHostPhaseSelection, 0, &cache))) return;
    display->Invalidate(nullptr, VARIANT_TRUE, cache);
}

void MapHighlight::Refresh() {
    if (option_ != 1 && option_ != 2) return;
    BuildSet();
    Invalidate(false);
}

// Returns S_OK for a class that is not in the set or has no schema, because Draw stops the whole
// pass on a failure code.
HRESULT MapHighlight::DrawClass(ISurveyObjectRenderer* renderer, LONG index, IUnknown* color, ISOFilter* filter,
                               IUnknown* display) {
    _com_ptr_t<ISurveyClass> cls;
    if (FAILED(renderer->get_Class(index, &cls)) || !cls) return S_OK;
    _com_ptr_t<ISurveyClassSchema> schema;
    if (FAILED(cls->QueryInterface(IID_ISurveyClassSchema, reinterpret_cast<void**>(&schema))) || !schema)
        return S_OK;
    const auto found = set_.find(cls);
    if (found == set_.end()) return S_OK;
    BSTR where = nullptr;
    VARIANT_BOOL includeReferenced = VARIANT_FALSE;
    // Only the include-referenced flag is taken over from the renderer's class filter; its where
    // text is freed unused, and the id list built below becomes the clause.
    if (SUCCEEDED(renderer->get_ClassFilter(index, &where, &includeReferenced)))
        filter->put_IncludeReferenced(includeReferenced);
    SysFreeString(where);
    // Every id of the set, not the product's id text with its length limit.
    std::vector<LONG> ids;
    // An empty list has to leave here, since IN () is not valid SQL.
    if (!found->second.ids || FAILED(EnumerateIDs(found->second.ids, ids)) || ids.empty()) return S_OK;
    _com_ptr_t<ISurveyFields> fields;
    HRESULT hr = schema->get_Fields(&fields);
    if (FAILED(hr)) return hr;
    LONG key = 0;
    hr = schema->get_KeyFieldIndex(0, &key);
    if (FAILED(hr)) return hr;
    _com_ptr_t<ISurveyField> field;
    if (!fields) return E_UNEXPECTED;
    hr = fields->get_Field(key, &field);
    if (FAILED(hr)) return hr;
    if (!field) return E_UNEXPECTED;
    BSTR name = nullptr;
    hr = field->get_Name(&name);
    if (FAILED(hr)) return hr;
    // With a key field named ID and the ids 4, 9 and 12 the clause becomes ID IN (4,9,12).
    std::u16string clause = BstrText(name) + u" IN (";
    SysFreeString(name);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) clause += u',';
        const std::string digits = std::to_string(ids[i]);
        clause.append(digits.begin(), digits.end());
    }
    clause += u')';
    BSTR text = NewBstr(clause);
    // One filter object serves the whole pass, so each class drawn overwrites the clause of the
    // class before it.
    filter->put_WhereClause(text);
    SysFreeString(text);
    renderer->DrawClass(index, color, filter, display, 0);
    return S_OK;
}

HRESULT MapHighlight::Draw(IUnknown* display, LONG phase) {
    IUnknown* focus = context_.focusMap ? context_.focusMap() : nullptr;
    // Draw is called for other phases too and must do nothing then, nor without a focus map or an
    // open explorer.
    if (!focus || phase != kHostPhaseSelection || !context_.explorer || !context_.explorer()) return S_OK;
    _com_ptr_t<IUnknown> color;
    HRESULT hr = GetColor(&color);
    if (FAILED(hr)) return hr;
    _com_ptr_t<ISOFilter> filter;
    hr = CoCreateInstance(CLSID_SOFilter, nullptr, CLSCTX_ALL, IID_ISOFilter, reinterpret_cast<void**>(&filter));
    if (FAILED(hr)) return hr;
    _com_ptr_t<IUID> kind;
    hr = CoCreateInstance(CLSID_UID, nullptr, CLSCTX_ALL, IID_IUID, reinterpret_cast<void**>(&kind));
    if (FAILED(hr)) return hr;
    // The UID restricts get_Layers to layers of the survey object kind.
    hr = PutGuidIntoUID(kind, IID_ISurveyObjectLayer);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IHostMap> map;
    hr = focus->QueryInterface(IID_IHostMap, reinterpret_cast<void**>(&map));
    if (FAILED(hr)) return hr;
    _com_ptr_t<IUnknown> reference;
    hr = map->get_SpatialReference(&reference);
    if (FAILED(hr)) return hr;
    // A map without a spatial reference is accepted; the filter is then left without one.
    if (reference) {
        hr = filter->putref_SpatialReference(reference);
        if (FAILED(hr)) return hr;
    }
    _com_ptr_t<IHostEnumLayer> layers;
    hr = map->get_Layers(kind, VARIANT_TRUE, &layers);
    if (FAILED(hr)) return hr;
    if (!layers) return E_UNEXPECTED;
    hr = layers->Reset();
    if (FAILED(hr)) return hr;
    for (;;) {
        _com_ptr_t<IUnknown> layer;
        if (layers->Next(&layer) != S_OK || !layer) break;
        _com_ptr_t<IHostLayer> plain;
        _com_ptr_t<ISurveyObjectLayer> survey;
        _com_ptr_t<IUnknown> geo;
        _com_ptr_t<ISurveyObjectRenderer> renderer;
        VARIANT_BOOL visible = VARIANT_FALSE;
        LONG count = 0;
        // The tests run left to right and each relies on the ones before it. A layer that is
        // hidden or lacks an interface is skipped and the pass goes on; geo is queried only as
        // such a test.
        if (FAILED(layer->QueryInterface(IID_ILayer, reinterpret_cast<void**>(&plain))) || !plain ||
            FAILED(plain->get_Visible(&visible)) || !visible ||
            FAILED(layer->QueryInterface(IID_ISurveyObjectLayer, reinterpret_cast<void**>(&survey))) || !survey ||
            FAILED(layer->QueryInterface(IID_IHostSpatialDataset, reinterpret_cast<void**>(&geo))) || !geo ||
            FAILED(survey->get_Renderer(&renderer)) || !renderer || FAILED(renderer->get_ClassCount(&count)))
            continue;
        for (LONG i = 0; i < count; ++i) {
            hr = DrawClass(renderer, i, color, filter, display);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

}  // namespace survey
