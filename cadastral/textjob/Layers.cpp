/*
 * Keeps the layers of the current job as a singly linked list and reads and writes the [LAYERS]
 * section. ReadLayerRecord builds a record from the attributes, AddLayer puts a deep copy of it at
 * the end of the list, and WriteLayersSection walks the list in that order. The lookup and list
 * functions work on CurrentJob(), so ReadLayerRecord, FindOrMakeLayerInJob and CurrentLayer first
 * make the job they are given the current one. The job's currentLayer and layerCursor point into
 * the list, and RemoveLayer moves them off a record before freeing it.
 */
#include "cadastral/textjob/Layers.h"

#include <new>

#include "cadastral/store/Mstr.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"
#include "cadastral/store/Text.h"
#include "cadastral/store/Values.h"
#include "cadastral/textjob/Units.h"

namespace cadastral {

namespace {
constexpr uint32_t kFreshLayerFlags =
    layerflag::kVisible | layerflag::kShowSymbol | (2u << layerflag::kHeightDecimalsShift) | (1u << 19);

std::u16string TrimTrailing(const char16_t* text) {
    std::u16string t(text ? text : u"");
    while (!t.empty() && t.back() == u' ') t.pop_back();
    return t;
}
}  // namespace

// Old texts in l are overwritten, not freed. fontName is an owned copy that the caller has to
// free. The defaults must agree with the values WriteLayersSection leaves out: a layer of
// thickness 0.25 has no Thickness in the file and gets it back from here.
void InitLayerRecord(LayerRecord& l) {
    l = LayerRecord{};
    l.thickness = 0.25;
    l.fontSize = 2.5;
    l.symbolSize = 3.0;
    l.symbolAngle = 90.0;
    l.fontName = DupText(u"Arial");
    l.flags = kFreshLayerFlags;
}

// Frees the four texts and the record, which must come from new. The symbol is not freed, as
// AddLayer copies just its pointer.
void FreeLayerRecord(LayerRecord* l) {
    if (l == nullptr) return;
    FreeText(l->name);
    FreeText(l->fontName);
    FreeText(l->group);
    FreeText(l->extraText);
    delete l;
}

// Compares the name alone and returns the first match, whatever its group; FindLayerByFullName
// tells groups apart.
LayerRecord* FindLayer(const char16_t* name) {
    CadastralJob* job = CurrentJob();
    for (LayerRecord* l = job ? job->layers : nullptr; l != nullptr; l = l->next)
        if (TextEquals(l->name, name)) return l;
    return nullptr;
}

// "Roads~Kerb" is split at the first tilde into group Roads and name Kerb. Without a tilde just
// the layers without a group match, so "Kerb" does not find that one. The group is compared
// without regard to case, the name by TextEquals.
LayerRecord* FindLayerByFullName(const char16_t* fullName) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || fullName == nullptr) return nullptr;
    std::u16string full(fullName), group, name = full;
    std::size_t tilde = full.find(u'~');
    if (tilde != std::u16string::npos) {
        group = full.substr(0, tilde);
        name = full.substr(tilde + 1);
    }
    for (LayerRecord* l = job->layers; l != nullptr; l = l->next) {
        if (!TextEquals(l->name, name.c_str())) continue;
        if (tilde == std::u16string::npos ? l->group == nullptr
                                          : (l->group != nullptr && TextEqualsNoCase(l->group, group.c_str())))
            return l;
    }
    return nullptr;
}

bool LayerExists(const char16_t* fullName) { return FindLayerByFullName(fullName) != nullptr; }

