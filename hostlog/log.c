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

/* ANDROID_LOG_TAGS, as logcat's filter specs: space-separated "tag:P" pairs,
 * P one of v d i w e f s (s: silent), "*" for every tag not named. Entries
 * below a tag's priority are dropped before they are formatted. Read once, at
 * the first entry; unset, everything is shown. */
enum { kMaxSpecs = 16, kMaxTag = 32 };

static struct {
    char tag[kMaxTag];
    int min_prio;
} specs[kMaxSpecs];
static int spec_count;
static int default_min = ANDROID_LOG_UNKNOWN;
static pthread_once_t specs_once = PTHREAD_ONCE_INIT;

static int priority_of(char letter)
{
    for (int p = ANDROID_LOG_VERBOSE; p <= ANDROID_LOG_SILENT; ++p)
        if (kLetters[p] == letter || kLetters[p] + ('a' - 'A') == letter)
            return p;
    return -1;
}

static void read_specs(void)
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
                /* not a priority: the spec is skipped */
            } else if (tag_len == 1 && env[0] == '*') {
                default_min = prio;
            } else if (tag_len > 0 && tag_len < kMaxTag && spec_count < kMaxSpecs) {
                memcpy(specs[spec_count].tag, env, tag_len);
                specs[spec_count].tag[tag_len] = '\0';
                specs[spec_count].min_prio = prio;
                ++spec_count;
            }
        }
        env += len;
    }
}

static int shown(int prio, const char *tag)
{
    pthread_once(&specs_once, read_specs);
    for (int i = 0; i < spec_count; ++i)
        if (tag != NULL && strcmp(specs[i].tag, tag) == 0)
            return prio >= specs[i].min_prio && specs[i].min_prio != ANDROID_LOG_SILENT;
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
