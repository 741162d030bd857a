// A paged in-memory array of fixed-size records: no allocation larger than
// a page, at most 129 pages, each page a multiple of the record size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace netbuild {

class CRecordBuffer {
public:
    virtual ~CRecordBuffer() = default;
    // False, with code 63 and the status line of the sizes in the build
    // log, when the memory cannot be had. Record contents are undefined
    // until set.
    bool Init(std::uint32_t count, std::uint32_t size, std::uint16_t type);

    std::uint64_t GetByteSize() const noexcept { return std::uint64_t{m_count} * m_size + 12; }
    std::uint32_t GetCount() const noexcept { return m_count; }
    std::uint32_t GetRecordSize() const noexcept { return m_size; }
    std::uint16_t GetType() const noexcept { return m_type; }
    std::size_t PageSize() const noexcept { return m_pageSize; }
    std::size_t PageCount() const noexcept { return m_pages.size(); }
    // Copy one record out or in; false for an index at or beyond the count.
    bool Get(std::uint32_t index, void* destination) const;
    bool Set(std::uint32_t index, const void* source);
    // The record in place (index below the count).
    std::uint8_t* At(std::uint32_t index) const;

    // The page size for `count` records of `size` bytes: 4096 cut to a
    // multiple of the size, doubled while more than 128 pages would fill.
    static std::size_t PageSizeFor(std::uint64_t count, std::uint32_t size);

private:
    std::uint16_t m_type = 0;
    std::uint32_t m_count = 0, m_size = 0;
    std::size_t m_pageSize = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_pages;
};

}  // namespace netbuild
