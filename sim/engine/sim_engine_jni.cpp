// Class sim.SimEngine: the preloaded engine's controls for a JVM. The class
// makes these natives visible with System.load() on this library, which
// LD_PRELOAD has already put in the process.
#include <jni.h>

#include <string>

#include "preload.h"

namespace {

std::string chars(JNIEnv *env, jstring s)
{
    // A null string reads as empty, and so does a failed conversion; otherwise the JVM's UTF-8
    // characters are copied and released at once.
    if (s == nullptr)
        return "";
    const char *c = env->GetStringUTFChars(s, nullptr);
    std::string out = c ? c : "";
    if (c)
        env->ReleaseStringUTFChars(s, c);
    return out;
}

void illegal(JNIEnv *env, const std::string &message)
{
    // Leaves the exception pending; the caller returns, and the JVM throws it once the native
    // method is back in Java.
    jclass c = env->FindClass("java/lang/IllegalArgumentException");
    if (c != nullptr)
        env->ThrowNew(c, message.c_str());
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_sim_SimEngine_set(JNIEnv *env, jclass, jstring name, jstring value)
{
    // Checked here because chars() would turn a null into an empty string that set_setting would
    // then see.
    if (name == nullptr || value == nullptr) {
        illegal(env, "setting name and value must not be null");
        return;
    }
    std::string err;
    // A refused setting becomes an IllegalArgumentException carrying set_setting's message.
    if (!scansim::set_setting(chars(env, name), chars(env, value), err))
        illegal(env, err);
}

JNIEXPORT void JNICALL Java_sim_SimEngine_reset(JNIEnv *, jclass) { scansim::reset_settings(); }

JNIEXPORT jlong JNICALL Java_sim_SimEngine_count(JNIEnv *env, jclass, jstring what)
{
    struct Row {
        const char *name;
        long scansim::Counters::*field;
    };
    static const Row rows[] = {
        {"host_ack", &scansim::Counters::host_ack},         {"host_nak", &scansim::Counters::host_nak},
        {"bad_frames", &scansim::Counters::bad_frames},     {"packets_sent", &scansim::Counters::packets_sent},
        {"resends", &scansim::Counters::resends},           {"gave_up", &scansim::Counters::gave_up},
        {"commands", &scansim::Counters::commands},         {"overlapped", &scansim::Counters::overlapped},
        {"codes", &scansim::Counters::codes},
    };
    std::string name = chars(env, what);
    // The counters are read once into c, then the row whose name matches what picks the field.
    scansim::Counters c = scansim::running_engine().counters();
    for (const Row &r : rows)
        if (name == r.name)
            return c.*r.field;
    // An unknown or null name throws, and Java never sees the 0 returned beside the pending
    // exception.
    illegal(env, "no counter \"" + name +
                     "\" (host_ack, host_nak, bad_frames, packets_sent, resends, gave_up, commands, overlapped, codes)");
    return 0;
}

JNIEXPORT void JNICALL Java_sim_SimEngine_hangUp(JNIEnv *, jclass)
{
    scansim::running_engine().hang_up("sim.SimEngine.hangUp()");
}

JNIEXPORT void JNICALL Java_sim_SimEngine_raiseUrgent(JNIEnv *, jclass)
{
    scansim::running_engine().raise_urgent("sim.SimEngine.raiseUrgent()");
}

JNIEXPORT jstring JNICALL Java_sim_SimEngine_transcript(JNIEnv *env, jclass)
{
    // NewStringUTF copies the text, so the temporary std::string may go at once.
    return env->NewStringUTF(scansim::transcript().c_str());
}

JNIEXPORT jstring JNICALL Java_sim_SimEngine_dataPort(JNIEnv *env, jclass)
{
    return env->NewStringUTF(scansim::data_port().c_str());
}

} // extern "C"
