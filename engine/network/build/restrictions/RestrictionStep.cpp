// The closing step of the build context: restriction attributes, one-way
// time domains and time zones on every level's edge attribute file.
#include <string>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/driver/BuildContext.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/eid/OneWayTimeDomainOutput.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/records/TimeZoneIds.h"
#include "engine/network/build/restrictions/RestrictionAttributes.h"
#include "engine/network/build/steps/BuildStep.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

bool CRouteBuildContext::BuildRestrictionAttributes(const SLevelFileLists& files, CBuildProgress* progress) {
    try {
        // The attributes have reported their own failure (245).
        if (!netbuild::BuildRestrictionAttributes(files.tables, files.edgeAttributes, [&](int percent) {
                if (progress) progress->SetPosition(percent);
            }))
            return false;
        WriteOneWayTimeDomainOutput(files.sourceBase, files.oneWayTimeDomains, files.interLevelMaps,
                                    files.weights.front(), files.edgeAttributes);
        AddTimeZoneIds(files.weights, files.edgeAttributes);
        return true;
    } catch (CException* e) {
        const auto* engine = dynamic_cast<const CIMExceptionEx*>(e);
        const std::u16string why = engine && engine->Text1() ? engine->Text1() : u"";
        CBuildLog::Message(u"%s %s", 245, BuildCodeText(245).c_str(), why.c_str());
        e->Delete();
    }
    return false;
}

}  // namespace netbuild
