// The rig's controls for a JVM: class sim.DevSim. The class makes these
// natives visible with System.load() on this library (which LD_PRELOAD has
// already put in front of libc).
#include <jni.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "devsim.h"

namespace {

// Master side of the pseudo-terminal made by ptyOpen, or -1 when none is open. ptyOpen, ptyWrite
// and ptyClose share it without a lock.
int g_pty_master = -1;

// Copies a Java string as modified UTF-8; if the JVM returns no characters, the result is an empty
// string.
std::string chars(JNIEnv *env, jstring s)
{
    const char *c = env->GetStringUTFChars(s, nullptr);
    std::string out = c ? c : "";
    if (c)
        env->ReleaseStringUTFChars(s, c);
    return out;
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_sim_DevSim_reset(JNIEnv *, jclass) { devsim_reset(); }

JNIEXPORT void JNICALL Java_sim_DevSim_setPresent(JNIEnv *env, jclass, jstring path, jboolean present)
{
    devsim_set_present(chars(env, path).c_str(), present);
}

JNIEXPORT void JNICALL Java_sim_DevSim_setting(JNIEnv *env, jclass, jstring name, jstring value)
{
    char err[256] = "";
    // devsim_setting's answer: above zero, the setting was taken; below zero, it was refused with
    // a message in err. Zero, which is also the result for a null name or value, means the name is
    // not a fault of the rig.
    int r = name && value ? devsim_setting(chars(env, name).c_str(), chars(env, value).c_str(), err, sizeof err) : 0;
    if (r > 0)
        return;
    std::string msg = r < 0 ? std::string(err) : "not a fault of the rig: " + (name ? chars(env, name) : "null");
    // The exception is left pending and is thrown in the Java caller when this native returns.
    if (jclass c = env->FindClass("java/lang/IllegalArgumentException"))
        env->ThrowNew(c, msg.c_str());
}

JNIEXPORT void JNICALL Java_sim_DevSim_setOpenErrno(JNIEnv *env, jclass, jstring path, jint errno_value)
{
    devsim_set_open_errno(chars(env, path).c_str(), errno_value);
}

JNIEXPORT void JNICALL Java_sim_DevSim_openTtyAsFd0(JNIEnv *, jclass) { devsim_open_tty_as_fd0(); }

JNIEXPORT void JNICALL Java_sim_DevSim_failAllTtyWrites(JNIEnv *, jclass, jboolean on) { devsim_fail_all_tty_writes(on); }

JNIEXPORT void JNICALL Java_sim_DevSim_failModem(JNIEnv *, jclass, jboolean on) { devsim_fail_modem(on); }

JNIEXPORT void JNICALL Java_sim_DevSim_failLineLevel(JNIEnv *, jclass, jint line, jint level, jboolean on)
{
    devsim_fail_line_level(line, level, on);
}

JNIEXPORT void JNICALL Java_sim_DevSim_failNthOpen(JNIEnv *, jclass, jint nth, jint errno_value)
{
    devsim_fail_nth_open(nth, errno_value);
}

JNIEXPORT void JNICALL Java_sim_DevSim_failNthRequest(JNIEnv *, jclass, jint nth) { devsim_fail_nth_request(nth); }

JNIEXPORT void JNICALL Java_sim_DevSim_failTermios(JNIEnv *, jclass, jboolean get_fails, jboolean set_fails)
{
    devsim_fail_termios(get_fails, set_fails);
}

JNIEXPORT void JNICALL Java_sim_DevSim_failSocketpair(JNIEnv *, jclass, jboolean on) { devsim_fail_socketpair(on); }

JNIEXPORT void JNICALL Java_sim_DevSim_setVirtualTime(JNIEnv *, jclass, jboolean on) { devsim_set_virtual_time(on); }

JNIEXPORT void JNICALL Java_sim_DevSim_setEchoLog(JNIEnv *, jclass, jboolean on) { devsim_set_echo_log(on); }

JNIEXPORT jint JNICALL Java_sim_DevSim_ttyFeed(JNIEnv *env, jclass, jbyteArray data)
{
    // A null array returns -1 without reaching the rig.
    if (data == nullptr)
        return -1;
    jsize n = env->GetArrayLength(data);
    std::vector<jbyte> bytes(static_cast<size_t>(n));
    // The bytes are copied out of the Java heap before the rig is fed, so no JVM array stays
    // pinned during the call.
    env->GetByteArrayRegion(data, 0, n, bytes.data());
    return devsim_tty_feed(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

JNIEXPORT void JNICALL Java_sim_DevSim_setCtsAfter(JNIEnv *, jclass, jint polls) { devsim_set_cts_after(polls); }

JNIEXPORT void JNICALL Java_sim_DevSim_failTtyWrite(JNIEnv *, jclass, jint nth, jint result)
{
    devsim_fail_tty_write(nth, result);
}

JNIEXPORT void JNICALL Java_sim_DevSim_failGpio(JNIEnv *, jclass, jboolean on) { devsim_fail_gpio(on); }

JNIEXPORT jstring JNICALL Java_sim_DevSim_transcript(JNIEnv *env, jclass)
{
    return env->NewStringUTF(devsim_transcript());
}

JNIEXPORT jbyteArray JNICALL Java_sim_DevSim_ttyBytes(JNIEnv *env, jclass)
{
    // Two calls: the first, with no buffer, gives the size; the count from the second gives the
    // Java array's length.
    size_t n = devsim_tty_bytes(nullptr, 0);
    std::vector<unsigned char> bytes(n);
    n = devsim_tty_bytes(bytes.data(), n);
    jbyteArray out = env->NewByteArray(static_cast<jsize>(n));
    // An empty record needs no copy. A null out, when allocation fails, is returned as it is, with
    // the JVM's exception pending.
    if (out && n)
        env->SetByteArrayRegion(out, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte *>(bytes.data()));
    return out;
}

JNIEXPORT jint JNICALL Java_sim_DevSim_lineLevel(JNIEnv *, jclass, jint line) { return devsim_line_level(line); }

JNIEXPORT jint JNICALL Java_sim_DevSim_modemWord(JNIEnv *, jclass) { return devsim_modem_word(); }

JNIEXPORT jlong JNICALL Java_sim_DevSim_sleptUs(JNIEnv *, jclass) { return devsim_slept_us(); }

JNIEXPORT jint JNICALL Java_sim_DevSim_openFds(JNIEnv *, jclass) { return devsim_open_fds(); }

// A pseudo-terminal standing in for the data port: returns the path of its
// device side; the test writes the engine's bytes into it with ptyWrite().
JNIEXPORT jstring JNICALL Java_sim_DevSim_ptyOpen(JNIEnv *env, jclass)
{
    // A second ptyOpen closes the earlier master first, so at most one pseudo-terminal is held.
    if (g_pty_master >= 0)
        close(g_pty_master);
    // O_NOCTTY keeps the pty from becoming the controlling terminal; O_CLOEXEC keeps it from child
    // processes.
    g_pty_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // grantpt and unlockpt must both succeed before the device side can be opened; any failure
    // gives Java a null path.
    if (g_pty_master < 0 || grantpt(g_pty_master) != 0 || unlockpt(g_pty_master) != 0)
        return nullptr;
    char name[128];
    // ptsname_r writes the device-side path into the caller's buffer, so concurrent callers do not
    // share a static one.
    if (ptsname_r(g_pty_master, name, sizeof name) != 0)
        return nullptr;
    return env->NewStringUTF(name);
}

JNIEXPORT jint JNICALL Java_sim_DevSim_ptyWrite(JNIEnv *env, jclass, jbyteArray data)
{
    if (g_pty_master < 0 || data == nullptr)
        return -1;
    jsize n = env->GetArrayLength(data);
    std::vector<jbyte> bytes(static_cast<size_t>(n));
    env->GetByteArrayRegion(data, 0, n, bytes.data());
    // A single write; a short count or -1 goes back to Java as it is.
    return static_cast<jint>(write(g_pty_master, bytes.data(), bytes.size()));
}

JNIEXPORT void JNICALL Java_sim_DevSim_ptyClose(JNIEnv *, jclass)
{
    if (g_pty_master >= 0)
        close(g_pty_master);
    // Set to -1 so that a later ptyWrite returns -1 and a second ptyClose does nothing.
    g_pty_master = -1;
}

} // extern "C"
