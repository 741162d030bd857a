// Geoprocessing values: what a parameter holds.
//
// Every value answers whether it is empty, its text (the form the command
// line writes), setting from text, a deep copy and equality with another
// value. The kinds are told apart by asking for their class (Ref::As).
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/host/gp/Object.h"
#include "platform/host/gp/Text.h"
#include "platform/win32/types.h"

namespace hostgp {

class Value : public Object {
public:
    virtual bool IsEmpty() const = 0;
    virtual Text GetAsText() const = 0;
    // Replaces the content; E_INVALIDARG (content unchanged) for a text this
    // kind cannot hold.
    virtual HRESULT SetAsText(const Text& text) = 0;
    virtual Ref<Value> Clone() const = 0;
    // Same kind and same text.
    virtual bool IsEqual(const Value& other) const;
    virtual void Empty() = 0;
};

// A value naming something by path: a map document, a folder, a feature
// class or layer file (the boundary), any dataset.
class PathValue : public Value {
public:
    bool IsEmpty() const override { return m_path.empty(); }
    Text GetAsText() const override { return m_path; }
    HRESULT SetAsText(const Text& text) override;
    void Empty() override { m_path.clear(); }
    const Text& GetPath() const { return m_path; }

private:
    Text m_path;
};

class MapDocumentValue : public PathValue {
public:
    Ref<Value> Clone() const override;
};

class FolderValue : public PathValue {
public:
    Ref<Value> Clone() const override;
};

// A dataset on disk named by path (a feature class: a .shp, or a class of a
// container); the boundary and the extent take one.
class DatasetValue : public PathValue {
public:
    Ref<Value> Clone() const override;
};

// Feature data: a feature class path. The boundary data type makes these.
class FeatureDataValue : public DatasetValue {
public:
    Ref<Value> Clone() const override;
};

// A layer named by a layer file (.lyr) path.
class LayerValue : public PathValue {
public:
    Ref<Value> Clone() const override;
};

class StringValue : public Value {
public:
    StringValue() = default;
    explicit StringValue(Text t) : m_text(std::move(t)) {}
    bool IsEmpty() const override { return m_text.empty(); }
    Text GetAsText() const override { return m_text; }
    HRESULT SetAsText(const Text& text) override;
    Ref<Value> Clone() const override;
    void Empty() override { m_text.clear(); }
    const Text& GetValue() const { return m_text; }
    void SetValue(Text t) { m_text = std::move(t); }

private:
    Text m_text;
};

class BooleanValue : public Value {
public:
    BooleanValue() = default;
    explicit BooleanValue(bool v) : m_value(v), m_set(true) {}
    bool IsEmpty() const override { return !m_set; }
    // "true" or "false".
    Text GetAsText() const override;
    // true/false, yes/no or 1/0, in any case.
    HRESULT SetAsText(const Text& text) override;
    Ref<Value> Clone() const override;
    void Empty() override { m_set = false; }
    bool GetValue() const { return m_value; }
    void SetValue(bool v) {
        m_value = v;
        m_set = true;
    }

private:
    bool m_value = false;
    bool m_set = false;
};

struct Envelope {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool operator==(const Envelope&) const = default;
};

class EnvelopeValue : public Value {
public:
    bool IsEmpty() const override { return !m_set; }
    // "xmin ymin xmax ymax" in "%f" form.
    Text GetAsText() const override;
    // Four numbers with xmin <= xmax and ymin <= ymax; the empty text empties.
    HRESULT SetAsText(const Text& text) override;
    Ref<Value> Clone() const override;
    void Empty() override { m_set = false; }
    // False for an empty value: it has no envelope.
    bool GetEnvelope(Envelope& out) const;
    // extentKind 3: the envelope given; the only kind this stand-in keeps.
    HRESULT SetEnvelope(int extentKind, const Envelope& e);

private:
    Envelope m_envelope;
    bool m_set = false;
};

class DataType;

// An ordered list of member values; its text joins the members' texts with
// ';', quoting a member that holds ';', a blank or a quote.
class MultiValue : public Value {
public:
    MultiValue();
    explicit MultiValue(const Ref<DataType>& memberType);
    ~MultiValue() override;
    bool IsEmpty() const override { return m_values.empty(); }
    Text GetAsText() const override;
    // Splits on ';' (single quotes group), each member through the member
    // type; E_INVALIDARG for an empty member or one the member type refuses.
    HRESULT SetAsText(const Text& text) override;
    Ref<Value> Clone() const override;
    void Empty() override { m_values.clear(); }

    int Count() const { return static_cast<int>(m_values.size()); }
    Ref<Value> At(int i) const;
    void Add(Ref<Value> v) { m_values.push_back(std::move(v)); }
    HRESULT Remove(int i);
    Ref<DataType> MemberType() const;
    void SetMemberType(const Ref<DataType>& t);

    // The texts of a multi-value text, or false when it is malformed.
    static bool Split(const Text& text, std::vector<Text>& out);

private:
    Ref<Object> m_memberType;  // a DataType
    std::vector<Ref<Value>> m_values;
};

}  // namespace hostgp

#pragma GCC visibility pop
