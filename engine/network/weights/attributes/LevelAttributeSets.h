// The two attribute sets a level reader builds right after opening the
// level's data: edge attributes and turn attributes.
#pragma once

#include "engine/network/weights/attributes/AttributeSet.h"
#include "engine/network/weights/levels/LevelData.h"

// The turn attribute of a level whose topology file has its second flag.
inline constexpr char16_t kTurnRestriction[] = u"TurnRestriction";

// The level's edge weights (kind 1), then the weight source, which also
// becomes the principal provider (left out when empty), then the level's
// derived edge attributes over the weight names (none: no weight names),
// in this order. The engine error -16 when the level has no edge weights.
CVirtualRef<CAttributeSet> BuildEdgeAttributeSet(CLevelData& level, CAttributeSetI* weightSource,
                                                 const CMyUnkPtr<CWeightNameList>& weightNames,
                                                 CLevelBlockLoader* loader);

// The level's turn weights (kind 2) when it has them, then, when the
// topology file's second flag is set, "TurnRestriction" (kind 2, value
// 1.0, usage word 1). A level with neither gets an empty set.
CVirtualRef<CAttributeSet> BuildTurnAttributeSet(CLevelData& level, CLevelBlockLoader* loader);
