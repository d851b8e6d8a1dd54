/*
 * libnativeqscanner: drives a terminal's built-in barcode scan engine.
 *
 * The engine hangs off the UART "/dev/ttyHSL1" and three control lines
 * (power 98, wake 66, trigger 62) behind the GPIO device "/dev/ominigp".
 * Every operation opens the device it needs, uses it and closes it before
 * returning; the only thing that outlives a call is a data port channel,
 * from tesma_scan_open_fd() to tesma_scan_close_fd().
 *
 * Unless told otherwise an operation returns 0 on success and -1 on failure.
 * Failures are also reported as text: the Android log (tag "tesma_scan"),
 * standard output for command-port failures of the plain-write engines and
 * of the acknowledgements (doack(), donack(), doack_zdw()), and standard
 * error for the modem-line dumps.
 */
#ifndef NATIVEQSCANNER_H
#define NATIVEQSCANNER_H

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, the same as the package's (the CMake package,
 * nativeqscanner.pc, `scanctl --version`, the jar's manifest): the build
 * takes its version from these four lines and refuses to configure when the
 * string does not match the numbers. For checks at compile time, e.g.
 *   #if NQS_VERSION_MAJOR != 2 || NQS_VERSION_MINOR < 0
 *   #error "needs nativeqscanner 2.0 or a later 2.x"
 *   #endif */
#define NQS_VERSION_MAJOR 2
#define NQS_VERSION_MINOR 0
#define NQS_VERSION_PATCH 0
#define NQS_VERSION_STRING "2.0.0"

#define NQS_EXPORT __attribute__((visibility("default")))

/* One open data port channel: the port plus a socket pair whose only use is
 * waking a reader blocked in tesma_scan_read() when the channel is closed. */
typedef struct scan_channel {
    int uart_fd;
    int control_fd[2];
} scan_channel;

/* ---- Data port channel ------------------------------------------------- */

/* Returns the termios speed code for a baud rate (9600 -> 0xD, 57600 ->
 * 0x1001, 0 -> 0), or -1 for a rate the port does not support. */
NQS_EXPORT int getBaudrate(int baud);

/* Opens the data port at path (O_RDWR|O_NONBLOCK), sets it raw 8N1 at baud
 * with RTS low, and returns a new channel; NULL when the rate is unsupported,
 * the port cannot be opened or configured, or no channel can be made.
 * unused is ignored. */
NQS_EXPORT scan_channel *tesma_scan_open_fd(const char *path, int baud, int unused);

/* Waits until the port has data or the channel is being closed, then reads.
 * Returns the count read (> 0), 0 when the port's read returned 0, -1 when
 * the channel is closing (or closed, or not a channel) or the read failed,
 * and -2 when the wait failed or reported an exceptional condition. */
NQS_EXPORT int tesma_scan_read(scan_channel *channel, unsigned char *buf, int size);

/* Wakes a blocked reader, waits 50 ms and releases the channel. A reader that
 * is still inside tesma_scan_read() keeps the descriptors alive until it
 * leaves. Returns 0 always, also for NULL or a channel already closed. */
NQS_EXPORT int tesma_scan_close_fd(scan_channel *channel);

/* ---- Command port ------------------------------------------------------ */

/* Handshaked write to "/dev/ttyHSL1": raise RTS, wait for CTS (at most 100
 * polls of 10 ms), write, drain, drop RTS. Returns 0 when the write took all
 * len bytes, -1 when the port did not open, the write fell short, len < 0, or
 * data is NULL with len > 0. */
NQS_EXPORT int tesma_scan_cfg(const unsigned char *data, int len);

/* ---- Engine control lines ---------------------------------------------- */

/* Power line high, wake line high, trigger line low. -1 when the control-line
 * device cannot be opened or one of its requests failed. */
NQS_EXPORT int tesma_scan_powerOn(void);
/* Power line low; same results as tesma_scan_powerOn(). */
NQS_EXPORT int tesma_scan_powerOff(void);
/* Trigger line low (released); same results. */
NQS_EXPORT int tesma_scan_trigger_up(void);
/* Trigger line high (pressed); same results. */
NQS_EXPORT int tesma_scan_trigger_down(void);
/* Wake line low (asks the engine to wake); same results. */
NQS_EXPORT int tesma_scan_wake(void);
/* Wake line high (request withdrawn); same results. */
NQS_EXPORT int tesma_scan_unwake(void);
/* The indicator: no hardware behind it. Ignores its argument, returns 0. */
NQS_EXPORT int tesma_scan_set_indicator_red(int on);
/* The same operation as tesma_scan_set_indicator_red(). */
NQS_EXPORT int tesma_scan_set_indicator_blue(int on);

