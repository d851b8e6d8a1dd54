// JNI glue for android.decode.ScanNative: one bridge function per native
// method, each converting its arguments, calling one operation of the
// library's core and converting the result. Registered once, from one table,
// at load time.
#include <jni.h>

#include <cstdlib>

#include "base/core.h"
#include "base/log.h"

namespace {

constexpr char kClassName[] = "android/decode/ScanNative";

// A boolean native method is true exactly when its operation returned 0.
jboolean to_jboolean(int status) { return status == 0 ? JNI_TRUE : JNI_FALSE; }

// Operations that take a Java byte[]: its elements and whole length.
using ByteOp = int (*)(const unsigned char *, int);

jboolean with_bytes(JNIEnv *env, jbyteArray array, ByteOp op)
{
    if (array == nullptr)
        return JNI_FALSE;
    jbyte *elements = env->GetByteArrayElements(array, nullptr);
    if (elements == nullptr)
        return JNI_FALSE;
    jsize length = env->GetArrayLength(array);
    int status = op(reinterpret_cast<const unsigned char *>(elements), length);
    // the operations only read the bytes: nothing to copy back
    env->ReleaseByteArrayElements(array, elements, JNI_ABORT);
    return to_jboolean(status);
}

jboolean openScan(JNIEnv *, jclass) { return to_jboolean(nqs::power_on()); }
jboolean closeScan(JNIEnv *, jclass) { return to_jboolean(nqs::power_off()); }
jboolean scanUp(JNIEnv *, jclass) { return to_jboolean(nqs::trigger_up()); }
jboolean scanDown(JNIEnv *, jclass) { return to_jboolean(nqs::trigger_down()); }
jboolean lockTriggle(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::scan_disable()); }
jboolean unlockTriggle(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::scan_enable()); }
jboolean doAck(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::ack()); }
jboolean doGetZdwVersion(JNIEnv *, jclass) { return to_jboolean(nqs::zdw_version()); }
jboolean doAckzdw(JNIEnv *, jclass) { return to_jboolean(nqs::zdw_ack()); }
jboolean doNack(JNIEnv *, jclass, jint cause) { return to_jboolean(nqs::ssi::nak(cause)); }
jboolean doDefaultSet(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::default_set()); }
jboolean doOpticonSet(JNIEnv *, jclass) { return to_jboolean(nqs::esc_defaults()); }
jboolean doHonywareSet(JNIEnv *, jclass) { return to_jboolean(nqs::menu_defaults()); }
jboolean doMinjieDefaultSet(JNIEnv *, jclass) { return to_jboolean(nqs::minjie_defaults()); }
// red and blue: one indicator operation under two names
jboolean setIndicator(JNIEnv *, jclass, jint on) { return to_jboolean(nqs::set_indicator(on)); }
jboolean setPropertiesJ(JNIEnv *env, jclass, jbyteArray a) { return with_bytes(env, a, nqs::ssi::send_params); }
jboolean getPropertiesJ(JNIEnv *env, jclass, jbyteArray a) { return with_bytes(env, a, nqs::ssi::request_params); }
jboolean setTriggerModeJ(JNIEnv *, jclass, jint mode) { return to_jboolean(nqs::ssi::set_trigger_mode(mode)); }
jboolean setOptionParamsJ(JNIEnv *env, jclass, jbyteArray a) { return with_bytes(env, a, nqs::esc_options); }
jboolean setHWPropertiesJ(JNIEnv *env, jclass, jbyteArray a) { return with_bytes(env, a, nqs::menu_setting); }
jboolean setDM30PropertiesJ(JNIEnv *env, jclass, jbyteArray a) { return with_bytes(env, a, nqs::dm30_setting); }
jboolean resetDM30ScannerJ(JNIEnv *, jclass) { return to_jboolean(nqs::dm30_defaults()); }
jboolean triggerCmdJ(JNIEnv *, jclass, jint action, jint type) { return to_jboolean(nqs::trigger_command(action, type)); }

// Reads of up to this many bytes use the stack, not the heap.
constexpr jint kStackReadSize = 4096;

