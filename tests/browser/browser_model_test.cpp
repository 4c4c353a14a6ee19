// What the snapshot browser shows, without a window: the folder tree's items, the file list's
// rows for each view option, their order, the "too many" texts and the names an export writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/SnapshotReader.h"
#include "tests/browser/BrowserFixture.h"
#include "views/browser/BrowserModel.h"

using browsertest::Item;

namespace {

// "depth|text|root id|path" per node, in creation order.
std::vector<CString> Describe(const std::vector<FolderTreeNode>& nodes) {
    std::vector<CString> lines;
    for (const FolderTreeNode& node : nodes) {
        int depth = 0;
        // A parent is an index into the same vector and is negative for the plan's own item, so
        // the walk upwards counts the steps to the top. For "deep" it goes to "zeta", then "src",
        // then "Plan": depth 3.
        for (int p = node.parent; p >= 0; p = nodes[static_cast<size_t>(p)].parent) ++depth;
        lines.push_back(FormatString(L"%d|%s|%s|%s", depth, node.text.GetString(), node.rootId.GetString(),
                                     node.relativePath.GetString()));
    }
    return lines;
}

BackupPlan TwoRootPlan() {
    BackupPlan plan;
    plan.name = L"Plan";
    plan.watchedRoots = {{L"root-01", L"src", L"C:\\src", true}, {L"root-02", L"other", L"C:\\other", false}};
    return plan;
}

std::vector<CString> Paths(const std::vector<SnapshotEntry>& rows) {
    std::vector<CString> paths;
    for (const SnapshotEntry& row : rows) paths.push_back(row.relativePath);
    return paths;
}

}  // namespace

// The nodes come back in creation order, not depth first, so the test compares the whole sequence
// through Describe. A folder is created the first time a path names it, either as its own
// directory entry or as the parent of something below it.
TEST(FolderTreeModel, FoldersAppearInTheOrderTheManifestFirstNamesThem) {
    BackupPlan plan = TwoRootPlan();
    plan.currentSnapshotId = L"2024-05-01T10-00-00.000Z";
    plan.entries = {
        Item(L"zeta\\deep\\f.txt"),             // both parents, though no directory entry names them
        Item(L"alpha", L"directory"),
        Item(L"top.txt"),                       // a file at the top adds nothing
        Item(L"zeta\\b", L"directory"),
        Item(L"Alpha", L"directory"),           // differs only in case: its own item
        Item(L"", L"directory"),                // the root's own entry adds nothing
        Item(L"ghost", L"directory", L"new", L"root-09"),  // a root the plan does not have
        Item(L"x", L"directory", L"new", L"root-02"),
        Item(L"alpha\\empty", L"directory"),    // a folder with nothing below it
    };
    // The plan and both roots come before the folders. The first entry creates "zeta" and "deep",
    // the second "alpha", and zeta\b then adds just "b", because its parent exists already. That
    // is why "b" stands after "alpha" here though it hangs below "zeta".
    const std::vector<CString> expected = {
        L"0|Plan||",
        L"1|src|root-01|",
        L"1|other|root-02|",
        L"2|zeta|root-01|zeta",
        L"3|deep|root-01|zeta\\deep",
        L"2|alpha|root-01|alpha",
        L"3|b|root-01|zeta\\b",
        L"2|Alpha|root-01|Alpha",
        L"3|empty|root-01|alpha\\empty",
        L"2|x|root-02|x",
    };
    EXPECT_EQ(Describe(BuildFolderTreeNodes(plan)), expected);
    // The first node is the plan's own item, which browses nothing.
    EXPECT_FALSE(BuildFolderTreeNodes(plan).front().isFolder);

    // The entries stay in the plan, so this shows that the empty snapshot id alone keeps the
    // folders out of the tree.
    plan.currentSnapshotId.Empty();  // nothing loaded: the plan and its roots only
    EXPECT_EQ(Describe(BuildFolderTreeNodes(plan)),
              (std::vector<CString>{L"0|Plan||", L"1|src|root-01|", L"1|other|root-02|"}));
}

