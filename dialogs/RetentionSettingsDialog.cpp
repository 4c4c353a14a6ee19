/*
 * Edits the cleanup rules in a dialog and paints a chart of the snapshots they keep. OnInitDialog
 * copies settings into the controls. From then on the controls hold the working state, and each
 * refresh reads the four edits again rather than the exchange members. A change to an edit
 * reselects the matching preset, rewrites the sentence and invalidates the chart, whose repaint
 * comes back through OnDrawItem. The chart is built in three steps: values to bands, bands to a
 * layout, layout to GDI+ calls. The flag syncing mutes change notifications while the code itself
 * fills the edits. OnOK writes the clamped values back to settings.
 */
#include "dialogs/RetentionSettingsDialog.h"

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include <cwchar>
#include <cwctype>
#include <memory>

#include "dialogs/RetentionPresets.h"
#include "resources/resource.h"
#include "framework/FwDraw.h"
#include "views/DrawingHelpers.h"

namespace {

// The chart's colours (0xAARRGGBB).
constexpr Gdiplus::ARGB kChartBackground = 0xFFFCFDFF;
constexpr Gdiplus::ARGB kRowLabelColour = 0xFF606C7A;
constexpr Gdiplus::ARGB kAllBarColour = 0xFFB0BED2;
constexpr Gdiplus::ARGB kKeptBarColour = 0xFF3E80D0;
constexpr Gdiplus::ARGB kBandLabelColour = 0xFF788290;
constexpr Gdiplus::ARGB kRateColour = 0xFF3460A0;
// Alpha 0x5A is 90 of 255, so the divider lines are about a third opaque.
constexpr Gdiplus::ARGB kDividerColour = 0x5A96A5B9;
constexpr Gdiplus::ARGB kAxisColour = 0xFF8C96A4;

// 96-DPI metrics of the chart.
constexpr int kMargin = 8;
// The plot begins this column plus one margin from the left edge: 38 + 8 = 46 pixels at 96 DPI.
constexpr int kLabelColumn = 38;
constexpr int kRowHeight = 15;
constexpr int kRowGap = 7;
constexpr int kBarWidth = 2;
// Measured from the left edge of one bar to the next: 2-pixel bars every 5 pixels leave gaps of 3.
constexpr int kBarStep = 5;
constexpr int kSegmentPadding = 4;
// The height reserved under the "Kept" row, 52 pixels at 96 DPI. LayoutPreviewChart repeats the
// leading 3, 21 and 3 as its own numbers, so a change here must be made there too. The 21 holds
// the band label and the rate: the rate starts 10 below the label and both are 11 high.
constexpr int kBelowRows = 3 + 21 + 3 + 11 + 3 + 11;

const wchar_t kChartFont[] = L"Segoe UI";

// RECT stores its right and bottom edges, RectF a width and height, hence the subtractions.
Gdiplus::RectF ToRectF(const RECT& r) {
    return Gdiplus::RectF(static_cast<Gdiplus::REAL>(r.left), static_cast<Gdiplus::REAL>(r.top),
                          static_cast<Gdiplus::REAL>(r.right - r.left), static_cast<Gdiplus::REAL>(r.bottom - r.top));
}

// A font that could not be found draws nothing (the chart keeps its bars).
void DrawText(Gdiplus::Graphics& graphics, const CString& text, const std::unique_ptr<Gdiplus::Font>& font,
              const Gdiplus::RectF& rect, Gdiplus::StringAlignment horizontal, Gdiplus::ARGB colour) {
    if (!font) return;
    Gdiplus::StringFormat format;
    format.SetAlignment(horizontal);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // With no wrapping and no trimming, a text wider than its rectangle stays on one line and gets
    // no ellipsis.
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    format.SetTrimming(Gdiplus::StringTrimmingNone);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    graphics.DrawString(text.GetString(), text.GetLength(), font.get(), rect, &format, &brush);
}

void DrawBars(Gdiplus::Graphics& graphics, int left, int top, int innerWidth, int step, int barWidth, int height,
              Gdiplus::ARGB colour) {
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    // The step is raised to at least 1, as a step of 0 would loop for ever. Only the start of a
    // bar must lie inside innerWidth; the last one may reach past it by less than its own width,
    // into the padding at the segment's end.
    for (int x = 0; x < innerWidth; x += max(step, 1)) graphics.FillRectangle(&brush, left + x, top, barWidth, height);
}

}  // namespace

