/*
 * Turns parameter texts into typed values and back, and copies and compares those values. Setters
 * check the whole text before they touch a field, so a refused text leaves the old content
 * standing. An envelope text is parsed to four numbers and then handed to SetEnvelope for the
 * order check. A list text goes through Split, and each part then through the member type, or into
 * a StringValue when there is none.
 */
#include "platform/host/gp/Values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/host/gp/DataTypes.h"

namespace hostgp {

bool Value::IsEqual(const Value& other) const {
    // typeid demands the exact class, so a DatasetValue and a FeatureDataValue with the same path
    // differ. Emptiness is compared as well because a list holding one empty member has the same
    // text as an empty list. Envelopes are equal once their six-decimal texts agree.
    return typeid(*this) == typeid(other) && IsEmpty() == other.IsEmpty() && GetAsText() == other.GetAsText();
}

HRESULT PathValue::SetAsText(const Text& text) {
    for (char16_t c : text)
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*')
            return E_INVALIDARG;
    m_path = text;
    return S_OK;
}

template <class T>
static Ref<Value> CopyOf(const T& v) {
    // Uses the copy constructor of the exact class, so a new field is cloned without further work
    // unless it is a Ref, which would be shared. MultiValue writes its own Clone for that reason.
    return Ref<Value>(new T(v));
}

Ref<Value> MapDocumentValue::Clone() const { return CopyOf(*this); }
Ref<Value> FolderValue::Clone() const { return CopyOf(*this); }
Ref<Value> DatasetValue::Clone() const { return CopyOf(*this); }
Ref<Value> FeatureDataValue::Clone() const { return CopyOf(*this); }
Ref<Value> LayerValue::Clone() const { return CopyOf(*this); }

HRESULT StringValue::SetAsText(const Text& text) {
    for (char16_t c : text)
        if (c < 0x20 && c != u'\t') return E_INVALIDARG;
    m_text = text;
    return S_OK;
}
Ref<Value> StringValue::Clone() const { return CopyOf(*this); }

Text BooleanValue::GetAsText() const { return m_set ? (m_value ? u"true" : u"false") : Text(); }

HRESULT BooleanValue::SetAsText(const Text& text) {
    if (text.empty()) {
        // Drops only the flag; GetValue keeps returning the last boolean, so callers ask IsEmpty
        // first.
        m_set = false;
        return S_OK;
    }
    for (const char16_t* t : {u"true", u"yes", u"1"})
        if (EqualsNoCase(text, t)) {
            SetValue(true);
            return S_OK;
        }
    for (const char16_t* f : {u"false", u"no", u"0"})
        if (EqualsNoCase(text, f)) {
            SetValue(false);
            return S_OK;
        }
    return E_INVALIDARG;
}
Ref<Value> BooleanValue::Clone() const { return CopyOf(*this); }

Text EnvelopeValue::GetAsText() const {
    if (!m_set) return Text();
    return FormatFixed(m_envelope.xmin) + u" " + FormatFixed(m_envelope.ymin) + u" " + FormatFixed(m_envelope.xmax) +
           u" " + FormatFixed(m_envelope.ymax);
}

HRESULT EnvelopeValue::SetAsText(const Text& text) {
    std::string s = ToUtf8(text);
    if (s.find_first_not_of(" \t") == std::string::npos) {
        m_set = false;
        return S_OK;
    }
    double v[4];
    const char* p = s.c_str();
    for (double& d : v) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == 0) return E_INVALIDARG;
        char* end = nullptr;
        // strtod sets errno on a range error but doesn't clear it on success, so a leftover ERANGE
        // would refuse a good number.
        errno = 0;
        d = std::strtod(p, &end);
        // Refuses a part with no number, "1e999" (out of range), "inf" and "nan" (parsed but not
        // finite), and "1,2", where parsing stops at the comma instead of a blank or the end.
        if (end == p || errno == ERANGE || !std::isfinite(d) || (*end != 0 && *end != ' ' && *end != '\t'))
            return E_INVALIDARG;
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != 0) return E_INVALIDARG;
    return SetEnvelope(3, Envelope{v[0], v[1], v[2], v[3]});
}

