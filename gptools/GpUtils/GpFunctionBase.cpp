/*
 * Answers the host's calls on a tool from the tool's hooks, and runs parameter description,
 * validation and execution inside handlers that turn exceptions into an HRESULT. GetParameterInfo
 * sets a flag that Validate passes on in its context and clears once it succeeds. Failures reach
 * the host in two ways: through the thread's error info, and in Execute also through entries in
 * the host's message list.
 */
#include "gptools/GpUtils/GpFunctionBase.h"

#include "gptools/GpUtils/GpFunctionFactory.h"

namespace gputils {

namespace {

// Owns a system string for the length of a scope. As a temporary in SetThreadErrorInfo it lives
// until the setter has returned and is then freed.
struct BStr {
    explicit BStr(const str_t& s) : b(SysAllocString(s.w_str())) {}
    ~BStr() { SysFreeString(b); }
    BSTR b;
};

// Takes ownership of the string: it is copied, then freed here, and null becomes an empty text.
str_t Take(BSTR b) {
    str_t s(b ? static_cast<const WCHAR*>(b) : u"");
    SysFreeString(b);
    return s;
}

}  // namespace

bool SetThreadErrorInfo(const ErrorInfo& info) {
    ICreateErrorInfo* create = nullptr;
    if (FAILED(CreateErrorInfo(&create)) || !create) return false;
    create->SetGUID(info.iid);
    create->SetSource(BStr(info.source).b);
    create->SetDescription(BStr(info.description).b);
    create->SetHelpFile(BStr(info.helpFile).b);
    create->SetHelpContext(static_cast<DWORD>(info.helpContext));
    IErrorInfo* error = nullptr;
    bool ok = SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error))) && error;
    if (ok) {
        // The thread keeps its own reference to the error object, so the one from QueryInterface
        // is released straight after.
        SetErrorInfo(0, error);
        error->Release();
    }
    create->Release();
    return ok;
}

bool TakeThreadErrorInfo(ErrorInfo& out) {
    IErrorInfo* error = nullptr;
    // GetErrorInfo also clears the thread's error object, so a second take gives false until a new
    // error is set. With nothing to take it answers S_FALSE, a success code, hence the comparison
    // with S_OK.
    if (GetErrorInfo(0, &error) != S_OK || !error) return false;
    BSTR text = nullptr;
    error->GetGUID(&out.iid);
    error->GetSource(&text);
    out.source = Take(text);
    // Take has just freed the old string; without this reset a getter that wrote nothing would
    // lead to a second free of it.
    text = nullptr;
    error->GetDescription(&text);
    out.description = Take(text);
    text = nullptr;
    error->GetHelpFile(&text);
    out.helpFile = Take(text);
    DWORD context = 0;
    error->GetHelpContext(&context);
    out.helpContext = static_cast<int>(context);
    error->Release();
    return true;
}

GpFunctionBase::GpFunctionBase() : m_utilities(Make<hostgp::Utilities>()) {}

GpFunctionBase::~GpFunctionBase() {
    // Released by hand so that m_utilities goes before m_parameters; as the first declared member
    // it would otherwise be destroyed last.
    m_factory.reset();
    m_parameterArray.reset();
    m_utilities.reset();
}

void GpFunctionBase::SetFunctionFactory(const Ref<GpFunctionFactory>& factory) { m_factory = factory; }

HRESULT GpFunctionBase::GetName(str_t* out) {
    if (!out) return E_POINTER;
    *out = GetToolName();
    return S_OK;
}

HRESULT GpFunctionBase::GetDisplayName(str_t* out) {
    if (!out) return E_POINTER;
    *out = GetToolDisplayName();
    return S_OK;
}

