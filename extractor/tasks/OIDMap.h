// Object-id map: the source object id of every output position, stored as
// runs of consecutive ids. Filled first (AddOID), looked up afterwards: the
// first lookup sorts the runs and ends the filling for good.
#pragma once

#include <cstddef>
#include <vector>

#include "extractor/dda/DDAObject.h"

namespace dda {

class DDACountMap : public IDDAOIDMapEdit {
public:
    int GetCount() override { return m_count; }

protected:
    int m_count = 0;
};

class DDARangeOIDMap : public DDACountMap {
public:
    struct Run {
        int first;   // output start in output order, source start in source order
        int second;  // the other start
        int length;
    };

    int GetSourceOID(int position) override;
    int GetIndex(int sourceOID) override;
    // Throws the wide text "Map sorted" after the first lookup.
    int AddOID(int sourceOID) override;
    // AddOID of first, first + 1, ... first + count - 1, in one step.
    int AddOIDs(int first, int count);
    // Makes room for `runs` more runs without reallocating (see CountRuns).
    void ReserveRuns(std::size_t runs) { m_byOutput.reserve(m_byOutput.size() + runs); }

    const std::vector<Run>& OutputRuns() const { return m_byOutput; }

private:
    void SortOnce();
    static int Lookup(const std::vector<Run>& runs, int key);

    std::vector<Run> m_byOutput;
    std::vector<Run> m_bySource;
    bool m_sorted = false;
};

// The runs AddOID of each of ids in turn makes in an empty map.
std::size_t CountRuns(const std::vector<int>& ids);

inline IDDAOIDMapEdit* CreateRangeOIDMap() { return NewDDA<DDARangeOIDMap>(); }

}  // namespace dda