// The caller keeps its own texts, since the list gets copies. No check for a layer of the same
// name is made here; FindOrMakeLayerInJob and ReadLayerRecord look first.
LayerRecord* AddLayer(const LayerRecord& layer) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    LayerRecord* copy = new (std::nothrow) LayerRecord(layer);
    if (copy == nullptr) return nullptr;
    // Until these four lines have run, copy shares its texts with the argument; freeing it earlier
    // would free the caller's texts.
    copy->name = DupText(layer.name);
    copy->fontName = DupText(layer.fontName);
    copy->group = DupText(layer.group);
    copy->extraText = DupText(layer.extraText);
    copy->next = nullptr;
    if ((layer.name && !copy->name) || (layer.fontName && !copy->fontName) || (layer.group && !copy->group) ||
        (layer.extraText && !copy->extraText)) {
        FreeLayerRecord(copy);
        return nullptr;
    }
    LayerRecord** tail = &job->layers;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = copy;
    return copy;
}

LayerRecord* FindOrMakeLayerInJob(CadastralJob* job, const char16_t* name) {
    CurrentJobScope scope(job);
    if (LayerRecord* l = FindLayerByFullName(name)) return l;
    LayerRecord fresh;
    InitLayerRecord(fresh);
    fresh.name = const_cast<char16_t*>(name);
    LayerRecord* made = AddLayer(fresh);
    FreeText(fresh.fontName);
    return made;
}
LayerRecord* FindOrMakeLayer(const char16_t* name) { return FindOrMakeLayerInJob(CurrentJob(), name); }

// Falls back from the stored layer to "Geom Points", then to the first layer, then to a newly made
// "Geom Points", and stores the choice. The result is null for a null job or when making the layer
// fails.
LayerRecord* CurrentLayer(CadastralJob* job) {
    if (job == nullptr) return nullptr;
    LayerRecord* current = job->currentLayer;
    LayerRecord* l = current;
    CurrentJobScope scope(job);
    if (l == nullptr) l = FindLayerByFullName(u"Geom Points");
    if (l == nullptr) l = job->layers;
    if (l == nullptr) l = FindOrMakeLayerInJob(job, u"Geom Points");
    if (l != current) SetCurrentLayer(job, l);
    return l;
}

void SetCurrentLayer(CadastralJob* job, LayerRecord* layer) {
    if (job != nullptr) job->currentLayer = layer;
}

// The last remaining layer cannot be removed: with fewer than two in the list the result is 1, as
// it is for a layer that is not in the list.
int RemoveLayer(LayerRecord* layer) {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || layer == nullptr || job->layers == nullptr || job->layers->next == nullptr) return 1;
    LayerRecord** link = &job->layers;
    while (*link != nullptr && *link != layer) link = &(*link)->next;
    if (*link == nullptr) return 1;
    if (job->currentLayer == layer) {
        // The first layer left over takes its place: in a list A, B removing A picks B, and
        // removing B picks A. The guard above makes sure there is one.
        LayerRecord* next = job->layers != layer ? job->layers : layer->next;
        SetCurrentLayer(job, next);
    }
    if (job->layerCursor == layer) job->layerCursor = layer->next;
    *link = layer->next;
    // Points on the layer fall back to their default layer when written.
    for (int32_t n = 1; n <= job->points.capacity; ++n)
        if (job->points.records[n - 1].layer == layer) job->points.records[n - 1].layer = nullptr;
    // Freed last, when list, current layer, cursor and points no longer refer to it.
    FreeLayerRecord(layer);
    if (job->currentLayer == nullptr) CurrentLayer(job);
    return 0;
}

// Starts the walk that NextLayer continues. The position is kept in the job, so a second walk
// started inside a first one moves the first one too.
LayerRecord* FirstLayer() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return nullptr;
    job->layerCursor = job->layers;
    return job->layerCursor;
}
LayerRecord* NextLayer() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr || job->layerCursor == nullptr) return nullptr;
    job->layerCursor = job->layerCursor->next;
    return job->layerCursor;
}

void FreeAllLayers() {
    CadastralJob* job = CurrentJob();
    if (job == nullptr) return;
    while (job->layers != nullptr) {
        LayerRecord* next = job->layers->next;
        FreeLayerRecord(job->layers);
        job->layers = next;
    }
    job->layerCursor = nullptr;
    job->currentLayer = nullptr;
}

