package kvel.plugin.vemb.motif;

import java.awt.BorderLayout;
import java.awt.Graphics;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;

/** A window plug-in: shows a frame with a few components, waits until it has painted, closes it. */
public final class Quellorin {
    private Quellorin() {}

    public static void start(boolean trace) throws Exception {
        CountDownLatch painted = new CountDownLatch(1);
        JFrame[] frame = new JFrame[1];
        SwingUtilities.invokeAndWait(() -> {
            JPanel panel = new JPanel(new BorderLayout()) {
                @Override
                protected void paintComponent(Graphics g) {
                    super.paintComponent(g);
                    painted.countDown();
                }
            };
            panel.add(new JLabel("swing plug-in"), BorderLayout.NORTH);
            panel.add(new JList<>(new String[] {"one", "two", "three"}), BorderLayout.CENTER);
            panel.add(new JTextField("text", 12), BorderLayout.SOUTH);
            panel.add(new JButton("OK"), BorderLayout.EAST);
            frame[0] = new JFrame("swing");
            frame[0].setContentPane(panel);
            frame[0].pack();
            frame[0].setVisible(true);
        });
        if (!painted.await(30, TimeUnit.SECONDS)) {
            throw new IllegalStateException("the frame was not painted");
        }
        SwingUtilities.invokeAndWait(frame[0]::dispose);
        System.out.println("swing: painted");
    }
}
