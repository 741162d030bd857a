// A job made current for one test, with a recording owner.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "cadastral/store/Job.h"
#include "cadastral/store/PacketCalls.h"
#include "cadastral/store/Points.h"

namespace cadastral::test {

// Stands in for the job's owner: the calls that report something are stored in public fields, and
// the queries are answered from fields a test sets beforehand.
class RecordingOwner : public JobOwner {
public:
    HRESULT PutModified(VARIANT_BOOL value) override {
        modified = value;
        ++notifications;
        return S_OK;
    }
    HRESULT GetModified(VARIANT_BOOL* value) override {
        *value = modified;
        return S_OK;
    }
    HRESULT DeleteParcel(int32_t id) override {
        // The id is recorded before it is compared, so an unknown parcel also shows up in the
        // list. S_FALSE still passes SUCCEEDED(), so a caller has to compare with S_OK to notice
        // the refusal.
        deleted.push_back(id);
        return knownParcel == id ? S_OK : S_FALSE;
    }
    HRESULT SetLinkedObjectValues(int32_t lo, int32_t hi) override {
        range = {lo, hi};
        return S_OK;
    }
    HRESULT SetLinkedObjectValue(int32_t v) override {
        progress.push_back(v);
        return S_OK;
    }
    HRESULT QueryContinue(VARIANT_BOOL* goOn) override {
        // With no progress object the output stays unwritten, and the caller must go by the
        // S_FALSE.
        if (!hasProgress) return S_FALSE;
        *goOn = answer;
        return S_OK;
    }

    VARIANT_BOOL modified = VARIANT_FALSE;
    int notifications = 0;
    std::vector<int32_t> deleted;
    int32_t knownParcel = -100;
    std::pair<int32_t, int32_t> range{};
    std::vector<int32_t> progress;
    bool hasProgress = false;
    VARIANT_BOOL answer = VARIANT_TRUE;
};

class JobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitJob(&job, 20000, &owner, nullptr), 0);
        previous = SetCurrentJob(&job);
    }
    void TearDown() override {
        FreeJob(&job);
        SetCurrentJob(previous);
    }
    // Without a z the point counts as having no height. The result is nullptr when the number lies
    // outside 1 to 20000, the size given in SetUp.
    PointRecord* Put(int32_t number, double x, double y, double z = kUnset) {
        PointRecord r;
        r.number = number;
        r.x = x;
        r.y = y;
        r.z = z;
        r.flags |= pointflag::kInUse;
        return InsertPointInJob(&job, r);
    }
    std::vector<int32_t> XOrder() const {
        std::vector<int32_t> v;
        for (PointRecord* p = job.points.head; p != nullptr; p = p->next) v.push_back(p->number);
        return v;
    }

    // Declared before the job that holds its address, so it is destroyed after it.
    RecordingOwner owner;
    CadastralJob job;
    CadastralJob* previous = nullptr;
};

}  // namespace cadastral::test
