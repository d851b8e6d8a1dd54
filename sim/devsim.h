/*
 * devsim: simulated terminal devices for running the unmodified library on a
 * desk. Linked into a test program (ahead of libc) or loaded with LD_PRELOAD,
 * it takes over the opens of the library's two fixed devices:
 *
 *   /dev/ttyHSL1  the engine's UART. Each open gets a fresh pseudo-terminal
 *                 (so termios requests are real); the modem-control word
 *                 (TIOCMGET/TIOCMSET) and the drain (TCSBRK) are simulated,
 *                 and every byte written is captured instead of sent.
 *   /dev/ominigp  the GPIO line device: LINE_CONFIGURE (0x80A) and
 *                 LINE_SET_LEVEL (0x807) are recorded with their records and
 *                 the line levels kept.
 *
 * usleep() and sleep() called from libnativeqscanner.so are recorded and
 * skipped (virtual time), so pauses and CTS polls cost nothing. Android log
 * lines are captured (the library's __android_log_print resolves here first).
 * Everything else passes through to libc untouched.
 *
 * Every event goes into a transcript, one line per event:
 *   open /dev/ttyHSL1 flags=0x101002            (" -> -1 ENOENT" on failure, " -> 0" when descriptor 0 was handed out)
 *   close /dev/ttyHSL1
 *   write /dev/ttyHSL1 04 d0 04 00 ff 28         (" -> N" when the write returned N != its length)
 *   TIOCMGET 0x20 | TIOCMSET 0x4 | TCSBRK 1      (" -> -1" when the request failed)
 *   LINE_CONFIGURE 98 0 1 0 0 | LINE_SET_LEVEL 66 0   (" -> -1" when failed)
 *   usleep 50000 | sleep 1
 *   log E/tesma_scan: text                        (newlines in the text shown as \n)
 */
#ifndef DEVSIM_H
#define DEVSIM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVSIM_TTY "/dev/ttyHSL1"
#define DEVSIM_GPIO "/dev/ominigp"

/* Back to a fresh terminal: both devices present, CTS answering RTS at once,
 * no faults, virtual time on, empty transcript and captures, all line levels
 * unknown (-1), modem word 0. Simulated descriptors still open stay open. */
void devsim_reset(void);

/* ---- scripting ---------------------------------------------------------- */

/* A missing device: its opens fail with ENOENT (or errno_value if non-zero). */
void devsim_set_present(const char *path, int present);
void devsim_set_open_errno(const char *path, int errno_value);

/* The next open of /dev/ttyHSL1 hands out descriptor 0 (the process's
 * standard input is parked meanwhile and put back when that descriptor is
 * closed or at reset). */
void devsim_open_tty_as_fd0(void);

/* CTS, as the engine answers RTS: while RTS is high, the Kth TIOCMGET after
 * RTS rose (counting from 0) and every later one read CTS high. K = 0: at
 * once; K < 0: never. While RTS is low CTS reads low. With a simulated engine
 * driving CTS this still holds on top of it: K < 0 keeps CTS low whatever
 * the engine does, K > 0 delays the engine's CTS until the Kth poll. */
void devsim_set_cts_after(int polls);

/* The nth write (1-based, counted over all command-port writes since reset)
 * returns result instead of taking everything: result < 0 fails with EIO and
 * takes nothing; 0 <= result < length takes only the first result bytes.
 * Several writes can be scripted; a later call for the same n replaces it. */
void devsim_fail_tty_write(int nth, int result);

/* Every write to /dev/ttyHSL1 fails with EIO. */
void devsim_fail_all_tty_writes(int on);

/* TIOCMGET, TIOCMSET and TCSBRK on /dev/ttyHSL1 fail with EIO (TIOCMGET then
 * leaves its word untouched). */
void devsim_fail_modem(int on);

/* Every request on /dev/ominigp fails with EIO (still recorded). */
void devsim_fail_gpio(int on);

/* LINE_SET_LEVEL requests that set `line` to `level` fail with EIO (still
 * recorded, level not applied); every other request goes through. on = 0
 * lifts it again. E.g. (66, 1, 1): the wake line can be pulled low but not
 * released. */
void devsim_fail_line_level(int line, int level, int on);

/* Faults by position, for walking every point where an operation touches a
 * device: the nth open of either simulated device since reset fails with
 * errno_value (EACCES if 0); the nth modem or GPIO request (the transcript's
 * TIOCMGET, TIOCMSET, TCSBRK, LINE_CONFIGURE and LINE_SET_LEVEL lines,
 * counted together) fails with EIO. nth = 0 lifts it. */
void devsim_fail_nth_open(int nth, int errno_value);
void devsim_fail_nth_request(int nth);