// Group and name go out as one text, such as Layer="Roads~Kerb", the form that FindLayerByFullName
// takes apart.
void AppendLayerReference(Mstr* buffer, const LayerRecord* layer) {
    std::u16string full;
    if (layer->group != nullptr) full = std::u16string(layer->group) + u"~";
    full += layer->name ? layer->name : u"";
    mstr_append(buffer, u",");
    mstr_append_quoted(buffer, u"Layer", full.c_str());
}

int ReadLayerAttribute(SectionReader& r, LayerRecord*& out, const Attribute& a, LayerRecord* defaultValue) {
    out = defaultValue;
    if (a.value == nullptr) {
        AddReadError(r, u"The LAYER attribute requires a value.");
        return 1;
    }
    std::u16string name = TrimTrailing(a.value);
    LayerRecord* l = FindLayerByFullName(name.c_str());
    // An import makes a missing layer; otherwise an unknown name is an error, and out keeps the
    // default set above.
    if (l == nullptr && r.import) l = FindOrMakeLayer(name.c_str());
    if (l == nullptr) {
        AddReadError(r, u"Layer \"%s\" does not exist.", a.value);
        return 1;
    }
    out = l;
    return 0;
}

// Changes the value of an attribute with this name, found without regard to case, or adds a new
// one at the end. An existing attribute of another type is left as it is and gives null, so the
// type of a name is fixed by its first entry.
ExtAttribute* SetExtendedAttribute(ExtAttribute*& list, const char16_t* name, const char16_t* value,
                                   const char16_t* typeText) {
    int32_t type = ValueTypeFromText(typeText);
    ExtAttribute** tail = &list;
    for (ExtAttribute* a = list; a != nullptr; a = a->next) {
        tail = &a->next;
        if (!TextEqualsNoCase(a->name, name)) continue;
        if (a->type != type) return nullptr;
        if (!ReplaceText(a->value, value ? value : u"")) return nullptr;
        return a;
    }
    ExtAttribute* a = new (std::nothrow) ExtAttribute;
    if (a == nullptr) return nullptr;
    a->name = DupText(name ? name : u"");
    a->value = DupText(value ? value : u"");
    a->type = type;
    if (a->name == nullptr || a->value == nullptr) {
        FreeText(a->name);
        FreeText(a->value);
        delete a;
        return nullptr;
    }
    *tail = a;
    return a;
}

