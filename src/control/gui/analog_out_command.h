#pragma once
// Control › Analog output: the "Set analog outputs" dialog and the commands that set the
// box's DC outputs and sine generator over the named port.
#include <QString>

void RunAnalogOutputCommand(const QString& portName);
