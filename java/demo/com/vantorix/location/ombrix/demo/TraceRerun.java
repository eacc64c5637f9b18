package com.vantorix.location.ombrix.demo;

import com.vantorix.location.ombrix.KelAdaptor;
import com.vantorix.location.ombrix.KelFix;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.concurrent.CountDownLatch;

/**
 * Re-runs the native calls of a captured trace against the library loaded in
 * this JVM, while the modem simulator replays the trace's answers
 * (OMBRIX_SIM_REPLAY), and compares what Java receives with what it received
 * when the trace was taken: the code of every call and the fix of every
 * successful getKelFix. The calls come from {@code postcard_dump --calls}.
 *
 * <p>Each recorded thread gets a Java thread of its own that makes that
 * thread's calls in their order. The threads make their first calls one
 * after another, in the order the trace shows them, so that each is matched
 * with its own recorded thread; after that they run freely.
 *
 * <p>Prints the first difference and exits 1; exits 0 when every call gave
 * what the capture shows, 2 on a bad plan.
 */
public final class TraceRerun {
    private static final int EXIT_DIFFERENT = 1;
    private static final int EXIT_USAGE = 2;

    /** One native call of the plan and what Java received for it in the capture. */
    static final class Call {
        final long number;
        final String method;
        final int expectedCode;
        final String[] tokens;  // the plan line(s) it came from
        int word;
        boolean hasPosition;
        double latitude;
        double longitude;
        float hepe;
        int[] macs;
        int[] rssis;
        int[] channels;
        String[] fix;  // expected location_report arguments, or null

        int code;
        KelFix received;

        Call(long number, String method, int expectedCode, String[] tokens) {
            this.number = number;
            this.method = method;
            this.expectedCode = expectedCode;
            this.tokens = tokens;
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: TraceRerun PLAN   (PLAN from postcard_dump --calls; "
                    + "OMBRIX_SIM_REPLAY names the trace)");
            System.exit(EXIT_USAGE);
        }
        Map<String, List<Call>> threads;
        try {
            threads = plan(Files.readAllLines(Paths.get(args[0]), StandardCharsets.UTF_8));
        } catch (IllegalArgumentException | IndexOutOfBoundsException | IOException e) {
            System.err.println("rerun: bad plan: " + e.getMessage());
            System.exit(EXIT_USAGE);
            return;
        }
        List<List<Call>> order = new ArrayList<>(threads.values());
        order.sort(Comparator.comparingLong(calls -> calls.get(0).number));

        KelAdaptor connector = new KelAdaptor();
        connector.init(KelAdaptor.LOG_OFF);
        int connect = connector.connect();
        if (connect != KelAdaptor.SUCCESS) {
            System.out.println("rerun: connect returned " + connect + "; nothing was re-run");
            System.exit(EXIT_DIFFERENT);
        }

        List<Thread> running = new ArrayList<>();
        CountDownLatch previous = new CountDownLatch(0);
        for (List<Call> calls : order) {
            CountDownLatch mine = new CountDownLatch(1);
            CountDownLatch before = previous;
            Thread t = new Thread(() -> run(calls, before, mine));
            t.start();
            running.add(t);
            previous = mine;
        }
        for (Thread t : running) t.join();

        List<Call> all = new ArrayList<>();
        for (List<Call> calls : order) all.addAll(calls);
        all.sort(Comparator.comparingLong(c -> c.number));
        for (Call c : all) {
            String difference = compare(c);
            if (difference != null) {
                System.out.println("rerun: first difference at call " + c.number + " (" + c.method + "): "
                        + difference);
                System.exit(EXIT_DIFFERENT);
            }
        }
        System.out.println("rerun: " + all.size() + " calls on " + order.size()
                + " threads, every code and fix as captured");
    }