Ref<Value> EnvelopeValue::Clone() const { return CopyOf(*this); }

bool EnvelopeValue::GetEnvelope(Envelope& out) const {
    if (!m_set) return false;
    out = m_envelope;
    return true;
}

HRESULT EnvelopeValue::SetEnvelope(int extentKind, const Envelope& e) {
    if (extentKind != 3) return E_INVALIDARG;
    // The negated form also refuses NaN, for which each comparison is false. Equal bounds pass, so
    // a point or a line is a valid envelope.
    if (!(e.xmin <= e.xmax) || !(e.ymin <= e.ymax)) return E_INVALIDARG;
    m_envelope = e;
    m_set = true;
    return S_OK;
}

namespace {

bool NeedsQuotes(const Text& t) {
    return t.find_first_of(u"; '") != Text::npos;
}

}  // namespace

MultiValue::MultiValue() = default;
MultiValue::MultiValue(const Ref<DataType>& memberType) : m_memberType(memberType) {}
MultiValue::~MultiValue() = default;
// The field is a Ref<Object>, so the type is cast back here; a list without a member type gives a
// null Ref.
Ref<DataType> MultiValue::MemberType() const { return m_memberType.As<DataType>(); }
void MultiValue::SetMemberType(const Ref<DataType>& t) { m_memberType = t; }

Text MultiValue::GetAsText() const {
    Text out;
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (i) out += u';';
        Text t = m_values[i]->GetAsText();
        // Quotes wrap the member and an inner quote is doubled, which Split undoes: the members a
        // b, it's and c become 'a b';'it''s';c.
        if (NeedsQuotes(t)) {
            out += u'\'';
            for (char16_t c : t) {
                if (c == u'\'') out += u'\'';
                out += c;
            }
            out += u'\'';
        } else {
            out += t;
        }
    }
    return out;
}

bool MultiValue::Split(const Text& text, std::vector<Text>& out) {
    out.clear();
    if (text.empty()) return true;
    Text cur;
    // quoted is true between the quotes; wasQuoted stays true until the next ';' and tells '' (an
    // empty member that was written) from nothing at all.
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (quoted) {
            if (c == u'\'') {
                if (i + 1 < text.size() && text[i + 1] == u'\'') {
                    cur += u'\'';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == u'\'' && cur.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u';') {
            if (cur.empty() && !wasQuoted) return false;
            out.push_back(cur);
            cur.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted) return false;  // text after a closing quote
            cur += c;
        }
    }
    // The last member has no ';' after it, so it is checked and stored here. "a;" fails for its
    // missing last member and "'a" for its open quote.
    if (quoted || (cur.empty() && !wasQuoted)) return false;
    out.push_back(cur);
    return true;
}

HRESULT MultiValue::SetAsText(const Text& text) {
    std::vector<Text> parts;
    if (!Split(text, parts)) return E_INVALIDARG;
    std::vector<Ref<Value>> values;
    for (const Text& part : parts) {
        Ref<Value> v;
        if (Ref<DataType> type = MemberType()) {
            // A quoted empty member gets through Split; with a member type it is stopped here, as
            // the value made from it is empty.
            if (FAILED(type->CreateValue(part, v)) || !v || v->IsEmpty()) return E_INVALIDARG;
        } else {
            v = Make<StringValue>(part);
        }
        values.push_back(v);
    }
    // Reached only when each part has become a value, so one bad member leaves the old list whole.
    m_values = std::move(values);
    return S_OK;
}

Ref<Value> MultiValue::Clone() const {
    Ref<MultiValue> copy = Make<MultiValue>(MemberType());
    // Members are cloned one by one, since copying the Refs would let a change to the copy show in
    // the original. The member type itself is shared.
    for (const auto& v : m_values) copy->Add(v->Clone());
    return copy;
}

Ref<Value> MultiValue::At(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    return m_values[static_cast<std::size_t>(i)];
}

HRESULT MultiValue::Remove(int i) {
    if (i < 0 || i >= Count()) return E_INVALIDARG;
    // Members after i move down by one, so a caller removing several works from the highest index.
    m_values.erase(m_values.begin() + i);
    return S_OK;
}

}  // namespace hostgp
