/*
 * Binds command ids to the code that carries them out. Each Add call gives the router an id, the
 * target the command needs, a lambda that runs it and, for some commands, a second lambda that
 * sets the enabled or checked state. The lambdas use the context's pointers (app, frame, doc,
 * view, child, response) without a null test, so the target named in the call must match the
 * pointers they use. Close, Save, Save As, Print, Export and Copy are bound twice, once for
 * measurement windows and once for frequency-response windows.
 */
#include "app/shell_commands.h"

#include <QStatusBar>
#include <QToolBar>
#include <utility>

#include "app/child_frame.h"
#include "app/command_ids.h"
#include "app/command_router.h"
#include "app/qel_app.h"
#include "app/recent_files.h"
#include "app/reference_command.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_record.h"
#include "platform/cmd_ui.h"
#include "response/sweep_runner.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"
#include "shell/response_window.h"

using namespace cmd;
using Target = CommandRouter::Target;
using Ctx = CommandContext;

namespace {
// A sweep holds the acquisition thread from the moment its window starts it, a little before
// its runner counts itself as running: both count, so no Start slips in between.
bool Sweeping(const CommandContext& c) {
    if (response::SweepsRunning() > 0) return true;
    // Looks at every response window, not just the active one, since a sweep in a window behind
    // still holds the acquisition thread. The update lambdas of four commands call this, so it
    // must stay quick.
    for (CResponseWindow* window : c.app->GetResponseWindows())
        if (window->IsRunning()) return true;
    return false;
}

// These commands use only c.app, so they need no document or window. Frequency response is enabled
// only while theRecord.running is 0 and no sweep is going, so it is not offered on top of a run or
// of another sweep.
void registerApp(CommandRouter& r) {
    r.Add(ID_APP_ABOUT, Target::App, [](const Ctx& c) { c.app->OnAppAbout(); });
    r.Add(ID_FILE_NEW, Target::App, [](const Ctx& c) { c.app->OnFileNew(); });
    r.Add(ID_FILE_OPEN, Target::App, [](const Ctx& c) { c.app->OnFileOpen(); });
    r.Add(ID_FILE_PRINT_SETUP, Target::App, [](const Ctx& c) { c.app->OnFilePrintSetup(); });
    // A sweep uses the acquisition thread itself: not while a measurement runs.
    r.Add(
        ID_FREQUENCY_RESPONSE, Target::App, [](const Ctx& c) { c.app->OnFrequencyResponse(); },
        [](const Ctx& c, CCmdUI* ui) { ui->Enable(theRecord.running.load() == 0 && !Sweeping(c)); });
    r.Add(ID_APP_EXIT, Target::App, [](const Ctx& c) { c.app->OnAppExit(); });
    // Relies on the ids after ID_FILE_MRU_FILE1 being consecutive. The index is captured by value
    // because the lambdas outlive the loop. With two files remembered, entries 0 and 1 are enabled
    // and 2 and 3 greyed; the size is read afresh on each update, so a changed list needs no new
    // registration.
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        r.Add(
            ID_FILE_MRU_FILE1 + i, Target::App, [i](const Ctx& c) { c.app->OnOpenRecentFile(i); },
            [i](const Ctx& c, CCmdUI* ui) { ui->Enable(i < c.app->GetRecentFiles().Paths().size()); });
    }
}

void registerLogging(CommandRouter& r) {
    // A log runs its blocks through the one acquisition thread: not while another run goes.
    r.Add(
        ID_START_LOGGING, Target::App, [](const Ctx& c) { c.app->OnStartLogging(); },
        [](const Ctx&, CCmdUI* ui) { ui->Enable(theRecord.running.load() == 0); });
}

void registerFrame(CommandRouter& r) {
    // isHidden() tells whether the bar itself is hidden. isVisible() would also be false while the
    // main window is hidden, and the check mark would then go out with the bar still switched on.
    r.Add(
        ID_VIEW_TOOLBAR, Target::Frame, [](const Ctx& c) { c.app->OnViewToolbar(); },
        [](const Ctx& c, CCmdUI* ui) { ui->SetCheck(!c.frame->GetToolBar()->isHidden()); });
    r.Add(
        ID_VIEW_STATUS_BAR, Target::Frame, [](const Ctx& c) { c.app->OnViewStatusBar(); },
        [](const Ctx& c, CCmdUI* ui) { ui->SetCheck(!c.frame->GetStatusBar()->isHidden()); });
    // The window commands act on the document windows, so they want one.
    r.Add(ID_WINDOW_NEW, Target::Document, [](const Ctx& c) { c.app->OnWindowNew(c.doc); });
    r.Add(ID_WINDOW_CASCADE, Target::Document, [](const Ctx& c) { c.app->OnWindowCascade(); });
    r.Add(ID_WINDOW_TILE_HORZ, Target::Document, [](const Ctx& c) { c.app->OnWindowTile(); });
    r.Add(ID_WINDOW_ARRANGE, Target::Document, [](const Ctx& c) { c.app->OnWindowArrange(); });
}

