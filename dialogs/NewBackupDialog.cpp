#include "dialogs/NewBackupDialog.h"

#include <memory>

#include "app/ZelborinApp.h"
#include "dialogs/PlanEditorFunctions.h"
#include "dialogs/TaskProgressDialog.h"
#include "engine/Paths.h"
#include "engine/SnapshotCreate.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "resources/resource.h"

// ---- Presets --------------------------------------------------------------------------------

const std::vector<PatternPreset>& IncludePatternPresets() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is also the order of the combo rows.
    static const std::vector<PatternPreset> presets = {
        {L"Documents", L"*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.pdf;*.rtf;*.txt;*.odt;*.ods;*.odp;*.kwv"},
        {L"Writing / Markdown", L"*.txt;*.md;*.markdown;*.rtf;*.docx;*.odt;*kwv"},
        {L"Source Code", L"*.cpp;*.h;*.hpp;*.c;*.cs;*.py;*.js;*.ts;*.html;*.css;*.json;*.xml;*.yml;*.yaml;*.bas"},
        {L"Minimal VS C++ Projects", L"*.sln;*.vcxproj;*.csproj;*.props;*.filters;*.ini;*.cfg;*.conf;*.json;*.xml"},
        {L"eBooks", L"*.epub;*.mobi;*.azw;*.azw3;*.fb2;*.pdf"},
        {L"Email", L"*.pst;*.ost;*.eml;*.msg;*.mbox"},
        {L"Images", L"*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;*.webp;*.svg"},
        {L"Audio", L"*.wav;*.mp3;*.flac;*.aac;*.m4a;*.ogg;*.wma;*.aiff"},
        {L"Video", L"*.mp4;*.mov;*.avi;*.mkv;*.wmv;*.webm;*.m4v;*.mpg;*.mpeg"},
        {L"Camera", L"*.jpg;*.jpeg;*.png;*.heic;*.raw;*.cr2;*.nef;*.arw;*.dng;*.orf;*.rw2"},
    };
    return presets;
}

const std::vector<PatternPreset>& ExcludePatternPresets() {
    static const std::vector<PatternPreset> presets = {
        {L"Backup / Temp", L"*.bak;*.tmp;*.temp;*.old;*.~*;~$*"},
        {L"Windows Junk", L"Thumbs.db;desktop.ini;$RECYCLE.BIN\\*;System Volume Information\\*"},
        {L"Visual C++ Junk",
         L"*.obj;*.pch;*.pdb;*.ilk;*.idb;*.ipch;*.tlog;*.lastbuildstate;*.log;*.tmp;*.bak;*.sdf;*.opensdf;Debug\\*;"
         L"Release\\*;x64\\*;x86\\*;ipch\\*;*\\Debug\\*;*\\Release\\*;*\\x64\\*;*\\x86\\*;*\\ipch\\*;.vs\\*;*\\.vs\\*"},
        {L"Build Folders",
         L"bin\\*;obj\\*;build\\*;dist\\*;out\\*;target\\*;Debug\\*;Release\\*;*\\bin\\*;*\\obj\\*;*\\build\\*;"
         L"*\\dist\\*;*\\out\\*;*\\target\\*;*\\Debug\\*;*\\Release\\*"},
        {L"Git / Dev Junk",
         L".git\\*;.gitignore;.gitattributes;.svn\\*;.hg\\*;.idea\\*;.vscode\\*;*\\.git\\*;*\\.svn\\*;*\\.hg\\*;"
         L"*\\.idea\\*;*\\.vscode\\*"},
        {L"Node / JS Junk",
         L"node_modules\\*;npm-debug.log*;yarn-error.log*;.npm\\*;.yarn\\*;.pnpm-store\\*;*\\node_modules\\*;"
         L"*\\.npm\\*;*\\.yarn\\*;*\\.pnpm-store\\*"},
        {L"Python Junk",
         L"__pycache__\\*;*.pyc;*.pyo;*.pyd;.pytest_cache\\*;.mypy_cache\\*;.venv\\*;venv\\*;.tox\\*;"
         L"*\\__pycache__\\*;*\\.pytest_cache\\*;*\\.mypy_cache\\*;*\\.venv\\*;*\\venv\\*;*\\.tox\\*"},
        {L"Logs / Dumps", L"*.log;*.dmp;*.stackdump;*.crash;*.trace"},
        {L"Caches", L"cache\\*;Cache\\*;*.cache;*.tmp\\*;*\\cache\\*;*\\Cache\\*"},
        {L"Archives / Installers", L"*.zip;*.7z;*.rar;*.iso;*.msi;*.exe"},
    };
    return presets;
}

