// A build parameter set installed as the build's parameter source for the
// scope of a test.
#pragma once

#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/config/parameters/BuildParameterSet.h"

namespace buildtest {

struct ParameterScope {
    netcfg::CBuildParameterSet set;
    netbuild::CParameterSetSource source{set};
    ParameterScope() { netbuild::SetBuildParameterSource(&source); }
    ~ParameterScope() { netbuild::SetBuildParameterSource(nullptr); }

    // One-ways on, from the field "oneway" coded 1 (from the first end),
    // 2 (from the last), 3 (both ways) and 0 (closed).
    void OneWayFields() {
        set.SetParam(u"Main", u"OneWays", u"1");
        set.SetParam(u"FieldNames", u"OneWay", u"oneway");
        set.SetParam(u"OneWayFormat", u"FromTo", u"1");
        set.SetParam(u"OneWayFormat", u"ToFrom", u"2");
        set.SetParam(u"OneWayFormat", u"Opened", u"3");
        set.SetParam(u"OneWayFormat", u"Closed", u"0");
    }

    // "OneWaysTimeDomain" over `table` with the fields LINK, SEQ, TD and OW,
    // keyed by the streets field `key`.
    void TimeDomainTable(const std::u16string& table, const char16_t* key) {
        set.SetParam(u"OneWaysTimeDomain", u"Table", table.c_str());
        set.SetParam(u"OneWaysTimeDomain", u"FieldID", u"LINK");
        set.SetParam(u"OneWaysTimeDomain", u"FieldSeqN", u"SEQ");
        set.SetParam(u"OneWaysTimeDomain", u"FieldTimeDom", u"TD");
        set.SetParam(u"OneWaysTimeDomain", u"FieldValue", u"OW");
        set.SetParam(u"OneWaysTimeDomain", u"ID", key);
    }
};

}  // namespace buildtest
