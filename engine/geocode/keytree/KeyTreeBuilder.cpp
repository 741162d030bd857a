#include "engine/geocode/keytree/KeyTreeBuilder.h"