// ---- Values -----------------------------------------------------------------------------------

int32_t ClampKeepAllMinutes(int32_t value) { return std::clamp<int32_t>(value, 0, 43200); }
// The one limit that does not begin at 0: a bucket needs some length. 1440 minutes is one day.
int32_t ClampDenseBucketMinutes(int32_t value) { return std::clamp<int32_t>(value, 1, 1440); }
// 720 hours is 30 days, the same span as the 43200 minutes allowed for keeping everything.
int32_t ClampDenseWindowHours(int32_t value) { return std::clamp<int32_t>(value, 0, 720); }
// At 0 days BuildPreviewBands leaves out the hourly band, since no dense window is shorter than
// that.
int32_t ClampHourlyWindowDays(int32_t value) { return std::clamp<int32_t>(value, 0, 3650); }

// Each weight is the minutes between kept snapshots divided by 3: 1440 / 3 = 480 for daily, 60 / 3
// = 20 for hourly. Values of 30, 15, 24 and 30 give four bands: "older than 30d" (480), "24h -
// 30d" (20), "30m - 24h" (15 / 3 = 5) and "last 30m" (1).
std::vector<PreviewBand> BuildPreviewBands(int32_t keepAllMinutes, int32_t denseBucketMinutes,
                                           int32_t denseWindowHours, int32_t hourlyWindowDays) {
    std::vector<PreviewBand> bands;
    // The daily band has no condition, so the result is never empty.
    bands.push_back({FormatString(L"older than %dd", hourlyWindowDays), L"1 per day", 480});
    const int64_t denseWindowMinutes = static_cast<int64_t>(denseWindowHours) * 60;
    // Hours and days are compared in minutes, in 64 bits so that the products cannot overflow. The
    // hourly band vanishes when the dense window reaches its end: 48 hours and 2 days are both
    // 2880 minutes, which leaves nothing between them.
    if (denseWindowMinutes < static_cast<int64_t>(hourlyWindowDays) * 1440)
        bands.push_back({FormatString(L"%dh - %dd", denseWindowHours, hourlyWindowDays), L"1 per hour", 20});
    if (keepAllMinutes < denseWindowMinutes)
        bands.push_back({FormatString(L"%dm - %dh", keepAllMinutes, denseWindowHours),
                         FormatString(L"1 per %dm", denseBucketMinutes), max(denseBucketMinutes / 3, 1)});
    // With 0 minutes there is no span in which everything is kept, so the band is dropped.
    if (keepAllMinutes > 0) bands.push_back({FormatString(L"last %dm", keepAllMinutes), L"keep all", 1});
    return bands;
}

// ---- Chart ------------------------------------------------------------------------------------

