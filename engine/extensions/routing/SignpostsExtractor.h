// Signposts of a routing service as the two temporary tables the network
// build reads, with street ids of the extracted table:
//
//   signposts (S): ID N19, SEQ_NUM N5, TYPE N5 (0 exit name, 1 branch,
//                  2 toward), TEXT C60, LNG C2, DIR C2, TOWARD_TYP N5
//   segments  (G): ID N19, SEQ_NUM N5, SEG_ID N19 (the street's object id
//                  in the extracted table)
//
// Input: the service's signposts table T ("ExitName", "Branch<n>",
// "Branch<n>Lng", "Branch<n>Dir", "Toward<n>", "Toward<n>Lng",
// "Toward<n>Typ") and its segment table Q (T's title + "Q": "SignpostID",
// "Sequence", "EdgeFCID", "EdgeFID"). A segment row names its signpost by
// the signpost's row position in T, counting from 0; the sequences of one
// signpost are read from the first (0 or 1) up to the first gap.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/extensions/routing/ExtractedOIDsMap.h"
#include "engine/extensions/routing/ExtractorSupport.h"

namespace routingext {

class CSignpostsExtractor {
public:
    // objectIds: the extracted table's object id of each row (empty: the row
    // number is the id).
    CSignpostsExtractor(const CMyUnkPtr<CDDAExtractedOIDsMap>& map, std::vector<std::u16string> objectIds)
        : m_map(map), m_objectIds(std::move(objectIds)) {}

    // Writes S and G from T and Q. True when done, also when the tracker
    // asked to stop; false on any failure (T or Q that does not open, a
    // branch or toward column without its companions, a table that cannot
    // be written).
    bool Run(const std::u16string& t, const std::u16string& q, const std::u16string& s, const std::u16string& g,
             dda::IDDAProgressDialog* dialog);

private:
    struct STriple {
        int text = -1, language = -1, third = -1;
    };
    bool Write(const std::u16string& t, const std::u16string& q, const std::u16string& s, const std::u16string& g,
               CExtractProgress& progress);

    CMyUnkPtr<CDDAExtractedOIDsMap> m_map;
    std::vector<std::u16string> m_objectIds;
    std::unordered_map<std::uint64_t, std::int32_t> m_segments;
    int m_exitName = -1;
    std::vector<STriple> m_branches, m_towards;
    bool m_fromOne = true;
};

}  // namespace routingext
