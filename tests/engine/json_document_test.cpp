/*
 * Covers the JSON layer from parsing and typed reading to editing through node handles and saving.
 * Handles address a node by its path inside a shared document, so values set through a nested
 * handle appear when the root is saved. Saving goes through a temporary file beside the target and
 * a move, and the failure tests check that the old content survives and the temporary file does
 * not. Loading reports any failure as an empty result instead of throwing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/JsonDocument.h"
#include "tests/common/TestSupport.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// Members are added out of order on purpose, at the root and in the nested object, so that the
// expected text proves the sorting.
TEST(JsonDocument, SavedFileIsSortedIndentedUtf8WithBom) {
    TempFolder temp;
    JsonNodeRef root = NewJsonDocument();
    // The second character lies beyond 16 bits and is a surrogate pair in a Windows wide string.
    // It must become one four-byte sequence, F0 9F 98 80, not two of three bytes.
    root.SetString("name", L"Caf\u00e9 \U0001F600");
    root.SetInt64("id", -7);
    const JsonNodeRef inner = root.EnsureObject("b");
    inner.SetBool("z", true);
    inner.SetBool("a", false);
    const JsonNodeRef list = root.EnsureArray("a");
    list.AppendObject().SetInt64("n", 1);
    // Containers without content are written on one line, as {} and [], without a line break
    // between the brackets.
    root.EnsureObject("empty");
    root.EnsureArray("none");
    const CString path = temp / L"doc.json";
    ASSERT_TRUE(root.SaveAtomic(path));
    const std::string expected = kBom +
                                 "{\n"
                                 "  \"a\": [\n"
                                 "    {\n"
                                 "      \"n\": 1\n"
                                 "    }\n"
                                 "  ],\n"
                                 "  \"b\": {\n"
                                 "    \"a\": false,\n"
                                 "    \"z\": true\n"
                                 "  },\n"
                                 "  \"empty\": {},\n"
                                 "  \"id\": -7,\n"
                                 "  \"name\": \"Caf\xC3\xA9 \xF0\x9F\x98\x80\",\n"
                                 "  \"none\": []\n"
                                 "}";
    EXPECT_EQ(expected, ReadBytesOr(path));
    EXPECT_FALSE(PathExists(path + L".tmp"));
}

TEST(JsonDocument, LoadsWithAndWithoutBom) {
    TempFolder temp;
    ASSERT_TRUE(WriteBytes(temp / L"with.json", kBom + "{\"k\": \"v\", \"n\": 5}"));
    // White space after the document is accepted, while other text there, as in the trailing.json
    // case below, is an error.
    ASSERT_TRUE(WriteBytes(temp / L"without.json", "{\"k\": \"v\", \"n\": 5}  \n"));
    const auto with = LoadJsonFile(temp / L"with.json");
    const auto without = LoadJsonFile(temp / L"without.json");
    ASSERT_TRUE(with && without);
    EXPECT_EQ(*with, *without);

    // A file with nothing but the byte order mark is as invalid as an empty one, and comments are
    // not accepted as JSON.
    const struct {
        const wchar_t* name;
        std::string bytes;
    } failures[] = {{L"bom-only.json", kBom}, {L"empty.json", ""}, {L"trailing.json", "{} x"}, {L"comment.json", "{} // c"},
                    {L"broken.json", "{\"a\": "}};
    for (const auto& f : failures) {
        ASSERT_TRUE(WriteBytes(temp / f.name, f.bytes));
        EXPECT_FALSE(LoadJsonFile(temp / f.name)) << f.name;
    }
    EXPECT_FALSE(LoadJsonFile(temp / L"missing.json"));
    EXPECT_FALSE(OpenJsonDocument(temp / L"missing.json").IsValid());
}

// A hostile document nested thousands deep is refused like a syntax error instead of exhausting
// the stack; nesting up to the limit loads, and brackets inside strings do not count.
TEST(JsonDocument, DocumentsNestedTooDeeplyAreRefused) {
    TempFolder temp;
    // The outer object is the first level, so depth - 1 arrays make up the rest: a depth of 3
    // gives {"name": "x", "x": [[]]}.
    auto nested = [](size_t depth, const std::string& inner = std::string()) {
        return "{\"name\": \"x\", \"x\": " + std::string(depth - 1, '[') + inner + std::string(depth - 1, ']') + "}";
    };
    // The string case sits exactly at the limit and adds brackets and an escaped quote inside a
    // string. Counting those brackets, or taking the escaped quote for the end of the string,
    // would push it over the limit.
    const struct {
        const wchar_t* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {L"limit.json", nested(kMaxJsonNesting), true},
        {L"strings.json", nested(kMaxJsonNesting, "\"[[{{\\\"[\""), true},
        {L"one-more.json", nested(kMaxJsonNesting + 1), false},
        {L"hostile.json", kBom + nested(50000), false},
        {L"objects.json", [] {
             std::string text;
             // Nests objects instead of arrays, since braces must count towards the limit just as
             // brackets do.
             for (int i = 0; i < 50000; ++i) text += "{\"a\": ";
             return text + "1" + std::string(50000, '}');
         }(), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(temp / c.name, c.bytes));
        EXPECT_EQ(c.loads, LoadJsonFile(temp / c.name) != nullptr) << c.name;
    }
}

TEST(JsonDocument, ReadersTakeOnlyTheExpectedType) {
    // The value of "u" is the largest unsigned 64-bit number, which no signed one can hold.
    const JsonValue doc = JsonValue::parse(R"({"s": "text", "b": true, "i": -3, "u": 18446744073709551615,
                                              "f": 2.5, "n": null, "wrong": 1})");
    EXPECT_EQ(CString(L"text"), JsonReadString(&doc, "s"));
    EXPECT_EQ(CString(L"dflt"), JsonReadString(&doc, "wrong", L"dflt"));
    EXPECT_TRUE(JsonReadBool(&doc, "b", false));
    // A number is not converted to a boolean: -3 yields the default, although C++ would treat it
    // as true.
    EXPECT_FALSE(JsonReadBool(&doc, "i", false));
    EXPECT_EQ(-3, JsonReadInt64(&doc, "i", 0));
    // Too large a value is capped at the signed maximum; a plain cast would turn it into -1.
    EXPECT_EQ(INT64_MAX, JsonReadInt64(&doc, "u", 0));
    EXPECT_EQ(9, JsonReadInt64(&doc, "f", 9));  // a floating-point number is not a number here
    EXPECT_EQ(9, JsonReadInt64(&doc, "n", 9));
    EXPECT_EQ(9, JsonReadInt64(&doc, "missing", 9));
    const JsonValue array = JsonValue::array();
    // Looking up a member in something other than an object finds nothing instead of throwing, and
    // so does an empty view.
    EXPECT_EQ(nullptr, JsonFindMember(&array, "s"));
    JsonView empty;
    EXPECT_EQ(nullptr, empty.FindMember("s"));
}

TEST(JsonDocument, HandlePaths) {
    JsonNodeRef root = NewJsonDocument();
    // JSON Pointer separates steps with a slash, so a slash inside a key is written ~1 and a tilde
    // ~0. Unescaped, the key a/b would read as two steps.
    EXPECT_EQ("/a~1b", root.EnsureObject("a/b").PointerText());
    EXPECT_EQ("/~0x", root.EnsureObject("~x").PointerText());
    root.SetString("s", L"text");
    // The member held a string; EnsureArray replaces a value of another type with an empty array.
    const JsonNodeRef replaced = root.EnsureArray("s");
    ASSERT_NE(nullptr, replaced.Resolve());
    EXPECT_TRUE(replaced.Resolve()->is_array());
    EXPECT_TRUE(replaced.Resolve()->empty());
    // The new element's index is the array's size before the append, so three calls give 0, 1 and
    // 2.
    EXPECT_EQ("/s/0", replaced.AppendObject().PointerText());
    EXPECT_EQ("/s/1", replaced.AppendObject().PointerText());
    EXPECT_EQ("/s/2", replaced.AppendObject().PointerText());
    // Not an array / not an object: empty handles, nothing written.
    EXPECT_TRUE(root.AppendObject().IsEmpty());
    EXPECT_TRUE(replaced.EnsureObject("x").IsEmpty());
    replaced.SetString("x", L"ignored");
    // Still the three appended objects: the two calls that expect an object have left the array
    // alone.
    EXPECT_EQ(3u, replaced.Resolve()->size());
}

TEST(JsonDocument, FailedSaveKeepsTheOldFileAndLeavesNoTemp) {
    TempFolder temp;
    const CString path = temp / L"target.json";
    ASSERT_TRUE(WriteBytes(path, "old"));

    // The move cannot replace a folder of the target's name.
    const CString folderTarget = temp / L"folder.json";
    ASSERT_TRUE(MakeFolders(folderTarget));
    JsonNodeRef doc = NewJsonDocument();
    doc.SetInt64("v", 1);
    EXPECT_FALSE(doc.SaveAtomic(folderTarget));
    EXPECT_FALSE(PathExists(folderTarget + L".tmp"));

    // Text that is not valid UTF-8 makes the serialiser fail before the move.
    JsonNodeRef bad = NewJsonDocument();
    (*bad.Resolve())["bad"] = std::string("\xFF\xFE");
    EXPECT_FALSE(bad.SaveAtomic(path));
    EXPECT_EQ("old", ReadBytesOr(path));
    EXPECT_FALSE(PathExists(path + L".tmp"));

    // A null value is refused with false, without writing.
    EXPECT_FALSE(WriteJsonFile(nullptr, path));
}

TEST(JsonDocument, SaveWaitsForAReaderThatHoldsTheTargetBriefly) {
    TempFolder temp;
    const CString path = temp / L"held.json";
    ASSERT_TRUE(WriteBytes(path, "{}"));
    // A manual-reset event, not signalled at first; it holds the main thread back until the reader
    // has tried to open the file.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread reader([&] {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        // Signalled even if the open failed, so that the main thread does not sit out its whole
        // wait.
        SetEvent(opened);
        Sleep(150);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    });
    // The limit of ten seconds keeps a reader that never starts from hanging the test run.
    WaitForSingleObject(opened, 10000);
    JsonNodeRef doc = NewJsonDocument();
    doc.SetInt64("v", 2);
    // The reader keeps its handle for 150 ms after the signal, so the save normally begins while
    // the target is still open and must succeed all the same.
    EXPECT_TRUE(doc.SaveAtomic(path));
    // The thread uses the event and the path by reference, so it has to end before the event is
    // closed and the locals go away.
    reader.join();
    CloseHandle(opened);
    EXPECT_EQ(JsonReadInt64(LoadJsonFile(path).get(), "v", 0), 2);
    EXPECT_FALSE(PathExists(path + L".tmp"));
}

TEST(JsonDocument, Utf8RoundTrip) {
    const CString text(L"a\u00e9\u4e2d\U0001F600z");
    EXPECT_EQ(text, FromUtf8(ToUtf8(text)));
    // The explicit length of 5 keeps the zero byte and the letters after it in the input; the
    // conversion ends at the zero byte, leaving "ab".
    EXPECT_EQ(CString(L"ab"), FromUtf8(std::string("ab\0cd", 5)));
    EXPECT_EQ("", ToUtf8(CString()));
}

}  // namespace
