// The rig's controls for tests that run in a JVM: class sim.DevSim. The JVM
// finds these natives once the test calls System.load() on this library
// (which LD_PRELOAD already put in front of libc).
#include <jni.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "devsim.h"

namespace {

int g_pty_master = -1;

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
    size_t n = devsim_tty_bytes(nullptr, 0);
    std::vector<unsigned char> bytes(n);
    n = devsim_tty_bytes(bytes.data(), n);
    jbyteArray out = env->NewByteArray(static_cast<jsize>(n));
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
    if (g_pty_master >= 0)
        close(g_pty_master);
    g_pty_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (g_pty_master < 0 || grantpt(g_pty_master) != 0 || unlockpt(g_pty_master) != 0)
        return nullptr;
    char name[128];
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
    return static_cast<jint>(write(g_pty_master, bytes.data(), bytes.size()));
}

JNIEXPORT void JNICALL Java_sim_DevSim_ptyClose(JNIEnv *, jclass)
{
    if (g_pty_master >= 0)
        close(g_pty_master);
    g_pty_master = -1;
}

} // extern "C"
