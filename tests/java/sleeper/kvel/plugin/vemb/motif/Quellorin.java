package kvel.plugin.vemb.motif;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.TreeMap;
import java.util.regex.Pattern;

/**
 * A plug-in that loads a few JDK classes early and, when the variable SLEEPER_STARTED names a
 * file, creates it and then sleeps until the process ends.
 */
public final class Quellorin {
    private Quellorin() {}

    public static void start(boolean trace) throws Exception {
        TreeMap<String, Integer> words = new TreeMap<>();
        for (String word : Pattern.compile(",").split("b,a,c")) {
            words.merge(word, 1, Integer::sum);
        }
        System.out.println("sleeper: started " + words.firstKey());
        String started = System.getenv("SLEEPER_STARTED");
        if (started != null) {
            Files.writeString(Path.of(started), "started\n");
            Thread.sleep(Long.MAX_VALUE);
        }
    }
}
