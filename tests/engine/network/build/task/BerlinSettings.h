// The one-level build settings of berlin_adlershof's streets over a streets
// table: speeds by class, lengths in metres, one-ways from "oneway".
#pragma once

#include <string>

#include "engine/network/build/task/NetworkBuildTask.h"

namespace tasktest {

inline void SetBerlinSettings(netcfg::CRoutingBuildSettings& s, const std::u16string& streetsKvo,
                              const std::u16string& objectIdField, const std::u16string& speedField) {
    s.SetStringPair(streetsKvo, u"Shape");
    s.SetNetworkFolderName(u"streets.rsx\\");
    s.SetObjectIdField(objectIdField);
    s.SetDistanceUnit(u"meters");
    s.SetSpeeds(speedField, u"kilometers_per_hour", u"type", u"miles_per_hour",
                {{u"highway.primary", u"highway.primary", u"", u"31.069"},
                 {u"highway.residential", u"highway.residential", u"", u"18.641"}},
                0);
    s.SetValueFieldPair(u"meters", u"streets.len_m");
    s.SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"");
    s.SetTextList({u"streets.len_m"});
    s.SetDirectionOnSign(u"", u"", {});
}

}  // namespace tasktest
