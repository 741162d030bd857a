// The batch reading of the multi-shape feature cursor: one feature per
// feature of the base class, with one further shape per further class, the
// further classes read by object id in batches of at most 255 ids.
//
// The cursor class (derived from the single-class feature cursor) owns a
// MultiShapeBatches and answers NextFeature with Next(*this), implementing
// MultiShapeRows over its base search, CreateFeatureFromRow and the clip,
// projection and shape conversion of the further shapes.
//
// Unlike a plain batch walk, running out of a batch right after a dropped
// feature does not end the cursor: the next batch is loaded and read.
#pragma once

#include <vector>

#include "extractor/dda/DDA.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"

namespace QO {

constexpr int kMultiShapeBatchSize = 255;

class MultiShapeRows {
public:
    virtual ~MultiShapeRows() = default;
    // The next feature of the base search (one reference), null at its end.
    // Failures raise _com_error.
    virtual IHostFeature* NextBaseFeature() = 0;
    // The class's features of ids, in the order of ids. Failures raise
    // _com_error. The default walks the class's whole search once and hands
    // the matches out in id order (a stand-in for the host's by-id read).
    virtual IHostFeatureCursor* FeaturesByIds(IHostFeatureClass* featureClass, const std::vector<LONG>& ids);
    // The feature of base row f (one reference), null when f is dropped.
    virtual dda::IDDAFeature* MakeFeature(IHostFeature* f) = 0;
    // Stores the shape of g, the counterpart of the feature's row in further
    // class i (1, 2, ...), as the feature's value base field count + i - 1;
    // false drops the feature. Failing host reads answer false too.
    virtual bool AddFurtherShape(dda::IDDAFeature* feature, int i, IHostFeature* g) = 0;
};

class MultiShapeBatches {
public:
    // classes[0] is the base class.
    explicit MultiShapeBatches(std::vector<_com_ptr_t<IHostFeatureClass>> classes);

    // The next feature with one reference, or null at the end (or when a
    // batch cursor fails).
    dda::IDDAFeature* Next(MultiShapeRows& rows);

    // Reads the next up to 255 base features and opens every class's batch
    // cursor over their ids.
    void LoadBatch(MultiShapeRows& rows);

    std::size_t ClassCount() const { return m_classes.size(); }

private:
    // Moves the batch cursors of the classes from `from` on by one feature.
    void SkipFurther(std::size_t from);
    _com_ptr_t<IHostFeature> NextOf(std::size_t c, bool* failed);

    std::vector<_com_ptr_t<IHostFeatureClass>> m_classes;
    std::vector<_com_ptr_t<IHostFeatureCursor>> m_batches;
    int m_batchCount = 0;
    bool m_end = false;
};

}  // namespace QO
