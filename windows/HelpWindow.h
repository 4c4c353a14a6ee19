// The help window: one modeless window that shows one help topic at a time in a markdown
// view. Topics are markdown files in the "help" folder beside the program, one per topic
// key ("<key>.md"). The application creates the window on first use and places it beside
// the window that asked (CZelborinApp::ShowHelpTopic); a topic that cannot be read shows a
// short document naming the file that was looked for.
//
// DialogHelpTopic is the small member through which a dialog's "?" button and F1 reach the
// help, and through which the help window closes when its dialog goes away.
#pragma once

#include <windows.h>

#include "controls/MarkdownTextCtrl.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"

// Largest topic file that is shown (8 MiB; a file of exactly this size still is).
constexpr unsigned long long kMaxHelpFileBytes = 8388608;

// "<program folder>\help\<key>.md"; the program folder is "." when the program path has no
// backslash.
CString GetHelpTopicPath(const CString& topicKey);
// Reads a topic: UTF-8 with or without a byte-order mark. False with one sentence in error
// when the file cannot be opened or read, is too large or is not UTF-8.
bool LoadHelpFile(const CString& path, CString& text, CString& error);
// The document shown for a topic that cannot be read: the key, the path tried (verbatim, in
// a code block, so no character of it is taken for markup) and what may be wrong.
CString BuildMissingTopicDocument(const CString& topicKey, const CString& path);

class CHelpWindow : public CDialogEx {
public:
    explicit CHelpWindow(CWnd* parent = nullptr);
    ~CHelpWindow() override;

    // Shows a topic; before the window exists the key waits until it does.
    void ShowTopic(const CString& topicKey);

    CMarkdownTextCtrl& GetView() { return m_view; }
    const CString& GetCurrentTopic() const { return m_currentTopic; }

    // The window that asked for the current topic (a dialog, or a view such as the
    // timeline); null when the main window asked. Compared, never used after it is gone.
    CWnd* ownerDialog = nullptr;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;
    const MessageTable* GetMessageTable() const override;

    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);

protected:
    void PostNcDestroy() override;

private:
    CMarkdownTextCtrl m_view;
    CString m_pendingTopic;
    CString m_currentTopic;
    bool m_initialised = false;      // a window that never got this far is deleted by its creator
    bool m_forwardingWheel = false;  // a wheel handed to the view and back is not sent again
};

// A member of every dialog with a "?" button.
struct DialogHelpTopic {
    CWnd* ownerDialog = nullptr;
    CString topicKey;

    DialogHelpTopic() = default;
    DialogHelpTopic(const DialogHelpTopic&) = delete;
    DialogHelpTopic& operator=(const DialogHelpTopic&) = delete;
    // Closes the help window when it still shows this dialog's help.
    ~DialogHelpTopic();

    // Called from the dialog's OnInitDialog.
    void Set(CWnd* owner, const CString& key) {
        ownerDialog = owner;
        topicKey = key;
    }
    // The "?" button and F1: shows the topic beside the dialog; false when not set.
    bool Show() const;
};
