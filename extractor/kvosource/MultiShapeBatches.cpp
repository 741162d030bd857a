/*
 * Pairs a base row with its counterparts in the further classes by position, not by key. LoadBatch
 * collects ids from the base search and opens one cursor per class over that same id list; Next
 * then moves those cursors on in step. m_batchCount holds the rows still to be taken from the open
 * cursors, and Next loads another batch only when it is zero. A row dropped halfway must still be
 * consumed in the remaining classes, which is the work of SkipFurther.
 */
#include "extractor/kvosource/MultiShapeBatches.h"

#include <unordered_map>
#include <utility>

#include "extractor/dda/DDAObject.h"
#include "platform/com/unknown.h"

namespace QO {

namespace {

// Features handed out in a fixed order, one reference each.
class ListCursor final : public com::Object<IHostFeatureCursor> {
public:
    explicit ListCursor(std::vector<_com_ptr_t<IHostFeature>> features) : m_features(std::move(features)) {}
    // The list keeps its own reference and the copy is detached for the caller, who must release
    // it. The end is reported as S_OK with a null feature, not as a failure code.
    HRESULT NextFeature(IHostFeature** feature) override {
        if (!feature) return E_POINTER;
        *feature = m_pos < m_features.size() ? _com_ptr_t<IHostFeature>(m_features[m_pos++]).Detach() : nullptr;
        return S_OK;
    }

private:
    std::vector<_com_ptr_t<IHostFeature>> m_features;
    std::size_t m_pos = 0;
};

}  // namespace

IHostFeatureCursor* MultiShapeRows::FeaturesByIds(IHostFeatureClass* featureClass, const std::vector<LONG>& ids) {
    if (!featureClass) _com_issue_error(E_POINTER);
    std::unordered_map<LONG, std::size_t> slot;
    // Remembers where an id stands in the request, because the full search below has its own
    // order. With ids {7, 3}, feature 3 lands in found[1] even when it is met first. A repeated id
    // keeps its first place, since emplace does not overwrite.
    for (std::size_t k = 0; k < ids.size(); ++k) slot.emplace(ids[k], k);
    std::vector<_com_ptr_t<IHostFeature>> found(ids.size());
    _com_ptr_t<IHostFeatureCursor> all;
    com::Check(featureClass->Search(nullptr, VARIANT_TRUE, &all));
    if (!all) _com_issue_error(E_POINTER);
    for (;;) {
        _com_ptr_t<IHostFeature> f;
        com::Check(all->NextFeature(&f));
        if (!f) break;
        LONG oid = 0;
        com::Check(f->GetOID(&oid));
        if (auto it = slot.find(oid); it != slot.end()) found[it->second] = f;
    }
    // An id the class lacks leaves no gap: the order of the rest is kept.
    std::vector<_com_ptr_t<IHostFeature>> ordered;
    ordered.reserve(found.size());
    for (auto& f : found)
        if (f) ordered.push_back(std::move(f));
    return new ListCursor(std::move(ordered));
}

MultiShapeBatches::MultiShapeBatches(std::vector<_com_ptr_t<IHostFeatureClass>> classes)
    : m_classes(std::move(classes)), m_batches(m_classes.size()) {}

void MultiShapeBatches::LoadBatch(MultiShapeRows& rows) {
    if (m_end) return;
    std::vector<LONG> ids;
    // Next calls this with m_batchCount at zero, so the count ends equal to the number of ids.
    // With 300 base features the first batch takes 255; the second takes 45 and sets m_end when
    // the next read gives null.
    while (!m_end && m_batchCount < kMultiShapeBatchSize) {
        _com_ptr_t<IHostFeature> f;
        f.Attach(rows.NextBaseFeature());
        if (!f) {
            m_end = true;
            break;
        }
        LONG oid = 0;
        com::Check(f->GetOID(&oid));
        ids.push_back(oid);
        ++m_batchCount;
    }
    if (m_batchCount == 0) return;
    // The base class gets a by-id cursor as well: the rows read above served only for their ids.
    for (std::size_t c = 0; c < m_classes.size(); ++c) {
        _com_ptr_t<IHostFeatureCursor> cursor;
        cursor.Attach(rows.FeaturesByIds(m_classes[c], ids));
        m_batches[c] = std::move(cursor);
    }
}

_com_ptr_t<IHostFeature> MultiShapeBatches::NextOf(std::size_t c, bool* failed) {
    _com_ptr_t<IHostFeature> f;
    *failed = !m_batches[c] || FAILED(m_batches[c]->NextFeature(&f));
    // Callers see a null feature both at the end and on failure; only the flag tells them apart.
    if (*failed) f = nullptr;
    return f;
}

void MultiShapeBatches::SkipFurther(std::size_t from) {
    bool failed = false;
    for (std::size_t c = from; c < m_batches.size(); ++c) (void)NextOf(c, &failed);
}

dda::IDDAFeature* MultiShapeBatches::Next(MultiShapeRows& rows) {
    if (m_classes.empty()) _com_issue_error(E_POINTER);
    bool failed = false;
    for (;;) {
        if (m_batchCount == 0) {
            if (m_end) return nullptr;
            LoadBatch(rows);
            if (m_batchCount == 0) return nullptr;
        }
        _com_ptr_t<IHostFeature> f = NextOf(0, &failed);
        if (!f) return nullptr;
        for (;;) {
            // Counted before the row is judged, because a dropped row has also left cursor 0.
            --m_batchCount;
            auto feature = dda::DDAPtr<dda::IDDAFeature>::Attach(rows.MakeFeature(f));
            bool dropped = !feature;
            if (dropped) {
                SkipFurther(1);
            } else {
                for (std::size_t i = 1; i < m_classes.size(); ++i) {
                    _com_ptr_t<IHostFeature> g = NextOf(i, &failed);
                    if (!g) return nullptr;
                    if (!rows.AddFurtherShape(feature.get(), static_cast<int>(i), g)) {
                        dropped = true;
                        // Cursors 1 to i have already moved for this row, so only those after i
                        // are skipped. With four classes and a drop at i = 1, cursors 2 and 3 move
                        // on.
                        SkipFurther(i + 1);
                        break;
                    }
                }
            }
            if (!dropped) return feature.Detach();
            // The batch is used up: the next one is loaded, the cursor does
            // not end here.
            if (m_batchCount == 0) break;
            f = NextOf(0, &failed);
            if (!f) return nullptr;
        }
    }
}

}  // namespace QO
