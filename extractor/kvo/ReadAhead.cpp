/*
 * Pulls features from a cursor on a thread of its own and queues them in batches for the caller.
 * Read fills a batch without the lock, then waits on m_room until fewer than m_batches are queued.
 * Next hands out its current batch without locking and takes m_mutex only to fetch another,
 * waiting on m_ready for a batch or the end.
 */
#include "extractor/kvo/ReadAhead.h"

#include <utility>

namespace dda {

FeatureReadAhead::FeatureReadAhead(IDDAFeatureCursor* cursor, std::size_t batch, std::size_t batches)
    : m_cursor(cursor), m_batch(batch > 0 ? batch : 1), m_batches(batches > 0 ? batches : 1) {
    m_thread = std::thread([this] { Read(); });
}

// Joining first leaves m_full to this thread alone. Features before m_at already belong to the
// caller, so releasing starts there.
FeatureReadAhead::~FeatureReadAhead() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    m_thread.join();
    for (std::size_t i = m_at; i < m_taking.size(); ++i) m_taking[i]->Release();
    for (Batch& b : m_full) ReleaseAll(b);
}

void FeatureReadAhead::ReleaseAll(Batch& batch) {
    for (IDDAFeature* f : batch) f->Release();
    batch.clear();
}

void FeatureReadAhead::Read() {
    Batch batch;
    std::exception_ptr failure;
    bool stopped = false;
    for (bool more = true; more;) {
        batch.reserve(m_batch);
        try {
            while (batch.size() < m_batch) {
                IDDAFeature* f = m_cursor->NextFeature();
                if (!f) {
                    more = false;
                    break;
                }
                batch.push_back(f);
            }
        } catch (...) {
            // What was read before the failure is still queued below, so Next gives those features
            // out first.
            failure = std::current_exception();
            more = false;
        }
        std::unique_lock<std::mutex> hold(m_mutex);
        m_room.wait(hold, [this] { return m_stop || m_full.size() < m_batches; });
        if (m_stop) {
            stopped = true;
            break;
        }
        if (!batch.empty()) m_full.push_back(std::move(batch));
        batch = Batch();
        if (!more) {
            m_failure = failure;
            m_end = true;
        }
        hold.unlock();
        m_ready.notify_one();
    }
    // A batch stopped at the wait never reached m_full, where the destructor would release it.
    if (stopped) ReleaseAll(batch);
}

IDDAFeature* FeatureReadAhead::Next() {
    if (m_at < m_taking.size()) return m_taking[m_at++];
    if (m_ended) return nullptr;
    m_taking.clear();
    m_at = 0;
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_ready.wait(hold, [this] { return !m_full.empty() || m_end; });
        if (!m_full.empty()) {
            m_taking = std::move(m_full.front());
            m_full.pop_front();
        } else {
            m_ended = true;
            failure = std::exchange(m_failure, nullptr);
        }
    }
    m_room.notify_one();
    if (failure) std::rethrow_exception(failure);
    if (m_ended) return nullptr;
    // Empty batches are not queued, so index 0 exists here.
    return m_taking[m_at++];
}

}  // namespace dda
