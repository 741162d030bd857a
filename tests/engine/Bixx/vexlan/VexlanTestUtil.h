// Helpers of the formula language tests: a result cell as a short text.
#pragma once

#include <cstdio>
#include <string>

#include "engine/Bixx/vexlan/IxxCompiler.h"
#include "engine/Bixx/vexlan/VxlText.h"

namespace vexlan_test {

inline std::string Describe(const TTResult& r) {
    char buf[64];
    switch (r.GetType()) {
        case TTResult::kNull: return "null";
        case TTResult::kNone: return "none";
        case TTResult::kBool: return r.Bool() ? "true" : "false";
        case TTResult::kInt: return "int:" + std::to_string(r.Int());
        case TTResult::kReal: std::snprintf(buf, sizeof buf, "real:%.17g", r.Real()); return buf;
        case TTResult::kString: return "str:" + vxl::Narrow(r.String());
        case TTResult::kRef: return "ref->" + Describe(*r.Ref());
        case TTResult::kArray: {
            std::string s = "[";
            for (std::int64_t i = 0; i < r.Count(); ++i) s += (i ? "," : "") + Describe(*r.Element(i));
            return s + "]";
        }
    }
    return "?";
}

// "err:N" for a compile or run error, else the result.
inline std::string Eval(TTVxlComp& c, const std::u16string& source) {
    const int compiled = c.Compile(source.c_str());
    if (compiled != 0) return "err:" + std::to_string(compiled);
    const int status = c.Run();
    if (status != 0) return "err:" + std::to_string(status);
    return Describe(c.Result());
}

}  // namespace vexlan_test
