#pragma once
// The one measurement shared by the user-interface thread and the acquisition worker.
//
// Thread contract
// ---------------
// Writers:
//   * Start (UI thread, only while `running` is 0, and only once it has a channel): rate,
//     samplesPerBlock, channel1, channel2, timeAxis, frequencyAxis, spectrum1/2 (cleared for i < N), crossRe/crossIm (cleared for
//     i < N/2) and crossValid (0), status (reset to 0), stopRequested (cleared), runPortName,
//     running (set to 1 before the worker starts), the run parameters window, averaging,
//     continuous and trigger, and (under seriesLock) triggered, triggerPoint, triggerSamples
//     and triggeredBlocks 0.
//   * Start averaging (UI thread, only while `running` is 0): averagesRequested.
//   * Launching the worker (UI thread, while `running` is 0, before the worker starts):
//     runAverages (the averagesRequested the run is given) and runStarted.
//   * Putting the last run back (UI thread, only while `running` is 0, after a run that
//     published nothing; PutMeasurement): everything a run writes, under the same locks, so a
//     reader cannot tell the restored block from the measured one.
//   * Stop (UI thread): stopRequested = 1. Nothing else.
//   * The worker (its own thread, during a run): samplesAcquired, timeSeries1/2,
//     triggered, triggerPoint, triggerSamples, triggeredBlocks, spectrum1/2, crossRe/crossIm (when both
//     channels are measured), crossValid, averagesDone, status, samplingStarted; at its very end runFinished, averagesRequested = 1
//     and then, last of all, running = 0.
// Locks:
//   * seriesLock guards timeSeries1, timeSeries2, triggered, triggerPoint, triggerSamples and
//     triggeredBlocks.
//   * spectrumLock guards spectrum1, spectrum2, crossRe, crossIm, crossValid and averagesDone.
//   The worker holds each only while it publishes a finished block and never both at once.
//   A reader holds the lock of what it reads; a reader that needs both takes seriesLock
//   first and spectrumLock second. Readers are the user-interface thread and a view's thread
//   that prepares a new block off it (display/gui/block_preparer.h); the latter reads only
//   under the locks, never the free fields below, which Start may change meanwhile.
// Serials: seriesSerial counts the changes of timeSeries1/2 and spectrumSerial those of
//   spectrum1/2, so a reader can keep what it made of a block until the block changes
//   (display/gui/view_block_cache.h). Whoever writes the series increments seriesSerial under
//   seriesLock before letting go of it, and whoever writes the spectra spectrumSerial under
//   spectrumLock; a reader reads a serial under the same lock as the data.
// Unlocked words: running, stopRequested, samplesAcquired and status are written by one
//   thread while the other polls them, so they are std::atomic<int>.
// Free reads: rate, samplesPerBlock, channel1/2, window, averaging, continuous, trigger, timeAxis,
//   frequencyAxis, runAverages and runStarted change only while no worker runs, and may be
//   read without a lock; runFinished may be read once `running` is seen 0.
// Stop notice: RequestStop raises a descriptor beside stopRequested (engine/stop_notice.h) on
//   which the worker sleeps during the sampling wait; a stop must go through RequestStop.
#include <atomic>
#include <string>

#include "engine/triggered_series.h"
#include "platform/sync.h"

inline constexpr int MAX_SAMPLES = 1048576;

// Status word. 1, 2, 4 and 8 are bits OR-ed into the word during a run; 32, 64 and -1
// replace the word.
inline constexpr int STATUS_RUNNING = 1;
inline constexpr int STATUS_STOPPED = 2;
inline constexpr int STATUS_OVERRANGE = 4;
// The run ended because the port failed after the run began (an echo or an answer that
// never came, the device gone). Nothing of the unfinished block was published.
inline constexpr int STATUS_LINK_FAILED = 8;
inline constexpr int STATUS_NO_MEMORY = 32;
inline constexpr int STATUS_BAD_PARAMETERS = 64;
inline constexpr int STATUS_PORT_FAILED = -1;

