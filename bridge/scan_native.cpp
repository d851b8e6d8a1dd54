// JNI glue for android.decode.ScanNative: one bridge function per native
// method, named after the Java method it serves, each converting its
// arguments, calling one operation of the library's core and converting the
// result. register_android_decode_ScanNative() registers them from one table
// at load time.
#include <jni.h>

#include <cstdlib>

#include "base/core.h"
#include "base/log.h"
#include "base/messages.h"
#include "bridge/scoped_jni.h"

namespace {

using nqs::jni::ScopedByteArrayRO;
using nqs::jni::ScopedUtfChars;
namespace msg = nqs::msg;

// Must match the Java class's name with slashes. If FindClass cannot find it, registration returns
// -1 and JNI_OnLoad refuses the load.
constexpr char kClassName[] = "android/decode/ScanNative";

// A boolean native method is true exactly when its operation returned 0.
jboolean to_jboolean(int status) { return status == 0 ? JNI_TRUE : JNI_FALSE; }

// Operations that take a Java byte[]: its elements and whole length.
using ByteOp = int (*)(const unsigned char *, int);

// Borrows the array's elements read-only for the length of op and releases them without copying
// back, so op must not keep the pointer. A null array, or a VM that hands out no elements, gives
// false without calling op. A 5-byte array calls op(elements, 5) and yields true only if op
// returns 0.
jboolean with_bytes(JNIEnv *env, jbyteArray array, ByteOp op)
{
    ScopedByteArrayRO bytes(env, array);
    if (bytes.get() == nullptr)
        return JNI_FALSE;
    // The whole array is passed, never a prefix, and its length is asked of the VM at this point.
    return to_jboolean(op(bytes.get(), bytes.size()));
}

// ---- the bridge functions, one per native method of android.decode.ScanNative

jboolean android_decode_ScanNative_openScan(JNIEnv *, jclass) { return to_jboolean(nqs::power_on()); }
// Each no-argument method turns the operation's 0 into true and any other status into false, so
// Java never sees the status code itself.
jboolean android_decode_ScanNative_closeScan(JNIEnv *, jclass) { return to_jboolean(nqs::power_off()); }
jboolean android_decode_ScanNative_scanUp(JNIEnv *, jclass) { return to_jboolean(nqs::trigger_up()); }
jboolean android_decode_ScanNative_scanDown(JNIEnv *, jclass) { return to_jboolean(nqs::trigger_down()); }
// lockTriggle disables scanning and unlockTriggle enables it.
jboolean android_decode_ScanNative_lockTriggle(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::scan_disable()); }
jboolean android_decode_ScanNative_unlockTriggle(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::scan_enable()); }
jboolean android_decode_ScanNative_doAck(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::ack()); }
jboolean android_decode_ScanNative_doGetZdwVersion(JNIEnv *, jclass) { return to_jboolean(nqs::zdw_version()); }
jboolean android_decode_ScanNative_doAckzdw(JNIEnv *, jclass) { return to_jboolean(nqs::zdw_ack()); }
// cause reaches the core as the raw jint, with no range check at this layer.
jboolean android_decode_ScanNative_doNack(JNIEnv *, jclass, jint cause) { return to_jboolean(nqs::ssi::nak(cause)); }
jboolean android_decode_ScanNative_doDefaultSet(JNIEnv *, jclass) { return to_jboolean(nqs::ssi::default_set()); }
jboolean android_decode_ScanNative_doopticonset(JNIEnv *, jclass) { return to_jboolean(nqs::esc_defaults()); }
jboolean android_decode_ScanNative_dohonywareset(JNIEnv *, jclass) { return to_jboolean(nqs::menu_defaults()); }
jboolean android_decode_ScanNative_dominjiedefaultset(JNIEnv *, jclass) { return to_jboolean(nqs::minjie_defaults()); }
// setIndicatorRed and setIndicatorBlue: one indicator operation under two names
jboolean android_decode_ScanNative_setIndicator(JNIEnv *, jclass, jint on) { return to_jboolean(nqs::set_indicator(on)); }

jboolean android_decode_ScanNative_setProperties(JNIEnv *env, jclass, jbyteArray a)
{
    return with_bytes(env, a, nqs::ssi::send_params);
}

