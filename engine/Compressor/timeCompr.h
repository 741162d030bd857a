// Time coding (V9 tables only): date-time values in milliseconds, cut into
// whole seconds (NumLen 64-bit classes, delta or base form) and, when
// keepMilliseconds is set, milliseconds through an embedded NL32 coder.
//
//   | field             | bits        | value                                       |
//   |-------------------|-------------|---------------------------------------------|
//   | check sums        | 2 x 16      | header sum, value sum                       |
//   | all-null bit      | 1           | 1: every value null; nothing follows        |
//   | millisecond mode  | 1 or 2      | 0 none; 1 1 embedded coder (reader: 1 0 =   |
//   |                   |             | 10 raw bits after each non-null value)      |
//   | asIsFlag          | 1           | 0                                           |
//   | nullFlag          | 1 [+Var5]   | 1 + leaf index of class 255                 |
//   | baseFlag          | 1 [+Var5_64]| 0 delta form; 1 base form + the mean        |
//   | multFlag          | 1           | 0                                           |
//   | class tree        | stored tree | compact shape                               |
//   | ms coder header   | ref. header | mode 1 1 only: the NL32 V9 reference header |
//   | (align)           |             | first sum                                   |
//   | values            | per value   | null: code of class 255; else the class code|
//   |                   |             | and payload of the seconds (delta: minus the|
//   |                   |             | previous non-null seconds from 0; base:     |
//   |                   |             | minus the mean), then in mode 1 1 the       |
//   |                   |             | milliseconds as the embedded coder's value  |
//   | (align)           |             | second sum                                  |
//
// seconds = floor(ms / 1000), milliseconds = ms - 1000 * seconds (0..999).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/numlen.h"

namespace decore {
// A date-time column value: signed milliseconds from the column's epoch.
struct datetime_t {
    std::int64_t ms = 0;
};
}  // namespace decore

namespace kvodb_utils {

// Kind of the generic value record that carries a date-time (i64: milliseconds).
constexpr CdfValueKind kCdfDateTimeKind = CdfValueKind::DateTime;

class CdfTimeCompressor : public CBaseCdfCompressor {
public:
    // V2 raises "TimeDate compressor not supported (V2 version)".
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

private:
    void Analyze();
    void Write();

    CHuffTree m_deltaTree;
    CHuffTree m_baseTree;
    CdfNL32compressor m_msCoder;
    std::vector<std::int64_t> m_seconds;
    std::vector<std::uint8_t> m_nulls;
    std::vector<std::int32_t> m_ms;        // of the non-null values
    std::vector<std::uint32_t> m_classes;  // delta class << 16 | base class
    int m_nullCount = 0;
    bool m_allNull = false;
    bool m_baseForm = true;
    std::int64_t m_mean = 0;
    std::uint64_t m_size = 0;
};

}  // namespace kvodb_utils