jint serialRead(JNIEnv *env, jclass, jint handle, jbyteArray array, jint size)
{
    if (array == nullptr || size < 0)
        return -1;
    // never read more than the array can take back
    jsize capacity = env->GetArrayLength(array);
    if (size > capacity)
        size = capacity;

    unsigned char stack_buffer[kStackReadSize];
    unsigned char *buffer = stack_buffer;
    if (size > kStackReadSize) {
        buffer = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(size)));
        if (buffer == nullptr)
            return -1;
    }
    int n = nqs::read_by_handle(handle, buffer, size);
    if (n > 0)
        env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte *>(buffer));
    if (buffer != stack_buffer)
        std::free(buffer);
    return n;
}

jint openSerialFd(JNIEnv *env, jclass, jstring path, jint baud, jint /*unused*/)
{
    if (path == nullptr)
        return 0;
    const char *chars = env->GetStringUTFChars(path, nullptr);
    if (chars == nullptr)
        return 0;
    scan_channel *channel = nqs::open_data_port(chars, baud);
    env->ReleaseStringUTFChars(path, chars);
    return nqs::channel_handle(channel);
}

jint closeSerialFd(JNIEnv *, jclass, jint handle)
{
    return nqs::close_by_handle(handle);
}

// JNINativeMethod's fields are not const in every JDK's header.
#define NATIVE(name, signature, fn) {const_cast<char *>(name), const_cast<char *>(signature), reinterpret_cast<void *>(fn)}

const JNINativeMethod kMethods[] = {
    NATIVE("openScan", "()Z", openScan),
    NATIVE("closeScan", "()Z", closeScan),
    NATIVE("scanUp", "()Z", scanUp),
    NATIVE("scanDown", "()Z", scanDown),
    NATIVE("lockTriggle", "()Z", lockTriggle),
    NATIVE("unlockTriggle", "()Z", unlockTriggle),
    NATIVE("doAck", "()Z", doAck),
    NATIVE("doGetZdwVersion", "()Z", doGetZdwVersion),
    NATIVE("doAckzdw", "()Z", doAckzdw),
    NATIVE("doNack", "(I)Z", doNack),
    NATIVE("doDefaultSet", "()Z", doDefaultSet),
    NATIVE("doopticonset", "()Z", doOpticonSet),
    NATIVE("dohonywareset", "()Z", doHonywareSet),
    NATIVE("dominjiedefaultset", "()Z", doMinjieDefaultSet),
    NATIVE("setIndicatorRed", "(I)Z", setIndicator),
    NATIVE("setIndicatorBlue", "(I)Z", setIndicator),
    NATIVE("setProperties", "([B)Z", setPropertiesJ),
    NATIVE("getProperties", "([B)Z", getPropertiesJ),
    NATIVE("setTriggerMode", "(I)Z", setTriggerModeJ),
    NATIVE("setOptionParams", "([B)Z", setOptionParamsJ),
    NATIVE("serialRead", "(I[BI)I", serialRead),
    NATIVE("openSerialFd", "(Ljava/lang/String;II)I", openSerialFd),
    NATIVE("closeSerialFd", "(I)I", closeSerialFd),
    NATIVE("setHWProperties", "([B)Z", setHWPropertiesJ),
    NATIVE("setDM30Properties", "([B)Z", setDM30PropertiesJ),
    NATIVE("resetDM30Scanner", "()Z", resetDM30ScannerJ),
    NATIVE("triggerCmd", "(II)Z", triggerCmdJ),
};
static_assert(sizeof kMethods / sizeof kMethods[0] == 27);

#undef NATIVE

} // namespace

extern "C" NQS_EXPORT jint JNI_OnLoad(JavaVM *vm, void * /*reserved*/)
{
    __android_log_print(ANDROID_LOG_INFO, nqs::kLoadLogTag, "JNI_OnLoad");
    JNIEnv *env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_4) != JNI_OK) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, "ERROR: GetEnv failed");
        return -1;
    }
    jclass clazz = env->FindClass(kClassName);
    if (clazz == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag,
                            "Native registration unable to find class '%s'", kClassName);
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, "ERROR: registerNatives failed");
        return -1;
    }
    __android_log_print(ANDROID_LOG_INFO, nqs::kLoadLogTag, "find class sucess");
    if (env->RegisterNatives(clazz, kMethods, sizeof kMethods / sizeof kMethods[0]) < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, "RegisterNatives failed for '%s'",
                            kClassName);
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, "ERROR: registerNatives failed");
        return -1;
    }
    return JNI_VERSION_1_4;
}
