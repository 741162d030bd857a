// Entry points of the attribute-index build.
//
// GetIxxBuildEntry: the process-wide entry whose BuildIndex builds one index
// from one table, reporting to an optional status pair and polling an
// optional canceller (the callers inside the engine pass no pair).
//
// RebuildAttributeIndexes: what the extraction application calls after it has
// written a target data set: every attribute index that the source data
// set's descriptor (<source>.idi) lists is built anew on <target>.kvo in
// <target>.idx/ and entered in <target>.idi. Data-set paths name the .kvo
// (any extension, or none, is replaced). Progress, warnings and errors go to
// `status` (may be null); nothing is thrown. A source without a descriptor
// is not an error: nothing happens. The result is the number of indexes
// entered in the target descriptor.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Bixx/build/IxxBuilder.h"

namespace kvo2x0ixx {

// Receiver of a build's messages.
class IBuildMessages {
public:
    virtual ~IBuildMessages() = default;
    virtual void Message(const std::u16string& text, int level) = 0;
};

// Receiver of a build's progress.
class IBuildProgress {
public:
    virtual ~IBuildProgress() = default;
    // kind is always 1.
    virtual void SetRange(int kind, int low, int high) = 0;
    virtual void SetPosition(int position, const std::u16string& text) = 0;
};

struct BuildStatusPair {
    IBuildMessages* messages = nullptr;
    IBuildProgress* progress = nullptr;
};

class CancelChecker {
public:
    virtual ~CancelChecker() = default;
    virtual bool IsCancelled() = 0;
};

// The status interface of one BuildIndex call over a pair and a canceller
// (either may be null).
class CIxxStatusAdapter final : public IStatusInfo {
public:
    CIxxStatusAdapter(const BuildStatusPair* pair, CancelChecker* canceller) : m_pair(pair), m_canceller(canceller) {}
    bool IsCancelled() override { return m_canceller != nullptr && m_canceller->IsCancelled(); }
    void Report(int level, const std::u16string& text) override {
        if (m_pair != nullptr && m_pair->messages != nullptr) m_pair->messages->Message(text, level);
    }
    void SetRange(int low, int high) override {
        if (m_pair != nullptr && m_pair->progress != nullptr) m_pair->progress->SetRange(1, low, high);
    }
    void SetProgress(const std::u16string& text, int position) override {
        if (m_pair != nullptr && m_pair->progress != nullptr) m_pair->progress->SetPosition(position, text);
    }

private:
    const BuildStatusPair* m_pair;
    CancelChecker* m_canceller;
};

class CIxxBuildEntry {
public:
    virtual ~CIxxBuildEntry() = default;
    // Builds one index; never throws. A builder that cannot be made builds
    // nothing.
    virtual void BuildIndex(const WCHAR* tablePath, const GUID* encoderId, const decore::str_t& encoderText,
                            const GUID* crackerId, const decore::str_t& crackerText, std::uint32_t flags,
                            std::uint32_t options, const WCHAR* indexPath, const GUID* indexGuid,
                            const BuildStatusPair* pair, CancelChecker* canceller);
};

// The one entry of the process (made at the first call).
CIxxBuildEntry* GetIxxBuildEntry();

int RebuildAttributeIndexes(const WCHAR* sourceDataSet, const WCHAR* targetDataSet, IStatusInfo* status);

}  // namespace kvo2x0ixx
