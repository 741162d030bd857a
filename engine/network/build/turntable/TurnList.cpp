/*
 * Picks the turns that go on to the turn table and brings them into an order that exposes
 * redundant ones. The filter copies handles from a source list, drops turns by their time-domain
 * state, sorts the rest and then removes contained turns. Turns are compared from their last
 * record backwards, so a short turn sorts directly ahead of the longer turns that end with it, and
 * the removal needs to look at neighbours only. Dropped turns are reported as limited detail
 * messages followed by a total.
 */
#include "engine/network/build/turntable/TurnList.h"

#include <algorithm>
#include <cstdarg>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/messages/BuildMessages.h"

namespace netbuild {

bool CTurnRecordList::GetRecord(std::uint32_t index, std::int32_t* out) const {
    if (index >= m_records.size()) return false;
    *out = m_records[index];
    return true;
}

bool CTurnRecordList::GetDirection(std::int32_t* out) const {
    if (m_direction != 0 && m_direction != 1) return false;
    *out = m_direction;
    return true;
}

void CTurnRecordList::AddRecord(std::int32_t record) {
    if (m_records.empty()) m_records.reserve(2);
    m_records.push_back(record);
}

// Walks both turns from the end. {7, 9} against {3, 7, 9} matches 9 and 7 and gives 0, as the
// shorter one is used up; {5, 9} against {7, 9} gives -1.
int CompareTurnSuffix(const CTurnRecordList& a, const CTurnRecordList& b) {
    const std::uint32_t m = a.GetCount(), n = b.GetCount();
    if (m == 0 || n == 0) return 0;
    const auto& ra = a.Records();
    const auto& rb = b.Records();
    for (std::uint32_t c = 0; c < std::min(m, n); ++c) {
        const auto x = static_cast<std::uint32_t>(ra[m - 1 - c]), y = static_cast<std::uint32_t>(rb[n - 1 - c]);
        if (x != y) return x < y ? -1 : 1;
        std::int32_t da = 0, db = 0;
        // The stored direction belongs to the first segment, so it counts only when both turns
        // reach their first record in the same step, that is, when they have equal length.
        if (m == c + 1 && n == c + 1 && a.GetDirection(&da) && b.GetDirection(&db) && da != db)
            return static_cast<std::uint32_t>(da) < static_cast<std::uint32_t>(db) ? -1 : 1;
    }
    return 0;
}

// Breaks the ties the suffix comparison leaves. The shorter turn must come first, because the
// removal keeps the earlier of two neighbours.
int CompareTurns(const CTurnRecordList& a, const CTurnRecordList& b) {
    if (const int c = CompareTurnSuffix(a, b)) return c;
    if (a.GetCount() != b.GetCount()) return a.GetCount() < b.GetCount() ? -1 : 1;
    std::int32_t d = 0;
    const bool da = a.GetDirection(&d), db = b.GetDirection(&d);
    if (da != db) return da ? -1 : 1;
    if (a.GetTurnId() != b.GetTurnId()) return a.GetTurnId() < b.GetTurnId() ? -1 : 1;
    return 0;
}

bool IsTwoSegmentTurn(const CTurnRecordList& turn) {
    return turn.GetCount() == 2 && turn.Records()[0] != turn.Records()[1];
}

bool CTurnList::GetAt(std::uint32_t index, CMyUnkPtr<CTurnRecordList>& out) const {
    if (index >= m_turns.size()) return false;
    out = m_turns[index];
    return true;
}

void CTurnList::Add(const CMyUnkPtr<CTurnRecordList>& turn) {
    if (m_turns.empty()) m_turns.reserve(100000);
    m_turns.push_back(turn);
}

void CTurnMessages::Post(std::int32_t code, const std::u16string& text) {
    if (m_sink && !m_sink->Warning(text.c_str(), code)) ThrowIMException(-16);
}

// The arguments must fit the placeholders of the code's text in number and type, which is why
// callers cast turn IDs. If formatting fails, the code is still sent with an empty text.
void CTurnMessages::Warn(std::int32_t code, ...) {
    if (!m_sink) return;
    va_list args;
    va_start(args, code);
    std::u16string text;
    if (!FormatBuildText(text, BuildCodeText(code).c_str(), args)) text.clear();
    va_end(args);
    Post(code, text);
}

bool CTurnMessages::Detail(std::uint32_t count) const {
    return m_sink && count < static_cast<std::uint32_t>(m_sink->GetMessageLimit());
}

void CTurnList::Filter(const CTurnList& source, CTurnEdgeTable* domains, const std::vector<std::uint64_t>& invalid,
                       bool dropSimple) {
    // The binary search below needs this order. The check precedes the clearing, so a rejected
    // call leaves the list unchanged.
    if (!std::is_sorted(invalid.begin(), invalid.end())) ThrowIMException(-16);
    m_turns.clear();
    m_turns.reserve(source.GetCount());
    std::uint32_t allInvalid = 0, differing = 0;
    for (std::uint32_t b = 0; b < source.GetCount(); ++b) {
        CMyUnkPtr<CTurnRecordList> turn;
        if (!source.GetAt(b, turn)) ThrowIMException(-16);
        const std::uint64_t id = turn->GetTurnId();
        int first = -1;
        const bool timed = domains && domains->Find(id, &first);
        // A turn listed as invalid stays if a time-domain record was found for it.
        if (domains && !timed && std::binary_search(invalid.begin(), invalid.end(), id)) {
            // The counter rises even when no detail is sent, so the total stays right. With a
            // limit of 10, details go out for the first 9 turns.
            if (m_messages.Detail(++allInvalid)) m_messages.Warn(2011, static_cast<unsigned long long>(id));
            continue;
        }
        if (dropSimple && IsTwoSegmentTurn(*turn) && !timed) continue;
        if (timed) {
            std::uint32_t head[6], next[6];
            if (!domains->GetAt(first, head)) ThrowIMException(-16);
            bool same = true;
            // The rows of one turn follow each other, with the ID in words 0 and 1. The scan stops
            // at another ID, at the table's end or at the first row whose word 4 differs.
            for (int k = first + 1; same && domains->GetAt(k, next) && MakeId(next[0], next[1]) == id; ++k)
                same = next[4] == head[4];
            if (!same) {
                if (m_messages.Detail(++differing)) m_messages.Warn(2012, static_cast<unsigned long long>(id));
                continue;
            }
        }
        m_turns.push_back(turn);
    }
    if (allInvalid > 0) m_messages.Warn(2013, allInvalid);
    if (differing > 0) m_messages.Warn(2014, differing);
    std::sort(m_turns.begin(), m_turns.end(),
              [](const CMyUnkPtr<CTurnRecordList>& a, const CMyUnkPtr<CTurnRecordList>& b) {
                  return CompareTurns(*a, *b) < 0;
              });
    RemoveContained();
}

// Needs the list sorted by CompareTurns. It goes from the back and removes a turn when its
// predecessor is a suffix of it; of turns alike in records and direction, the smallest ID stays.
void CTurnList::RemoveContained() {
    std::uint32_t removed = 0;
    std::size_t i = m_turns.empty() ? 0 : m_turns.size() - 1;
    while (i > 0) {
        const CTurnRecordList& s = *m_turns[i - 1];
        const CTurnRecordList& r = *m_turns[i];
        if (CompareTurnSuffix(s, r) != 0) {
            --i;
            continue;
        }
        // Reported before the erase, which may release the object the reference points to.
        if (m_messages.Detail(++removed))
            m_messages.Warn(2015, static_cast<unsigned long long>(s.GetTurnId()), static_cast<unsigned long long>(r.GetTurnId()),
                 static_cast<unsigned long long>(r.GetTurnId()));
        m_turns.erase(m_turns.begin() + static_cast<std::ptrdiff_t>(i));
        // After an erase the next turn has moved to position i and must be compared with the same
        // predecessor. With {9}, {4, 9}, {5, 9}, removing {4, 9} brings {5, 9} next to {9}, and it
        // goes too. Only at the end of the list does i step back.
        if (i == m_turns.size()) --i;
    }
    if (removed > 0) m_messages.Warn(2016, removed);
}

}  // namespace netbuild
