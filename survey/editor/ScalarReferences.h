// A stand-in for the survey product's units: the scalar reference
// environment (one per process) with the units of the built-in unit
// formats, and persistable scalar references.
#pragma once

namespace survey {

// Adds ScalarReferenceEnvironment and the scalar reference class to the
// process's class table unless the product's own are there.
void RegisterScalarReferenceClasses();

}  // namespace survey
