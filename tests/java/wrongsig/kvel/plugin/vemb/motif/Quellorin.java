package kvel.plugin.vemb.motif;

/**
 * Test entry class without a static start(boolean): one start takes another argument, the one
 * that takes a boolean belongs to instances.
 */
public final class Quellorin {
    public static void start(int trace) {
        System.out.println("wrongsig: static start(int) called");
    }

    public void start(boolean trace) {
        System.out.println("wrongsig: instance start(boolean) called");
    }
}
