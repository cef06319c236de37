#include "app/shell_commands.h"

#include <QStatusBar>
#include <QToolBar>
#include <utility>

#include "app/command_ids.h"
#include "app/command_router.h"
#include "app/qel_app.h"
#include "app/recent_files.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_record.h"
#include "response/sweep_runner.h"
#include "platform/cmd_ui.h"
#include "shell/main_frame.h"
#include "shell/qel_doc.h"

using namespace cmd;
using Target = CommandRouter::Target;
using Ctx = CommandContext;

namespace {
void registerApp(CommandRouter& r) {
    r.Add(ID_APP_ABOUT, Target::App, [](const Ctx& c) { c.app->OnAppAbout(); });
    r.Add(ID_FILE_NEW, Target::App, [](const Ctx& c) { c.app->OnFileNew(); });
    r.Add(ID_FILE_OPEN, Target::App, [](const Ctx& c) { c.app->OnFileOpen(); });
    r.Add(ID_FILE_PRINT_SETUP, Target::App, [](const Ctx& c) { c.app->OnFilePrintSetup(); });
    // A sweep uses the acquisition thread itself: not while a measurement runs.
    r.Add(
        ID_FREQUENCY_RESPONSE, Target::App, [](const Ctx& c) { c.app->OnFrequencyResponse(); },
        [](const Ctx&, CCmdUI* ui) { ui->Enable(theRecord.running.load() == 0 && response::SweepsRunning() == 0); });
    r.Add(ID_APP_EXIT, Target::App, [](const Ctx& c) { c.app->OnAppExit(); });
    for (int i = 0; i < RecentFileList::kSize; ++i) {
        r.Add(
            ID_FILE_MRU_FILE1 + i, Target::App, [i](const Ctx& c) { c.app->OnOpenRecentFile(i); },
            [i](const Ctx& c, CCmdUI* ui) { ui->Enable(i < c.app->GetRecentFiles().Paths().size()); });
    }
}

void registerFrame(CommandRouter& r) {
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
            c.doc->OnUpdateStart(ui);
            if (response::SweepsRunning() > 0) ui->Enable(false);
        });
    r.Add(
        ID_START_AVERAGING, Target::Document, [](const Ctx& c) { c.doc->OnStartAveraging(); },
        [](const Ctx& c, CCmdUI* ui) {
            c.doc->OnUpdateStartAveraging(ui);
            if (response::SweepsRunning() > 0) ui->Enable(false);
        });
    r.Add(
        ID_START_CONTINUOUS, Target::Document, [](const Ctx& c) { c.doc->OnStartContinuous(); },
        [](const Ctx& c, CCmdUI* ui) {
            c.doc->OnUpdateStartContinuous(ui);
            if (response::SweepsRunning() > 0) ui->Enable(false);
        });
    r.Add(ID_SPECTRUM_SETTINGS, Target::Document, [](const Ctx& c) { c.doc->OnSpectrumSettings(); });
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
}
}  // namespace

void RegisterShellCommands(CommandRouter& router) {
    // Edit keys (57634 ...), F6 and Shift+F6 stay without a handler: the accelerator table
    // names them, but nothing in this program acts on them.
    registerApp(router);
    registerFrame(router);
    registerDocument(router);
    registerView(router);
}
