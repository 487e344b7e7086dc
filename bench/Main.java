/**
 * Runs the plug-in's entry method the way the launcher does, through the JDK's own launcher: start
 * on the initial thread, then the end through System.exit, without waiting for the plug-in's other
 * threads (a window's event thread would otherwise hold the run for a second after it closed).
 */
public final class Main {
    private Main() {}

    public static void main(String[] args) {
        kvel.plugin.vemb.motif.Quellorin.start(false);
        System.exit(0);
    }
}
