// The raw file behind the output stream of the codec objects.
#pragma once

#include <cstdint>
#include <string>

#include "engine/codecs/object/CodecObject.h"

namespace kvcodec {

class CRawFile : public COutputStream {
public:
    CRawFile() = default;
    ~CRawFile() override;
    CRawFile(const CRawFile&) = delete;
    CRawFile& operator=(const CRawFile&) = delete;

    // mode "w" (any case): creates or truncates for writing; "r": opens an
    // existing file for reading. Answers whether the file is open.
    bool Open(const std::string& path, const char* mode);
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }

    bool Seek(std::uint64_t offset) override;
    std::uint64_t Tell() override;
    bool Write(const BYTE* data, std::size_t count, std::size_t* written) override;

private:
    int m_fd = -1;
};

}  // namespace kvcodec
