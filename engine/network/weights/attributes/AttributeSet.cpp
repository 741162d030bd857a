/*
 * Joins providers into one numbering by laying their counts end to end. Indexed queries go through
 * Locate, which finds the provider and its local number. The counts are copies, so numbers move
 * only on Add or Refresh. Answers to selections are kept as one range (the memo) and as a bit set.
 * Whatever could make them stale calls Forget first.
 */
#include "engine/network/weights/attributes/AttributeSet.h"

#include <algorithm>

void CAttributeSet::Add(CAttributeProviderI* provider) {
    if (!provider) return;
    // The new provider has not been asked about the elements answered for so far.
    Forget();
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
        // With counts 3 and 2, local number 1 of the second provider becomes 3 + 1 = 4.
        if (e.provider->FindAttribute(name, &local)) {
            *n = before + local;
            return true;
        }
        before += e.count;
    }
    return false;
}

// With counts 3 and 2, n = 4 becomes 1 in the second provider, while n = 5 runs off the end and
// gives null. A provider with count 0 is passed over.
CAttributeProviderI* CAttributeSet::Locate(std::uint32_t& n) const {
    for (const Entry& e : m_providers) {
        if (n < e.count) return e.provider.Get();
        n -= e.count;
    }
    return nullptr;
}

bool CAttributeSet::GetAttributeKind(std::uint32_t n, std::uint32_t* kind) {
    // Locate rewrites n, so the call after it passes the provider's own number.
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

bool CAttributeSet::SelectRange(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) {
    // One unsigned comparison tests both ends: for a range from 100, e = 99 wraps to 4294967295
    // and fails. A count of 0 matches nothing.
    if (e - m_selectedFirst < m_selectedCount) {
        *first = m_selectedFirst;
        *count = m_selectedCount;
        return true;
    }
    if (IsKnown(e)) {
        // A word of elements all answered for becomes the memo.
        if (m_known[e >> 6] == ~std::uint64_t{0}) {
            // For e = 130 the memo becomes 128 to 191. A word only partly known leaves the memo
            // alone and reports just e.
            m_selectedFirst = e & ~63u;
            m_selectedCount = 64;
            *first = m_selectedFirst;
            *count = 64;
        } else {
            *first = e;
            *count = 1;
        }
        return true;
    }
    return SelectFromProviders(e, first, count);
}

bool CAttributeSet::SelectFromProviders(std::uint32_t e, std::uint32_t* first, std::uint32_t* count) {
    // A refusal part way then leaves the memo empty; the bits of earlier selections stay.
    m_selectedCount = 0;
    // The elements every provider answered for: the meet of their ranges,
    // each holding e.
    std::uint64_t low = 0, high = std::uint64_t{1} << 32;
    for (const Entry& p : m_providers) {
        std::uint32_t f = e, n = 1;
        if (!p.provider->SelectRange(e, &f, &n)) return false;
        if (e - f >= n) f = e, n = 1;  // a range without e: e alone
        low = std::max<std::uint64_t>(low, f);
        // Summed in 64 bits, because a range ending at the last element ends at 4294967296, which
        // 32 bits would wrap to 0.
        high = std::min<std::uint64_t>(high, std::uint64_t{f} + n);
    }
    m_selectedFirst = static_cast<std::uint32_t>(low);
    // The full width of 4294967296 would become 0 in the cast, hence the cap.
    m_selectedCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(high - low, 0xFFFFFFFFu));
    // The end limit keeps the bit set within 8 MiB; other ranges live in the memo alone.
    if (m_selectedCount <= kKnownRange && high <= kKnownEnd) {
        const std::size_t words = static_cast<std::size_t>((high + 63) / 64);
        if (m_known.size() < words) {
            m_known.resize(words, 0);
            // IsKnown checks this count before indexing, so it must follow the vector's size.
            m_knownWords = static_cast<std::uint32_t>(words);
        }
        // Whole words, then the bits of the words at the two ends.
        const std::uint64_t lowWord = low >> 6, highWord = (high - 1) >> 6;
        // For low = 60 and high = 130, bits 60 to 63 of word 0, the whole of word 1 and bits 0 and
        // 1 of word 2 are set.
        const std::uint64_t lowMask = ~std::uint64_t{0} << (low & 63);
        const std::uint64_t highMask = ~std::uint64_t{0} >> (63 - ((high - 1) & 63));
        if (lowWord == highWord) {
            m_known[lowWord] |= lowMask & highMask;
        } else {
            m_known[lowWord] |= lowMask;
            for (std::uint64_t w = lowWord + 1; w < highWord; ++w) m_known[w] = ~std::uint64_t{0};
            m_known[highWord] |= highMask;
        }
    }
    *first = m_selectedFirst;
    *count = m_selectedCount;
    return true;
}

void CAttributeSet::ReleaseElement() {
    Forget();
    for (const Entry& p : m_providers) p.provider->ReleaseElement();
}

bool CAttributeSet::Refresh(SAttributeRefresh& request) {
    if (!m_principal) return false;
    // Done before forwarding, so a failed refresh drops the kept answers too.
    Forget();
    const bool ok = m_principal->Refresh(request);
    // Read again even after a failure, which may have added some.
    for (Entry& e : m_providers) e.count = e.provider->GetAttributeCount();
    return ok;
}