// getProperties sends the array's bytes just as setProperties does. Only the boolean comes back,
// and nothing is written into the array.
jboolean android_decode_ScanNative_getProperties(JNIEnv *env, jclass, jbyteArray a)
{
    return with_bytes(env, a, nqs::ssi::request_params);
}

jboolean android_decode_ScanNative_setTriggerMode(JNIEnv *, jclass, jint mode)
{
    return to_jboolean(nqs::ssi::set_trigger_mode(mode));
}

jboolean android_decode_ScanNative_setOptionParams(JNIEnv *env, jclass, jbyteArray a)
{
    return with_bytes(env, a, nqs::esc_options);
}

jboolean android_decode_ScanNative_setHWProperties(JNIEnv *env, jclass, jbyteArray a)
{
    return with_bytes(env, a, nqs::menu_setting);
}

jboolean android_decode_ScanNative_setDM30Properties(JNIEnv *env, jclass, jbyteArray a)
{
    return with_bytes(env, a, nqs::dm30_setting);
}

jboolean android_decode_ScanNative_resetDM30Scanner(JNIEnv *, jclass) { return to_jboolean(nqs::dm30_defaults()); }

// action and type are passed through unchecked; the core picks what to do from the engine type.
jboolean android_decode_ScanNative_triggerCmd(JNIEnv *, jclass, jint action, jint type)
{
    return to_jboolean(nqs::trigger_command(action, type));
}

// Reads of up to this many bytes use the stack, not the heap.
constexpr jint kStackReadSize = 4096;

// Reads from the channel behind handle into the array from index 0 and returns the core's count. A
// null array or a negative size returns -1 before anything is read.
jint android_decode_ScanNative_serialRead(JNIEnv *env, jclass, jint handle, jbyteArray array, jint size)
{
    if (array == nullptr || size < 0)
        return -1;
    // never read more than the array can take back
    jsize capacity = env->GetArrayLength(array);
    // For example, a size of 10 with an 8-element array reads at most 8 bytes.
    if (size > capacity)
        size = capacity;

    // The stack buffer covers reads of up to 4096 bytes without an allocation. A larger size takes
    // a heap buffer that is freed before the function returns.
    unsigned char stack_buffer[kStackReadSize];
    unsigned char *buffer = stack_buffer;
    if (size > kStackReadSize) {
        buffer = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(size)));
        // A failed allocation returns -1 before any read, the same value as bad arguments.
        if (buffer == nullptr)
            return -1;
    }
    // A size of 0 is not rejected and reaches the core as a zero-length read.
    int n = nqs::read_by_handle(handle, buffer, size);
    // Only a positive count is copied back. A zero or negative result leaves the array untouched
    // and is returned as it is.
    if (n > 0)
        env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte *>(buffer));
    // Only a heap buffer is freed; the stack buffer needs nothing.
    if (buffer != stack_buffer)
        std::free(buffer);
    return n;
}

// Returns the core's integer handle for the opened channel rather than a pointer, so Java can pass
// it back to serialRead and closeSerialFd. The third argument is ignored.
jint android_decode_ScanNative_openSerialFd(JNIEnv *env, jclass, jstring path, jint baud, jint /*unused*/)
{
    // The chars are released when the function returns, so the core must be done with the path
    // pointer by then.
    ScopedUtfChars chars(env, path);
    // A null path, or one the VM cannot convert, returns 0 without opening anything.
    if (chars.c_str() == nullptr)
        return 0;
    return nqs::channel_handle(nqs::open_data_port(chars.c_str(), baud));
}

jint android_decode_ScanNative_closeSerialFd(JNIEnv *, jclass, jint handle) { return nqs::close_by_handle(handle); }

// JNINativeMethod's fields are not const in every JDK's header.
#define NATIVE(name, signature, fn) {const_cast<char *>(name), const_cast<char *>(signature), reinterpret_cast<void *>(fn)}

