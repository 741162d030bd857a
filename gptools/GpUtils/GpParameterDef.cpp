/*
 * Ties a parameter definition to the host: it builds the host parameter, reads and writes the
 * value at the definition's position, and validates it. GpParameterList::Add must come first,
 * since it gives the definition the owner and position that the lookups use; before that the
 * position is -1 and no element is found. Values and messages live in the context passed to each
 * call, not in the definition. ValidateParameter is the main path: it runs the checks in a fixed
 * order inside Guarded, which turns exceptions into the message at the parameter's position.
 */
#include "gptools/GpUtils/GpParameterDef.h"

namespace gputils {

namespace {
constexpr const char* kSource = "GpUtils/GpParameterDef";
}  // namespace

// ---- Contexts ---------------------------------------------------------------------------

Ref<Object> GpValueContext::GetElement(int position) const {
    // Without a value array Count() is 0, so every position ends here; the callers treat null as
    // no such parameter.
    if (position < 0 || position >= Count()) return nullptr;
    return values->Element(position);
}

Ref<hostgp::Parameter> GpValueContext::GetParameter(int position) const {
    return GetElement(position).As<hostgp::Parameter>();
}

Ref<hostgp::Value> GpValueContext::GetUnpackedValue(int position) const {
    Ref<Object> e = GetElement(position);
    if (!e) return nullptr;
    // Utilities are needed only once an element is found, so a position out of range gives null
    // even without them.
    if (!utilities) throw com_error(E_POINTER);
    return utilities->UnpackValue(e);
}

void GpValueContext::SetValueAt(int position, const Ref<hostgp::Value>& value) const {
    Ref<Object> e = GetElement(position);
    // Writing to a position that has no element is silently ignored, whereas a failing PackValue
    // raises.
    if (!e) return;
    if (!utilities) throw com_error(E_POINTER);
    GP_CHECK(utilities->PackValue(e, value), kSource);
}

void GpValueContext::ClearAltered() const {
    for (int i = 0; i < Count(); ++i)
        if (auto p = GetParameter(i)) p->SetAltered(false);
}

// ---- Parameter list ---------------------------------------------------------------------

void GpParameterList::Add(GpParameterDef& p) {
    // The list keeps a bare pointer and does not own the definition, which must outlive the use of
    // the list. Adding the item first makes Count() - 1 its own position.
    m_items.push_back(&p);
    p.m_owner = this;
    p.m_position = Count() - 1;
    // With a duplicate name emplace keeps the earlier entry, so IndexOf finds the first one
    // registered.
    m_index.emplace(ToText(p.Name()), p.m_position);
    // This is the length of the list up to the last required parameter, not a tally: required,
    // optional, required gives 3.
    if (p.Type() == hostgp::kRequired) m_required = Count();
}

int GpParameterList::IndexOf(const str_t& name) const {
    auto it = m_index.find(ToText(name));
    return it == m_index.end() ? -1 : it->second;
}

// ---- Definition -------------------------------------------------------------------------

GpParameterDef::GpParameterDef(const str_t& name, const str_t& displayName, int type, int direction)
    : m_name(name), m_displayName(displayName), m_type(type), m_direction(direction) {}

// Both actions are owned and deleted separately, so one object must not be set as both the pre-
// and the post-validation action.
GpParameterDef::~GpParameterDef() {
    delete m_postValidateAction;
    delete m_preValidateAction;
}

void GpParameterDef::SetPreValidateAction(GpParameterValidateActionBase* action) {
    if (action != m_preValidateAction) delete m_preValidateAction;
    m_preValidateAction = action;
}

void GpParameterDef::SetPostValidateAction(GpParameterValidateActionBase* action) {
    if (action != m_postValidateAction) delete m_postValidateAction;
    m_postValidateAction = action;
}

GpParameterDef* GpParameterDef::FindParameter(const str_t& name) const {
    if (!m_owner) return nullptr;
    int i = m_owner->IndexOf(name);
    return i < 0 ? nullptr : m_owner->At(i);
}

bool GpParameterDef::HasValue(GpValueContext& context) {
    if (m_position < 0 || m_position >= context.Count()) return false;
    // An element that unpacks to an empty value counts as having no value, just like a missing
    // element.
    Ref<hostgp::Value> v = context.GetUnpackedValue(m_position);
    return v && !v->IsEmpty();
}

Ref<hostgp::Value> GpParameterDef::GetValue(GpValueContext& context) {
    if (HasValue(context)) return context.GetUnpackedValue(m_position);
    if (m_type == hostgp::kRequired) throw gp_exception(LoadMessage(kMsgRequired), kMsgRequired, hostgp::kMessageError);
    return CreateDefaultValue();
}

void GpParameterDef::Validate(GpValidationContext& context, hostgp::Message* message) {
    if (!context.utilities) throw com_error(E_POINTER);
    Ref<Object> element = context.GetElement(m_position);
    context.utilities->InternalValidate(element.As<hostgp::Parameter>(), element, context.updating,
                                        context.notUpdating, context.environment, Ref<hostgp::Message>(message));
}

Ref<hostgp::Value> GpParameterDef::CreateDefaultValue() {
    Ref<hostgp::DataType> type = CreateDataType();
    if (!type) return nullptr;
    Ref<hostgp::Value> v;
    GP_CHECK(type->CreateValue(hostgp::Text(), v), kSource);
    return v;
}

Ref<hostgp::Parameter> GpParameterDef::CreateHostParameter() {
    // Category, control id, order, domain, dependencies and default value are passed on only when
    // the definition has them; otherwise the new host object keeps its own settings. An order
    // number of 0 counts as set, because only negative numbers mean none.
    Ref<hostgp::Parameter> p = Make<hostgp::Parameter>();
    p->SetDataType(CreateDataType());
    p->SetName(ToText(m_name));
    p->SetDisplayName(ToText(m_displayName));
    p->SetDirection(m_direction);
    p->SetType(m_type);
    if (!m_category.empty()) p->SetCategory(ToText(m_category));
    if (str_t id = GetControlId(); !id.empty()) p->SetControlId(ToText(id));
    if (m_orderNumber >= 0) p->SetOrder(m_orderNumber);
    if (Ref<hostgp::Domain> d = CreateDomain()) p->SetDomain(d);
    if (!m_dependencies.empty()) {
        Ref<hostgp::StringArray> names = Make<hostgp::StringArray>();
        for (const auto& n : m_dependencies) names->Add(ToText(n));
        p->SetDependencies(names);
    }
    if (Ref<hostgp::Value> v = CreateDefaultValue()) p->SetValue(v);
    return p;
}

Ref<hostgp::Parameter> GpParameterDef::GetHostParameter(GpValueContext& context) {
    return context.GetParameter(m_position);
}

void GpParameterDef::SetValue(GpValueContext& context, const Ref<hostgp::Value>& value) {
    context.SetValueAt(m_position, value);
}

void GpParameterDef::SetValueText(GpValueContext& context, const str_t& text) {
    Ref<hostgp::DataType> type = CreateDataType();
    if (!type) throw com_error(E_POINTER);
    Ref<hostgp::Value> v;
    // The text is converted before anything is stored, so a text the data type rejects raises and
    // leaves the old value in place.
    GP_CHECK(type->CreateValue(ToText(text), v), kSource);
    SetValue(context, v);
}

void GpParameterDef::SetError(GpValidationContext& context, const str_t& text, int code) {
    if (!context.utilities) return;
    context.utilities->ReplaceMessage(m_position, hostgp::kMessageError, code, ToText(text), context.messages.get());
}

void GpParameterDef::SetWarning(GpValidationContext& context, const str_t& text, int code) {
    if (!context.utilities || !context.messages) return;
    context.messages->Replace(m_position, hostgp::kMessageWarning, code, ToText(text));
}

bool GpParameterDef::HasError(GpValidationContext& context) {
    // The range check lets a definition that is not in a list, or has no message yet, answer false
    // instead of reaching At.
    if (!context.messages || m_position < 0 || m_position >= context.messages->Count()) return false;
    return context.messages->At(m_position)->IsError() == hostgp::kVariantTrue;
}

void GpParameterDef::ClearMessage(GpValidationContext& context) {
    if (!context.messages) throw com_error(E_POINTER);
    HRESULT hr = S_OK;
    Ref<hostgp::Message> m = context.messages->At(m_position, &hr);
    GP_CHECK(hr, kSource);
    // Clearing resets the existing message to informative with code 0 and no text; the entry stays
    // in the list, so positions still match the parameters.
    SetCodedMessage(m.get(), hostgp::kMessageInformative, 0, str_t());
}

namespace {

// Makes a missing host parameter an E_POINTER error for the accessors below; SetEnabled does
// without it and ignores a missing one.
Ref<hostgp::Parameter> Required(const Ref<hostgp::Parameter>& p) {
    if (!p) throw com_error(E_POINTER);
    return p;
}

}  // namespace

void GpParameterDef::UpdateDomain(GpValueContext& context) { Required(GetHostParameter(context))->SetDomain(CreateDomain()); }
bool GpParameterDef::IsAltered(GpValueContext& context) { return Required(GetHostParameter(context))->Altered(); }
void GpParameterDef::SetAltered(GpValueContext& context, bool flag) { Required(GetHostParameter(context))->SetAltered(flag); }
bool GpParameterDef::IsValidated(GpValueContext& context) { return Required(GetHostParameter(context))->Validated(); }
void GpParameterDef::SetValidated(GpValueContext& context, bool flag) {
    Required(GetHostParameter(context))->SetValidated(flag);
}
void GpParameterDef::SetEnabled(GpValueContext& context, bool flag) {
    if (auto p = GetHostParameter(context)) p->SetEnabled(flag);
}

// Runs body and turns what it throws into this parameter's message, under its display name. The
// inner handlers cover the known kinds. The outer ones catch what is left: a rethrown
// no_change_message_exception, an unknown type, or a failure while reporting, which ends as the
// general failure message.
template <class F>
void GpParameterDef::Guarded(GpValidationContext& context, bool withNoChange, F&& body) {
    auto report = [&](const gp_exception& e) { e.Report(m_displayName, m_position, context.messages.get()); };
    try {
        try {
            body();
        } catch (const no_change_message_exception&) {
            if (!withNoChange) throw;
        } catch (const com_error& e) {
            // The HRESULT is passed as the message number; it has no entry in the host code table,
            // so the message gets the error's text with code 0.
            report(gp_exception(e.ErrorMessage(), e.Error(), hostgp::kMessageError));
        } catch (const OperationCancelledException&) {
            report(gp_exception(LoadMessage(kMsgCancelled), 0, hostgp::kMessageAbort));
        } catch (const std::exception& e) {
            report(gp_exception(str_t(e.what()), 0, hostgp::kMessageError));
        } catch (const decore::RootException& e) {
            report(gp_exception(e.what(true), 0, hostgp::kMessageError));
        } catch (const gp_exception& e) {
            report(e);
        }
    } catch (const no_change_message_exception&) {
        // Thrown by a post-validation action: nothing to report.
    } catch (...) {
        report(gp_exception(LoadMessage(kMsgFailure), kMsgFailure, hostgp::kMessageError));
    }
}

void GpParameterDef::ValidateParameter(GpValidationContext& context) {
    if (m_type == hostgp::kDerived) return;
    Ref<hostgp::Message> message;
    if (context.messages) message = context.messages->At(m_position);
    Guarded(context, true, [&] {
        Ref<hostgp::Parameter> hostParameter = GetHostParameter(context);
        // Thrown inside the guard, so a missing host parameter or message takes the same reporting
        // route as any other failure.
        if (!hostParameter || !message) throw com_error(E_POINTER);
        // For a required parameter without a value the base GetValue throws here, so the
        // pre-validation action does not run. Another type gets its default value and goes on.
        Ref<hostgp::Value> value = GetValue(context);
        Ref<hostgp::Value> defaultValue = CreateDefaultValue();
        bool isDefault = defaultValue && value && defaultValue->IsEqual(*value);
        if (m_preValidateAction) {
            m_preValidateAction->Run(context, message.get());
            // The action has already written its error, so the remaining checks are skipped to
            // keep that message.
            if (message->IsError() == hostgp::kVariantTrue) throw no_change_message_exception();
        }
        bool present = value && !value->IsEmpty();
        // Writes the value back only when parameter info was asked for and the value differs from
        // the default, so an untouched default is not stored as if it had been entered.
        if (!isDefault && context.parameterInfoAsked && value) SetValue(context, value);
        if (!present) {
            // Reached for a required parameter when an overriding GetValue returns null or an
            // empty value instead of throwing. An empty parameter of another type simply ends its
            // checks.
            if (m_type == hostgp::kRequired)
                throw gp_exception(LoadMessage(kMsgRequired), kMsgRequired, hostgp::kMessageError);
            throw no_change_message_exception();
        }
        Ref<hostgp::Domain> domain = hostParameter->GetDomain();
        if (domain && UsesDomainCheck()) {
            Ref<hostgp::DataType> type = hostParameter->GetDataType();
            if (!type) throw com_error(E_POINTER);
            Ref<hostgp::Message> result = type->ValidateValue(value, domain);
            // The domain result replaces the message only when it is more severe: an error (100)
            // overwrites a warning (50), but a warning does not overwrite an error or an equal
            // warning.
            if (result->Type() > message->Type()) {
                message->SetType(result->Type());
                message->SetDescription(result->Description());
                message->SetErrorCode(result->ErrorCode());
            }
            if (message->IsError() == hostgp::kVariantTrue) throw no_change_message_exception();
        }
        // The kind's own check comes last and so sees only a present value that has passed the
        // earlier checks.
        Validate(context, message.get());
    });
    // Runs under its own guard after the checks, even when they ended early or reported an error,
    // but not for a derived parameter, which returned at the top.
    if (m_postValidateAction)
        Guarded(context, false, [&] { m_postValidateAction->Run(context, message.get()); });
}

}  // namespace gputils
