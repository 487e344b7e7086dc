package kvel.plugin.vemb.motif;

import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.security.Permission;

/**
 * Test entry class that leaves work to the Java runtime's shutdown: a hook that writes a file, a
 * file to delete on exit, and a thread, not a daemon, still sleeping when start returns. Chosen
 * through the environment: SHUTDOWN_PROBE_DIR is where the files go, SHUTDOWN_PROBE_THROW=1 ends
 * start with an exception, SHUTDOWN_PROBE_REFUSE_EXIT=1 installs a security manager that refuses
 * System.exit.
 */
public final class Quellorin {
    private Quellorin() {}

    @SuppressWarnings("removal")
    public static void start(boolean trace) throws IOException {
        File dir = new File(System.getenv("SHUTDOWN_PROBE_DIR"));
        File hookFile = new File(dir, "hook-ran");
        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
            try {
                Files.writeString(hookFile.toPath(), "hook ran\n");
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            System.err.println("shutdown: hook ran");
        }));

        File doomed = new File(dir, "delete-on-exit");
        if (!doomed.createNewFile()) {
            throw new IOException("already there: " + doomed);
        }
        doomed.deleteOnExit();

        Thread sleeper = new Thread(() -> {
            try {
                Thread.sleep(60_000);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }, "sleeper");
        sleeper.setDaemon(false);
        sleeper.start();

        // A security manager set at run time needs JDK 17, or
        // -Djava.security.manager=allow on JDK 18 to 23; later JDKs have none.
        if ("1".equals(System.getenv("SHUTDOWN_PROBE_REFUSE_EXIT"))) {
            System.setSecurityManager(new SecurityManager() {
                @Override
                public void checkPermission(Permission permission) {}

                @Override
                public void checkExit(int status) {
                    throw new SecurityException("exit refused by the shutdown probe");
                }
            });
        }

        String sleeperState = sleeper.isAlive() ? "alive" : "ended";
        System.err.println("shutdown: start returns, sleeper " + sleeperState);
        if ("1".equals(System.getenv("SHUTDOWN_PROBE_THROW"))) {
            throw new IllegalStateException("thrown by the shutdown probe");
        }
    }
}
