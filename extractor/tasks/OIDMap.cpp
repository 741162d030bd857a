/*
 * Keeps ids as runs, so a stretch of consecutive source ids costs one entry however long it is.
 * AddOIDs lengthens the last run or opens a new one; both lookup directions pass through SortOnce
 * and then search the list keyed by their input.
 */
#include "extractor/tasks/OIDMap.h"

#include <algorithm>

namespace dda {

int DDARangeOIDMap::AddOID(int s) { return AddOIDs(s, 1); }

std::size_t CountRuns(const std::vector<int>& ids) {
    std::size_t runs = 0;
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (k == 0 || static_cast<long long>(ids[k - 1]) + 1 != ids[k]) ++runs;
    return runs;
}

int DDARangeOIDMap::AddOIDs(int s, int count) {
    if (m_sorted) throw static_cast<const WCHAR*>(u"Map sorted");
    if (count <= 0) return m_count;
    // The end of the last run is computed in 64 bits, so a run reaching the largest int cannot
    // overflow. Adding 5, 6, 7, 20 leaves the runs {0,5,3} and {3,20,1}.
    if (!m_byOutput.empty() && static_cast<long long>(m_byOutput.back().second) + m_byOutput.back().length == s)
        m_byOutput.back().length += count;
    else
        m_byOutput.push_back({m_count, s, count});
    return m_count += count;
}

void DDARangeOIDMap::SortOnce() {
    if (m_sorted) return;
    // The runs in output order are sorted as they come; the same runs keyed
    // by source are made only now, so the filling holds one copy.
    auto byFirst = [](const Run& a, const Run& b) { return a.first < b.first; };
    m_bySource.reserve(m_byOutput.size());
    for (const Run& r : m_byOutput) m_bySource.push_back({r.second, r.first, r.length});
    std::sort(m_bySource.begin(), m_bySource.end(), byFirst);
    m_sorted = true;
}

int DDARangeOIDMap::Lookup(const std::vector<Run>& runs, int key) {
    if (runs.empty()) return -1;
    // Unless a run starts exactly at key, only the run before the found one can hold it. With
    // {0,5,3} and {3,20,1}, key 2 steps back to the first run and gives 5 + 2 = 7.
    auto it = std::lower_bound(runs.begin(), runs.end(), key, [](const Run& r, int k) { return r.first < k; });
    if (it != runs.end() && it->first == key) return it->second;
    if (it == runs.begin()) return -1;
    --it;
    long long offset = static_cast<long long>(key) - it->first;
    return offset < it->length ? static_cast<int>(it->second + offset) : -1;
}

int DDARangeOIDMap::GetSourceOID(int position) {
    SortOnce();
    return Lookup(m_byOutput, position);
}

int DDARangeOIDMap::GetIndex(int sourceOID) {
    SortOnce();
    return Lookup(m_bySource, sourceOID);
}

}  // namespace dda
