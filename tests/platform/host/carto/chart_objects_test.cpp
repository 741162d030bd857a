// The host's bar chart symbol: its fields, deep copies and comparisons,
// and its persisted stream (bytes hand-derived from the layout, read back,
// refused when cut or altered).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/stream.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/TextObjects.h"
#include "tests/platform/host/carto/CloneHelpers.h"

namespace {

using carto_test::As;

std::string Saved(IUnknown* object) {
    _com_ptr_t<IPersistStream> persist = As<IPersistStream>(object);
    IStream* stream = nullptr;
    com::CreateMemoryStream(nullptr, 0, &stream);
    EXPECT_EQ(persist->Save(stream, FALSE), S_OK);
    std::string bytes;
    com::MemoryStreamBytes(stream, bytes);
    stream->Release();
    return bytes;
}

HRESULT LoadInto(IUnknown* object, const std::string& bytes) {
    IStream* stream = nullptr;
    com::CreateMemoryStream(bytes.data(), bytes.size(), &stream);
    const HRESULT hr = As<IPersistStream>(object)->Load(stream);
    stream->Release();
    return hr;
}

using carto_test::Equal;

std::string F64(double v) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &v, 8);
    return s;
}

}  // namespace

// A new chart's stream, byte by byte; a callout put on it adds its class
// identifier; a copy is equal and deep, and a changed field tells them apart.
TEST(ChartObjects, BarChartStreamAndCopies) {
    hostcarto::RegisterTextClasses();
    _com_ptr_t<IHostBarChartSymbol> chart = hostcarto::NewBarChartSymbol();
    ASSERT_TRUE(chart);
    const std::string flat = std::string("\x01\x00", 2) + std::string("\0\0\0\0\0\0\x18\x40", 8) + F64(0) + std::string("\x01\x00\x00", 3) + F64(0) +
                             std::string("\x00", 1);
    EXPECT_EQ(Saved(chart), flat);

    _com_ptr_t<IHostChartCalloutHolder> holder = As<IHostChartCalloutHolder>(chart);
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->put_Callout(hostcarto::NewTextBackground(CLSID_LineCallout)), S_OK);
    const std::string withCallout = flat.substr(0, flat.size() - 1) + std::string("\x01", 1) +
                                    std::string("\xD3\x9E\xD0\xC8\xBB\x4F\xD1\x11\x9A\x72\x00\x80\xC7\xEC\x5C\x96", 16);
    EXPECT_EQ(Saved(chart), withCallout);

    _com_ptr_t<IHostClone> copy;
    ASSERT_EQ(As<IHostClone>(chart)->Clone(&copy), S_OK);
    EXPECT_TRUE(Equal(chart, copy));
    _com_ptr_t<IUnknown> mine, theirs;
    holder->get_Callout(&mine);
    As<IHostChartCalloutHolder>(copy)->get_Callout(&theirs);
    EXPECT_NE(mine.GetInterfacePtr(), theirs.GetInterfacePtr());
    As<IHostChart3D>(copy)->put_Thickness(2);
    EXPECT_FALSE(Equal(chart, copy));
    holder->put_Callout(nullptr);
    EXPECT_EQ(Saved(chart), flat);
    hostcarto::UnregisterTextClasses();
}

// A chart whose axes are a line of another model is not saved: nothing is
// written and the save fails, rather than a stream without its axes.
TEST(ChartObjects, ForeignAxesAreNotSaved) {
    struct Foreign final : com::Object<IHostLineSymbol> {
        HRESULT GetColor(IHostColor** c) override {
            *c = nullptr;
            return S_OK;
        }
        HRESULT PutColor(IHostColor*) override { return S_OK; }
        HRESULT GetWidth(double* w) override {
            *w = 1;
            return S_OK;
        }
        HRESULT PutWidth(double) override { return S_OK; }
    };
    _com_ptr_t<IHostBarChartSymbol> chart = hostcarto::NewBarChartSymbol();
    IHostLineSymbol* foreign = new Foreign;
    chart->put_Axes(foreign);
    foreign->Release();
    IStream* stream = nullptr;
    com::CreateMemoryStream(nullptr, 0, &stream);
    EXPECT_EQ(As<IPersistStream>(chart)->Save(stream, FALSE), E_FAIL);
    std::string bytes;
    com::MemoryStreamBytes(stream, bytes);
    EXPECT_TRUE(bytes.empty());
    stream->Release();
}

