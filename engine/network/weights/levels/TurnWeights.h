// The per-level settings objects: the extra cost of each kind of turn, the
// level's four option flags and the parameter items of a descriptor level.
#pragma once

#include <cstdint>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"

// Turn kinds: 0 straight on, 1 left, 2 right, 3 U-turn, 4 a fifth kind
// that nothing sets.
class CTurnWeights {
public:
    static constexpr int kKinds = 5;

    CTurnWeights();
    // The weight of kinds 0 to 4; 0 for any other kind.
    float GetWeight(int kind) const { return kind >= 0 && kind < kKinds ? m_weights[kind] : 0.0f; }
    // Section "TurnWeights" of a settings file: "LeftTurn", "RightTurn" and
    // "UTurn" replace the weights of kinds 1 to 3 when present; a value
    // that does not read as a number gives 0. Nothing is reported.
    void ReadSettings(const WCHAR* path);

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTurnWeights> m_member{this, FALSE};
    float m_weights[kKinds] = {};
};

class CCountedFlags {
public:
    CCountedFlags(bool exits, bool allTurns, bool turnAngleTime, bool turnGroupTime)
        : m_flags{exits, allTurns, turnAngleTime, turnGroupTime} {}
    bool ExitsEnabled() const { return m_flags[0]; }
    bool AllTurnsEnabled() const { return m_flags[1]; }
    bool TurnAngleTimeEnabled() const { return m_flags[2]; }
    bool TurnGroupTimeEnabled() const { return m_flags[3]; }

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CCountedFlags> m_member{this, FALSE};
    bool m_flags[4];
};

// The parameter items of one level of a network descriptor.
class CLevelParameterList {
public:
    CLevelParameterList(const CMyUnkPtr<netcfg::CNetworkDescriptor>& descriptor, int level)
        : m_descriptor(descriptor), m_level(level) {}
    int GetCount() const { return m_descriptor ? m_descriptor->GetLevelItemCount(m_level) : 0; }
    // Item i: name, type (0 to 3), value text and kind (the usage code 0 to
    // 5, or 99 for none); false outside the list or for an unknown code.
    bool GetItem(int i, LPCWSTR* name, LONG* type, LPCWSTR* value, LONG* kind) const;

    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CLevelParameterList> m_member{this, FALSE};
    CMyUnkPtr<netcfg::CNetworkDescriptor> m_descriptor;
    int m_level;
};
