// Engine message codes and the objects that put them between the engine and
// the host: the fixed code -> host message identifier table
// (CMessageCodeMap), a counted wrapper of the host's message map
// (CMessageMap), a text lookup by engine code (CGetCodeRtImpl) and a
// messenger that translates codes before posting (CIBMessanger).
#pragma once

#include <cstdint>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/dda/DDA.h"

namespace ext {

class CMessageCodeMapI {
public:
    virtual ~CMessageCodeMapI() = default;
    // Host message identifier of an engine code; 0 when the code has none.
    virtual std::uint32_t MapCode(std::uint32_t code) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CMessageCodeMap final : public CMessageCodeMapI {
public:
    std::uint32_t MapCode(std::uint32_t code) override;
    CMyUnknownI* GetCountedMember() override { return &m_unk; }
    static int TableSize();

private:
    CMyUnkMember<CMessageCodeMap> m_unk{this, FALSE};
};

// Holds the host's map (one reference) for as long as it lives.
class CMessageMap final : public dda::IDDAMessageMap {
public:
    explicit CMessageMap(dda::IDDAMessageMap* map);
    ~CMessageMap() override;
    void AddRef() override { m_unk.AddRef(); }
    void Release() override { m_unk.Release(); }
    const WCHAR* GetMessage(int id) override { return m_map ? m_map->GetMessage(id) : nullptr; }
    CMyUnknownI* GetCountedMember() { return &m_unk; }

private:
    dda::IDDAMessageMap* m_map;
    CMyUnkMember<CMessageMap> m_unk{this, FALSE};
};

class CGetCodeI {
public:
    virtual ~CGetCodeI() = default;
    // The host's text of an engine code, cut to maximum characters; false
    // and an empty buffer when the code or its identifier has no text.
    virtual bool GetText(std::uint32_t code, int maximum, WCHAR* buffer) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class CGetCodeRtImpl final : public CGetCodeI {
public:
    // A null map yields no texts.
    explicit CGetCodeRtImpl(dda::IDDAMessageMap* map);
    bool GetText(std::uint32_t code, int maximum, WCHAR* buffer) override;
    CMyUnknownI* GetCountedMember() override { return &m_unk; }

private:
    CMyUnkPtr<CMessageMap> m_map;
    CMyUnkPtr<CMessageCodeMap> m_codes;
    CMyUnkMember<CGetCodeRtImpl> m_unk{this, FALSE};
};

// Posts through the tracker's messenger with engine codes translated.
class CIBMessanger final : public dda::IDDAMessanger {
public:
    CIBMessanger(dda::IDDAMessanger* messenger, const CMyUnkPtr<CMessageCodeMap>& codes);
    ~CIBMessanger() override;
    void AddRef() override { m_unk.AddRef(); }
    void Release() override { m_unk.Release(); }
    const WCHAR* GetMessage(int code) override;
    void Post(int level, int code) override;
    void PostText(int level, int code, const WCHAR* text) override;
    void Post1(int level, int code, const WCHAR* a1) override;
    void Post2(int level, int code, const WCHAR* a1, const WCHAR* a2) override;
    void Post3(int level, int code, const WCHAR* a1, const WCHAR* a2, const WCHAR* a3) override;
    CMyUnknownI* GetCountedMember() { return &m_unk; }

private:
    int Id(int code) { return static_cast<int>(m_codes->MapCode(static_cast<std::uint32_t>(code))); }
    dda::IDDAMessanger* m_messenger;
    CMyUnkPtr<CMessageCodeMap> m_codes;
    CMyUnkMember<CIBMessanger> m_unk{this, FALSE};
};

// A messenger over the tracker (cast to IDDAMessanger); false when the
// tracker is not one or creation fails.
bool CreateIBMessanger(dda::IDDATrackCancel* tracker, CMyUnkPtr<CIBMessanger>& out);

}  // namespace ext
