/*
 * Keeps fixed-size records in equally large pages and turns a record index into a page and an
 * offset. Init works out the page size and allocates the pages; Get and Set test the index and
 * then copy through At, which tests nothing itself.
 */
#include "engine/network/build/steps/RecordBuffer.h"

#include <cstring>
#include <new>

#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/steps/BuildStep.h"

namespace netbuild {

// The size must not be 0, which Init rules out first. For 100000 records of 12 bytes the page
// starts at 4092 and doubles to 16368, where 1200000 / 16368 gives 73 full pages. Doubling keeps
// it a multiple of 12, so no record straddles two pages.
std::size_t CRecordBuffer::PageSizeFor(std::uint64_t count, std::uint32_t size) {
    const std::uint64_t total = count * size;
    std::size_t page = 4096 - (4096 % size);
    if (page == 0) page = size;  // records larger than 4096 bytes: one per page to start
    while (total / page > 128) page *= 2;
    return page;
}

bool CRecordBuffer::Init(std::uint32_t count, std::uint32_t size, std::uint16_t type) {
    m_pages.clear();
    m_type = type;
    m_count = 0;
    m_size = size;
    m_pageSize = 0;
    if (count == 0 || size == 0) return true;
    try {
        const std::uint64_t total = std::uint64_t{count} * size;
        m_pageSize = PageSizeFor(count, size);
        const std::uint64_t pages = total / m_pageSize + (total % m_pageSize ? 1 : 0);
        m_pages.reserve(static_cast<std::size_t>(pages));
        for (std::uint64_t p = 0; p < pages; ++p) m_pages.emplace_back(new std::uint8_t[m_pageSize]);
    } catch (const std::bad_alloc&) {
        m_pages.clear();
        m_pageSize = 0;
        ReportCode(63);
        CBuildLog::Status(u"RecCount: %i. RecSize %i. MemorySize %i", static_cast<int>(count), static_cast<int>(size),
                          static_cast<int>(static_cast<std::uint64_t>(count) * size));
        return false;
    }
    // Set only once every page exists: after a failure the count is still 0, and Get and Set
    // refuse every index.
    m_count = count;
    return true;
}

std::uint8_t* CRecordBuffer::At(std::uint32_t index) const {
    const std::uint64_t at = std::uint64_t{index} * m_size;
    return m_pages[static_cast<std::size_t>(at / m_pageSize)].get() + at % m_pageSize;
}

bool CRecordBuffer::Get(std::uint32_t index, void* destination) const {
    if (index >= m_count) return false;
    std::memcpy(destination, At(index), m_size);
    return true;
}

bool CRecordBuffer::Set(std::uint32_t index, const void* source) {
    if (index >= m_count) return false;
    std::memcpy(At(index), source, m_size);
    return true;
}

}  // namespace netbuild
