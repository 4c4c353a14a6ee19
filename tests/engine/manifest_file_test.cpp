/*
 * Checks that manifests written as a stream have the same bytes as the JSON document layer would
 * print. DocumentBytes parses a written file and prints it again, so any difference in escaping,
 * spacing or key order shows up. One test calls WriteManifestFile with awkward values and also
 * reads the file back; the other checks a manifest from a real snapshot.
 */
#include "tests/engine/SnapshotFixture.h"

#include "engine/ManifestFile.h"

namespace {

// The bytes the document layer writes for the same content: parsed back and printed again.
std::string DocumentBytes(const std::string& file) {
    // The byte order mark is taken off here and always put back at the end, so a manifest written
    // without it fails the comparison.
    std::string text = file.rfind("\xEF\xBB\xBF", 0) == 0 ? file.substr(3) : file;
    std::string printed;
    EXPECT_TRUE(SerializeJson(nlohmann::json::parse(text), printed));
    return "\xEF\xBB\xBF" + printed;
}

class ManifestFileTest : public SnapshotFixture {};

// Manifests are written front to back, without a document tree; the file must be byte for byte
// what the document layer would have written.
TEST_F(ManifestFileTest, StreamedManifestHasTheDocumentLayersBytes) {
    // Has characters with a short JSON escape, control characters without one, and text outside
    // ASCII, including one character that takes two UTF-16 units. The blank after \x7f ends the
    // hex escape; without it the letters of "caf" would be read as more hex digits.
    const CString tricky = CString(L"q\"uote back\\slash /slash \x01\x1f\b\t\n\f\r del\x7f caf\u00e9 ") +
                           CString(L"\U0001F600 \u20ac");
    ManifestHeader header;
    header.label = tricky;
    header.origin = L"user";
    header.kind = L"baseline";
    header.source = L"manual";
    header.includePatterns = L"*.*";
    header.excludePatterns = L"";
    // Each count has a different value, so reading the wrong one back as deletedFiles would be
    // noticed.
    header.directories = 1;
    header.files = 2;
    header.storedObjects = 3;
    header.changed = 4;
    header.newFiles = 5;
    header.modifiedFiles = 6;
    header.deletedFiles = 7;
    const std::vector<WatchedRoot> roots = {{L"root-01", tricky, L"C:\\src", true}, {L"root-02", L"", L"D:\\", false}};
    const CString hash = CString(L"sha256:") + kSha256Abc;

    struct Case {
        const char* name;
        std::vector<WatchedRoot> roots;
        int entries;
    } cases[] = {{"roots and entries", roots, 3}, {"nothing in the arrays", {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString path = temp / L"manifest.json";
        ASSERT_TRUE(WriteManifestFile(path, L"2025-01-02T03-04-05.006Z", header, c.roots, [&](JsonStreamWriter& writer) {
            // Entry 0 is a directory with size 0 and an empty hash; the others are files with a
            // hash.
            for (int i = 0; i < c.entries; ++i)
                WriteManifestEntry(writer, L"root-01", tricky + FormatString(L"\\%d", i), i ? L"file" : L"directory",
                                   L"new", i * 1000000000000LL, L"2024-05-06T07:08:09Z", i ? hash : CString());
        }));
        // The temporary name must be gone once the write has succeeded.
        EXPECT_FALSE(PathExists(path + L".tmp"));
        const std::string bytes = ReadBytesOr(path);
        EXPECT_EQ(DocumentBytes(bytes), bytes);

        // And it reads back as written.
        ManifestFacts facts;
        std::vector<SnapshotEntry> entries;
        EntryListSink sink(entries);
        CString error;
        ASSERT_TRUE(ReadManifestFile(path, &facts, &sink, error)) << error.GetString();
        EXPECT_EQ(tricky, facts.label);
        EXPECT_EQ(7, facts.deletedFiles);
        ASSERT_EQ(static_cast<size_t>(c.entries), entries.size());
        if (c.entries > 0) {
            EXPECT_EQ(tricky + L"\\2", entries[2].relativePath);
            // Two million million does not fit in 32 bits, so a size cut short on the way would
            // show.
            EXPECT_EQ(2000000000000LL, entries[2].size);
            EXPECT_EQ(hash, entries[2].hash);
        }
    }
}

TEST_F(ManifestFileTest, SnapshotManifestHasTheDocumentLayersBytes) {
    Write(L"a b\\it's odd \u00e9 \U0001F600.txt", "a");
    Write(L"sub\\dir\\b.txt", "bb");
    MakeFolders(Src(L"empty"));
    // A second root, not recursive and with quotes in its label, so the snapshot writes more than
    // one root and must escape the label.
    plan.watchedRoots.push_back({L"root-02", L"Second \"root\"", temp / L"second", false});
    MakeFolders(temp / L"second");
    ASSERT_TRUE(WriteBytes(temp / L"second\\c.txt", "c"));
    const SnapshotCreateResult result = Snapshot(L"Label with \\ and \"");
    ASSERT_TRUE(result.created);
    const std::string bytes = ReadBytesOr(GetManifestPath(plan, result.snapshotId));
    EXPECT_EQ(DocumentBytes(bytes), bytes);
}

}  // namespace
