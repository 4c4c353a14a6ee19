/*
 * Checks how a plan travels between memory and its JSON definition file, and how the copy kept in
 * the repository folder follows that file. SamplePlan supplies a filled plan, SaveDefinition or
 * WriteBytes puts bytes into a TempFolder, and LoadBackupDefinition reads them back for
 * comparison. File contents and most error texts are compared exactly, so a change of key order,
 * indentation or wording fails here. A definition must be saved before UpdateDefinitionBackup can
 * copy it.
 */
#include <gtest/gtest.h>

#include "engine/BackupPlan.h"
#include "engine/Paths.h"
#include "tests/common/TestSupport.h"
#include "engine/WindowsError.h"

namespace {

// The UTF-8 byte order mark. File contents are compared as raw bytes, so the expected text has to
// start with it.
const std::string kBom = "\xEF\xBB\xBF";

// Reset comes first because it sets the name and patterns to defaults and empties planId and the
// roots; called later it would wipe the sample values. The two roots differ in their recursive
// flag, so both boolean values reach the file.
BackupPlan SamplePlan(const CString& folder) {
    BackupPlan plan;
    plan.Reset(folder + L"\\Sample.zbd.json", folder);
    plan.planId = L"11111111-2222-3333-4444-555555555555";
    // The last letter lies outside ASCII and must come out as the two bytes C3 A9 in the saved
    // file.
    plan.name = L"Sample \u00e9";
    plan.includePatterns = L"*.cpp; *.h";
    plan.excludePatterns = L"build\\";
    plan.skipLargeFilesEnabled = true;
    plan.skipLargeFilesThresholdBytes = 1048576;
    plan.watchedRoots.push_back({L"root-01", L"Source", L"C:\\src", true});
    plan.watchedRoots.push_back({L"root-02", L"Docs", L"C:\\docs", false});
    return plan;
}

// Saves the sample, compares the file byte for byte, then loads it into another plan to show that
// nothing is lost on the way back.
TEST(BackupPlan, DefinitionFileBytesAndRoundTrip) {
    TempFolder temp;
    const BackupPlan plan = SamplePlan(temp.Path());
    CString error;
    ASSERT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
    const std::string expected = kBom +
                                 "{\n"
                                 "  \"excludePatterns\": \"build\\\\\",\n"
                                 "  \"includePatterns\": \"*.cpp; *.h\",\n"
                                 "  \"name\": \"Sample \xC3\xA9\",\n"
                                 "  \"planId\": \"11111111-2222-3333-4444-555555555555\",\n"
                                 "  \"schemaVersion\": 1,\n"
                                 "  \"skipLargeFilesEnabled\": true,\n"
                                 "  \"skipLargeFilesThresholdBytes\": 1048576,\n"
                                 "  \"watchedRoots\": [\n"
                                 "    {\n"
                                 "      \"displayName\": \"Source\",\n"
                                 "      \"id\": \"root-01\",\n"
                                 "      \"path\": \"C:\\\\src\",\n"
                                 "      \"recursive\": true\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"displayName\": \"Docs\",\n"
                                 "      \"id\": \"root-02\",\n"
                                 "      \"path\": \"C:\\\\docs\",\n"
                                 "      \"recursive\": false\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    EXPECT_EQ(expected, ReadBytesOr(plan.definitionPath));

    BackupPlan loaded;
    // A dummy summary goes in first, so that the check for an empty list at the end proves that
    // loading clears old snapshots.
    loaded.snapshots.push_back(SnapshotSummary());
    ASSERT_TRUE(LoadBackupDefinition(plan.definitionPath, loaded, error)) << error.GetString();
    EXPECT_EQ(plan.planId, loaded.planId);
    EXPECT_EQ(plan.name, loaded.name);
    EXPECT_EQ(plan.definitionPath, loaded.definitionPath);
    // The file has no key for the repository folder; after loading it is the folder that holds the
    // definition file.
    EXPECT_EQ(temp.Path(), loaded.repositoryFolder);
    EXPECT_EQ(plan.includePatterns, loaded.includePatterns);
    EXPECT_EQ(plan.excludePatterns, loaded.excludePatterns);
    EXPECT_TRUE(loaded.skipLargeFilesEnabled);
    EXPECT_EQ(1048576, loaded.skipLargeFilesThresholdBytes);
    ASSERT_EQ(2u, loaded.watchedRoots.size());
    // The second root is the one checked in detail because its recursive flag is false. A flag
    // that was lost would load as true, the default, and go unnoticed on the first root.
    EXPECT_EQ(CString(L"root-02"), loaded.watchedRoots[1].id);
    EXPECT_EQ(CString(L"Docs"), loaded.watchedRoots[1].displayName);
    EXPECT_EQ(CString(L"C:\\docs"), loaded.watchedRoots[1].path);
    EXPECT_FALSE(loaded.watchedRoots[1].recursive);
    EXPECT_TRUE(loaded.snapshots.empty());
}

TEST(BackupPlan, LenientFieldsAndDefaults) {
    TempFolder temp;
    const CString path = temp / L"p.zbd.json";
    // Backslashes stay as typed in a raw string, so JSON sees C:\\r and decodes it to C:\r. The
    // definition leaves out planId and mixes a negative threshold, non-object roots and a
    // recursive flag of the wrong type.
    ASSERT_TRUE(WriteBytes(path, R"({"name": "P", "includePatterns": "", "skipLargeFilesThresholdBytes": -5,
        "watchedRoots": [1, "x", {"id": "r1", "displayName": "R", "path": "C:\\r"},
                         {"id": "r2", "displayName": "R2", "path": "C:\\r2", "recursive": "no"}]})"));
    BackupPlan plan;
    CString error;
    ASSERT_TRUE(LoadBackupDefinition(path, plan, error)) << error.GetString();
    // An empty include pattern is replaced by the match-all default rather than kept.
    EXPECT_EQ(CString(L"*.*"), plan.includePatterns);
    EXPECT_EQ(0, plan.skipLargeFilesThresholdBytes);
    // Four array elements give two roots: the number and the string are passed over without an
    // error. An object with a missing or empty field is treated more strictly and fails the whole
    // load.
    ASSERT_EQ(2u, plan.watchedRoots.size());
    // The first root has no recursive flag and the second has the string "no"; both fall back to
    // true.
    EXPECT_TRUE(plan.watchedRoots[0].recursive);
    EXPECT_TRUE(plan.watchedRoots[1].recursive);
    // A missing planId gives a fresh 36-character id, another one on every load until saved.
    EXPECT_EQ(36, plan.planId.GetLength());
    BackupPlan again;
    ASSERT_TRUE(LoadBackupDefinition(path, again, error));
    EXPECT_NE(plan.planId, again.planId);

    // A fraction is not rounded or cut to 2 but counts as no value, giving 0. The plan still holds
    // two roots from the earlier load, so the empty array also shows that loading replaces the
    // list instead of adding to it.
    ASSERT_TRUE(WriteBytes(path, R"({"name": "P", "skipLargeFilesThresholdBytes": 2.5, "watchedRoots": []})"));
    ASSERT_TRUE(LoadBackupDefinition(path, plan, error));
    EXPECT_EQ(0, plan.skipLargeFilesThresholdBytes);
    EXPECT_TRUE(plan.watchedRoots.empty());
}

TEST(BackupPlan, LoadErrorsLeaveThePlanUntouched) {
    TempFolder temp;
    const CString path = temp / L"bad.zbd.json";
    // Each case pairs file contents with the exact message. Valid JSON whose top level is an array
    // reads as a parse failure, an empty name counts as a missing one, and watchedRoots must be
    // present and an array. Entry faults and repeated ids have messages of their own.
    const struct {
        std::string bytes;
        CString expected;
    } cases[] = {
        {"not json", L"Failed to parse backup definition '" + path + L"'."},
        {"[1, 2]", L"Failed to parse backup definition '" + path + L"'."},
        {R"({"watchedRoots": []})", L"Backup definition file is missing required fields."},
        {R"({"name": "", "watchedRoots": []})", L"Backup definition file is missing required fields."},
        {R"({"name": "P", "watchedRoots": {}})", L"Backup definition file is missing required fields."},
        {R"({"name": "P"})", L"Backup definition file is missing required fields."},
        {R"({"name": "P", "watchedRoots": [{"id": "r", "displayName": "R", "path": ""}]})",
         L"Backup definition contains an invalid watched root entry."},
        {R"({"name": "P", "watchedRoots": [{"id": "r", "path": "C:\\x"}]})",
         L"Backup definition contains an invalid watched root entry."},
        {R"({"name": "P", "watchedRoots": [{"id": "root-01", "displayName": "A", "path": "C:\\a"},
                                          {"id": "root-01", "displayName": "B", "path": "C:\\b"}]})",
         L"Backup definition contains the watched root id 'root-01' more than once."},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        // A new sample for each case, with a folder other than the file's own: a load that had got
        // as far as setting the folder would replace C:\keep.
        BackupPlan plan = SamplePlan(L"C:\\keep");
        CString error;
        EXPECT_FALSE(LoadBackupDefinition(path, plan, error)) << c.bytes;
        EXPECT_EQ(c.expected, error) << c.bytes;
        EXPECT_EQ(CString(L"C:\\keep"), plan.repositoryFolder);
        // In the case of the repeated id a valid root precedes the faulty one, so a loader that
        // filled the caller's list as it went would be caught by this count.
        EXPECT_EQ(2u, plan.watchedRoots.size());
    }
    BackupPlan plan;
    CString error;
    // A file that does not exist gives the same message as one that cannot be parsed.
    EXPECT_FALSE(LoadBackupDefinition(temp / L"missing.zbd.json", plan, error));
    EXPECT_EQ(L"Failed to parse backup definition '" + temp / L"missing.zbd.json" + L"'.", error);
}

