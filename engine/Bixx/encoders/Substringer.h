// Pieces of a text for an index of substrings: first the whole trimmed
// text, then its words (separated by the space character only) in order.
#pragma once

#include "engine/core/text/str_t.h"

namespace kvo2x0ixx {

class Substringer {
public:
    // Raises "The object is already initialized" on a second call.
    void Init(const decore::str_t& text);
    // The next piece; false when there is none. Raises "The object is not
    // initialized" before Init.
    bool Next(decore::str_t* out);

private:
    bool m_initialized = false;
    bool m_done = false;
    bool m_started = false;
    bool m_wholeOnly = false;
    std::u16string m_rest;
};

}  // namespace kvo2x0ixx
