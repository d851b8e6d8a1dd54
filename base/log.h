// Log helpers: every line of the library goes to the Android log under the
// tag "tesma_scan" (the load hook alone uses "Scan").
#pragma once

#include <android/log.h>

namespace nqs {
inline constexpr char kLogTag[] = "tesma_scan";
inline constexpr char kLoadLogTag[] = "Scan";
} // namespace nqs

#define NQS_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, ::nqs::kLogTag, __VA_ARGS__)
#define NQS_LOGI(...) __android_log_print(ANDROID_LOG_INFO, ::nqs::kLogTag, __VA_ARGS__)
#define NQS_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, ::nqs::kLogTag, __VA_ARGS__)
