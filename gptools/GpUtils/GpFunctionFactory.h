// The tool registry and the function factory through which the host finds
// the tools by name.
#pragma once

#include <functional>

#include "gptools/GpUtils/GpFunctionBase.h"

namespace gputils {

using GpToolCreator = std::function<Ref<GpFunctionBase>(const Ref<GpFunctionFactory>& factory)>;

// Process-wide, ordered by name (exact, by character codes).
class GpFunctionRegistry {
public:
    struct Entry {
        GpToolRecord record;
        GpToolCreator creator;
    };
    // A name already registered keeps its first entry.
    static void Register(const GpToolRecord& record, GpToolCreator creator);
    static const Entry* Find(const str_t& name);
    static std::vector<const Entry*> All();
};

class GpFunctionFactory : public Object {
public:
    // The singleton factory object: every call returns the same one.
    static Ref<GpFunctionFactory> Instance();

    static constexpr const char16_t* kClsidText = u"{57D06290-905A-44CA-A982-D0501C215997}";

    HRESULT GetCLSID(str_t* out);
    HRESULT GetName(str_t* out);
    HRESULT GetSecondName(str_t* out);
    // E_INVALIDARG for a null name, E_POINTER for a null out, E_FAIL for an
    // unknown name or a creator that gives nothing or fails; no exception
    // leaves these calls (a failure's text becomes the thread's error info).
    HRESULT GetFunction(const str_t* name, Ref<GpFunctionBase>* out);
    HRESULT GetFunctionName(const str_t* name, Ref<FunctionName>* out);
    HRESULT GetFunctionNames(Ref<FunctionNameList>* out);
    HRESULT GetFunctionEnvironments(Ref<Object>* out);
    // S_OK for the factory's own interface, S_FALSE for any other.
    static HRESULT InterfaceSupportsErrorInfo(const str_t& interfaceName);

private:
    GpFunctionFactory() = default;
    Ref<FunctionName> BuildName(const GpFunctionRegistry::Entry& e);
};

}  // namespace gputils
