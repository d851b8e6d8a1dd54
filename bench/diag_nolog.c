/* Diagnosis only, never shipped or used for a figure: an Android log print
 * that does nothing, preloaded by `bench/run.sh --diagnose` to show how much
 * of the read path's cost is its per-read log lines. */
int __android_log_print(int prio, const char *tag, const char *fmt, ...)
{
    (void)prio;
    (void)tag;
    (void)fmt;
    return 0;
}