// Every field and the axes' line come back from the stream; a cut stream,
// another version, a flag byte of 2 and bytes left over are refused and
// change nothing.
TEST(ChartObjects, BarChartStreamReadBack) {
    hostcarto::RegisterTextClasses();
    _com_ptr_t<IHostBarChartSymbol> chart = hostcarto::NewBarChartSymbol();
    chart->put_VerticalBars(VARIANT_TRUE);
    chart->put_Width(9.5);
    chart->put_Spacing(2);
    chart->put_ShowAxes(VARIANT_FALSE);
    hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
    line->SetSize(1.5);
    chart->put_Axes(As<IHostLineSymbol>(hostcarto::NewSymbolObject(line)));
    As<IHostChart3D>(chart)->put_Display3D(VARIANT_TRUE);
    As<IHostChart3D>(chart)->put_Thickness(4);
    As<IHostChartCalloutHolder>(chart)->put_Callout(hostcarto::NewTextBackground(CLSID_LineCallout));
    const std::string bytes = Saved(chart);

    _com_ptr_t<IHostBarChartSymbol> back = hostcarto::NewBarChartSymbol();
    ASSERT_EQ(LoadInto(back, bytes), S_OK);
    EXPECT_TRUE(Equal(chart, back));
    EXPECT_EQ(Saved(back), bytes);

    const std::string fresh = Saved(hostcarto::NewBarChartSymbol());
    std::string otherVersion = bytes, badFlag = bytes;
    otherVersion[0] = 2;
    badFlag[1] = 2;  // vertical bars
    for (const std::string& bad : {bytes.substr(0, bytes.size() - 1), bytes.substr(0, 3), otherVersion, badFlag,
                                   bytes + std::string(1, '\0'), std::string()}) {
        _com_ptr_t<IHostBarChartSymbol> target = hostcarto::NewBarChartSymbol();
        EXPECT_EQ(LoadInto(target, bad), E_FAIL) << bad.size();
        EXPECT_EQ(Saved(target), fresh);
    }
    hostcarto::UnregisterTextClasses();
}

// A new pie's and a new stacked chart's streams, byte by byte.
TEST(ChartObjects, PieAndStackedStreamsOfNewCharts) {
    const std::string pie = std::string("\x01\x01", 2) + F64(90) + std::string("\x01\x00\x00", 3) + F64(0) + F64(0) +
                            std::string("\x00", 1);
    EXPECT_EQ(Saved(hostcarto::NewPieChartSymbol()), pie);
    const std::string stacked = std::string("\x01\x00", 2) + F64(6) + std::string("\x01\x00\x00", 3) + F64(0) +
                                std::string("\x00", 1);
    EXPECT_EQ(Saved(hostcarto::NewStackedChartSymbol()), stacked);
}