void registerDocument(CommandRouter& r) {
    r.Add(ID_FILE_CLOSE, Target::Document, [](const Ctx& c) { c.app->OnFileClose(c.doc); });
    r.Add(ID_FILE_SAVE, Target::Document, [](const Ctx& c) { c.doc->OnFileSave(); });
    r.Add(ID_FILE_SAVE_AS, Target::Document, [](const Ctx& c) { c.doc->OnFileSaveAs(); });

    r.Add(
        ID_START, Target::Document, [](const Ctx& c) { c.doc->OnStart(); },
        [](const Ctx& c, CCmdUI* ui) {
            // The document sets the state first, and then a sweep can only take the permission
            // away. In the opposite order the document's own Enable call could undo the refusal:
            // with a document ready to start and a sweep running, the last word must be
            // Enable(false).
            c.doc->OnUpdateStart(ui);
            if (Sweeping(c)) ui->Enable(false);
        });
    r.Add(
        ID_START_AVERAGING, Target::Document, [](const Ctx& c) { c.doc->OnStartAveraging(); },
        [](const Ctx& c, CCmdUI* ui) {
            // Same order as for Start; each start command repeats the test because an update
            // lambda sets the state of its own command only.
            c.doc->OnUpdateStartAveraging(ui);
            if (Sweeping(c)) ui->Enable(false);
        });
    r.Add(
        ID_START_CONTINUOUS, Target::Document, [](const Ctx& c) { c.doc->OnStartContinuous(); },
        [](const Ctx& c, CCmdUI* ui) {
            c.doc->OnUpdateStartContinuous(ui);
            if (Sweeping(c)) ui->Enable(false);
        });
    r.Add(ID_SPECTRUM_SETTINGS, Target::Document, [](const Ctx& c) { c.doc->OnSpectrumSettings(); });
    r.Add(ID_TRIGGER_SETTINGS, Target::Document, [](const Ctx& c) { c.doc->OnTriggerSettings(); });
    // Stop has no sweep test: the document alone decides.
    r.Add(
        ID_STOP, Target::Document, [](const Ctx& c) { c.doc->OnStop(); },
        [](const Ctx& c, CCmdUI* ui) { c.doc->OnUpdateStop(ui); });
    r.Add(ID_PREFERENCES, Target::Document, [](const Ctx& c) { c.doc->OnPreferences(); });

    r.Add(
        ID_ANALOG_OUTPUT, Target::Document, [](const Ctx& c) { c.doc->OnAnalogOutput(); },
        [](const Ctx& c, CCmdUI* ui) { c.doc->OnUpdateAnalogOutput(ui); });
    r.Add(
        ID_DIGITAL_OUTPUT, Target::Document, [](const Ctx& c) { c.doc->OnDigitalOutput(); },
        [](const Ctx& c, CCmdUI* ui) { c.doc->OnUpdateDigitalOutput(ui); });
    r.Add(
        ID_RELAY_A, Target::Document, [](const Ctx& c) { c.doc->OnRelayA(); },
        [](const Ctx& c, CCmdUI* ui) { c.doc->OnUpdateRelayA(ui); });
    r.Add(
        ID_RELAY_B, Target::Document, [](const Ctx& c) { c.doc->OnRelayB(); },
        [](const Ctx& c, CCmdUI* ui) { c.doc->OnUpdateRelayB(ui); });
}

