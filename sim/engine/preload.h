// The engine of a process that preloads libscanengine.so, for the controls
// that reach it at run time (class sim.SimEngine, scansim_data_port). Each
// call starts the engine first if it is not running yet.
#pragma once

#include <string>

#include "engine.h"

namespace scansim {

Engine &running_engine();

// Any SCANSIM_* setting by its variable name: the engine's own, the rig's
// faults (SCANSIM_FAULT_MISSING ...), SCANSIM_DATA_PORT (published again at
// the new path), SCANSIM_TRANSCRIPT (from now on), SCANSIM_LOG. False with
// err set for an unknown name or a bad value.
bool set_setting(const std::string &name, const std::string &value, std::string &err);

// Settings back to what the environment said at start, every fault (the
// engine's and the rig's) lifted, counters and the kept transcript cleared.
void reset_settings();

// The transcript since start or reset (its last MiB or so).
std::string transcript();

// The data port's published path.
std::string data_port();

} // namespace scansim
