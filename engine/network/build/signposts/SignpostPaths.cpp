/*
 * Turns signpost attribute rows and path index rows into signposts with street paths, and into
 * path edges on every level. CSignpostAttributeTable holds the signposts in ascending id, so Group
 * must run before CSignpostPathIndex::Load, which looks ids up in it. After Load, MatchStreets
 * fills in the street of each row, ValidatePaths turns the usable paths into m_edges and empties
 * m_rows, and MarkSignpostEdges carries the level 0 edges back to the signposts. A path that fails
 * its checks is dropped alone, while a -16 or the integer 0 ends the whole sequence.
 */
#include "engine/network/build/signposts/SignpostPaths.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string Trimmed(const std::u16string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && IsSpace(text[a])) ++a;
    while (b > a && IsSpace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

int CompareNoCase(const std::u16string& a, const std::u16string& b) {
    return WideStrCompareNoCase(a.c_str(), b.c_str());
}

// A count still below the detail-message limit.
bool UnderLimit(int count) { return count < CBuildLog::GetMessageLimit(); }

}  // namespace

// Reading stops at the first character that is no digit: " -12a" gives -12 and a lone "-" gives 0.
// Nothing is thrown, unlike in SignpostTextToId.
std::int32_t SignpostTextToInt(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i] - u'0');
        // Held at 2^31 after each digit so that a long run of digits cannot overflow v. Negated,
        // that is exactly -2147483648; the positive side is cut to 2147483647 by the clamp below.
        if (v > 0x80000000ll) v = 0x80000000ll;
    }
    if (negative) v = -v;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

std::uint64_t SignpostTextToId(const std::u16string& text) {
    const std::u16string t = Trimmed(text);
    // The largest 64-bit value has 20 digits. Leading zeros count too, so 21 characters are
    // refused even where the number would fit.
    if (t.empty() || t.size() > 20) AfxThrowNotSupportedException();
    std::uint64_t v = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') AfxThrowNotSupportedException();
        const std::uint64_t d = static_cast<std::uint64_t>(c - u'0');
        // Tests before multiplying, since unsigned overflow would wrap silently. For
        // 18446744073709551616 the last step has v = 1844674407370955161 and d = 6; the bound is
        // 1844674407370955160, so it throws, while a final 5 still passes.
        if (v > (UINT64_MAX - d) / 10) AfxThrowNotSupportedException();
        v = v * 10 + d;
    }
    return v;
}

// ---- signposts -------------------------------------------------------------

void CSignpostAttributeTable::Group(std::vector<SSignpostElement>& elements) {
    // Because of the unsigned comparison a sequence of -1 counts as 4294967295 and sorts last.
    // Elements with equal id and sequence keep their table order.
    std::stable_sort(elements.begin(), elements.end(), [](const SSignpostElement& a, const SSignpostElement& b) {
        if (a.id != b.id) return a.id < b.id;
        return static_cast<std::uint32_t>(a.sequence) < static_cast<std::uint32_t>(b.sequence);
    });
    m_signposts.clear();
    for (const SSignpostElement& e : elements) {
        // The rows are sorted, so a change of id starts a new signpost. The empty test must come
        // first because back() needs an element.
        if (m_signposts.empty() || m_signposts.back().id != e.id) {
            m_signposts.emplace_back();
            m_signposts.back().id = e.id;
        }
        m_signposts.back().elements.push_back({e.type, e.record});
    }
    std::vector<SSignpostElement>().swap(elements);
}

std::int64_t CSignpostAttributeTable::FindFirst(std::uint64_t id) const {
    // The binary search depends on ascending ids: Group creates that order and DropShortPaths
    // keeps it by erasing without reordering.
    const auto it = std::lower_bound(m_signposts.begin(), m_signposts.end(), id,
                                     [](const SSignpost& s, std::uint64_t v) { return s.id < v; });
    return it != m_signposts.end() && it->id == id ? it - m_signposts.begin() : -1;
}

void CSignpostAttributeTable::AddPathEdge(std::uint64_t id, std::int32_t street) {
    const std::int64_t i = FindFirst(id);
    if (i < 0) ThrowIMException(-16);
    m_signposts[static_cast<std::size_t>(i)].streets.push_back(street);
}

void CSignpostAttributeTable::DropShortPaths() {
    std::erase_if(m_signposts, [](const SSignpost& s) { return s.streets.size() <= 1; });
    // An int is not caught by a CException* handler, so BuildSignposts can tell "nothing left"
    // from a failure.
    if (m_signposts.empty()) throw 0;
}

