// The host's interfaces of the geoprocessing tools as the in-process server
// answers them: the function factory and a tool's function interface. Texts
// cross as system strings (the caller frees them); parameter arrays,
// values, messages and the environment are the host's counted objects.
#pragma once

#include "gptools/GpUtils/GpFunctionBase.h"
#include "platform/com/unknown.h"
#include "platform/host/iids.h"
#include "platform/win32/bstr.h"

namespace gputils {

inline constexpr CLSID CLSID_VantorqFactory = CLSID_ToolFunctionFactory;
inline constexpr CLSID CLSID_GPMobileCMBTool = {0x70083C89, 0x9F3F, 0x42E7, {0xAC, 0xE4, 0xAE, 0x3D, 0x0F, 0x8C, 0x82, 0x7C}};
inline constexpr CLSID CLSID_GPMobileGMSCTool = {0xAA611DAA, 0x6A83, 0x4F0D, {0xA1, 0x3A, 0xC8, 0x4B, 0xB6, 0xE2, 0x63, 0x65}};
// The component category of geoprocessing function factories.
inline constexpr GUID CATID_GPFunctionFactories = {0xFD939A4A, 0x955D, 0x4094, {0xB4, 0x40, 0x77, 0x08, 0x3E, 0x41, 0x0F, 0x41}};
inline constexpr GUID LIBID_VantorqLib = {0x679B5302, 0xB787, 0x4011, {0x92, 0x3B, 0xED, 0x6B, 0xDF, 0xB6, 0x8B, 0x33}};

// A tool as the host calls it; each call answers what GpFunctionBase's call
// of the same name answers.
struct IGPFunction : IUnknown {
    static constexpr const IID& iid = IID_IGPFunction;
    virtual HRESULT GetName(BSTR* out) = 0;
    virtual HRESULT GetDisplayName(BSTR* out) = 0;
    virtual HRESULT GetParameterInfo(Ref<hostgp::Array>* out) = 0;
    virtual HRESULT GetHelpFile(BSTR* out) = 0;
    virtual HRESULT GetHelpContext(int* out) = 0;
    virtual HRESULT GetMetadataFile(BSTR* out) = 0;
    virtual HRESULT Validate(const Ref<hostgp::Array>& values, bool updateValues,
                             const Ref<hostgp::Environment>& environment, Ref<hostgp::Messages>* out) = 0;
    virtual HRESULT Execute(const Ref<hostgp::Array>& values, const Ref<hostgp::TrackCancel>& trackCancel,
                            const Ref<hostgp::Environment>& environment, const Ref<hostgp::Messages>& messages) = 0;
};

// The function factory: the names of its tools and a tool by name.
struct IGPFunctionFactory : IUnknown {
    static constexpr const IID& iid = IID_IGPFunctionFactory;
    // The factory's class id in text form.
    virtual HRESULT GetCLSID(BSTR* uid) = 0;
    virtual HRESULT GetName(BSTR* text) = 0;
    virtual HRESULT GetSecondName(BSTR* text) = 0;
    // E_INVALIDARG for a null name, E_POINTER for a null out, E_FAIL for a
    // name the factory does not know (compared exactly).
    virtual HRESULT GetFunction(const OLECHAR* name, IGPFunction** function) = 0;
    virtual HRESULT GetFunctionName(const OLECHAR* name, Ref<FunctionName>* nameObject) = 0;
    virtual HRESULT GetFunctionNames(Ref<FunctionNameList>* list) = 0;
    // Null and S_OK: the factory offers nothing there.
    virtual HRESULT GetFunctionEnvironments(IUnknown** out) = 0;
};

}  // namespace gputils
