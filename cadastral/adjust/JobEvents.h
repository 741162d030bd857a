// The solver's messages and progress on a cadastral job: messages go to the
// job's message list (kind 0) with the texts of the string table, progress
// and cancel to the job's owning packet.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cadastral/adjust/NormalEquations.h"
#include "cadastral/store/Job.h"

namespace cadastral::adjust {

class JobSolverEvents : public SolverEvents {
public:
    explicit JobSolverEvents(CadastralJob* job) : job_(job) {}
    void Message(int32_t number, std::span<const int32_t> inserts) override;
    void StartProgress(int32_t minimum, int32_t maximum) override;
    void ReportProgress(int32_t total, int32_t done) override;
    // A job without an owning packet is never stopped.
    bool StopRequested() override;

private:
    CadastralJob* job_;
};

// The text of a numbered message of the adjustment with integer inserts; an
// empty text for number 0 or a number without text.
std::u16string AdjustmentMessage(int32_t number, std::span<const int32_t> inserts);

// Makes the workspace of a run on the job: room for its highest point
// number, its parcels and two observations per line; pointCount is set.
// 0, or 1 with message 17 in the job's list when memory runs out.
int CreateJobWorkspace(CadastralJob* job, std::unique_ptr<AdjustmentWorkspace>& out);

}  // namespace cadastral::adjust
