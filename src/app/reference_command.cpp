/*
 * Gives the active view a second measurement to draw: it collects the other documents'
 * measurements, lets the dialog pick one or a file, and hands the value and its label to
 * SetReference. Cancel, no selection or an unreadable file leaves the view's reference as it was.
 */
#include "app/reference_command.h"

#include <QFileInfo>
#include <memory>
#include <vector>

#include "app/child_frame.h"
#include "app/qel_app.h"
#include "app/reference_dlg.h"
#include "app/resources.h"
#include "display/gui/qel_view.h"
#include "engine/measurement_data.h"
#include "platform/ui_hooks.h"
#include "shell/qel_doc.h"

void ChooseReference(CQELApp& app, CChildFrame& frame) {
    CQELView* view = frame.GetActiveView();
    CQELDoc* own = frame.GetActiveDocument();
    if (!view) return;
    // The other documents that hold a measurement, as they are now.
    QStringList names;
    // Runs parallel to names: both grow only in the loop below, past the same skips, so one dialog
    // row indexes either. The shared pointers keep the values alive while the dialog is open.
    std::vector<std::shared_ptr<const MeasurementData>> values;
    for (CQELDoc* doc : app.GetDocuments()) {
        if (doc == own) continue;
        std::shared_ptr<const MeasurementData> value = doc->Measurement();
        if (!value) continue;
        names << doc->GetTitle();
        values.push_back(std::move(value));
    }
    CReferenceDlg dialog(names, &frame);
    if (DoModal(dialog) != IDOK) return;
    const int chosen = dialog.Chosen();
    if (chosen < 0) return;
    // With two names, rows 0 and 1 are documents and row 2 is the file entry.
    if (chosen < names.size()) {
        view->SetReference(values[static_cast<std::size_t>(chosen)], names[chosen]);
        return;
    }
    const QString path = GetOpenFilePath(&frame, res::FileDialogFilter());
    if (path.isEmpty()) return;
    QString reason;
    std::shared_ptr<const MeasurementData> value = CQELDoc::ReadMeasurement(path, reason);
    if (!value) {
        if (reason.isEmpty()) reason = QStringLiteral("the file holds no measurement");
        AfxMessageBox(QStringLiteral("Can't show %1 as the reference.\n%2").arg(path, reason),
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    view->SetReference(std::move(value), QFileInfo(path).fileName());
}

void RemoveReference(CChildFrame& frame) {
    if (CQELView* view = frame.GetActiveView()) view->ClearReference();
}
