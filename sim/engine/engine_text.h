// Formatting shared by the simulated engine's parts: the transcript's lines
// and the texts of bad settings.
#pragma once

#include <sys/ioctl.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "devsim.h"

namespace scansim {

inline std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char *f, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// The rig's own CTS fault (devsim_set_cts_after) holds CTS low over the engine's word.
inline bool rig_holds_cts() { return (devsim_modem_word() & TIOCM_CTS) == 0; }
inline constexpr const char *held_note = " -- but the rig's CTS fault holds it low";

} // namespace scansim
