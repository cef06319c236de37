#pragma once
// The document: what belongs to one document window, its port name and the wanted states of
// the two relays, the measurement its views show, and the commands of the Measurement and
// Control menus. At most one run exists at a time, into the live record (theRecord).
//
// What a document shows (its views ask through MeasurementHolder):
//   * live: the record, as the worker writes it. New documents are live, and so is one whose
//     window started a run. With no file opened every window shows the record, as always.
//   * a value of its own (std::shared_ptr<const MeasurementData>): a file opened, or a run
//     saved. Nothing writes it; runs and other documents leave it alone.
// The record's last run with a block is kept as a value the moment it ends (live_run.h).
// Save writes what the document shows: its value, or for a live document that last run with
// its own N, rate, inputs and settings; the document then holds it as its value. A document
// whose run has not been saved is modified ("*" in the window title) and is asked about
// before it goes. When a run starts elsewhere, the live document that holds the record's
// unsaved run keeps it as a value, so no run is lost to another window's Start.
//
// A document is shared by all its views (Window › New Window). A document saved with no
// measurement is an empty file, as it always was, and an empty file opens as a live document.
//
// User-interface thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "display/shown_measurement.h"
#include "engine/run_control.h"

class CCmdUI;
class QWidget;
struct MeasurementData;

class CQELDoc : public QObject, public MeasurementHolder {
    Q_OBJECT
public:
    explicit CQELDoc(QObject* parent = nullptr);
    ~CQELDoc() override;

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

    // What the views show: the live record while the document is live, else its own value.
    ShownMeasurement Shown() const override { return ShownMeasurement(m_value); }
    bool IsLive() const { return !m_value; }
    // What Save writes and what another window takes as its reference: the document's value,
    // or for a live document the record's last run with a block; null when there is none.
    std::shared_ptr<const MeasurementData> Measurement() const;

    // Modified: it holds a run that is in no file. Changes emit titleChanged.
    bool IsModified() const { return m_modified; }
    // The title with the modified mark: "QEL1*" while modified.
    QString GetMarkedTitle() const;
    // True when the document holds an unsaved completed or stopped run with at least one block.
    bool NeedsAsking() const;
    // Before the document goes: when NeedsAsking, asks once (Save, Discard, Cancel). true when it
    // may go (saved, discarded, or nothing to ask); false on Cancel or a save that did not
    // happen.
    bool SaveModified();

    // Takes over the end of the last run launched from any document, once `running` is 0: keeps
    // the run (its document holds it, modified), or, when it published nothing, puts back what
    // every document showed before. The main frame calls it when its run monitor sees the end;
    // Start and closing call it too, so no end is missed.
    static void SettleRun();
    // The open documents, in the order they were made.
    static QList<CQELDoc*> Documents();

    // File handling. false (after a message) on failure. Opening never touches the record and
    // works during a run; saving a live document is refused while a run is active.
    bool OnNewDocument();
    bool OnOpenDocument(const QString& path);
    // Reads a measurement file into a value, checked whole (a reference for another window
    // reads its file this way too). Null with the reason when the file cannot be used; null
    // with an empty reason for an empty document file, which holds no measurement.
    static std::shared_ptr<const MeasurementData> ReadMeasurement(const QString& path, QString& reason);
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
    // "Trigger settings": the trigger of the next runs, in the settings store.
    void OnTriggerSettings();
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
    // What the views show changed: they repaint.
    void shownChanged();

private:
    // A run of `blocks` blocks (continuous: until Stop); a refused Start leaves averagesRequested
    // as it was.
    void startRun(bool continuous, int blocks);
    void setModified(bool modified);
    // Holds `value` from now on (null: live).
    void show(std::shared_ptr<const MeasurementData> value);
    bool doSave(const QString& path);
    void toggleRelay(unsigned char& flag);

    QString m_title;
    QString m_pathName;
    RunRequestSource m_runRequest;
    QPointer<QWidget> m_dialogParent;
    std::shared_ptr<const MeasurementData> m_value;  // null: live
    bool m_modified = false;
    // What the document showed when its window started the run still going (put back when
    // the run publishes nothing).
    std::shared_ptr<const MeasurementData> m_valueBeforeRun;
    bool m_modifiedBeforeRun = false;
};
