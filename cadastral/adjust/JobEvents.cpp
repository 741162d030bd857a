/*
 * Links the equation solver to a cadastral job. Numbered solver messages become text in the job's
 * message list, while progress and stop requests are passed on with the job in scope for the
 * length of the call. The workspace is sized here too, from the job's highest point number,
 * parcels and lines.
 */
#include "cadastral/adjust/JobEvents.h"

#include <vector>

#include "cadastral/store/MessageText.h"
#include "cadastral/store/PacketCalls.h"
#include "platform/win32/message.h"

namespace cadastral::adjust {

namespace {

// Solver texts that the string table lacks (82, 92, 93, 125, 126) or holds
// under another number (92's text stands at 94 there); these win.
const char16_t* OwnText(int32_t number) {
    switch (number) {
        case kMsgNoPoints: return u"*** There are no points in the job";
        case kMsgPoorlyConnected: return u"This point may be poorly connected, or unconnected.";
        case kMsgCheckGeometry: return u"check the geometry around this point, or add control";
        case kMsgNearThisPoint: return u"near this point.";
        case kMsgFormingRow: return u"*** Fatal Error Forming Equations at row %1!d!";
        case kMsgSolvingRow: return u"*** Fatal Error Solving Equations at row %1!d!";
        default: return nullptr;
    }
}

}  // namespace

// The solver's own texts are tried first, then the string table, and the inserts are filled in
// last. kMsgFormingRow with insert 12 gives "*** Fatal Error Forming Equations at row 12". If the
// inserts cannot be formatted, a fixed text is returned instead of an empty one.
std::u16string AdjustmentMessage(int32_t number, std::span<const int32_t> inserts) {
    if (number <= 0) return {};
    char16_t buffer[1024];
    std::u16string pattern;
    if (const char16_t* own = OwnText(number))
        pattern = own;
    else if (LoadMessage(static_cast<unsigned>(number), buffer, 1024) > 0)
        pattern = buffer;
    else
        return {};
    std::vector<win32::MessageArg> args;
    for (int32_t v : inserts) args.emplace_back(static_cast<int>(v));
    std::u16string out;
    if (!win32::FormatInserts(pattern, args.data(), args.size(), out)) return u"FormatMessage failed!";
    return out;
}

void JobSolverEvents::Message(int32_t number, std::span<const int32_t> inserts) {
    const std::u16string text = AdjustmentMessage(number, inserts);
    AddPlainMessage(job_, text.c_str(), 0);
}

void JobSolverEvents::StartProgress(int32_t minimum, int32_t maximum) {
    CurrentJobScope scope(job_);
    // The qualified name is needed: inside the class, the plain name finds this method, which
    // would call itself without end. The same holds for ReportProgress.
    cadastral::StartProgress(minimum, maximum);
}

void JobSolverEvents::ReportProgress(int32_t total, int32_t done) {
    CurrentJobScope scope(job_);
    cadastral::ReportProgress(total, done);
}

bool JobSolverEvents::StopRequested() {
    if (job_ == nullptr || job_->owner() == nullptr) return false;
    CurrentJobScope scope(job_);
    return ProgressStopRequested() != 0;
}

// Counts in 64 bits, so that the range test sees the true totals; 40 parcels of 5 lines give 400
// observations.
int CreateJobWorkspace(CadastralJob* job, std::unique_ptr<AdjustmentWorkspace>& out) {
    int64_t parcels = 0, lines = 0;
    for (ParcelRecord* p = job->parcels(); p != nullptr; p = p->next) {
        ++parcels;
        lines += CountLines(p);
    }
    const int64_t points = job->points.highest;
    const int64_t observations = 2 * lines;
    // The counts are tested before the casts, and the short circuit keeps a narrowed value from
    // reaching CreateWorkspace. 1,100,000,000 lines would need 2,200,000,000 observations, above
    // INT32_MAX, and end in the same message as a failed creation.
    if (parcels > INT32_MAX || observations > INT32_MAX || CreateWorkspace(static_cast<int32_t>(points),
            static_cast<int32_t>(parcels), static_cast<int32_t>(observations), out) != 0) {
        const std::u16string text = AdjustmentMessage(kMsgNoMemory, {});
        AddPlainMessage(job, text.c_str(), 0);
        return 1;
    }
    out->pointCount = static_cast<int32_t>(points);
    return 0;
}

}  // namespace cadastral::adjust
