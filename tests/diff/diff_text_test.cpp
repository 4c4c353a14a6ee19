// The diff window's texts without a window: the RTF of a diff and its escapes, the header's
// markdown as the header lays it out, the lines above the first diff line, the suggested save
// name and extension, and the saved file byte for byte, also when the disk fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/MarkdownLayout.h"
#include "engine/JsonDocument.h"
#include "tests/common/TestSupport.h"
#include "windows/DiffText.h"

namespace {

// The table cells of the first test are compared behind this text character for character, so a
// change to font, size or colours shows up there. Its colour table opens with an empty entry,
// which makes \cf1 the grey 220,220,220 of notes and equal lines, \cf2 the colour of added and
// \cf3 that of removed lines. The last space only ends \fs19 and is not shown.
const std::string kPrologue =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Consolas;}}{\\colortbl;\\red220\\green220\\blue220;"
    "\\red152\\green195\\blue121;\\red224\\green108\\blue117;\\red180\\green180\\blue180;}\\f0\\fs19 ";

DiffLine Line(DiffOp op, const wchar_t* text) {
    DiffLine line;
    line.op = op;
    line.text = text;
    return line;
}

// The title stays at its default. Compare line and paths come last and default to empty, so the
// RTF cases can leave them out while the header cases pass an empty note and no lines.
DiffData Diff(const wchar_t* note, std::vector<DiffLine> lines, const wchar_t* compare = L"",
              const wchar_t* paths = L"") {
    DiffData diff;
    diff.valid = true;
    diff.mode = DiffMode::CurrentDisk;
    diff.note = note;
    diff.lines = std::move(lines);
    diff.compareLine = compare;
    diff.pathsText = paths;
    return diff;
}

TEST(DiffRtf, PrologueNoteAndPrefixedLines) {
    struct Case {
        const char* name;
        DiffData diff;
        std::string body;  // after the prologue
        // Rows above the first diff line: the rows of the note, plus one blank row only when diff
        // lines follow. A two-row note gives 2 alone and 2 + 1 = 3 with a line below it.
        int headerLines;
    };
    // In the expected bodies the first space after \cf1 ends the control word and the next two are
    // the prefix of an equal line, hence three spaces before "same". The closing brace of the
    // document belongs to the body, so an empty diff is just "}".
    const std::vector<Case> cases = {
        {"nothing", Diff(L"", {}), "}", 0},
        {"note without lines", Diff(L"Binary files", {}), "\\cf1 Binary files\\par }", 1},
        {"note with lines: an empty line between",
         Diff(L"Gone", {Line(DiffOp::Removed, L"x")}), "\\cf1 Gone\\par \\par \\cf3 - x\\par }", 2},
        {"each operation with its colour and prefix",
         Diff(L"", {Line(DiffOp::Equal, L"same"), Line(DiffOp::Added, L"new"), Line(DiffOp::Removed, L"old")}),
         "\\cf1   same\\par \\cf2 + new\\par \\cf3 - old\\par }", 0},
        {"an empty line keeps its prefix", Diff(L"", {Line(DiffOp::Equal, L""), Line(DiffOp::Added, L"")}),
         "\\cf1   \\par \\cf2 + \\par }", 0},
        {"a note of two lines takes two lines of the text",
         Diff(L"Current disk file not found:\r\nC:\\f.txt", {Line(DiffOp::Removed, L"x")}),
         "\\cf1 Current disk file not found:\\line C:\\\\f.txt\\par \\par \\cf3 - x\\par }", 3},
        {"a note of two lines without diff lines", Diff(L"Gone:\nC:\\f", {}), "\\cf1 Gone:\\line C:\\\\f\\par }", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildDiffRtf(c.diff), kPrologue + c.body) << c.name;
        // The count has to agree with the breaks in the RTF: \line, \par and \par stand before the
        // removed line of the two-row note, which makes 3.
        EXPECT_EQ(CountDiffHeaderLines(c.diff), c.headerLines) << c.name;
    }
    // The minimap gives each line of the note its own row, as the text does.
    const MinimapContent content = MakeMinimapContent(Diff(L"Current disk file not found:\r\nC:\\f.txt", {}));
    // CR LF counts as one break, and neither of its characters stays in a row.
    EXPECT_EQ(content.noteLines, (std::vector<CString>{L"Current disk file not found:", L"C:\\f.txt"}));
}

TEST(DiffRtf, EscapesEveryUnitOnItsOwn) {
    struct Case {
        const wchar_t* text;
        std::string rtf;
    };
    const std::vector<Case> cases = {
        {L"a{b}c\\d", "a\\{b\\}c\\\\d"},
        {L"x\ty", "x\\tab y"},
        {L"one\ntwo", "one\\line two"},
        {L"cr\r\x0001\x001F\x007Fgone", "crgone"},
        {L" ~", " ~"},
        {L"caf\x00E9 \x20AC", "caf\\u233? \\u8364?"},
        // Past 0x7FFF the number is negative; a surrogate pair is two numbers.
        {L"\xFF21\xD83D\xDE00", "\\u-223?\\u-10179?\\u-8704?"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        // The text already in the string must survive: the function appends and does not clear.
        std::string rtf = "keep:";
        EscapeRtfText(c.text, rtf);
        EXPECT_EQ(rtf, "keep:" + c.rtf) << ToUtf8(c.text);
    }
}

// The header as its markdown control lays it out: "text|style" per run, line by line.
std::vector<std::string> HeaderRuns(const DiffData& diff) {
    // Fixed sizes stand in for a real font: 7 per character and 18 per line. At a width of 4000
    // the header lines of these tests, at most some fifty characters long, do not wrap, so one
    // result entry is one header line.
    MarkdownMeasurer measure;
    measure.textWidth = [](MarkdownFont, const CString& text) { return 7 * text.GetLength(); };
    measure.fontHeight = [](MarkdownFont) { return 18; };
    MarkdownLayoutParams params;
    params.clientWidth = 4000;
    params.lineHeight = 18;
    std::vector<std::string> lines;
    for (const FormattedLine& line : LayoutMarkdownText(BuildDiffHeaderMarkdown(diff), params, measure).lines) {
        // The layout cuts runs at spaces: pieces of one style are joined again.
        std::string text;
        std::string style;
        for (const TextSegment& run : line.segments) {
            const std::string runStyle = run.bold ? "|b " : run.code ? "|c " : run.italic ? "|i " : "| ";
            // A style is written only where it changes and once more at the end of the line, so
            // two bold pieces "a " and "b" become "a b|b ". A line without runs stays an empty
            // string.
            if (!style.empty() && runStyle != style) text += style;
            text += ToUtf8(run.text);
            style = runStyle;
        }
        lines.push_back(text + style);
    }
    return lines;
}

TEST(DiffHeader, ShowsTheCompareLineBoldAndThePathsVerbatim) {
    const DiffData diff = Diff(L"", {}, L"Snap  <->  current disk version - 1 added, 0 removed",
                               L"src\\my_file_name.txt\r\nC:\\work\\__init__ *x* `y`\\my_file_name.txt");
    // Underscores, asterisks and backticks would be markup in plain markdown; here each path has
    // to come out as a single code run with all of them intact.
    EXPECT_EQ(HeaderRuns(diff), (std::vector<std::string>{
                                    "Snap  <->  current disk version - 1 added, 0 removed|b ",
                                    "src\\my_file_name.txt|c ",
                                    "C:\\work\\__init__ *x* `y`\\my_file_name.txt|c ",
                                }));
    // With one part missing, the other stands alone, with no empty line in its place.
    EXPECT_EQ(HeaderRuns(Diff(L"", {}, L"", L"a_b_c.txt")), (std::vector<std::string>{"a_b_c.txt|c "}));
    EXPECT_EQ(HeaderRuns(Diff(L"", {}, L"Only the compare line")), (std::vector<std::string>{"Only the compare line|b "}));
    EXPECT_TRUE(BuildDiffHeaderMarkdown(Diff(L"", {})).IsEmpty());
}

TEST(DiffSaveName, KeepsTheExtensionAfterDiff) {
    struct Case {
        const wchar_t* paths;
        const wchar_t* name;
        const wchar_t* extension;
    };
    // The name comes from the first path line only, trimmed and cut after its last slash or
    // backslash. "_diff" goes before the last dot, so b.tar.gz gives b.tar_diff.gz, but a leading
    // dot starts no extension. Without a file name "snapshot" is used.
    const std::vector<Case> cases = {
        {L"docs\\notes.txt", L"notes_diff.txt", L"txt"},
        {L"docs\\notes.txt\r\nC:\\src\\docs\\notes.txt", L"notes_diff.txt", L"txt"},
        {L"  lib/archive  \nC:\\x", L"archive_diff.txt", L"txt"},
        {L".bashrc", L".bashrc_diff.txt", L"txt"},
        {L"a\\b.tar.gz", L"b.tar_diff.gz", L"gz"},
        {L"name.", L"name_diff.", L"txt"},
        {L"notes.txt", L"notes_diff.txt", L"txt"},
        {L"", L"snapshot_diff.txt", L"txt"},
        {L"folder\\", L"snapshot_diff.txt", L"txt"},
    };
    for (const Case& c : cases) {
        const CString name = MakeDiffSaveName(Diff(L"", {}, L"", c.paths));
        EXPECT_EQ(name, CString(c.name)) << ToUtf8(c.paths);
        // The extension is read from the finished name; "name_diff." ends in a bare dot and falls
        // back to txt.
        EXPECT_EQ(GetDiffSaveExtension(name), CString(c.extension)) << ToUtf8(c.paths);
    }
}

TEST(DiffSaveText, ComposesHeaderAndShownTextWithCrLf) {
    struct Case {
        const char* name;
        DiffData diff;
        const wchar_t* shown;
        const wchar_t* text;
    };
    // The blank line follows the paths: a compare line alone is directly followed by the text. The
    // literal with \x000B is split because the C after it would be read as another hex digit.
    const std::vector<Case> cases = {
        {"compare line, paths, blank line, then the text",
         Diff(L"", {}, L"A  <->  B - 1 added, 1 removed", L"f.txt\r\nC:\\f.txt"), L"  x\r\n+ y\r\n- z\r\n",
         L"A  <->  B - 1 added, 1 removed\r\nf.txt\r\nC:\\f.txt\r\n\r\n  x\r\n+ y\r\n- z\r\n"},
        {"a final line break is added", Diff(L"", {}, L"C"), L"  x", L"C\r\n  x\r\n"},
        {"a soft break in the note is a line break", Diff(L"", {}), L"Gone:\x000B" L"C:\\f\r\n",
         L"Gone:\r\nC:\\f\r\n"},
        {"nothing at all", Diff(L"", {}), L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ComposeDiffSaveText(c.diff, c.shown), CString(c.text)) << c.name;
}

TEST(DiffTextFile, WritesUtf8WithByteOrderMarkAndCrLfOnly) {
    TempFolder temp;
    const CString path = temp / L"saved.txt";
    CString error;
    ASSERT_TRUE(WriteDiffTextFile(path, L"cmp\nA\rB\r\n+ caf\x00E9\n\n", error)) << ToUtf8(error);
    // A lone \n, a lone \r and the pair each become one CR LF, and the two breaks at the end stay
    // two.
    EXPECT_EQ(ReadBytesOr(path), "\xEF\xBB\xBF" "cmp\r\nA\r\nB\r\n+ caf\xC3\xA9\r\n\r\n");
    EXPECT_TRUE(error.IsEmpty());

    // An existing file is replaced whole; an empty text leaves only the byte-order mark.
    ASSERT_TRUE(WriteDiffTextFile(path, L"", error));
    EXPECT_EQ(ReadBytesOr(path), "\xEF\xBB\xBF");
    EXPECT_FALSE(PathExists(path + L".tmp"));

    EXPECT_FALSE(WriteDiffTextFile(temp / L"missing\\folder\\x.txt", L"x", error));
    // The message names the requested file, not a temporary one, and the missing folder is not
    // created.
    EXPECT_EQ(error, L"Failed to open '" + (temp / L"missing\\folder\\x.txt") + L"' for writing.");
}

TEST(DiffTextFile, AFailedWriteOrCloseLeavesNoPartialFileAndKeepsTheFormerOne) {
    TempFolder temp;
    struct Case {
        const char* name;
        bool writeFails;
        bool closeFails;
    };
    const std::vector<Case> cases = {{"write fails half-way", true, false}, {"close fails", false, true}};
    for (const Case& c : cases) {
        for (const bool existed : {false, true}) {
            // Both rounds use the same path, so what the previous one left has to go first.
            const CString path = temp / L"out.txt";
            ::DeleteFileW(path);
            if (existed) {
                ASSERT_TRUE(WriteBytes(path, "former"));
            }
            DiffFileWriter writer = RealDiffFileWriter();
            // The replacements call this copy, taken before either member is changed, to reach the
            // real file functions.
            const DiffFileWriter real = writer;
            if (c.writeFails) {
                writer.write = [real](HANDLE file, const char* data, DWORD size) {
                    // Half of the bytes really reach the disk, so there is a partial file to clean
                    // up. The error code is set after the real call, which may change it.
                    real.write(file, data, size / 2);
                    ::SetLastError(ERROR_DISK_FULL);
                    return false;
                };
            }
            if (c.closeFails) {
                writer.close = [real](HANDLE file) {
                    // The handle is closed for real before failure is reported; left open, it
                    // could block the removal of the file.
                    real.close(file);
                    ::SetLastError(ERROR_DISK_FULL);
                    return false;
                };
            }
            CString error;
            EXPECT_FALSE(WriteDiffTextFile(path, L"a diff that does not fit", error, writer)) << c.name;
            // 112 is ERROR_DISK_FULL, so the code set by the failing step has to survive the
            // cleanup that follows it.
            EXPECT_EQ(error, L"Failed to write '" + path + L"' (error 112).") << c.name;
            EXPECT_EQ(ReadBytesOr(path, "<none>"), existed ? "former" : "<none>") << c.name;
            EXPECT_FALSE(PathExists(path + L".tmp")) << c.name;
        }
    }
}

}  // namespace
