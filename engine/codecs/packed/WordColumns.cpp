/*
 * Codes texts as dictionary words, or byte by byte where a word has no entry, in two passes over
 * the same values. Scan counts the elements that Sequence cuts a text into; BeginWrite turns those
 * counts into a dictionary, a code tree and a book and writes the head of the stream; Write then
 * cuts each text the same way and emits codes. The order is Attach, BeginScan, Scan per value,
 * EndScan, BeginWrite, Write per value, EndWrite. The run column passes its key settings to a word
 * column of its own.
 */
#include "engine/codecs/packed/WordColumns.h"

#include <cstring>

#include "platform/mfc/exceptions.h"

namespace packed {
namespace {

const BYTE kMarker = 0;

}  // namespace

void SWordParams::Write(CBitStream& s) const {
    WriteV5(s, maxBytes);
    WriteV5(s, threshold);
    s.WriteBit(split);
}
void SWordParams::Read(CBitStream& s) {
    maxBytes = ReadV5(s);
    threshold = ReadV5(s);
    split = s.ReadBitValue();
}

void BindWriterEx(SValueWriter& writer, const SWordParams& params, const CSymbolCoder* coder) {
    // Reset first so that fields not set below return to their defaults. The coder is kept as a
    // pointer and must outlive its use by the writer.
    writer = SValueWriter{};
    writer.maxBytes = params.maxBytes;
    writer.threshold = params.threshold;
    writer.split = params.split;
    writer.coder = coder;
}

void CPackedWordColumn::Attach(const SWordParams& params, CBitStream* out) {
    m_params = params;
    // The stream is held by pointer, so it must live until writing ends.
    m_out = out;
}

void CPackedWordColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SWordParams params;
    params.Read(source);
    Attach(params, out);
}

std::vector<std::string> CPackedWordColumn::Sequence(const SBitValue& value) const {
    const std::uint32_t n = BytesOf(value.bits);
    if (n > m_params.maxBytes) AfxThrowPlainException();
    const std::string text(static_cast<const char*>(value.data), n);
    std::vector<std::string> out;
    if (m_params.split) {
        // With split, "ab  c" gives "ab", "", "c", "", "". Adjacent, leading and trailing spaces
        // yield no element, since an empty one would stand for the marker. Without split the text
        // is one word, and an empty text gives a single marker in both cases.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) {
                out.push_back(text.substr(at, end - at));
                out.emplace_back();
            }
            at = end + 1;
        }
    } else if (!text.empty()) {
        out.push_back(text);
        out.emplace_back();
    }
    out.emplace_back();
    return out;
}

void CPackedWordColumn::BeginScan() { m_words.Clear(CSymbolArray::kVariable); }

int CPackedWordColumn::Scan(const SBitValue& value) {
    for (const std::string& e : Sequence(value)) {
        if (e.empty()) m_words.Add(&kMarker, 8, 1);
        else m_words.Add(e.data(), static_cast<std::uint32_t>(8 * e.size()), 1);
    }
    return 0;
}

