// Text parameters: one text with a default, a text from a list of codes,
// and a list of texts picked from such codes.
#pragma once

#include <utility>
#include <vector>

#include "gptools/GpUtils/GpParameterDef.h"

namespace gputils {

class GpString : public GpSimpleDirectionParameter {
public:
    GpString(const str_t& name, const str_t& displayName, int type) : GpSimpleDirectionParameter(name, displayName, type) {}
    Ref<hostgp::DataType> CreateDataType() override;
    // A string value of the default text (empty when the default is).
    Ref<hostgp::Value> CreateDefaultValue() override;
    // The value's text when it is a non-empty string value, else the default.
    str_t GetString(GpValueContext& context);
    // Stores a new string value; an empty text stores an empty value.
    void SetString(GpValueContext& context, const str_t& text);

    str_t defaultText;
};

class GpCodedValue : public GpString {
public:
    using GpString::GpString;
    // A code already present keeps its first pair; an empty name shows the
    // code.
    void AddCode(const str_t& code, const str_t& name);
    bool HasName(const str_t& name) const;
    void ClearCodes() { m_codes.clear(); }
    int CodeCount() const { return static_cast<int>(m_codes.size()); }
    const std::pair<str_t, str_t>& CodeAt(int i) const { return m_codes[static_cast<std::size_t>(i)]; }
    // The codes in the order added (an empty list gives an empty domain).
    Ref<hostgp::Domain> CreateDomain() override;

private:
    std::vector<std::pair<str_t, str_t>> m_codes;
};

class GpStringList : public GpCodedValue {
public:
    using GpCodedValue::GpCodedValue;
    bool UsesDomainCheck() override { return false; }
    Ref<hostgp::DataType> CreateDataType() override;
    str_t GetControlId() override { return str_t(u"GeoprocessingUI.MdListCtrl"); }
    Ref<hostgp::Value> CreateDefaultValue() override;
    // Each picked string value that the domain set on the host parameter
    // refuses adds a line (the failure format filled with its text); any
    // such line raises gp_exception(lines, failure number, error).
    void Validate(GpValidationContext& context, hostgp::Message* message) override;
    int GetCount(GpValueContext& context);
    str_t GetItem(GpValueContext& context, int index);
    void GetItems(GpValueContext& context, std::vector<str_t>& out);
    // A new multi value of the texts that make string values.
    void SetItems(GpValueContext& context, const std::vector<str_t>& texts);

    void SetFailure(const str_t& format, int number) {
        m_failureFormat = format;
        m_failureNumber = number;
    }

private:
    Ref<hostgp::MultiValue> Multi(GpValueContext& context);
    str_t m_failureFormat;
    int m_failureNumber = 0;
};

}  // namespace gputils
