// The ATL classes of the stand-in layer.
#pragma once

#include "atl/regkey.h"
