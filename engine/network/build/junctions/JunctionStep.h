// The junction step: every street edge read once, its weight record written
// at its record number into the weights work file and its two ends appended
// to the junction files of the blocks they lie in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/network/build/junctions/JunctionFiles.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/weights/WeightsFile.h"

namespace netbuild {

struct SStreetPoint {
    double x = 0, y = 0;
};

// One street record as the junction step needs it.
struct SStreetEdge {
    std::uint32_t objectId = 0, record = 0;
    std::int32_t level1 = 0, level2 = 0;  // elevation levels at the two ends
    SStreetPoint first, second, beforeLast, last;
    double length = 0;  // miles
    std::int32_t dataState = 1;  // 1 geometry read, 255 record absent
    std::uint8_t oneWay = 3;     // 0 closed, 1 first to second end, 2 second to first, 3 both
    std::int32_t speedClass = 1;
    double time = 0;
    std::uint8_t timeDomains = 0;
    std::uint16_t timeZone = 0xFFFF;  // none
};

constexpr std::int32_t kAbsentRecord = 255;

// What the junction step reads its streets from.
class CStreetEdgeSource {
public:
    virtual ~CStreetEdgeSource() = default;
    virtual void GetExtent(double* xmin, double* ymin, double* xmax, double* ymax) = 0;
    virtual double GetScale() = 0;
    virtual std::uint32_t GetCount() = 0;
    virtual void Rewind() = 0;
    // False at the end; raises on a faulty record.
    virtual bool ReadNext(SStreetEdge& edge) = 0;
};

// The direction from p to q in degrees counter-clockwise from +x, 0 <= a <
// 360; none for equal points.
std::optional<double> SegmentAngle(const SStreetPoint& p, const SStreetPoint& q);
// 30-degree sector 1 .. 12 of that direction, 0 for equal points.
int SectorOf(const SStreetPoint& p, const SStreetPoint& q);
// The bearing clockwise from +y in 5-degree steps, rounded, 0 .. 71; 72 for
// equal points.
int AzimuthCode(const SStreetPoint& p, const SStreetPoint& q);

// The weight record of an edge over the weights file's origin and scale.
// A disabled street is closed.
// The record's zone is the edge's.
SWeightRecord MakeWeightRecord(const SStreetEdge& edge, double xOrigin, double yOrigin, double scale, bool disabled);
// The junction records of the edge's first and second end.
void MakeJunctionRecords(const SStreetEdge& edge, const CJuncComparer& comparer, SJunctionRecord out[2]);

class CJunctionBuilder final : public CBuildStep {
public:
    // False, without a message, for an empty weights path.
    bool Setup(CStreetEdgeSource* source, const std::u16string& weightsPath, const std::u16string& workFolder,
               int xBlocks, int yBlocks);
    // Record numbers whose weight records are closed (the sorted Disabler
    // selection).
    void SetDisabled(std::vector<std::uint32_t> records) { m_disabled = std::move(records); }
    bool Begin() override;
    bool Process() override;
    bool End() override;
    int FileCount() const noexcept { return m_fileCount; }

private:
    bool Append(const SJunctionRecord& r);

    CStreetEdgeSource* m_source = nullptr;
    std::u16string m_weightsPath, m_workFolder;
    int m_xBlocks = 8, m_yBlocks = 8;
    std::vector<std::unique_ptr<CJunctionFile>> m_files;
    int m_fileCount = 0;
    CJuncComparer m_comparer;
    CWeightsFile m_weights;
    std::vector<std::uint32_t> m_disabled;
};

// The step root: the builder over the source, the records of `disabled`
// (ascending) closed. Codes 209 (set-up) and 210 (run) on failure,
// 211 for a class-library exception; the cancel signal passes through.
bool BuildJunctions(CStreetEdgeSource* source, const std::u16string& weightsPath, const std::u16string& workFolder,
                    int xBlocks, int yBlocks, CBuildProgress* progress, std::vector<std::uint32_t> disabled = {});

}  // namespace netbuild
