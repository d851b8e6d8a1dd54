package android.decode;

import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;

/**
 * The session's own callback thread ("scan-callbacks"), for sessions opened
 * without an executor. It runs only the {@link Callbacks} drain, which is
 * handed over at most once at a time (a new drain only when the last one
 * found the queue empty): a flag, not a queue, so a code costs no
 * allocation here. Started with the first drain; ends at {@link #shutdown}
 * after the drain handed to it.
 *
 * <p>Fields are guarded by this object's monitor, a leaf lock.
 */
final class CallbackThread implements Executor, Runnable {
    private Runnable task;
    private boolean shut;
    private Thread thread;

    @Override
    public synchronized void execute(Runnable r) {
        if (shut)
            throw new RejectedExecutionException("the session's callback thread has ended");
        if (thread == null) {
            thread = new Thread(this, "scan-callbacks");
            thread.setDaemon(true);
            thread.start();
        }
        task = r;
        notifyAll();
    }

    /** Runs what is handed over, then ends. */
    synchronized void shutdown() {
        shut = true;
        notifyAll();
    }

    @Override
    public void run() {
        while (true) {
            Runnable r;
            synchronized (this) {
                while (task == null && !shut) {
                    try {
                        wait();
                    } catch (InterruptedException e) {
                        // a listener's interrupt is not the end: shutdown is
                    }
                }
                if (task == null)
                    return;
                r = task;
                task = null;
            }
            r.run();
        }
    }
}
