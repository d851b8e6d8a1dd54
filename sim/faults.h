// The simulator's faults by their SCANSIM_FAULT_* names, listed once: which
// part applies each (the simulated devices, libdevsim.so; or the engine,
// libscanengine.so). Both parts read their faults from here;
// docs/simulator.md describes each one.
#pragma once

#include <string_view>

namespace scansim_faults {

enum class Part { Devices, Engine };

struct Fault {
    std::string_view name;
    Part part;
};

inline constexpr Fault kFaults[] = {
    {.name = "SCANSIM_FAULT_MISSING", .part = Part::Devices},
    {.name = "SCANSIM_FAULT_WRITE", .part = Part::Devices},
    {.name = "SCANSIM_FAULT_CTS_NEVER", .part = Part::Devices},
    {.name = "SCANSIM_FAULT_GPIO", .part = Part::Devices},
    {.name = "SCANSIM_FAULT_REQUEST", .part = Part::Devices},
    {.name = "SCANSIM_FAULT_OPEN", .part = Part::Devices},
    {.name = "SCANSIM_FAULT_DAMAGE_PACKET", .part = Part::Engine},
    {.name = "SCANSIM_FAULT_CHUNK", .part = Part::Engine},
    {.name = "SCANSIM_FAULT_CHUNK_GAP_MS", .part = Part::Engine},
    {.name = "SCANSIM_FAULT_NOISE", .part = Part::Engine},
    {.name = "SCANSIM_FAULT_IGNORE_ACK", .part = Part::Engine},
    {.name = "SCANSIM_FAULT_HANGUP", .part = Part::Engine},
    {.name = "SCANSIM_FAULT_URGENT", .part = Part::Engine},
};

// Is this a fault of that part? (A SCANSIM_FAULT_* name a part reads must be.)
constexpr bool listed(std::string_view name, Part part)
{
    for (const Fault &f : kFaults)
        if (f.name == name && f.part == part)
            return true;
    return false;
}

} // namespace scansim_faults