void CPackedWordColumn::BeginWrite() {
    // The dictionary in length order, with its weights.
    m_dictionary.Init(CSymbolArray::kVariable);
    std::vector<std::uint32_t> weights;
    // Weights follow the dictionary index by index. A byte string met again adds to its weight, as
    // when a letter occurs in several words.
    auto add = [&](const BYTE* bytes, std::uint32_t length, std::uint32_t weight) {
        bool added = false;
        const std::size_t i = m_dictionary.InsertSorted(bytes, 8 * length, &added);
        if (added) weights.insert(weights.begin() + static_cast<std::ptrdiff_t>(i), weight);
        else weights[i] += weight;
    };
    const CSortedSymbolArray& words = m_words.Alphabet();
    const kvcodec::CWidthArray counts = m_words.Counts();
    for (std::size_t i = 0; i < words.GetCount(); ++i) {
        const BYTE* w = words.GetData(i);
        const std::uint32_t length = BytesOf(words.GetBits(i)), c = counts.Get(i);
        // With threshold 12, a 3-byte word seen 4 times gets an entry, and one seen 3 times does
        // not. The product is taken in 64 bits so that a large count cannot wrap.
        const bool whole = !(c <= 1 || std::uint64_t(length) * c < m_params.threshold);
        if (whole) add(w, length, c);
        // A word with its own entry is spelled out once, in the stored dictionary, so its bytes
        // weigh 1 each. Without an entry it is spelled at each occurrence, so its bytes weigh c.
        for (std::uint32_t b = 0; b < length; ++b) add(w + b, 1, whole ? 1 : c);
    }
    // A tree needs at least one symbol, so a scan without values still gets the marker.
    if (m_dictionary.GetCount() == 0) add(&kMarker, 1, 1);
    kvcodec::CWidthArray dictionaryCounts;
    dictionaryCounts.Resize(weights.size(), false);
    for (std::size_t i = 0; i < weights.size(); ++i) dictionaryCounts.Set(i, weights[i]);

    const CCodeTree tree = CCodeTree::Build(dictionaryCounts);
    auto book = std::make_unique<CCodeBook>();
    book->Build(m_dictionary, tree);
    m_book = std::move(book);
    m_coder.Bind(m_book.get());
    BindWriterEx(m_writer, m_params, &m_coder);

    // The tree precedes the dictionary because longer entries are spelled in its codes. Its leaves
    // hold dictionary indexes, so entries must be written in dictionary order.
    m_params.Write(*m_out);
    tree.Write(*m_out);
    WriteV5(*m_out, static_cast<std::uint32_t>(m_dictionary.GetCount()));
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < m_dictionary.GetCount(); ++i) {
        const BYTE* e = m_dictionary.GetData(i);
        const std::uint32_t length = BytesOf(m_dictionary.GetBits(i));
        // Length order puts one-byte entries first, so the bytes are known before a longer entry
        // is spelled with them. They leave previous unchanged: after them, lengths 3 and 5 are
        // written as three and then two one-bits, each run closed by a zero-bit.
        if (length == 1) {
            m_out->WriteBit(0);
            m_out->WriteBits(e, 8);
            continue;
        }
        if (length < previous) AfxThrowPlainException();
        m_out->WriteBit(1);
        for (std::uint32_t k = previous; k < length; ++k) m_out->WriteBit(1);
        m_out->WriteBit(0);
        for (std::uint32_t b = 0; b < length; ++b)
            if (!m_coder.WriteKey(e + b, 8, *m_out)) AfxThrowPlainException();
        previous = length;
    }
}

void CPackedWordColumn::WriteElement(const std::string& element) {
    const CSymbolCoder& coder = *m_writer.coder;
    const BYTE* p = reinterpret_cast<const BYTE*>(element.data());
    if (element.empty()) {
        if (!coder.WriteKey(&kMarker, 8, *m_out)) AfxThrowPlainException();
        return;
    }
    if (element.size() > m_writer.maxBytes) AfxThrowPlainException();
    // The whole word is tried first. Failing that, its bytes are coded singly, and a byte that the
    // scan did not meet raises the exception, possibly after earlier codes have gone out.
    if (coder.WriteKey(p, static_cast<std::uint32_t>(8 * element.size()), *m_out)) return;
    for (std::size_t b = 0; b < element.size(); ++b)
        if (!coder.WriteKey(p + b, 8, *m_out)) AfxThrowPlainException();
}

void CPackedWordColumn::Write(const SBitValue& value) {
    if (!m_writer.coder) AfxThrowPlainException();  // no BeginWrite
    for (const std::string& e : Sequence(value)) WriteElement(e);
}

int CPackedWordColumn::EndWrite() {
    // The writer and coder let go of their pointers before the book is destroyed. The dictionary
    // stays readable through Dictionary.
    m_writer = SValueWriter{};
    m_coder.Bind(nullptr);
    m_book.reset();
    return 1;
}

// ---- kind 15

void SRunWordParams::Write(CBitStream& s) const {
    s.WriteBit(lengthHasBase);
    // The base is written even when lengthHasBase is false, so the record has the same fields in
    // both cases and Read needs no branch.
    WriteV5(s, lengthBase);
    WriteV5(s, keyMaxBytes);
    WriteV5(s, keyThreshold);
    s.WriteBit(keySplit);
}
void SRunWordParams::Read(CBitStream& s) {
    lengthHasBase = s.ReadBitValue();
    lengthBase = ReadV5(s);
    keyMaxBytes = ReadV5(s);
    keyThreshold = ReadV5(s);
    keySplit = s.ReadBitValue();
}

void CPackedRunWordColumn::Attach(const SRunWordParams& params, CBitStream* out) {
    m_params = params;
    auto key = std::make_unique<CPackedWordColumn>();
    SWordParams k;
    k.maxBytes = params.keyMaxBytes;
    k.threshold = params.keyThreshold;
    k.split = params.keySplit;
    // The key column is attached before its ownership is moved into AttachRuns, after which key is
    // null. Both write to the same stream.
    key->Attach(k, out);
    AttachRuns(params.lengthHasBase, params.lengthBase, std::move(key), params.keyMaxBytes, out);
}

void CPackedRunWordColumn::AttachTemplate(CBitStream& source, CBitStream* out) {
    SRunWordParams params;
    params.Read(source);
    Attach(params, out);
}

}  // namespace packed
