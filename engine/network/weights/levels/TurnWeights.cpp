/*
 * Holds the default turn weights and their reading from a settings file, and checks the parameter
 * items of a descriptor level before handing them out.
 */
#include "engine/network/weights/levels/TurnWeights.h"

#include <string>

#include "engine/core/text/Numbers.h"
#include "engine/core/text/WideString.h"
#include "engine/expr/files/ParamStore.h"

namespace {

// Names and values longer than this are not read.
constexpr std::size_t kMaxText = 260;

}  // namespace

CTurnWeights::CTurnWeights() {
    // Kinds 0 and 4 keep the zero of the member's initialiser.
    m_weights[1] = 10.0f;
    m_weights[2] = 5.0f;
    m_weights[3] = 15.0f;
}

void CTurnWeights::ReadSettings(const WCHAR* path) {
    if (!path || std::char_traits<WCHAR>::length(path) >= kMaxText) return;
    static constexpr const WCHAR* kKeys[] = {u"LeftTurn", u"RightTurn", u"UTurn"};
    for (int k = 0; k < 3; ++k) {
        CWideString value;
        // A key that is not found keeps the weight it had, so the defaults survive a partial
        // section. Key k belongs to kind k + 1, as kind 0 has no key.
        if (!expr::CParamStore::Instance().GetValue(path, nullptr, u"TurnWeights", kKeys[k], value)) continue;
        std::u16string text = value.IsEmpty() ? std::u16string() : std::u16string(value.GetString());
        if (text.size() >= kMaxText) text.resize(kMaxText - 1);
        m_weights[k + 1] = static_cast<float>(WideStrToDoubleDot(text.c_str()));
    }
}

bool CLevelParameterList::GetItem(int i, LPCWSTR* name, LONG* type, LPCWSTR* value, LONG* kind) const {
    if (i < 0 || i >= GetCount()) return false;
    // The item is gathered in locals, so the caller's variables stay untouched when a call fails
    // or a code is out of range.
    LPCWSTR n = nullptr, v = nullptr;
    LONG t = 0, usage = 0;
    if (!m_descriptor->GetLevelItem(m_level, i, &n, &t, &v) || !m_descriptor->GetLevelItemFlags(m_level, i, &usage))
        return false;
    if (t < 0 || t > 3 || usage < 0 || usage > 6) return false;
    *name = n;
    *type = t;
    *value = v;
    *kind = usage == 6 ? 99 : usage;
    return true;
}
