// The integer points of one polyline with their box, and the joining of
// polylines that share an end point.
#pragma once

#include <cstdint>
#include <vector>

namespace netbuild {

class CPointChain {
public:
    struct SPoint {
        std::int32_t x = 0, y = 0;
        bool operator==(const SPoint&) const = default;
    };
    // The box field value of a chain without a box.
    static constexpr std::int32_t kNoBox = INT32_MIN;

    void Clear();
    void AddPoint(std::int32_t x, std::int32_t y);
    void Append(const CPointChain& other);
    void Assign(const CPointChain& other);
    void Reverse();
    // Joins the other chain at a shared end point (this chain's last or
    // first to the other's first or last); the not-supported exception when
    // the two do not touch.
    void Join(const CPointChain& other);
    // Appends the points of the first part of a shape given as x, y pairs.
    void LoadPoints(const std::vector<std::int32_t>& xy);
    std::size_t GetCount() const noexcept { return m_points.size(); }
    SPoint GetPoint(std::size_t i) const { return m_points[i]; }
    const std::vector<SPoint>& Points() const noexcept { return m_points; }
    // {xmin, ymin, xmax, ymax}; kNoBox in every field without a box.
    void GetBox(std::int32_t box[4]) const;

private:
    // The other's points from its second on.
    void AppendFromSecond(const CPointChain& other);
    bool HasBox() const noexcept {
        return m_box[0] != kNoBox && m_box[1] != kNoBox && m_box[2] != kNoBox && m_box[3] != kNoBox;
    }

    std::vector<SPoint> m_points;
    std::int32_t m_box[4] = {kNoBox, kNoBox, kNoBox, kNoBox};
};

}  // namespace netbuild
