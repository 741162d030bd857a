/*
 * Assembles the edge and turn attribute sets of a level. The order of the Add calls fixes the
 * numbering, and the returned set holds its own references to the providers.
 */
#include "engine/network/weights/attributes/LevelAttributeSets.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/attributes/NamedAttributes.h"
#include "engine/network/weights/attributes/WeightAttributes.h"
#include "engine/network/weights/attributes/WeightedAttributes.h"

CVirtualRef<CAttributeSet> BuildEdgeAttributeSet(CLevelData& level, CAttributeSetI* weightSource,
                                                 const CMyUnkPtr<CWeightNameList>& weightNames,
                                                 CLevelBlockLoader* loader) {
    // Edge weights are required, whereas the turn set below does without turn weights and may come
    // out empty.
    if (!level.EdgeWeights()) ThrowIMException(-16);
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    CVirtualRef<CWeightAttributes> weights(new CWeightAttributes(
        CMyUnkPtr<netweights::CWeightsFileI>(level.EdgeWeights()), CWeightAttributes::kEdgeWeights, loader));
    set->Add(weights.Get());
    if (weightSource) {
        set->Add(weightSource);
        // Being listed as well as principal, the source has its count read again after Refresh;
        // attributes it gains push the derived ones up.
        set->SetPrincipal(weightSource);
    }
    CVirtualRef<CWeightedAttributeSet> derived(new CWeightedAttributeSet);
    // Init goes before Add, which reads the provider's count at once.
    derived->Init(&level, weightNames, loader);
    set->Add(derived.Get());
    return set;
}

CVirtualRef<CAttributeSet> BuildTurnAttributeSet(CLevelData& level, CLevelBlockLoader* loader) {
    CVirtualRef<CAttributeSet> set(new CAttributeSet);
    if (level.TurnWeights()) {
        CVirtualRef<CWeightAttributes> turns(new CWeightAttributes(
            CMyUnkPtr<netweights::CWeightsFileI>(level.TurnWeights()), CWeightAttributes::kTurnWeights, loader));
        set->Add(turns.Get());
    }
    if (level.Topology().GetFlag1()) {
        CVirtualRef<CNamedAttributeList> named(new CNamedAttributeList);
        // Filled before joining the set, for the same reason.
        named->Add(kTurnRestriction, 2, 1.0f, 1);
        set->Add(named.Get());
    }
    return set;
}
