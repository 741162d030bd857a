/*
 * Supplies the host with the data type, domain and default value of each parameter kind, reads the
 * host's values back and checks them. The data frame, extent and layer list kinds register a
 * pre-validate action that reads the map document and frame name from the parameters they depend
 * on and derives choices or values from that map. They remember the last path, and where needed
 * the frame name, to notice a change, and replace the user's value after a change only while the
 * context allows updating. Validation reports a finding by throwing a gp_exception that carries
 * text, number and severity.
 */
#include "gptools/GpUtils/GpKinds.h"

#include <functional>

#include "gptools/GpUtils/PathHelpers.h"

namespace gputils {

using hostgp::Text;
using hostgp::Value;

namespace {

constexpr const char* kEnumSource = "GpUtils/GpEnum";
constexpr const char* kFrameSource = "GpUtils/GpDataframe";
constexpr const char* kExtentSource = "GpUtils/GpExtent";
constexpr const char* kFolderSource = "GpUtils/GpFolder";
constexpr const char* kFileSource = "GpUtils/GpFile";
constexpr const char* kDocumentSource = "GpUtils/GpMapDocument";
constexpr const char* kLayerListSource = "GpUtils/GpLayerList";
constexpr const char* kParameterSource = "GpUtils/GpParameterDef";

// Lets a reference be dereferenced within an expression: a null one ends the call with a com_error
// of E_POINTER instead of a null access.
template <class T>
Ref<T> Need(const Ref<T>& p) {
    if (!p) throw com_error(E_POINTER);
    return p;
}

// The document path and document, and the frame name, of the parameters a
// parameter depends on; a later map-document dependency replaces an earlier.
struct Dependencies {
    // Filled even when no document could be opened for the path, so a path can be remembered
    // without its document.
    str_t documentPath;
    Ref<hostcarto::IMapDocument> document;
    str_t frameName;
    bool documentMissing = false;  // a map-document dependency had no value
};

}  // namespace

// ---- Boolean ----------------------------------------------------------------------------

Ref<hostgp::DataType> GpBoolean::CreateDataType() { return Make<hostgp::BooleanType>(); }

// One given word is enough for a domain; the other then comes from the message table. With a true
// text of "Yes" and no false text, the codes are true as "Yes" and false as the kMsgFalse message.
// The codes are booleans, so the words serve as labels only and GetBoolValue never has to parse
// them.
Ref<hostgp::Domain> GpBoolean::CreateDomain() {
    if (m_trueText.empty() && m_falseText.empty()) return nullptr;
    Ref<hostgp::CodedValueDomain> d = Make<hostgp::CodedValueDomain>();
    d->AddCode(Make<hostgp::BooleanValue>(true), ToText(m_trueText.empty() ? LoadMessage(kMsgTrue) : m_trueText));
    d->AddCode(Make<hostgp::BooleanValue>(false), ToText(m_falseText.empty() ? LoadMessage(kMsgFalse) : m_falseText));
    return d;
}

Ref<hostgp::Value> GpBoolean::CreateDefaultValue() { return Make<hostgp::BooleanValue>(m_default); }

bool GpBoolean::GetBoolValue(GpValueContext& context) {
    Ref<Value> v = GetValue(context);
    if (!v || v->IsEmpty()) return m_default;
    auto b = v.As<hostgp::BooleanValue>();
    return b ? b->GetValue() : m_default;
}

// ---- Enumeration ------------------------------------------------------------------------

Ref<hostgp::DataType> GpCustomizableEnum::CreateDataType() { return Make<hostgp::StringType>(); }

Ref<hostgp::Domain> GpCustomizableEnum::CreateDomain() {
    Ref<hostgp::CodedValueDomain> d = Make<hostgp::CodedValueDomain>();
    // The display text is both code and label, so the host's value holds the text and not the
    // choice's value. GetEnumValue does the translation back.
    for (const auto& [text, value] : m_choices) GP_CHECK(d->AddCode(Make<hostgp::StringValue>(ToText(text)), ToText(text)), kEnumSource);
    return d;
}

// The default is stored as a choice's value and has to be turned into its text for the host. A
// default that matches no choice gives an empty string.
Ref<hostgp::Value> GpCustomizableEnum::CreateDefaultValue() {
    return Make<hostgp::StringValue>(ToText(TextOfValue(m_default)));
}

std::vector<str_t> GpCustomizableEnum::GetChoiceValues() {
    std::vector<str_t> out;
    for (const auto& c : m_choices) out.push_back(c.second);
    return out;
}

str_t GpCustomizableEnum::TextOfValue(const str_t& value) const {
    for (const auto& c : m_choices)
        if (c.second == value) return c.first;
    return str_t();
}

// On failure the output argument is left untouched. When two choices share a text, the first one
// added wins.
bool GpCustomizableEnum::ValueOfText(const str_t& text, str_t& value) const {
    for (const auto& c : m_choices)
        if (c.first == text) {
            value = c.second;
            return true;
        }
    return false;
}

// With the choice "Small" for value "S" and a default of "M", the host text "Small" gives "S",
// while an empty value, a value that is not a string or an unlisted text gives "M". A caller
// cannot tell a chosen default from a fallback.
str_t GpCustomizableEnum::GetEnumValue(GpValueContext& context) {
    Ref<Value> v = GetValue(context);
    if (v && !v->IsEmpty())
        if (auto s = v.As<hostgp::StringValue>()) {
            str_t value;
            if (ValueOfText(ToStr(s->GetValue()), value)) return value;
        }
    return m_default;
}

// ---- Paths, folders and datasets --------------------------------------------------------

Ref<hostgp::PathValue> PathValueAt(GpValueContext& context, int index) {
    return context.GetUnpackedValue(index).As<hostgp::PathValue>();
}

// An empty result stands for a missing value and for a value that is not a path, as well as for an
// empty path.
str_t PathTextAt(GpValueContext& context, int index) {
    Ref<hostgp::PathValue> v = PathValueAt(context, index);
    return v ? ToStr(v->GetPath()) : str_t();
}

Ref<hostgp::DataType> GpFolder::CreateDataType() { return Make<hostgp::FolderType>(); }
Ref<hostgp::Value> GpFolder::CreateDefaultValue() { return Make<hostgp::FolderValue>(); }

Ref<hostgp::PathValue> GpFolder::GetFolderValue(GpValueContext& context) {
    return GetValue(context).As<hostgp::PathValue>();
}

str_t GpFolder::GetPath(GpValueContext& context) {
    Ref<hostgp::PathValue> v = GetFolderValue(context);
    return v ? ToStr(v->GetPath()) : str_t();
}

// An existing output has three outcomes. With existingAllowed false and no overwrite permission it
// is an error; otherwise it is a warning if warnWhenExists is set, and passes silently if not.
// Permission to overwrite therefore does not suppress the warning.
void GpDatasetBase::Validate(GpValidationContext& context, hostgp::Message*) {
    Ref<Value> value = context.GetUnpackedValue(Position());
    const hostgp::Utilities& u = *Need(context.utilities);
    bool exists = false;
    if (Direction() == hostgp::kOutput) {
        u.DecodeValue(value);
        GP_CHECK(u.Exists(value, false, exists), kParameterSource);
        if (!exists) return;
        str_t text = FormatText(LoadMessage(kMsgOutputExists), {value ? ToStr(value->GetAsText()) : str_t()});
        if (!existingAllowed) {
            // Without an environment nothing allows overwriting.
            bool overwrite = context.environment && context.environment->OverwriteOutput();
            if (!overwrite) throw gp_exception(text, kMsgOutputExists, hostgp::kMessageError);
        }
        // The warning is thrown like the error, with the same text and number; only the severity
        // tells them apart.
        if (warnWhenExists) throw gp_exception(text, kMsgOutputExists, hostgp::kMessageWarning);
        return;
    }
    if (Direction() == hostgp::kInput) {
        if (context.updating) {
            bool yes = false;
            // A positive answer ends the check before the existence call. The question is put only
            // while values may be updated.
            GP_CHECK(u.InputQuestion(GetHostParameter(context), yes), kParameterSource);
            if (yes) return;
        }
        GP_CHECK(u.Exists(value, context.notUpdating, exists), kParameterSource);
    }
}

// ---- Map document -----------------------------------------------------------------------

Ref<hostgp::DataType> GpMapDocument::CreateDataType() { return Make<hostgp::MapDocumentType>(); }

str_t GpMapDocument::GetPath(GpValueContext& context) { return PathTextAt(context, Position()); }

// A missing value, a missing path and a file of another type all give null, which the refresh
// methods treat as having no document. Only a file that is recognized as a map document and then
// fails to open throws. Each successful call opens a new document object, so callers do not share
// one.
Ref<hostcarto::IMapDocument> GpMapDocument::GetDocument(GpValueContext& context) {
    if (!context.GetUnpackedValue(Position())) return nullptr;
    str_t path = GetPath(context);
    if (!path::Exists(path)) return nullptr;
    Ref<hostcarto::IMapDocument> doc = hostcarto::NewMapDocument();
    bool is = false;
    GP_CHECK(doc->IsMapDocument(ToText(path), is), kDocumentSource);
    if (!is) return nullptr;
    // The reader's own reason (element and line) is what the user needs.
    if (FAILED(doc->Open(ToText(path), Text())))
        throw gp_exception(ToStr(doc->LastError()), kMsgNotMapDocument, hostgp::kMessageError);
    return doc;
}

void GpMapDocument::Validate(GpValidationContext& context, hostgp::Message*) {
    str_t p = GetPath(context);
    const Ref<hostcarto::IMapDocument> doc = hostcarto::NewMapDocument();
    bool is = false;
    GP_CHECK(doc->IsMapDocument(ToText(p), is), kDocumentSource);
    bool exists = path::Exists(p);
    // Type and existence are asked separately, because a file of the wrong type and a missing path
    // get different messages.
    if (is && exists) return;
    if (exists) {
        // The reader's reason follows: not XML (line and column), a folder, another root.
        str_t text = FormatText(LoadMessage(kMsgNotMapDocument), {p});
        // The document is opened here only to obtain the reader's reason. If opening succeeds or
        // no reason is given, the message ends after the path.
        if (doc->Open(ToText(p)) != S_OK && !doc->LastError().empty()) text += str_t(u" ") + ToStr(doc->LastError());
        throw gp_exception(text, kMsgNotMapDocument, hostgp::kMessageError);
    }
    throw gp_exception(FormatText(LoadMessage(kMsgPathMissing), {p}), kMsgPathMissing, hostgp::kMessageError);
}

// A name that no frame has gives null and does not fall back to the active map; only an empty name
// does that. Of several frames with the same name, the first is taken.
Ref<hostcarto::IMap> FindFrameMap(const Ref<hostcarto::IMapDocument>& document, const str_t& name) {
    if (!document) return nullptr;
    int count = document->MapCount();
    if (name.empty()) return document->FocusMap();
    for (int i = 0; i < count; ++i)
        if (ToStr(document->MapAt(i)->GetName()) == name) return document->MapAt(i);
    return nullptr;
}

namespace {

// Collects what the dependencies of one parameter say about the map. Names that find no parameter
// and parameters of other kinds are skipped. The lookup comes in as a function because it belongs
// to the calling parameter.
Dependencies ReadDependencies(GpParameterDef& self, GpValueContext& context,
                              const std::function<GpParameterDef*(const str_t&)>& find) {
    Dependencies d;
    for (const auto& name : self.Dependencies()) {
        GpParameterDef* p = find(name);
        if (!p) continue;
        Ref<Value> v = context.GetUnpackedValue(p->Position());
        bool present = v && !v->IsEmpty();
        if (auto doc = dynamic_cast<GpMapDocument*>(p)) {
            if (!present) {
                // The flag stays set even if another map-document dependency supplies a document,
                // so a caller has to test the document as well.
                d.documentMissing = true;
                continue;
            }
            d.documentPath = doc->GetPath(context);
            d.document = doc->GetDocument(context);
        } else if (auto frame = dynamic_cast<GpMapDataframe*>(p)) {
            // Without a value the name stays empty, which makes FindFrameMap choose the active
            // map.
            if (present) d.frameName = frame->GetEnumValue(context);
        }
    }
    return d;
}

}  // namespace

// ---- Data frame -------------------------------------------------------------------------

GpMapDataframe::GpMapDataframe(const str_t& name, const str_t& displayName, int type)
    : GpCustomizableEnum(name, displayName, type) {
    SetPreValidateAction(new GpParameterMemFunAction<GpMapDataframe>(this, &GpMapDataframe::RefreshFrames));
    // Until a document has been read, the domain has this one blank entry, which matches the empty
    // default.
    AddChoice(str_t(), str_t());
    SetDefaultValue(str_t());
}

void GpMapDataframe::SetHostText(GpValueContext& context, const str_t& text) {
    SetValue(context, Make<hostgp::StringValue>(ToText(text)));
}

void GpMapDataframe::RefreshFrames(GpValidationContext& context, hostgp::Message*) {
    // Without dependencies the list belongs to the tool, and the choices it added are left alone.
    if (Dependencies().empty()) return;
    auto d = ReadDependencies(*this, context, [this](const str_t& n) { return FindParameter(n); });
    // Clearing happens even when updating is not allowed, since no document is left for the frames
    // to come from. A path that is given but yields no document does not get here and leaves the
    // choices standing.
    if (d.documentMissing && !d.document) {
        ClearChoices();
        SetDefaultValue(str_t());
        SetHostText(context, str_t());
    }
    // A new document is listed only when values may be updated; until then
    // the old path stays remembered, so the first validation that may update
    // lists the new document's frames.
    bool changed = d.document && d.documentPath != m_documentPath;
    if (changed && context.updating) {
        // AddChoice appends, so the old frames have to go first. Default and value are emptied
        // too, so that a document without an active map does not keep a frame name of the previous
        // one.
        ClearChoices();
        SetDefaultValue(str_t());
        SetHostText(context, str_t());
        for (int i = 0; i < d.document->MapCount(); ++i) {
            str_t frame = ToStr(d.document->MapAt(i)->GetName());
            AddChoice(frame, frame);
        }
        if (Ref<hostcarto::IMap> active = d.document->FocusMap()) {
            str_t name = ToStr(active->GetName());
            SetDefaultValue(name);
            SetHostText(context, name);
        }
    }
    // With A remembered and B entered, a validation that may not update leaves A here. The next
    // one that may update still sees B as different and fills the list.
    if (!changed || context.updating) m_documentPath = d.documentPath;
    // The domain is set on each pass, changed or not, because the host parameter is fetched from
    // the current context.
    if (auto p = GetHostParameter(context)) p->SetDomain(CreateDomain());
}

// ---- Extent -----------------------------------------------------------------------------

GpExtent::GpExtent(const str_t& name, const str_t& displayName, int type)
    : GpSimpleDirectionParameter(name, displayName, type) {
    SetPreValidateAction(new GpParameterMemFunAction<GpExtent>(this, &GpExtent::RefreshExtent));
}

Ref<hostgp::DataType> GpExtent::CreateDataType() { return Make<hostgp::ExtentType>(); }

bool GpExtent::GetEnvelope(GpValueContext& context, hostgp::Envelope& out) {
    Ref<Value> v = GetValue(context);
    if (auto e = v.As<hostgp::EnvelopeValue>()) return e->GetEnvelope(out);
    // A layer value names a layer file, which has to be loaded before its extent can be asked for;
    // a file that fails to load gives false.
    if (auto layer = v.As<hostgp::LayerValue>()) {
        Ref<hostcarto::ILayer> l;
        if (FAILED(hostcarto::LoadLayerFile(layer->GetPath(), l))) return false;
        return l->GetExtent(out);
    }
    // The dataset is addressed as a shapefile: the folder of its resolved path becomes the
    // workspace and the file title the dataset name. A temporary feature layer over that source
    // then reports the extent.
    if (auto dataset = v.As<hostgp::DatasetValue>()) {
        Text full = hostcarto::ResolvePath(Text(), dataset->GetPath());
        hostcarto::DataSource source;
        source.kind = u"shapefile";
        source.workspace = hostcarto::FolderOf(full);
        str_t title = path::GetFileTitle(ToStr(full));
        source.dataset = ToText(title);
        return hostcarto::NewFeatureLayer(source)->GetExtent(out);
    }
    return false;
}

void GpExtent::SetEnvelope(GpValueContext& context, const hostgp::Envelope& e) {
    str_t text;
    // The order is xmin, ymin, xmax, ymax, with six decimals each: 0, 0, 10.5, 20 becomes
    // "0.000000 0.000000 10.500000 20.000000". Digits beyond the sixth decimal are rounded off.
    text.format(u"%f %f %f %f", e.xmin, e.ymin, e.xmax, e.ymax);
    SetValueText(context, text);
}

void GpExtent::RefreshExtent(GpValidationContext& context, hostgp::Message*) {
    if (Dependencies().empty()) return;
    auto d = ReadDependencies(*this, context, [this](const str_t& n) { return FindParameter(n); });
    // A change of frame within the same document counts too. As long as neither differs, the value
    // is not touched, so an extent the user typed survives later validations.
    bool changed = d.document && (d.documentPath != m_documentPath || d.frameName != m_frameName);
    if (changed && context.updating) {
        // If the frame is not found or its map has no extent, the present value stays. Path and
        // frame are still remembered below, so the map is not asked again until one of them
        // changes.
        if (Ref<hostcarto::IMap> map = FindFrameMap(d.document, d.frameName); map && map->HasExtent()) {
            Ref<hostgp::EnvelopeValue> v = Make<hostgp::EnvelopeValue>();
            GP_CHECK(v->SetEnvelope(3, map->Extent()), kExtentSource);
            SetValue(context, v);
        }
    }
    // As for the frames: a change seen while values may not be updated is
    // proposed at the next validation that may.
    if (!changed || context.updating) {
        m_documentPath = d.documentPath;
        m_frameName = d.frameName;
    }
}

// ---- Layer list -------------------------------------------------------------------------

GpLayerList::GpLayerList(const str_t& name, const str_t& displayName, int type)
    : GpSimpleDirectionParameter(name, displayName, type) {
    SetPreValidateAction(new GpParameterMemFunAction<GpLayerList>(this, &GpLayerList::RefreshLayers));
}

Ref<hostgp::DataType> GpLayerList::CreateDataType() {
    Ref<hostgp::MultiValueType> t = Make<hostgp::MultiValueType>();
    t->SetMemberDataType(Make<hostgp::StringType>());
    return t;
}

// AddLayer returns before it descends when this is false, so a hidden group also keeps its visible
// children out of the list while only visible layers are wanted.
bool GpLayerList::Eligible(const hostcarto::ILayer& layer) const {
    if (!layer.Valid()) return false;
    if (!layer.IsVisible() && m_visibleOnly) return false;
    return layer.Kind() == hostcarto::LayerKind::Group || layer.Kind() == hostcarto::LayerKind::Feature;
}

// Adds a layer and then, for a group, its children, so a group stands directly before its content.
// The code is the bare layer name; group text and path go into the label only. For "Main" in group
// "Roads" in group "Base", the prefix grows from "Base /" to "Base / Roads /" and the label
// becomes "Main (Base / Roads /)".
void GpLayerList::AddLayer(const Ref<hostcarto::ILayer>& layer, hostgp::CodedValueDomain& domain, const str_t& prefix) {
    if (!Eligible(*layer)) return;
    str_t name = ToStr(layer->GetName());
    str_t label = name;
    auto group = layer.As<hostcarto::IGroupLayer>();
    if (group) label += u" " + LoadMessage(kMsgGroupLayer);
    if (!prefix.empty()) label += u" (" + prefix + u")";
    GP_CHECK(domain.AddCode(Make<hostgp::StringValue>(ToText(name)), ToText(label)), kLayerListSource);
    if (!group) return;
    str_t childPrefix;
    childPrefix.format(u"%s%s%s%s", prefix.w_str(), prefix.empty() ? u"" : u" ", name.w_str(), u" /");
    for (int i = 0; i < group->Count(); ++i) AddLayer(group->Child(i), domain, childPrefix);
}

void GpLayerList::FillDomain(const Ref<hostcarto::IMap>& map, hostgp::CodedValueDomain& domain) {
    for (int i = 0; i < map->LayerCount(); ++i) AddLayer(map->LayerAt(i), domain, str_t());
}

void GpLayerList::RefreshLayers(GpValidationContext& context, hostgp::Message*) {
    if (Dependencies().empty()) return;
    auto d = ReadDependencies(*this, context, [this](const str_t& n) { return FindParameter(n); });
    if (Ref<hostcarto::IMap> map = FindFrameMap(d.document, d.frameName)) {
        Ref<hostgp::CodedValueDomain> domain = Make<hostgp::CodedValueDomain>();
        FillDomain(map, *domain);
        // The domain is replaced whenever a map is found, even when updating is not allowed; only
        // the removal of values below needs that permission. A missing host parameter throws here.
        Need(GetHostParameter(context))->SetDomain(domain);
        if (d.document && (d.documentPath != m_documentPath || d.frameName != m_frameName) && context.updating) {
            if (auto multi = GetValue(context).As<hostgp::MultiValue>()) {
                // The index advances only past a value that is kept, because a removal moves the
                // next one into its place. If the second of three values is invalid, index 1 is
                // removed and index 1 is tested again, now holding the former third.
                for (int i = 0; i < multi->Count();) {
                    if (domain->CheckValue(multi->At(i))->IsError() == hostgp::kVariantTrue)
                        GP_CHECK(multi->Remove(i), kLayerListSource);
                    else
                        ++i;
                }
                SetValue(context, multi);
            }
        }
    }
    m_documentPath = d.documentPath;
    m_frameName = d.frameName;
}

// This kind answers false from UsesDomainCheck and compares its values with the domain here. The
// loop collects each rejected string before throwing, so the user gets one message with a line per
// layer. Without a list value or a domain there is nothing to compare and the check passes.
void GpLayerList::Validate(GpValidationContext& context, hostgp::Message*) {
    auto multi = GetValue(context).As<hostgp::MultiValue>();
    if (!multi) return;
    Ref<hostgp::Parameter> p = GetHostParameter(context);
    Ref<hostgp::Domain> domain = p ? p->GetDomain() : nullptr;
    if (!domain) return;
    str_t failure;
    // Kept apart from the text, since a rejected value may have an empty description and must
    // still count as a failure.
    bool failed = false;
    for (int i = 0; i < multi->Count(); ++i) {
        Ref<Value> v = multi->At(i);
        Ref<hostgp::Message> check = domain->CheckValue(v);
        if (check->IsError() != hostgp::kVariantTrue || !v.As<hostgp::StringValue>()) continue;
        if (!failure.empty()) failure += u"\n";
        // Without a format of the tool's, the line is the domain's own text.
        failure += m_failureFormat.empty() ? ToStr(check->Description())
                                           : FormatText(m_failureFormat, {ToStr(v->GetAsText())});
        failed = true;
    }
    if (failed) throw gp_exception(failure, m_failureNumber, hostgp::kMessageError);
}

// ---- Custom -----------------------------------------------------------------------------

Ref<hostgp::Value> GpCustomParameterDef::CreateDefaultValue() {
    // The clone keeps later edits to a parameter's value from changing the prototype, which serves
    // each further default.
    if (defaultPrototype) return defaultPrototype->Clone();
    return GpParameterDef::CreateDefaultValue();
}

}  // namespace gputils