// Row 0 is the "Select" entry, so preset i sits at row i + 1, and AddPreset takes the 1 off again.
// The rows must therefore stay in the order of the vector; a sorting combo would pick the wrong
// preset.
void FillPresetCombo(CComboBox& combo, const std::vector<PatternPreset>& presets) {
    combo.ResetContent();
    combo.AddString(L"Select");
    for (const PatternPreset& preset : presets) combo.AddString(preset.name);
    combo.SetCurSel(0);
}

// ---- The dialog -----------------------------------------------------------------------------

CNewBackupDialog::CNewBackupDialog(CWnd* parent)
    : CDialogEx(IDD_NEW_BACKUP, parent),
      planFolderName(SanitizeFileName(name)),
      destination(GetRepositoriesRoot()),
      backupPath(MakeRepositoryFolderPath(destination, planFolderName)),
      includePresets(IncludePatternPresets()),
      excludePresets(ExcludePatternPresets()) {}

CNewBackupDialog::~CNewBackupDialog() = default;

const MessageTable* CNewBackupDialog::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapCommand(IDC_PLAN_BROWSE_DESTINATION, &CNewBackupDialog::OnBrowseDestination),
        MapCommand(IDC_PLAN_ADD_FOLDER, &CNewBackupDialog::OnAddFolder),
        MapCommand(IDC_PLAN_REMOVE_FOLDER, &CNewBackupDialog::OnRemoveFolder),
        MapCommand(IDC_PLAN_COUNT_FILES, &CNewBackupDialog::OnCountFiles),
        MapCommand(IDC_PLAN_MODE_INCLUDE, &CNewBackupDialog::OnPatternModeChanged),
        MapCommand(IDC_PLAN_MODE_EXCLUDE, &CNewBackupDialog::OnPatternModeChanged),
        MapCommand(IDC_PLAN_ADD_INCLUDE_PRESET, &CNewBackupDialog::OnAddIncludePreset),
        MapCommand(IDC_PLAN_ADD_EXCLUDE_PRESET, &CNewBackupDialog::OnAddExcludePreset),
        MapCommand(IDC_PLAN_CLEAR_INCLUDE, &CNewBackupDialog::OnClearInclude),
        MapCommand(IDC_PLAN_CLEAR_EXCLUDE, &CNewBackupDialog::OnClearExclude),
        MapCommand(IDC_PLAN_HELP, &CNewBackupDialog::OnHelp),
        MapMessage(WM_HELP, &CNewBackupDialog::OnHelpInfo),
        MapControl(EN_CHANGE, IDC_PLAN_NAME, &CNewBackupDialog::OnNameChanged),
        MapCommand(IDC_PLAN_SKIP_LARGE, &CNewBackupDialog::OnSkipLargeFilesClicked),
        MapControl(EN_CHANGE, IDC_PLAN_DESTINATION, &CNewBackupDialog::OnDestinationChanged),
    });
    return &table;
}

void CNewBackupDialog::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_PLAN_NAME, name);
    DDX_Text(dx, IDC_PLAN_FOLDER_NAME, planFolderName);
    DDX_Text(dx, IDC_PLAN_DESTINATION, destination);
    DDX_Text(dx, IDC_PLAN_BACKUP_PATH, backupPath);
    DDX_Text(dx, IDC_PLAN_INCLUDE_PATTERNS, includePatterns);
    DDX_Text(dx, IDC_PLAN_EXCLUDE_PATTERNS, excludePatterns);
    DDX_Text(dx, IDC_PLAN_SIZE, sizeText);
    DDX_Check(dx, IDC_PLAN_INCLUDE_SUBFOLDERS, includeSubfolders);
    DDX_Check(dx, IDC_PLAN_SKIP_LARGE, skipLargeFiles);
    // Just the first button of the radio group is named. patternMode is the index within the
    // group, so the Exclude button has to follow the Include button there.
    DDX_Radio(dx, IDC_PLAN_MODE_INCLUDE, patternMode);
    DDX_Control(dx, IDC_PLAN_INCLUDE_PRESETS, includePresetCombo);
    DDX_Control(dx, IDC_PLAN_EXCLUDE_PRESETS, excludePresetCombo);
}