PreviewChartLayout LayoutPreviewChart(const RECT& rect, int dpi, const std::vector<PreviewBand>& bands) {
    PreviewChartLayout layout;
    const int margin = ScaleForDpi(kMargin, dpi);
    const int labelColumn = ScaleForDpi(kLabelColumn, dpi);
    layout.rowHeight = ScaleForDpi(kRowHeight, dpi);
    layout.barWidth = ScaleForDpi(kBarWidth, dpi);
    layout.plotLeft = rect.left + labelColumn + margin;
    // At least 1 pixel, so that a very narrow control still gives a positive width.
    layout.plotWidth = max(1, static_cast<int>(rect.right - 2 * margin - layout.plotLeft));

    // The height left over once both rows, the gap between them and the texts below are placed.
    // Half of it goes above the chart, but only if it exceeds two margins. At 96 DPI a height of
    // 120 leaves 120 - 30 - 52 - 7 = 31, so the top offset is 15; a height of 100 leaves 11, and
    // the margin of 8 is used.
    const int freeHeight =
        (rect.bottom - rect.top) - 2 * layout.rowHeight - ScaleForDpi(kBelowRows, dpi) - ScaleForDpi(kRowGap, dpi);
    layout.allTop = rect.top + (2 * margin < freeHeight ? freeHeight / 2 : margin);
    layout.keptTop = layout.allTop + layout.rowHeight + ScaleForDpi(kRowGap, dpi);

    const int labelLeft = rect.left + margin;
    // The 6 pixels taken off separate the row labels from the plot: at 96 DPI they end at 8 + 32 =
    // 40 and the plot starts at 46.
    const int labelWidth = labelColumn - ScaleForDpi(6, dpi);
    layout.allLabel = {labelLeft, layout.allTop, labelLeft + labelWidth, layout.allTop + layout.rowHeight};
    layout.keptLabel = {labelLeft, layout.keptTop, labelLeft + labelWidth, layout.keptTop + layout.rowHeight};

    const int n = static_cast<int>(bands.size());
    const int bandLabelTop = layout.keptTop + layout.rowHeight + ScaleForDpi(3, dpi);
    const int step = ScaleForDpi(kBarStep, dpi);
    for (int i = 0; i < n; ++i) {
        PreviewSegment segment;
        // Both edges come from the same formula, so one segment's right edge is the next one's
        // left and rounding loses no pixel. A plot of 100 with three bands has edges at 0, 33, 66
        // and 100. With no bands the loop does not run, so nothing is divided by zero.
        segment.left = layout.plotLeft + i * layout.plotWidth / n;
        const int right = layout.plotLeft + (i + 1) * layout.plotWidth / n;
        segment.width = right - segment.left;
        segment.innerWidth = max(1, segment.width - ScaleForDpi(kSegmentPadding, dpi));
        segment.allStep = step;
        // The "Kept" spacing grows with the weight but is capped at a third of the inner width, so
        // that a sparse band still shows a few bars. With a step of 5 and an inner width of 60,
        // weight 480 asks for 2400 and gets 20, which draws bars at 0, 20 and 40. Weight 1 gives
        // 5, the same as the "All" row.
        segment.keptStep = min(step * bands[i].weight, max(step, segment.innerWidth / 3));
        segment.labelRect = {segment.left, bandLabelTop, right, bandLabelTop + ScaleForDpi(11, dpi)};
        layout.segments.push_back(segment);
    }

    const int axisTop = layout.keptTop + layout.rowHeight + ScaleForDpi(3 + 21 + 3, dpi);
    // The right half takes the odd pixel, as nowWord runs to the full plotWidth.
    const int half = layout.plotWidth / 2;
    layout.olderWord = {layout.plotLeft, axisTop, layout.plotLeft + half, axisTop + ScaleForDpi(11, dpi)};
    layout.nowWord = {layout.plotLeft + half, axisTop, layout.plotLeft + layout.plotWidth, axisTop + ScaleForDpi(11, dpi)};
    return layout;
}

void PaintPreviewChart(HDC dc, const RECT& rect, int dpi, const std::vector<PreviewBand>& bands) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // Whole-pixel rectangles stay crisp under anti-aliasing.
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::SolidBrush background{Gdiplus::Color(kChartBackground)};
    graphics.FillRectangle(&background, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                           static_cast<INT>(rect.right - rect.left), static_cast<INT>(rect.bottom - rect.top));
    // Without bands the control still gets its background, and no layout or font is made.
    if (bands.empty()) return;

    const PreviewChartLayout layout = LayoutPreviewChart(rect, dpi, bands);
    const auto rowFont = CreateDrawingFont(kChartFont, 7.4f, Gdiplus::FontStyleRegular);
    const auto bandFont = CreateDrawingFont(kChartFont, 6.8f, Gdiplus::FontStyleRegular);
    const auto rateFont = CreateDrawingFont(kChartFont, 6.8f, Gdiplus::FontStyleBold);
    const auto axisFont = CreateDrawingFont(kChartFont, 7.0f, Gdiplus::FontStyleRegular);

    DrawText(graphics, L"All", rowFont, ToRectF(layout.allLabel), Gdiplus::StringAlignmentFar, kRowLabelColour);
    DrawText(graphics, L"Kept", rowFont, ToRectF(layout.keptLabel), Gdiplus::StringAlignmentFar, kRowLabelColour);

    const Gdiplus::REAL rateOffset = 10.0f * static_cast<Gdiplus::REAL>(dpi) / 96.0f;
    Gdiplus::Pen divider(Gdiplus::Color(kDividerColour), 1.0f);
    for (size_t i = 0; i < bands.size(); ++i) {
        // The layout holds one segment per band in the same order, so one index serves both.
        const PreviewSegment& segment = layout.segments[i];
        DrawBars(graphics, segment.left, layout.allTop, segment.innerWidth, segment.allStep, layout.barWidth,
                 layout.rowHeight, kAllBarColour);
        DrawBars(graphics, segment.left, layout.keptTop, segment.innerWidth, segment.keptStep, layout.barWidth,
                 layout.rowHeight, kKeptBarColour);
        Gdiplus::RectF label = ToRectF(segment.labelRect);
        DrawText(graphics, bands[i].label, bandFont, label, Gdiplus::StringAlignmentCenter, kBandLabelColour);
        // The rate uses the label's rectangle moved down by 10 pixels at 96 DPI.
        label.Y += rateOffset;
        DrawText(graphics, bands[i].rate, rateFont, label, Gdiplus::StringAlignmentCenter, kRateColour);
        if (i > 0) {
            // The line falls in the padding that ends the previous segment, so it does not touch
            // the first bar of this one. The first band has nothing to its left to be divided
            // from.
            const int x = segment.left - ScaleForDpi(2, dpi);
            graphics.DrawLine(&divider, x, layout.allTop, x, segment.labelRect.top + ScaleForDpi(20, dpi));
        }
    }
    DrawText(graphics, L"\x2190 older", axisFont, ToRectF(layout.olderWord), Gdiplus::StringAlignmentNear, kAxisColour);
    DrawText(graphics, L"now \x2192", axisFont, ToRectF(layout.nowWord), Gdiplus::StringAlignmentFar, kAxisColour);
}

