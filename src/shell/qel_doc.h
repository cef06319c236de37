#pragma once
// The document: what belongs to one document window, its port name and the wanted states of
// the two relays, and the commands of the Measurement and Control menus. The measurement
// itself is the global record, shared by every document; at most one run exists at a time.
//
// A document is shared by all its views (Window › New Window). Its file holds the shown
// measurement (HDF5, see storage/measurement_file.h): Save writes the record's last block,
// Open puts a file's block into the record for every view to show. A document saved with no
// measurement is an empty file, as it always was, and opening an empty file changes nothing.
//
// User-interface thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "engine/run_control.h"

class CCmdUI;
class QWidget;
struct MeasurementData;

class CQELDoc : public QObject {
    Q_OBJECT
public:
    explicit CQELDoc(QObject* parent = nullptr);

    QString m_portName;
    unsigned char m_relayA = 0;
    unsigned char m_relayB = 0;

    // The port name new documents start with: "COM1", or "SIM" when the program runs
    // with --simulate.
    static QString DefaultPortName();
    static void SetDefaultPortName(const QString& name);

    // Document identity (window titles, File › Save).
    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title);
    QString GetPathName() const { return m_pathName; }
    // Also sets the title to the file's name.
    void SetPathName(const QString& path);

    // What Start runs: N, rate and inputs as the acquisition bar reads at that moment (the
    // frame that serves this document hands them over); the document adds its port and the
    // spectrum settings. Without a source, or when it has none to give, Start does nothing.
    using RunRequestSource = std::function<std::optional<RunRequest>()>;
    void SetRunRequestSource(RunRequestSource source) { m_runRequest = std::move(source); }
    // The window the document's dialogs and message boxes belong to.
    void SetDialogParent(QWidget* parent) { m_dialogParent = parent; }

    // File handling. false (after a message) on failure. Opening a measurement and saving are
    // refused while a run is active; a file that cannot be used leaves the record untouched.
    bool OnNewDocument();
    bool OnOpenDocument(const QString& path);
    bool OnSaveDocument(const QString& path);
    // true when the file was written (false also when the dialog was cancelled).
    bool OnFileSave();
    bool OnFileSaveAs();

    // What the status bar says after a measurement was opened: "Loaded 1024 samples at 20000
    // samples/s, measured 2026-12-16 07:48:35 UTC".
    static QString LoadedText(const MeasurementData& data);

    // Measurement menu.
    void OnStart();
    void OnStartAveraging();
    // Blocks until Stop, with the stored window and averaging mode; the exponential mode's
    // time constant is the stored number of averages.
    void OnStartContinuous();
    void OnStop();
    void OnPreferences();
    // "Spectrum settings": window and averaging mode of the next runs (always enabled; a run
    // keeps what its Start read).
    void OnSpectrumSettings();
    void OnUpdateStart(CCmdUI* cmdUI);
    void OnUpdateStartAveraging(CCmdUI* cmdUI);
    void OnUpdateStartContinuous(CCmdUI* cmdUI);
    void OnUpdateStop(CCmdUI* cmdUI);

    // Control menu.
    void OnAnalogOutput();
    void OnDigitalOutput();
    void OnRelayA();
    void OnRelayB();
    void OnUpdateAnalogOutput(CCmdUI* cmdUI);
    void OnUpdateDigitalOutput(CCmdUI* cmdUI);
    void OnUpdateRelayA(CCmdUI* cmdUI);
    void OnUpdateRelayB(CCmdUI* cmdUI);

signals:
    void titleChanged(const QString& title);
    // For the status bar's message pane ("Loaded ...") and its detail pane (what exactly made
    // an output command fail; empty: nothing failed).
    void messageText(const QString& text);
    void failureDetail(const QString& detail);
    // A run of `blocks` blocks (0: until Stop) was launched from this document.
    void runLaunched(int blocks);
    // A file was written or read under `path` (for the recent-file list).
    void fileUsed(const QString& path);

private:
    void startRun(bool continuous);
    bool doSave(const QString& path);
    void toggleRelay(unsigned char& flag);

    QString m_title;
    QString m_pathName;
    RunRequestSource m_runRequest;
    QPointer<QWidget> m_dialogParent;
};
