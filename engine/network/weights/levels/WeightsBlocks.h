// A block of a level's weights file held by the level block cache (edge
// weights in table 1, turn weights in table 2).
#pragma once

#include <cstdint>

#include "engine/network/weights/levels/BlockCache.h"
#include "engine/network/weights/weightfiles/WeightsFiles.h"

class CWeightsCachedBlock final : public CCachedBlock {
public:
    CWeightsCachedBlock(const CMyUnkPtr<netweights::CWeightsFileI>& file, std::uint32_t n) : m_file(file), m_n(n) {}
    // The opened block (empty until loaded).
    netweights::CWeightsBlockI* Block() const { return m_block.Object(); }

protected:
    // The file's OpenBlock: its exceptions pass on.
    void Load() override { m_file->OpenBlock(m_n, m_block); }
    void Unload() override { m_block.Reset(); }

private:
    CMyUnkPtr<netweights::CWeightsFileI> m_file;
    std::uint32_t m_n;
    CMyUnkPtr<netweights::CWeightsBlockI> m_block;
};