BOOL CNewBackupDialog::OnInitDialog() {
    // Remembers the size text before the user can change it. OnOK passes it to ResolveSizeCap with
    // the current text, which is how an untouched size can keep its exact stored bytes instead of
    // being parsed again from a rounded text.
    m_sizeTextGiven = sizeText;
    // Values other than 0 count as Exclude, so a caller's 5 or -1 becomes 1. This comes before the
    // radio buttons are set from the member, as the group has just these two indexes.
    patternMode = patternMode != 0 ? 1 : 0;
    CDialogEx::OnInitDialog();
    helpTopic.Set(this, L"new_backup");
    SetWindowText(caption);
    SetDlgItemText(IDC_PLAN_DESTINATION_LABEL, propertiesMode ? L"Backup Path" : L"Backup Root Folder");

    // A new plan uses one list at a time, so the list that the mode does not use is put in its
    // neutral state: "*.*" for include, empty for exclude. In Properties mode both lists stay as
    // the caller gave them.
    if (!propertiesMode) {
        if (patternMode == 1) {
            includePatterns = L"*.*";
        } else {
            excludePatterns.Empty();
            if (CleanPatternList(includePatterns).IsEmpty()) includePatterns = L"*.*";
        }
    }

    RefreshFolderList();
    FillPresetCombo(includePresetCombo, includePresets);
    FillPresetCombo(excludePresetCombo, excludePresets);
    UpdatePatternControls();
    ::EnableWindow(GetDlgItem(IDC_PLAN_SIZE), skipLargeFiles == 1);

    // Properties mode keeps the folder name the caller supplied, because the repository folder is
    // fixed. The backup path still has to be computed in both modes. Both calls pass false since
    // UpdateData(FALSE) below shows all the members at once.
    if (!propertiesMode) UpdatePlanFolderName(false);
    UpdateBackupPath(false);
    UpdateData(FALSE);
    UpdateFreeSpaceLabel();
    ::EnableWindow(GetDlgItem(IDC_PLAN_NAME), TRUE);

    // The destination cannot move in this mode, and the backup path control would merely repeat
    // it, so it is hidden. The mode buttons are off because both pattern lists can be edited
    // together.
    if (propertiesMode) {
        ::EnableWindow(GetDlgItem(IDC_PLAN_DESTINATION), FALSE);
        ::EnableWindow(GetDlgItem(IDC_PLAN_BROWSE_DESTINATION), FALSE);
        ::ShowWindow(GetDlgItem(IDC_PLAN_BACKUP_PATH), SW_HIDE);
        ::EnableWindow(GetDlgItem(IDC_PLAN_MODE_INCLUDE), FALSE);
        ::EnableWindow(GetDlgItem(IDC_PLAN_MODE_EXCLUDE), FALSE);
    }
    return TRUE;
}

void CNewBackupDialog::RefreshFolderList() {
    if (!m_hWnd) return;
    HWND list = GetDlgItem(IDC_PLAN_FOLDERS);
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // A list box scrolls sideways only as far as it is told: without the width of the
    // longest path, a long folder would be cut off with no way to read its end.
    HDC dc = ::GetDC(list);
    // Text is measured in the font selected into the device context, which at first is not the
    // list's own font. Without this the widths would not match the drawn rows. The old font is
    // selected again before the context is released.
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const CString& folder : folders) {
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.GetString()));
        SIZE extent{};
        if (::GetTextExtentPoint32W(dc, folder.GetString(), folder.GetLength(), &extent) && extent.cx > widest)
            widest = extent.cx;
    }
    ::SelectObject(dc, oldFont);
    ::ReleaseDC(list, dc);
    // A few pixels for the item's margin, so the last character is not clipped.
    ::SendMessageW(list, LB_SETHORIZONTALEXTENT, widest > 0 ? widest + 6 : 0, 0);
    // The reset above dropped the selection, so a refill selects the first folder, also after one
    // was added or removed.
    if (!folders.empty()) ::SendMessageW(list, LB_SETCURSEL, 0, 0);
}

