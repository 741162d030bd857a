// Domains: the values a parameter may take.
#pragma once

#pragma GCC visibility push(default)

#include <vector>

#include "platform/host/gp/Messages.h"
#include "platform/host/gp/Values.h"

namespace hostgp {

// Host code of a value outside its domain: "%s is not a member of the list
// of choices." with the value's text.
inline constexpr int kNotInDomainCode = 801;
// Host code of a boundary that is not polygon feature data: "%s is not
// polygon feature data." with the value's text.
inline constexpr int kNotPolygonDataCode = 802;

class Domain : public Object {
public:
    // An informative message without text when the value belongs, else an
    // error.
    virtual Ref<Message> CheckValue(const Ref<Value>& value) const = 0;
};

class CodedValueDomain : public Domain {
public:
    struct Code {
        Ref<Value> value;
        Text name;
    };
    HRESULT AddCode(const Ref<Value>& value, const Text& name);
    int CodeCount() const { return static_cast<int>(m_codes.size()); }
    const Code& CodeAt(int i) const { return m_codes[static_cast<std::size_t>(i)]; }
    // A value belongs when its text equals a code's text; each member of a
    // multi-value must belong.
    Ref<Message> CheckValue(const Ref<Value>& value) const override;
    // The code whose name or text equals the given text (exactly), or empty:
    // the command line takes either.
    Ref<Value> FindByName(const Text& text) const;

private:
    std::vector<Code> m_codes;
};

// The message of a code filled with one text.
Ref<Message> CodedMessage(int type, int code, const Text& arg);

}  // namespace hostgp

#pragma GCC visibility pop
