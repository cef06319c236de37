#pragma once
// The command map of the program: which object handles each command number, and its
// enabling handler.
class CommandRouter;

void RegisterShellCommands(CommandRouter& router);
