// Geoprocessing parameters, arrays, the utilities object, the cancel
// tracker with its progressors, and the environment settings.
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/host/gp/DataTypes.h"
#include "platform/host/gp/Domains.h"
#include "platform/host/gp/MessageCatalog.h"

namespace hostgp {

// Parameter types and directions, as the host codes them.
enum ParameterType : int { kRequired = 0, kOptional = 1, kDerived = 2 };
enum ParameterDirection : int { kInput = 0, kOutput = 1 };

class Array : public Object {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    Ref<Object> Element(int i) const;
    void Add(const Ref<Object>& o) { m_items.push_back(o); }
    void Remove(int i);

private:
    std::vector<Ref<Object>> m_items;
};

class StringArray : public Object {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    Text Element(int i) const;
    void Add(const Text& t) { m_items.push_back(t); }
    const std::vector<Text>& Items() const { return m_items; }

private:
    std::vector<Text> m_items;
};

// The read side and the edit side of a parameter in one object.
class Parameter : public Object {
public:
    const Text& Name() const { return m_name; }
    const Text& DisplayName() const { return m_displayName; }
    int Direction() const { return m_direction; }
    int Type() const { return m_type; }
    const Ref<DataType>& GetDataType() const { return m_dataType; }
    const Ref<Domain>& GetDomain() const { return m_domain; }
    const Ref<Value>& GetValue() const { return m_value; }
    const std::vector<Text>& Dependencies() const { return m_dependencies; }
    const Text& ControlId() const { return m_controlId; }
    int Order() const { return m_order; }
    const Text& Category() const { return m_category; }
    bool Altered() const { return m_altered; }
    bool Validated() const { return m_validated; }
    bool Enabled() const { return m_enabled; }

    void SetName(const Text& t) { m_name = t; }
    void SetDisplayName(const Text& t) { m_displayName = t; }
    void SetDirection(int d) { m_direction = d; }
    void SetDataType(const Ref<DataType>& t) { m_dataType = t; }
    void SetType(int t) { m_type = t; }
    void SetDependencies(const Ref<StringArray>& names) { m_dependencies = names ? names->Items() : std::vector<Text>{}; }
    void SetDomain(const Ref<Domain>& d) { m_domain = d; }
    void SetValue(const Ref<Value>& v) { m_value = v; }
    void SetControlId(const Text& id) { m_controlId = id; }
    void SetOrder(int n) { m_order = n; }
    void SetCategory(const Text& c) { m_category = c; }
    void SetAltered(bool b) { m_altered = b; }
    void SetValidated(bool b) { m_validated = b; }
    void SetEnabled(bool b) { m_enabled = b; }

private:
    Text m_name, m_displayName, m_controlId, m_category;
    int m_direction = kInput, m_type = kRequired, m_order = -1;
    Ref<DataType> m_dataType;
    Ref<Domain> m_domain;
    Ref<Value> m_value;
    std::vector<Text> m_dependencies;
    bool m_altered = false, m_validated = false, m_enabled = true;
};

// The environment settings a tool reads: only the overwrite-outputs switch.
class Environment : public Object {
public:
    bool OverwriteOutput() const { return m_overwrite; }
    void SetOverwriteOutput(bool b) { m_overwrite = b; }

private:
    bool m_overwrite = false;
};

// Progress shown while a tool runs.
class StepProgressor : public Object {
public:
    int minRange = 0, maxRange = 100, stepValue = 1, position = 0;
    Text message;
    int shows = 0, hides = 0;
    void Step() { position += stepValue; }
    void OffsetPosition(int delta) { position += delta; }
    void Show() { ++shows; }
    void Hide() { ++hides; }
};

// The cancel tracker: Continue answers whether the user lets the run go on.
class TrackCancel : public Object {
public:
    // kVariantTrue to go on.
    HRESULT Continue(std::int16_t& out) {
        ++m_asked;
        out = m_cancelled ? kVariantFalse : kVariantTrue;
        return S_OK;
    }
    void Cancel() { m_cancelled = true; }
    void Resume() { m_cancelled = false; }
    int TimesAsked() const { return m_asked; }
    const Ref<StepProgressor>& Progressor() const { return m_progressor; }

private:
    bool m_cancelled = false;
    int m_asked = 0;
    Ref<StepProgressor> m_progressor = Make<StepProgressor>();
};

// The utilities object; it also answers the message catalogue.
class Utilities : public MessageCatalog {
public:
    // The value of an element: a parameter's value, or the element itself
    // when it is a value.
    Ref<Value> UnpackValue(const Ref<Object>& element) const;
    // Stores value into the element: a parameter's value. E_INVALIDARG for
    // an element that is no parameter.
    HRESULT PackValue(const Ref<Object>& element, const Ref<Value>& value) const;
    // The data type's check of the parameter's value against its domain,
    // merged into message when it is worse.
    HRESULT InternalValidate(const Ref<Parameter>& parameter, const Ref<Object>& element, bool updating,
                             bool notUpdating, const Ref<Environment>& environment, const Ref<Message>& message) const;
    // Whether the dataset a path value names exists (files and folders).
    HRESULT Exists(const Ref<Value>& value, bool flag, bool& out) const;
    // The unused query before an output existence test: answers S_OK.
    HRESULT DecodeValue(const Ref<Value>& value) const;
    // The input yes/no question: always "no".
    HRESULT InputQuestion(const Ref<Parameter>& parameter, bool& out) const;
};

}  // namespace hostgp

#pragma GCC visibility pop
