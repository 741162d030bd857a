// Helpers of the packed-column tests: the bits a writer produced, and the
// values a kind-1 column decodes to.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace packedtest {

using coderbits::Bits;

// Every bit the body wrote, padded with zeros to a whole word.
inline std::vector<bool> Written(const std::function<void(CBitStream&)>& body) {
    CBitStream w(0);
    w.OpenMemory(4096, 256);
    body(w);
    const std::uint32_t bytes = w.Finish();
    w.RewindForRead();
    w.Seek(0);
    std::vector<bool> out;
    for (std::uint32_t i = 0; i < bytes * 8; ++i) out.push_back(w.ReadBitValue() != 0);
    return out;
}

// The expected bits padded like Written's.
inline std::vector<bool> Padded(const Bits& b) {
    std::vector<bool> v(b.Raw().begin(), b.Raw().end());
    while (v.size() % 32) v.push_back(false);
    return v;
}

// A readable stream holding what the body wrote.
inline std::unique_ptr<CBitStream> Reopened(const std::function<void(CBitStream&)>& body) {
    auto w = std::make_unique<CBitStream>(0);
    w->OpenMemory(1 << 16, 1024);
    body(*w);
    w->Finish();
    w->RewindForRead();
    w->Seek(0);
    return w;
}

// n values of a kind-1 column at the stream's position.
inline std::vector<std::int32_t> DecodeInts(CBitStream& s, std::size_t n) {
    netcoders::CDeltaFieldCoder coder;
    coder.SetStream(&s);
    coder.Begin();
    std::vector<std::uint32_t> raw(n);
    if (n) coder.ReadUInt32s(raw.data(), n);
    coder.End();
    return std::vector<std::int32_t>(raw.begin(), raw.end());
}

}  // namespace packedtest
