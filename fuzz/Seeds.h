// Seeds of every fuzz target, made from the test data.
#pragma once

#include <string>

namespace fuzz {

// Writes the seeds into <folder>/<target>/; the number written.
int MakeSeeds(const std::string& folder);

}  // namespace fuzz
