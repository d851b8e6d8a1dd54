// Scoped holders for what the bridge borrows from the Java VM: the elements
// of a byte array (read only) and the modified UTF-8 chars of a string. Each
// gives back what it took on every path out of a bridge function. Unlike the
// platform's helpers of the same shape they raise no Java exception: a null
// array or string, or a VM that cannot hand out the contents, leaves get()
// null and the bridge function answers false or 0 as the natives always have.
#pragma once

#include <jni.h>

namespace nqs::jni {

class ScopedByteArrayRO {
public:
    ScopedByteArrayRO(JNIEnv *env, jbyteArray array)
        : env_(env), array_(array), elements_(array ? env->GetByteArrayElements(array, nullptr) : nullptr)
    {
    }
    ~ScopedByteArrayRO()
    {
        // only read: nothing to copy back
        if (elements_ != nullptr)
            env_->ReleaseByteArrayElements(array_, elements_, JNI_ABORT);
    }
    ScopedByteArrayRO(const ScopedByteArrayRO &) = delete;
    ScopedByteArrayRO &operator=(const ScopedByteArrayRO &) = delete;

    const unsigned char *get() const { return reinterpret_cast<const unsigned char *>(elements_); }
    jsize size() const { return env_->GetArrayLength(array_); }

private:
    JNIEnv *env_;
    jbyteArray array_;
    jbyte *elements_;
};

class ScopedUtfChars {
public:
    ScopedUtfChars(JNIEnv *env, jstring string)
        : env_(env), string_(string), chars_(string ? env->GetStringUTFChars(string, nullptr) : nullptr)
    {
    }
    ~ScopedUtfChars()
    {
        if (chars_ != nullptr)
            env_->ReleaseStringUTFChars(string_, chars_);
    }
    ScopedUtfChars(const ScopedUtfChars &) = delete;
    ScopedUtfChars &operator=(const ScopedUtfChars &) = delete;

    const char *c_str() const { return chars_; }

private:
    JNIEnv *env_;
    jstring string_;
    const char *chars_;
};

} // namespace nqs::jni
