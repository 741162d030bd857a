/*
 * Checks values against a list of coded choices by comparing their texts, and looks choices up by
 * name or text.
 */
#include "platform/host/gp/Domains.h"

#include "platform/host/gp/MessageCatalog.h"

namespace hostgp {

Ref<Message> CodedMessage(int type, int code, const Text& arg) {
    MessageCatalog catalogue;
    return Make<Message>(type, code, FormatMessage(catalogue.TextOf(code), {arg}));
}

HRESULT CodedValueDomain::AddCode(const Ref<Value>& value, const Text& name) {
    // Both lookups dereference the stored values, so a null must not enter the list.
    if (!value) return E_POINTER;
    m_codes.push_back({value, name});
    return S_OK;
}

Ref<Message> CodedValueDomain::CheckValue(const Ref<Value>& value) const {
    if (!value) return CodedMessage(kMessageError, kNotInDomainCode, Text());
    if (auto multi = value.As<MultiValue>()) {
        for (int i = 0; i < multi->Count(); ++i) {
            // Each member goes through the full check again and the first refusal ends the loop; a
            // multi-value without members passes.
            Ref<Message> m = CheckValue(multi->At(i));
            if (m->IsError()) return m;
        }
        return Make<Message>();
    }
    Text text = value->GetAsText();
    for (const auto& c : m_codes)
        if (c.value->GetAsText() == text) return Make<Message>();
    return CodedMessage(kMessageError, kNotInDomainCode, text);
}

Ref<Value> CodedValueDomain::FindByName(const Text& text) const {
    // Entries are tried in the order added, so an earlier entry's text wins over a later entry's
    // name.
    for (const auto& c : m_codes)
        if (c.name == text || c.value->GetAsText() == text) return c.value;
    return nullptr;
}

}  // namespace hostgp
