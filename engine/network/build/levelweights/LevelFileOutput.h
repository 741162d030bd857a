// Output of a level file: little-endian words written through a buffer to
// a temporary file beside the target, which replaces the target in one
// step once it is complete. A failure or a drop deletes the temporary
// file and leaves the target as it was.
//
// The level formats hold 32-bit byte offsets: a file that would pass
// 0xFFFFFFFF bytes is refused, naming the target, before anything beyond
// the limit is written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class CBitStream;
class CFile;

namespace netbuild {

constexpr std::uint64_t kLevelFileLimit = 0xFFFFFFFFull;

class CLevelFileOutput {
public:
    // Creates the temporary file in the target's folder; CIMExceptionEx
    // -16 naming the folder when it cannot.
    explicit CLevelFileOutput(std::u16string target);
    ~CLevelFileOutput();  // drops an uncommitted file
    CLevelFileOutput(const CLevelFileOutput&) = delete;
    CLevelFileOutput& operator=(const CLevelFileOutput&) = delete;

    std::uint64_t Position() const noexcept { return m_position; }
    // CIMExceptionEx -16 naming the target unless `bytes` more fit.
    void Reserve(std::uint64_t bytes) const;
    void Word(std::uint32_t w);
    void Words(const std::vector<std::uint32_t>& words);
    void Bytes(const void* data, std::size_t n);
    void SeekTo(std::uint64_t position);
    // Flushes, closes and renames over the target; CIMExceptionEx -16
    // naming the target when the rename fails (the target is unchanged).
    void Commit();
    void Drop() noexcept;
    const std::u16string& Target() const noexcept { return m_target; }

private:
    void Flush();

    std::u16string m_target, m_temp;
    std::unique_ptr<CFile> m_file;
    std::vector<BYTE> m_buffer;
    std::uint64_t m_position = 0;
};

// Runs a writer of target from source: the cancel signal passes unchanged;
// any other failure reports code 4, then passes another signal on or
// raises CIMExceptionEx -16 with the cause, naming a file.
void WriteLevelFile(const std::u16string& target, const std::u16string& source, const std::function<void()>& write);

// The words written to a memory bit stream, padded to a word.
std::vector<std::uint32_t> StreamWords(CBitStream& stream);

}  // namespace netbuild
