#include "engine/network/weights/attributes/AttributeSet.h"

void CAttributeSet::Add(CAttributeProviderI* provider) {
    if (!provider) return;
    m_providers.push_back({CVirtualRef<CAttributeProviderI>(provider), provider->GetAttributeCount()});
}

void CAttributeSet::SetPrincipal(CAttributeSetI* provider) { m_principal = CVirtualRef<CAttributeSetI>(provider); }

std::uint32_t CAttributeSet::GetAttributeCount() {
    std::uint32_t n = 0;
    for (const Entry& e : m_providers) n += e.count;
    return n;
}

bool CAttributeSet::FindAttribute(const char16_t* name, std::uint32_t* n) {
    std::uint32_t before = 0;
    for (const Entry& e : m_providers) {
        std::uint32_t local = 0;
        if (e.provider->FindAttribute(name, &local)) {
            *n = before + local;
            return true;
        }
        before += e.count;
    }
    return false;
}

CAttributeProviderI* CAttributeSet::Locate(std::uint32_t& n) const {
    for (const Entry& e : m_providers) {
        if (n < e.count) return e.provider.Get();
        n -= e.count;
    }
    return nullptr;
}

bool CAttributeSet::GetAttributeKind(std::uint32_t n, std::uint32_t* kind) {
    CAttributeProviderI* p = Locate(n);
    return p && p->GetAttributeKind(n, kind);
}

bool CAttributeSet::GetAttributeName(std::uint32_t n, std::u16string* name) {
    CAttributeProviderI* p = Locate(n);
    return p && p->GetAttributeName(n, name);
}

bool CAttributeSet::GetAttributeUsage(std::uint32_t n, std::uint32_t* usage) {
    CAttributeProviderI* p = Locate(n);
    return p && p->GetAttributeUsage(n, usage);
}

bool CAttributeSet::GetAttributeScale(std::uint32_t n, float* scale) {
    CAttributeProviderI* p = Locate(n);
    return p && p->GetAttributeScale(n, scale);
}

bool CAttributeSet::CreateAccessor(std::uint32_t n, CMyUnkPtr<CValueAccessorI>& out) {
    CAttributeProviderI* p = Locate(n);
    return p && p->CreateAccessor(n, out);
}

bool CAttributeSet::CreateTurnAccessor(std::uint32_t n, CMyUnkPtr<CTurnValueAccessorI>& out) {
    CAttributeProviderI* p = Locate(n);
    return p && p->CreateTurnAccessor(n, out);
}

bool CAttributeSet::SelectElement(std::uint32_t e) {
    for (const Entry& p : m_providers)
        if (!p.provider->SelectElement(e)) return false;
    return true;
}

void CAttributeSet::ReleaseElement() {
    for (const Entry& p : m_providers) p.provider->ReleaseElement();
}

bool CAttributeSet::Refresh(SAttributeRefresh& request) {
    if (!m_principal) return false;
    const bool ok = m_principal->Refresh(request);
    // Read again even after a failure, which may have added some.
    for (Entry& e : m_providers) e.count = e.provider->GetAttributeCount();
    return ok;
}
