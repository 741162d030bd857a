/*
 * Keeps a polyline's points and their bounding box in step while points are added, chains are
 * appended and chains are joined end to end. The box is widened on each addition and never
 * recomputed from the points, so changes go through AddPoint or Append.
 */
#include "engine/network/build/sources/PointChain.h"

#include <algorithm>

#include "platform/mfc/exceptions.h"

namespace netbuild {

void CPointChain::Clear() {
    m_points.clear();
    m_points.shrink_to_fit();
    std::fill(m_box, m_box + 4, kNoBox);
}

void CPointChain::AddPoint(std::int32_t x, std::int32_t y) {
    // Grows by a fixed 1024 points at a time.
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + 1024);
    m_points.push_back({x, y});
    if (!HasBox()) {
        m_box[0] = m_box[2] = x;
        m_box[1] = m_box[3] = y;
        return;
    }
    m_box[0] = std::min(m_box[0], x);
    m_box[1] = std::min(m_box[1], y);
    m_box[2] = std::max(m_box[2], x);
    m_box[3] = std::max(m_box[3], y);
}

void CPointChain::Append(const CPointChain& other) {
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    // Without a box of its own, the chain takes over the other's as it stands, even an unset one.
    if (!HasBox()) {
        std::copy(other.m_box, other.m_box + 4, m_box);
        return;
    }
    if (!other.HasBox()) return;
    m_box[0] = std::min(m_box[0], other.m_box[0]);
    m_box[1] = std::min(m_box[1], other.m_box[1]);
    m_box[2] = std::max(m_box[2], other.m_box[2]);
    m_box[3] = std::max(m_box[3], other.m_box[3]);
}

void CPointChain::Assign(const CPointChain& other) {
    if (this == &other) return;
    Clear();
    Append(other);
}

// The order of the points does not affect the box.
void CPointChain::Reverse() { std::reverse(m_points.begin(), m_points.end()); }

// The shared point is kept once: 1-2-3 joined with 5-4-3 gives 1-2-3-4-5. An empty chain on either
// side leaves the other's points.
void CPointChain::Join(const CPointChain& other) {
    if (m_points.empty()) {
        Append(other);
        return;
    }
    if (other.m_points.empty()) return;
    if (m_points.back() == other.m_points.front()) {
        AppendFromSecond(other);
    } else if (m_points.back() == other.m_points.back()) {
        CPointChain reversed;
        reversed.Assign(other);
        reversed.Reverse();
        AppendFromSecond(reversed);
    } else if (m_points.front() == other.m_points.front()) {
        // Here this chain's own direction is turned round.
        Reverse();
        AppendFromSecond(other);
    } else if (m_points.front() == other.m_points.back()) {
        // The other chain has to come first, so the result is built in a copy and this chain keeps
        // its direction.
        CPointChain joined;
        joined.Assign(other);
        joined.AppendFromSecond(*this);
        Assign(joined);
    } else {
        AfxThrowNotSupportedException();
    }
}

void CPointChain::AppendFromSecond(const CPointChain& other) {
    CPointChain tail;
    for (std::size_t i = 1; i < other.m_points.size(); ++i) tail.AddPoint(other.m_points[i].x, other.m_points[i].y);
    Append(tail);
}

void CPointChain::LoadPoints(const std::vector<std::int32_t>& xy) {
    // A trailing x without its y is ignored.
    for (std::size_t i = 0; i + 1 < xy.size(); i += 2) AddPoint(xy[i], xy[i + 1]);
}

void CPointChain::GetBox(std::int32_t box[4]) const { std::copy(m_box, m_box + 4, box); }

}  // namespace netbuild
