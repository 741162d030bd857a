// The edit form of a handheld layer file: FORMS > EDITFORM > PAGE with a
// label and the input controls of every field, wired to the form script.
#pragma once

#include <string>
#include <vector>

#include "handheld/files/HandheldXml.h"

namespace handheld {

// A value as the form writes it: texts quoted and escaped for the
// handheld's expression reader, numbers with "." decimals, dates ISO.
struct FormValue {
    enum Kind { kNull, kText, kNumber, kDate };
    Kind kind = kNull;
    std::u16string text;
    double number = 0;
    int year = 0, month = 0, day = 0;

    static FormValue Text(std::u16string t) { return {kText, std::move(t), 0, 0, 0, 0}; }
    static FormValue Number(double n) { return {kNumber, {}, n, 0, 0, 0}; }
    static FormValue Date(int y, int m, int d) { return {kDate, {}, 0, y, m, d}; }
};

struct FormDomain {
    enum Kind { kNone, kCoded, kRange };
    Kind kind = kNone;
    std::vector<std::pair<std::u16string, FormValue>> codes;  // name, value
    FormValue minimum, maximum;
};

struct FormField {
    std::u16string name, alias;
    long type = 4;  // host field type; only 0 to 6 get controls
    bool visible = true, editable = true, required = false;
    FormValue defaultValue;
    FormDomain domain;
    // Per subtype code, in the order of FormSubtypes::codes.
    std::vector<FormDomain> subtypeDomains;
    std::vector<FormValue> subtypeDefaults;
};

struct FormSubtypes {
    int fieldIndex = -1;  // index of the subtype field among the fields; -1: none
    std::vector<long> codes;
    std::vector<std::u16string> names;
    bool hasDefaultCode = false;
    long defaultCode = 0;
};

struct FormInput {
    long width = 130, height = 130;
    bool visibleFieldsOnly = true;
    std::vector<FormField> fields;
    FormSubtypes subtypes;
    std::u16string fieldOrder;  // comma-separated names; empty: index order
    xml::FieldNameMap* fieldNames = nullptr;
    std::u16string pageCaption = u"Page";
};

// The texts of values in the form's attributes.
std::u16string FormValueText(const FormValue& v);
std::u16string DefaultValueExpression(const FormValue& v);
std::u16string ValidateRangeCall(const FormValue& minimum, const FormValue& maximum);
// Field indexes in the order of the order text, then the others.
std::vector<int> FieldOrder(const std::u16string& orderText, const std::vector<FormField>& fields);

// Writes FORMS > EDITFORM > PAGE* under layer; read-only forms make every
// control read-only. E_FAIL without a layer element.
HRESULT WriteEditForm(IXMLDOMElement* layer, FormInput& input, bool readOnlyForms);

}  // namespace handheld
