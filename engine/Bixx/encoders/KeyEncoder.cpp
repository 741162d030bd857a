/*
 * Holds what the encoders share, namely key width, field binding and reference counting, together
 * with a cracker that splits a key into quotient and remainder by a stored divisor. The divisor
 * comes from Setup or Read, and Crack works once the cracker has also been marked ready by Setup
 * or SetFlags.
 */
#include "engine/Bixx/encoders/KeyEncoder.h"

#include <cstdio>
#include <cstdlib>

namespace kvo2x0ixx {

// FILE FORMAT: class identifiers stored in the Header of index files.
const GUID DivCracker::kClassId = {0x890754E2, 0x48A7, 0x4F70, {0xA1, 0xC4, 0xFB, 0xF2, 0x1F, 0xF4, 0xD6, 0x2F}};
const GUID kFormulaEncoderId = {0x9B899476, 0xB7EE, 0x40A9, {0xA1, 0x5A, 0x07, 0x58, 0xBA, 0x27, 0xF9, 0x15}};

// Flag bits outside 0x0C are ignored; both 0x08 and 0x0C select the full 64 bits.
std::uint64_t KeyMask(std::uint32_t widthBits) {
    switch (widthBits & 0x0C) {
        case 0x00: return 0xFFFFull;
        case 0x04: return 0xFFFFFFFFull;
        default: return ~0ull;
    }
}

// Text after the number is allowed: "12;99" gives 12. Without leading digits the result is false
// and *value is 0.
bool LeadingNumber(const std::string& text, std::int64_t* value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    *value = std::strtoll(begin, &end, 10);
    return end != begin;
}

std::string Narrow(const decore::str_t& s) { return s.empty() ? std::string() : std::string(s.c_str()); }

long IEncoder::Release() {
    // The count is copied because the member is gone after the delete.
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

long ICracker::Release() {
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

bool IEncoder::SetFlags(std::uint32_t flags) {
    m_width = flags & 0x0C;
    m_mask = KeyMask(m_width);
    m_ready = true;
    return true;
}

// Anything but exactly one field is refused, leaving the members unchanged.
bool IEncoder::TakeField(const std::vector<FieldDescription>& fields) {
    if (fields.size() != 1) return false;
    m_fieldId = fields[0].id;
    m_fieldName = fields[0].name;
    m_fieldKind = fields[0].kind;
    return true;
}

// ---- DivCracker -------------------------------------------------------------

bool DivCracker::Setup(std::uint32_t flags, const decore::str_t& parameters) {
    if (parameters.empty()) return false;
    m_width = flags & 0x0C;
    std::int64_t d = 0;
    if (!LeadingNumber(Narrow(parameters), &d) || d == 0 || d == -1) return false;
    m_divisor = static_cast<std::uint64_t>(d);
    m_ready = true;
    return true;
}

bool DivCracker::SetFlags(std::uint32_t flags) {
    m_width = flags & 0x0C;
    m_ready = true;
    return true;
}

// With divisor 1000, key 12345 splits into 12 and 345. Without a divisor or before readiness both
// outputs stay untouched.
void DivCracker::Crack(std::uint64_t key, std::uint64_t* high, std::uint64_t* low) {
    if (!m_ready || m_divisor == 0) return;
    *high = key / m_divisor;
    *low = key % m_divisor;
}

void DivCracker::Write(CIxxOutput* out) {
    if (!m_ready || out == nullptr) return;
    out->Guid(kClassId);
    // Each 15-bit group takes two bytes: divisor 1000 gives length 2, 40000 gives 4.
    out->Vluint7(static_cast<std::uint64_t>(2 * Groups15(m_divisor)));
    out->Vluint15(m_divisor);
}

void DivCracker::Read(kvodb_utils::CPortableFileReader* in) {
    in->readVluint7();
    m_divisor = in->readVluint15();
}

void DivCracker::GetParameterText(decore::str_t* out) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(m_divisor)));
    *out = text;
}

}  // namespace kvo2x0ixx
