// The class-library subset of the stand-in layer, in one include.
#pragma once

#include "mfc/array.h"
#include "mfc/exceptions.h"
#include "mfc/file.h"
#include "mfc/list.h"
#include "mfc/map.h"
#include "mfc/object.h"
#include "mfc/sync.h"
#include "mfc/time.h"
