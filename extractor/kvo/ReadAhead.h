// Reading ahead on a thread of its own: a few batches of items ahead of the
// caller, so that producing items and using them overlap.
//
//   ReadAhead<T>       items that a read function gives one by one; the
//                      function runs only on the reading thread and whatever
//                      it reads must outlive the reader.
//   FeatureReadAhead   the features of a feature cursor.
//
// Items change hands whole: the reader keeps no reference to one it has
// handed over, and the hand-over orders the reader's writes before the
// caller's reads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "extractor/kvo/Cursor.h"

namespace dda {

template <class T>
class ReadAhead {
public:
    // Sets the next item and answers true, or answers false at the end.
    using Read = std::function<bool(T&)>;

    // Starts reading at once: at most `batches` batches of `batch` items
    // wait for the caller. The defaults keep a few hundred items in hand:
    // enough for both sides to overlap, few beside the rows of a block.
    explicit ReadAhead(Read read, std::size_t batch = 128, std::size_t batches = 2)
        : m_read(std::move(read)), m_batch(batch > 0 ? batch : 1), m_batches(batches > 0 ? batches : 1) {
        m_thread = std::thread([this] { Run(); });
    }
    // Stops the reading thread and waits for it; the items not taken go.
    ~ReadAhead() {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_room.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Moves the next item into item; false at the end. A failure of the
    // read function is raised here, as it was raised, once the items read
    // before it have been taken; after it the end follows.
    bool Next(T& item) {
        if (m_at == m_taking.size()) {
            if (m_ended) return false;
            m_taking.clear();
            m_at = 0;
            std::exception_ptr failure;
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_ready.wait(hold, [this] { return !m_full.empty() || m_end; });
                if (!m_full.empty()) {
                    // The spent batch's storage serves a later batch.
                    if (m_taking.capacity() != 0) m_empty.push_back(std::move(m_taking));
                    m_taking = std::move(m_full.front());
                    m_full.pop_front();
                    m_spent.insert(m_spent.end(), std::make_move_iterator(m_spentHere.begin()),
                                   std::make_move_iterator(m_spentHere.end()));
                    m_spentHere.clear();
                } else {
                    m_ended = true;
                    failure = std::exchange(m_failure, nullptr);
                }
            }
            m_room.notify_one();
            if (failure) std::rethrow_exception(failure);
            if (m_ended) return false;
        }
        item = std::move(m_taking[m_at++]);
        return true;
    }

    // Hands an item the caller is done with back to the reading thread,
    // which lets it go there: storage made on that thread goes back to it.
    void GiveBack(T&& item) { m_spentHere.push_back(std::move(item)); }

private:
    using Batch = std::vector<T>;

    // Batches and the given-back list keep their storage from round to
    // round: a batch costs no allocation once the first few are made.
    void Run() {
        Batch batch;
        Batch spent;
        for (bool more = true; more;) {
            batch.reserve(m_batch);
            std::exception_ptr failure;
            try {
                while (batch.size() < m_batch) {
                    T item{};
                    if (!m_read(item)) {
                        more = false;
                        break;
                    }
                    batch.push_back(std::move(item));
                }
            } catch (...) {
                failure = std::current_exception();
                more = false;
            }
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_room.wait(hold, [this] { return m_stop || m_full.size() < m_batches; });
                if (m_stop) return;
                if (!batch.empty()) {
                    m_full.push_back(std::move(batch));
                    batch = Batch();
                    if (!m_empty.empty()) {
                        batch = std::move(m_empty.back());
                        m_empty.pop_back();
                    }
                }
                if (!more) {
                    m_failure = std::move(failure);  // the caller holds the only reference
                    m_end = true;
                }
                spent.swap(m_spent);
            }
            m_ready.notify_one();
            spent.clear();
        }
    }

    Read m_read;
    std::size_t m_batch;
    std::size_t m_batches;
    Batch m_taking;     // the caller's batch
    Batch m_spentHere;  // given back, not yet handed over
    std::size_t m_at = 0;
    bool m_ended = false;
    std::mutex m_mutex;
    std::condition_variable m_ready;  // a batch or the end is there
    std::condition_variable m_room;   // room for a batch, or stop
    // Guarded by m_mutex.
    std::deque<Batch> m_full;
    Batch m_spent;  // given back, for the reading thread to let go
    std::vector<Batch> m_empty;  // taken batches, empty, for the reader to fill again
    bool m_end = false;  // the reader has handed over its last batch
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;  // last: started once the rest is set up
};

class FeatureReadAhead {
public:
    explicit FeatureReadAhead(IDDAFeatureCursor* cursor, std::size_t batch = 128, std::size_t batches = 2)
        : m_ahead([cursor](DDAPtr<IDDAFeature>& f) { return (f = DDAPtr<IDDAFeature>::Attach(cursor->NextFeature())).get() != nullptr; },
                  batch, batches) {}

    // The cursor's next feature with one reference for the caller; null at
    // its end. A failure of the cursor is raised as ReadAhead::Next does.
    IDDAFeature* Next() {
        DDAPtr<IDDAFeature> f;
        return m_ahead.Next(f) ? f.Detach() : nullptr;
    }

private:
    ReadAhead<DDAPtr<IDDAFeature>> m_ahead;
};

}  // namespace dda