void registerView(CommandRouter& r) {
    r.Add(ID_FILE_PRINT, Target::View, [](const Ctx& c) { c.view->OnFilePrint(); });
    // No row of the menus, keys or toolbar in app/resources.cpp carries this id; their Print rows
    // use ID_FILE_PRINT.
    r.Add(ID_FILE_PRINT_DIRECT, Target::View, [](const Ctx& c) { c.view->OnFilePrintDirect(); });
    r.Add(ID_FILE_PRINT_PREVIEW, Target::View, [](const Ctx& c) { c.view->OnFilePrintPreview(); });
    r.Add(ID_EXPORT, Target::View, [](const Ctx& c) { c.view->OnExport(); });
    r.Add(ID_COPY, Target::View, [](const Ctx& c) { c.view->OnCopy(); });
    r.Add(
        ID_TIME_SERIES, Target::View, [](const Ctx& c) { c.view->OnTimeSeries(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateTimeSeries(ui); });
    r.Add(
        ID_SPECTRUM, Target::View, [](const Ctx& c) { c.view->OnSpectrum(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateSpectrum(ui); });
    r.Add(
        ID_STATISTICS, Target::View, [](const Ctx& c) { c.view->OnStatistics(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateStatistics(ui); });
    r.Add(
        ID_TRANSFER_FUNCTION, Target::View, [](const Ctx& c) { c.view->OnTransferFunction(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateTransferFunction(ui); });
    r.Add(
        ID_COHERENCE, Target::View, [](const Ctx& c) { c.view->OnCoherence(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateCoherence(ui); });
    r.Add(
        ID_XY, Target::View, [](const Ctx& c) { c.view->OnXY(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateXY(ui); });
    r.Add(
        ID_EQUAL_VOLTS_PER_DIVISION, Target::View, [](const Ctx& c) { c.view->OnEqualVoltsPerDivision(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateEqualVoltsPerDivision(ui); });
    // The four ids share one pair of lambdas and differ only in the unit passed on, and each
    // update asks the view about its own unit. A new unit needs a pair here and a row in
    // DocumentMenu().
    for (const auto& entry : {std::pair{ID_UNIT_POWER_DENSITY, SpectrumUnit::kPowerDensity},
                              std::pair{ID_UNIT_AMPLITUDE_DENSITY, SpectrumUnit::kAmplitudeDensity},
                              std::pair{ID_UNIT_DECIBEL_DENSITY, SpectrumUnit::kDecibelDensity},
                              std::pair{ID_UNIT_DECIBEL_TONE, SpectrumUnit::kDecibelTone}}) {
        // A plain copy, not a structured binding: clang (the fuzz build) cannot capture those.
        const SpectrumUnit unit = entry.second;
        r.Add(
            entry.first, Target::View, [unit](const Ctx& c) { c.view->OnSpectrumUnit(unit); },
            [unit](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateSpectrumUnit(ui, unit); });
    }
    r.Add(
        ID_ZOOM_FIT, Target::View, [](const Ctx& c) { c.view->OnZoomFit(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateZoomFit(ui); });
    r.Add(
        ID_CURSORS, Target::View, [](const Ctx& c) { c.view->OnCursors(); },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateCursors(ui); });
    // Options of every window: all of them repaint.
    r.Add(
        ID_AXIS_LABELS_IN_UNITS, Target::View,
        [](const Ctx& c) {
            // The option changes first and the repaints follow. GetFrames() is called without a
            // document, so the windows of other documents are included. update() only schedules a
            // repaint, so nothing is painted inside this loop.
            c.view->OnAxisLabelsInUnits();
            for (CChildFrame* frame : c.app->GetFrames()) frame->GetActiveView()->update();
        },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateAxisLabelsInUnits(ui); });
    r.Add(
        ID_INPUT_CAPTION, Target::View,
        [](const Ctx& c) {
            c.view->OnInputCaption();
            for (CChildFrame* frame : c.app->GetFrames()) frame->GetActiveView()->update();
        },
        [](const Ctx& c, CCmdUI* ui) { c.view->OnUpdateInputCaption(ui); });
    // Both reference commands pass the child frame, and the called function fetches its active
    // view itself. "No reference" is enabled only while the view has one to remove.
    r.Add(ID_VIEW_REFERENCE, Target::View, [](const Ctx& c) { ChooseReference(*c.app, *c.child); });
    r.Add(
        ID_VIEW_NO_REFERENCE, Target::View, [](const Ctx& c) { RemoveReference(*c.child); },
        [](const Ctx& c, CCmdUI* ui) { ui->Enable(c.view->HasReference()); });
}

// A frequency-response window answers the file and data commands of the menus, the toolbar and
// the keys (Ctrl+S, Ctrl+P, Ctrl+E, Ctrl+C) as its own toolbar does; the rest stay greyed.
void registerResponse(CommandRouter& r) {
    // Close goes to the window's own close(), since OnFileClose takes a document. Start and Print
    // Preview, for example, have no Add call for Target::Response: each command that a response
    // window is to answer must be bound here explicitly.
    r.Add(ID_FILE_CLOSE, Target::Response, [](const Ctx& c) { c.response->close(); });
    r.Add(ID_FILE_SAVE, Target::Response, [](const Ctx& c) { c.response->OnFileSave(); });
    r.Add(ID_FILE_SAVE_AS, Target::Response, [](const Ctx& c) { c.response->OnFileSaveAs(); });
    r.Add(ID_FILE_PRINT, Target::Response, [](const Ctx& c) { c.response->OnPrint(); });
    r.Add(ID_EXPORT, Target::Response, [](const Ctx& c) { c.response->OnExport(); });
    r.Add(ID_COPY, Target::Response, [](const Ctx& c) { c.response->OnCopy(); });
}
}  // namespace

void RegisterShellCommands(CommandRouter& router) {
    // Edit keys (57634 ...), F6 and Shift+F6 stay without a handler: the accelerator table
    // names them, but nothing in this program acts on them.
    registerApp(router);
    // No id is added twice for the same target across these groups. Keep it so when adding a
    // command: the target is what tells two handlers of one id apart.
    registerFrame(router);
    registerDocument(router);
    registerLogging(router);
    registerView(router);
    registerResponse(router);
}