// Builds the layer in a local record and adds it after the checks, so a record with errors leaves
// the list unchanged. A layer whose full name exists already is left as it is, and the result is
// still 0.
int ReadLayerRecord(CadastralJob* job, SectionReader& r) {
    CurrentJobScope scope(job);
    ReportProgress(static_cast<int32_t>(r.fileSize), static_cast<int32_t>(r.position));
    LayerRecord l;
    InitLayerRecord(l);
    std::u16string name, group, font = u"Arial", extra;
    // Arial stands when FONTNAME is missing; an empty FONTNAME clears hasFont, and the layer gets
    // no font name.
    bool hasName = false, hasFont = true;
    int failed = 0;
    for (const Attribute& a : r.attributes) {
        if (a.name == nullptr) break;
        const char16_t* text = nullptr;
        int flag = 0;
        auto bit = [&](uint32_t mask) {
            if (ReadBoolAttribute(r, flag, a, (l.flags & mask) != 0)) return ++failed, void();
            l.flags = flag ? (l.flags | mask) : (l.flags & ~mask);
        };
        if (AttributeIs(a, u"NAME")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else name = TrimTrailing(text), hasName = true;
        } else if (AttributeIs(a, u"GROUP")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else group = text;
        } else if (AttributeIs(a, u"COLOUR")) {
            failed += ReadColourAttribute(r, l.colour, a, l.colour);
        } else if (AttributeIs(a, u"STYLE")) {
            failed += ReadIntAttribute(r, l.style, a, l.style);
        } else if (AttributeIs(a, u"THICKNESS")) {
            failed += ReadRealAttribute(r, l.thickness, a, l.thickness);
        } else if (AttributeIs(a, u"FONTSIZE")) {
            failed += ReadRealAttribute(r, l.fontSize, a, l.fontSize);
        } else if (AttributeIs(a, u"SYMBOLSIZE")) {
            failed += ReadRealAttribute(r, l.symbolSize, a, l.symbolSize);
        } else if (AttributeIs(a, u"SYMBOLANGLE")) {
            failed += ReadRealAttribute(r, l.symbolAngle, a, l.symbolAngle);
        } else if (AttributeIs(a, u"FONTNAME")) {
            if (ReadTextAttribute(r, text, a)) ++failed;
            else font = text, hasFont = *text != 0;
        } else if (AttributeIs(a, u"XACC") || AttributeIs(a, u"YACC") || AttributeIs(a, u"ZACC")) {
        } else if (AttributeIs(a, u"VISIBLE")) {
            bit(layerflag::kVisible);
        } else if (AttributeIs(a, u"LOCKED")) {
            bit(layerflag::kLocked);
        } else if (AttributeIs(a, u"SELECTED")) {
            bit(layerflag::kOwnAttribute);
        } else if (AttributeIs(a, u"SHOWPOINTSYMBOL")) {
            bit(layerflag::kShowSymbol);
        } else if (AttributeIs(a, u"SHOWPOINTNUMBER")) {
            bit(layerflag::kShowNumber);
        } else if (AttributeIs(a, u"SHOWPOINTRL")) {
            bit(layerflag::kShowHeight);
        } else if (AttributeIs(a, u"SHOWPOINTCODE")) {
            bit(layerflag::kShowCode);
        } else if (AttributeIs(a, u"SHOWPOINTRLDECIMALS")) {
            int32_t d = 0;
            // The decimals sit in three bits of flags, so the old three are cleared and the new
            // ones masked to 0 to 7.
            if (ReadIntAttribute(r, d, a, (l.flags >> layerflag::kHeightDecimalsShift) & 7)) ++failed;
            else l.flags = (l.flags & ~(7u << layerflag::kHeightDecimalsShift)) |
                           ((static_cast<uint32_t>(d) & 7u) << layerflag::kHeightDecimalsShift);
        } else {
            // A name without a branch, such as SYMBOL, is collected as text for extraText, which
            // WriteLayersSection writes back unchanged. XACC, YACC and ZACC have an empty branch
            // above and are dropped.
            Mstr* m = mstr_new();
            if (m != nullptr) {
                if (!extra.empty()) mstr_append(m, u",");
                if (a.value != nullptr) mstr_append_quoted(m, a.name, a.value);
                else mstr_append(m, a.name);
                extra += m->text;
                mstr_free(&m);
            }
        }
    }
    // Frees the copy made by InitLayerRecord before the first return. From here on l owns no text;
    // the pointers set further down lead to local strings, which AddLayer copies, and must not be
    // freed.
    FreeText(l.fontName);
    if (failed) return 1;
    if (!hasName) AddReadError(r, u"The layer requires a name."), ++failed;
    // A by-layer value refers to the layer, so the layer cannot have one itself. The tests run
    // through to the end, so that errors are reported together.
    if (l.colour == kColourByLayer) AddReadError(r, u"Layer colour cannot have value \"BYLAYER\"."), ++failed;
    if (static_cast<uint32_t>(l.style) == kColourByLayer) AddReadError(r, u"Layer style cannot have value \"BYLAYER\"."), ++failed;
    if (l.thickness == -1.0) AddReadError(r, u"Layer thickness cannot have value \"DBYLAYER\"."), ++failed;
    if (l.fontSize == -1.0) AddReadError(r, u"Layer font size cannot have value \"DBYLAYER\"."), ++failed;
    if (l.symbolSize == -1.0) AddReadError(r, u"Layer symbol size cannot have value \"DBYLAYER\"."), ++failed;
    if (l.symbolAngle == -1.0) AddReadError(r, u"Layer symbol angle cannot have value \"DBYLAYER\"."), ++failed;
    if (failed) return 1;
    std::u16string full = group.empty() ? name : group + u"~" + name;
    if (FindLayerByFullName(full.c_str()) != nullptr) return 0;
    l.name = name.data();
    l.group = group.empty() ? nullptr : group.data();
    l.fontName = hasFont ? font.data() : nullptr;
    l.extraText = extra.empty() ? nullptr : extra.data();
    if (AddLayer(l) == nullptr) {
        AddReadError(r, u"Unable to insert layer into layer list.");
        return 1;
    }
    return 0;
}