void CSignpostAttributeTable::GetMaxElementCounts(int* branches, int* towards) const {
    *branches = *towards = 0;
    // The two maxima are independent and may come from different signposts: one with 3 branches
    // and 0 towards and one with 1 and 2 give 3 and 2.
    for (const SSignpost& s : m_signposts) {
        int b = 0, t = 0;
        for (const SSignpostElementRef& e : s.elements) {
            b += e.type == 1;
            t += e.type == 2;
        }
        *branches = std::max(*branches, b);
        *towards = std::max(*towards, t);
    }
}

// ---- path index ------------------------------------------------------------

void CSignpostPathIndex::Load(std::vector<SSignpostPathRow> rows, const CSignpostAttributeTable& signposts) {
    m_rows.clear();
    int missing = 0;
    for (SSignpostPathRow& r : rows) {
        if (signposts.FindFirst(r.id) < 0) {
            if (UnderLimit(++missing))
                CBuildLog::Warning(BuildCodeText(2025).c_str(), 2025, static_cast<unsigned long long>(r.id));
            continue;
        }
        // -1 marks a row without a street; MatchStreets overwrites it and ValidatePath tests for
        // it.
        r.street = -1;
        m_rows.push_back(std::move(r));
    }
    if (m_rows.empty()) {
        CBuildLog::Message(BuildCodeText(2030).c_str(), 2030);
        ThrowIMException(-16);
    }
    if (missing > 0)
        CBuildLog::Warning(BuildCodeText(2031).c_str(), 2031, missing, missing + static_cast<int>(m_rows.size()));
}

void CSignpostPathIndex::MatchStreets(const std::vector<std::u16string>& streetSegments) {
    // The order must come from the same comparison as the search below, or lower_bound would miss
    // rows. ValidatePaths sorts again by id.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const SSignpostPathRow& a, const SSignpostPathRow& b) {
        return CompareNoCase(a.segment, b.segment) < 0;
    });
    for (std::size_t r = 0; r < streetSegments.size(); ++r) {
        const std::u16string key = Trimmed(streetSegments[r]);
        auto it = std::lower_bound(m_rows.begin(), m_rows.end(), key, [](const SSignpostPathRow& row, const std::u16string& k) {
            return CompareNoCase(row.segment, k) < 0;
        });
        // One segment may belong to several signposts, so the whole run of equal rows gets the
        // record. r is the street's record number.
        for (; it != m_rows.end() && CompareNoCase(it->segment, key) == 0; ++it) it->street = static_cast<std::int32_t>(r);
    }
}

void CSignpostPathIndex::ValidatePaths(ISignpostLevels& levels) {
    // One kept row with sequence 0 switches every signpost to mode 0, not just its own.
    const bool allNumbered =
        std::all_of(m_rows.begin(), m_rows.end(), [](const SSignpostPathRow& r) { return r.sequence != 0; });
    const int mode = allNumbered ? 1 : 0;
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const SSignpostPathRow& a, const SSignpostPathRow& b) {
        if (a.id != b.id) return a.id < b.id;
        return a.sequence < b.sequence;
    });
    int missing = 0, broken = 0;
    for (std::size_t s = 0; s < m_rows.size();) {
        std::size_t e = s;
        while (e + 1 < m_rows.size() && m_rows[e + 1].id == m_rows[s].id) ++e;
        ValidatePath(s, e, mode, levels, missing, broken);
        s = e + 1;
    }
    const int rows = static_cast<int>(m_rows.size());
    if (missing > 0) CBuildLog::Warning(BuildCodeText(2032).c_str(), 2032, missing, rows);
    if (broken > 0) CBuildLog::Warning(BuildCodeText(2033).c_str(), 2033, broken, rows);
    std::vector<SSignpostPathRow>().swap(m_rows);
}

