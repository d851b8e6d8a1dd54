/* Host liblog: logcat-style lines on standard error. */
#include <android/log.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char priority_letter(int prio)
{
    static const char letters[] = "??VDIWEFS";
    return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? letters[prio] : '?';
}

int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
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
