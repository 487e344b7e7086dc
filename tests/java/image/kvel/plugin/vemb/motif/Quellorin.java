package kvel.plugin.vemb.motif;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.GraphicsEnvironment;
import java.awt.image.BufferedImage;

/** Test entry class that draws with the JDK's imaging and reads the pixels back. */
public final class Quellorin {
    private Quellorin() {}

    public static void start(boolean trace) {
        BufferedImage image = new BufferedImage(8, 8, BufferedImage.TYPE_INT_RGB);
        Graphics2D graphics = image.createGraphics();
        graphics.setColor(new Color(0x336699));
        graphics.fillRect(0, 0, 8, 8);
        graphics.setColor(Color.RED);
        graphics.drawLine(0, 4, 7, 4);
        graphics.dispose();
        System.out.println("headless=" + GraphicsEnvironment.isHeadless());
        System.out.println(String.format("fill=%06x", image.getRGB(1, 1) & 0xffffff));
        System.out.println(String.format("line=%06x", image.getRGB(5, 4) & 0xffffff));
    }
}
