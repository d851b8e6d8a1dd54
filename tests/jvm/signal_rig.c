/*
 * Test rig for the JVM tests: sends a signal to one thread of the process,
 * the way a profiler or a crash-dump tool interrupts every thread. The
 * handler does nothing and is installed without SA_RESTART, so a poll() the
 * thread is blocked in returns with EINTR.
 */
#define _GNU_SOURCE
#include <jni.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static void ignore_signal(int sig)
{
    (void)sig;
}

JNIEXPORT jint JNICALL Java_SignalRig_install(JNIEnv *env, jclass cls, jint sig)
{
    (void)env;
    (void)cls;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = ignore_signal;
    sigemptyset(&sa.sa_mask);
    return sigaction(sig, &sa, NULL);
}

JNIEXPORT jint JNICALL Java_SignalRig_send(JNIEnv *env, jclass cls, jint tid, jint sig)
{
    (void)env;
    (void)cls;
    return (jint)syscall(SYS_tgkill, getpid(), tid, sig);
}

