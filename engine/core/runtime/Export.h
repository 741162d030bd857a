#pragma once

// Marks a function or class as part of a deliverable's exported interface.
// Everything else is compiled with hidden visibility and stays internal.
#define QUILLON_EXPORT __attribute__((visibility("default")))
