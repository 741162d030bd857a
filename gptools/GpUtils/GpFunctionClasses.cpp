/*
 * Gives the tools and their factory the COM interfaces the host calls. GetFunction finds a tool by
 * name in the shared GpFunctionFactory, and NewFunctionObject wraps it in an object that forwards
 * each call to the tool, turning its texts into system strings. The factory's AddRef and Release
 * also report through m_lock when the reference count moves between one and two.
 */
#include "gptools/GpUtils/GpFunctionClasses.h"

#include <new>

#include "gptools/GpUtils/GpFunctionFactory.h"
#include "platform/com/classes.h"

namespace gputils {

namespace {

// The new string belongs to the caller. The source pointer is a real text, so a null result can
// only mean that memory ran out.
HRESULT Give(const str_t& text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(text.w_str());
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A text out of a call that writes one, as a system string.
template <class F>
HRESULT Text(BSTR* out, F&& call) {
    // The out argument is checked and cleared before the call, so after a failure the caller finds
    // null and not a stale pointer it might free.
    if (!out) return E_POINTER;
    *out = nullptr;
    str_t text;
    const HRESULT hr = call(&text);
    if (FAILED(hr)) return hr;
    return Give(text, out);
}

// Holds a reference to the tool, which therefore lives at least as long as the host keeps this
// object.
class FunctionObject final : public com::Object<IGPFunction> {
public:
    explicit FunctionObject(Ref<GpFunctionBase> tool) : m_tool(std::move(tool)) {}

    HRESULT GetName(BSTR* out) override { return Text(out, [&](str_t* t) { return m_tool->GetName(t); }); }
    HRESULT GetDisplayName(BSTR* out) override {
        return Text(out, [&](str_t* t) { return m_tool->GetDisplayName(t); });
    }
    HRESULT GetParameterInfo(Ref<hostgp::Array>* out) override { return m_tool->GetParameterInfo(out); }
    HRESULT GetHelpFile(BSTR* out) override { return Text(out, [&](str_t* t) { return m_tool->GetHelpFile(t); }); }
    HRESULT GetHelpContext(int* out) override { return m_tool->GetHelpContext(out); }
    HRESULT GetMetadataFile(BSTR* out) override {
        return Text(out, [&](str_t* t) { return m_tool->GetMetadataFile(t); });
    }
    HRESULT Validate(const Ref<hostgp::Array>& values, bool updateValues, const Ref<hostgp::Environment>& environment,
                     Ref<hostgp::Messages>* out) override {
        return m_tool->Validate(values, updateValues, environment, out);
    }
    HRESULT Execute(const Ref<hostgp::Array>& values, const Ref<hostgp::TrackCancel>& trackCancel,
                    const Ref<hostgp::Environment>& environment, const Ref<hostgp::Messages>& messages) override {
        return m_tool->Execute(values, trackCancel, environment, messages);
    }

private:
    Ref<GpFunctionBase> m_tool;
};

}  // namespace

HRESULT NewFunctionObject(const Ref<GpFunctionBase>& tool, IGPFunction** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The out argument is already null here, so each failure below leaves it null. The nothrow
    // form of new turns a lack of memory into an HRESULT instead of an exception.
    if (!tool) return E_FAIL;
    *out = new (std::nothrow) FunctionObject(tool);
    return *out ? S_OK : E_OUTOFMEMORY;
}

GpFunctionFactoryBase::GpFunctionFactoryBase(const CLSID& clsid, int nameId, int secondNameId,
                                             std::function<void(bool)> lock)
    : m_clsid(clsid), m_nameId(nameId), m_secondNameId(secondNameId), m_lock(std::move(lock)) {}

ULONG GpFunctionFactoryBase::AddRef() {
    const ULONG n = Object::AddRef();
    // Only the step from 1 to 2 calls lock(true); going from 2 to 3 is silent, so further
    // references do not lock again.
    if (n == 2 && m_lock) m_lock(true);
    return n;
}

ULONG GpFunctionFactoryBase::Release() {
    // The count is read before the object may be gone.
    std::function<void(bool)> lock = m_lock;
    // The callback is run from the local copy, because this call may destroy m_lock along with the
    // object. Going from 2 to 1 calls lock(false); going from 1 to 0 calls nothing.
    const ULONG n = Object::Release();
    if (n == 1 && lock) lock(false);
    return n;
}

HRESULT GpFunctionFactoryBase::GetCLSID(BSTR* uid) {
    if (!uid) return E_POINTER;
    *uid = SysAllocString(com::GuidText(m_clsid).c_str());
    return *uid ? S_OK : E_OUTOFMEMORY;
}

HRESULT GpFunctionFactoryBase::GetName(BSTR* text) { return Give(LoadMessage(m_nameId), text); }

HRESULT GpFunctionFactoryBase::GetSecondName(BSTR* text) { return Give(LoadMessage(m_secondNameId), text); }

HRESULT GpFunctionFactoryBase::GetFunction(const OLECHAR* name, IGPFunction** function) {
    // The name is tested first, so two null arguments give E_INVALIDARG.
    if (!name) return E_INVALIDARG;
    if (!function) return E_POINTER;
    *function = nullptr;
    const str_t text(name);
    Ref<GpFunctionBase> tool;
    const HRESULT hr = GpFunctionFactory::Instance()->GetFunction(&text, &tool);
    if (FAILED(hr)) return hr;
    // The local reference to the tool ends with this method; the wrapper keeps its own.
    return NewFunctionObject(tool, function);
}

HRESULT GpFunctionFactoryBase::GetFunctionName(const OLECHAR* name, Ref<FunctionName>* nameObject) {
    if (!name) return E_INVALIDARG;
    const str_t text(name);
    return GpFunctionFactory::Instance()->GetFunctionName(&text, nameObject);
}

HRESULT GpFunctionFactoryBase::GetFunctionNames(Ref<FunctionNameList>* list) {
    return GpFunctionFactory::Instance()->GetFunctionNames(list);
}

HRESULT GpFunctionFactoryBase::GetFunctionEnvironments(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_OK;
}

HRESULT GpFunctionFactoryBase::InterfaceSupportsErrorInfo(REFIID riid) {
    // S_FALSE is a success code too, so a caller has to compare with S_OK to tell the answers
    // apart.
    return riid == IID_IGPFunctionFactory ? S_OK : S_FALSE;
}

}  // namespace gputils
