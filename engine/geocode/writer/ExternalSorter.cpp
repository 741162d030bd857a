#include "engine/geocode/writer/ExternalSorter.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

namespace geocode {

namespace {

struct SRunEntry {
    const char16_t* text;  // in the arena
    std::uint32_t value;
};

// Texts of one run in blocks that never move, so a run's memory grows with
// its records and no reallocation doubles it.
class CTextArena {
public:
    const char16_t* Add(const char16_t* text, std::size_t n) {
        if (m_blocks.empty() || m_used + n + 1 > m_size) {
            m_size = std::max(kBlockUnits, n + 1);
            m_blocks.emplace_back(new char16_t[m_size]);
            m_used = 0;
        }
        char16_t* p = m_blocks.back().get() + m_used;
        std::copy(text, text + n, p);
        p[n] = 0;
        m_used += n + 1;
        return p;
    }
    void Clear() {
        m_blocks.clear();
        m_used = m_size = 0;
    }

private:
    static constexpr std::size_t kBlockUnits = std::size_t(1) << 19;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    std::size_t m_used = 0, m_size = 0;
};

std::size_t UnitCount(const CWideString& text) {
    const char16_t* p = text.GetString();
    std::size_t n = 0;
    while (p[n]) ++n;
    return n;
}

}  // namespace

std::uint64_t CExternalSorter::RecordBytes(std::size_t units) {
    return 2 * (static_cast<std::uint64_t>(units) + 1) + sizeof(SRunEntry) + sizeof(std::uint32_t);
}

void CExternalSorter::CheckCancel() {
    if (m_proceed && !m_proceed()) throw CLookupCancelled();
}

CExternalSorter::Store CExternalSorter::NewStore() {
    ++m_storesCreated;
    return CreateTempStream(kRunStoreBuffer);
}

std::uint32_t CExternalSorter::Sort(Source& source, std::uint32_t budget, CTextValueCodec& codec,
                                    const CMyUnkPtr<CByteStreamI>& finalSink, std::function<bool()> proceed) {
    m_budget = budget;
    m_codec = &codec;
    m_sink = finalSink;
    m_proceed = std::move(proceed);
    m_lists.assign(4, {});
    m_live = 0;
    m_count = 0;
    m_runsFormed = 0;
    m_storesCreated = 0;
    try {
        FormRuns(source);
        MergeRuns();
    } catch (...) {
        Reset();
        throw;
    }
    Reset();
    return m_count;
}

void CExternalSorter::Reset() {
    m_lists.clear();
    m_live = 0;
    m_sink.Reset();
    m_proceed = {};
}

void CExternalSorter::FormRuns(Source& source) {
    if (!source.Begin()) throw std::runtime_error("the key records could not be read from the start");
    std::size_t f = 0;
    CTextArena arena;
    std::deque<SRunEntry> entries;
    std::vector<std::uint32_t> order;
    CKeyRecord record;
    while (!source.AtEnd()) {
        arena.Clear();
        entries.clear();
        order.clear();
        order.shrink_to_fit();
        std::uint64_t size = 0;
        while (!source.AtEnd() && size < m_budget) {
            CheckCancel();
            if (!source.Next(record)) {
                if (source.AtEnd()) break;
                throw std::runtime_error("a key record could not be read");
            }
            const char16_t* text = record.text.GetString();
            const std::size_t n = UnitCount(record.text);
            entries.push_back({arena.Add(text, n), record.value});
            size += RecordBytes(n);
            ++m_count;
        }
        order.resize(entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return Compare(entries[a].text, entries[b].text) < 0; });
        const bool onlyRun = m_runsFormed == 0 && source.AtEnd();
        Store out = onlyRun ? m_sink : NewStore();
        for (std::uint32_t i : order) {
            record.text = entries[i].text;
            record.value = entries[i].value;
            m_codec->Write(record, out);
        }
        if (onlyRun) return;
        ++m_runsFormed;
        m_lists[f].push_back(out);
        ++m_live;
        f ^= 1;
    }
}

void CExternalSorter::MergeRuns() {
    std::size_t i = 0, o = 2;
    while (m_live >= 2) {
        std::size_t f = 0;
        while (!m_lists[i].empty() && !m_lists[i + 1].empty()) {
            CheckCancel();
            Store out = m_live == 2 ? m_sink : NewStore();
            Store a = m_lists[i].front(), b = m_lists[i + 1].front();
            m_lists[i].erase(m_lists[i].begin());
            m_lists[i + 1].erase(m_lists[i + 1].begin());
            m_live -= 2;
            MergeTwoRuns(a, b, out);
            if (out.Get() != m_sink.Get()) {
                m_lists[o + f].push_back(out);
                ++m_live;
            }
            f ^= 1;
        }
        for (std::size_t l : {i, i + 1}) {
            if (!m_lists[l].empty()) {
                m_lists[o + f].push_back(m_lists[l].front());
                m_lists[l].erase(m_lists[l].begin());
            }
        }
        i = i == 2 ? 0 : 2;
        o = 2 - i;
    }
}

void CExternalSorter::MergeTwoRuns(const Store& a, const Store& b, const Store& out) {
    const std::uint64_t endA = a->Seek(0, CByteStreamI::kEnd), endB = b->Seek(0, CByteStreamI::kEnd);
    a->Seek(0, CByteStreamI::kBegin);
    b->Seek(0, CByteStreamI::kBegin);
    std::uint64_t posA = 0, posB = 0;
    CKeyRecord ra, rb;
    bool pendingA = false, pendingB = false;  // read and not yet written
    auto read = [&](const Store& s, CKeyRecord& r, std::uint64_t& pos) {
        m_codec->Read(r, s);
        pos = s->Seek(0, CByteStreamI::kCurrent);
    };
    while (posA < endA && posB < endB) {
        CheckCancel();
        if (!pendingA) read(a, ra, posA), pendingA = true;
        if (!pendingB) read(b, rb, posB), pendingB = true;
        if (Compare(ra.text.GetString(), rb.text.GetString()) < 0) {
            m_codec->Write(ra, out);
            pendingA = false;
        } else {
            m_codec->Write(rb, out);
            pendingB = false;
        }
    }
    // One run is used up; its pending record goes before the first record
    // of the other that it compares less than, or after the last.
    const bool aDone = posA >= endA;
    const Store& rest = aDone ? b : a;
    std::uint64_t& restPos = aDone ? posB : posA;
    const std::uint64_t restEnd = aDone ? endB : endA;
    CKeyRecord& held = aDone ? ra : rb;
    bool holding = aDone ? pendingA : pendingB;
    CKeyRecord& next = aDone ? rb : ra;
    bool nextPending = aDone ? pendingB : pendingA;
    for (;;) {
        if (!nextPending) {
            if (restPos >= restEnd) break;
            read(rest, next, restPos);
        }
        nextPending = false;
        if (holding) {
            CheckCancel();
            if (Compare(held.text.GetString(), next.text.GetString()) < 0) {
                m_codec->Write(held, out);
                holding = false;
            }
        }
        m_codec->Write(next, out);
    }
    if (holding) m_codec->Write(held, out);
}

}  // namespace geocode
