/** Runs the plug-in's entry method the way the launcher does, through the JDK's own launcher. */
public final class Main {
    private Main() {}

    public static void main(String[] args) {
        kvel.plugin.vemb.motif.Quellorin.start(false);
    }
}