// ---- Dialog -----------------------------------------------------------------------------------

CRetentionSettingsDialog::CRetentionSettingsDialog(CWnd* parent) : CDialogEx(IDD_RETENTION_SETTINGS, parent) {}

CRetentionSettingsDialog::~CRetentionSettingsDialog() = default;

// The table is built on the first call and then shared by all instances. The tick box and the four
// edits lead to the same handler, which works everything out again from the controls.
const MessageTable* CRetentionSettingsDialog::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapControl(BN_CLICKED, IDC_RETENTION_DEFAULTS, &CRetentionSettingsDialog::OnRestoreDefaults),
        MapControl(BN_CLICKED, IDC_RETENTION_ENABLED, &CRetentionSettingsDialog::OnValuesChanged),
        MapControl(CBN_SELCHANGE, IDC_RETENTION_PRESET, &CRetentionSettingsDialog::OnPresetChanged),
        MapControl(EN_CHANGE, IDC_RETENTION_KEEP_ALL, &CRetentionSettingsDialog::OnValuesChanged),
        MapControl(EN_CHANGE, IDC_RETENTION_DENSE_BUCKET, &CRetentionSettingsDialog::OnValuesChanged),
        MapControl(EN_CHANGE, IDC_RETENTION_DENSE_WINDOW, &CRetentionSettingsDialog::OnValuesChanged),
        MapControl(EN_CHANGE, IDC_RETENTION_HOURLY_WINDOW, &CRetentionSettingsDialog::OnValuesChanged),
        MapControl(BN_CLICKED, IDC_RETENTION_HELP, &CRetentionSettingsDialog::OnHelpButton),
        MapMessage(WM_DRAWITEM, &CRetentionSettingsDialog::OnDrawItem),
        MapMessage(WM_HELP, &CRetentionSettingsDialog::OnHelpInfo),
    });
    return &table;
}

// Moves plain integers without checking their ranges; OnOK clamps them on its own reading of the
// controls.
void CRetentionSettingsDialog::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Check(dx, IDC_RETENTION_ENABLED, enabledCheck);
    DDX_Text(dx, IDC_RETENTION_KEEP_ALL, keepAllValue);
    DDX_Text(dx, IDC_RETENTION_DENSE_BUCKET, denseBucketValue);
    DDX_Text(dx, IDC_RETENTION_DENSE_WINDOW, denseWindowValue);
    DDX_Text(dx, IDC_RETENTION_HOURLY_WINDOW, hourlyWindowValue);
}

BOOL CRetentionSettingsDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    helpTopic.Set(this, L"retention");
    // The order of adding matters: a combo index is used directly as an index into
    // RetentionPresets, and "Custom" must land on kRetentionCustomIndex. A combo style that sorts
    // its entries would break this.
    for (const RetentionPreset& preset : RetentionPresets)
        SendDlgItemMessageW(m_hWnd, IDC_RETENTION_PRESET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset.displayName));
    SendDlgItemMessageW(m_hWnd, IDC_RETENTION_PRESET, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Custom"));

    enabledCheck = settings.enabled ? 1 : 0;
    keepAllValue = settings.keepAllMinutes;
    denseBucketValue = settings.denseBucketMinutes;
    denseWindowValue = settings.denseWindowHours;
    hourlyWindowValue = settings.hourlyWindowDays;
    if (!planDisplayName.IsEmpty())
        SetWindowText(FormatString(L"Cleanup Rules - %s", planDisplayName.GetString()));

    // Filling the edits raises EN_CHANGE for each one. The flag keeps OnValuesChanged from working
    // on a half-filled dialog; the two calls after it then refresh once from the complete values.
    syncing = true;
    UpdateData(FALSE);
    syncing = false;
    SyncPresetCombo();
    UpdateExplanation();
    return TRUE;
}

