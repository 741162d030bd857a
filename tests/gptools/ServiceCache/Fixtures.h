// Shared pieces of the service cache tests: where the mobile-core library
// and the test service are, and a fake service that answers from a list of
// points while logging each request.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gptools/ServiceCache/MobileMapCache.h"
#include "tests/support/TempDir.h"

namespace gmsctest {

namespace fs = std::filesystem;

inline const fs::path kData = QUILLON_TEST_DATA_DIR;
inline const fs::path kService = kData / "mapservice";

inline std::string HalvanePath() {
    return (fs::path(QUILLON_TEST_HELPER_DIR) / ".." / "platform" / "halvane" / "libhalvane.so").lexically_normal().string();
}

// Answers every request through a function, logging operation codes.
class ScriptedService : public mapservice::MobileService {
public:
    using Answer = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;
    explicit ScriptedService(Answer a) : answer(std::move(a)) {}
    HRESULT HandleBinaryRequest(const gmsc::Ref<mapservice::BlobStream>& request,
                                gmsc::Ref<mapservice::BlobStream>& response) override {
        const auto& bytes = request->Bytes();
        requests.push_back(bytes);
        std::vector<std::uint8_t> out = answer(bytes);
        response = hostgp::Make<mapservice::BlobStream>();
        response->Import(out.data(), out.size());
        return S_OK;
    }
    std::vector<std::uint8_t> Operations() const {
        std::vector<std::uint8_t> ops;
        for (const auto& r : requests) ops.push_back(r.empty() ? 0xFF : r[0]);
        return ops;
    }
    Answer answer;
    std::vector<std::vector<std::uint8_t>> requests;
};

// An edits answer: status 0, the ignored short, then the three lists.
inline std::vector<std::uint8_t> EditsAnswer(const std::vector<std::pair<std::u16string, std::u16string>>& replies,
                                             const std::vector<std::u16string>& removals,
                                             const std::vector<std::pair<std::u16string, std::int32_t>>& commits) {
    gmsc::RequestWriter w;
    w.I32(0);
    w.U16(0);
    w.I32(static_cast<std::int32_t>(replies.size()));
    for (const auto& [gid, text] : replies) w.Text(gid), w.Text(text);
    w.I32(static_cast<std::int32_t>(removals.size()));
    for (const auto& gid : removals) w.Text(gid);
    w.I32(static_cast<std::int32_t>(commits.size()));
    for (const auto& [gid, value] : commits) w.Text(gid), w.I32(value);
    return w.Bytes();
}

struct Tracker : gmsc::IMobileTrackCancel {
    std::function<bool()> go = [] { return true; };
    bool Continue() override { return go(); }
};

}  // namespace gmsctest
