// The cleanup rules dialog driven through its controls: presets and values, the
// explanation, the chart's pixels, and the values it hands back however it is closed.
#include <gtest/gtest.h>

#include "dialogs/RetentionSettingsDialog.h"
#include "engine/JsonDocument.h"
#include "framework/FwDraw.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"
#include "views/DrawingHelpers.h"
#include "windows/HelpWindow.h"

using namespace apptest;

namespace {

// The application is started once for the suite, because the dialogs take its main window as
// parent. The list of message boxes is cleared before each test, so a check that none appeared
// covers that test alone.
class RetentionDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureAppStarted(); }
    void SetUp() override { Boxes().clear(); }
};

// The units differ by argument: minutes, minutes, hours, days. BuildPreviewBands takes the four
// numbers in the same order, and Values joins the fields in it too.
RetentionSettings Rules(bool enabled, int32_t keepAll, int32_t bucket, int32_t window, int32_t hourly) {
    RetentionSettings rules;
    rules.enabled = enabled;
    rules.keepAllMinutes = keepAll;
    rules.denseBucketMinutes = bucket;
    rules.denseWindowHours = window;
    rules.hourlyWindowDays = hourly;
    return rules;
}

// The index is the position in the preset table, with 3 standing for custom values. A combo box
// without a selection gives CB_ERR, which is -1.
int PresetIndex(HWND dialog) {
    return static_cast<int>(::SendDlgItemMessageW(dialog, IDC_RETENTION_PRESET, CB_GETCURSEL, 0, 0));
}

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand. Without it the
// selection would move but the dialog would not fill in the preset's values.
void ChoosePreset(HWND dialog, int index) {
    HWND combo = ::GetDlgItem(dialog, IDC_RETENTION_PRESET);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_RETENTION_PRESET, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

CString Values(HWND dialog) {
    return ItemText(dialog, IDC_RETENTION_KEEP_ALL) + L"," + ItemText(dialog, IDC_RETENTION_DENSE_BUCKET) + L"," +
           ItemText(dialog, IDC_RETENTION_DENSE_WINDOW) + L"," + ItemText(dialog, IDC_RETENTION_HOURLY_WINDOW);
}

// BM_SETCHECK changes the mark without a BN_CLICKED to the dialog, so a click follows for the
// dialog to react to. The mark is set first so that the reaction finds the new state.
void SetCheck(HWND dialog, bool on) {
    ::SendDlgItemMessageW(dialog, IDC_RETENTION_ENABLED, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    Click(dialog, IDC_RETENTION_ENABLED);
}

// The chart control painted into a bitmap, and its pixels.
struct ChartPicture {
    // Filled by GetClientRect, so left and top are 0, and right and bottom are the width and
    // height.
    RECT rect = {};
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down rows
    // A point outside the picture gives 0xFFFFFFFF, which no real pixel can equal because the top
    // byte is masked off. A wrong coordinate thus fails a colour check instead of reading past the
    // vector. In a chart 200 wide, the point (3, 2) is element 2 * 200 + 3 = 403.
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= rect.right || y >= rect.bottom) return 0xFFFFFFFF;
        return pixels[static_cast<size_t>(y) * rect.right + x] & 0xFFFFFF;
    }
};

// Asks the control to draw itself into a memory bitmap through WM_PRINTCLIENT, so the result does
// not depend on what covers the window on screen.
ChartPicture PaintChart(HWND dialog) {
    ChartPicture picture;
    HWND chart = ::GetDlgItem(dialog, IDC_RETENTION_CHART);
    ::GetClientRect(chart, &picture.rect);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.rect.right;
    // A negative height makes the bitmap top-down, so row 0 is the top row, as ChartPicture::At
    // expects. A positive one would turn the picture upside down.
    info.bmiHeader.biHeight = -picture.rect.bottom;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel, rows need no padding, so the whole picture can be copied as one run of
    // width * height values.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::SendMessageW(chart, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    ::GdiFlush();
    // GDI may batch its drawing, so the bits are read after GdiFlush. They belong to the bitmap
    // and must be copied before DeleteObject frees it.
    const auto* data = static_cast<const uint32_t*>(bits);
    picture.pixels.assign(data, data + static_cast<size_t>(picture.rect.right) * picture.rect.bottom);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return picture;
}

