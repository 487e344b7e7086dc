package kvel.plugin.vemb.motif;

/** The plug-in's entry class: the launcher calls start on its initial thread. */
public final class Quellorin {
    private Quellorin() {}

    public static void start(boolean trace) {
        System.out.println("Quellorin sample started, trace " + (trace ? "on" : "off")
                + ", " + System.getenv("QUELLORIN_VERSION"));
    }
}
