/*
 * Checks the string, file and file-search classes by comparing results with literal values. The
 * formatting and text tests work in memory, while the file tests create what they need in a
 * temporary folder. In those, the order of steps matters: a file is written and closed before it
 * is read, and a search item is loaded before it is queried.
 */
#include <gtest/gtest.h>

#include "framework/FwFile.h"
#include "framework/FwString.h"
#include "tests/common/TestSupport.h"

namespace {

TEST(CStringFormat, WindowsMeaningOfConversions) {
    // Above 4294967296, so a %zu that took only 32 bits would print another number.
    const size_t count = 12345678901ULL;
    // Each row pairs a formatted result with its literal. Here %s takes wide text and %hs narrow
    // text, %.0f turns 2.5 into 2, and %08X pads 48879 to 0000BEEF.
    const struct {
        CString actual;
        const wchar_t* expected;
    } cases[] = {
        {FormatString(L"[%s]", L"wide \u00e9"), L"[wide \u00e9]"},
        {FormatString(L"%d|%d|%5d|%-4d|%03d", 42, -42, 7, 7, 7), L"42|-42|    7|7   |007"},
        {FormatString(L"%u %lu %llu", 4000000000u, 4000000000ul, 18446744073709551615ull), L"4000000000 4000000000 18446744073709551615"},
        {FormatString(L"%zu", count), L"12345678901"},
        {FormatString(L"%c%c", L'A', L'\u00e9'), L"A\u00e9"},
        {FormatString(L"%02u:%02u.%03u", 5u, 7u, 9u), L"05:07.009"},
        {FormatString(L"%.2f %.0f %f", 3.14159, 2.5, 1.0), L"3.14 2 1.000000"},
        {FormatString(L"100%% %hs", "narrow"), L"100% narrow"},
        {FormatString(L"%x %X %08X %lld %I64d", 255u, 255u, 48879u, -5ll, 6ll), L"ff FF 0000BEEF -5 6"},
        {FormatString(L"%04u-%02u-%02uT%02u-%02u-%02u.%03uZ", 2026u, 1u, 2u, 3u, 4u, 5u, 6u), L"2026-01-02T03-04-05.006Z"},
        {FormatString(L"%s|%5s|%-5s|%.2s", L"", L"ab", L"ab", L"abcd"), L"|   ab|ab   |ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(CString(c.expected), c.actual);
    CString appended(L"a");
    appended.AppendFormat(L"%d", 1);
    EXPECT_EQ(CString(L"a1"), appended);
}

TEST(CStringText, Operations) {
    CString s(L"  Hello, World \t");
    // Trimming a copy leaves s with its outer blanks for the TrimLeft check.
    EXPECT_EQ(CString(L"Hello, World"), CString(s).Trim());
    EXPECT_EQ(CString(L"Hello, World \t"), CString(s).TrimLeft());
    EXPECT_EQ(CString(L"xx"), CString(L"--xx--").Trim(L'-'));
    CString t(L"a.b.c");
    EXPECT_EQ(1, t.Find(L'.'));
    EXPECT_EQ(3, t.ReverseFind(L'.'));
    EXPECT_EQ(-1, t.Find(L'z'));
    EXPECT_EQ(2, t.Find(L"b.c"));
    EXPECT_EQ(CString(L"a."), t.Left(2));
    EXPECT_EQ(CString(L"c"), t.Right(1));
    EXPECT_EQ(CString(L"b"), t.Mid(2, 1));
    // A start beyond the five characters gives empty text instead of an error.
    EXPECT_EQ(CString(), t.Mid(10));
    // Replace returns the number of replacements and changes t itself, which the next check relies
    // on.
    EXPECT_EQ(2, t.Replace(L".", L"::"));
    EXPECT_EQ(CString(L"a::b::c"), t);
    EXPECT_EQ(0, CString(L"ABC").CompareNoCase(L"abc"));
    // Only A to Z fold.
    EXPECT_NE(0, CString(L"\u00c9").CompareNoCase(L"\u00e9"));
    EXPECT_EQ(CString(L"abc\u00c9"), CString(L"ABC\u00c9").MakeLower());
    CString list(L";a;;b ;");
    int pos = 0;
    // pos carries the place from call to call. Empty pieces are skipped, so \";a;;b ;\" yields
    // \"a\", then \"b \" with its blank kept, then empty text with pos at -1.
    EXPECT_EQ(CString(L"a"), list.Tokenize(L";", pos));
    EXPECT_EQ(CString(L"b "), list.Tokenize(L";", pos));
    EXPECT_EQ(CString(), list.Tokenize(L";", pos));
    EXPECT_EQ(-1, pos);
}

TEST(CFileFind, LastItemStaysReadable) {
    TempFolder temp;
    ASSERT_TRUE(WriteBytes(temp / L"only.txt", "12345"));
    ASSERT_TRUE(MakeFolders(temp / L"sub"));
    CFileFind find;
    ASSERT_TRUE(find.FindFile(temp / L"*"));
    int files = 0, dirs = 0, dots = 0;
    BOOL more = TRUE;
    while (more) {
        // The return value says whether another item follows, not whether this one is valid. The
        // item must therefore be examined before the loop tests more, or the last one would be
        // missed.
        more = find.FindNextFile();
        if (find.IsDots()) {
            ++dots;
        } else if (find.IsDirectory()) {
            ++dirs;
            EXPECT_EQ(temp / L"sub", find.GetFilePath());
        } else {
            ++files;
            EXPECT_EQ(CString(L"only.txt"), find.GetFileName());
            EXPECT_EQ(5u, find.GetLength());
        }
    }
    EXPECT_EQ(1, files);
    EXPECT_EQ(1, dirs);
    EXPECT_EQ(2, dots);
    EXPECT_EQ(0u, find.GetFindError());
    EXPECT_FALSE(find.FindFile(temp / L"missing\\*"));
    EXPECT_NE(0u, find.GetFindError());
}

TEST(CFile, ReadWriteAndErrors) {
    TempFolder temp;
    const CString path = temp / L"f.bin";
    {
        // The inner scope closes the writer before path is opened again for reading.
        CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        file.Write("abc", 3);
        file.Flush();
        EXPECT_EQ(3u, file.GetLength());
    }
    CFile in;
    ASSERT_TRUE(in.Open(path, CFile::modeRead | CFile::shareDenyNone));
    char buffer[8] = {};
    EXPECT_EQ(3u, in.Read(buffer, sizeof buffer));
    // At the end of the file Read returns 0 and does not throw.
    EXPECT_EQ(0u, in.Read(buffer, sizeof buffer));
    EXPECT_EQ(std::string("abc"), std::string(buffer, 3));
    in.Close();

    CFileException error(0, CString(), "");
    CFile missing;
    EXPECT_FALSE(missing.Open(temp / L"nope", CFile::modeRead, &error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), error.m_lOsError);
    EXPECT_THROW(CFile(temp / L"nope", CFile::modeRead), CFileException);

    // An exclusive open shuts out a second opener.
    CFile holder(path, CFile::modeRead | CFile::shareExclusive);
    CFile second;
    // The second opener's shareDenyNone cannot loosen the holder's exclusive mode. error still
    // carries ERROR_FILE_NOT_FOUND from above, so the next check also shows that Open replaced it.
    EXPECT_FALSE(second.Open(path, CFile::modeRead | CFile::shareDenyNone, &error));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), error.m_lOsError);
}

}  // namespace