const CString kOffText =
    L"Automatic cleanup is OFF - the tick box at the top is unticked, so nothing is ever deleted on its own and history "
    L"grows until you remove snapshots yourself. The rules above still apply if you run Backup > Clean Up Now by hand.";

}  // namespace

// Bands are listed from oldest to newest, and one whose range is empty is left out. The expected
// weights follow the interval in minutes divided by 3, with 1 as the lowest: a day is 1440 / 3 =
// 480, an hour 20, 15 minutes 5, and 2 minutes would be 0 and becomes 1.
TEST(RetentionPreview, BandsFollowTheValues) {
    struct Band { const wchar_t* label; const wchar_t* rate; int weight; };
    struct Row { int32_t keepAll, bucket, window, hourly; std::vector<Band> bands; };
    // The last two rows sit exactly on a boundary: 1 day equals the 24 hour dense window, and 1440
    // minutes of keep-all equal it too.
    const Row rows[] = {
        {30, 15, 24, 30, {{L"older than 30d", L"1 per day", 480}, {L"24h - 30d", L"1 per hour", 20},
                          {L"30m - 24h", L"1 per 15m", 5}, {L"last 30m", L"keep all", 1}}},
        // No keep-all window: no "keep all" band.
        {0, 15, 24, 30, {{L"older than 30d", L"1 per day", 480}, {L"24h - 30d", L"1 per hour", 20},
                         {L"0m - 24h", L"1 per 15m", 5}}},
        // A dense window as long as the hourly one leaves no hourly band; a small bucket weighs 1.
        {30, 2, 24, 1, {{L"older than 1d", L"1 per day", 480}, {L"30m - 24h", L"1 per 2m", 1},
                        {L"last 30m", L"keep all", 1}}},
        // Keep-all covering the dense window leaves no dense band.
        {1440, 15, 24, 30, {{L"older than 30d", L"1 per day", 480}, {L"24h - 30d", L"1 per hour", 20},
                            {L"last 1440m", L"keep all", 1}}},
    };
    for (const Row& row : rows) {
        const std::vector<PreviewBand> bands = BuildPreviewBands(row.keepAll, row.bucket, row.window, row.hourly);
        // Must be an assertion that stops the test, because the loop below indexes the expected
        // bands by the actual count.
        ASSERT_EQ(bands.size(), row.bands.size()) << row.keepAll;
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].label, row.bands[i].label);
            EXPECT_EQ(bands[i].rate, row.bands[i].rate);
            EXPECT_EQ(bands[i].weight, row.bands[i].weight) << ToUtf8(bands[i].label);
        }
    }
}

