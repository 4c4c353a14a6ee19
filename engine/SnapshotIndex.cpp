/*
 * Keeps the files of one snapshot in a few shared arrays: key texts and time texts run together in
 * two strings, and each record points into them by start and length. Add fills the arrays, and
 * Seal then builds the key map and the sorted digest list that Find and ContainsHash search. The
 * loader feeds manifest entries into an index through a sink and seals it after the read.
 */
#include "engine/SnapshotIndex.h"

#include <algorithm>
#include <cstring>

#include "engine/ContentHash.h"
#include "engine/ManifestFile.h"
#include "engine/ObjectHash.h"
#include "engine/SnapshotReader.h"

namespace {

std::wstring_view KeyView(const std::wstring& arena, uint32_t start, uint32_t length) {
    return std::wstring_view(arena.data() + start, length);
}

}  // namespace

void SnapshotFileIndex::Add(const SnapshotEntry& entry) {
    if (entry.type != L"file") return;
    File file;
    // Example: root id "r1" and path "a\b.txt" as the first entry give the key "r1|a\b.txt" with
    // start 0 and length 10; the next key starts at 10.
    file.keyStart = static_cast<uint32_t>(m_keys.size());
    m_keys += entry.rootId.Str();
    m_keys += L'|';
    m_keys += entry.relativePath.Str();
    file.keyLength = static_cast<uint32_t>(m_keys.size() - file.keyStart);
    file.lastWriteStart = static_cast<uint32_t>(m_texts.size());
    m_texts += entry.lastWriteUtc.Str();
    file.lastWriteLength = static_cast<uint32_t>(m_texts.size() - file.lastWriteStart);
    file.size = entry.size;
    CString hex;
    // An entry without a usable hash keeps its record, so the file is still known by its key; only
    // its content cannot be matched.
    file.hasDigest = GetObjectHex(entry.hash, hex) && HexToDigest(hex, file.digest);
    m_files.push_back(file);
}

void SnapshotFileIndex::Seal() {
    // What the growth of the arrays left over is given back: the index lives through a whole scan.
    m_keys.shrink_to_fit();
    m_texts.shrink_to_fit();
    m_files.shrink_to_fit();
    // The map's keys are views into m_keys, so it is built only after the shrinking above, which
    // may move that text. An Add after Seal could move it again and leave the views dangling.
    m_byKey.clear();
    m_byKey.reserve(m_files.size());
    m_current.assign(m_files.size(), false);
    for (uint32_t i = 0; i < m_files.size(); ++i) {
        const File& file = m_files[i];
        auto [it, inserted] = m_byKey.emplace(KeyView(m_keys, file.keyStart, file.keyLength), i);
        if (!inserted) {
            // Example: records 3 and 7 have one key. Record 7 takes over the map entry and record
            // 3 loses its flag, so the key is counted once when deleted files are counted.
            m_current[it->second] = false;
            it->second = i;
        }
        m_current[i] = true;
    }
    m_digests.clear();
    m_digests.reserve(m_byKey.size());
    for (const auto& item : m_byKey) {
        const File& file = m_files[item.second];
        if (!file.hasDigest) continue;
        std::array<unsigned char, 32> digest;
        std::memcpy(digest.data(), file.digest, 32);
        m_digests.push_back(digest);
    }
    // ContainsHash uses a binary search, which needs this order. Files with equal content leave
    // one digest.
    std::sort(m_digests.begin(), m_digests.end());
    m_digests.erase(std::unique(m_digests.begin(), m_digests.end()), m_digests.end());
}

// The result points into m_files and is good only while the index is neither changed nor replaced.
const SnapshotFileIndex::File* SnapshotFileIndex::Find(const CString& rootId, const CString& relativePath) const {
    if (m_byKey.empty()) return nullptr;
    std::wstring key;
    key.reserve(static_cast<size_t>(rootId.GetLength() + relativePath.GetLength() + 1));
    key += rootId.Str();
    key += L'|';
    key += relativePath.Str();
    const auto it = m_byKey.find(std::wstring_view(key));
    return it == m_byKey.end() ? nullptr : &m_files[it->second];
}

bool SnapshotFileIndex::ContainsHash(const CString& hex) const {
    std::array<unsigned char, 32> digest;
    if (!HexToDigest(hex, digest.data())) return false;
    return std::binary_search(m_digests.begin(), m_digests.end(), digest);
}

CString SnapshotFileIndex::LastWriteUtc(const File& file) const {
    return CString(m_texts.substr(file.lastWriteStart, file.lastWriteLength));
}

CString SnapshotFileIndex::Hash(const File& file) const {
    return file.hasDigest ? L"sha256:" + DigestToHex(file.digest) : CString();
}

namespace {

class IndexSink : public ManifestEntrySink {
public:
    explicit IndexSink(SnapshotFileIndex& index) : m_index(index) {}
    void Clear() override { m_index = SnapshotFileIndex(); }
    void Add(SnapshotEntry&& entry) override { m_index.Add(entry); }

private:
    SnapshotFileIndex& m_index;
};

}  // namespace

// When no snapshot is found the index is sealed all the same, so look-ups work and find nothing.
bool LoadNewestSnapshotIndex(const BackupPlan& plan, SnapshotSummary& newest, bool& found, SnapshotFileIndex& index,
                             CString& error) {
    index = SnapshotFileIndex();
    IndexSink sink(index);
    if (!FindNewestSnapshot(plan, newest, found, sink, error)) return false;
    index.Seal();
    return true;
}
