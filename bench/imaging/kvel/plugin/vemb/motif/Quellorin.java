package kvel.plugin.vemb.motif;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.AffineTransform;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Path2D;
import java.awt.geom.RoundRectangle2D;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import javax.imageio.ImageIO;

/** Benchmark plug-in: draws a small picture into an image and encodes it as a PNG. */
public final class Quellorin {
    private static final int WIDTH = 480;
    private static final int HEIGHT = 320;

    private Quellorin() {}

    public static void start(boolean trace) {
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = image.createGraphics();
        try {
            draw(g);
        } finally {
            g.dispose();
        }
        ByteArrayOutputStream png = new ByteArrayOutputStream();
        try {
            if (!ImageIO.write(image, "png", png)) {
                throw new IllegalStateException("no PNG writer");
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        System.out.println("Quellorin imaging: " + WIDTH + "x" + HEIGHT + " PNG, " + png.size()
                + " bytes");
    }

    private static void draw(Graphics2D g) {
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING,
                RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setPaint(new GradientPaint(0, 0, Color.WHITE, WIDTH, HEIGHT, new Color(0x30, 0x60, 0xa0)));
        g.fillRect(0, 0, WIDTH, HEIGHT);

        g.setColor(new Color(0xe0, 0x80, 0x20, 0xc0));
        g.fill(new Ellipse2D.Double(40, 90, 180, 120));
        g.setStroke(new BasicStroke(4f, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
        g.setColor(Color.DARK_GRAY);
        g.draw(new RoundRectangle2D.Double(250, 80, 190, 140, 24, 24));

        Path2D star = new Path2D.Double();
        for (int i = 0; i < 10; ++i) {
            double radius = i % 2 == 0 ? 50 : 20;
            double angle = Math.PI / 5 * i - Math.PI / 2;
            double x = 345 + radius * Math.cos(angle);
            double y = 150 + radius * Math.sin(angle);
            if (i == 0) {
                star.moveTo(x, y);
            } else {
                star.lineTo(x, y);
            }
        }
        star.closePath();
        g.setColor(new Color(0x20, 0xa0, 0x40));
        g.fill(star);

        g.setColor(Color.BLACK);
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 28));
        g.drawString("Quellorin", 24, 52);

        AffineTransform saved = g.getTransform();
        g.transform(AffineTransform.getRotateInstance(-Math.PI / 12, WIDTH / 2.0, HEIGHT - 50));
        g.scale(1.2, 1.0);
        g.setFont(new Font(Font.SERIF, Font.ITALIC, 20));
        g.drawString("drawn, turned and encoded", 90, HEIGHT - 40);
        g.setTransform(saved);
    }
}
