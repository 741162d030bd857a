/*
 * Chooses by a chain of tests in which the first that settles the matter wins, with the map
 * application as the last resort.
 */
#include "launcher/choice/Choice.h"

namespace launcher {

Target ChooseApplication(const Situation& s) {
    if (!s.globeInstalled) return Target::Map;
    if (!s.verdicts.mapCompatible) return Target::Globe;
    if (s.mapRunning != s.globeRunning) return s.mapRunning ? Target::Map : Target::Globe;
    return s.verdicts.usesGlobe ? Target::Globe : Target::Map;
}

const char16_t* ServiceName(Target t) { return t == Target::Map ? u"Dorvane" : u"Orbisk"; }

}  // namespace launcher