// One pass through the open dialog, where each step starts from the state the one before it left.
// The findings are gathered in a struct while the dialog runs and checked after it has closed.
TEST_F(RetentionDialogTest, PresetsValuesExplanationAndChart) {
    CRetentionSettingsDialog dialog(theApp.m_pMainWnd);
    dialog.settings = Rules(true, 60, 5, 48, 90);
    dialog.planDisplayName = L"Work";
    // The -1 defaults differ from each expected index, so a step that did not run shows up as a
    // failure.
    struct Seen {
        int initialPreset = -1, afterDigit = -1, afterLean = -1, afterCustom = -1, afterDefaults = -1;
        CString leanValues, customValues, onText, offText, helpTopic;
        ChartPicture chart;
    } seen;
    // Registered before DoModal, which does not return until the dialog is closed; the action
    // therefore has to end with a click that closes it.
    ActOnDialog(L"Cleanup Rules - Work", [&seen](HWND hwnd) {
        seen.initialPreset = PresetIndex(hwnd);
        // One typed digit makes the values match no preset.
        HWND edit = ::GetDlgItem(hwnd, IDC_RETENTION_HOURLY_WINDOW);
        ::SendMessageW(edit, EM_SETSEL, 99, 99);
        ::SendMessageW(edit, WM_CHAR, L'5', 0);
        // Position 99 lies past the end of the text, so the caret goes to the end and the typed 5
        // turns 90 into 905.
        seen.afterDigit = PresetIndex(hwnd);
        ChoosePreset(hwnd, 2);
        seen.afterLean = PresetIndex(hwnd);
        seen.leanValues = Values(hwnd);
        ChoosePreset(hwnd, 3);
        seen.afterCustom = PresetIndex(hwnd);
        seen.customValues = Values(hwnd);
        Click(hwnd, IDC_RETENTION_DEFAULTS);
        seen.afterDefaults = PresetIndex(hwnd);
        seen.onText = ItemText(hwnd, IDC_RETENTION_EXPLANATION);
        // Painted after Defaults and before the box is unticked, so the picture shows the Balanced
        // rules in force, which the pixel checks below rely on.
        seen.chart = PaintChart(hwnd);
        SetCheck(hwnd, false);
        seen.offText = ItemText(hwnd, IDC_RETENTION_EXPLANATION);
        Click(hwnd, IDC_RETENTION_HELP);
        // Without a help window the topic stays empty and the comparison below fails, instead of a
        // null pointer being followed.
        if (theApp.helpWindow) seen.helpTopic = theApp.helpWindow->GetCurrentTopic();
        Click(hwnd, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // If the action did not run, the struct holds nothing but defaults, and the checks below would
    // only add noise.
    ASSERT_TRUE(PendingDialogAction().ran);

    EXPECT_EQ(seen.initialPreset, 0);
    EXPECT_EQ(seen.afterDigit, 3);
    EXPECT_EQ(seen.afterLean, 2);
    EXPECT_EQ(seen.leanValues, L"15,60,12,7");
    EXPECT_EQ(seen.afterCustom, 3);
    EXPECT_EQ(seen.customValues, L"15,60,12,7") << "Custom changes no value";
    EXPECT_EQ(seen.afterDefaults, 1);
    EXPECT_EQ(seen.onText, L"Keeps everything from the last 30 minutes, then one snapshot per 15 minutes for 24 hours, "
                           L"then one per hour for 30 days, then one per day. Named snapshots, safety checkpoints, and "
                           L"the oldest and newest snapshots are never deleted.");
    EXPECT_EQ(seen.offText, kOffText);
    EXPECT_EQ(seen.helpTopic, L"retention");
    EXPECT_FALSE(dialog.settings.enabled);
    EXPECT_EQ(dialog.settings.keepAllMinutes, 30);

    // The chart of Balanced: every band has bars in both rows, kept ones sparser the older the band.
    const ChartPicture& chart = seen.chart;
    ASSERT_GT(chart.rect.right, 0);
    EXPECT_EQ(chart.At(1, 1), 0xFCFDFFu);
    // The layout is computed again from the same size, DPI and rules as the painted chart, so the
    // points tested follow the drawing code instead of being fixed numbers.
    const PreviewChartLayout layout = LayoutPreviewChart(chart.rect, GetSystemDpi(), BuildPreviewBands(30, 15, 24, 30));
    ASSERT_EQ(layout.segments.size(), 4u);
    const int allY = layout.allTop + layout.rowHeight / 2;
    const int keptY = layout.keptTop + layout.rowHeight / 2;
    // In the upper row a bar stands at the left edge and another one step on, with background just
    // right of the first. In the lower row the first bar is there in each band, and the second
    // only in the newest, which is index 3 because the bands run from oldest to newest.
    for (size_t i = 0; i < layout.segments.size(); ++i) {
        const PreviewSegment& segment = layout.segments[i];
        EXPECT_EQ(chart.At(segment.left, allY), 0xB0BED2u) << i;
        EXPECT_EQ(chart.At(segment.left + segment.allStep, allY), 0xB0BED2u) << i;
        EXPECT_EQ(chart.At(segment.left + layout.barWidth + 1, allY), 0xFCFDFFu) << i;
        EXPECT_EQ(chart.At(segment.left, keptY), 0x3E80D0u) << i;
        // Only the "keep all" band keeps every snapshot.
        EXPECT_EQ(chart.At(segment.left + segment.allStep, keptY), i == 3 ? 0x3E80D0u : 0xFCFDFFu) << i;
    }
}

// Where the chart's face and GDI+'s generic family are missing (a plain Wine prefix), its
// labels are drawn in a font that is there; with no font at all the bars stay, without text.
TEST_F(RetentionDialogTest, TheChartLabelsFallBackToAFontThatIsThere) {
    // The first field is a set of flags naming the font sources made to fail; the second says
    // whether labels are still expected.
    struct Case {
        unsigned failing;
        bool text;
    };
    const Case cases[] = {
        {kFontNamedFamily | kFontGenericSansSerif, true},
        {kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont | kFontInstalledFamilies, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        CRetentionSettingsDialog dialog(theApp.m_pMainWnd);
        dialog.settings = Rules(true, 30, 15, 24, 30);
        dialog.planDisplayName = L"Fonts";
        ChartPicture chart;
        ActOnDialog(L"Cleanup Rules - Fonts", [&chart, &c](HWND hwnd) {
            // The failure is switched on around the painting alone and reset to 0 before the
            // dialog closes, so later drawing and the next case start with working fonts.
            SetFailingFontSources(c.failing);
            chart = PaintChart(hwnd);
            SetFailingFontSources(0);
            Click(hwnd, IDCANCEL);
        });
        dialog.DoModal();
        ASSERT_TRUE(PendingDialogAction().ran);
        ASSERT_GT(chart.rect.right, 0);
        const PreviewChartLayout layout =
            LayoutPreviewChart(chart.rect, GetSystemDpi(), BuildPreviewBands(30, 15, 24, 30));
        // Counts the pixels in the label's area that differ from the background. The font that
        // steps in is not known, so the check asks for more than a handful of coloured pixels and
        // not for a certain shape.
        int ink = 0;
        for (int y = layout.allLabel.top; y < layout.allLabel.bottom; ++y)
            for (int x = layout.allLabel.left; x < layout.allLabel.right; ++x)
                if (chart.At(x, y) != 0xFCFDFFu) ++ink;
        if (c.text) {
            EXPECT_GT(ink, 5) << "\"All\" beside the upper row";
        } else {
            EXPECT_EQ(ink, 0);
        }
        // The bars must be there in both cases, so a missing font may cost the text but not the
        // chart.
        EXPECT_EQ(chart.At(layout.segments.at(0).left, layout.allTop + layout.rowHeight / 2), 0xB0BED2u);
    }
}

// The OK button, Escape and the close box must behave alike: each returns IDOK and stores what is
// in the fields, with no way to discard the edits.
TEST_F(RetentionDialogTest, EveryWayOfClosingStoresTheClampedValues) {
    enum class Way { Close, Escape, CloseBox };
    for (Way way : {Way::Close, Way::Escape, Way::CloseBox}) {
        CRetentionSettingsDialog dialog(theApp.m_pMainWnd);
        dialog.settings = Rules(false, 15, 60, 12, 7);
        int initialPreset = -1;
        ActOnDialog(L"Cleanup Rules", [way, &initialPreset](HWND hwnd) {
            // The starting values 15, 60, 12, 7 are those of the Lean preset, hence the expected
            // index 2.
            initialPreset = PresetIndex(hwnd);
            ::SetDlgItemTextW(hwnd, IDC_RETENTION_KEEP_ALL, L"50000");
            ::SetDlgItemTextW(hwnd, IDC_RETENTION_DENSE_BUCKET, L"0");
            ::SetDlgItemTextW(hwnd, IDC_RETENTION_DENSE_WINDOW, L"9999");
            ::SetDlgItemTextW(hwnd, IDC_RETENTION_HOURLY_WINDOW, L"12");
            SetCheck(hwnd, true);
            // Escape is posted to the focused edit field, not sent, so that it passes through the
            // message loop, where dialog keys are handled. A sent message would go straight to the
            // edit control.
            HWND edit = ::GetDlgItem(hwnd, IDC_RETENTION_KEEP_ALL);
            ::SetFocus(edit);
            if (way == Way::Close) Click(hwnd, IDOK);
            else if (way == Way::Escape) ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
            else ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK) << static_cast<int>(way);
        ASSERT_TRUE(PendingDialogAction().ran);
        EXPECT_EQ(initialPreset, 2);
        EXPECT_TRUE(dialog.settings.enabled);
        // 50000 is cut to 43200 minutes and 9999 to 720 hours, which are both 30 days; 0 is raised
        // to 1, and 12 is in range and stays.
        EXPECT_EQ(dialog.settings.keepAllMinutes, 43200);
        EXPECT_EQ(dialog.settings.denseBucketMinutes, 1);
        EXPECT_EQ(dialog.settings.denseWindowHours, 720);
        EXPECT_EQ(dialog.settings.hourlyWindowDays, 12);
        // Values out of range are corrected silently, without a message box.
        EXPECT_TRUE(Boxes().empty());
    }
}