void CNewBackupDialog::UpdatePatternControls() {
    if (!m_hWnd) return;
    // Properties mode enables both groups of controls. In New mode exactly one of the two flags is
    // true, whatever value patternMode has.
    const bool include = propertiesMode || patternMode == 0;
    const bool exclude = propertiesMode || patternMode != 0;
    for (int id : {IDC_PLAN_INCLUDE_PATTERNS, IDC_PLAN_INCLUDE_PRESETS, IDC_PLAN_ADD_INCLUDE_PRESET, IDC_PLAN_CLEAR_INCLUDE})
        ::EnableWindow(GetDlgItem(id), include);
    for (int id : {IDC_PLAN_EXCLUDE_PATTERNS, IDC_PLAN_EXCLUDE_PRESETS, IDC_PLAN_ADD_EXCLUDE_PRESET, IDC_PLAN_CLEAR_EXCLUDE})
        ::EnableWindow(GetDlgItem(id), exclude);
}

// Only the controls computed from what the user types are written back: rewriting the edit
// being typed in would move its caret to the start and undo the blank just typed.
void CNewBackupDialog::ShowDerivedControls() {
    if (!m_hWnd) return;
    SetDlgItemText(IDC_PLAN_FOLDER_NAME, planFolderName);
    SetDlgItemText(IDC_PLAN_BACKUP_PATH, backupPath);
}

void CNewBackupDialog::UpdatePlanFolderName(bool updateControls) {
    // Works on a copy, so a blank the user has just typed stays in the name. A name of three
    // blanks trims to nothing and the folder name is made from "UntitledBackup", while the member
    // keeps its blanks.
    CString trimmed = name;
    trimmed.Trim();
    planFolderName = SanitizeFileName(trimmed.IsEmpty() ? CString(L"UntitledBackup") : trimmed);
    if (!propertiesMode) planFolderName = GetLeafName(MakeUniqueRepositoryFolderPath(destination, planFolderName));
    // Has to follow the folder name, because in New mode the backup path is built from it. It
    // passes false so that the derived controls are written once, below, when both values are
    // ready.
    UpdateBackupPath(false);
    if (updateControls) ShowDerivedControls();
}

void CNewBackupDialog::UpdateBackupPath(bool updateControls) {
    CString trimmed = destination;
    trimmed.Trim();
    // In Properties mode the destination already is the repository folder, so adding the plan
    // folder name would point one level too deep.
    backupPath = propertiesMode ? trimmed : MakeRepositoryFolderPath(trimmed, planFolderName);
    if (updateControls) ShowDerivedControls();
}

void CNewBackupDialog::UpdateFreeSpaceLabel() {
    if (!m_hWnd) return;
    // Reads the control and not the member. Code that changes destination itself must call
    // UpdateData(FALSE) first, as OnBrowseDestination does, or the label would describe the
    // previous folder.
    CString typed = GetDlgItemText(IDC_PLAN_DESTINATION);
    typed.Trim();
    SetDlgItemText(IDC_PLAN_FREE_SPACE, FormatFreeSpaceText(GetFreeDiskSpace(typed)));
}

void CNewBackupDialog::OnNameChanged() {
    // Renaming a plan in Properties mode leaves its folder name alone, so there is nothing to
    // derive.
    if (propertiesMode || !UpdateData(TRUE)) return;
    UpdatePlanFolderName(true);
}

void CNewBackupDialog::OnDestinationChanged() {
    // The member keeps the text as typed (blanks included); the derived values use a
    // trimmed copy, and OK trims the member itself.
    if (!UpdateData(TRUE)) return;
    // New mode goes through the folder name because a name that is free under one destination can
    // be taken under another. That call brings the backup path up to date as well.
    if (propertiesMode) UpdateBackupPath(true);
    else UpdatePlanFolderName(true);
    UpdateFreeSpaceLabel();
}

