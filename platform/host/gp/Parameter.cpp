/*
 * Implements bounds-checked arrays and the utility calls that move values in and out of
 * parameters, validate them and test paths.
 */
#include "platform/host/gp/Parameter.h"

#include "platform/win32/crt.h"

namespace hostgp {

Ref<Object> Array::Element(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return m_items[static_cast<std::size_t>(i)];
}

void Array::Remove(int i) {
    // Later elements move down one index, so a loop that removes while counting up would skip one.
    if (i >= 0 && i < Count()) m_items.erase(m_items.begin() + i);
}

Text StringArray::Element(int i) const {
    if (i < 0 || i >= Count()) return Text();
    return m_items[static_cast<std::size_t>(i)];
}

Ref<Value> Utilities::UnpackValue(const Ref<Object>& element) const {
    // A parameter without a value gives an empty handle here and does not fall through to the
    // second test.
    if (auto p = element.As<Parameter>()) return p->GetValue();
    return element.As<Value>();
}

HRESULT Utilities::PackValue(const Ref<Object>& element, const Ref<Value>& value) const {
    auto p = element.As<Parameter>();
    if (!p) return E_INVALIDARG;
    p->SetValue(value);
    return S_OK;
}

HRESULT Utilities::InternalValidate(const Ref<Parameter>& parameter, const Ref<Object>&, bool, bool,
                                    const Ref<Environment>&, const Ref<Message>& message) const {
    if (!parameter || !message) return E_POINTER;
    const Ref<Value>& value = parameter->GetValue();
    if (!parameter->GetDataType() || !value || value->IsEmpty()) return S_OK;
    Ref<Message> result = parameter->GetDataType()->ValidateValue(value, nullptr);
    // Types compare by number, so an error (100) replaces a warning (50), while an abort (200) or
    // an earlier error stays. The outcome is in message; the return value is S_OK either way.
    if (result->Type() > message->Type()) {
        message->SetType(result->Type());
        message->SetErrorCode(result->ErrorCode());
        message->SetDescription(result->Description());
    }
    return S_OK;
}

HRESULT Utilities::Exists(const Ref<Value>& value, bool, bool& out) const {
    out = false;
    auto p = value.As<PathValue>();
    if (!p || p->IsEmpty()) return S_OK;
    // Mode 0 asks only whether the path exists, not whether it can be read or written.
    out = _waccess(p->GetPath().c_str(), 0) == 0;
    return S_OK;
}

HRESULT Utilities::DecodeValue(const Ref<Value>&) const { return S_OK; }

HRESULT Utilities::InputQuestion(const Ref<Parameter>&, bool& out) const {
    out = false;
    return S_OK;
}

}  // namespace hostgp
