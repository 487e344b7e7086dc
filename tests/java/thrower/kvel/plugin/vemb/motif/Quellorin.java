package kvel.plugin.vemb.motif;

/** Test entry class whose start ends with an uncaught exception. */
public final class Quellorin {
    private Quellorin() {}

    public static void start(boolean trace) {
        System.out.println("thrower: start(" + trace + ")");
        throw new IllegalStateException("thrown by the probe");
    }
}
