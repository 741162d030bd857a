// The polylines of the Ontario shapefiles read field by field, their
// bounding boxes, and the brute-force nearest point that snapping is held
// against.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/bytes.h"
#include "survey/editor/SnapAgentManager.h"

namespace survey::fakes {

using survey::SnapPoint;
using survey::SnapShape;

// Decodes shapefile records into shapes, each a list of parts made of points, and gives a bounding
// box and an exhaustive nearest-point search over such shapes. The byte reader carries the
// position, so fields must be read in file order even when their values are not used.
inline double Double(win32::ByteReader& r) {
    // Separate statements fix the order; within one expression the high half could be read first.
    const std::uint64_t lo = r.U32();
    const std::uint64_t hi = r.U32();
    return std::bit_cast<double>(lo | hi << 32);
}

// Bytes 00 00 00 32 are read as 0x32000000 and come back as 0x32, which is 50.
inline std::uint32_t BigEndian(win32::ByteReader& r) {
    const std::uint32_t v = r.U32();
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// The polylines of a shapefile, read field by field.
inline std::vector<SnapShape> ReadPolylines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SnapShape> shapes;
    // A file that cannot be opened yields no bytes and ends here too, with an empty list.
    if (bytes.size() < 100) return shapes;
    win32::ByteReader r(bytes.data() + 100, bytes.size() - 100);
    while (r.Left() >= 8) {
        BigEndian(r);
        // The length counts 16-bit words, so 24 means 48 bytes.
        const std::size_t length = std::size_t{BigEndian(r)} * 2;
        const std::uint8_t* body = r.Bytes(length);
        if (!body) break;
        win32::ByteReader b(body, length);
        // Skipping is possible here because r has already moved past the whole record.
        if (b.U32() != 3) continue;
        for (int i = 0; i < 4; ++i) Double(b);
        const std::uint32_t parts = b.U32(), points = b.U32();
        std::vector<std::uint32_t> starts(parts);
        for (auto& s : starts) s = b.U32();
        std::vector<SnapPoint> all(points);
        for (auto& p : all) {
            p.x = Double(b);
            p.y = Double(b);
        }
        if (!b.Ok()) break;
        SnapShape shape;
        for (std::uint32_t i = 0; i < parts; ++i) {
            // Starts 0 and 3 with 5 points give the ranges 0 to 3 and 3 to 5, ends excluded.
            const std::uint32_t end = i + 1 < parts ? starts[i + 1] : points;
            shape.emplace_back(all.begin() + starts[i], all.begin() + end);
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

struct Box {
    double xmin, ymin, xmax, ymax;
};

// The nearest point of any candidate (vertices only, or vertices and
// segments), strictly within tolerance, the first candidate on ties.
inline bool Oracle(const SnapPoint& q, const std::vector<const SnapShape*>& shapes, bool segments, double tol,
            SnapPoint& out) {
    double best = tol;
    bool found = false;
    for (const SnapShape* s : shapes)
        for (const auto& part : *s)
            for (std::size_t i = 0; i < part.size(); ++i) {
                SnapPoint c = part[i];
                if (segments && i + 1 < part.size()) {
                    const SnapPoint a = part[i], b = part[i + 1];
                    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
                    // For a = (0,0), b = (10,0) and q = (3,4), t is 30/100 and c is (3,0), at
                    // distance 4. A zero-length segment takes t = 0, avoiding a division by zero.
                    const double t = l2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
                    c = {a.x + t * dx, a.y + t * dy};
                }
                const double d = std::hypot(c.x - q.x, c.y - q.y);
                if (d < best) {
                    best = d;
                    out = c;
                    found = true;
                }
            }
    return found;
}

inline Box BoxOf(const SnapShape& s) {
    // The inverted box lets the first point set all four sides; a shape without points returns it
    // unchanged.
    Box b{1e300, 1e300, -1e300, -1e300};
    for (const auto& part : s)
        for (const SnapPoint& p : part)
            b = {std::min(b.xmin, p.x), std::min(b.ymin, p.y), std::max(b.xmax, p.x), std::max(b.ymax, p.y)};
    return b;
}

}  // namespace survey::fakes
