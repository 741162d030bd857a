// The unit formats' speed: 10^6 Format and 10^6 Parse of degree, minute and
// second texts against GeographicLib's DMS::Encode and DMS::Decode in the
// same process, and the default-format lookup of an object list's cells
// with the environment's cache against without it. Prints each time and
// ratio.
#include <GeographicLib/DMS.hpp>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/uom/Environment.h"
#include "survey/uom/Interfaces.h"
#include "tests/support/RegistryDump.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Wraps the GUID of a built-in category in a new UID object; the returned smart pointer holds the
// reference. The callers pass 1 for length and 2 for angle.
_com_ptr_t<IUID> Category(long type) {
    _com_ptr_t<IUID> id;
    id.CreateInstance(CLSID_UID);
    survey::PutGuidIntoUID(id, survey::BuiltInCategory(type));
    return id;
}

}  // namespace

int main() {
    // Declared first so that it is destroyed last, after the environment and the formats have been
    // released.
    testsupport::ScratchRegistry registry;
    com::RegisterComClasses();
    survey::BramwickServer().AddToClassTable();
    _com_ptr_t<IUOMFmtEnvironment> environment;
    if (FAILED(environment.CreateInstance(CLSID_UOMFmtEnvironment))) return 1;
    _com_ptr_t<IUID> angle = Category(2), dmsId;
    dmsId.CreateInstance(CLSID_UID);
    GUID g{};
    com::ParseGuid(u"{877EBBEF-8D0C-4A8B-8C08-72C0023E4BCF}", &g);
    survey::PutGuidIntoUID(dmsId, g);
    _com_ptr_t<IUOMFormat> dms;
    if (FAILED(environment->GetFormat(angle, dmsId, &dms))) return 1;

    constexpr int kCount = 1000000;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> values(-360.0, 360.0);
    std::vector<double> angles(kCount);
    for (double& a : angles) a = values(random);

    std::vector<BSTR> ours(kCount);
    auto t = Clock::now();
    // The caller owns each returned BSTR. The texts are kept as the input of the Parse loop and
    // freed once that has been timed.
    for (int i = 0; i < kCount; ++i) dms->Format(angles[i], 4, &ours[i]);
    const double ourFormat = Seconds(t);
    std::vector<std::string> theirs(kCount);
    t = Clock::now();
    for (int i = 0; i < kCount; ++i) theirs[i] = GeographicLib::DMS::Encode(angles[i], GeographicLib::DMS::SECOND, 4);
    const double theirFormat = Seconds(t);

    // Our parsed values are added and GeographicLib's subtracted, so the sum ends near 0 when both
    // read back the same angles, within the rounding of the texts. Printing it also keeps the
    // results in use.
    double sum = 0;
    t = Clock::now();
    for (int i = 0; i < kCount; ++i) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        double v = 0;
        dms->Parse(ours[i], &ok, &v);
        sum += v;
    }
    const double ourParse = Seconds(t);
    t = Clock::now();
    for (int i = 0; i < kCount; ++i) {
        GeographicLib::DMS::flag ind;
        sum -= GeographicLib::DMS::Decode(theirs[i], ind);
    }
    const double theirParse = Seconds(t);
    for (BSTR b : ours) SysFreeString(b);

    constexpr int kCells = 100000;
    _com_ptr_t<IUID> length = Category(1);
    double lookups[2] = {0, 0};
    // The flag doubles as the index: lookups[1] holds the cached time and lookups[0] the uncached
    // one. The cached pass runs first, and the environment is left with caching off.
    for (int cached = 1; cached >= 0; --cached) {
        survey::SetDefaultFormatCaching(environment, cached != 0);
        t = Clock::now();
        for (int i = 0; i < kCells; ++i) {
            IUOMFormat* f = nullptr;
            environment->GetDefaultFormat(length, &f);
            // The pointer is a raw one, so the reference from the lookup is given back by hand; a
            // lookup that leaves it null is passed over.
            if (f) f->Release();
        }
        lookups[cached] = Seconds(t);
    }

    // A ratio below 1 means the unit formats are the faster side here and for Parse. The
    // default-format line divides the other way round, so there a value above 1 means the cache
    // helps.
    std::printf("Format  10^6 DMS: %.3f s, GeographicLib Encode %.3f s, ratio %.2f\n", ourFormat, theirFormat,
                ourFormat / theirFormat);
    std::printf("Parse   10^6 DMS: %.3f s, GeographicLib Decode %.3f s, ratio %.2f\n", ourParse, theirParse,
                ourParse / theirParse);
    std::printf("Default format per cell, 10^5: cached %.3f s, uncached %.3f s, uncached/cached %.1f\n", lookups[1],
                lookups[0], lookups[0] / lookups[1]);
    std::printf("(check sum %g)\n", sum);
    return 0;
}
