/*
 * Builds values from text and checks existing values for each parameter data type. The base class
 * holds both procedures, and the derived types steer them through NewValue, which picks an empty
 * value object, and Accepts, which tests a value's runtime class. CreateValue lets the new object
 * parse the text itself, while ValidateValue tests the class before it consults a domain. Refusals
 * by a type itself carry one shared catalogue message.
 */
#include "platform/host/gp/DataTypes.h"

#include "platform/host/gp/Domains.h"
#include "platform/host/gp/MessageCatalog.h"

namespace hostgp {

Ref<Message> InvalidValueMessage(const Text& text, const DataType& type) {
    // Lives on the stack with a zero reference count, so it must not be put in a Ref, whose
    // release would delete it.
    MessageCatalog catalogue;
    return Make<Message>(kMessageError, kInvalidValueCode,
                         FormatMessage(catalogue.TextOf(kInvalidValueCode), {text, type.DisplayName()}));
}

HRESULT DataType::CreateValue(const Text& text, Ref<Value>& out, Ref<Message>* error) const {
    // Cleared first so that a refusal never leaves an earlier value in out; v is handed over only
    // once it has taken the text.
    out.reset();
    Ref<Value> v = NewValue(text);
    if (!v || FAILED(v->SetAsText(text))) {
        if (error) *error = InvalidValueMessage(text, *this);
        return E_INVALIDARG;
    }
    out = v;
    return S_OK;
}

Ref<Message> DataType::ValidateValue(const Ref<Value>& value, const Ref<Domain>& domain) const {
    if (!value || !Accepts(*value)) return InvalidValueMessage(value ? value->GetAsText() : Text(), *this);
    // An empty value passes without the domain being asked.
    if (domain && !value->IsEmpty()) return domain->CheckValue(value);
    return Make<Message>();
}

Ref<Value> MapDocumentType::NewValue(const Text&) const { return Make<MapDocumentValue>(); }
bool MapDocumentType::Accepts(const Value& v) const { return dynamic_cast<const MapDocumentValue*>(&v) != nullptr; }

Ref<Value> FolderType::NewValue(const Text&) const { return Make<FolderValue>(); }
bool FolderType::Accepts(const Value& v) const { return dynamic_cast<const FolderValue*>(&v) != nullptr; }

Ref<Value> ExtentType::NewValue(const Text&) const { return Make<EnvelopeValue>(); }
bool ExtentType::Accepts(const Value& v) const {
    return dynamic_cast<const EnvelopeValue*>(&v) || dynamic_cast<const DatasetValue*>(&v) ||
           dynamic_cast<const LayerValue*>(&v);
}

Ref<Value> StringType::NewValue(const Text&) const { return Make<StringValue>(); }
bool StringType::Accepts(const Value& v) const { return dynamic_cast<const StringValue*>(&v) != nullptr; }

Ref<Value> BooleanType::NewValue(const Text&) const { return Make<BooleanValue>(); }
bool BooleanType::Accepts(const Value& v) const { return dynamic_cast<const BooleanValue*>(&v) != nullptr; }

Text MultiValueType::DisplayName() const {
    return u"Multiple Value" + (m_member ? u" of " + m_member->DisplayName() : Text());
}

Ref<Value> MultiValueType::NewValue(const Text&) const { return Make<MultiValue>(m_member); }
bool MultiValueType::Accepts(const Value& v) const { return dynamic_cast<const MultiValue*>(&v) != nullptr; }

Ref<Message> MultiValueType::ValidateValue(const Ref<Value>& value, const Ref<Domain>& domain) const {
    Ref<Message> m = DataType::ValidateValue(value, domain);
    if (m->IsError() || !m_member) return m;
    // The base check has proved the class, so this handle is not empty.
    Ref<MultiValue> multi = value.As<MultiValue>();
    for (int i = 0; i < multi->Count(); ++i) {
        // The domain went to the base check with the whole multi-value, so members are tested for
        // their type only.
        Ref<Message> each = m_member->ValidateValue(multi->At(i), nullptr);
        if (each->IsError()) return each;
    }
    return m;
}

namespace {

bool EndsWithNoCase(const Text& t, std::u16string_view suffix) {
    // The size test must come first, as the unsigned subtraction would wrap for a shorter text.
    // For roads.SHP, 9 - 4 = 5 leaves .SHP, which matches .shp.
    return t.size() >= suffix.size() && EqualsNoCase(std::u16string_view(t).substr(t.size() - suffix.size()), suffix);
}

}  // namespace

Ref<Value> BoundaryType::NewValue(const Text& text) const {
    if (text.empty()) return Make<FeatureDataValue>();
    if (EndsWithNoCase(text, u".lyr")) return Make<LayerValue>();
    if (EndsWithNoCase(text, u".shp")) return Make<FeatureDataValue>();
    // Without a value object CreateValue refuses the text, so roads.txt ends in E_INVALIDARG.
    return nullptr;
}

bool BoundaryType::Accepts(const Value& v) const {
    return dynamic_cast<const FeatureDataValue*>(&v) || dynamic_cast<const LayerValue*>(&v);
}

}  // namespace hostgp