// Every field of a pie and of a stacked chart comes back from its stream; a
// copy is deep and equal until a field of its own kind changes; charts of
// different kinds are never equal and never read each other's streams.
TEST(ChartObjects, PieAndStackedReadBackAndCopies) {
    hostcarto::RegisterTextClasses();
    hostcarto::Ref<hostcarto::ISymbol> line = hostcarto::NewSymbol(hostcarto::SymbolKind::SimpleLine);
    line->SetSize(1.5);

    _com_ptr_t<IHostPieChartSymbol> pie = hostcarto::NewPieChartSymbol();
    pie->put_Geographic(VARIANT_FALSE);
    As<IHostMarkerSymbol>(pie)->put_Angle(0);
    pie->put_UseOutline(VARIANT_FALSE);
    pie->put_Outline(As<IHostLineSymbol>(hostcarto::NewSymbolObject(line)));
    As<IHostChart3D>(pie)->put_Display3D(VARIANT_TRUE);
    As<IHostChart3D>(pie)->put_Thickness(7);
    ASSERT_EQ(As<IHostChart3D>(pie)->put_Tilt(40), S_OK);
    As<IHostChartCalloutHolder>(pie)->put_Callout(hostcarto::NewTextBackground(CLSID_LineCallout));

    _com_ptr_t<IHostStackedChartSymbol> stacked = hostcarto::NewStackedChartSymbol();
    stacked->put_VerticalBars(VARIANT_TRUE);
    stacked->put_Width(12);
    stacked->put_Outline(As<IHostLineSymbol>(hostcarto::NewSymbolObject(line)));
    As<IHostChart3D>(stacked)->put_Thickness(3);

    const std::string pieBytes = Saved(pie), stackedBytes = Saved(stacked);
    _com_ptr_t<IHostPieChartSymbol> pieBack = hostcarto::NewPieChartSymbol();
    ASSERT_EQ(LoadInto(pieBack, pieBytes), S_OK);
    EXPECT_TRUE(Equal(pie, pieBack));
    double tilt = 0;
    As<IHostChart3D>(pieBack)->get_Tilt(&tilt);
    EXPECT_EQ(tilt, 40);
    _com_ptr_t<IHostStackedChartSymbol> stackedBack = hostcarto::NewStackedChartSymbol();
    ASSERT_EQ(LoadInto(stackedBack, stackedBytes), S_OK);
    EXPECT_TRUE(Equal(stacked, stackedBack));
    EXPECT_EQ(Saved(stackedBack), stackedBytes);

    for (IUnknown* chart : {static_cast<IUnknown*>(pie), static_cast<IUnknown*>(stacked)}) {
        _com_ptr_t<IHostClone> copy;
        ASSERT_EQ(As<IHostClone>(chart)->Clone(&copy), S_OK);
        EXPECT_TRUE(Equal(chart, copy));
        As<IHostChart3D>(chart)->get_Thickness(&tilt);
        As<IHostChart3D>(copy)->put_Thickness(tilt + 1);
        EXPECT_FALSE(Equal(chart, copy));
    }
    _com_ptr_t<IHostClone> pieCopy;
    As<IHostClone>(pie)->Clone(&pieCopy);
    As<IHostMarkerSymbol>(pieCopy)->put_Angle(90);
    EXPECT_FALSE(Equal(pie, pieCopy));

    EXPECT_EQ(As<IHostChart3D>(hostcarto::NewBarChartSymbol())->put_Tilt(5), E_NOTIMPL);
    EXPECT_FALSE(Equal(hostcarto::NewBarChartSymbol(), hostcarto::NewStackedChartSymbol()));
    EXPECT_EQ(As<IHostClone>(hostcarto::NewBarChartSymbol())->Assign(As<IHostClone>(stacked)), E_INVALIDARG);
    EXPECT_EQ(LoadInto(hostcarto::NewStackedChartSymbol(), pieBytes), E_FAIL);
    EXPECT_EQ(LoadInto(hostcarto::NewPieChartSymbol(), stackedBytes), E_FAIL);
    std::string cut = pieBytes.substr(0, pieBytes.size() - 1);
    const std::string fresh = Saved(hostcarto::NewPieChartSymbol());
    _com_ptr_t<IHostPieChartSymbol> target = hostcarto::NewPieChartSymbol();
    EXPECT_EQ(LoadInto(target, cut), E_FAIL);
    EXPECT_EQ(Saved(target), fresh);
    hostcarto::UnregisterTextClasses();
}
