// The rig's faults as they take effect, handed to a hook (the simulated
// engine notes them in its transcript). A fault is met with the rig's lock
// held; the hook runs only after that lock is released, on the same thread,
// so that it may take locks of its own that are also held around calls into
// the rig.
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "devsim.h"
#include "devsim_internal.h"

namespace {

struct Hook {
    std::mutex mu;
    void (*fn)(void *, const char *) = nullptr;
    void *ctx = nullptr;
};

Hook &hook()
{
    static Hook *h = new Hook; // never destroyed: exit handlers may still meet faults
    return *h;
}

thread_local std::vector<std::string> t_taken;

} // namespace

namespace devsim_internal {

void fault_taken(const std::string &line, const char *cause) { t_taken.push_back(line + " (" + cause + ")"); }

void deliver_faults()
{
    if (t_taken.empty())
        return;
    int saved = errno;
    std::vector<std::string> taken;
    taken.swap(t_taken);
    void (*fn)(void *, const char *);
    void *ctx;
    {
        std::lock_guard lock(hook().mu);
        fn = hook().fn;
        ctx = hook().ctx;
    }
    if (fn)
        for (const std::string &text : taken)
            fn(ctx, text.c_str());
    errno = saved;
}

} // namespace devsim_internal

extern "C" void devsim_set_fault_hook(void (*fn)(void *ctx, const char *text), void *ctx)
{
    std::lock_guard lock(hook().mu);
    hook().fn = fn;
    hook().ctx = ctx;
}
