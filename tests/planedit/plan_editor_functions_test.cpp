// The plan editor's free functions as tables: sizes, pattern lists, free space and the
// watched roots of new and edited plans.
#include <gtest/gtest.h>

#include <map>

#include "dialogs/PlanEditorFunctions.h"
#include "tests/common/TestSupport.h"

namespace {

constexpr uint64_t kGiB = 1073741824ULL;
constexpr uint64_t kTiB = 1099511627776ULL;

// "id|displayName|path|r" (r: 1 recursive, 0 not) for each root, joined with " ".
CString Describe(const std::vector<WatchedRoot>& roots) {
    CString text;
    for (const WatchedRoot& root : roots) {
        // The separator goes in front of each root except the first, so one root gives no stray
        // blank and an empty list gives an empty text.
        if (!text.IsEmpty()) text += L" ";
        text += root.id + L"|" + root.displayName + L"|" + root.path + (root.recursive ? L"|1" : L"|0");
    }
    return text;
}

}  // namespace

// A number without a unit counts as MB: 100 x 1048576 = 104857600. A positive size never ends up
// as zero bytes: 0.0000001 MB is about 0.1 byte and 0.5 B would round to even 0, yet both give 1.
// The order of the checks shows in the refusals: "0 XB" is reported as zero before its unit is
// looked at, and "1.2.3" reads 1.2 and then takes ".3" for the unit.
TEST(SizeText, ParsesNumbersWithUnitsAndRefusesWhatIsNoSize) {
    const wchar_t* unknownXb = L"Unknown size unit 'XB'. Use B, KB, MB, GB, or TB (or no unit for MB).";
    const wchar_t* tooLarge = L"Size must be less than 8388608 TB.";
    struct Row { const wchar_t* text; bool ok; uint64_t bytes; const wchar_t* error; };
    // The largest accepted row lies half a TB below the limit: 2^63 - 2^39 = 9223371487098961920.
    // 8388608 TB is 2^23 x 2^40 = 2^63 exactly and is the first size refused.
    const Row rows[] = {
        {L"100", true, 104857600ULL, L""},
        {L"1.5 gb", true, 1610612736ULL, L""},
        {L"2 kib", true, 2048ULL, L""},
        {L"  512 bytes ", true, 512ULL, L""},
        {L"1 TB", true, kTiB, L""},
        {L"0.0000001", true, 1ULL, L""},
        {L".5", true, 524288ULL, L""},
        {L"0.5 B", true, 1ULL, L""},
        {L"2.5 B", true, 2ULL, L""},  // ties round to even
        {L"3.5 B", true, 4ULL, L""},
        {L"8388607.5 TB", true, 9223371487098961920ULL, L""},
        {L"1.2.3", false, 0, L"Unknown size unit '.3'. Use B, KB, MB, GB, or TB (or no unit for MB)."},
        {L"abc", false, 0, L"Size must start with a number (e.g. 100, 1.5 GB)."},
        {L"-5", false, 0, L"Size must start with a number (e.g. 100, 1.5 GB)."},
        {L" \t ", false, 0, L"Enter a size (e.g. 100, 1.5 GB) or uncheck the option."},
        {L"0 XB", false, 0, L"Size must be greater than zero."},
        {L"5 XB", false, 0, unknownXb},
        // The plan keeps the cap in a signed 64-bit value: 2^63 bytes and more are refused.
        {L"8388608 TB", false, 0, tooLarge},
        {L"9999999999999999999 B", false, 0, tooLarge},
        {L"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         L"0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         L"00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000 TB",
         false, 0, tooLarge},
    };
    for (const Row& row : rows) {
        // The start value 99 makes the refused rows meaningful: they expect 0, so the parser has
        // to clear the result itself on failure and not leave the caller's old value standing.
        uint64_t bytes = 99;
        CString error;
        EXPECT_EQ(ParseSizeText(row.text, bytes, error), row.ok) << row.text;
        EXPECT_EQ(bytes, row.bytes) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
}

// Two decimals lose bytes, so a cap that is shown and parsed again would drift. ResolveSizeCap
// therefore compares the typed text with the text the field was given, and returns the stored
// bytes when they match.
TEST(SizeText, MegabytesShowTwoDecimalsAtMostAndAnUnchangedTextKeepsTheStoredCap) {
    // The last two rows sit on either side of the rounding point at 0.005 MB, which is 5242.88
    // bytes: 5242 shows as "0" and 5243 as "0.01". A cap of 0 shows as an empty text, not as "0".
    const std::pair<uint64_t, const wchar_t*> shown[] = {
        {0, L""}, {1048576, L"1"}, {1572864, L"1.5"}, {104857600, L"100"}, {102400, L"0.1"}, {5242, L"0"}, {5243, L"0.01"},
    };
    for (const auto& [bytes, text] : shown) EXPECT_EQ(FormatMegabytes(bytes), text) << bytes;

    // Shown as "0.1", 102400 bytes would parse back as 104858; shown as "0", 4000 would not parse.
    struct Row { const wchar_t* typed; const wchar_t* given; uint64_t stored; bool ok; uint64_t bytes; };
    // Blanks around the typed text do not count as a change. "0.2" is a change and is parsed: 0.2
    // x 1048576 = 209715.2, stored as 209715. In the last row "0" differs from the empty given
    // text, so it is parsed too and refused as a size of zero.
    const Row rows[] = {
        {L"0.1", L"0.1", 102400, true, 102400},
        {L" 0.1 ", L"0.1", 102400, true, 102400},
        {L"0", L"0", 4000, true, 4000},
        {L"0.2", L"0.1", 102400, true, 209715},
        {L"0", L"", 0, false, 0},
    };
    for (const Row& row : rows) {
        uint64_t bytes = 0;
        CString error;
        EXPECT_EQ(ResolveSizeCap(row.typed, row.given, row.stored, bytes, error), row.ok) << row.typed;
        EXPECT_EQ(bytes, row.bytes) << row.typed;
    }
}

TEST(PatternLists, SeparatorsBlanksAndDuplicates) {
    // Semicolon, comma, tab, CR and LF all separate, and a run of them collapses into one
    // semicolon. Blanks are trimmed only at the two ends of the whole text here; CleanPatternList
    // also trims each entry.
    const std::pair<const wchar_t*, const wchar_t*> normalized[] = {
        {L";;*.doc,\r\n*.txt\t;", L"*.doc;*.txt"},
        {L" *.doc ; *.txt ", L"*.doc ; *.txt"},  // blanks inside stay
        {L"\r\r*.a\r*.b\n\n", L"*.a;*.b"},
        {L"", L""},
    };
    for (const auto& [text, expected] : normalized) EXPECT_EQ(NormalizePatternList(text), expected) << text;

    // An entry that is empty after trimming is dropped, so a list of blanks and separators becomes
    // an empty text instead of a lone semicolon.
    const std::pair<const wchar_t*, const wchar_t*> cleaned[] = {
        {L" *.doc ; ; *.txt ,", L"*.doc;*.txt"},
        {L"Debug\\* ;\r\n ~$*", L"Debug\\*;~$*"},
        {L" ; ", L""},
    };
    for (const auto& [text, expected] : cleaned) EXPECT_EQ(CleanPatternList(text), expected) << text;

    // Duplicates are found without regard to letter case and the first spelling wins: "*.cpp"
    // stays when the preset brings "*.CPP". For includes, "*.*" gives way to a preset that has
    // entries but survives an empty one. For excludes, "*.*" is dropped from the result, even when
    // the preset supplies it.
    struct Merge { const wchar_t* current; const wchar_t* preset; bool exclude; const wchar_t* expected; };
    const Merge merges[] = {
        {L"*.*", L"*.doc;*.DOC;*.txt", false, L"*.doc;*.txt"},
        {L"", L"*.bak;*.tmp;*.BAK", true, L"*.bak;*.tmp"},
        {L"*.*", L"", false, L"*.*"},
        {L"*.*;*.log", L"*.*", true, L"*.log"},
        {L"*.cpp", L"*.CPP;*.h", false, L"*.cpp;*.h"},
        {L"a, b", L"\tc", false, L"a;b;c"},
    };
    for (const Merge& m : merges)
        EXPECT_EQ(MergePatternLists(m.current, m.preset, m.exclude), m.expected) << m.current << " + " << m.preset;

    // The list starts with an entry to prove that SplitPatternList appends to what the caller
    // passes and does not clear it.
    std::vector<CString> list = {L"x"};
    SplitPatternList(L" a ;; b ,", list);
    EXPECT_EQ(list, (std::vector<CString>{L"x", L"a", L"b"}));
    // TrimPatternSeparators changes its argument in place and strips blanks and semicolons mixed
    // together at both ends.
    CString text = L" ;*.a; ";
    TrimPatternSeparators(text);
    EXPECT_EQ(text, L"*.a");
}

TEST(FreeSpace, WordingAtEachUnitBoundaryAndTheLowSpaceQuestion) {
    // Amounts are cut, not rounded, so one byte below a unit still shows 1023 of the smaller one,
    // and a single byte shows as 0 KB. From 1 TB on one decimal is shown. Zero stands for an
    // unknown amount and gets dashes.
    const std::pair<uint64_t, const wchar_t*> rows[] = {
        {0, L"Free: ---"},
        {1, L"Free: 0 KB"},
        {1048575, L"Free: 1023 KB"},
        {1048576, L"Free: 1 MB"},
        {kGiB - 1, L"Free: 1023 MB"},
        {kGiB, L"Free: 1 GB"},
        {kTiB - 1, L"Free: 1023 GB"},
        {kTiB, L"Free: 1.0 TB"},
        {kTiB + kTiB / 2, L"Free: 1.5 TB"},
    };
    for (const auto& [bytes, text] : rows) EXPECT_EQ(FormatFreeSpaceText(bytes), text) << bytes;

    EXPECT_EQ(FormatLowSpaceQuestion(5 * kGiB),
              L"The destination drive only has 5 GB.\n\nSnapshots can fill that quickly. The initial baseline alone "
              L"often runs into multiple GB. Continue anyway?");
    // The threshold is 6 GB: one byte less still asks and names the whole gigabytes below it, 5.
    // At 6 GB the text is empty, which means there is no question to ask. The 36 characters are
    // the length of the first sentence.
    EXPECT_EQ(FormatLowSpaceQuestion(6 * kGiB - 1).Left(36), L"The destination drive only has 5 GB.");
    EXPECT_EQ(FormatLowSpaceQuestion(6 * kGiB), L"");
    EXPECT_EQ(FormatLowSpaceQuestion(0), L"");  // unknown: nothing to warn about
}

namespace {
// Drives of a made-up machine: only these paths answer.
std::map<CString, uint64_t> g_drives;
// The query is installed as a plain function pointer and cannot capture anything, which is why its
// data sits in a global map. A path that is not a key returns false and leaves freeBytes
// untouched, like a folder that does not exist.
bool FakeQuery(const CString& path, uint64_t& freeBytes) {
    const auto found = g_drives.find(path);
    if (found == g_drives.end()) return false;
    freeBytes = found->second;
    return true;
}
}  // namespace

TEST(FreeSpace, AMissingFolderIsAnsweredByItsNearestParentOrItsDrive) {
    // A lone "\" answers too, as the current drive does: a share must not take its free space.
    g_drives = {{L"D:\\data", 111}, {L"E:\\", 222}, {L"F:\\", 333}, {L"\\", 444}, {L"\\\\nas\\backups", 555}};
    SetDiskFreeSpaceQuery(&FakeQuery);
    // The lookup climbs one folder at a time until a path answers: D:\data\new\deeper, then
    // D:\data\new, then D:\data with 111. E:\x\y climbs as far as the drive root. The unreachable
    // share has to stop at 0 and not climb on to the lone backslash with its 444.
    const std::pair<const wchar_t*, uint64_t> rows[] = {
        {L"D:\\data\\new\\deeper", 111},
        {L"D:\\data", 111},
        {L"E:\\x\\y", 222},
        {L"F:", 0},  // too short to name its drive root
        {L"relative\\path", 0},
        {L"\\\\server\\share\\missing", 0},  // an unreachable share
        {L"\\\\nas\\backups\\new", 555},
        {L"", 0},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(GetFreeDiskSpace(path), expected) << path;
    // This must come before the last check, whose temporary path is not in g_drives and needs the
    // real disk query. It also keeps the fake from reaching later tests in the same process.
    SetDiskFreeSpaceQuery(nullptr);

    TempFolder temp;
    EXPECT_GT(GetFreeDiskSpace(temp / L"not\\made\\yet"), 0u);
}

// The id is the position with two digits and the name is the last path part. A trailing backslash
// is ignored for the name but stays in the path. A path with nothing left to name, such as a lone
// backslash, falls back to "Root" and its position.
TEST(WatchedRoots, NewPlansNumberByPositionAndNameByLeaf) {
    EXPECT_EQ(Describe(BuildWatchedRoots({L"C:\\work\\alpha", L"C:\\", L"\\"}, true)),
              L"root-01|alpha|C:\\work\\alpha|1 root-02|C:|C:\\|1 root-03|Root 3|\\|1");
    EXPECT_EQ(Describe(BuildWatchedRoots({L"D:\\b\\"}, false)), L"root-01|b|D:\\b\\|0");
    EXPECT_TRUE(BuildWatchedRoots({}, true).empty());
}

// A folder keeps its id, name and recursion flag when its path matches a current root without
// regard to letter case, and the path takes the new spelling. A new folder gets one more than the
// highest number in use, so a freed id is not handed out again: when C:\B becomes C:\B2, root-02
// is gone and B2 gets root-03.
TEST(WatchedRoots, EditedPlansKeepTheIdsOfFoldersThatStay) {
    WatchedRoot a{L"root-01", L"Alpha docs", L"C:\\A", true};
    WatchedRoot b{L"root-02", L"B", L"C:\\B", false};
    const std::vector<WatchedRoot> current = {a, b};
    struct Row {
        const char* what;
        std::vector<CString> folders;
        bool subfoldersChanged;
        std::set<CString> taken;
        const wchar_t* expected;
    };
    // Numbers in the taken set count too: root-07 there makes the next one root-08, while "other"
    // carries no number and has no effect. Root B starts as not recursive and stays so with the
    // flag true, until subfoldersChanged applies that flag to the kept roots as well.
    const Row rows[] = {
        {"unchanged", {L"C:\\A", L"C:\\B"}, false, {}, L"root-01|Alpha docs|C:\\A|1 root-02|B|C:\\B|0"},
        {"first removed", {L"C:\\B"}, false, {}, L"root-02|B|C:\\B|0"},
        {"one added", {L"C:\\A", L"C:\\B", L"C:\\C"}, false, {}, L"root-01|Alpha docs|C:\\A|1 root-02|B|C:\\B|0 root-03|C|C:\\C|1"},
        {"first removed, one added", {L"C:\\B", L"C:\\D"}, false, {}, L"root-02|B|C:\\B|0 root-03|D|C:\\D|1"},
        {"a path changed", {L"C:\\A", L"C:\\B2"}, false, {}, L"root-01|Alpha docs|C:\\A|1 root-03|B2|C:\\B2|1"},
        {"letter case only", {L"c:\\a", L"C:\\B"}, false, {}, L"root-01|Alpha docs|c:\\a|1 root-02|B|C:\\B|0"},
        {"reordered", {L"C:\\B", L"C:\\A"}, false, {}, L"root-02|B|C:\\B|0 root-01|Alpha docs|C:\\A|1"},
        {"an older snapshot's id", {L"C:\\A", L"C:\\E"}, false, {L"root-07", L"other"},
         L"root-01|Alpha docs|C:\\A|1 root-08|E|C:\\E|1"},
        {"subfolders switched", {L"C:\\A", L"C:\\B", L"C:\\F"}, true, {},
         L"root-01|Alpha docs|C:\\A|1 root-02|B|C:\\B|1 root-03|F|C:\\F|1"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Describe(RebuildWatchedRoots(current, row.folders, true, row.subfoldersChanged, row.taken)),
                  row.expected)
            << row.what;
    // An imported plan's own ids stay; new roots are numbered after the standard ones.
    const std::vector<WatchedRoot> imported = {{L"src", L"Sources", L"C:\\S", true}, {L"root-4", L"T", L"C:\\T", true}};
    // "src" has no number and "root-4" counts as 4, although its folder is removed here, so the
    // new root becomes root-05. The false flag reaches only the new root, because
    // subfoldersChanged is false.
    EXPECT_EQ(Describe(RebuildWatchedRoots(imported, {L"C:\\S", L"C:\\U"}, false, false)),
              L"src|Sources|C:\\S|1 root-05|U|C:\\U|0");
}