int32_t CRetentionSettingsDialog::ReadIntField(int controlId, int32_t fallback) const {
    CString text = GetDlgItemText(controlId);
    text.Trim();
    if (text.IsEmpty()) return fallback;
    // Digits after an optional sign; anything else ends the number (none at all gives 0).
    const wchar_t* p = text.GetString();
    bool negative = false;
    // Steps over either sign but remembers only a minus.
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    int64_t value = 0;
    // Stopping at INT32_MAX + 1 keeps any number of digits from overflowing. The extra 1 lets
    // "-2147483648" come out exact, while a positive "99999999999" is cut to 2147483647 by the
    // final clamp.
    for (; *p >= L'0' && *p <= L'9'; ++p) value = std::min<int64_t>(value * 10 + (*p - L'0'), INT32_MAX + 1LL);
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Gives values in range at any moment while the user types, without touching the edits: 5000 in
// the bucket edit stays visible there, but counts as 1440 in the sentence and the chart.
void CRetentionSettingsDialog::ReadClampedValues(int32_t& keepAll, int32_t& denseBucket, int32_t& denseWindow,
                                                 int32_t& hourly) const {
    keepAll = ClampKeepAllMinutes(ReadIntField(IDC_RETENTION_KEEP_ALL, 0));
    denseBucket = ClampDenseBucketMinutes(ReadIntField(IDC_RETENTION_DENSE_BUCKET, 1));
    denseWindow = ClampDenseWindowHours(ReadIntField(IDC_RETENTION_DENSE_WINDOW, 0));
    hourly = ClampHourlyWindowDays(ReadIntField(IDC_RETENTION_HOURLY_WINDOW, 0));
}

// Each SetDlgItemText raises EN_CHANGE before it returns, so syncing is set around all four. Since
// that also mutes the refresh, a caller must update the sentence and the chart itself.
void CRetentionSettingsDialog::WriteValues(int32_t keepAll, int32_t denseBucket, int32_t denseWindow, int32_t hourly) {
    syncing = true;
    SetDlgItemText(IDC_RETENTION_KEEP_ALL, FormatString(L"%d", keepAll));
    SetDlgItemText(IDC_RETENTION_DENSE_BUCKET, FormatString(L"%d", denseBucket));
    SetDlgItemText(IDC_RETENTION_DENSE_WINDOW, FormatString(L"%d", denseWindow));
    SetDlgItemText(IDC_RETENTION_HOURLY_WINDOW, FormatString(L"%d", hourly));
    syncing = false;
}

// Compares the values as typed, not clamped. The fallback -1 occurs in no preset, so an empty edit
// selects "Custom".
void CRetentionSettingsDialog::SyncPresetCombo() {
    const int index = FindRetentionPreset(ReadIntField(IDC_RETENTION_KEEP_ALL, -1),
                                          ReadIntField(IDC_RETENTION_DENSE_BUCKET, -1),
                                          ReadIntField(IDC_RETENTION_DENSE_WINDOW, -1),
                                          ReadIntField(IDC_RETENTION_HOURLY_WINDOW, -1));
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back into OnPresetChanged.
    SendDlgItemMessageW(m_hWnd, IDC_RETENTION_PRESET, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CRetentionSettingsDialog::UpdateExplanation() {
    int32_t keepAll = 0, denseBucket = 1, denseWindow = 0, hourly = 0;
    ReadClampedValues(keepAll, denseBucket, denseWindow, hourly);
    // The tick box changes only the sentence; the chart shows the rules whether cleanup is on or
    // off.
    const bool on = IsDlgButtonChecked(m_hWnd, IDC_RETENTION_ENABLED) == BST_CHECKED;
    const CString text =
        on ? FormatString(L"Keeps everything from the last %d minutes, then one snapshot per %d minutes for %d hours, "
                          L"then one per hour for %d days, then one per day. Named snapshots, safety checkpoints, and "
                          L"the oldest and newest snapshots are never deleted.",
                          keepAll, denseBucket, denseWindow, hourly)
           : CString(L"Automatic cleanup is OFF - the tick box at the top is unticked, so nothing is ever deleted on "
                     L"its own and history grows until you remove snapshots yourself. The rules above still apply if "
                     L"you run Backup > Clean Up Now by hand.");
    SetDlgItemText(IDC_RETENTION_EXPLANATION, text);
    // The repaint arrives later as WM_DRAWITEM, and DrawPreviewChart then reads the edits afresh.
    if (HWND chart = GetDlgItem(IDC_RETENTION_CHART)) ::InvalidateRect(chart, nullptr, TRUE);
}

void CRetentionSettingsDialog::OnValuesChanged() {
    if (syncing) return;
    SyncPresetCombo();
    UpdateExplanation();
}

// Replaces the four limits only; the tick box keeps its state. WriteValues mutes the edits, hence
// the two refresh calls here.
void CRetentionSettingsDialog::OnRestoreDefaults() {
    const RetentionSettings defaults;
    WriteValues(defaults.keepAllMinutes, defaults.denseBucketMinutes, defaults.denseWindowHours,
                defaults.hourlyWindowDays);
    SyncPresetCombo();
    UpdateExplanation();
}

void CRetentionSettingsDialog::OnPresetChanged() {
    const int index = static_cast<int>(SendDlgItemMessageW(m_hWnd, IDC_RETENTION_PRESET, CB_GETCURSEL, 0, 0));
    // "Custom" and CB_ERR (-1, no selection) leave the edits alone.
    if (index >= 0 && index < kRetentionPresetCount) {
        const RetentionPreset& preset = RetentionPresets[index];
        WriteValues(preset.keepAllMinutes, preset.denseBucketMinutes, preset.denseWindowHours,
                    preset.hourlyWindowDays);
    }
    // SyncPresetCombo is left out on purpose: after a choice of "Custom" it would jump straight
    // back to the preset whose values are still in the edits.
    UpdateExplanation();
}

// Reads the controls directly. An empty edit falls back to the value already in settings, unlike
// the fixed fallbacks used for the preview, and numbers out of range are clamped without a
// message: 2000 in the bucket edit is taken as 1440.
void CRetentionSettingsDialog::OnOK() {
    settings.enabled = IsDlgButtonChecked(m_hWnd, IDC_RETENTION_ENABLED) == BST_CHECKED;
    settings.keepAllMinutes = ClampKeepAllMinutes(ReadIntField(IDC_RETENTION_KEEP_ALL, settings.keepAllMinutes));
    settings.denseBucketMinutes =
        ClampDenseBucketMinutes(ReadIntField(IDC_RETENTION_DENSE_BUCKET, settings.denseBucketMinutes));
    settings.denseWindowHours =
        ClampDenseWindowHours(ReadIntField(IDC_RETENTION_DENSE_WINDOW, settings.denseWindowHours));
    settings.hourlyWindowDays =
        ClampHourlyWindowDays(ReadIntField(IDC_RETENTION_HOURLY_WINDOW, settings.hourlyWindowDays));
    // An empty edit fails the integer exchange, which says why and keeps the dialog open.
    CDialogEx::OnOK();
}

void CRetentionSettingsDialog::OnCancel() {
    // Escape and the close box keep the edited values, as Close does.
    OnOK();
}

void CRetentionSettingsDialog::OnHelpButton() { helpTopic.Show(); }

// F1 opens the same topic as the Help button; TRUE marks the message as handled.
LRESULT CRetentionSettingsDialog::OnHelpInfo(WPARAM, LPARAM) {
    OnHelpButton();
    return TRUE;
}

LRESULT CRetentionSettingsDialog::OnDrawItem(WPARAM wParam, LPARAM lParam) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Owner-draw requests from other controls go on to the default handling.
    if (!item || item->CtlID != IDC_RETENTION_CHART) return Default();
    DrawPreviewChart(item->hDC, item->rcItem);
    (void)wParam;
    return TRUE;
}

// Nothing is cached between paints, so invalidating the control is enough to show new values. It
// uses the same clamped values as the sentence, which keeps the two in agreement.
void CRetentionSettingsDialog::DrawPreviewChart(HDC dc, const RECT& rect) {
    int32_t keepAll = 0, denseBucket = 1, denseWindow = 0, hourly = 0;
    ReadClampedValues(keepAll, denseBucket, denseWindow, hourly);
    PaintPreviewChart(dc, rect, GetSystemDpi(), BuildPreviewBands(keepAll, denseBucket, denseWindow, hourly));
}