/* tcgetattr / tcsetattr (any descriptor) fail with EIO. */
void devsim_fail_termios(int get_fails, int set_fails);

/* socketpair() fails with EMFILE. */
void devsim_fail_socketpair(int on);

/* Virtual time on (default) or off: off, the library's sleeps are real. */
void devsim_set_virtual_time(int on);

/* Echo captured log lines to standard error as they arrive (default off). */
void devsim_set_echo_log(int on);

/* Capture log lines (default on). Off, the library's log calls return at
 * once, before any formatting or locking: for programs that run thousands of
 * cycles and must not have the capture's lock order their threads. Kept
 * across devsim_reset(). */
void devsim_set_log_capture(int on);

/* Faults by name, as the environment scripts them when the process starts
 * (each is read once, at start, if set):
 *   SCANSIM_FAULT_MISSING    tty | gpio | tty,gpio | 0   devices that are absent (ENOENT)
 *   SCANSIM_FAULT_WRITE      N | N:BYTES, comma-separated | 0
 *                            the Nth command-port write fails with EIO, or takes only BYTES
 *   SCANSIM_FAULT_CTS_NEVER  0 | 1                      CTS never rises
 *   SCANSIM_FAULT_GPIO       0 | 1                      every GPIO request fails with EIO
 *   SCANSIM_FAULT_REQUEST    N                          the Nth modem or GPIO request fails
 *   SCANSIM_FAULT_OPEN       N                          the Nth device open fails with EACCES
 * Returns 1 when applied, 0 for a name that is none of these, -1 for a bad
 * value (with a message in err). devsim_reset() lifts them all. */
int devsim_setting(const char *name, const char *value, char *err, size_t cap);

/* Urgent data on a character device, as a UART driver may report it: the
 * next poll the library makes that covers a descriptor of the device at path
 * (the simulated engine's data port) returns at once with POLLPRI set for
 * that descriptor; a poll already waiting wakes up. Reported once. Polls
 * made outside the library never see it; devsim_reset() drops it. Returns 0,
 * or -1 when path is not a character device. */
int devsim_raise_urgent(const char *path);

/* ---- what happened ------------------------------------------------------ */

/* The transcript since reset, one line per event, each ending in '\n'. The
 * pointer stays valid until the next devsim_* call. */
const char *devsim_transcript(void);

/* Every byte the command port took since reset, in order. Copies at most cap
 * bytes to out (out may be NULL) and returns the total. */
size_t devsim_tty_bytes(unsigned char *out, size_t cap);

/* The modem-control word as the UART holds it (RTS as last set; CTS as it
 * would read now). */
int devsim_modem_word(void);

/* Last level set on a control line, or -1 if none since reset. */
int devsim_line_level(int line);

/* Sum of the library's sleeps since reset, in microseconds. */
long long devsim_slept_us(void);

/* Simulated descriptors currently open (both devices). */
int devsim_open_fds(void);

/* Writes bytes into every open /dev/ttyHSL1 as if the engine sent them (they
 * arrive on the descriptors the library reads). Returns the count written to
 * the last of them, or -1 when none is open. */
int devsim_tty_feed(const unsigned char *bytes, size_t len);

/* ---- engine hook (for simulated engines) -------------------------------- */

struct devsim_engine {
    /* bytes the command port took (after any scripted short count) */
    void (*on_tty_write)(void *ctx, const unsigned char *bytes, size_t len);
    /* a LINE_SET_LEVEL request that succeeded */
    void (*on_line_level)(void *ctx, int line, int level);
    /* the modem word after a TIOCMSET */
    void (*on_modem_set)(void *ctx, int word);
    void *ctx;
};

/* Installs (or, with NULL, removes) the engine hook. Hooks run with the
 * rig's lock released, on the thread that made the request. */
void devsim_set_engine(const struct devsim_engine *engine);

/* Lets a simulated engine drive CTS itself: mode 1 forces CTS high, 0 low, -1
 * hands CTS back to devsim_set_cts_after(). The rig's own CTS script still
 * applies on top (see devsim_set_cts_after). */
void devsim_force_cts(int mode);
/* Calls hook(path) before every open the process makes through open, open64
 * or openat (NULL: none). The hook runs on the opening thread, with no lock
 * of the rig held, and may itself open files. */
void devsim_set_open_hook(void (*hook)(const char *path));

/* The engine's CTS rises at the polls-th TIOCMGET after RTS rose (virtual
 * time: the library's CTS polls take no time). */
void devsim_force_cts_after_polls(int polls);

#ifdef __cplusplus
}
#endif

#endif /* DEVSIM_H */
