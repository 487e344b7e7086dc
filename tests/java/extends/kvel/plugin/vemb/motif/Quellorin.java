package kvel.plugin.vemb.motif;

/** Test entry class that extends another class of the plug-in. */
public final class Quellorin extends Base {
    private Quellorin() {}

    public static void start(boolean trace) {
        System.out.println("extends: start(" + trace + ")");
    }
}
