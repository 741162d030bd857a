// Synthetic signposts for the build's tests (no real signpost data is at
// hand): the attribute table (SIGN_ID, SEQ_NUM, ELEM_TYPE, TEXT, LNG, DIR,
// TOW_TYP) and the path table (SIGN_ID, SEQ, SEG_ID), and walks along
// streets that a signpost's path may follow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/network/build/SmallTable.h"
#include "tests/support/TempDir.h"

namespace signtest {

struct SSignpostTables {
    buildtest::SColumn id{"SIGN_ID", true, {}}, seq{"SEQ_NUM", false, {}}, type{"ELEM_TYPE", false, {}},
        text{"TEXT", true, {}}, lng{"LNG", true, {}}, dir{"DIR", true, {}}, towardType{"TOW_TYP", false, {}};
    buildtest::SColumn pathId{"SIGN_ID", true, {}}, pathSeq{"SEQ", false, {}}, segment{"SEG_ID", true, {}};

    // An element of a signpost: type 0 exit, 1 branch, 2 toward (its
    // toward type 4); language "GER".
    void Element(const char* sign, int s, int t, const std::string& value, const char* direction) {
        id.values.push_back(sign);
        seq.values.push_back(std::to_string(s));
        type.values.push_back(std::to_string(t));
        text.values.push_back(value);
        lng.values.push_back("GER");
        dir.values.push_back(direction);
        towardType.values.push_back(t == 2 ? "4" : "0");
    }
    void Path(const char* sign, int s, const std::string& street) {
        pathId.values.push_back(sign);
        pathSeq.values.push_back(std::to_string(s));
        segment.values.push_back(street);
    }
    // "<attributes>.kvo" (4 rows a block) and "<paths>.kvo" (3 a block).
    void Write(testsupport::TempDir& folder, const std::string& attributes, const std::string& paths) const {
        buildtest::WriteTable(folder, attributes, {id, seq, type, text, lng, dir, towardType}, 4);
        buildtest::WriteTable(folder, paths, {pathId, pathSeq, segment}, 3);
    }
};

// A walk of n streets from street `first`, each next street leaving the
// junction the walk has reached and touching neither the walk's earlier
// junction nor itself; forward when a street is walked from its first end.
// `from(e)` and `to(e)` are a street's end junctions, `usable(e)` whether
// the walk may take it. Empty when none is found.
struct Walk {
    std::vector<std::uint32_t> streets;
    std::vector<bool> forward;
};
template <class From, class To, class Usable>
Walk MakeWalk(std::uint32_t count, std::uint32_t first, std::size_t n, From from, To to, Usable usable) {
    Walk w;
    if (from(first) == to(first) || !usable(first)) return {};
    w.streets = {first};
    w.forward = {true};
    auto behind = from(first), at = to(first);
    while (w.streets.size() < n) {
        bool found = false;
        for (std::uint32_t e = 0; e < count && !found; ++e) {
            if (from(e) == to(e) || !usable(e)) continue;
            if (std::find(w.streets.begin(), w.streets.end(), e) != w.streets.end()) continue;
            if ((from(e) != at && to(e) != at) || from(e) == behind || to(e) == behind) continue;
            w.streets.push_back(e);
            w.forward.push_back(from(e) == at);
            behind = at;
            at = from(e) == at ? to(e) : from(e);
            found = true;
        }
        if (!found) return {};
    }
    return w;
}

}  // namespace signtest