// Checks which rows are picked and in what order before any sorting: manifest entries first, in
// their own order, then deleted entries where the options admit them.
TEST(FileListModel, CandidatesForEachViewOption) {
    BackupPlan plan = TwoRootPlan();
    plan.currentSnapshotId = L"s2";
    plan.entries = {
        Item(L"docs", L"directory", L"unchanged"),
        Item(L"docs", L"directory", L"unchanged"),  // named twice: listed once
        Item(L"keep.txt", L"file", L"unchanged"),
        Item(L"edit.txt", L"file", L"modified"),
        Item(L"docs\\new.txt", L"file", L"new"),
        Item(L"docs\\same.txt", L"file", L"unchanged"),
        Item(L"DOCS\\deep\\x.txt", L"file", L"modified"),
        Item(L"docs\\deep", L"directory", L"new"),
        Item(L"other.txt", L"file", L"new", L"root-02"),
    };
    plan.deletedEntries = {
        Item(L"gone.txt", L"file", L"deleted"),
        Item(L"old", L"directory", L"deleted"),
        Item(L"old\\x.txt", L"file", L"deleted"),
        Item(L"docs\\was.txt", L"file", L"deleted"),
        Item(L"lost.txt", L"file", L"deleted", L"root-02"),
    };
    struct Case {
        const char* name;
        const wchar_t* folder;
        ListOptions options;
        std::vector<CString> expected;
    };
    // With changes vs previous, the new folder docs\deep is left out although the deleted folder
    // "old" is listed: among the current entries just files count. Deleted items come with that
    // view even though the deleted flag is off. In the live case the flag is on and docs\was.txt
    // still stays out.
    const Case cases[] = {
        {"folder view at the root", L"", {}, {L"docs", L"keep.txt", L"edit.txt"}},
        {"folder view below the root", L"docs", {}, {L"docs\\new.txt", L"docs\\same.txt", L"docs\\deep"}},
        {"deleted items of this folder only", L"", {true, false, false},
         {L"docs", L"keep.txt", L"edit.txt", L"gone.txt", L"old"}},
        {"changes vs previous: changed files at any depth and everything deleted below", L"", {false, true, false},
         {L"edit.txt", L"docs\\new.txt", L"DOCS\\deep\\x.txt", L"gone.txt", L"old", L"old\\x.txt", L"docs\\was.txt"}},
        {"changes vs previous below a folder, its letter case ignored", L"docs", {false, true, false},
         {L"docs\\new.txt", L"DOCS\\deep\\x.txt", L"docs\\was.txt"}},
        {"live: every snapshot file below, nothing deleted", L"docs", {true, false, true},
         {L"docs\\new.txt", L"docs\\same.txt", L"DOCS\\deep\\x.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Paths(CollectListCandidates(plan, L"root-01", c.folder, c.options)), c.expected) << c.name;
    }
    // Both lists are filtered by root id: other.txt comes from the entries and lost.txt from the
    // deleted entries, and neither appears in the root-01 cases above.
    EXPECT_EQ(Paths(CollectListCandidates(plan, L"root-02", L"", {true, false, false})),
              (std::vector<CString>{L"other.txt", L"lost.txt"}));
}

// A folder counts as inside itself, the empty folder is the root's top, letter case is ignored and
// both slashes separate. The match must end at a separator: ab\c begins with "a" but lies in
// another folder.
TEST(FileListModel, PathInFolder) {
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
        bool inside;
    };
    const Case cases[] = {
        {L"a\\b.txt", L"", true},   {L"a", L"a", true},         {L"A\\b", L"a", true},   {L"a/b", L"a", true},
        {L"ab\\c", L"a", false},    {L"a", L"a\\b", false},     {L"b\\a", L"a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathInFolder(c.path, c.folder), c.inside) << ToUtf8(c.path) << " in " << ToUtf8(c.folder);
}

// Folders come first just when sorting by name; by status or path they mix with the files.
// Descending turns the chosen column round, but the tie-break by path stays ascending.
TEST(FileListModel, SortingPutsFoldersFirstByNameAndBreaksTiesByPath) {
    const std::vector<SnapshotEntry> rows = {
        Item(L"b\\zeta.txt", L"file", L"new"),
        Item(L"b\\beta.txt", L"file", L"modified"),
        Item(L"c\\alpha", L"directory", L"new"),
        Item(L"d\\Omega", L"directory", L"unchanged"),
        Item(L"a\\Beta.txt", L"file", L"new"),
    };
    struct Case {
        const char* name;
        ListColumn column;
        bool ascending;
        std::vector<CString> expected;
    };
    // Names compare without case, so a\Beta.txt and b\beta.txt tie and their paths decide: "a"
    // stands before "b" in both directions. Status descending runs unchanged, new, modified, and
    // the three new rows follow by path, which puts the folder c\alpha behind two files.
    const Case cases[] = {
        {"name ascending, equal names by path", ListColumn::Name, true,
         {L"c\\alpha", L"d\\Omega", L"a\\Beta.txt", L"b\\beta.txt", L"b\\zeta.txt"}},
        {"name descending keeps folders first, equal names still by path ascending", ListColumn::Name, false,
         {L"d\\Omega", L"c\\alpha", L"b\\zeta.txt", L"a\\Beta.txt", L"b\\beta.txt"}},
        {"status descending, equal statuses by path ascending", ListColumn::Status, false,
         {L"d\\Omega", L"a\\Beta.txt", L"b\\zeta.txt", L"c\\alpha", L"b\\beta.txt"}},
        {"path ascending", ListColumn::Path, true,
         {L"a\\Beta.txt", L"b\\beta.txt", L"b\\zeta.txt", L"c\\alpha", L"d\\Omega"}},
    };
    for (const Case& c : cases) {
        std::vector<SnapshotEntry> sorted = rows;
        SortRows(sorted, static_cast<int>(c.column), c.ascending);
        EXPECT_EQ(Paths(sorted), c.expected) << c.name;
    }
}

// Holds SortRows to CompareRows, the comparison that defines the order, so a faster key inside the
// sort cannot drift away from it.
TEST(FileListModel, SortingKeepsTheRowComparisonsOrderForEveryColumn) {
    // Names that tell the quick sort keys apart from the comparison: "/" separators, a trailing
    // separator, a name that is a prefix of another, "_" between the upper and lower case
    // letters, the root's own entry and equal keys broken by path.
    const std::vector<SnapshotEntry> rows = {
        Item(L"x/ab", L"file", L"new"),         Item(L"y\\abc", L"file", L"New"),
        Item(L"z\\AB_", L"file", L"modified"),  Item(L"z\\ABZ", L"file", L"modified"),
        Item(L"docs\\", L"directory", L"new"),  Item(L"", L"directory", L"unchanged"),
        Item(L"Docs/sub", L"directory", L"new"), Item(L"a\\b\\c.txt", L"file", L"deleted"),
        Item(L"A\\b\\C.txt", L"file", L"deleted"), Item(L"top.txt", L"parent", L""),
    };
    // Sorted plainly as text, this list does not depend on the row order, so comparing it with the
    // sorted result shows a lost or doubled row.
    std::vector<CString> all = Paths(rows);
    std::sort(all.begin(), all.end());
    for (int column = 0; column < kListColumnCount; ++column) {
        for (const bool ascending : {true, false}) {
            std::vector<SnapshotEntry> sorted = rows;
            SortRows(sorted, column, ascending);
            // Every row once, and no row after one that the comparison puts behind it (rows
            // equal in both the column and the path may stand either way).
            std::vector<CString> kept = Paths(sorted);
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(kept, all);
            // Neighbours are enough, since a sorted order carries over from pair to pair. The
            // arguments are swapped on purpose: true would mean that the later row belongs before
            // the earlier one, while equal rows give false both ways.
            for (size_t i = 1; i < sorted.size(); ++i) {
                EXPECT_FALSE(CompareRows(sorted[i], sorted[i - 1], column, ascending))
                    << "column " << column << (ascending ? " up: " : " down: ") << ToUtf8(sorted[i - 1].relativePath)
                    << " before " << ToUtf8(sorted[i].relativePath);
            }
        }
    }
}

// The limit of 1000 is inclusive: 1000 rows still fit and 1001 do not. With the third argument
// true the count is not used for the text: 3 still gives "More than 1000".
TEST(FileListModel, TooManyRowsTexts) {
    EXPECT_EQ(GetTooManyRowsMessage(1000, true, false), L"");
    EXPECT_EQ(GetTooManyRowsMessage(1001, true, false),
              L"1001 changed files - too many to list. Pick a smaller folder, or refine your filters.");
    EXPECT_EQ(GetTooManyRowsMessage(5000, false, false), L"");  // a folder view is never cut
    EXPECT_EQ(GetTooManyRowsMessage(3, true, true),
              L"More than 1000 changed files - too many to list. Pick a smaller folder, or refine your filters.");
}

// The path is judged as a whole, not by its last part: ..\evil.txt ends in a plain file name and
// is still refused. An empty path is accepted for a directory, which is the root itself, and
// refused for a file.
TEST(ItemExport, NamesRefuseEntriesThatLeadOutOfTheChosenPlace) {
    BackupPlan plan = TwoRootPlan();
    plan.watchedRoots.push_back({L"root-03", L"..", L"C:\\x", true});
    struct Case {
        const wchar_t* path;
        const wchar_t* type;
        const wchar_t* root;
        bool ok;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"docs\\report.txt", L"file", L"root-01", true, L"report.txt"},
        {L"docs\\sub", L"directory", L"root-01", true, L"sub"},
        {L"", L"directory", L"root-01", true, L"src"},      // the root's own folder: the root's name
        {L"", L"directory", L"root-03", true, L"root-03"},  // an unusable root name: its id
        {L"docs\\..", L"directory", L"root-01", false, L""},
        {L"..\\evil.txt", L"file", L"root-01", false, L""},
        {L"C:\\Windows", L"directory", L"root-01", false, L""},
        {L"\\leading", L"file", L"root-01", false, L""},
        {L"", L"file", L"root-01", false, L""},
    };
    for (const Case& c : cases) {
        // Declared anew for each case, so the check for an empty name after a refusal cannot meet
        // a name left by the case before.
        CString name, error;
        const bool ok = GetExportName(plan, Item(c.path, c.type, L"new", c.root), name, error);
        EXPECT_EQ(ok, c.ok) << ToUtf8(c.path);
        EXPECT_EQ(name, c.name) << ToUtf8(c.path);
        if (!c.ok) {
            EXPECT_EQ(error, FormatString(L"Snapshot entry path '%s' is not safe to restore.", c.path));
        }
    }
}

// The label wins; the time made from the id is used when the label is empty or the id is not among
// the listed snapshots. The suffix brings its own line break, so it can follow another text
// directly, and it is empty when nothing is browsed.
TEST(ItemExport, SnapshotSuffixNamesTheBrowsedSnapshot) {
    BackupPlan plan;
    SnapshotSummary named, unnamed;
    named.id = L"2024-05-02T10-00-00.000Z";
    named.label = L"Before refactor";
    unnamed.id = L"2024-05-01T10-00-00.000Z";
    plan.snapshots = {named, unnamed};
    plan.currentSnapshotId = named.id;
    EXPECT_EQ(FormatSnapshotSuffix(plan), L"\nSnapshot: Before refactor");
    plan.currentSnapshotId = unnamed.id;
    EXPECT_EQ(FormatSnapshotSuffix(plan), L"\nSnapshot: " + FormatSnapshotId(unnamed.id));
    plan.currentSnapshotId = L"2024-05-03T10-00-00.000Z";  // not listed: still its time
    EXPECT_EQ(FormatSnapshotSuffix(plan), L"\nSnapshot: " + FormatSnapshotId(plan.currentSnapshotId));
    plan.currentSnapshotId.Empty();
    EXPECT_EQ(FormatSnapshotSuffix(plan), L"");
}
