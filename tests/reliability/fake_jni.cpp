/*
 * Implements the fake VM: each Vm fills its JNI and invoke tables with a trap that aborts, then
 * installs only the functions the load hook and the data port bridge use. The JNIEnv and JavaVM
 * pointers it hands out lead back to their Vm through a box, so every function sees that Vm's
 * scripted faults and records what was asked of it. Byte arrays and strings are heap objects
 * tagged with a magic number. Element access hands out malloc'd copies and counts them until they
 * are released, and misuse is recorded rather than thrown.
 */
#include "fake_jni.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The library's load hook, run here against a fake VM by ChannelBridge and the tests.
extern "C" jint JNI_OnLoad(JavaVM *vm, void *reserved);

namespace fakejni {

namespace {

// The tags let array() and get_string_utf_chars notice a String passed where a byte[] is expected,
// or the reverse, and record it as misuse instead of reading the wrong type.
constexpr unsigned kArrayMagic = 0xA77A1;
constexpr unsigned kStringMagic = 0x57121;

struct ArrayObj {
    unsigned magic = kArrayMagic;
    std::vector<jbyte> data;
};

struct StringObj {
    unsigned magic = kStringMagic;
    std::string utf;
};

// JNIEnv and JavaVM are one pointer each; the box puts the owning Vm beside it.
struct EnvBox {
    // Must stay the first member: the JNIEnv* handed out is then the box's address, which
    // Access::of casts back.
    JNIEnv env;
    Vm *owner;
};
struct VmBox {
    JavaVM vm;
    Vm *owner;
};

// One lock for all Vms, guarding misuse, outstanding_ and the object lists, since any thread may
// call the bridge or make objects.
std::mutex g_mu;

// Every slot that Vm() does not fill points here, so any other JNI call stops the process.
[[noreturn]] void trap()
{
    static const char msg[] = "fake_jni: the library called a JNI function the fake VM does not offer\n";
    (void)!fwrite(msg, 1, sizeof msg - 1, stderr);
    abort();
}

// Defined after Access, which is Vm's friend and can reach its fields.
void misuse(JNIEnv *env, const std::string &what);

// On a null or untagged handle this records misuse and returns nullptr; callers then answer 0 or
// do nothing.
ArrayObj *array(JNIEnv *env, jarray a)
{
    auto *obj = reinterpret_cast<ArrayObj *>(a);
    if (obj == nullptr || obj->magic != kArrayMagic) {
        misuse(env, "not a byte[]");
        return nullptr;
    }
    return obj;
}

} // namespace

struct Access {
    static Vm &of(JNIEnv *env) { return *reinterpret_cast<EnvBox *>(env)->owner; }
    static Vm &of(JavaVM *vm) { return *reinterpret_cast<VmBox *>(vm)->owner; }
    // Only the first misuse is kept, so the report names the earliest one.
    static void misuse(JNIEnv *env, const std::string &what)
    {
        std::lock_guard lock(g_mu);
        Vm &v = of(env);
        if (v.misuse.empty())
            v.misuse = what;
    }
    static void count(JNIEnv *env, int delta)
    {
        std::lock_guard lock(g_mu);
        of(env).outstanding_ += delta;
    }
};

namespace {

void misuse(JNIEnv *env, const std::string &what) { Access::misuse(env, what); }

jint JNICALL get_env(JavaVM *vm, void **penv, jint version)
{
    Vm &v = Access::of(vm);
    // A scripted failure, or a version older than 1.1, leaves *penv null and reports
    // JNI_EDETACHED.
    if (v.script.get_env_fails || version < JNI_VERSION_1_1) {
        *penv = nullptr;
        return JNI_EDETACHED;
    }
    *penv = v.env();
    return JNI_OK;
}

jclass JNICALL find_class(JNIEnv *env, const char *name)
{
    Vm &v = Access::of(env);
    // The name is recorded even when the lookup is scripted to fail; the returned handle is the
    // address of a static and is never read.
    v.found_class = name ? name : "";
    if (v.script.find_class_fails)
        return nullptr;
    static int the_class;
    return reinterpret_cast<jclass>(&the_class);
}

jint JNICALL register_natives(JNIEnv *env, jclass, const JNINativeMethod *methods, jint n)
{
    Vm &v = Access::of(env);
    // Counts every attempt, failed ones included. A second successful call would append the rows
    // again, and native() returns the first match.
    ++v.register_calls;
    if (v.script.register_fails)
        return JNI_ERR;
    for (jint i = 0; i < n; ++i)
        v.natives.push_back({methods[i].name, methods[i].signature, methods[i].fnPtr});
    return JNI_OK;
}

jboolean JNICALL exception_check(JNIEnv *) { return JNI_FALSE; }
jthrowable JNICALL exception_occurred(JNIEnv *) { return nullptr; }
void JNICALL exception_clear(JNIEnv *) {}

jsize JNICALL get_array_length(JNIEnv *env, jarray a)
{
    ArrayObj *obj = array(env, a);
    return obj ? static_cast<jsize>(obj->data.size()) : 0;
}

jbyte *JNICALL get_byte_array_elements(JNIEnv *env, jbyteArray a, jboolean *is_copy)
{
    ArrayObj *obj = array(env, a);
    if (obj == nullptr)
        return nullptr;
    // an exact-size copy: reading past the end shows under AddressSanitizer
    auto *copy = static_cast<jbyte *>(malloc(obj->data.empty() ? 1 : obj->data.size()));
    if (!obj->data.empty())
        memcpy(copy, obj->data.data(), obj->data.size());
    if (is_copy)
        *is_copy = JNI_TRUE;
    Access::count(env, 1);
    return copy;
}

void JNICALL release_byte_array_elements(JNIEnv *env, jbyteArray a, jbyte *elems, jint mode)
{
    ArrayObj *obj = array(env, a);
    if (obj == nullptr || elems == nullptr) {
        misuse(env, "ReleaseByteArrayElements without elements");
        return;
    }
    // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps, JNI_ABORT frees without
    // copying; only the freeing modes lower the count.
    if (mode != JNI_ABORT && !obj->data.empty())
        memcpy(obj->data.data(), elems, obj->data.size());
    if (mode != JNI_COMMIT) {
        free(elems);
        Access::count(env, -1);
    }
}

void JNICALL set_byte_array_region(JNIEnv *env, jbyteArray a, jsize start, jsize len, const jbyte *buf)
{
    ArrayObj *obj = array(env, a);
    if (obj == nullptr)
        return;
    // Sums in size_t so start+len cannot overflow. For example, start 2 and len 3 on a 4-byte
    // array gives 5 > 4, which is misuse, and the array is left unchanged.
    if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > obj->data.size()) {
        misuse(env, "SetByteArrayRegion out of bounds");
        return;
    }
    if (len > 0)
        memcpy(obj->data.data() + start, buf, static_cast<size_t>(len));
}

const char *JNICALL get_string_utf_chars(JNIEnv *env, jstring s, jboolean *is_copy)
{
    auto *obj = reinterpret_cast<StringObj *>(s);
    if (obj == nullptr || obj->magic != kStringMagic) {
        misuse(env, "not a String");
        return nullptr;
    }
    if (is_copy)
        *is_copy = JNI_TRUE;
    Access::count(env, 1);
    return strdup(obj->utf.c_str());
}

void JNICALL release_string_utf_chars(JNIEnv *env, jstring, const char *chars)
{
    if (chars == nullptr) {
        misuse(env, "ReleaseStringUTFChars without chars");
        return;
    }
    // The jstring is not checked; any non-null pointer is freed as the strdup copy.
    free(const_cast<char *>(chars));
    Access::count(env, -1);
}

template <typename Table>
void fill_with_trap(Table &t)
{
    void (*f)() = trap;
    // Treats the table as an array of pointers, one trap per slot.
    auto **slots = reinterpret_cast<void **>(&t);
    for (size_t i = 0; i < sizeof t / sizeof(void *); ++i)
        slots[i] = reinterpret_cast<void *>(f);
}

} // namespace

