// Geoprocessing data types: the kind of a parameter's value. Each makes a
// value from text (the command line's parser) and checks a value against a
// domain.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/gp/Messages.h"
#include "platform/host/gp/Values.h"

namespace hostgp {

class Domain;

// Host code of the message that a refused text gets: "%s is not a valid
// %s value." with the text and the data type's display name.
inline constexpr int kInvalidValueCode = 800;

class DataType : public Object {
public:
    virtual Text Name() const = 0;
    virtual Text DisplayName() const = 0;
    // A new value of this type (empty for an empty text). A text this type
    // cannot hold gives E_INVALIDARG, no value, and in *error (when given)
    // the catalogue message kInvalidValueCode.
    HRESULT CreateValue(const Text& text, Ref<Value>& out, Ref<Message>* error = nullptr) const;
    // The result of checking a value: an error (kInvalidValueCode) for a
    // value of another kind; then the domain's own check when one is given.
    virtual Ref<Message> ValidateValue(const Ref<Value>& value, const Ref<Domain>& domain) const;

protected:
    // A new empty value of the kind that suits the text.
    virtual Ref<Value> NewValue(const Text& text) const = 0;
    // Whether a value belongs to this type.
    virtual bool Accepts(const Value& value) const = 0;
};

class MapDocumentType : public DataType {
public:
    Text Name() const override { return u"DEMapDocument"; }
    Text DisplayName() const override { return u"Map Document"; }

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;
};

class FolderType : public DataType {
public:
    Text Name() const override { return u"DEFolder"; }
    Text DisplayName() const override { return u"Folder"; }

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;
};

class ExtentType : public DataType {
public:
    Text Name() const override { return u"GPExtent"; }
    Text DisplayName() const override { return u"Extent"; }

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;
};

class StringType : public DataType {
public:
    Text Name() const override { return u"GPString"; }
    Text DisplayName() const override { return u"String"; }

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;
};

class BooleanType : public DataType {
public:
    Text Name() const override { return u"GPBoolean"; }
    Text DisplayName() const override { return u"Boolean"; }

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;
};

class MultiValueType : public DataType {
public:
    Text Name() const override { return u"GPMultiValue"; }
    Text DisplayName() const override;
    void SetMemberDataType(Ref<DataType> t) { m_member = std::move(t); }
    const Ref<DataType>& MemberDataType() const { return m_member; }
    Ref<Message> ValidateValue(const Ref<Value>& value, const Ref<Domain>& domain) const override;

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;

private:
    Ref<DataType> m_member;
};

// The boundary: a feature class (.shp) or a layer file (.lyr) path.
class BoundaryType : public DataType {
public:
    Text Name() const override { return u"GPFeatureLayer"; }
    Text DisplayName() const override { return u"Feature Layer"; }

protected:
    Ref<Value> NewValue(const Text& text) const override;
    bool Accepts(const Value& v) const override;
};

// The message a refused text or value gets.
Ref<Message> InvalidValueMessage(const Text& text, const DataType& type);

}  // namespace hostgp

#pragma GCC visibility pop
