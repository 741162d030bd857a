/*
 * Builds the binary requests, sends them and takes the edits answer apart. The free functions and
 * EditsRequest fill a RequestWriter; SendRequest then passes its bytes to the service object or,
 * without one, to ExecuteServiceRequest for the web form. Failures leave a text in a per-thread
 * slot and throw the plain int kRequestFailed, so a catcher reads LastRequestFailure on the same
 * thread. EditsRequest depends on its call order, because it goes back to fill in counts and
 * offsets.
 */
#include "gptools/ServiceCache/MapServiceRequest.h"

#include <algorithm>

#include "platform/host/mapservice/Http.h"

namespace gmsc {

namespace {

// One text per thread, so requests running on different threads do not overwrite each other's
// reason.
std::string& Failure() {
    thread_local std::string why;
    return why;
}

[[noreturn]] void Fail(std::string why) {
    // The reason is stored before the throw because the thrown int carries no text.
    SetRequestFailure(std::move(why));
    throw kRequestFailed;
}

// The common start of requests 1 and 7. Requests 2 and 6 order their fields differently and write
// their own; the layer index is cut to 16 bits in each of them.
void Header(RequestWriter& w, std::uint8_t op, std::uint32_t checksum, const str_t& version, int index) {
    w.U8(op);
    w.U32(checksum);
    w.Text(version.w_str());
    w.U16(static_cast<std::uint16_t>(index));
}

void Box(RequestWriter& w, const CDoubleBox8& box) {
    w.U8(1);
    w.Rectangle({box.xmin, box.ymin, box.xmax, box.ymax});
    w.U8(1);
    w.U8(0);
    w.U32(0);
}

// The namespace of the host object model's messages.
constexpr const char16_t* kNamespace = u"http://quillon.invalid/mapservice/mobile";

}  // namespace

const std::string& LastRequestFailure() { return Failure(); }
void SetRequestFailure(std::string why) { Failure() = std::move(why); }

RequestWriter DescriptionRequest() {
    RequestWriter w;
    w.U8(0);
    return w;
}

RequestWriter FeatureCountRequest(std::uint32_t checksum, const str_t& version, int index, const CDoubleBox8& box) {
    RequestWriter w;
    Header(w, 7, checksum, version, index);
    Box(w, box);
    return w;
}

RequestWriter FeaturesRequest(std::uint32_t checksum, const str_t& version, int index, const CDoubleBox8& box) {
    RequestWriter w;
    Header(w, 1, checksum, version, index);
    w.U32(0);
    if (box.BaseKind() == CDoubleBox8::kBox) Box(w, box);
    return w;
}

RequestWriter TileRequest(std::uint32_t checksum, int index, const Rect& tile, std::uint32_t width,
                          std::uint32_t height) {
    RequestWriter w;
    w.U8(2);
    w.U32(checksum);
    w.U16(static_cast<std::uint16_t>(index));
    w.Rectangle(tile);
    w.U32(width);
    w.U32(height);
    w.U8(35);
    w.U8(0);
    return w;
}

EditsRequest::EditsRequest(std::uint32_t checksum, int index, const str_t& version,
                           const std::vector<str_t>& fieldNames, const str_t& geometryColumn) {
    m_w.U8(6);
    m_w.U32(checksum);
    m_w.U16(1);
    m_w.U16(static_cast<std::uint16_t>(index));
    m_w.Text(version.w_str());
    // The geometry column counts as one more field after the attributes. With 3 attribute fields
    // the count is 4 and the geometry has field index 3, the number a changed record uses for it.
    m_w.U16(static_cast<std::uint16_t>(fieldNames.size() + 1));
    for (const auto& n : fieldNames) m_w.Text(n.w_str());
    m_w.Text(geometryColumn.w_str());
    m_countAt = m_w.Position();
    m_count = 0;
    m_w.U32(0);
}

void EditsRequest::AddIdentifier(const str_t& gid) {
    m_w.Text(gid.w_str());
    ++m_count;
}

void EditsRequest::EndIdentifiers() {
    // The count is known only now: go back, overwrite the 0, then return to the end so that the
    // next section is appended and does not overwrite the identifiers.
    const std::size_t end = m_w.Position();
    m_w.Seek(m_countAt);
    m_w.U32(m_count);
    m_w.Seek(end);
}

void EditsRequest::BeginSection() {
    // The count's position, the counter and the index are shared by the sections, so one section
    // must be ended before the next begins; entries left in m_index would be listed again in the
    // new section.
    m_countAt = m_w.Position();
    m_count = 0;
    m_index.clear();
    m_w.U32(0);
    m_w.U32(0);  // index offset, filled in at the end
    m_w.U32(0);
}

void EditsRequest::BeginRecord(const str_t& gid) {
    // The offset is taken before the record's bytes are written, so call this first for a record.
    // The identifier itself goes only into the index.
    m_index.emplace_back(std::u16string(gid.w_str()), static_cast<std::uint32_t>(m_w.Position()));
}

void EditsRequest::EndSection() {
    if (m_count == 0) {
        // Only the count: the offset and index words are taken back.
        m_w.Seek(m_countAt + 4);
        return;
    }
    // The sort is stable, so records with equal identifiers keep the order in which they were
    // written.
    std::stable_sort(m_index.begin(), m_index.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t indexAt = m_w.Position();
    for (const auto& [gid, offset] : m_index) {
        m_w.Text(gid);
        m_w.U32(offset);
        m_w.U32(0);
    }
    const std::size_t end = m_w.Position();
    // For a section starting at byte 100 the count goes to 100 and the index offset to 104; the
    // word at 108 stays 0 and the first record begins at 112.
    m_w.Seek(m_countAt);
    m_w.U32(m_count);
    m_w.U32(static_cast<std::uint32_t>(indexAt));
    m_w.Seek(end);
}

// Fills out while reading, so after false it may hold the status and some of the entries; the
// caller must not use them.
bool ParseEditsResponse(const std::vector<std::uint8_t>& bytes, EditsResponse& out) {
    ResponseReader r(bytes);
    std::uint16_t ignored = 0;
    std::int32_t n = 0;
    if (!(r.I32(out.status) && r.U16(ignored))) return false;
    // Each entry holds at least one length byte per text (and 4 bytes per
    // number): counts are bounded by the bytes left before anything grows.
    if (!r.I32(n) || n < 0 || static_cast<std::size_t>(n) > r.Remaining() / 2) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::u16string a, b;
        if (!(r.Text(a) && r.Text(b))) return false;
        out.replies.emplace_back(std::move(a), std::move(b));
    }
    if (!r.I32(n) || n < 0 || static_cast<std::size_t>(n) > r.Remaining()) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::u16string a;
        if (!r.Text(a)) return false;
        out.removals.push_back(std::move(a));
    }
    // A commit takes at least 5 bytes, one for the text's length and four for the number: with 12
    // bytes left, a count above 2 is refused before the loop.
    if (!r.I32(n) || n < 0 || static_cast<std::size_t>(n) > r.Remaining() / 5) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::u16string a;
        std::int32_t v = 0;
        if (!(r.Text(a) && r.I32(v))) return false;
        out.commits.emplace_back(std::move(a), v);
    }
    return r.AtEnd();
}

