#pragma once
#include <string>
// The application: start-up, the documents and their windows, the File and Window commands,
// and the idle-time update that keeps every menu item and toolbar button enabled and checked
// as the active view and document say.
//
// User-interface thread only.
#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTimer>

#include "app/command_router.h"
#include "app/recent_files.h"

class CChildFrame;
class CResponseWindow;
class CMainFrame;
class CQELDoc;
class CommandActions;

class CQELApp : public QApplication {
    Q_OBJECT
public:
    static constexpr int kIdleUpdateMs = 100;

    struct CommandLineInfo {
        bool simulate = false;  // --simulate: new documents use the port "SIM"
        std::string simDut;     // --sim-dut: the simulated box's device under test ("" none)
        double simSkew = 0.0;   // --sim-skew: its second channel's lag (s)
        QStringList files;      // documents to open; none: one new document
        bool exitNow = false;   // --help, --version or a bad option: end with exitCode
        int exitCode = 0;
        QString output;  // what to print before ending
    };

    CQELApp(int& argc, char** argv);
    ~CQELApp() override;

    static CQELApp* Instance();

    static CommandLineInfo ParseCommandLine(const QStringList& arguments);
    // Builds the main frame, carries out the command line and shows the window maximised.
    // false ends the program.
    bool InitInstance(const CommandLineInfo& info);
    // With no files: one new document; else opens each. false when one fails.
    bool ProcessShellCommand(const CommandLineInfo& info);

    // Application commands.
    void OnAppAbout();
    CQELDoc* OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    void OnOpenRecentFile(int index);
    // Opens `path` as a document (an open document of that file is activated instead).
    // nullptr when the file cannot be read.
    CQELDoc* OpenDocumentFile(const QString& path);
    // Opens `path` as whichever kind of document it holds: a frequency response in a window of
    // its own, anything else as OpenDocumentFile does. false when it cannot be read.
    bool OpenFile(const QString& path);

    // Measurement > "Frequency response...": the sweep dialog, then a new response window that
    // measures the sweep on the active document's port.
    CResponseWindow* OnFrequencyResponse();
    // A frequency-response window for `path`; nullptr (after saying why) when it cannot be read.
    CResponseWindow* OpenResponseDocument(const QString& path);
    QList<CResponseWindow*> GetResponseWindows() const;

    // Document and window commands.
    void OnFileClose(CQELDoc* doc);
    CChildFrame* OnWindowNew(CQELDoc* doc);
    void OnWindowCascade();
    void OnWindowTile();
    void OnWindowArrange();
    void OnViewToolbar();
    void OnViewStatusBar();

    // Runs command `id` for the active window, if it is enabled now.
    bool ExecuteCommand(int id);
    // The idle-time update of every command and of the menu bar.
    void UpdateCommandUI();

    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    CommandActions* GetActions() const { return m_actions; }
    CChildFrame* GetActiveFrame() const;
    CommandContext ActiveContext() const;
    const QList<CQELDoc*>& GetDocuments() const { return m_documents; }
    QList<CChildFrame*> GetFrames(const CQELDoc* doc = nullptr) const;
    const RecentFileList& GetRecentFiles() const { return m_recentFiles; }

private:
    CQELDoc* addDocument();
    CChildFrame* createFrame(CQELDoc* doc);
    void onFrameClosed(CChildFrame* frame);
    void updateFrameTitles(const CQELDoc* doc);
    void updateMainTitle();
    void rememberFile(const QString& path);
    void updateWindowList();
    CResponseWindow* addResponseWindow();

    CMainFrame* m_mainFrame = nullptr;
    CommandActions* m_actions = nullptr;
    CommandRouter m_router;
    QList<CQELDoc*> m_documents;
    RecentFileList m_recentFiles;
    QTimer m_idleTimer;
    int m_untitledCount = 0;
};
