// The function base: what the host's geoprocessing framework calls on a
// tool, answered once for every tool from a few hooks.
#pragma once

#include "gptools/GpUtils/GpParameterDef.h"
#include "platform/host/iids.h"

namespace gputils {

class GpFunctionFactory;

// The error information a failing call leaves for its thread (the
// platform's error-info object, seen as plain fields).
struct ErrorInfo {
    GUID iid{};
    str_t source;
    str_t description;
    str_t helpFile;
    int helpContext = 0;
};
// Makes the info the thread's error info (SetErrorInfo); false when the
// object cannot be made.
bool SetThreadErrorInfo(const ErrorInfo& info);
// Takes the thread's error info (GetErrorInfo); false when there is none.
bool TakeThreadErrorInfo(ErrorInfo& out);

// The host's name object of one tool.
class FunctionName : public Object {
public:
    Ref<Object> factory;
    str_t name, displayName, thirdText, description, helpFile;
    int helpContext = 0;
};

class FunctionNameList : public Object {
public:
    std::vector<Ref<FunctionName>> names;
};

class GpFunctionBase : public Object {
public:
    GpFunctionBase();
    GpFunctionBase(const GpFunctionBase&) = delete;
    GpFunctionBase& operator=(const GpFunctionBase&) = delete;
    ~GpFunctionBase() override;

    // The host's function interface; null out arguments give E_POINTER.
    HRESULT GetName(str_t* out);
    HRESULT GetDisplayName(str_t* out);
    HRESULT GetParameterInfo(Ref<hostgp::Array>* out);
    HRESULT GetDialogClass(str_t* out);
    HRESULT GetFullName(Ref<FunctionName>* out);
    HRESULT GetHelpFile(str_t* out);
    HRESULT GetHelpContext(int* out);
    HRESULT GetMetadataFile(str_t* out);
    HRESULT GetExtendedValue(const str_t& argument, str_t* out);
    HRESULT Validate(const Ref<hostgp::Array>& values, bool updateValues, const Ref<hostgp::Environment>& environment,
                     Ref<hostgp::Messages>* out);
    HRESULT Execute(const Ref<hostgp::Array>& values, const Ref<hostgp::TrackCancel>& trackCancel,
                    const Ref<hostgp::Environment>& environment, const Ref<hostgp::Messages>& messages);

    // Hooks.
    virtual str_t GetToolName() = 0;
    virtual str_t GetToolDisplayName() = 0;
    virtual str_t GetToolHelpFile() = 0;
    virtual int GetToolHelpContext() = 0;
    virtual str_t GetToolMetadataFile();
    virtual str_t GetMetadataSuffix() { return str_t(u"_management"); }
    virtual void PostValidate(GpValidationContext&) {}
    virtual void PreValidate(GpValidationContext&) {}
    virtual void Run(GpValueContext& context, CancelChecker& checker, Messages& messages) = 0;
    virtual void ValidateParameters(GpValidationContext& context);
    virtual int GetErrorCode(int messageNumber) = 0;

    void AddParameter(GpParameterDef& p) { m_parameters.Add(p); }
    HRESULT ReportError(HRESULT result, const str_t& text);
    const GpParameterList& Parameters() const { return m_parameters; }
    void SetFunctionFactory(const Ref<GpFunctionFactory>& factory);
    const Ref<hostgp::Utilities>& Utilities() const { return m_utilities; }

private:
    Ref<hostgp::Utilities> m_utilities;
    GpParameterList m_parameters;
    bool m_parameterInfoAsked = true;
    Ref<hostgp::Array> m_parameterArray;
    Ref<Object> m_factory;  // a GpFunctionFactory
};

// The registration record of a tool.
struct GpToolRecord {
    const char16_t* name;
    int displayNameId;
    int descriptionId;
    int thirdTextId;
    int helpContext;
    const char16_t* helpFile;  // null: none
};

// Answers the identity hooks from the tool's record (T::Record()).
template <class T, class Base = GpFunctionBase>
class GpFunction : public Base {
public:
    str_t GetToolName() override { return str_t(T::Record().name); }
    str_t GetToolDisplayName() override {
        return T::Record().displayNameId ? LoadMessage(T::Record().displayNameId) : str_t();
    }
    str_t GetToolHelpFile() override { return T::Record().helpFile ? str_t(T::Record().helpFile) : str_t(); }
    int GetToolHelpContext() override { return T::Record().helpContext; }
};

}  // namespace gputils
