// The re-coding of one selected source block of a clipping block run: the
// block test on the stored extents, the choice of features by clip mode on
// the first task's shape field, and the re-coding of every field of the
// chosen features into one new output block.
//
// Wiring into the block run: BoundaryTests answers with the run's
// topological operator over the boundary shape (ContainsBox, DisjointBox,
// Disjoint, Contains, Clip); RecodeOutput adds the block to the container
// writer (addBlock (n, 1)) and writes its mini-blocks (writeMiniblock);
// RecodedBlock maps one to one onto the run's output block record.
#pragma once

#include <vector>

#include "extractor/dda/DDA.h"
#include "extractor/kvosource/BlockRecoding.h"

namespace QO {

enum ClipMode : int { kNoClipping = 0, kClip = 1, kSkip = 2 };

class BoundaryTests {
public:
    virtual ~BoundaryTests() = default;
    virtual bool ContainsBox(const CDoubleBox8& box) = 0;
    virtual bool DisjointBox(const CDoubleBox8& box) = 0;
    virtual bool Contains(const decore::shp_t& shape) = 0;
    virtual bool Disjoint(const decore::shp_t& shape) = 0;
    // The part of shape inside the boundary; false when nothing is left.
    virtual bool Clip(const decore::shp_t& shape, decore::shp_t* clipped) = 0;
};

class RecodeOutput {
public:
    virtual ~RecodeOutput() = default;
    // Adds an output block of `rows` records; answers its index.
    virtual int AddBlock(int rows) = 0;
    virtual void WriteMiniblock(int block, int field, const std::vector<BYTE>& bytes) = 0;
};

struct RecodedBlock {
    bool copiedUnchanged = false;
    std::vector<CDoubleBox8> extents;  // one per task shape field
    int sourceBlock = -1;
};

struct RecodeTask {
    int physical = -1;  // the task's shape field
    int logical = -1;
};

struct RecodeContext {
    BlockRecoder* recoder = nullptr;
    kvodb_utils::CTableDriver* table = nullptr;
    const dda::KvoFieldMap* map = nullptr;
    std::vector<RecodeTask> tasks;  // the first task's field chooses the features
    BoundaryTests* boundary = nullptr;
    int clipMode = kClip;
    // Reprojecting: both references set.
    dda::IDDASpatialReference* sourceReference = nullptr;
    dda::IDDASpatialReference* outputReference = nullptr;
    dda::IDDAOIDMapEdit* oids = nullptr;
    RecodeOutput* output = nullptr;
    std::vector<RecodedBlock>* outputBlocks = nullptr;
    // The 0-based position of each block's first record (looked up in the
    // table when not given).
    const std::vector<int>* firstRecords = nullptr;
    int featuresWritten = 0;
};

// True when physical field p holds shapes (its logical field's type).
bool IsShapeColumn(const dda::KvoFieldMap& map, int p);

// Deals with source block b: true when it was dropped or written as a new
// block, false when the run is to copy it as stored (its RecodedBlock is
// then already appended).
bool RecodeBlock(RecodeContext& ctx, int b);

}  // namespace QO
