// Section 2 of a topology block decoded item by item into a caller's sink,
// with no array in between (see ExtRouteFile.h for the layout).
#pragma once

#include <cstdint>

#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/model/coders/RecordCoders.h"

class CExtRouteItemReader {
public:
    // Positions the block's stream at section 2 and begins its columns;
    // damage raises the archive exception (cause 5).
    explicit CExtRouteItemReader(CExtRouteBlock& block);
    // Ends the columns still begun, quietly (a read that failed).
    ~CExtRouteItemReader();
    CExtRouteItemReader(const CExtRouteItemReader&) = delete;
    CExtRouteItemReader& operator=(const CExtRouteItemReader&) = delete;

    std::uint32_t GetCount() const { return m_count; }
    // Calls sink(const CExtRouteItem&) for each of the block's V3 items in
    // order, then ends the columns. Once only.
    template <class Sink>
    void ReadAll(Sink&& sink);

private:
    // Ends the columns; damage when one of them failed.
    void End();

    CBitStream& m_stream;
    std::uint32_t m_count;
    netcoders::CDeltaFieldCoder m_c1, m_c2, m_c3;
    netcoders::CRleWordCoderV1 m_c4;
    // How many of the columns (in order) are begun.
    int m_begun = 0;
};

template <class Sink>
void CExtRouteItemReader::ReadAll(Sink&& sink) {
    if (m_begun != 4) netcoders::ThrowDamaged(m_stream);
    // The columns are interleaved value by value. The three integer
    // columns, the run counts of the edge codes, the edge codes themselves
    // and the plain bit come from a register window; the stream is read
    // directly (the window closed) for anything the window cannot give.
    CBitReadWindow window(m_stream);
    for (std::uint32_t i = 0; i < m_count; ++i) {
        CExtRouteItem item;
        const std::uint32_t first = m_c1.ReadUInt32At(window);
        item.first = static_cast<std::int32_t>(first);
        item.second = static_cast<std::int32_t>(first + m_c2.ReadUInt32At(window));
        item.third = static_cast<std::int32_t>(m_c3.ReadUInt32At(window));
        const netcoders::CCodedValue& v = m_c4.NextRecordAt(window);
        if (v.bits > 8) netcoders::ThrowDamaged(m_stream);
        item.value = v.bits > 0 ? *static_cast<const BYTE*>(v.dest) : 0;
        if (window.Ensure(1)) {
            item.bit = static_cast<std::uint8_t>(window.Bits() & 1u);
            window.Drop(1);
        } else {
            window.Close();
            item.bit = static_cast<std::uint8_t>(m_stream.ReadBitValue());
            window.Open();
        }
        sink(static_cast<const CExtRouteItem&>(item));
    }
    window.Close();
    End();
}