Ref<BlobStream> SendRequest(const RequestWriter& request, const Ref<MobileService>& service, const str_t& url) {
    Ref<BlobStream> in = hostgp::Make<BlobStream>();
    in->Import(request.Data(), request.Size());
    // Cleared before sending, so a reason from an earlier request is not taken for this one's.
    SetRequestFailure(std::string());
    if (service) {
        Ref<BlobStream> out;
        if (FAILED(service->HandleBinaryRequest(in, out))) {
            // A service reached over the web says why.
            const std::string& why = mapservice::LastRequestError();
            Fail(why.empty() ? "the service's binary request failed" : why);
        }
        // A call that reports success can still leave the answer null; callers read the returned
        // stream without testing it, so that case ends here.
        if (!out) Fail("the service gave no answer");
        return out;
    }
    Ref<BlobStream> out = hostgp::Make<BlobStream>();
    ExecuteServiceRequest(in, url, out);
    return out;
}

void ExecuteServiceRequest(const Ref<BlobStream>& request, const str_t& url, const Ref<BlobStream>& response) {
    Ref<mapservice::PropertySet> properties = hostgp::Make<mapservice::PropertySet>();
    properties->SetProperty(u"messageformat", 2);
    properties->SetProperty(u"HTTPTIMEOUT", 100000);
    Ref<mapservice::ServiceRequestHandler> handler = hostgp::Make<mapservice::ServiceRequestHandler>();
    handler->SetProperties(properties);
    Ref<mapservice::RequestMessage> message = handler->CreateRequestMessage();
    message->name = u"ExecuteRequest";
    message->xmlNamespace = kNamespace;
    const std::uint8_t* data;
    std::size_t count;
    request->Export(&data, &count);
    // The bytes are copied into the message's own array, so the message does not point into the
    // request stream.
    message->Parameters()->AddByteArray(u"requestData", std::vector<std::uint8_t>(data, data + count));
    Ref<mapservice::RequestMessage> answer;
    if (FAILED(handler->Send(message, url.w_str(), answer))) Fail(handler->LastError());
    const int at = answer->Parameters()->Find(u"ExecuteRequestResult");
    std::vector<std::uint8_t> bytes;
    // A negative position means the result is absent; testing it first keeps it from being used as
    // an index.
    if (at < 0 || FAILED(answer->Parameters()->GetByteArray(at, bytes))) Fail("the answer holds no ExecuteRequestResult");
    response->Import(bytes.data(), bytes.size());
}

}  // namespace gmsc