void CSignpostPathIndex::ValidatePath(std::size_t s, std::size_t e, int mode, ISignpostLevels& levels, int& missing,
                                      int& broken) {
    // One unmatched row drops the whole path. Past this loop each street is at least 0, which the
    // casts to unsigned below rely on.
    for (std::size_t i = s; i <= e; ++i) {
        if (m_rows[i].street >= 0) continue;
        if (UnderLimit(++missing))
            CBuildLog::Warning(BuildCodeText(2026).c_str(), 2026, m_rows[i].segment.c_str(),
                               static_cast<unsigned long long>(m_rows[s].id));
        return;
    }
    auto edgeOf = [&](std::size_t i, float from, float to) {
        SSignpostPathEdge edge;
        edge.id = m_rows[i].id;
        edge.sequence = m_rows[i].sequence;
        edge.edge = static_cast<std::uint32_t>(m_rows[i].street);
        edge.level = 0;
        edge.from = from;
        edge.to = to;
        return edge;
    };
    if (mode == 0) {
        // A start and an end segment; no connectivity check.
        std::size_t start = s, end = e;
        // Defaults to the first and last row when a number is absent. Sequence 0 sorts before 1,
        // so for rows 0 and 1 the start is the second row and the end the first.
        for (std::size_t i = s; i <= e; ++i) {
            if (m_rows[i].sequence == 1) start = i;
            if (m_rows[i].sequence == 0) end = i;
        }
        // The lifting mode is the reverse of the path mode: these unchecked segments have no
        // travel direction, so their positions are kept (1), while checked paths follow the edge
        // direction (0).
        AppendWithUpperLevels(edgeOf(start, 0.0f, 1.0f), 1, levels);
        AppendWithUpperLevels(edgeOf(end, 0.0f, 1.0f), 1, levels);
        return;
    }
    if (s == e) {
        ++broken;
        return;
    }
    auto touches = [](std::uint32_t j, const STopologyEdge& e) { return j == e.from || j == e.to; };
    std::vector<bool> forward(e - s + 1);
    std::size_t offending = SIZE_MAX;
    STopologyEdge a, b;
    // Each edge but the last gets its direction from its successor. For 5-7, 9-7, 9-12 the first
    // leaves by its second end 7 (forward), the next by its first end 9 (backward).
    for (std::size_t i = s; i < e && offending == SIZE_MAX; ++i) {
        if (!levels.GetStreetJunctions(static_cast<std::uint32_t>(m_rows[i].street), a) ||
            !levels.GetStreetJunctions(static_cast<std::uint32_t>(m_rows[i + 1].street), b))
            ThrowIMException(-16);
        if (touches(a.to, b))
            forward[i - s] = true;
        else if (touches(a.from, b))
            forward[i - s] = false;
        else
            offending = i;
    }
    if (offending == SIZE_MAX) {
        // The last edge has no successor, so its direction comes from the edge before: in the
        // example 9-12 is entered at its first end 9 and runs forward.
        if (!levels.GetStreetJunctions(static_cast<std::uint32_t>(m_rows[e].street), b) ||
            !levels.GetStreetJunctions(static_cast<std::uint32_t>(m_rows[e - 1].street), a))
            ThrowIMException(-16);
        if (touches(b.from, a))
            forward[e - s] = true;
        else if (touches(b.to, a))
            forward[e - s] = false;
        else
            offending = e;
    }
    if (offending != SIZE_MAX) {
        if (UnderLimit(++broken))
            CBuildLog::Warning(BuildCodeText(2027).c_str(), 2027, m_rows[offending].segment.c_str(),
                               static_cast<unsigned long long>(m_rows[s].id));
        return;
    }
    // Edges are appended only after the whole path has passed, so a dropped path leaves no part in
    // m_edges.
    for (std::size_t i = s; i <= e; ++i) {
        const bool f = forward[i - s];
        AppendWithUpperLevels(edgeOf(i, f ? 0.0f : 1.0f, f ? 1.0f : 0.0f), 0, levels);
    }
}

void CSignpostPathIndex::AppendWithUpperLevels(SSignpostPathEdge edge, int mode, ISignpostLevels& levels) {
    // MapToUpperLevel changes the local copy in place, so each push stores the edge one level
    // higher until the lifting returns false.
    m_edges.push_back(edge);
    while (levels.MapToUpperLevel(edge, mode)) m_edges.push_back(edge);
}

void CSignpostPathIndex::MarkSignpostEdges(CSignpostAttributeTable& signposts) const {
    if (m_edges.empty()) throw 0;
    // Edges of upper levels are no street records and stay out of the path. Load kept only rows
    // with a known signpost, so AddPathEdge finds each id.
    for (const SSignpostPathEdge& e : m_edges)
        if (e.level == 0) signposts.AddPathEdge(e.id, static_cast<std::int32_t>(e.edge));
    signposts.DropShortPaths();
}

}  // namespace netbuild