// Each name and signature must match the native declaration in ScanNative exactly, or
// RegisterNatives rejects the table.
const JNINativeMethod kMethods[] = {
    NATIVE("openScan", "()Z", android_decode_ScanNative_openScan),
    NATIVE("closeScan", "()Z", android_decode_ScanNative_closeScan),
    NATIVE("scanUp", "()Z", android_decode_ScanNative_scanUp),
    NATIVE("scanDown", "()Z", android_decode_ScanNative_scanDown),
    NATIVE("lockTriggle", "()Z", android_decode_ScanNative_lockTriggle),
    NATIVE("unlockTriggle", "()Z", android_decode_ScanNative_unlockTriggle),
    NATIVE("doAck", "()Z", android_decode_ScanNative_doAck),
    NATIVE("doGetZdwVersion", "()Z", android_decode_ScanNative_doGetZdwVersion),
    NATIVE("doAckzdw", "()Z", android_decode_ScanNative_doAckzdw),
    NATIVE("doNack", "(I)Z", android_decode_ScanNative_doNack),
    NATIVE("doDefaultSet", "()Z", android_decode_ScanNative_doDefaultSet),
    NATIVE("doopticonset", "()Z", android_decode_ScanNative_doopticonset),
    NATIVE("dohonywareset", "()Z", android_decode_ScanNative_dohonywareset),
    NATIVE("dominjiedefaultset", "()Z", android_decode_ScanNative_dominjiedefaultset),
    NATIVE("setIndicatorRed", "(I)Z", android_decode_ScanNative_setIndicator),
    NATIVE("setIndicatorBlue", "(I)Z", android_decode_ScanNative_setIndicator),
    NATIVE("setProperties", "([B)Z", android_decode_ScanNative_setProperties),
    NATIVE("getProperties", "([B)Z", android_decode_ScanNative_getProperties),
    NATIVE("setTriggerMode", "(I)Z", android_decode_ScanNative_setTriggerMode),
    NATIVE("setOptionParams", "([B)Z", android_decode_ScanNative_setOptionParams),
    NATIVE("serialRead", "(I[BI)I", android_decode_ScanNative_serialRead),
    NATIVE("openSerialFd", "(Ljava/lang/String;II)I", android_decode_ScanNative_openSerialFd),
    NATIVE("closeSerialFd", "(I)I", android_decode_ScanNative_closeSerialFd),
    NATIVE("setHWProperties", "([B)Z", android_decode_ScanNative_setHWProperties),
    NATIVE("setDM30Properties", "([B)Z", android_decode_ScanNative_setDM30Properties),
    NATIVE("resetDM30Scanner", "()Z", android_decode_ScanNative_resetDM30Scanner),
    NATIVE("triggerCmd", "(II)Z", android_decode_ScanNative_triggerCmd),
};
// Stops the build when an entry is added or removed without updating this count.
static_assert(sizeof kMethods / sizeof kMethods[0] == 27);

#undef NATIVE

// Registers the whole table on the class in one call. Returns 0, or -1 after
// logging which step failed.
int register_android_decode_ScanNative(JNIEnv *env)
{
    // A null result means the lookup failed. The error is logged with the class name and -1 goes
    // back to JNI_OnLoad.
    jclass clazz = env->FindClass(kClassName);
    if (clazz == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, msg::kLoadClassMissing, kClassName);
        return -1;
    }
    __android_log_print(ANDROID_LOG_INFO, nqs::kLoadLogTag, msg::kLoadClassFound);
    // The count is computed from the table itself, so it always matches the entries passed.
    if (env->RegisterNatives(clazz, kMethods, sizeof kMethods / sizeof kMethods[0]) < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, msg::kLoadRegisterFailed, kClassName);
        return -1;
    }
    return 0;
}

} // namespace

// Runs when the VM loads the library. It gets an environment, registers the natives and returns
// the JNI version it needs; returning -1 from any step makes the load fail.
extern "C" NQS_EXPORT jint JNI_OnLoad(JavaVM *vm, void * /*reserved*/)
{
    __android_log_print(ANDROID_LOG_INFO, nqs::kLoadLogTag, msg::kLoadEntered);
    JNIEnv *env = nullptr;
    // GetEnv fails when the calling thread has no usable environment for JNI 1.4, and loading then
    // stops with a logged error.
    if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_4) != JNI_OK) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, msg::kLoadGetEnvFailed);
        return -1;
    }
    if (register_android_decode_ScanNative(env) < 0) {
        __android_log_print(ANDROID_LOG_ERROR, nqs::kLoadLogTag, msg::kLoadFailed);
        return -1;
    }
    // Returning JNI_VERSION_1_4 tells the VM which JNI version this library uses.
    return JNI_VERSION_1_4;
}
