// The snapshot name and AI debounce dialogs, run modally and driven through their controls.
#include <gtest/gtest.h>

#include "dialogs/DebounceDialog.h"
#include "dialogs/SnapshotNameDialog.h"
#include "tests/app/AppFixture.h"

using namespace apptest;

namespace {

// Drives two modal dialogs from the thread that shows them. A test fills the dialog's members,
// hands a script to ActOnDialog and then calls DoModal; the modal loop delivers the timer that
// finds the window by its caption and runs the script. The script must end with a click that
// closes the dialog, or DoModal does not return. Afterwards the test reads the members to see what
// the dialog took over.
class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureAppStarted(); }
    void SetUp() override { Boxes().clear(); }
};

struct Seconds {
    int quiet, max, cooldown;
    bool operator==(const Seconds& o) const { return quiet == o.quiet && max == o.max && cooldown == o.cooldown; }
};

// Types the three values into the debounce dialog and presses button; the members after DoModal.
Seconds RunDebounce(const wchar_t* quiet, const wchar_t* max, const wchar_t* cooldown, int button, INT_PTR& answer,
                    Seconds start = {10, 20, 30}) {
    // The start values are set before DoModal, so a member that still holds 10, 20 or 30
    // afterwards was not written by the dialog.
    CAiDebounceDialog dialog(theApp.m_pMainWnd);
    dialog.quietSeconds = start.quiet;
    dialog.maxSeconds = start.max;
    dialog.cooldownSeconds = start.cooldown;
    // The script has to be armed first, because DoModal blocks until the dialog closes.
    ActOnDialog(L"AI Debounce Settings", [=](HWND hwnd) {
        ::SetDlgItemTextW(hwnd, 1054, quiet);
        ::SetDlgItemTextW(hwnd, 1055, max);
        ::SetDlgItemTextW(hwnd, 1056, cooldown);
        Click(hwnd, button);
    });
    answer = dialog.DoModal();
    EXPECT_TRUE(PendingDialogAction().ran);
    return {dialog.quietSeconds, dialog.maxSeconds, dialog.cooldownSeconds};
}

}  // namespace

TEST_F(DialogTest, DebounceValuesAreClampedOnOk) {
    struct Row { const wchar_t* quiet; const wchar_t* max; const wchar_t* cooldown; Seconds expected; };
    // The lowest value is 1, and max is raised to quiet when it is smaller: 120 and 60 give 120
    // and 120, while the cooldown of 30 is not tied to either.
    const Row rows[] = {
        {L"0", L"0", L"0", {1, 1, 1}},
        {L"120", L"60", L"30", {120, 120, 30}},
        {L"-5", L"3", L"-1", {1, 3, 1}},
        {L"45", L"600", L"180", {45, 600, 180}},
    };
    for (const Row& row : rows) {
        INT_PTR answer = 0;
        EXPECT_EQ(RunDebounce(row.quiet, row.max, row.cooldown, IDOK, answer), row.expected) << row.quiet;
        EXPECT_EQ(answer, IDOK);
    }
}

TEST_F(DialogTest, DebounceShowsTheCallersValuesAndCancelChangesNothing) {
    CAiDebounceDialog dialog(theApp.m_pMainWnd);
    dialog.quietSeconds = 12;
    dialog.maxSeconds = 34;
    dialog.cooldownSeconds = 56;
    CString shown;
    ActOnDialog(L"AI Debounce Settings", [&shown](HWND hwnd) {
        shown = ItemText(hwnd, 1054) + L"," + ItemText(hwnd, 1055) + L"," + ItemText(hwnd, 1056);
        Click(hwnd, 1057);  // Restore Defaults
        shown += L"|" + ItemText(hwnd, 1054) + L"," + ItemText(hwnd, 1055) + L"," + ItemText(hwnd, 1056);
        Click(hwnd, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, L"12,34,56|45,600,180");
    // The controls showed 45, 600 and 180 when Cancel was clicked, so 12, 34 and 56 here prove
    // that edits stay in the controls until OK.
    EXPECT_EQ((Seconds{dialog.quietSeconds, dialog.maxSeconds, dialog.cooldownSeconds}), (Seconds{12, 34, 56}));
}

TEST_F(DialogTest, DebounceTextThatIsNoIntegerKeepsTheDialogOpen) {
    CAiDebounceDialog dialog(theApp.m_pMainWnd);
    bool stillOpen = false;
    int digitsOnly = 0;
    ActOnDialog(L"AI Debounce Settings", [&stillOpen, &digitsOnly](HWND hwnd) {
        // Typing takes digits only; pasted text still reaches the check below.
        for (const int id : {1054, 1055, 1056})
            if (::GetWindowLongW(::GetDlgItem(hwnd, id), GWL_STYLE) & ES_NUMBER) ++digitsOnly;
        ::SetDlgItemTextW(hwnd, 1054, L"soon");
        Click(hwnd, IDOK);
        stillOpen = ::IsWindowVisible(hwnd) != FALSE;
        Click(hwnd, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(digitsOnly, 3);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(dialog.quietSeconds, 45);
}

TEST_F(DialogTest, SnapshotNameIsTrimmedAndCaptionsFollowTheUse) {
    struct Row { const wchar_t* caption; const wchar_t* okText; const wchar_t* typed; int button; const wchar_t* name; };
    const Row rows[] = {
        {nullptr, nullptr, L"  release 1.2  ", IDOK, L"release 1.2"},
        {nullptr, nullptr, L" \t  ", IDOK, L""},
        {L"Rename Snapshot", L"Rename", L"\tnew name ", IDOK, L"new name"},
        {L"Rename Snapshot", L"Rename", L"ignored", IDCANCEL, L"old label"},
    };
    for (const Row& row : rows) {
        CCreateSnapshotDialog dialog(theApp.m_pMainWnd);
        dialog.name = L"old label";
        // A null caption or button text leaves the dialog's defaults in place, which are expected
        // to read "Create Snapshot" and "Create".
        if (row.caption) dialog.caption = row.caption;
        if (row.okText) dialog.okText = row.okText;
        const CString caption = row.caption ? row.caption : L"Create Snapshot";
        CString shownName, shownOk, note;
        ActOnDialog(caption, [&, row](HWND hwnd) {
            shownName = ItemText(hwnd, 1009);
            shownOk = ItemText(hwnd, IDOK);
            note = ItemText(hwnd, 1075);
            ::SetDlgItemTextW(hwnd, 1009, row.typed);
            Click(hwnd, row.button);
        });
        EXPECT_EQ(dialog.DoModal(), row.button);
        ASSERT_TRUE(PendingDialogAction().ran) << caption.GetString();
        EXPECT_EQ(shownName, L"old label");
        EXPECT_EQ(shownOk, row.okText ? row.okText : L"Create");
        EXPECT_EQ(note.Left(36), L"A named snapshot is protected: autom");
        // Blanks and tabs are cut from both ends, so a text of blanks alone gives an empty name;
        // Cancel leaves "old label".
        EXPECT_EQ(dialog.name, row.name);
    }
}
