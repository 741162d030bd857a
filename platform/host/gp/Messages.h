// Geoprocessing messages: one message (type, error code, description) and
// the ordered message list a tool writes into.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/host/gp/Object.h"
#include "platform/host/gp/Text.h"
#include "platform/win32/types.h"

namespace hostgp {

// Message types, as the host stores them.
enum MessageType : int {
    kMessageInformative = 0,
    kMessageWarning = 50,
    kMessageError = 100,
    kMessageAbort = 200,
    kMessageOther = 101,  // a level the host does not know
};

// VARIANT_BOOL answers.
inline constexpr std::int16_t kVariantTrue = -1;
inline constexpr std::int16_t kVariantFalse = 0;

class Message : public Object {
public:
    Message() = default;
    Message(int type, int code, Text description)
        : m_type(type), m_code(code), m_description(std::move(description)) {}

    int Type() const { return m_type; }
    int ErrorCode() const { return m_code; }
    const Text& Description() const { return m_description; }
    void SetType(int type) { m_type = type; }
    void SetErrorCode(int code) { m_code = code; }
    void SetDescription(Text text) { m_description = std::move(text); }

    // Exactly kVariantTrue for an error, else kVariantFalse.
    std::int16_t IsError() const { return m_type == kMessageError ? kVariantTrue : kVariantFalse; }

private:
    int m_type = kMessageInformative;
    int m_code = 0;
    Text m_description;
};

class Messages : public Object {
public:
    // Replaces the content by n informative messages without text.
    void SetSize(int n);
    int Count() const { return static_cast<int>(m_items.size()); }
    // The message at index; empty past the end (E_INVALIDARG in result).
    Ref<Message> At(int index, HRESULT* result = nullptr) const;

    HRESULT AddWarning(const Text& text);
    HRESULT AddMessage(const Text& text);
    HRESULT AddError(int code, const Text& text);
    HRESULT AddAbort(const Text& text);
    HRESULT Add(int type, int code, const Text& text);
    // Overwrites the message at index; E_INVALIDARG past the end.
    HRESULT Replace(int index, int type, int code, const Text& text);

    // True when a message reports itself an error.
    bool HasError() const;

private:
    std::vector<Ref<Message>> m_items;
};

}  // namespace hostgp

#pragma GCC visibility pop
