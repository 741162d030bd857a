/*
 * Checks the time expressions of a network descriptor and refuses the first one whose form is not
 * accepted. Expressions are not evaluated: Tokenize splits them, and the tokens are compared with
 * a few fixed patterns. Run first finds the source table's id, which field references must carry
 * as a prefix, then walks the tree depth-first. A refusal fills in the element and the cause, and
 * false passes up through all levels.
 */
#include "engine/network/build/task/BuildInputCheck.h"

#include <vector>

namespace netbuild {

namespace {

using Tokens = std::vector<std::u16string>;

bool IsWordUnit(char16_t c) {
    // Dots and brackets count as word units, so "streets.FCC", "[Length]" and "0.5" each stay one
    // token.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'.' || c == u'[' || c == u']' || c > 0x7F;
}

// Words (names, dotted names, numbers) and operators, blanks dropped.
Tokens Tokenize(const std::u16string& text) {
    Tokens out;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t c = text[i];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            ++i;
        } else if (IsWordUnit(c)) {
            std::size_t j = i;
            while (j < text.size() && IsWordUnit(text[j])) ++j;
            out.push_back(text.substr(i, j - i));
            i = j;
        } else if ((c == u'<' || c == u'>') && i + 1 < text.size() && text[i + 1] == u'=') {
            // Kept as one token because the range form in CheckTime expects "<=" and ">=" whole.
            out.push_back(text.substr(i, 2));
            i += 2;
        } else {
            // Any other unit becomes a token of its own, so a stray character changes the token
            // count and the pattern fails.
            out.push_back(text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

// Folds ASCII letters only; other letters must match exactly.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool Same(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Accepts digits with at most one dot, so "5", ".5" and "5." pass, while ".", "1.2.3", "-5" and
// "1e3" do not.
bool IsNumber(const std::u16string& t) {
    bool digit = false, dot = false;
    for (char16_t c : t) {
        if (c >= u'0' && c <= u'9') digit = true;
        else if (c == u'.' && !dot) dot = true;
        else return false;
    }
    return digit;
}

class CChecker {
public:
    CChecker(const netcfg::CDescriptorTree& tree, const netcfg::StreetFieldInfo& fields, SInputRefusal& refusal)
        : m_tree(tree), m_fields(fields), m_refusal(refusal) {}

    bool Run() {
        // Must be set before Walk, since Reference compares each field prefix with it.
        m_source = SourceId(0);
        if (m_source.empty()) m_source = u"streets";
        return Walk(0, 0);
    }

private:
    // The id of the first source table.
    std::u16string SourceId(int node) const {
        for (int c = m_tree.FirstChild(node); c >= 0; c = m_tree.Next(c)) {
            if (m_tree.HasName(c, u"net:Sources")) {
                for (int t = m_tree.FirstChild(c); t >= 0; t = m_tree.Next(t))
                    if (const std::u16string* id = m_tree.Attribute(t, u"id")) return *id;
                return {};
            }
            // An empty result from a subtree does not end the search; it goes on with the next
            // sibling.
            if (std::u16string id = SourceId(c); !id.empty()) return id;
        }
        return {};
    }

    // Returns false so that a check can record the refusal and leave in one statement.
    bool Refuse(std::u16string element, std::u16string cause) {
        m_refusal.element = std::move(element);
        m_refusal.cause = std::move(cause);
        return false;
    }

    // "T.F" with T the source id; the reason it is not one in `why`.
    bool Reference(const std::u16string& token, std::u16string& why) const {
        const std::u16string prefix = m_source + u".";
        // The length test comes first, so a bare "streets." without a field name is refused too.
        if (token.size() <= prefix.size() || !Same(token.substr(0, prefix.size()), prefix)) {
            why = u"\"" + token + u"\" is not a field of \"" + m_source + u"\"";
            return false;
        }
        const std::u16string field = token.substr(prefix.size());
        for (char16_t c : field)
            if (c == u'.' || c == u'[' || c == u']') {
                why = u"\"" + token + u"\" is not a field of \"" + m_source + u"\"";
                return false;
            }
        int kind = 0, width = 0;
        // Without a field lookup only the form of the reference is checked, not whether the field
        // exists.
        if (m_fields && !m_fields(field, &kind, &width)) {
            why = u"the streets table has no field \"" + field + u"\"";
            return false;
        }
        return true;
    }

    bool CheckTime(const std::u16string& element, const std::u16string& value) {
        const Tokens t = Tokenize(value);
        static const char16_t* const kHead[] = {u"(", u"length", u"/", u"speedskvo.SPEED", u"WHERE", u"speedskvo.FCCFrom"};
        // Two shapes pass. Eleven tokens: "(length/speedskvo.SPEED WHERE speedskvo.FCCFrom =
        // streets.FCC) * 3600". Fifteen tokens: the condition reads "speedskvo.FCCFrom <=
        // streets.FCC AND speedskvo.FCCTo >= streets.FCC". The count is tested first, which keeps
        // all the indexes below in range.
        bool form = t.size() == 11 || t.size() == 15;
        for (std::size_t i = 0; form && i < 6; ++i) form = Same(t[i], kHead[i]);
        std::u16string why;
        if (form && t.size() == 11) {
            form = t[6] == u"=" && t[8] == u")" && t[9] == u"*" && t[10] == u"3600";
            if (form && !Reference(t[7], why)) return Refuse(element, u"the travel-time field " + why);
        } else if (form) {
            // Both comparisons must name the same field, so checking the reference at t[7] covers
            // t[11] as well.
            form = t[6] == u"<=" && Same(t[8], u"AND") && Same(t[9], u"speedskvo.FCCTo") && t[10] == u">=" &&
                   Same(t[7], t[11]) && t[12] == u")" && t[13] == u"*" && t[14] == u"3600";
            if (form && !Reference(t[7], why)) return Refuse(element, u"the travel-time field " + why);
        }
        if (!form)
            return Refuse(element, u"the travel-time field is not in the speed-table form \"(length/speedskvo.SPEED "
                                   u"WHERE speedskvo.FCCFrom = " + m_source + u".<field> ) * 3600\"");
        return true;
    }

    bool CheckStaticTime(const std::u16string& element, const std::u16string& value) {
        Tokens t = Tokenize(value);
        std::size_t at = 0;
        if (t.size() >= 2 && (Same(t[0], u"Length") || Same(t[0], u"[Length]")) && t[1] == u"/") at = 2;
        // After the optional "Length /" there must be one token, or one token, "*" and a number:
        // "Length / streets.SPEED * 0.06" has five tokens with `at` at 2 and passes. "Length /"
        // alone fails because nothing follows it.
        bool form = at < t.size() && (t.size() == at + 1 || (t.size() == at + 3 && t[at + 1] == u"*" && IsNumber(t[at + 2])));
        std::u16string why;
        if (form && !Reference(t[at], why)) return Refuse(element, u"the time cost " + why);
        if (!form)
            return Refuse(element, u"the time cost is an expression; the build takes \"" + m_source +
                                       u".<field>\" with an optional \"* <factor>\", after \"Length /\" for a speed");
        return true;
    }

    // `level` is the number of the enclosing net:Level, or 0 outside of one. It is handed down by
    // value, so a level affects its own subtree and not its siblings.
    bool Walk(int node, unsigned level) {
        for (int c = m_tree.FirstChild(node); c >= 0; c = m_tree.Next(c)) {
            unsigned inner = level;
            const std::u16string* name = m_tree.Attribute(c, u"name");
            const std::u16string* value = m_tree.Attribute(c, u"value");
            if (m_tree.HasName(c, u"net:Level")) {
                const std::u16string* order = m_tree.Attribute(c, u"order");
                inner = 0;
                // Reads the order as decimal, with any other character counting as the digit 0:
                // "12" gives 12 and "1a" gives 10.
                for (char16_t ch : order ? *order : std::u16string()) inner = inner * 10 + (ch >= u'0' && ch <= u'9' ? ch - u'0' : 0);
                // A missing or zero order becomes 1, because 0 would mean outside any level and
                // the "time" fields below would go unchecked.
                if (inner == 0) inner = 1;
            } else if (level > 0 && m_tree.HasName(c, u"kvo:FieldDef") && name && value && Same(*name, u"time")) {
                std::u16string number;
                // Builds the decimal text from the last digit forward: 12 puts down "2" and then
                // "1" before it.
                for (unsigned n = level; n > 0; n /= 10) number.insert(number.begin(), static_cast<char16_t>(u'0' + n % 10));
                if (!CheckTime(u"net:Level " + number + u" kvo:FieldDef \"time\"", *value)) return false;
            } else if (m_tree.HasName(c, u"build:NetworkAttribute") && name && value && *name == u"StaticTime") {
                const std::u16string* usage = m_tree.Attribute(c, u"usagetype");
                // An attribute without a usage type, or with one other than "cost", is passed over
                // without a check.
                if (usage && Same(*usage, u"cost") && !CheckStaticTime(u"build:NetworkAttribute \"StaticTime\"", *value))
                    return false;
            }
            if (!Walk(c, inner)) return false;
        }
        return true;
    }

    const netcfg::CDescriptorTree& m_tree;
    const netcfg::StreetFieldInfo& m_fields;
    SInputRefusal& m_refusal;
    std::u16string m_source;
};

}  // namespace

bool CheckBuildDescriptor(const netcfg::CDescriptorTree& tree, const netcfg::StreetFieldInfo& fields,
                          SInputRefusal& refusal) {
    // The checker keeps references to all three arguments, which is sound here because it lives
    // only for this call.
    return CChecker(tree, fields, refusal).Run();
}

}  // namespace netbuild
