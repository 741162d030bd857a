// The class-library subset of the stand-in layer, in one include.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/mfc/array.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/list.h"
#include "platform/mfc/map.h"
#include "platform/mfc/object.h"
#include "platform/mfc/sync.h"
#include "platform/mfc/time.h"

#pragma GCC visibility pop