HRESULT GpFunctionBase::GetParameterInfo(Ref<hostgp::Array>* out) {
    if (!out) return E_POINTER;
    try {
        // The old array is dropped first, so an exception part-way leaves m_parameterArray empty
        // and the caller's argument untouched. A definition that yields no host parameter is left
        // out, which makes the array shorter than m_parameters.
        m_parameterArray.reset();
        Ref<hostgp::Array> array = Make<hostgp::Array>();
        for (int i = 0; i < m_parameters.Count(); ++i)
            if (Ref<hostgp::Parameter> p = m_parameters.At(i)->CreateHostParameter()) array->Add(p);
        m_parameterArray = array;
        *out = array;
        m_parameterInfoAsked = true;
        return S_OK;
    } catch (const com_error& e) {
        IErrorInfo* info = e.ErrorInfo();
        // A null info is passed on too, which clears whatever the thread held before.
        SetErrorInfo(0, info);
        if (info) info->Release();
        return e.Error();
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT GpFunctionBase::GetDialogClass(str_t* out) {
    if (!out) return E_POINTER;
    *out = str_t();
    return S_OK;
}

HRESULT GpFunctionBase::GetFullName(Ref<FunctionName>* out) {
    if (!out) return E_POINTER;
    // The factory is held as a plain Object and cast back here; a tool that was never given one
    // answers E_POINTER.
    auto factory = m_factory.As<GpFunctionFactory>();
    if (!factory) return E_POINTER;
    str_t name = GetToolName();
    HRESULT hr = factory->GetFunctionName(&name, out);
    if (FAILED(hr)) return hr;
    return *out ? S_OK : E_FAIL;
}

HRESULT GpFunctionBase::GetHelpFile(str_t* out) {
    if (!out) return E_POINTER;
    *out = GetToolHelpFile();
    return S_OK;
}

HRESULT GpFunctionBase::GetHelpContext(int* out) {
    if (!out) return E_POINTER;
    *out = GetToolHelpContext();
    return S_OK;
}

HRESULT GpFunctionBase::GetMetadataFile(str_t* out) {
    if (!out) return E_POINTER;
    *out = GetToolMetadataFile();
    return S_OK;
}

HRESULT GpFunctionBase::GetExtendedValue(const str_t&, str_t* out) {
    if (!out) return E_POINTER;
    *out = str_t();
    return S_OK;
}

// With the default suffix a tool named "Clip" gives "Clip_management.xml".
str_t GpFunctionBase::GetToolMetadataFile() { return GetToolName() + GetMetadataSuffix() + u".xml"; }

// Answers the given result once the text is stored as the thread's error info, so callers can
// return it directly; E_OUTOFMEMORY takes its place when the info cannot be made.
HRESULT GpFunctionBase::ReportError(HRESULT result, const str_t& text) {
    if (!SetThreadErrorInfo(ErrorInfo{IID_IGPFunction, str_t(u"Vosk GeoProcessor"), text, GetToolHelpFile(),
                                      GetToolHelpContext()}))
        return E_OUTOFMEMORY;
    return result;
}

void GpFunctionBase::ValidateParameters(GpValidationContext& context) {
    PreValidate(context);
    // Ends at the shorter of the two lists: with 5 parameters and 3 values, only the first 3
    // parameters are checked.
    for (int i = 0; i < context.Count() && i < m_parameters.Count(); ++i) m_parameters.At(i)->ValidateParameter(context);
    // An exception from PostValidate ends here and keeps the messages gathered so far; one from
    // PreValidate or from a parameter's check goes on to Validate, which answers E_FAIL.
    try {
        PostValidate(context);
    } catch (...) {
    }
}

HRESULT GpFunctionBase::Validate(const Ref<hostgp::Array>& values, bool updateValues,
                                 const Ref<hostgp::Environment>& environment, Ref<hostgp::Messages>* out) {
    if (!out || !values) return E_POINTER;
    out->reset();
    try {
        Ref<hostgp::Messages> list = Make<hostgp::Messages>();
        list->SetSize(m_parameters.Count());
        GpValidationContext context;
        context.values = values;
        context.environment = environment;
        context.utilities = m_utilities ? m_utilities : Make<hostgp::Utilities>();
        context.notUpdating = !updateValues;
        context.updating = updateValues;
        context.parameterInfoAsked = m_parameterInfoAsked;
        context.messages = list;
        // Too few values are reported through the thread's error info alone: the caller's list
        // stays null, and m_parameterInfoAsked keeps its value for the next call.
        if (m_parameters.RequiredCount() > context.Count()) {
            str_t text = FormatText(LoadMessage(kMsgTooFewValues),
                                    {str_t(std::to_string(context.Count()).c_str()),
                                     str_t(std::to_string(m_parameters.RequiredCount()).c_str())});
            return ReportError(E_FAIL, text);
        }
        ValidateParameters(context);
        *out = list;
        m_parameterInfoAsked = false;
        context.ClearAltered();
        return S_OK;
    } catch (...) {
        out->reset();
        return E_FAIL;
    }
}

HRESULT GpFunctionBase::Execute(const Ref<hostgp::Array>& values, const Ref<hostgp::TrackCancel>& trackCancel,
                                const Ref<hostgp::Environment>& environment, const Ref<hostgp::Messages>& messages) {
    if (!values || !messages) return E_POINTER;
    QoMessages sink(messages, m_utilities);
    QoCancelChecker checker(trackCancel);
    auto error = [&](int code, const str_t& text) { messages->AddError(code, ToText(text)); };
    try {
        if (checker.IsCancelled()) throw OperationCancelledException();
        GpValueContext context;
        context.values = values;
        context.environment = environment;
        context.utilities = m_utilities ? m_utilities : Make<hostgp::Utilities>();
        Run(context, checker, sink);
        bool failed = false;
        // Run returns nothing, so failure is read from the messages. The whole list is searched,
        // and an error entry that was there before Run counts as well.
        for (int i = 0; i < messages->Count(); ++i)
            if (messages->At(i)->IsError() == hostgp::kVariantTrue) failed = true;
        // Checked again before the result is chosen, so a run cancelled on the way answers E_ABORT
        // even when it also posted errors.
        if (checker.IsCancelled()) throw OperationCancelledException();
        return failed ? E_FAIL : S_OK;
    } catch (const com_error& e) {
        error(e.Error(), str_t(e.ErrorMessage()));
        IErrorInfo* info = e.ErrorInfo();
        SetErrorInfo(0, info);
        if (info) info->Release();
        return e.Error();
    } catch (const OperationCancelledException&) {
        messages->AddAbort(ToText(LoadMessage(kMsgCancelled)));
        return E_ABORT;
    } catch (const std::exception& e) {
        error(E_FAIL, str_t(e.what()));
        return E_FAIL;
    } catch (const decore::RootException& e) {
        error(E_FAIL, e.what(true));
        return E_FAIL;
    } catch (const WCHAR* text) {
        error(E_FAIL, str_t(text));
        return E_FAIL;
    } catch (const str_t& text) {
        error(E_FAIL, text);
        return E_FAIL;
    } catch (int n) {
        // A thrown number is treated as a message number, which the tool's GetErrorCode turns into
        // the code to post.
        sink.PostCode(1, GetErrorCode(n));
        return E_FAIL;
    } catch (unsigned n) {
        sink.PostCode(1, GetErrorCode(static_cast<int>(n)));
        return E_FAIL;
    } catch (...) {
        // Posts a general failure message, as nothing can be read from an exception of unknown
        // type.
        sink.PostCode(1, HostErrorCode(kMsgFailure));
        return E_FAIL;
    }
}

}  // namespace gputils
