#include "control/gui/analog_out_command.h"

#include <QApplication>

#include "control/gui/analog_out_dlg.h"
#include "control/output_commands.h"
#include "platform/ui_hooks.h"
#include "platform/wait_cursor.h"

QString RunAnalogOutputCommand(const QString& portName) {
    // The dialog outlives the sending: its destructor stores the values on every way out of
    // here, after OK, Cancel, a port that will not open and a box that stops answering.
    CAnalogOutDlg dialog(QApplication::activeWindow());
    if (DoModal(dialog) != IDOK) return {};

    OutputResult result;
    std::string detail;
    {
        CWaitCursor wait;
        result = SendAnalogOutputs(portName.toStdString(), dialog.Values(), &detail);
    }
    if (result == OutputResult::Ok) return {};
    // A box that stopped answering part way has taken some of the commands; the user has to
    // know that its outputs are not what the dialog says.
    const QString why = QString::fromStdString(detail);
    AfxMessageBox(QString::fromLatin1(OutputResultMessage(result)), MB_OK, why);
    return why;
}
