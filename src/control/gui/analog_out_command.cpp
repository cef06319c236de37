#include "control/gui/analog_out_command.h"

// The dialog and the command sequence are still to come; until then the command does nothing.
void RunAnalogOutputCommand(const QString& portName) { (void)portName; }
