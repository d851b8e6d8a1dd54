// A minimal Java VM for driving the library's JNI side without a JVM: enough
// of JavaVM and JNIEnv for JNI_OnLoad and the bridge functions it registers.
// Any JNI function the library calls that is not implemented here aborts the
// process with its slot number, so an unexpected call cannot go unnoticed.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

namespace fakejni {

// Faults for JNI_OnLoad.
struct Script {
    bool get_env_fails = false;
    bool find_class_fails = false;
    bool register_fails = false;
};

// One registered native method.
struct Native {
    std::string name;
    std::string signature;
    void *fn = nullptr;
};

class Vm {
public:
    Vm();
    ~Vm();
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;

    JavaVM *vm() { return vm_ptr_; }
    JNIEnv *env() { return env_ptr_; }

    Script script;

    // What JNI_OnLoad asked for.
    std::string found_class;
    std::vector<Native> natives;
    int register_calls = 0;

    // Set when the library used an array outside its bounds or released
    // elements it did not get; a JVM would have thrown or crashed.
    std::string misuse;

    // The registered function of a native method, or nullptr.
    void *native(const std::string &name) const;

    // Java objects the bridge can be handed. They live as long as the Vm;
    // any thread may make them.
    jbyteArray new_byte_array(const std::vector<jbyte> &bytes);
    std::vector<jbyte> &bytes_of(jbyteArray array);
    jstring new_string(const std::string &utf);

    // Elements handed out by GetByteArrayElements / GetStringUTFChars and not
    // released yet.
    int outstanding() const;

private:
    JNINativeInterface_ functions_{};
    JNIInvokeInterface_ invoke_{};
    JNIEnv *env_ptr_ = nullptr;
    JavaVM *vm_ptr_ = nullptr;
    std::vector<void *> arrays_;
    std::vector<void *> strings_;
    int outstanding_ = 0;

    friend struct Access;
};

// A stand-in VM with the library loaded into it, and the three data port
// rows of the table it registered.
struct ChannelBridge {
    Vm vm;
    jint (*open)(JNIEnv *, jclass, jstring, jint, jint) = nullptr;
    jint (*read)(JNIEnv *, jclass, jint, jbyteArray, jint) = nullptr;
    jint (*close)(JNIEnv *, jclass, jint) = nullptr;

    // Runs JNI_OnLoad; the rows stay null when it failed.
    ChannelBridge();
    bool ok() const { return open && read && close; }
};

} // namespace fakejni
