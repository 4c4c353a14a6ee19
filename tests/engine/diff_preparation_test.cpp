/*
 * Compares a file stored in a snapshot with the file on disk or with the same file in the previous
 * snapshot, and checks the text the diff view gets. The fixture writes objects and manifests
 * straight into the repository folders, with made-up hashes, so no snapshot is ever taken. A test
 * puts an object in place, sets up the other side, calls Build and then looks at the compare line,
 * the note and the lines turned into one string by Render. The last test checks the line splitting
 * that explains the blank lines in those results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/DiffPreparation.h"
#include "engine/Paths.h"
#include "tests/common/TestSupport.h"

namespace {

// Turns a diff into one short string for comparison: "=a -b +c" is a kept, b removed, c added. A
// blank line shows as its mark alone, so "=a + +" holds two added blank lines.
std::wstring Render(const std::vector<DiffLine>& diff) {
    std::wstring out;
    for (const DiffLine& line : diff) {
        if (!out.empty()) out += L' ';
        out += line.op == DiffOp::Equal ? L'=' : (line.op == DiffOp::Added ? L'+' : L'-');
        out += line.text.Str();
    }
    return out;
}

// One digit repeated 64 times has the length of a SHA-256 in hex. It is only a name for PutObject
// to store under, not the hash of the content.
CString Hash(wchar_t digit) { return CString(L"sha256:") + CString(digit, 64); }

const wchar_t kNewer[] = L"2025-01-02T00-00-00.000Z";
const wchar_t kOlder[] = L"2025-01-01T00-00-00.000Z";

// A repository with two labelled snapshots, a live root and objects written by hand.
class DiffPreparationTest : public ::testing::Test {
protected:
    void SetUp() override {
        plan.repositoryFolder = temp / L"repo";
        plan.watchedRoots.push_back({L"root-01", L"Live", temp / L"live", true});
        SnapshotSummary newer;
        newer.id = kNewer;
        newer.label = L"Newer";
        SnapshotSummary older;
        older.id = kOlder;
        older.label = L"Older";
        // The order matters: newest first, so the snapshot after the current one in the list is
        // its predecessor. The oldest one has none.
        plan.snapshots = {newer, older};
        plan.currentSnapshotId = kNewer;
        entry.rootId = L"root-01";
        entry.relativePath = L"doc.txt";
        entry.type = L"file";
        entry.hash = Hash(L'a');
        ASSERT_TRUE(MakeFolders(temp / L"live"));
    }

    void PutObject(wchar_t digit, const std::string& bytes) {
        const CString hex(digit, 64);
        ASSERT_TRUE(WriteBytes(GetRepositoryDataFolder(plan.repositoryFolder) + L"\\objects\\" + hex.Left(2) + L"\\" + hex,
                               bytes));
    }

    void PutPreviousManifest(const std::string& entries) {
        // The manifest holds nothing but entries, so the tests also rely on the reader accepting
        // one without the other fields. The text is inserted as it is and must already be valid
        // JSON.
        ASSERT_TRUE(WriteBytes(GetRepositoryDataFolder(plan.repositoryFolder) + L"\\snapshots\\" + kOlder +
                                   L"\\manifest.json",
                               "{\"entries\":[" + entries + "]}"));
    }

    // A diff that cannot be shown is still a success here: BuildDiffData returns true with valid
    // set, and the reason is in the note. Tests for refused input therefore check the note and not
    // the return value.
    DiffData Build(DiffMode mode) {
        DiffData diff;
        EXPECT_TRUE(BuildDiffData(plan, entry, mode, diff));
        EXPECT_TRUE(diff.valid);
        EXPECT_EQ(mode, diff.mode);
        EXPECT_EQ(CString(L"Diff - ") + entry.relativePath, diff.title);
        return diff;
    }

    // gtest builds a new fixture object for each test, so a test may change the plan or the entry
    // freely.
    TempFolder temp;
    BackupPlan plan;
    SnapshotEntry entry;
};

TEST_F(DiffPreparationTest, AgainstTheDisk) {
    // 2 * 1024 * 1024 bytes, the largest size that is still compared; the case with one byte more
    // is refused.
    const std::string twoMiB(2097152, 'x');
    struct Case {
        const char* name;
        // The old side of the diff. The UTF-16 case passes its length, 2 bytes of mark plus 4
        // characters of 2 bytes = 10, because the literal contains zero bytes that would otherwise
        // end the string. The literal is split after \xFE, since the following letter a would be
        // read as another hex digit.
        std::string snapshot;
        // The new side. No value means there is no file, which is different from a file with no
        // content.
        std::optional<std::string> disk;
        const wchar_t* outcome;  // the compare line after "Newer  <->  current disk version"
        // Null stands for the "not found" note, which contains the temporary path and so is put
        // together in the loop.
        const wchar_t* note;
        // Null skips the check, which spares the 2 MiB case a line of that length. For "a" against
        // "a\n" the sides split into 1 and 3 lines, hence 2 added.
        const wchar_t* lines;
    } cases[] = {
        {"utf16 against utf8", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), std::string("a\nc"),
         L" - 1 added, 1 removed", L"", L"=a -b +c"},
        {"line ends only", "x\r\ny", std::string("x\ny"), L" - The file is identical to current disk version", L"",
         L"=x =y"},
        {"line break added", "a", std::string("a\n"), L" - 2 added, 0 removed", L"", L"=a + +"},
        {"only a byte-order mark is empty text", "\xEF\xBB\xBF", std::string(""),
         L" - The file is identical to current disk version", L"", L"="},
        {"binary", "a", std::string("a\0b", 3), L"", L"Binary files are not supported by the V1 diff view.", L""},
        {"exactly 2 MiB", twoMiB, twoMiB, L" - The file is identical to current disk version", L"", nullptr},
        {"one byte more", "x", twoMiB + "x", L"", L"Diff is only available for text files up to 2 MB in V1.", L""},
        {"deleted from disk", "a\nb", std::nullopt, L" - 0 added, 2 removed", nullptr, L"-a -b"},
    };
    const CString diskPath = temp / L"live\\doc.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutObject(L'a', c.snapshot);
        // Clears the file of the previous case; without this the case with no disk file would find
        // an old one. The result is ignored because there may be nothing to delete.
        DeleteFileW(diskPath);
        if (c.disk) {
            ASSERT_TRUE(WriteBytes(diskPath, *c.disk));
        }
        const DiffData diff = Build(DiffMode::CurrentDisk);
        EXPECT_EQ(CString(L"Newer  <->  current disk version") + c.outcome, diff.compareLine);
        const CString note = c.note ? CString(c.note) : CString(L"Current disk file not found:\r\n") + diskPath;
        EXPECT_EQ(note, diff.note);
        if (c.lines) {
            EXPECT_EQ(std::wstring(c.lines), Render(diff.lines));
        }
        // The disk path is listed only when both sides were read as text. A binary or oversized
        // file exists but leaves a note, so just the relative path appears.
        const bool readBoth = c.disk && note.IsEmpty();
        EXPECT_EQ(readBoth ? CString(L"doc.txt\r\n") + diskPath : CString(L"doc.txt"), diff.pathsText);
    }
}

TEST_F(DiffPreparationTest, AnsiTextDecodesWithTheCodePage) {
    // In code page 1252 the byte E9 is é and 80 is the euro sign. Under another code page the same
    // bytes can mean other characters, and the comparison with the UTF-8 object would fail for no
    // fault of the diff.
    if (GetACP() != 1252) GTEST_SKIP() << "the test run pins a Western code page (1252); this one is " << GetACP();
    PutObject(L'a', "caf\xC3\xA9 \xE2\x82\xAC\n");  // UTF-8
    ASSERT_TRUE(WriteBytes(temp / L"live\\doc.txt", "caf\xE9 \x80\n"));
    const DiffData diff = Build(DiffMode::CurrentDisk);
    EXPECT_EQ(CString(L"Newer  <->  current disk version - The file is identical to current disk version"),
              diff.compareLine);
    EXPECT_EQ(std::wstring(L"=caf\u00e9 \u20ac = ="), Render(diff.lines));
}

// Hashes and relative paths come from a manifest on disk: only the exact hash form names an
// object, and only a safe relative path is joined under the root.
TEST_F(DiffPreparationTest, UnsafeHashesAndPathsAreRefused) {
    ASSERT_TRUE(WriteBytes(temp / L"outside.txt", "secret"));
    // Each entry breaks one part of the form: a digit too few, a digit too many, a g among the 64
    // characters, a path in place of digits, and an upper-case prefix.
    const CString badHashes[] = {
        L"sha256:" + CString(L'a', 63),
        L"sha256:" + CString(L'a', 65),
        L"sha256:" + CString(L'a', 62) + L"g0",
        L"sha256:aa\\..\\..\\..\\outside.txt",
        L"SHA256:" + CString(L'a', 64),
        L"",
    };
    for (const CString& hash : badHashes) {
        entry.hash = hash;
        const DiffData diff = Build(DiffMode::CurrentDisk);
        // Without a readable object there is no other side to name, so the line holds just the
        // snapshot's label.
        EXPECT_EQ(CString(L"Newer"), diff.compareLine) << hash.GetString();
        EXPECT_EQ(CString(L"The selected snapshot file does not have a readable object payload."), diff.note);
    }
    entry.hash = Hash(L'A');  // upper-case digits are digits too
    PutObject(L'a', "text");
    // From the live folder this path leads to the file written above, which exists. The refusal
    // must therefore come from the form of the path and not from a failed open.
    entry.relativePath = L"..\\outside.txt";
    DiffData diff = Build(DiffMode::CurrentDisk);
    EXPECT_EQ(CString(L"The selected file is not mapped to a watched root on disk."), diff.note);
    EXPECT_TRUE(diff.lines.empty());

    // The relative path is still the refused one, yet the note speaks of the type, so the type is
    // checked first.
    entry.type = L"directory";
    diff = Build(DiffMode::CurrentDisk);
    EXPECT_EQ(CString(L"Diff is only available for snapshot files."), diff.note);
}

TEST_F(DiffPreparationTest, AgainstThePreviousSnapshot) {
    // The two objects differ in line ends as well as in one word. Only the word may show up in the
    // diff.
    PutObject(L'a', "one\ntwo\n");
    PutObject(L'b', "one\r\nzwei\r\n");

    PutPreviousManifest("{\"rootId\":\"root-01\",\"relativePath\":\"doc.txt\",\"type\":\"file\",\"hash\":\"sha256:" +
                        std::string(64, 'b') + "\"}");
    // The older snapshot is the old side: zwei is removed and two is added. Each text ends in a
    // line break and so adds two blank lines, which match.
    DiffData diff = Build(DiffMode::PreviousSnapshot);
    EXPECT_EQ(CString(L"Older  <->  Newer - 1 added, 1 removed"), diff.compareLine);
    EXPECT_EQ(std::wstring(L"=one -zwei +two = ="), Render(diff.lines));
    EXPECT_TRUE(diff.note.IsEmpty());

    PutPreviousManifest("{\"rootId\":\"root-01\",\"relativePath\":\"doc.txt\",\"type\":\"file\",\"hash\":\"sha256:" +
                        std::string(64, 'a') + "\"}");
    diff = Build(DiffMode::PreviousSnapshot);
    EXPECT_EQ(CString(L"Older  <->  Newer - The file is identical to previous snapshot"), diff.compareLine);
    EXPECT_EQ(std::wstring(L"=one =two = ="), Render(diff.lines));

    PutPreviousManifest("{\"rootId\":\"root-01\",\"relativePath\":\"other.txt\",\"type\":\"file\",\"hash\":\"sha256:" +
                        std::string(64, 'a') + "\"}");
    // The manifest loads but does not list doc.txt. All 4 lines of the newer text count as added:
    // one, two and two blank ones.
    diff = Build(DiffMode::PreviousSnapshot);
    EXPECT_EQ(CString(L"File did not exist in the previous snapshot - shown as added."), diff.note);
    EXPECT_EQ(CString(L"Older  <->  Newer - 4 added, 0 removed"), diff.compareLine);

    ASSERT_TRUE(WriteBytes(GetRepositoryDataFolder(plan.repositoryFolder) + L"\\snapshots\\" + kOlder + L"\\manifest.json",
                           "{broken"));
    // A manifest that cannot be parsed must not pass for one without the file, or everything would
    // be shown as added.
    diff = Build(DiffMode::PreviousSnapshot);
    EXPECT_EQ(CString(L"Failed to load the previous snapshot: Failed to parse snapshot manifest '") +
                  GetRepositoryDataFolder(plan.repositoryFolder) + L"\\snapshots\\" + kOlder + L"\\manifest.json'.",
              diff.note);
    EXPECT_TRUE(diff.lines.empty());

    // Nothing comes after this snapshot in the list. Its own manifest is still broken, but that
    // does not appear in the note.
    plan.currentSnapshotId = kOlder;
    diff = Build(DiffMode::PreviousSnapshot);
    EXPECT_EQ(CString(L"Older"), diff.compareLine);
    EXPECT_EQ(CString(L"This is the oldest snapshot - there is no previous snapshot to compare against."), diff.note);
    EXPECT_TRUE(diff.lines.empty());
}

// A break at the very end yields two blank lines, not one: "a\n" gives a and two blanks. \r\n
// counts as one break and a lone \r as another, so "a\r\n\rb" gives a, one blank and b.
TEST(SplitLines, LineBreaks) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", {L""}},
        {L"a", {L"a"}},
        {L"a\n", {L"a", L"", L""}},
        {L"a\r\n\rb", {L"a", L"", L"b"}},
        {L"a\r", {L"a", L"", L""}},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> got;
        // Converted to std::wstring so that the whole list can be compared with the expected one
        // at once.
        for (const CString& line : SplitLines(c.text)) got.push_back(line.Str());
        EXPECT_EQ(c.lines, got) << c.text;
    }
}

}  // namespace