struct MeasurementRecord {
    int rate = 0;                          // samples per second of the run
    int samplesPerBlock = 0;               // N: samples per block and channel
    int channel1 = 0;                      // 0 = off, 1..4 = input 1..4
    int channel2 = 0;                      // 0 = off, 1..4 = input 5..8
    std::atomic<int> samplesAcquired{0};   // of the block being acquired; N once complete
    std::atomic<int> running{0};           // 1 while a run is active
    double timeSeries1[MAX_SAMPLES] = {};  // volts, latest published block    [seriesLock]
    double timeSeries2[MAX_SAMPLES] = {};  // volts                            [seriesLock]
    int averagesRequested = 0;             // blocks the next run acquires; 1 from program start
    int averagesDone = 0;                  // blocks folded into the spectra   [spectrumLock]
    double timeAxis[MAX_SAMPLES] = {};     // seconds, i / rate
    double frequencyAxis[MAX_SAMPLES] = {};  // hertz, i * rate / N
    double spectrum1[MAX_SAMPLES] = {};    // V^2/Hz, averaged                 [spectrumLock]
    double spectrum2[MAX_SAMPLES] = {};    // V^2/Hz, averaged                 [spectrumLock]
    std::atomic<int> status{0};            // see the STATUS_ values
    // The averaged cross-spectrum Pxy = conj(X1) X2 of the two channels (V^2/Hz, bin 0
    // cleared like the spectra's), folded with the run's window and averaging (the linear
    // mean under peak hold, which has no meaning for a complex value). crossValid is 1 once
    // a block pair has been folded in; 0 with one channel or a file that has no cross-spectrum.
    double crossRe[MAX_SAMPLES / 2] = {};  //                                  [spectrumLock]
    double crossIm[MAX_SAMPLES / 2] = {};  //                                  [spectrumLock]
    int crossValid = 0;                    //                                  [spectrumLock]
    // The published series' trigger: whether they are a triggered block, the crossing's index
    // in them, how many samples hold data (an aligned average may end early) and how many
    // triggered blocks were averaged into them.                               [seriesLock]
    // (All 0 by default, like every field here: the record stays zero-initialised.)
    int triggered = 0;
    double triggerPoint = 0.0;
    int triggerSamples = 0;
    int triggeredBlocks = 0;
    unsigned long long seriesSerial = 0;    // changes of timeSeries1/2               [seriesLock]
    unsigned long long spectrumSerial = 0;  // changes of spectrum1/2, averagesDone   [spectrumLock]
    // Run parameters, 0 by default (today's spectrum): read by the worker, set by Start.
    int window = 0;      // WindowKind of the spectra (analysis/window.h); 0 = rectangular
    int averaging = 0;   // AveragingMode (spectrum_averaging.h); 0 = linear; B = averagesRequested
    int continuous = 0;  // 1: blocks until Stop instead of averagesRequested blocks
    TriggerRun trigger{0, 0, 0.0, 0, 0.0, 0.0, 0, 0};  // no trigger; zeros keep the record zero-initialised
    int runAverages = 0;                   // blocks the last run was asked for
    long long runStarted = 0;              // when the last run was launched, s since 1970 UTC
    long long runFinished = 0;             // when it ended, s since 1970 UTC; 0 = not yet
    // When the box was last told to sample ('s' sent), ns since 1970 UTC: the time stamp of
    // a logged block. Atomic because it is stored during the run; read it once `running` is 0.
    std::atomic<long long> samplingStarted{0};
};

// Static storage: the arrays (56 MiB) are never allocated or freed. The record is
// zero-initialised (so it costs nothing in the executable); averagesRequested is set to 1
// by a start-up initialiser beside it.
extern MeasurementRecord theRecord;
extern std::atomic<int> stopRequested;
extern CCriticalSection seriesLock;
extern CCriticalSection spectrumLock;
// The port of the current run, copied from the document by Start so that changing the
// document's port during a run does not affect the worker.
extern std::string runPortName;
