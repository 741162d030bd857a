// The COM classes of the tools: the function factory class object's object
// (GpFunctionFactoryBase, named by CGpFunctionFactory) and the wrapper that
// answers a tool's function interface. They hold no tool logic: every call
// goes to the process-wide function factory or to the tool object.
#pragma once

#include <functional>

#include "gptools/GpUtils/GpComInterfaces.h"
#include "platform/com/error.h"

namespace gputils {

// The function interface over one tool object (one reference to it). A new
// object has one reference, handed over in `out`; E_OUTOFMEMORY when it
// cannot be made.
HRESULT NewFunctionObject(const Ref<GpFunctionBase>& tool, IGPFunction** out);

// The COM class of one tool class T: a new T behind the function interface.
template <class T>
struct GpFunctionClass {
    static HRESULT Create(IUnknown** out) {
        IGPFunction* f = nullptr;
        const HRESULT hr = NewFunctionObject(Ref<GpFunctionBase>(new T()), &f);
        *out = f;
        return hr;
    }
};

// The factory object: the process-wide function factory's operations as
// the host's interface. While references other than the server's own
// exist, `lock` holds the module (called with true when the second
// reference is taken, with false when it goes).
class GpFunctionFactoryBase : public com::Object<IGPFunctionFactory, ISupportErrorInfo> {
public:
    GpFunctionFactoryBase(const CLSID& clsid, int nameId, int secondNameId, std::function<void(bool)> lock);

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetCLSID(BSTR* uid) override;
    HRESULT GetName(BSTR* text) override;
    HRESULT GetSecondName(BSTR* text) override;
    HRESULT GetFunction(const OLECHAR* name, IGPFunction** function) override;
    HRESULT GetFunctionName(const OLECHAR* name, Ref<FunctionName>* nameObject) override;
    HRESULT GetFunctionNames(Ref<FunctionNameList>* list) override;
    HRESULT GetFunctionEnvironments(IUnknown** out) override;
    // S_OK for the factory's interface, S_FALSE for any other.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    CLSID m_clsid;
    int m_nameId, m_secondNameId;
    std::function<void(bool)> m_lock;
};

// The factory class of a module: its class id, the id of its registry
// script resource and the text ids of its two names.
template <const CLSID& Clsid, unsigned RegistryId, int NameId, int SecondNameId>
class CGpFunctionFactory : public GpFunctionFactoryBase {
public:
    static constexpr unsigned kRegistryId = RegistryId;
    explicit CGpFunctionFactory(std::function<void(bool)> lock)
        : GpFunctionFactoryBase(Clsid, NameId, SecondNameId, std::move(lock)) {}
};

}  // namespace gputils