TEST(BackupPlan, SaveErrors) {
    TempFolder temp;
    // A plain file named like the parent folder makes it impossible to create that folder, so
    // saving fails before any definition is written.
    ASSERT_TRUE(WriteBytes(temp / L"blocker", "x"));
    const BackupPlan plan = SamplePlan(temp.Path());
    CString error;
    EXPECT_FALSE(plan.SaveDefinition(temp / L"blocker\\p.zbd.json", error));
    // Find returning 0 means that the message starts with this text; what follows is left open.
    EXPECT_EQ(0, error.Find(L"Failed to create directory '")) << error.GetString();
    // Here the parent folder exists and the target name itself is taken by a folder, so the
    // failure comes from the save step and has the other message.
    ASSERT_TRUE(MakeFolders(temp / L"dir.zbd.json"));
    EXPECT_FALSE(plan.SaveDefinition(temp / L"dir.zbd.json", error));
    // The system's reason follows the sentence: a folder in the way reads as access denied.
    EXPECT_EQ(WithWindowsErrorText(L"Failed to save backup definition '" + temp / L"dir.zbd.json" + L"'.",
                                   ERROR_ACCESS_DENIED),
              error);
}

TEST(BackupPlan, DefinitionBackupCopy) {
    TempFolder temp;
    BackupPlan plan = SamplePlan(temp / L"repo");
    CString error;
    const CString legacy = temp / L"repo\\.tervane\\repository.json";
    ASSERT_TRUE(WriteBytes(legacy, "{}"));
    // Not saved yet: refused, but the old repository file goes all the same.
    EXPECT_FALSE(plan.UpdateDefinitionBackup(error));
    EXPECT_EQ(CString(L"The backup definition must be saved before the repository backup can be created."), error);
    EXPECT_FALSE(PathExists(legacy));

    ASSERT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
    ASSERT_TRUE(plan.UpdateDefinitionBackup(error)) << error.GetString();
    const CString copy = temp / L"repo\\.tervane\\definition-backup.zbd.json";
    // The fallback text differs from any saved definition, so an absent copy cannot compare as
    // equal.
    EXPECT_EQ(ReadBytesOr(plan.definitionPath), ReadBytesOr(copy, "missing"));

    // A folder in the copy's place makes the copy fail with the destination in the text.
    RemoveTree(copy);
    ASSERT_TRUE(MakeFolders(copy));
    EXPECT_FALSE(plan.UpdateDefinitionBackup(error));
    // Only the beginning is compared, because the system's error number follows it. The temporary
    // file must be gone as well after the failure.
    EXPECT_EQ(0, error.Find(L"Failed to update repository definition backup '" + copy + L"' (error ")) << error.GetString();
    EXPECT_FALSE(PathExists(copy + L".tmp"));
}

// Reset leaves planId empty instead of making a new one; NewPlanId is a separate call.
TEST(BackupPlan, ResetAndNewPlanId) {
    BackupPlan plan = SamplePlan(L"C:\\x");
    plan.currentSnapshotId = L"id";
    plan.Reset(L"D:\\d.zbd.json", L"D:\\");
    EXPECT_EQ(CString(L"Untitled Backup"), plan.name);
    EXPECT_EQ(CString(L"*.*"), plan.includePatterns);
    EXPECT_TRUE(plan.planId.IsEmpty());
    EXPECT_TRUE(plan.watchedRoots.empty());
    EXPECT_TRUE(plan.currentSnapshotId.IsEmpty());
    const CString id = NewPlanId();
    ASSERT_EQ(36, id.GetLength());
    // The groups have 8, 4, 4, 4 and 12 characters, which with four hyphens makes 36 and puts the
    // hyphens at 8, 13, 18 and 23.
    for (int i : {8, 13, 18, 23}) EXPECT_EQ(L'-', id[i]);
    // MakeUpper changes its object in place, so it works on a temporary copy; equality then means
    // that the id was upper-case already.
    EXPECT_EQ(id, CString(id).MakeUpper());
}

}  // namespace