/* ---- SSI engines ------------------------------------------------------- */

/* Writes the 16-bit two's-complement checksum of data[0..len-1], high byte
 * first, to data[len] and data[len+1]. Writes nothing when len < 0 or data is
 * NULL. */
NQS_EXPORT void checksum(unsigned char *data, int len);

/* Sends CMD_ACK under its own RTS/CTS handshake. -1 when the command port did
 * not open (after printing "open uart error %d\n" with errno to standard
 * output) or the frame did not go out whole, else 0. */
NQS_EXPORT int doack(void);
/* Sends CMD_NAK with the low 8 bits of cause. Results as doack(). */
NQS_EXPORT int donack(int cause);

/* SCAN_ENABLE. -1 when the frame write or the release of the wake line
 * failed, else 0. */
NQS_EXPORT int tesma_scan_unlock(void);
/* SCAN_DISABLE. Results as tesma_scan_unlock(). */
NQS_EXPORT int tesma_scan_lock(void);
/* PARAM_DEFAULTS, then the library's permanent default parameters.
 * -1 when either frame write failed (both are still sent), else 0. */
NQS_EXPORT int dodefaultset(void);
/* PARAM_REQUEST for len parameter numbers. -1 when bytes is NULL, len is
 * outside 1..250, or the frame write or the release failed; else 0. */
NQS_EXPORT int getProperties(const unsigned char *bytes, int len);
/* Permanent PARAM_SEND of len setting bytes. Results as getProperties(). */
NQS_EXPORT int setProperties(const unsigned char *bytes, int len);
/* Temporary PARAM_SEND of the trigger mode (parameter 0x8A) with the low 8
 * bits of mode. -1 when the frame write or the release failed, else 0. */
NQS_EXPORT int setTriggerMode(int mode);

/* ---- Menu-command engine ----------------------------------------------- */

/* Sends the 16-frame default sequence. -1 when the port did not open or a
 * write fell short (nothing after it is sent), else 0. */
NQS_EXPORT int dohonywareset(void);
/* Sends one menu command of len text bytes in a 64-byte block. -1 when
 * len is outside 0..60, bytes is NULL with len > 0, the port did not open or
 * the write fell short; else 0. */
NQS_EXPORT int setHWProperties(const unsigned char *bytes, int len);

/* ---- DM30 engine ------------------------------------------------------- */

/* Sends the 7-frame default sequence. Results as dohonywareset(). */
NQS_EXPORT int resetDM30Scanner(void);
/* Sends one DM30 command of len text bytes in a 64-byte block. Results as
 * setHWProperties(). */
NQS_EXPORT int setDM30Properties(const unsigned char *bytes, int len);

/* ---- Software trigger -------------------------------------------------- */

/* Writes the trigger command for an engine type (3 or 6: menu-command, 5:
 * DM30, other: all-zero block): action 0 is the first form, any other value
 * the second. -1 when the port did not open or the write fell short. */
NQS_EXPORT int triggerCmd(int action, int engine_type);

/* ---- ESC-command engine ------------------------------------------------ */

/* Sends the five-command default sequence. Results as dohonywareset(). */
NQS_EXPORT int doopticonset(void);
/* Sends one ESC command of len text bytes in a 257-byte block, then Z2.
 * -1 when len is outside 0..255, bytes is NULL with len > 0, the port did
 * not open or a write fell short; else 0. */
NQS_EXPORT int setOptionParams(const unsigned char *bytes, int len);

/* ---- zdw and minjie engines -------------------------------------------- */

/* Sends the zdw acknowledgement 0x04 with RTS raised, without waiting for
 * CTS. -1 when the port did not open (after printing "open uart error %d\n"
 * with errno to standard output) or the byte was not written. */
NQS_EXPORT int doack_zdw(void);
/* Sends the zdw version request between two 1 s pauses. -1 when the
 * request's handshaked write failed, else 0. */
NQS_EXPORT int dogetzdwversion(void);
/* Sends the four minjie default commands, each as its own handshaked write.
 * -1 when any of them failed (the rest are still sent), else 0. */
NQS_EXPORT int dominjiedefaultset(void);

#ifdef __cplusplus
}
#endif

#endif /* NATIVEQSCANNER_H */
