// The binary requests to a map service: their layouts and the channel that
// carries them (the service's own binary entry, or "ExecuteRequest" over
// HTTP when there is none). Coding of every value: platform/host/mapservice/
// Wire.h. Layouts, in order of their fields:
//
//   0 description   byte 0
//   7 feature count byte 7, word checksum, text version, short layer index,
//                   byte 1, rectangle, byte 1, byte 0, word 0
//                   -> int status; int count when the status is 0
//   1 features      byte 1, word checksum, text version, short layer index,
//                   word 0, then for an x/y box only: byte 1, rectangle,
//                   byte 1, byte 0, word 0
//                   -> int status; the feature payload when 0
//   2 raster tile   byte 2, word checksum, short layer index, rectangle,
//                   word width, word height (pixels), byte 35, byte 0
//                   -> the tile's bytes
//   6 edits         see EditsRequest
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/geometry/shp.h"
#include "engine/core/text/str_t.h"
#include "platform/host/mapservice/ServiceObjects.h"
#include "platform/host/mapservice/Wire.h"

namespace gmsc {

using decore::str_t;
using mapservice::BlobStream;
using mapservice::MobileService;
using mapservice::wire::Rect;
using RequestWriter = mapservice::wire::Writer;
using ResponseReader = mapservice::wire::Reader;
template <class T>
using Ref = hostgp::Ref<T>;

// Thrown (as an int) when a request fails or its answer cannot be used.
inline constexpr int kRequestFailed = 16000;

RequestWriter DescriptionRequest();
RequestWriter FeatureCountRequest(std::uint32_t checksum, const str_t& version, int index, const CDoubleBox8& box);
RequestWriter FeaturesRequest(std::uint32_t checksum, const str_t& version, int index, const CDoubleBox8& box);
RequestWriter TileRequest(std::uint32_t checksum, int index, const Rect& tile, std::uint32_t width,
                          std::uint32_t height);

// The edits request:
//   header      byte 6, word checksum, short 1, short layer index, text
//               version, short field count + 1, text per field name, text
//               geometry column name
//   identifiers word count, text per feature (its global identifier)
//   changes     word count; when not 0: word index offset, word 0, the
//               records, the index
//   full        laid out as the changes
// A section's index has one entry per identifier in ascending order (code
// unit by code unit): text identifier, word record offset from the start of
// the request, word 0. A section's count is written as 0 first and filled in
// at its end.
class EditsRequest {
public:
    EditsRequest(std::uint32_t checksum, int index, const str_t& version, const std::vector<str_t>& fieldNames,
                 const str_t& geometryColumn);
    void AddIdentifier(const str_t& gid);
    void EndIdentifiers();
    // Sections 3 and 4: BeginSection, then per feature BeginRecord (which
    // notes the record's offset) and its bytes through Writer(), then
    // EndSection.
    void BeginSection();
    void BeginRecord(const str_t& gid);
    void CountFeature() { ++m_count; }
    void EndSection();
    RequestWriter& Writer() { return m_w; }

private:
    RequestWriter m_w;
    std::size_t m_countAt = 0;
    std::uint32_t m_count = 0;
    std::vector<std::pair<std::u16string, std::uint32_t>> m_index;
};

// The edits answer: status, an ignored short, reply pairs, removals and
// commits. False for an answer that does not parse to its end.
struct EditsResponse {
    std::int32_t status = 0;
    std::vector<std::pair<std::u16string, std::u16string>> replies;
    std::vector<std::u16string> removals;
    std::vector<std::pair<std::u16string, std::int32_t>> commits;
};
bool ParseEditsResponse(const std::vector<std::uint8_t>& bytes, EditsResponse& out);

// Sends a request: through service when there is one (a failing entry
// throws kRequestFailed, no web request is tried), else by HTTP to url.
Ref<BlobStream> SendRequest(const RequestWriter& request, const Ref<MobileService>& service, const str_t& url);
// The web-service form: "ExecuteRequest" with "requestData", the answer in
// "ExecuteRequestResult". Throws kRequestFailed.
void ExecuteServiceRequest(const Ref<BlobStream>& request, const str_t& url, const Ref<BlobStream>& response);

// Why the last request on this thread failed ("" after a success).
const std::string& LastRequestFailure();
void SetRequestFailure(std::string why);

}  // namespace gmsc
