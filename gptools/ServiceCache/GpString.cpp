/*
 * Turns text parameters into host values and back. GpCodedValue keeps code and name pairs that
 * CreateDomain hands to the host as a domain; GpStringList inherits those codes but stores a multi
 * value, so it has its own type, default and check. Reads go through GetValue and fall back to the
 * default, an empty text or a count of 0 when the host value has the wrong kind.
 */
#include "gptools/ServiceCache/GpString.h"

#include "platform/host/gp/Domains.h"

namespace gputils {

Ref<hostgp::DataType> GpString::CreateDataType() { return Make<hostgp::StringType>(); }

Ref<hostgp::Value> GpString::CreateDefaultValue() { return Make<hostgp::StringValue>(ToText(defaultText)); }

str_t GpString::GetString(GpValueContext& context) {
    Ref<hostgp::Value> v = GetValue(context);
    auto s = v.As<hostgp::StringValue>();
    if (!v || v->IsEmpty() || !s) return defaultText;
    return ToStr(s->GetValue());
}

void GpString::SetString(GpValueContext& context, const str_t& text) {
    Ref<hostgp::StringValue> v = Make<hostgp::StringValue>();
    // For an empty text the new value stays unset, so GetString later answers defaultText and not
    // an empty string.
    if (!text.empty()) v->SetValue(ToText(text));
    SetValue(context, v);
}

void GpCodedValue::AddCode(const str_t& code, const str_t& name) {
    for (const auto& c : m_codes)
        if (c.first == code) return;
    m_codes.emplace_back(code, name.empty() ? code : name);
}

// Compares the shown names, exactly and with regard to case, not the codes.
bool GpCodedValue::HasName(const str_t& name) const {
    for (const auto& c : m_codes)
        if (c.second == name) return true;
    return false;
}

Ref<hostgp::Domain> GpCodedValue::CreateDomain() {
    Ref<hostgp::CodedValueDomain> d = Make<hostgp::CodedValueDomain>();
    for (const auto& [code, name] : m_codes)
        GP_CHECK(d->AddCode(Make<hostgp::StringValue>(ToText(code)), ToText(name)), "GpUtils/GpString");
    return d;
}

Ref<hostgp::DataType> GpStringList::CreateDataType() {
    Ref<hostgp::MultiValueType> t = Make<hostgp::MultiValueType>();
    t->SetMemberDataType(Make<hostgp::StringType>());
    return t;
}

Ref<hostgp::Value> GpStringList::CreateDefaultValue() {
    Ref<hostgp::Value> v;
    CreateDataType()->CreateValue(ToText(defaultText), v);
    return v;
}

Ref<hostgp::MultiValue> GpStringList::Multi(GpValueContext& context) { return GetValue(context).As<hostgp::MultiValue>(); }

void GpStringList::Validate(GpValidationContext& context, hostgp::Message*) {
    auto multi = Multi(context);
    if (!multi) return;
    Ref<hostgp::Parameter> p = GetHostParameter(context);
    // The domain comes from the host parameter, not from m_codes: codes added later count only
    // once a new domain has been set there. Without a domain, or without a multi value, the list
    // passes unchecked.
    Ref<hostgp::Domain> domain = p ? p->GetDomain() : nullptr;
    if (!domain) return;
    str_t failure;
    bool failed = false;
    for (int i = 0; i < multi->Count(); ++i) {
        Ref<hostgp::Value> v = multi->At(i);
        if (domain->CheckValue(v)->IsError() != hostgp::kVariantTrue || !v.As<hostgp::StringValue>()) continue;
        if (i) failure += u"\n";
        failure += FormatText(m_failureFormat, {ToStr(v->GetAsText())});
        failed = true;
    }
    if (failed) throw gp_exception(failure, m_failureNumber, hostgp::kMessageError);
}

int GpStringList::GetCount(GpValueContext& context) {
    auto multi = Multi(context);
    return multi ? multi->Count() : 0;
}

str_t GpStringList::GetItem(GpValueContext& context, int index) {
    auto multi = Multi(context);
    if (!multi || index < 0 || index >= multi->Count()) return str_t();
    Ref<hostgp::Value> v = multi->At(index);
    return v ? ToStr(v->GetAsText()) : str_t();
}

void GpStringList::GetItems(GpValueContext& context, std::vector<str_t>& out) {
    auto multi = Multi(context);
    // A value that is no multi value leaves out as the caller passed it; otherwise out is resized
    // and its old texts are overwritten.
    if (!multi) return;
    out.resize(static_cast<std::size_t>(multi->Count()));
    for (int i = 0; i < multi->Count(); ++i) {
        Ref<hostgp::Value> v = multi->At(i);
        out[static_cast<std::size_t>(i)] = v ? ToStr(v->GetAsText()) : str_t();
    }
}

void GpStringList::SetItems(GpValueContext& context, const std::vector<str_t>& texts) {
    Ref<hostgp::MultiValue> multi = Make<hostgp::MultiValue>(Make<hostgp::StringType>().As<hostgp::DataType>());
    for (const auto& t : texts) {
        Ref<hostgp::StringValue> v = Make<hostgp::StringValue>();
        // A text the string value refuses is dropped, so the stored list can be shorter than texts
        // and later positions move up.
        if (SUCCEEDED(v->SetAsText(ToText(t)))) multi->Add(v);
    }
    SetValue(context, multi);
}

}  // namespace gputils