// Switching the box off greys out the size but leaves its text there. OnOK then ignores the text
// and sets the cap to 0.
void CNewBackupDialog::OnSkipLargeFilesClicked() {
    if (!UpdateData(TRUE)) return;
    ::EnableWindow(GetDlgItem(IDC_PLAN_SIZE), skipLargeFiles == 1);
}

void CNewBackupDialog::OnBrowseDestination() {
    // Keeps what was typed in the other controls, which UpdateData(FALSE) below would otherwise
    // replace with old member values, and lets the picker start at the destination now shown.
    if (!UpdateData(TRUE)) return;
    CFolderPickerDialog picker(destination, 0, this);
    picker.m_title = L"Choose Backup Destination Folder";
    if (picker.DoModal() != IDOK) return;
    destination = picker.GetPathName();
    // The plan folder name is made unique under the new destination, as when typing it.
    if (propertiesMode) UpdateBackupPath(false);
    else UpdatePlanFolderName(false);
    UpdateData(FALSE);
    UpdateFreeSpaceLabel();
}

void CNewBackupDialog::OnAddFolder() {
    // Starts at the folder added last, so that neighbouring folders are quick to add; with no
    // folders yet, the picker gets no starting path.
    CFolderPickerDialog picker(folders.empty() ? nullptr : folders.back().GetString(), 0, this);
    picker.m_title = L"Choose Watched Root Folder";
    if (picker.DoModal() != IDOK) return;
    CString path = picker.GetPathName();
    path.Trim();
    if (path.IsEmpty()) return;
    for (const CString& folder : folders) {
        // Paths are compared without regard to case, as Windows does: after "C:\Data", choosing
        // "c:\data" adds nothing and shows no message. A folder inside a listed one is accepted.
        if (folder.CompareNoCase(path) == 0) return;
    }
    folders.push_back(path);
    RefreshFolderList();
}

void CNewBackupDialog::OnRemoveFolder() {
    // A list row is used directly as an index into folders. This holds because RefreshFolderList
    // adds the rows in vector order, so the list box must not sort. With no row selected the
    // result is LB_ERR and nothing is removed.
    const LRESULT selection = ::SendMessageW(GetDlgItem(IDC_PLAN_FOLDERS), LB_GETCURSEL, 0, 0);
    if (selection == LB_ERR || selection < 0 || static_cast<size_t>(selection) >= folders.size()) return;
    folders.erase(folders.begin() + selection);
    RefreshFolderList();
}

void CNewBackupDialog::OnPatternModeChanged() {
    if (!UpdateData(TRUE)) return;
    // Changing the mode discards the other list. Exclude patterns typed before a switch to Include
    // are gone, and switching back shows an empty list. The rule matches the one in OnInitDialog
    // and NormalizeValues, so the three must change together.
    if (patternMode == 0) {
        excludePatterns.Empty();
        if (CleanPatternList(includePatterns).IsEmpty()) includePatterns = L"*.*";
    } else {
        includePatterns = L"*.*";
    }
    UpdatePatternControls();
    UpdateData(FALSE);
}

void CNewBackupDialog::AddPreset(const CComboBox& combo, const std::vector<PatternPreset>& presets,
                                 CString& patterns, bool isExcludeList) {
    // patterns refers to one of the dialog's own members, so this call also refreshes it. The
    // preset is therefore merged into the text now in the control, not into an older value.
    if (!UpdateData(TRUE)) return;
    const int selection = combo.GetCurSel();
    // The "Select" row (0) and no selection (-1) both do nothing. Row 3 of the include combo
    // becomes index 2, the Source Code preset.
    if (selection < 1 || static_cast<size_t>(selection - 1) >= presets.size()) return;
    patterns = MergePatternLists(patterns, presets[static_cast<size_t>(selection - 1)].patterns, isExcludeList);
    UpdateData(FALSE);
}

void CNewBackupDialog::OnAddIncludePreset() { AddPreset(includePresetCombo, includePresets, includePatterns, false); }

void CNewBackupDialog::OnAddExcludePreset() { AddPreset(excludePresetCombo, excludePresets, excludePatterns, true); }

