package kvel.plugin.vemb.motif;

import java.awt.BorderLayout;
import java.awt.FlowLayout;
import java.awt.Graphics;
import java.awt.GridLayout;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JTable;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/** Benchmark plug-in: shows a small window, waits until it has been painted, and closes it. */
public final class Quellorin {
    private static final long PAINT_TIMEOUT_SECONDS = 20;

    private Quellorin() {}

    public static void start(boolean trace) {
        CountDownLatch painted = new CountDownLatch(1);
        JFrame[] frame = new JFrame[1];
        onEventThread(() -> frame[0] = show(painted));
        try {
            if (!painted.await(PAINT_TIMEOUT_SECONDS, TimeUnit.SECONDS)) {
                throw new IllegalStateException(
                        "the window was not painted within " + PAINT_TIMEOUT_SECONDS + " s");
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } finally {
            onEventThread(() -> frame[0].dispose());
        }
        System.out.println("Quellorin swing: window of " + frame[0].getWidth() + "x"
                + frame[0].getHeight() + " shown, painted and closed");
    }

    private static JFrame show(CountDownLatch painted) {
        // The content pane paints its children inside paint: once that has run,
        // the whole window is on the screen.
        JPanel content = new JPanel(new BorderLayout(8, 8)) {
            @Override
            public void paint(Graphics g) {
                super.paint(g);
                painted.countDown();
            }
        };
        content.setBorder(BorderFactory.createEmptyBorder(8, 8, 8, 8));

        JPanel form = new JPanel(new GridLayout(2, 2, 4, 4));
        form.add(new JLabel("Customer:"));
        form.add(new JTextField("ACME-1", 16));
        form.add(new JLabel("Reference:"));
        form.add(new JTextField("SKU-0042", 16));
        content.add(form, BorderLayout.NORTH);

        String[] columns = {"Product", "Quantity", "Price"};
        Object[][] rows = {
            {"SKU-0042", 3, "19.99"}, {"SKU-0007", 1, "249.00"}, {"SKU-0013", 12, "2.50"},
        };
        content.add(new JScrollPane(new JTable(rows, columns)), BorderLayout.CENTER);

        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
        buttons.add(new JButton("Cancel"));
        buttons.add(new JButton("OK"));
        content.add(buttons, BorderLayout.SOUTH);

        JFrame frame = new JFrame("Quellorin");
        frame.setDefaultCloseOperation(WindowConstants.DISPOSE_ON_CLOSE);
        frame.setContentPane(content);
        frame.setSize(420, 260);
        frame.setLocationRelativeTo(null);
        frame.setVisible(true);
        return frame;
    }

    private static void onEventThread(Runnable task) {
        try {
            SwingUtilities.invokeAndWait(task);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } catch (InvocationTargetException e) {
            throw new IllegalStateException(e.getCause());
        }
    }
}
