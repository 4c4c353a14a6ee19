/*
 * Pins down the engine's path helpers, mostly through tables of input and expected text: cleaning
 * names, converting to and from the extended-length form, splitting, joining and judging paths,
 * and building repository paths. Most of it works on strings alone, while the unique-folder and
 * directory-creation tests touch the disk through a TempFolder. One test sets a process-wide
 * environment variable and deletes it again before it checks the default root. Expected texts are
 * wrapped in CString so that content is compared and not pointers.
 */
#include <gtest/gtest.h>

#include "engine/BackupPlan.h"
#include "engine/Paths.h"
#include "tests/common/TestSupport.h"

namespace {

struct TextCase {
    const wchar_t* input;
    const wchar_t* expected;
};

TEST(Paths, SanitizeFileName) {
    // Runs of blanks, tabs and underscores shrink to one underscore, and separators at either end
    // go, so "--a__b--" gives "a_b". When nothing usable is left, as with the accented and Chinese
    // letters, the fallback name is returned. Device names get a suffix whatever their case, but
    // COM10 is an ordinary name.
    const TextCase cases[] = {
        {L"My Project (2).", L"My_Project_2"}, {L"  ", L"UntitledBackup"}, {L"", L"UntitledBackup"},
        {L"--a__b--", L"a_b"},                 {L"Aux", L"Aux_backup"},    {L"con", L"con_backup"},
        {L"\u00e9\u00e8\u4e2d", L"UntitledBackup"}, {L"a\tb  c", L"a_b_c"}, {L"COM10", L"COM10"},
    };
    for (const auto& c : cases) EXPECT_EQ(CString(c.expected), SanitizeFileName(c.input)) << c.input;
}

TEST(Paths, ExtendedLengthForms) {
    // Only a drive with a separator or a UNC share gets the prefix, since that form switches off
    // resolving against the current directory. "C:x", "\rooted" and relative paths therefore come
    // back unchanged, and so does a path that already has the prefix, forward slash included.
    const TextCase cases[] = {
        {L"C:/a/b", L"\\\\?\\C:\\a\\b"},
        {L"\\\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share\\x"},
        {L"rel\\x", L"rel\\x"},
        {L"C:x", L"C:x"},
        {L"\\\\?\\C:/keep", L"\\\\?\\C:/keep"},
        {L"", L""},
        {L"\\rooted", L"\\rooted"},
    };
    for (const auto& c : cases) EXPECT_EQ(CString(c.expected), ToExtendedLengthPath(c.input)) << c.input;
    // The inputs use backslashes only: the way out turns forward slashes round, and the way back
    // cannot know where they were.
    for (const wchar_t* p : {L"C:\\a\\b", L"\\\\srv\\share\\x", L"Z:\\"}) {
        EXPECT_EQ(CString(p), FromExtendedLengthPath(ToExtendedLengthPath(p))) << p;
    }
    EXPECT_EQ(CString(L"rel"), FromExtendedLengthPath(L"rel"));
}

TEST(Paths, LeafParentJoin) {
    EXPECT_EQ(CString(L"b"), GetLeafName(L"C:\\a\\b\\\\"));
    EXPECT_EQ(CString(L"b"), GetLeafName(L"b"));
    EXPECT_EQ(CString(L"c"), GetLeafName(L"a\\b/c"));
    EXPECT_EQ(CString(L"C:\\a"), GetParentPath(L"C:\\a\\b"));
    // Unlike GetLeafName, which skips trailing separators, GetParentPath cuts at the last one, so
    // "C:\a\" gives "C:\a" and not the drive.
    EXPECT_EQ(CString(L"C:\\a"), GetParentPath(L"C:\\a\\"));
    EXPECT_EQ(CString(L""), GetParentPath(L"b"));
    // A separator is added only if the first part lacks one, and an empty side adds none. A
    // leading separator of the second part is not removed, which is why the last row has two.
    const struct {
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* expected;
    } joins[] = {{L"", L"x", L"x"}, {L"a", L"", L"a"}, {L"a\\", L"x", L"a\\x"}, {L"a", L"x", L"a\\x"}, {L"a", L"\\x", L"a\\\\x"}};
    for (const auto& j : joins) EXPECT_EQ(CString(j.expected), JoinPath(j.first, j.second)) << j.first << "+" << j.second;
    // The bar cannot occur in a Windows file name, so the root id and the path after it stay apart
    // in the key.
    SnapshotEntry entry;
    entry.rootId = L"root-01";
    EXPECT_EQ(CString(L"root-01|a\\b"), MakeEntryKey(entry, L"a\\b"));
}

TEST(Paths, SafeRelativePaths) {
    for (const wchar_t* safe : {L"a\\b.txt", L"a/b.txt", L"x", L"COM10\\CONSOLE"}) EXPECT_TRUE(IsSafeRelativePath(safe)) << safe;
    // The bad part may be anywhere: an empty component in the middle or at the end, a device name
    // with an extension or a trailing blank, or a control character.
    for (const wchar_t* unsafe : {L"", L"C:x", L"\\a", L"a\\..\\b", L"a\\\\b", L"a\\", L"con.txt", L"a\\NUL ", L".",
                                  L"\\\\srv\\s", L"a\\b\x0001", L"C:\\x", L"a/../b"}) {
        EXPECT_FALSE(IsSafeRelativePath(unsafe)) << unsafe;
    }
    // What is not safe is either a name no Windows file can have, which a restore skips, or a path
    // that no scan writes, which marks a tampered manifest.
    struct Row { const wchar_t* path; RelativePathKind kind; };
    const Row rows[] = {
        {L"a\\b.txt", RelativePathKind::Safe},
        {L"folder. \\x. ", RelativePathKind::Safe},  // a real name, kept through the extended-length form
        {L"reserved\\aux.c", RelativePathKind::UnusableName},
        {L"notes.txt:payload", RelativePathKind::UnusableName},
        {L"a\\b\x0001", RelativePathKind::UnusableName},
        {L"what?.txt", RelativePathKind::UnusableName},
        {L"a\\<b>|\"c\"*", RelativePathKind::UnusableName},
        {L"..\\aux.c", RelativePathKind::Unsafe},  // climbing out weighs more than the name
        {L"a\\\\b", RelativePathKind::Unsafe},
        {L"C:x", RelativePathKind::Unsafe},
        {L"/a", RelativePathKind::Unsafe},
        {L"", RelativePathKind::Unsafe},
    };
    for (const Row& row : rows) EXPECT_EQ(row.kind, ClassifyRelativePath(row.path)) << row.path;
    // A dot or blank counts only just before a separator or the end of the text; "a.b\c d" has
    // both, but inside its names.
    EXPECT_TRUE(HasComponentEndingInDotOrSpace(L"folder2 \\x.txt"));
    EXPECT_TRUE(HasComponentEndingInDotOrSpace(L"a/b."));
    EXPECT_FALSE(HasComponentEndingInDotOrSpace(L"a.b\\c d"));
    for (const wchar_t* full : {L"C:\\x", L"c:/x", L"\\\\srv\\share", L"\\\\?\\C:\\x"}) EXPECT_TRUE(IsFullyQualifiedPath(full)) << full;
    // These depend on the current directory or drive: "C:x" and a bare "C:" mean the current
    // folder of that drive, "\x" the current drive.
    for (const wchar_t* relative : {L"restored", L"C:x", L"\\x", L".\\x", L"C:", L""})
        EXPECT_FALSE(IsFullyQualifiedPath(relative)) << relative;

    // The part before the dot decides, ignoring case and blanks at its end, so "com1 .log" is
    // still COM1.
    EXPECT_TRUE(IsReservedDeviceName(L"CON.txt"));
    EXPECT_TRUE(IsReservedDeviceName(L"com1 .log"));
    EXPECT_TRUE(IsReservedDeviceName(L"nul"));
    EXPECT_FALSE(IsReservedDeviceName(L"COM10"));
    EXPECT_FALSE(IsReservedDeviceName(L"CONSOLE"));
}

TEST(Paths, PrefixTest) {
    // Whole components are compared, so "a" covers "a" and "a\b" but not "ab". Case matters here,
    // and an empty prefix covers every path.
    EXPECT_TRUE(IsPathUnderPrefix(L"a\\b", L"a"));
    EXPECT_TRUE(IsPathUnderPrefix(L"a/b", L"a"));
    EXPECT_TRUE(IsPathUnderPrefix(L"a", L"a"));
    EXPECT_TRUE(IsPathUnderPrefix(L"x", L""));
    EXPECT_FALSE(IsPathUnderPrefix(L"ab", L"a"));
    EXPECT_FALSE(IsPathUnderPrefix(L"A\\b", L"a"));
    EXPECT_FALSE(IsPathUnderPrefix(L"a", L"a\\b"));
}

TEST(Paths, RepositoryNames) {
    EXPECT_EQ(CString(L"D:\\R\\My_Plan"), MakeRepositoryFolderPath(L" D:\\R\\ ", L"My Plan"));
    EXPECT_EQ(CString(L"D:\\R\\My_Plan.zbd.json"), MakeDefinitionFilePath(L"D:\\R\\", L"My Plan"));
    EXPECT_EQ(CString(L"D:\\R\\.tervane"), GetRepositoryDataFolder(L"D:\\R\\"));
    BackupPlan plan;
    // The first two characters of the hash name a subfolder, and the file keeps the full hash:
    // "abcdef" lies in "ab".
    plan.repositoryFolder = L"D:\\R";
    EXPECT_EQ(CString(L"D:\\R\\.tervane\\objects\\ab\\abcdef"), GetObjectPath(plan, L"abcdef"));
}

TEST(Paths, UniqueRepositoryFolder) {
    TempFolder temp;
    EXPECT_EQ(temp / L"My_Plan", MakeUniqueRepositoryFolderPath(temp.Path(), L"My Plan"));
    ASSERT_TRUE(MakeFolders(temp / L"My_Plan"));
    ASSERT_TRUE(MakeFolders(temp / L"My_Plan-2"));
    // Numbering starts at 2 and goes on until a name is free, here 3. The extra separator at the
    // end of the root must not show in the result.
    EXPECT_EQ(temp / L"My_Plan-3", MakeUniqueRepositoryFolderPath(temp.Path() + L"\\", L"My Plan"));
    // A file of the plain name counts as taken too.
    ASSERT_TRUE(WriteBytes(temp / L"Other", "x"));
    EXPECT_EQ(temp / L"Other-2", MakeUniqueRepositoryFolderPath(temp.Path(), L"Other"));
}

TEST(Paths, RepositoriesOverrideIsTrimmed) {
    SetEnvironmentVariableW(L"TERVANE_REPOSITORIES_DIR", L" D:\\Repos ");
    EXPECT_EQ(CString(L"D:\\Repos"), GetRepositoriesRoot());
    // An empty root makes the function fall back to the repositories root, here the override.
    EXPECT_EQ(CString(L"D:\\Repos\\P"), MakeRepositoryFolderPath(L"", L"P"));
    SetEnvironmentVariableW(L"TERVANE_REPOSITORIES_DIR", L"   ");
    EXPECT_EQ(CString(), GetRepositoriesDirOverride());
    SetEnvironmentVariableW(L"TERVANE_REPOSITORIES_DIR", nullptr);
    // Only the last two components are checked, so the test does not depend on where the default
    // root lies.
    const CString root = GetRepositoriesRoot();
    EXPECT_EQ(CString(L"Repositories"), GetLeafName(root));
    EXPECT_EQ(CString(L"Tervane"), GetLeafName(GetParentPath(root)));
}

TEST(Paths, CreateDirectoryRecursive) {
    TempFolder temp;
    CString error;
    const CString deep = temp / L"a\\b\\c\\d";
    EXPECT_TRUE(CreateDirectoryRecursive(deep, error)) << error.GetString();
    EXPECT_TRUE(PathExists(deep));
    EXPECT_TRUE(CreateDirectoryRecursive(deep, error));  // exists already

    EXPECT_FALSE(CreateDirectoryRecursive(L"", error));
    EXPECT_EQ(CString(L"Path was empty."), error);

    // A file standing where the folder should be is a failure, not an existing folder.
    ASSERT_TRUE(WriteBytes(temp / L"file", "x"));
    EXPECT_FALSE(CreateDirectoryRecursive(temp / L"file", error));
    // Only the start is compared, because the error number and the rest of the message follow it.
    EXPECT_EQ(0, error.Find(L"Failed to create directory '" + temp / L"file" + L"' (error ")) << error.GetString();
    EXPECT_FALSE(CreateDirectoryRecursive(temp / L"file\\below", error));
    EXPECT_EQ(0, error.Find(L"Failed to create directory '")) << error.GetString();

    // Names that end in a dot or a blank, and paths past 260 characters, are made as they are.
    CString longPath = temp / L"long";
    while (longPath.GetLength() < 300) longPath += L"\\abcdefghijklmnopqrstuvwxyz";
    for (const CString& folder : {temp / L"folder. \\inner ", longPath}) {
        EXPECT_TRUE(CreateDirectoryRecursive(folder, error)) << error.GetString();
        // Without the extended-length form Windows would strip the trailing dot and blank while
        // parsing, and the check would look for another name.
        const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(folder));
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << folder.GetString();
    }
    WIN32_FIND_DATAW data{};
    // The search returns the name as it is stored on disk, which proves that the dot and the blank
    // were kept.
    HANDLE find = FindFirstFileW(ToExtendedLengthPath(temp / L"folder*"), &data);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    FindClose(find);
    EXPECT_EQ(CString(L"folder. "), CString(data.cFileName));
}

}  // namespace
