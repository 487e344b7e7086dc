package kvel.plugin.vemb.motif;

import java.math.BigDecimal;
import java.math.RoundingMode;
import java.time.Duration;
import java.time.LocalDate;
import java.time.LocalTime;
import java.time.ZoneId;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.time.temporal.ChronoUnit;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Random;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;

/**
 * Benchmark plug-in: ordinary business code over a small order book, read from text lines,
 * summed, sorted, grouped and taxed on a few threads.
 */
public final class Quellorin {
    private static final Pattern LINE =
            Pattern.compile("(\\d{4}-\\d{2}-\\d{2});([A-Z]+-\\d+);(SKU-\\d{4});(\\d+);(\\d+\\.\\d{2})");
    private static final BigDecimal VAT = new BigDecimal("0.20");

    private Quellorin() {}

    private record Order(LocalDate date, String customer, String sku, int quantity,
            BigDecimal unitPrice) {
        BigDecimal total() {
            return unitPrice.multiply(BigDecimal.valueOf(quantity));
        }
    }

    public static void start(boolean trace) {
        List<Order> orders = parse(lines(400));

        Map<String, BigDecimal> byCustomer = orders.stream().collect(Collectors.groupingBy(
                Order::customer, TreeMap::new,
                Collectors.reducing(BigDecimal.ZERO, Order::total, BigDecimal::add)));
        Set<String> skus = orders.stream().map(Order::sku).collect(Collectors.toCollection(TreeSet::new));
        List<Order> largest = new ArrayList<>(orders);
        largest.sort(Comparator.comparing(Order::total).reversed().thenComparing(Order::date));
        Map<LocalDate, Integer> perDay = new HashMap<>();
        for (Order order : orders) {
            perDay.merge(order.date(), order.quantity(), Integer::sum);
        }
        BigDecimal tax = taxes(byCustomer);

        LocalDate first = orders.stream().map(Order::date).min(Comparator.naturalOrder()).orElseThrow();
        LocalDate last = orders.stream().map(Order::date).max(Comparator.naturalOrder()).orElseThrow();
        ZonedDateTime closing = ZonedDateTime.of(last, LocalTime.of(18, 30), ZoneId.of("Europe/Paris"));
        Duration open = Duration.between(first.atStartOfDay(closing.getZone()), closing);
        DateTimeFormatter format = DateTimeFormatter.ofPattern("d MMM uuuu", Locale.ENGLISH);
        String top = byCustomer.entrySet().stream()
                .max(Map.Entry.comparingByValue())
                .map(Map.Entry::getKey)
                .orElseThrow();

        System.out.println(String.format(Locale.ENGLISH,
                "Quellorin business: %d orders, %d customers, %d products, %d days, total %,.2f + VAT %,.2f,"
                        + " top %s, largest %s, %s to %s (%d h)",
                orders.size(), byCustomer.size(), skus.size(), perDay.size(),
                byCustomer.values().stream().reduce(BigDecimal.ZERO, BigDecimal::add), tax, top,
                largest.get(0).total().setScale(2, RoundingMode.HALF_EVEN).toPlainString(),
                first.format(format), last.format(format), open.toHours()));
    }

    /** Order lines as an export would hold them, made from a fixed seed. */
    private static List<String> lines(int count) {
        Random random = new Random(1998);
        String[] customers = {"ACME", "BOLT", "CRANE", "DELTA", "EMBER", "FJORD"};
        LocalDate start = LocalDate.of(2024, 1, 1);
        List<String> lines = new ArrayList<>(count);
        for (int i = 0; i < count; ++i) {
            lines.add(String.join(";",
                    start.plus(random.nextInt(365), ChronoUnit.DAYS).toString(),
                    customers[random.nextInt(customers.length)] + "-" + (1 + random.nextInt(3)),
                    String.format("SKU-%04d", random.nextInt(60)),
                    Integer.toString(1 + random.nextInt(12)),
                    String.format(Locale.ROOT, "%d.%02d", 1 + random.nextInt(300), random.nextInt(100))));
        }
        return lines;
    }

    private static List<Order> parse(List<String> lines) {
        List<Order> orders = new ArrayList<>(lines.size());
        for (String line : lines) {
            Matcher m = LINE.matcher(line);
            if (!m.matches()) {
                throw new IllegalArgumentException("bad order line: " + line);
            }
            orders.add(new Order(LocalDate.parse(m.group(1)), m.group(2), m.group(3),
                    Integer.parseInt(m.group(4)), new BigDecimal(m.group(5))));
        }
        return orders;
    }

    /** Each customer's VAT, computed on a small pool as a server would. */
    private static BigDecimal taxes(Map<String, BigDecimal> byCustomer) {
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            List<Future<BigDecimal>> parts = new ArrayList<>();
            for (BigDecimal amount : byCustomer.values()) {
                parts.add(pool.submit(() -> amount.multiply(VAT).setScale(2, RoundingMode.HALF_EVEN)));
            }
            BigDecimal sum = BigDecimal.ZERO;
            for (Future<BigDecimal> part : parts) {
                sum = sum.add(part.get());
            }
            return sum;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new IllegalStateException(e);
        } catch (ExecutionException e) {
            throw new IllegalStateException(e.getCause());
        } finally {
            pool.shutdown();
        }
    }
}
