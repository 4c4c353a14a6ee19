// The files of one snapshot, kept lean for a new snapshot to compare with: one small record
// per file, found by its entry key (root id, "|", relative path, letter case included).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

class SnapshotFileIndex {
public:
    struct File {
        uint32_t keyStart = 0;
        uint32_t keyLength = 0;
        uint32_t lastWriteStart = 0;
        uint32_t lastWriteLength = 0;
        int64_t size = 0;
        unsigned char digest[32] = {};
        bool hasDigest = false;
    };

    // Entries of type "file" only; when two have one key, the later one counts.
    void Add(const SnapshotEntry& entry);
    // Builds the look-ups; call once after the last Add.
    void Seal();

    bool Empty() const { return m_byKey.empty(); }
    size_t Count() const { return m_byKey.size(); }
    // Null when the snapshot has no file of that key.
    const File* Find(const CString& rootId, const CString& relativePath) const;
    // The number of a found record (0 .. records-1), for callers that mark what they saw.
    size_t NumberOf(const File* file) const { return static_cast<size_t>(file - m_files.data()); }
    size_t Records() const { return m_files.size(); }
    bool IsCurrent(size_t number) const { return m_current[number]; }
    // The snapshot refers to this content (64 hex digits, either case).
    bool ContainsHash(const CString& hex) const;

    CString LastWriteUtc(const File& file) const;
    bool LastWriteEquals(const File& file, const CString& lastWriteUtc) const {
        return std::wstring_view(m_texts.data() + file.lastWriteStart, file.lastWriteLength) ==
               std::wstring_view(lastWriteUtc.Str());
    }
    CString Hash(const File& file) const;  // "sha256:" and the digits, or empty

private:
    std::wstring m_keys;
    std::wstring m_texts;
    std::vector<File> m_files;
    std::vector<bool> m_current;  // the record that counts for its key
    std::unordered_map<std::wstring_view, uint32_t> m_byKey;
    std::vector<std::array<unsigned char, 32>> m_digests;  // sorted
};

// Reads the newest readable snapshot into an index (found false when there is none).
bool LoadNewestSnapshotIndex(const BackupPlan& plan, SnapshotSummary& newest, bool& found, SnapshotFileIndex& index,
                             CString& error);
