#pragma once
// Control › Analog output: the "Set analog outputs" dialog and the commands that set the
// box's DC outputs and sine generator over the named port.
#include <QString>

// Returns what failed when the commands could not be sent (the detail also shown behind the
// message box's "Show Details..."), empty when they were sent or the dialog was cancelled.
QString RunAnalogOutputCommand(const QString& portName);
