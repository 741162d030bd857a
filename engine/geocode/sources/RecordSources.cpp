#include "engine/geocode/sources/RecordSources.h"
