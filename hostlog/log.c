/* Host liblog: logcat-style lines on standard error. */
#include <android/log.h>

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char kLetters[] = "??VDIWEFS";

static char priority_letter(int prio)
{
    return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

/* ANDROID_LOG_TAGS, as logcat's filter expressions: space-separated "tag:P" pairs,
 * P one of v d i w e f s (s: silent), "*" for every tag not named. Entries
 * below a tag's priority are dropped before they are formatted. Read once, at
 * the first entry; unset, everything is shown. */
enum { kMaxFilters = 16, kMaxTag = 32 };

static struct {
    char tag[kMaxTag];
    int min_prio;
} filters[kMaxFilters];
static int filter_count;
static int default_min = ANDROID_LOG_UNKNOWN;
static pthread_once_t filters_once = PTHREAD_ONCE_INIT;

static int priority_of(char letter)
{
    for (int p = ANDROID_LOG_VERBOSE; p <= ANDROID_LOG_SILENT; ++p)
        if (kLetters[p] == letter || kLetters[p] + ('a' - 'A') == letter)
            return p;
    return -1;
}

static void read_filters(void)
{
    const char *env = getenv("ANDROID_LOG_TAGS");
    while (env != NULL && *env != '\0') {
        while (*env == ' ')
            ++env;
        size_t len = strcspn(env, " ");
        const char *colon = memchr(env, ':', len);
        if (colon != NULL && env + len == colon + 2) {
            size_t tag_len = (size_t)(colon - env);
            int prio = priority_of(colon[1]);
            if (prio < 0) {
                /* not a priority: the entry is skipped */
            } else if (tag_len == 1 && env[0] == '*') {
                default_min = prio;
            } else if (tag_len > 0 && tag_len < kMaxTag && filter_count < kMaxFilters) {
                memcpy(filters[filter_count].tag, env, tag_len);
                filters[filter_count].tag[tag_len] = '\0';
                filters[filter_count].min_prio = prio;
                ++filter_count;
            }
        }
        env += len;
    }
}

static int shown(int prio, const char *tag)
{
    pthread_once(&filters_once, read_filters);
    for (int i = 0; i < filter_count; ++i)
        if (tag != NULL && strcmp(filters[i].tag, tag) == 0)
            return prio >= filters[i].min_prio && filters[i].min_prio != ANDROID_LOG_SILENT;
    return prio >= default_min && default_min != ANDROID_LOG_SILENT;
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    if (!shown(prio, tag))
        return 0;
    char line[1024];
    int head = snprintf(line, sizeof line, "%c/%s: ", priority_letter(prio), tag ? tag : "");
    if (head < 0 || (size_t)head >= sizeof line)
        return -1;

    if (fmt != NULL) {
        va_list ap;
        va_start(ap, fmt);
        int body = vsnprintf(line + head, sizeof line - (size_t)head, fmt, ap);
        va_end(ap);
        if (body < 0)
            return -1;
    }

    size_t len = strlen(line);
    /* logcat shows one entry per line: a message's own trailing newline is not doubled */
    if (len == 0 || line[len - 1] != '\n') {
        if (len + 1 >= sizeof line)
            len = sizeof line - 2;
        line[len++] = '\n';
        line[len] = '\0';
    }
    /* one write per entry keeps lines from different threads whole */
    ssize_t n = write(STDERR_FILENO, line, len);
    return n < 0 ? -1 : (int)n;
}
