/*
 * Passes each log entry straight to the run's messenger; with no messenger it counts as posted,
 * and a CException gives 0.
 */
#include "engine/extensions/routing/RebuildLog.h"

#include "platform/mfc/exceptions.h"

namespace routingext {

int CRTLogFileImpl::Post(int level, int code, const WCHAR* text) {
    if (!m_messenger) return 1;
    try {
        m_messenger->PostText(level, code, text);
        return 1;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

}  // namespace routingext
