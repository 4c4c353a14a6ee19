// The plan editor: name, destination, watched folders, include and exclude patterns with
// ready-made presets, and the size above which files are skipped. New Backup derives the
// plan's folder name from its name and makes it unique under the destination; Backup
// Properties edits a plan whose repository folder is fixed. The dialog only edits its
// members: the caller fills them before DoModal and builds the plan from them after IDOK.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwControls.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"
#include "windows/HelpWindow.h"

struct PatternPreset {
    CString name;
    CString patterns;  // ";"-separated
};

const std::vector<PatternPreset>& IncludePatternPresets();
const std::vector<PatternPreset>& ExcludePatternPresets();
// "Select" first, then every preset's name; "Select" is selected.
void FillPresetCombo(CComboBox& combo, const std::vector<PatternPreset>& presets);

class CNewBackupDialog : public CDialogEx {
public:
    explicit CNewBackupDialog(CWnd* parent = nullptr);
    ~CNewBackupDialog() override;

    CString caption = L"New Backup";
    CString name = L"New Backup";
    CString planFolderName;
    // New mode: the parent of the repository folder; Properties mode: the repository folder.
    CString destination;
    CString backupPath;
    CString includePatterns = L"*.*";
    CString excludePatterns;
    std::vector<CString> folders;  // watched folder paths, in the order added
    int includeSubfolders = 1;
    int patternMode = 0;  // 0 Include Files, 1 Exclude Files
    bool propertiesMode = false;
    DialogHelpTopic helpTopic;  // this dialog and its topic, set when the dialog starts
    int skipLargeFiles = 0;
    CString sizeText;
    // After IDOK the size cap in bytes (0 when off). Set before DoModal to the plan's stored
    // cap: while sizeText stays as it was given, OK keeps those bytes.
    uint64_t skipThresholdBytes = 0;
    std::vector<PatternPreset> includePresets;
    std::vector<PatternPreset> excludePresets;
    CComboBox includePresetCombo;
    CComboBox excludePresetCombo;

    // Also usable before the window exists (then only the members change).
    void UpdatePlanFolderName(bool updateControls);
    void UpdateBackupPath(bool updateControls);
    void UpdateFreeSpaceLabel();
    void RefreshFolderList();
    void UpdatePatternControls();
    // The plan that Count Files counts.
    BackupPlan BuildPreviewPlan() const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnBrowseDestination();
    void OnAddFolder();
    void OnRemoveFolder();
    void OnCountFiles();
    void OnPatternModeChanged();
    void OnAddIncludePreset();
    void OnAddExcludePreset();
    void OnClearInclude();
    void OnClearExclude();
    void OnHelp();
    LRESULT OnHelpInfo(WPARAM wParam, LPARAM lParam);
    void OnNameChanged();
    void OnSkipLargeFilesClicked();
    void OnDestinationChanged();

    const MessageTable* GetMessageTable() const override;

private:
    // Trims name and destination and cleans both pattern lists; New mode applies the rule
    // of the chosen pattern mode.
    void NormalizeValues();
    // A warning box, then the focus goes to the control the warning is about.
    void Refuse(const wchar_t* text, int focusId);
    void ShowDerivedControls();
    void AddPreset(const CComboBox& combo, const std::vector<PatternPreset>& presets, CString& patterns,
                   bool isExcludeList);
    CString m_sizeTextGiven;  // sizeText as the caller set it
};
