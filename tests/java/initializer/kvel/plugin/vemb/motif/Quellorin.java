package kvel.plugin.vemb.motif;

/** Test entry class whose static initializer ends with an exception. */
public final class Quellorin {
    private static final int VALUE = fail();

    private Quellorin() {}

    private static int fail() {
        throw new IllegalStateException("thrown by the initializer");
    }

    public static void start(boolean trace) {
        System.out.println("initializer: start(" + trace + ") " + VALUE);
    }
}