// Name and group are written apart here, unlike in AppendLayerReference, and ReadLayerRecord joins
// them again. With markedOnly set, layers without kSelectedForWriting are passed over.
bool WriteLayersSection(Mstr* out, int markedOnly) {
    CadastralJob* job = CurrentJob();
    mstr_append(out, u"[LAYERS]\n");
    for (LayerRecord* l = job ? job->layers : nullptr; l != nullptr; l = l->next) {
        if (markedOnly && (l->flags & layerflag::kSelectedForWriting) == 0) continue;
        mstr_append_quoted(out, u"Name", l->name);
        if (l->group) mstr_append(out, u","), mstr_append_quoted(out, u"Group", l->group);
        if (l->colour != 0) mstr_append(out, u","), mstr_append_quoted(out, u"Colour", ColourText(l->colour).c_str());
        if (l->style != 0) mstr_append_format(out, u",Style=%d", l->style);
        if (l->thickness != 0.25) mstr_append_format(out, u",Thickness=%.2f", l->thickness);
        if (l->fontName) mstr_append(out, u","), mstr_append_quoted(out, u"FontName", l->fontName);
        if (l->fontSize != 2.5) mstr_append_format(out, u",FontSize=%.2f", l->fontSize);
        if (l->symbol && l->symbol->name) mstr_append(out, u","), mstr_append_quoted(out, u"Symbol", l->symbol->name);
        if (l->symbolSize != 3.0) mstr_append_format(out, u",SymbolSize=%.6f", l->symbolSize);
        if (l->symbolAngle != 90.0) mstr_append_format(out, u",SymbolAngle=%.6f", l->symbolAngle);
        if (l->flags & layerflag::kOwnAttribute) mstr_append(out, u",Selected");
        if (!(l->flags & layerflag::kVisible)) mstr_append(out, u",Visible=\"No\"");
        if (l->flags & layerflag::kLocked) mstr_append(out, u",Locked=\"Yes\"");
        if (!(l->flags & layerflag::kShowSymbol)) mstr_append(out, u",ShowPointSymbol=\"No\"");
        if (l->flags & layerflag::kShowNumber) mstr_append(out, u",ShowPointNumber=\"Yes\"");
        if (l->flags & layerflag::kShowHeight) mstr_append(out, u",ShowPointRL=\"Yes\"");
        uint32_t decimals = (l->flags >> layerflag::kHeightDecimalsShift) & 7u;
        if (decimals != 2) mstr_append_format(out, u",ShowPointRLDecimals=%d", static_cast<int>(decimals));
        if (l->flags & layerflag::kShowCode) mstr_append(out, u",ShowPointCode=\"Yes\"");
        if (l->extraText) mstr_append(out, u","), mstr_append(out, l->extraText);
        if (mstr_append(out, u"\n") == nullptr) return false;
    }
    return mstr_append(out, u"\n") != nullptr;
}

}  // namespace cadastral
