/*
 * Host stand-in for the Android log library's print call, for desk builds.
 * On a device the NDK's own header and the system liblog are used instead.
 */
#ifndef NQS_HOST_ANDROID_LOG_H
#define NQS_HOST_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT = 1,
    ANDROID_LOG_VERBOSE = 2,
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6,
    ANDROID_LOG_FATAL = 7,
    ANDROID_LOG_SILENT = 8,
} android_LogPriority;

/* Formats fmt like printf and writes "P/tag: text" to standard error, P being
 * the priority letter (V D I W E F). ANDROID_LOG_TAGS filters the entries as
 * logcat's filter expressions do ("*:s" silences all, "tesma_scan:e *:s" keeps the
 * library's errors only). Returns the count of bytes written, 0 for an entry
 * filtered out, or a negative value on failure. */
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