    private static void run(List<Call> calls, CountDownLatch before, CountDownLatch mine) {
        KelAdaptor adaptor = new KelAdaptor();
        adaptor.init(KelAdaptor.LOG_OFF);
        try {
            before.await();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return;
        }
        for (Call c : calls) {
            if (c.method.equals("getKelFix")) {
                KelFix old = adaptor.lastFix();
                c.code = adaptor.getKelFix(c.word);
                KelFix now = adaptor.lastFix();
                c.received = now != old ? now : null;
            } else {
                c.code = adaptor.sendWiFiFix(c.hasPosition, c.latitude, c.longitude, c.hepe, c.macs, c.rssis,
                        c.channels);
            }
            mine.countDown();
        }
        mine.countDown();
    }

    /** The fields of location_report as the plan lists them. */
    private static final String[] FIX_FIELDS = {"techValid", "tech", "latitudeValid", "latitude", "longitudeValid",
        "longitude", "uncertaintyValid", "uncertainty", "timestampValid", "timestampMs"};
    private static final int LATITUDE = 3;
    private static final int LONGITUDE = 5;
    private static final int UNCERTAINTY = 7;
    private static final int TIMESTAMP = 9;

    /** What differs between the re-run and the capture, or null. */
    static String compare(Call c) {
        if (c.code != c.expectedCode) {
            return "code " + c.code + ", the capture shows " + c.expectedCode;
        }
        if (c.fix == null) {
            return c.received != null && c.method.equals("getKelFix") && c.expectedCode != 0
                    ? "Java received a fix, the capture shows none" : null;
        }
        KelFix f = c.received;
        if (f == null) return "Java received no fix, the capture shows " + String.join(" ", c.fix);
        String[] got = {bit(f.techValid), Integer.toUnsignedString(f.tech), bit(f.latitudeValid),
            Double.toString(f.latitude), bit(f.longitudeValid), Double.toString(f.longitude),
            bit(f.uncertaintyValid), Float.toString(f.uncertainty), bit(f.timestampValid),
            Long.toUnsignedString(f.timestampMs)};
        for (int i = 0; i < FIX_FIELDS.length; i++) {
            // The library's own clock stands in for a missing timestamp.
            if (i == TIMESTAMP && c.fix[i].equals("local")) continue;
            boolean same;
            String want;
            if (i == LATITUDE || i == LONGITUDE) {
                double captured = Double.parseDouble(c.fix[i]);
                same = sameDouble(captured, i == LATITUDE ? f.latitude : f.longitude);
                want = Double.toString(captured);
            } else if (i == UNCERTAINTY) {
                float captured = Float.parseFloat(c.fix[i]);
                same = sameFloat(captured, f.uncertainty);
                want = Float.toString(captured);
            } else {
                want = c.fix[i];
                same = want.equals(got[i]);
            }
            if (!same) return "fix " + FIX_FIELDS[i] + " " + got[i] + ", the capture shows " + want;
        }
        return null;
    }

    /** The same number to the bit, or both not a number (whatever their payloads). */
    static boolean sameDouble(double a, double b) {
        return Double.isNaN(a) ? Double.isNaN(b) : Double.doubleToRawLongBits(a) == Double.doubleToRawLongBits(b);
    }

    static boolean sameFloat(float a, float b) {
        return Float.isNaN(a) ? Float.isNaN(b) : Float.floatToRawIntBits(a) == Float.floatToRawIntBits(b);
    }

    private static String bit(boolean b) {
        return b ? "1" : "0";
    }

    /**
     * The expected location_report arguments of a plan line, each checked to
     * be what compare reads: a malformed one makes the plan bad, never a
     * failure in the middle of the comparison.
     */
    private static String[] fixOf(String[] t) {
        String[] fix = new String[FIX_FIELDS.length];
        System.arraycopy(t, 6, fix, 0, FIX_FIELDS.length);
        for (int i = 0; i < fix.length; i++) {
            if (i == LATITUDE || i == LONGITUDE) {
                Double.parseDouble(fix[i]);
            } else if (i == UNCERTAINTY) {
                Float.parseFloat(fix[i]);
            } else if (i == TIMESTAMP) {
                if (!fix[i].equals("local")) Long.parseUnsignedLong(fix[i]);
            } else if (i == 1) {
                Integer.parseUnsignedInt(fix[i]);
            } else if (!fix[i].equals("0") && !fix[i].equals("1")) {
                throw new IllegalArgumentException("a validity flag of " + String.join(" ", t) + " is not 0 or 1");
            }
        }
        return fix;
    }