Vm::Vm()
{
    fill_with_trap(functions_);
    // The reserved slots are not functions and are nulled rather than trapped.
    functions_.reserved0 = functions_.reserved1 = functions_.reserved2 = functions_.reserved3 = nullptr;
    functions_.FindClass = find_class;
    functions_.RegisterNatives = register_natives;
    functions_.ExceptionCheck = exception_check;
    functions_.ExceptionOccurred = exception_occurred;
    functions_.ExceptionClear = exception_clear;
    functions_.GetArrayLength = get_array_length;
    functions_.GetByteArrayElements = get_byte_array_elements;
    functions_.ReleaseByteArrayElements = release_byte_array_elements;
    functions_.SetByteArrayRegion = set_byte_array_region;
    functions_.GetStringUTFChars = get_string_utf_chars;
    functions_.ReleaseStringUTFChars = release_string_utf_chars;

    fill_with_trap(invoke_);
    invoke_.reserved0 = invoke_.reserved1 = invoke_.reserved2 = nullptr;
    invoke_.GetEnv = get_env;

    auto *env_box = new EnvBox{JNIEnv{}, this};
    env_box->env.functions = &functions_;
    auto *vm_box = new VmBox{JavaVM{}, this};
    vm_box->vm.functions = &invoke_;
    env_ptr_ = &env_box->env;
    vm_ptr_ = &vm_box->vm;
}

Vm::~Vm()
{
    // The boxes are deleted through the same casts Access::of uses.
    delete reinterpret_cast<EnvBox *>(env_ptr_);
    delete reinterpret_cast<VmBox *>(vm_ptr_);
    for (void *o : arrays_)
        delete static_cast<ArrayObj *>(o);
    for (void *o : strings_)
        delete static_cast<StringObj *>(o);
}

int Vm::outstanding() const
{
    std::lock_guard lock(g_mu);
    return outstanding_;
}

void *Vm::native(const std::string &name) const
{
    for (const Native &n : natives)
        if (n.name == name)
            return n.fn;
    return nullptr;
}

jbyteArray Vm::new_byte_array(const std::vector<jbyte> &bytes)
{
    // Owned by the Vm until it is destroyed; bytes_of does not check the tag.
    auto *obj = new ArrayObj{kArrayMagic, bytes};
    std::lock_guard lock(g_mu);
    arrays_.push_back(obj);
    return reinterpret_cast<jbyteArray>(obj);
}

std::vector<jbyte> &Vm::bytes_of(jbyteArray array) { return reinterpret_cast<ArrayObj *>(array)->data; }

jstring Vm::new_string(const std::string &utf)
{
    auto *obj = new StringObj{kStringMagic, utf};
    std::lock_guard lock(g_mu);
    strings_.push_back(obj);
    return reinterpret_cast<jstring>(obj);
}

ChannelBridge::ChannelBridge()
{
    // Anything other than JNI_VERSION_1_4 leaves all three rows null, so ok() reports false.
    if (JNI_OnLoad(vm.vm(), nullptr) != JNI_VERSION_1_4)
        return;
    open = reinterpret_cast<decltype(open)>(vm.native("openSerialFd"));
    read = reinterpret_cast<decltype(read)>(vm.native("serialRead"));
    close = reinterpret_cast<decltype(close)>(vm.native("closeSerialFd"));
}

} // namespace fakejni