void CNewBackupDialog::OnClearInclude() {
    if (!UpdateData(TRUE)) return;
    // Clearing the include list means matching everything again, so it goes back to "*.*"; the
    // exclude list is simply emptied.
    includePatterns = L"*.*";
    UpdateData(FALSE);
}

void CNewBackupDialog::OnClearExclude() {
    if (!UpdateData(TRUE)) return;
    excludePatterns.Empty();
    UpdateData(FALSE);
}

void CNewBackupDialog::OnHelp() { helpTopic.Show(); }

LRESULT CNewBackupDialog::OnHelpInfo(WPARAM, LPARAM) {
    OnHelp();
    return TRUE;
}

void CNewBackupDialog::NormalizeValues() {
    name.Trim();
    destination.Trim();
    includePatterns = CleanPatternList(includePatterns);
    excludePatterns = CleanPatternList(excludePatterns);
    // Properties mode stops here with both lists as edited, and either may be empty.
    // BuildPreviewPlan covers an empty include list for the count.
    if (propertiesMode) return;
    if (patternMode == 1) {
        includePatterns = L"*.*";
    } else {
        excludePatterns.Empty();
        if (includePatterns.IsEmpty()) includePatterns = L"*.*";
    }
}

void CNewBackupDialog::Refuse(const wchar_t* text, int focusId) {
    AfxMessageBox(text, MB_ICONWARNING);
    // WM_NEXTDLGCTL lets the dialog manager move the focus, which also keeps the default button
    // right; a plain SetFocus would not do that.
    if (HWND control = GetDlgItem(focusId)) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void CNewBackupDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    name.Trim();
    destination.Trim();
    // Derives the folder name and backup path once more from the trimmed name and destination, so
    // the caller reads values that match them after IDOK.
    if (!propertiesMode) UpdatePlanFolderName(false);
    NormalizeValues();

    // A refusal returns without closing the dialog. The members are already trimmed and cleaned by
    // then, but the controls still show the typed text, which the next UpdateData(TRUE) reads
    // again.
    if (name.IsEmpty()) return Refuse(L"Backup name is required.", IDC_PLAN_NAME);
    if (destination.IsEmpty()) return Refuse(L"Destination path is required.", IDC_PLAN_DESTINATION);
    if (folders.empty()) return Refuse(L"At least one watched folder is required.", IDC_PLAN_ADD_FOLDER);
    if (!propertiesMode && patternMode == 1 && excludePatterns.IsEmpty())
        return Refuse(L"Exclude patterns are required when Exclude Only is selected.", IDC_PLAN_EXCLUDE_PATTERNS);
    if (!propertiesMode && patternMode == 0 && includePatterns.IsEmpty())
        return Refuse(L"Include patterns are required. Use *.* to include everything.", IDC_PLAN_INCLUDE_PATTERNS);

    if (skipLargeFiles == 1) {
        // The result goes into a local first, so text that is refused does not replace the stored
        // cap here. The next OK still needs that cap if the user puts the original text back.
        uint64_t bytes = 0;
        CString error;
        if (!ResolveSizeCap(sizeText, m_sizeTextGiven, skipThresholdBytes, bytes, error))
            return Refuse(error, IDC_PLAN_SIZE);
        skipThresholdBytes = bytes;
    } else {
        skipThresholdBytes = 0;
    }

    // Asked last, as it is the one check the user may override. An empty question means there is
    // nothing to ask. No is the default button, so pressing Enter keeps the dialog open and
    // another destination can be chosen.
    const CString question = FormatLowSpaceQuestion(GetFreeDiskSpace(destination));
    if (!question.IsEmpty() && AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
    EndDialog(IDOK);
}

BackupPlan CNewBackupDialog::BuildPreviewPlan() const {
    // Count Files does not ask for a name, so an empty one gets a substitute here. The members
    // stay as they are.
    const CString planName = name.IsEmpty() ? CString(L"Preview") : name;
    const CString folder = planFolderName.IsEmpty() ? SanitizeFileName(planName) : planFolderName;
    // In Backup Properties the destination is the plan's repository folder itself: the count
    // must leave out that folder's stored data, as a snapshot does, not a folder inside it.
    CString fixedFolder = destination;
    fixedFolder.Trim();
    // With destination "D:\B\Plan" in Properties mode, that folder is the repository. In New mode
    // "D:\B" is the parent, and the repository folder is named after the plan inside it.
    const CString repositoryFolder =
        propertiesMode && !fixedFolder.IsEmpty() ? fixedFolder : MakeRepositoryFolderPath(destination, folder);
    BackupPlan plan;
    plan.Reset(MakeDefinitionFilePath(repositoryFolder, folder), repositoryFolder);
    uint64_t bytes = 0;
    CString ignored;
    // Size text that cannot be parsed does not stop the preview: the error is dropped and files of
    // any size are counted. OnOK, in contrast, refuses when the size cannot be resolved.
    if (skipLargeFiles == 1 && ParseSizeText(sizeText, bytes, ignored)) {
        plan.skipLargeFilesEnabled = true;
        plan.skipLargeFilesThresholdBytes = static_cast<int64_t>(bytes);
    } else {
        plan.skipLargeFilesEnabled = false;
        plan.skipLargeFilesThresholdBytes = 0;
    }
    // The preview gets a new id even in Properties mode, so it does not carry the id of the plan
    // being edited.
    plan.planId = NewPlanId();
    plan.name = planName;
    // The list can be empty in Properties mode, where NormalizeValues adds no fallback; the count
    // then takes in all files that the exclude patterns leave.
    plan.includePatterns = includePatterns.IsEmpty() ? CString(L"*.*") : includePatterns;
    plan.excludePatterns = excludePatterns;
    plan.watchedRoots = BuildWatchedRoots(folders, includeSubfolders == 1);
    plan.ClearSnapshotState();
    return plan;
}

void CNewBackupDialog::OnCountFiles() {
    if (!UpdateData(TRUE)) return;
    NormalizeValues();
    if (destination.IsEmpty()) return Refuse(L"Destination path is required.", IDC_PLAN_DESTINATION);
    if (folders.empty()) return Refuse(L"At least one watched folder is required.", IDC_PLAN_ADD_FOLDER);
    if (!propertiesMode && patternMode == 1 && excludePatterns.IsEmpty())
        return Refuse(L"Exclude patterns are required when Exclude Only is selected.", IDC_PLAN_EXCLUDE_PATTERNS);
    UpdateData(FALSE);
    const auto plan = std::make_shared<const BackupPlan>(BuildPreviewPlan());

    theApp.SetBusy(L"Counting matching files...");
    theApp.LogActivity(LogLevel::Info, L"Count files preview started.");
    // The walk runs on the read queue; the dialog waits in a progress window with Cancel.
    struct CountOutcome {
        bool ok = false;
        ScanCounts counts;
        CString error;
    };
    const auto outcome = std::make_shared<CountOutcome>();
    CTaskProgressDialog progress(L"Count Files", L"Counting matching files...", this);
    const bool ran = progress.Run(GetReadQueue(), [plan, outcome](TaskProgress& report) {
        const auto step = [&report](int files, int, const CString&) {
            report.Report(files, 0, FormatString(L"Counting matching files... %d file(s) so far", files));
        };
        outcome->ok = plan->CountFiles(outcome->counts, outcome->error, step, report.Token());
    });
    if (!ran || (progress.WasCancelled() && !outcome->ok)) {
        theApp.SetStatus(L"Count files preview cancelled.");
        return;
    }
    const ScanCounts& counts = outcome->counts;
    const CString& error = outcome->error;
    if (outcome->ok) {
        CString text = FormatString(L"This backup will include %d file(s) across %d folder(s).", counts.files,
                                    counts.directories);
        if (counts.skipped > 0)
            text.AppendFormat(L"\n\n%d currently unavailable file(s) were skipped during the preview.", counts.skipped);
        theApp.LogActivity(LogLevel::Info, text);
        theApp.SetStatus(L"Count files preview finished.", LogLevel::Success);
    } else {
        theApp.SetStatus(CString());
        theApp.LogActivity(LogLevel::Error, error);
        AfxMessageBox(error, MB_ICONERROR);
    }
}
