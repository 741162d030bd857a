/*
 * Keeps an ordered list of messages that is appended to, overwritten by index and searched for
 * errors.
 */
#include "platform/host/gp/Messages.h"

namespace hostgp {

void Messages::SetSize(int n) {
    m_items.clear();
    // Each slot needs its own object, since Replace edits in place and a shared one would change
    // every slot.
    for (int i = 0; i < n; ++i) m_items.push_back(Make<Message>());
}

Ref<Message> Messages::At(int index, HRESULT* result) const {
    bool ok = index >= 0 && index < Count();
    if (result) *result = ok ? S_OK : E_INVALIDARG;
    return ok ? m_items[static_cast<std::size_t>(index)] : Ref<Message>();
}

HRESULT Messages::Add(int type, int code, const Text& text) {
    m_items.push_back(Make<Message>(type, code, text));
    return S_OK;
}

HRESULT Messages::AddWarning(const Text& text) { return Add(kMessageWarning, 0, text); }
HRESULT Messages::AddMessage(const Text& text) { return Add(kMessageInformative, 0, text); }
HRESULT Messages::AddError(int code, const Text& text) { return Add(kMessageError, code, text); }
HRESULT Messages::AddAbort(const Text& text) { return Add(kMessageAbort, 0, text); }

HRESULT Messages::Replace(int index, int type, int code, const Text& text) {
    HRESULT hr = S_OK;
    Ref<Message> m = At(index, &hr);
    if (!m) return hr;
    // At returned a handle to the stored object, so these setters change the list entry itself,
    // and other holders of that message see the change.
    m->SetType(type);
    m->SetErrorCode(code);
    m->SetDescription(text);
    return S_OK;
}

bool Messages::HasError() const {
    // An abort does not count here, because IsError is true for kMessageError alone.
    for (const auto& m : m_items)
        if (m->IsError() == kVariantTrue) return true;
    return false;
}

}  // namespace hostgp
