// Section file: the layout of the compressed table file and of its .kvi.
//
//   0   4   magic: 0x4B564F32 "KVO2" (table), 0x4B564932 "KVI2" (.kvi)
//   4   4   version word 0x00000200
//   8   16  GUID of the file
//   24  4   text encoding word
//   28  8   directory position, v15 (at most four units; the rest zero)
//   36  ... sections in ascending id order (file bytes, unsigned): each its
//           payload, then its descriptor
//   dir     v7 count | per section: id (16) | v15 position of its descriptor
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/sections/Sections.h"

namespace kvcodec {

inline constexpr std::uint32_t kTableMagic = 0x4B564F32;
inline constexpr std::uint32_t kIndexMagic = 0x4B564932;

struct SSectionHeader {
    std::uint32_t magic = 0, version = 0;
    GUID fileId{};
    std::uint32_t encoding = 0;
    std::uint64_t directory = 0;
};
// Reads a header (the directory position as a v15); answers the bits read.
std::uint64_t ReadSectionHeader(CBitReader& in, SSectionHeader& out);
// Reads a directory: {id, position} pairs; answers the bits read. A count
// that the input cannot hold throws before anything is allocated.
std::uint64_t ReadSectionDirectory(CBitReader& in, std::vector<std::pair<GUID, std::uint64_t>>& out);

class CSectionFile {
public:
    CSectionFile(std::uint32_t version, std::uint32_t magic);

    // The section of an id, made by the section factory when the file has
    // none yet; null when the factory does not know the id.
    CSection* Section(const GUID& id);
    template <class T>
    T* SectionAs(std::uint8_t kind) {
        return dynamic_cast<T*>(Section(SectionId(kind)));
    }

    void SetEncoding(std::uint32_t word) { m_encoding = word; }
    std::uint32_t Encoding() const { return m_encoding; }
    const GUID& FileId() const { return m_fileId; }

    // The payloads already stream to the target up to this position (0:
    // none); Write then puts the descriptors after it.
    void SetStreamedEnd(std::uint64_t end) { m_streamedEnd = end; }
    // Writes the whole file to out at position 0. Only major version 2
    // writes; others throw "no realization" before anything is written.
    void Write(COutputStream& out);
    // Creates path (replacing it) and writes; false when it cannot be created
    // or written.
    bool WriteTo(const std::string& path);

private:
    struct SIdLess {
        bool operator()(const GUID& a, const GUID& b) const;
    };
    std::uint32_t m_version;
    std::uint32_t m_magic;
    GUID m_fileId;
    std::uint32_t m_encoding = 0x04E40409;  // cp1252, US English
    std::uint64_t m_streamedEnd = 0;
    std::map<GUID, std::unique_ptr<CSection>, SIdLess> m_sections;
};

}  // namespace kvcodec
