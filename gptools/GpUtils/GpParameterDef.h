// The parameter definition base: one parameter of a tool, its host
// parameter object, and its part of every validation.
#pragma once

#include <map>
#include <vector>

#include "gptools/GpUtils/GpMessages.h"

namespace gputils {

using hostgp::Object;

class GpParameterDef;

// The per-call view of the host's parameter values.
struct GpValueContext {
    Ref<hostgp::Array> values;
    Ref<hostgp::Environment> environment;
    Ref<hostgp::Utilities> utilities;

    int Count() const { return values ? values->Count() : 0; }
    Ref<Object> GetElement(int position) const;
    Ref<hostgp::Parameter> GetParameter(int position) const;
    Ref<hostgp::Value> GetUnpackedValue(int position) const;
    void SetValueAt(int position, const Ref<hostgp::Value>& value) const;
    void ClearAltered() const;
};

struct GpValidationContext : GpValueContext {
    bool notUpdating = true;
    bool updating = false;
    bool parameterInfoAsked = false;
    Ref<hostgp::Messages> messages;
};

// The registered definitions of one tool, in registration order.
class GpParameterList {
public:
    void Add(GpParameterDef& p);
    int Count() const { return static_cast<int>(m_items.size()); }
    GpParameterDef* At(int i) const { return m_items[static_cast<std::size_t>(i)]; }
    // Position of the parameter of that name; -1 when none.
    int IndexOf(const str_t& name) const;
    int RequiredCount() const { return m_required; }

private:
    std::vector<GpParameterDef*> m_items;
    std::map<std::u16string, int> m_index;
    int m_required = 0;
};

class GpParameterValidateActionBase {
public:
    virtual ~GpParameterValidateActionBase() = default;
    virtual void Run(GpValidationContext& context, hostgp::Message* message) = 0;
};

// Calls a member function of the parameter; both entries call the bound one.
template <class P>
class GpParameterMemFunAction : public GpParameterValidateActionBase {
public:
    using Fn = void (P::*)(GpValidationContext&, hostgp::Message*);
    GpParameterMemFunAction(P* object, Fn fn) : m_first(object), m_second(object), m_secondFn(fn) {}
    void Run(GpValidationContext& context, hostgp::Message* message) override {
        if (m_firstFn)
            (m_first->*m_firstFn)(context, message);
        else
            (m_second->*m_secondFn)(context, message);
    }
    void RunSecond(GpValidationContext& context, hostgp::Message* message) { (m_second->*m_secondFn)(context, message); }

private:
    P* m_first;
    Fn m_firstFn = nullptr;
    P* m_second;
    Fn m_secondFn;
};

class GpParameterDef {
public:
    // Stops the remaining checks of a parameter and keeps its message.
    struct no_change_message_exception {};

    GpParameterDef(const str_t& name, const str_t& displayName, int type, int direction);
    GpParameterDef(const GpParameterDef&) = delete;
    GpParameterDef& operator=(const GpParameterDef&) = delete;
    virtual ~GpParameterDef();

    // The host value at the own position when present and not empty; else
    // the required-parameter error (20012) for a required parameter, the
    // default value for any other.
    virtual Ref<hostgp::Value> GetValue(GpValueContext& context);
    // The kind's own check of a present, non-empty value; the base asks the
    // utilities' internal validation.
    virtual void Validate(GpValidationContext& context, hostgp::Message* message);
    virtual bool UsesDomainCheck() { return true; }
    virtual Ref<hostgp::DataType> CreateDataType() = 0;
    // Programmatic identifier of the kind's own control; empty for none.
    virtual str_t GetControlId() { return str_t(); }
    virtual Ref<hostgp::Domain> CreateDomain() { return nullptr; }
    // An empty value of the data type, or none without one.
    virtual Ref<hostgp::Value> CreateDefaultValue();

    void AddDependency(const str_t& name) { m_dependencies.push_back(name); }
    Ref<hostgp::Parameter> CreateHostParameter();
    void ValidateParameter(GpValidationContext& context);
    bool HasValue(GpValueContext& context);
    Ref<hostgp::Parameter> GetHostParameter(GpValueContext& context);
    void SetValue(GpValueContext& context, const Ref<hostgp::Value>& value);
    void SetValueText(GpValueContext& context, const str_t& text);
    void SetError(GpValidationContext& context, const str_t& text, int code);
    void SetWarning(GpValidationContext& context, const str_t& text, int code);
    bool HasError(GpValidationContext& context);
    void ClearMessage(GpValidationContext& context);
    void UpdateDomain(GpValueContext& context);
    bool IsAltered(GpValueContext& context);
    void SetAltered(GpValueContext& context, bool flag);
    bool IsValidated(GpValueContext& context);
    void SetValidated(GpValueContext& context, bool flag);
    void SetEnabled(GpValueContext& context, bool flag);

    // Takes ownership; replacing with the same object keeps it.
    void SetPreValidateAction(GpParameterValidateActionBase* action);
    void SetPostValidateAction(GpParameterValidateActionBase* action);

    const str_t& Name() const { return m_name; }
    const str_t& DisplayName() const { return m_displayName; }
    int Type() const { return m_type; }
    int Direction() const { return m_direction; }
    const str_t& Category() const { return m_category; }
    void SetCategory(const str_t& c) { m_category = c; }
    int OrderNumber() const { return m_orderNumber; }
    void SetOrderNumber(int n) { m_orderNumber = n; }
    const std::vector<str_t>& Dependencies() const { return m_dependencies; }
    GpParameterList* Owner() const { return m_owner; }
    int Position() const { return m_position; }

protected:
    // The definition of the named parameter of the same tool, or null.
    GpParameterDef* FindParameter(const str_t& name) const;

private:
    friend class GpParameterList;
    // Runs the checks of steps 4 to 12 under their handlers.
    template <class F>
    void Guarded(GpValidationContext& context, bool withNoChange, F&& body);

    str_t m_name;
    str_t m_displayName;
    int m_type;
    int m_direction;
    str_t m_category;
    int m_orderNumber = -1;
    std::vector<str_t> m_dependencies;
    GpParameterList* m_owner = nullptr;
    int m_position = -1;
    GpParameterValidateActionBase* m_preValidateAction = nullptr;
    GpParameterValidateActionBase* m_postValidateAction = nullptr;
};

// A parameter whose direction follows its type: output exactly when derived.
class GpSimpleDirectionParameter : public GpParameterDef {
public:
    GpSimpleDirectionParameter(const str_t& name, const str_t& displayName, int type)
        : GpParameterDef(name, displayName, type, type == hostgp::kDerived ? hostgp::kOutput : hostgp::kInput) {}
};

}  // namespace gputils
