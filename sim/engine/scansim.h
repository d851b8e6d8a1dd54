/*
 * scansim: what libscanengine.so, the simulated scan engine, offers a C or C++
 * program beside its SCANSIM_* settings. The engine runs in a process that
 * preloads libdevsim.so and libscanengine.so (or links them, as
 * nativeqscanner-sim.pc and the CMake package's nativeqscanner::scanengine
 * do); docs/simulator.md describes it. Installed as
 * <prefix>/include/nativeqscanner-sim/scansim.h, beside devsim.h.
 *
 * A program that only preloads the engine, without linking it, looks these
 * up with dlsym(RTLD_DEFAULT, "scansim_data_port") and gets NULL when no
 * engine is loaded.
 */
#ifndef SCANSIM_H
#define SCANSIM_H

#ifdef __cplusplus
extern "C" {
#endif

/* The path of the engine's data port (SCANSIM_DATA_PORT, or its default
 * $TMPDIR/scansim-<uid>/data-port), a symbolic link to the engine's
 * pseudo-terminal: the path to hand to tesma_scan_open_fd(). Starts the
 * engine if it was not running yet, so that the port exists on return. The
 * text stays valid until the calling thread calls again. */
const char *scansim_data_port(void);

/* The engine's family and mode in words, e.g. "ssi: powered, awake,
 * scanning enabled, decode data in packets (EE 1)". Starts the engine if it
 * was not running yet; the text stays valid until the calling thread calls
 * again. */
const char *scansim_mode(void);

/* 1 when the n bytes at bytes are part of one of the engine's last 64
 * transmissions on the data port as it meant them, 0 when not (a fault such
 * as SCANSIM_FAULT_DAMAGE_PACKET changed them on the way, or the engine never
 * sent them). A bare code has no checksum: this tells a damaged one on the
 * desk. */
int scansim_sent_intact(const unsigned char *bytes, unsigned long n);

#ifdef __cplusplus
}
#endif

#endif /* SCANSIM_H */
