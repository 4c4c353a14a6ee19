// The running program with a plan of snapshots taken at chosen times, opened in the
// document; message boxes answered by the test and recorded; helpers to wait for a
// command's result and the reload that follows it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/Manifest.h"
#include "engine/SnapshotCreate.h"
#include "engine/SnapshotReader.h"
#include "tests/app/AppFixture.h"

namespace cmdtest {

using apptest::Boxes;
using apptest::Doc;
using apptest::FixturePlan;
using apptest::PumpUntil;

// How the next boxes are answered: by default Yes to a question, OK to anything else.
inline std::function<int(const CString&, UINT)>& BoxAnswer() {
    static std::function<int(const CString&, UINT)> answer;
    return answer;
}
inline int AnswerBox(const wchar_t* text, UINT type) {
    Boxes().emplace_back(text, type);
    if (BoxAnswer()) return BoxAnswer()(text, type);
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}
inline void AnswerQuestionsWith(int answer) {
    BoxAnswer() = [answer](const CString&, UINT type) { return (type & 0xF) == MB_YESNO ? answer : IDOK; };
}
inline CString LastBox() { return Boxes().empty() ? CString() : Boxes().back().first; }
inline bool StartsWith(const CString& text, const wchar_t* prefix) {
    return text.Left(static_cast<int>(wcslen(prefix))) == prefix;
}
// Chooses a command as the menu does.
inline void Command(UINT id) { ::SendMessageW(theApp.m_pMainWnd->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// "YYYY-MM-DDTHH-MM-SS.000Z" for the UTC day 'daysAgo' days before today, at hour:minute.
inline CString IdDaysAgo(int daysAgo, int hour, int minute) {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    value.QuadPart -= static_cast<ULONGLONG>(daysAgo) * 864000000000ULL;
    FILETIME then{value.LowPart, value.HighPart};
    SYSTEMTIME utc;
    ::FileTimeToSystemTime(&then, &utc);
    utc.wHour = static_cast<WORD>(hour);
    utc.wMinute = static_cast<WORD>(minute);
    utc.wSecond = 0;
    utc.wMilliseconds = 0;
    return FormatSnapshotIdFromTime(utc);
}

class CommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { apptest::EnsureAppStarted(); }
    void SetUp() override {
        AfxSetMessageBoxHook(&AnswerBox);
        BoxAnswer() = nullptr;
        Boxes().clear();
        savedCatalog = theApp.catalog.entries;
    }
    void TearDown() override {
        BoxAnswer() = nullptr;
        // Nothing of this test may still run when the next one starts.
        EXPECT_TRUE(WaitForIdle());
        // The plans this test cataloged leave the prefix's catalog with it: the next test program
        // that starts the application must find only its own.
        for (const PlanCatalogEntry& entry : theApp.catalog.entries) ::DeleteFileW(GetCatalogEntryPath(entry.planId));
        theApp.catalog.entries = savedCatalog;
    }

    std::vector<PlanCatalogEntry> savedCatalog;

    FixturePlan fixture;
    int revision = 0;

    // A real snapshot whose id is the given time; every call changes a file, so it is written.
    CString SnapshotAt(const CString& id, const wchar_t* label = L"", SnapshotOrigin origin = SnapshotOrigin::Manual) {
        fixture.Write(L"file.txt", "revision " + std::to_string(++revision));
        ::SetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", id);
        SnapshotCreateResult result;
        CString error;
        const bool ok = fixture.plan.CreateSnapshot(label, origin, result, error);
        ::SetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", nullptr);
        EXPECT_TRUE(ok && result.created) << error.GetString();
        EXPECT_EQ(id, result.snapshotId);
        return result.snapshotId;
    }

    // Opens the fixture's plan (cataloged) and waits until the newest snapshot is browsed.
    void OpenPlan() {
        ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
        ASSERT_TRUE(WaitForLoad());
    }

    // The document has finished loading (and browses wanted when given).
    static bool WaitForLoad(const CString& wanted = CString()) {
        return PumpUntil([&wanted] {
            CZelborinDoc* document = Doc();
            return document && document->loadState == DocLoadState::Ready &&
                   (wanted.IsEmpty() || document->plan.currentSnapshotId == wanted);
        });
    }

    static void Browse(const CString& id, const std::set<CString>& selection = {}) {
        Doc()->RequestSnapshot(id);
        ASSERT_TRUE(WaitForLoad(id));
        Doc()->SetSelectedSnapshots(selection);
    }

    // No command busy, every queued task done and its result handled.
    static bool WaitForIdle() {
        const bool notBusy = PumpUntil([] { return !theApp.busy; });
        apptest::DrainQueue(GetWriteQueue());
        apptest::DrainQueue(GetReadQueue());
        apptest::Pump(20);
        return notBusy && WaitForLoad();
    }

    std::vector<CString> ListedIds() const {
        std::vector<SnapshotSummary> list;
        CString error;
        EXPECT_TRUE(ListSnapshots(fixture.plan, list, error)) << error.GetString();
        std::vector<CString> ids;
        for (const SnapshotSummary& summary : list) ids.push_back(summary.id);
        return ids;
    }
    static std::vector<CString> DocumentIds() {
        std::vector<CString> ids;
        for (const SnapshotSummary& summary : Doc()->plan.snapshots) ids.push_back(summary.id);
        return ids;
    }
    std::string ManifestBytes(const CString& id) const {
        return ReadBytesOr(GetManifestPath(fixture.plan, id));
    }
};

}  // namespace cmdtest