    /** The calls of each recorded thread, in their order. */
    static Map<String, List<Call>> plan(List<String> lines) {
        Map<String, List<String[]>> byThread = new LinkedHashMap<>();
        for (String line : lines) {
            if (line.isEmpty()) continue;
            String[] t = line.split(" ");
            if (t.length < 3) throw new IllegalArgumentException("short line: " + line);
            byThread.computeIfAbsent(t[1], k -> new ArrayList<>()).add(t);
        }
        Map<String, List<Call>> threads = new LinkedHashMap<>();
        for (Map.Entry<String, List<String[]>> e : byThread.entrySet()) {
            List<String[]> requests = e.getValue();
            requests.sort(Comparator.comparingLong(t -> Long.parseLong(t[2])));
            List<Call> calls = new ArrayList<>();
            for (int i = 0; i < requests.size(); i++) {
                String[] t = requests.get(i);
                switch (t[0]) {
                    case "getKelFix": {
                        Call c = new Call(Long.parseLong(t[2]), "getKelFix", Integer.parseInt(t[4]), t);
                        c.word = Integer.parseInt(t[3]);
                        if (t.length == 16 && t[5].equals("fix")) c.fix = fixOf(t);
                        calls.add(c);
                        break;
                    }
                    case "coarse": {
                        // A position goes first as request 57; the scan follows as 71 unless 57 failed.
                        String[] next = i + 1 < requests.size() ? requests.get(i + 1) : null;
                        boolean scanFollows = next != null && next[0].equals("wifi");
                        Call c = new Call(Long.parseLong(t[2]), "sendWiFiFix",
                                Integer.parseInt((scanFollows ? next : t)[3]), t);
                        c.hasPosition = true;
                        c.latitude = Double.parseDouble(t[4]);
                        c.longitude = Double.parseDouble(t[5]);
                        c.hepe = Float.parseFloat(t[6]);
                        if (scanFollows) {
                            scan(c, next);
                            i++;
                        }
                        calls.add(c);
                        break;
                    }
                    case "wifi": {
                        Call c = new Call(Long.parseLong(t[2]), "sendWiFiFix", Integer.parseInt(t[3]), t);
                        c.hasPosition = t[4].equals("1");
                        c.latitude = Double.parseDouble(t[5]);
                        c.longitude = Double.parseDouble(t[6]);
                        c.hepe = Float.parseFloat(t[7]);
                        scan(c, t);
                        calls.add(c);
                        break;
                    }
                    default:
                        System.err.println(String.format(Locale.ROOT,
                                "rerun: call %s sent request %s, which no native method sends; skipped", t[2],
                                t.length > 3 ? t[3] : "?"));
                }
            }
            if (!calls.isEmpty()) threads.put(e.getKey(), calls);
        }
        return threads;
    }

    private static void scan(Call c, String[] t) {
        if (t[8].equals("placeholder")) return;
        int n = Integer.parseInt(t[8]);
        c.macs = new int[6 * n];
        c.rssis = new int[n];
        c.channels = new int[n];
        for (int i = 0; i < n; i++) {
            String[] octets = t[9 + 3 * i].split(":");
            for (int k = 0; k < 6; k++) c.macs[6 * i + k] = Integer.parseInt(octets[k], 16);
            c.rssis[i] = Integer.parseInt(t[10 + 3 * i]);
            c.channels[i] = Integer.parseInt(t[11 + 3 * i]);
        }
    }
}
