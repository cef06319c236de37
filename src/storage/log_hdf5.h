#pragma once
// Small pieces of HDF5 shared by the log's writer and reader (not part of the library's API).
#include <hdf5.h>

#include <string>

#include "storage/hdf5_handle.h"

namespace log_hdf5 {

using h5::Id;
using h5::Quiet;

// The liveness lock: a writer holds an open-file-description write lock on the whole log for
// as long as it has it open. The kernel drops it when the writer goes, however it goes
// (kill -9 included), so a reader can tell a live log from one left behind by a crash.
// (HDF5's own flock is a different kind of lock and does not interfere.)
bool HoldWriterLock(int fd);
bool WriterHoldsLock(int fd);

}  // namespace log_hdf5
