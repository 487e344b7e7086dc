package kvel.plugin.vemb.motif;

/**
 * Test entry class that the test turns into one the verifier refuses: the int that number returns
 * (compiled as sipush 12345, ireturn) is made to leave as a reference (areturn).
 */
public final class Quellorin {
    private Quellorin() {}

    static int number() {
        return 12345;
    }

    public static void start(boolean trace) {
        System.out.println("unverifiable: start(" + trace + ") " + number());
    }
}
