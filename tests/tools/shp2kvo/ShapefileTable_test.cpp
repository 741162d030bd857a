// The shapefile type and the decoder's value kind of each stored shape type
// word: basic (shapefile) words, the geometry kinds 50..54 that version-2
// tables store, and general words with their Z and M flags.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <cstdint>

#include "tools/shp2kvo/ShapefileTable.h"

namespace {

constexpr std::uint32_t kZ = 0x80000000, kM = 0x40000000;

TEST(ShapeTypes, ShapefileTypeAndDecodedKindOfEveryTypeWord) {
    const struct {
        std::uint32_t word;
        int shapefile;
        std::uint32_t decoded;
    } cases[] = {
        {0, SHPT_NULL, 52},           {7, SHPT_NULL, 52},
        {1, SHPT_POINT, 52},          {3, SHPT_ARC, 50},           {5, SHPT_POLYGON, 51},     {8, SHPT_MULTIPOINT, 53},
        {9, SHPT_POINTZ, 52},         {10, SHPT_ARCZ, 50},         {19, SHPT_POLYGONZ, 51},   {20, SHPT_MULTIPOINTZ, 53},
        {11, SHPT_POINTZ, 52},        {13, SHPT_ARCZ, 50},         {15, SHPT_POLYGONZ, 51},   {18, SHPT_MULTIPOINTZ, 53},
        {21, SHPT_POINTM, 52},        {23, SHPT_ARCM, 50},         {25, SHPT_POLYGONM, 51},   {28, SHPT_MULTIPOINTM, 53},
        {50, SHPT_ARC, 50},           {51, SHPT_POLYGON, 51},      {52, SHPT_POINT, 52},      {53, SHPT_MULTIPOINT, 53},
        {50 | kM, SHPT_ARCM, 50},     {51 | kZ, SHPT_POLYGONZ, 51}, {52 | kZ | kM, SHPT_POINTZ, 52},
        {53 | kM, SHPT_MULTIPOINTM, 53}, {32, SHPT_MULTIPATCH, 54}, {54 | kZ, SHPT_MULTIPATCH, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(shptable::ShapefileTypeOf(c.word), c.shapefile);
        EXPECT_EQ(shptable::DecodedKindOf(c.word), c.decoded);
    }
}

}  // namespace
