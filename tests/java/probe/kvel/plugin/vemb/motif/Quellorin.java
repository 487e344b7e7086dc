package kvel.plugin.vemb.motif;

/** Test entry class: reports what the launcher and the virtual machine handed it. */
public final class Quellorin {
    private Quellorin() {}

    public static void start(boolean trace) {
        // On standard error too, so that its place among the launcher's lines shows.
        System.err.println("probe: start(" + trace + ")");
        System.out.println("trace=" + trace);
        System.out.println("version=[" + System.getenv("QUELLORIN_VERSION") + "]");
        System.out.println("property=" + System.getProperty("probe.value"));
        System.out.println("classpath=" + System.getProperty("java.class.path"));
        System.out.println("maxMemory=" + Runtime.getRuntime().maxMemory());
    }
}
