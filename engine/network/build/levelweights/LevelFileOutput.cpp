/*
 * Collects output in a fixed-size buffer in front of a temporary file and swaps that file in only
 * on Commit. The position counts buffered bytes too, so a caller can record offsets without
 * forcing a flush. The destructor and Commit share the temporary name as their state: while it is
 * set, there is still a file to delete. The free functions wrap a whole writing run in error
 * reporting and turn a memory bit stream into words.
 */
#include "engine/network/build/levelweights/LevelFileOutput.h"

#include <algorithm>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/model/BitStream.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/files.h"

namespace netbuild {

namespace {

constexpr std::size_t kBufferBytes = 16384;

}  // namespace

CLevelFileOutput::CLevelFileOutput(std::u16string target) : m_target(std::move(target)) {
    m_temp = MakeTempFileName(m_target);
    try {
        m_file = std::make_unique<CFile>(m_temp.c_str(), CFile::modeCreate | CFile::modeWrite |
                                                             CFile::shareExclusive | CFile::typeBinary);
    } catch (CException*) {
        // The destructor does not run for an object whose constructor throws, so the temporary
        // name is cleaned up here.
        DeleteFileW(m_temp.c_str());
        throw;
    }
    m_buffer.reserve(kBufferBytes);
}

CLevelFileOutput::~CLevelFileOutput() { Drop(); }

void CLevelFileOutput::Reserve(std::uint64_t bytes) const {
    if (m_position + bytes > kLevelFileLimit)
        ThrowIMException(-16, (m_target + u": the file may not pass 4 GiB (its offsets are 32 bits)").c_str());
}

void CLevelFileOutput::Word(std::uint32_t w) {
    BYTE b[4];
    decore::StoreUInt32(b, w);
    Bytes(b, 4);
}

void CLevelFileOutput::Words(const std::vector<std::uint32_t>& words) {
    for (std::uint32_t w : words) Word(w);
}

void CLevelFileOutput::Bytes(const void* data, std::size_t n) {
    Reserve(n);
    const BYTE* p = static_cast<const BYTE*>(data);
    m_position += n;
    while (n > 0) {
        // A full buffer is flushed at once, so k is at least 1. With 10000 bytes held, another
        // 10000 go in as 6384, a flush, then 3616.
        const std::size_t k = std::min(kBufferBytes - m_buffer.size(), n);
        m_buffer.insert(m_buffer.end(), p, p + k);
        p += k;
        n -= k;
        if (m_buffer.size() == kBufferBytes) Flush();
    }
}

void CLevelFileOutput::Flush() {
    if (!m_buffer.empty()) m_file->Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
    m_buffer.clear();
}

void CLevelFileOutput::SeekTo(std::uint64_t position) {
    // Bytes still in the buffer belong at the old position and must go out before the seek.
    Flush();
    m_file->Seek(static_cast<LONGLONG>(position), CFile::begin);
    m_position = position;
}

void CLevelFileOutput::Commit() {
    Flush();
    m_file->Flush();
    m_file->Close();
    m_file.reset();
    if (!MoveFileExW(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING))
        ThrowIMException(-16, (m_target + u": cannot put the new file in place").c_str());
    // Cleared only after the move succeeded; a failed move leaves the name for Drop to delete.
    m_temp.clear();
}

void CLevelFileOutput::Drop() noexcept {
    if (m_file) m_file->Abort();
    m_file.reset();
    if (!m_temp.empty()) DeleteFileW(m_temp.c_str());
    m_temp.clear();
}

void WriteLevelFile(const std::u16string& target, const std::u16string& source, const std::function<void()>& write) {
    try {
        write();
    } catch (int signal) {
        if (signal != kBuildCancelled) CBuildLog::Message(u"%s", 4, BuildCodeText(4).c_str());
        throw;
    } catch (CException* e) {
        CBuildLog::Message(u"%s", 4, BuildCodeText(4).c_str());
        // The text is taken before Delete frees the exception.
        std::u16string text = ExceptionText(e);
        e->Delete();
        if (text.find(target) == std::u16string::npos && text.find(source) == std::u16string::npos)
            text = target + u": " + text;
        ThrowIMException(-16, text.c_str());
    }
}

std::vector<std::uint32_t> StreamWords(CBitStream& s) {
    const std::uint32_t bytes = s.Finish();
    // Rounds the byte count up: 5 bytes make (5 + 3) / 4 = 2 words.
    std::vector<std::uint32_t> words((bytes + 3) / 4);
    s.RewindForRead();
    s.Seek(0);
    for (std::uint32_t& w : words) w = s.ReadUInt32();
    return words;
}

}  // namespace netbuild
