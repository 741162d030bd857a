// Reads a feature cursor on a thread of its own, a few batches of features
// ahead of the caller, so that reading the source and using its features
// overlap. The cursor is used only by that thread while the reader lives
// and must outlive it; the features change hands whole (the reader keeps
// no reference to one it has handed over).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "extractor/kvo/Cursor.h"

namespace dda {

class FeatureReadAhead {
public:
    // Starts reading at once: at most `batches` batches of `batch` features
    // wait for the caller.
    explicit FeatureReadAhead(IDDAFeatureCursor* cursor, std::size_t batch = 256, std::size_t batches = 4);
    // Stops the reading thread and waits for it; the features not taken
    // are released.
    ~FeatureReadAhead();
    FeatureReadAhead(const FeatureReadAhead&) = delete;
    FeatureReadAhead& operator=(const FeatureReadAhead&) = delete;

    // The cursor's next feature with one reference for the caller; null at
    // its end. A failure of the cursor is raised here, as the cursor raised
    // it, once the features read before it have been taken.
    IDDAFeature* Next();

private:
    using Batch = std::vector<IDDAFeature*>;
    void Read();
    static void ReleaseAll(Batch& batch);

    IDDAFeatureCursor* m_cursor;
    std::size_t m_batch;
    std::size_t m_batches;
    Batch m_taking;  // the caller's batch
    std::size_t m_at = 0;
    bool m_ended = false;
    std::mutex m_mutex;
    std::condition_variable m_ready;  // a batch or the end is there
    std::condition_variable m_room;   // room for a batch, or stop
    // Guarded by m_mutex.
    std::deque<Batch> m_full;
    bool m_end = false;  // the reader has handed over its last batch
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;  // last: started once the rest is set up
};

}  // namespace dda
