#pragma once
// The acquisition worker: one whole run with the box on its own thread.
// Takes the address of theRecord; returns 0 when the run was carried out (completed,
// stopped or ended by a port failure after it began), 1 when it ended before it began.
// Its outcome is in theRecord.status; it clears theRecord.running last of all.
unsigned DeviceWorker(void* record);
