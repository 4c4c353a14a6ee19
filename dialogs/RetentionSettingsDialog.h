// The cleanup rules dialog: the on/off switch of automatic cleanup and the four limits of
// the thinning ladder, with presets, a sentence saying what the rules do and a chart of the
// ladder from old to new. It only edits its members; the caller stores them. Every way of
// closing it (Close, Escape, the close box) takes the edited values over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/PlanCatalog.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"
#include "windows/HelpWindow.h"

// One band of the chart: which ages it covers, how densely it keeps, and its relative
// density of kept snapshots.
struct PreviewBand {
    CString label;
    CString rate;
    int weight = 1;
};

// The bands for clamped values, oldest first.
std::vector<PreviewBand> BuildPreviewBands(int32_t keepAllMinutes, int32_t denseBucketMinutes,
                                           int32_t denseWindowHours, int32_t hourlyWindowDays);

// Where the chart's pieces go in a rectangle at a DPI.
struct PreviewSegment {
    int left = 0;        // start of the band's segment
    int width = 0;       // segment width
    int innerWidth = 0;  // the part that holds bars
    int allStep = 0;     // distance between the bars of the "All" row
    int keptStep = 0;    // ... and of the "Kept" row
    RECT labelRect = {};  // band label; the rate text sits below it
};
struct PreviewChartLayout {
    int rowHeight = 0;
    int allTop = 0;
    int keptTop = 0;
    int barWidth = 0;
    RECT allLabel = {};
    RECT keptLabel = {};
    int plotLeft = 0;
    int plotWidth = 0;
    std::vector<PreviewSegment> segments;
    RECT olderWord = {};
    RECT nowWord = {};
};
PreviewChartLayout LayoutPreviewChart(const RECT& rect, int dpi, const std::vector<PreviewBand>& bands);
// Paints the chart with GDI+ into dc.
void PaintPreviewChart(HDC dc, const RECT& rect, int dpi, const std::vector<PreviewBand>& bands);

// Limits of the four values; the same as the catalog's.
int32_t ClampKeepAllMinutes(int32_t value);
int32_t ClampDenseBucketMinutes(int32_t value);
int32_t ClampDenseWindowHours(int32_t value);
int32_t ClampHourlyWindowDays(int32_t value);

class CRetentionSettingsDialog : public CDialogEx {
public:
    explicit CRetentionSettingsDialog(CWnd* parent = nullptr);
    ~CRetentionSettingsDialog() override;

    RetentionSettings settings;
    CString planDisplayName;
    DialogHelpTopic helpTopic;  // this dialog and its topic, set when the dialog starts
    bool syncing = false;
    int enabledCheck = 0;
    int keepAllValue = 30;
    int denseBucketValue = 15;
    int denseWindowValue = 24;
    int hourlyWindowValue = 30;

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnHelpInfo(WPARAM wParam, LPARAM lParam);

    void OnRestoreDefaults();
    void OnValuesChanged();
    void OnPresetChanged();
    void OnHelpButton();
    LRESULT OnDrawItem(WPARAM wParam, LPARAM lParam);

    // The control's trimmed text as a decimal integer; empty gives fallback, text that does
    // not begin with a number gives 0.
    int32_t ReadIntField(int controlId, int32_t fallback) const;
    void SyncPresetCombo();
    void UpdateExplanation();
    void DrawPreviewChart(HDC dc, const RECT& rect);

    const MessageTable* GetMessageTable() const override;

private:
    // The four edits as the explanation and the chart see them: fallbacks 0, 1, 0, 0, clamped.
    void ReadClampedValues(int32_t& keepAll, int32_t& denseBucket, int32_t& denseWindow, int32_t& hourly) const;
    void WriteValues(int32_t keepAll, int32_t denseBucket, int32_t denseWindow, int32_t hourly);
};
