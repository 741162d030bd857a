// The DDA symbol classes: the values of a new symbol, and the fill's hold on
// its outline.
#include <gtest/gtest.h>

#include "extractor/dda/DDASymbols.h"

namespace dda {
namespace {

// Each Create function returns one counted reference, and Attach takes it over without adding
// another, so the count of 1 checked on the marker is the smart pointer's own.
TEST(DDASymbols, NewSymbolsHaveKindThreeAndTheirDefaults) {
    auto marker = DDAPtr<DDAMarkerSymbol>::Attach(CreateMarkerSymbol());
    auto line = DDAPtr<DDALineSymbol>::Attach(CreateLineSymbol());
    auto fill = DDAPtr<DDAFillSymbol>::Attach(CreateFillSymbol());
    // The casts give the list one element type; the three pointers are of unrelated concrete
    // classes.
    for (IDDASymbol* s : {static_cast<IDDASymbol*>(marker.get()), static_cast<IDDASymbol*>(line.get()),
                          static_cast<IDDASymbol*>(fill.get())})
        EXPECT_EQ(s->GetKind(), kNewSymbol);
    EXPECT_EQ(DDARefCount(marker.get()), 1);
    EXPECT_EQ(marker->GetColor(), 0u);
    EXPECT_EQ(marker->GetStyle(), 0);
    EXPECT_EQ(marker->GetSize(), 2.0);
    EXPECT_EQ(line->GetColor(), 0u);
    EXPECT_EQ(line->GetStyle(), 0);
    EXPECT_EQ(line->GetWidth(), 0.5);
    EXPECT_EQ(fill->GetOutline(), nullptr);
    EXPECT_EQ(fill->GetStyle(), 0);
    EXPECT_EQ(fill->GetBackColor(), 0u);
    EXPECT_EQ(fill->GetColor(), 0u);
    // Each class answers its own interface only.
    EXPECT_EQ(dynamic_cast<IDDALineSymbol*>(static_cast<IDDASymbol*>(marker.get())), nullptr);
    EXPECT_EQ(dynamic_cast<IDDAFillSymbol*>(static_cast<IDDASymbol*>(line.get())), nullptr);
}

// The counts are the test's own reference plus the fill's, so a held outline stands at 2 and a
// dropped one at 1.
TEST(DDASymbols, AFillHoldsItsOutlineAndReleasesItWhenReplacedOrDestroyed) {
    auto first = DDAPtr<DDALineSymbol>::Attach(CreateLineSymbol());
    auto second = DDAPtr<DDALineSymbol>::Attach(CreateLineSymbol());
    auto fill = DDAPtr<DDAFillSymbol>::Attach(CreateFillSymbol());
    fill->SetOutline(first.get());
    EXPECT_EQ(DDARefCount(first.get()), 2);
    {
        // GetOutline hands out a reference the caller must release. Attach owns it here, which
        // makes 3 until the block ends.
        auto got = DDAPtr<IDDALineSymbol>::Attach(fill->GetOutline());
        EXPECT_EQ(got.get(), static_cast<IDDALineSymbol*>(first.get()));
        EXPECT_EQ(DDARefCount(first.get()), 3);
    }
    fill->SetOutline(first.get());  // the same outline again: unchanged
    EXPECT_EQ(DDARefCount(first.get()), 2);
    fill->SetOutline(second.get());
    EXPECT_EQ(DDARefCount(first.get()), 1);
    EXPECT_EQ(DDARefCount(second.get()), 2);
    // This drops the last reference to the fill, so its destruction must give the second outline
    // back.
    fill.reset();
    EXPECT_EQ(DDARefCount(second.get()), 1);
}

}  // namespace
}  // namespace dda
