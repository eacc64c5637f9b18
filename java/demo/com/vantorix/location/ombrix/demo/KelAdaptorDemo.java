package com.vantorix.location.ombrix.demo;

import com.vantorix.location.ombrix.AccessPoint;
import com.vantorix.location.ombrix.KelAdaptor;
import com.vantorix.location.ombrix.KelFix;
import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.time.Instant;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TreeMap;

/**
 * Loads the adaptor in this JVM and drives it the way the platform's location
 * service does, against the host modem simulator: init, connect, a few fixes,
 * and one WiFi injection, printing what Java received and what the modem got.
 */
public final class KelAdaptorDemo {
    /** Simulator settings for each named scenario. */
    private static final Map<String, String[][]> SCENARIOS = new TreeMap<>();

    static {
        SCENARIOS.put("default", new String[][] {});
        SCENARIOS.put("no-fix", new String[][] {
            {"fix.131.latitudeValid", "0"}, {"fix.131.longitudeValid", "0"},
            {"fix.131.uncertaintyValid", "0"}, {"fix.103.latitudeValid", "0"},
            {"fix.103.longitudeValid", "0"}, {"fix.103.uncertaintyValid", "0"}});
        SCENARIOS.put("no-timestamp", new String[][] {
            {"fix.131.timestampValid", "0"}, {"fix.131.timestampMs", "0"},
            {"fix.103.timestampValid", "0"}, {"fix.103.timestampMs", "0"}});
        SCENARIOS.put("timeout", new String[][] {{"timeout.131", "1"}, {"timeout.103", "1"}});
        SCENARIOS.put("modem-error", new String[][] {
            {"status.131", "3"}, {"status.103", "3"}, {"status.57", "5"}});
        SCENARIOS.put("open-fails", new String[][] {{"open", "fail"}});
    }

    public static void main(String[] args) {
        int logLevel = KelAdaptor.LOG_WARNING;
        int fixes = 3;
        String scenario = "default";
        for (int i = 0; i < args.length; i++) {
            String a = args[i];
            if (a.equals("--log-level") && i + 1 < args.length) {
                logLevel = Integer.parseInt(args[++i]);
            } else if (a.equals("--fixes") && i + 1 < args.length) {
                fixes = Integer.parseInt(args[++i]);
            } else if (a.equals("--scenario") && i + 1 < args.length) {
                scenario = args[++i];
            } else {
                usage(a.equals("--help") ? 0 : 2);
            }
        }
        String[][] settings = SCENARIOS.get(scenario);
        if (settings == null) {
            System.err.println("unknown scenario: " + scenario);
            usage(2);
        }
        for (String[] kv : settings) {
            if (ModemSimulator.set(kv[0], kv[1]) != 0) {
                throw new IllegalStateException("simulator refused " + kv[0] + " = " + kv[1]);
            }
        }
        System.out.println("scenario: " + scenario);

        KelAdaptor adaptor = new KelAdaptor();
        adaptor.setFixListener(KelAdaptorDemo::printFix);
        System.out.println("init(" + logLevel + ") -> " + adaptor.init(logLevel));
        System.out.println("connect() -> " + adaptor.connect());

        for (int i = 0; i < fixes; i++) {
            System.out.println("getKelFix(" + i + ") -> " + adaptor.getKelFix(i));
        }

        ModemSimulator.clearRequests();
        List<AccessPoint> scan = Arrays.asList(
                new AccessPoint("00:1a:2b:3c:4d:5e", -48, 6),
                new AccessPoint("f0:9f:c2:10:aa:01", -61, 11),
                new AccessPoint("a4:2b:b0:77:00:fe", -75, 36));
        int code = adaptor.sendWiFiScan(true, 48.1372, 11.5755, 35.0f, scan);
        System.out.println("sendWiFiScan(48.1372, 11.5755, hepe 35, " + scan.size() + " access points) -> " + code);
        for (ModemSimulator.Request r : ModemSimulator.requests()) {
            printRequest(r);
        }
    }

    private static void usage(int status) {
        System.err.println("usage: KelAdaptorDemo [--log-level 0..5] [--fixes N] [--scenario NAME]");
        System.err.println("scenarios: " + String.join(", ", SCENARIOS.keySet()));
        System.exit(status);
    }

    private static void printFix(KelFix f) {
        System.out.printf(Locale.ROOT, "  fix: lat %s %.7f, lon %s %.7f, uncertainty %s %.1f m, time %s %s, tech %s 0x%x%n",
                flag(f.latitudeValid), f.latitude, flag(f.longitudeValid), f.longitude,
                flag(f.uncertaintyValid), f.uncertainty, flag(f.timestampValid),
                Instant.ofEpochMilli(f.timestampMs), flag(f.techValid), f.tech);
    }

    private static String flag(boolean valid) {
        return valid ? "[valid]" : "[invalid]";
    }

    private static void printRequest(ModemSimulator.Request r) {
        ByteBuffer b = ByteBuffer.wrap(r.payload).order(ByteOrder.LITTLE_ENDIAN);
        switch (r.id) {
            case 57:
                System.out.printf(Locale.ROOT,
                        "  modem got 57 (coarse position, %d bytes): lat %.7f lon %.7f uncertainty %.1f raw %.1f time %s%n",
                        r.payload.length, b.getDouble(8), b.getDouble(24), b.getFloat(36), b.getFloat(132),
                        Instant.ofEpochMilli(b.getLong(104)));
                break;
            case 71: {
                int count = b.getInt(44);
                System.out.printf(Locale.ROOT,
                        "  modem got 71 (access points, %d bytes): position %s scaled (%.0f, %.0f) hepe %d raw %d, %d entries%n",
                        r.payload.length, b.get(8) == 1 ? "valid" : "invalid", b.getDouble(16), b.getDouble(24),
                        b.getShort(32) & 0xFFFF, b.getShort(858) & 0xFFFF, count);
                for (int i = 0; i < count && i < 50; i++) {
                    int base = 48 + 16 * i;
                    System.out.printf(Locale.ROOT, "    [%d] %02x:%02x:%02x:%02x:%02x:%02x rssi %d channel %d%n", i,
                            b.get(base) & 0xFF, b.get(base + 1) & 0xFF, b.get(base + 2) & 0xFF,
                            b.get(base + 3) & 0xFF, b.get(base + 4) & 0xFF, b.get(base + 5) & 0xFF,
                            b.getInt(base + 8), b.getShort(base + 12) & 0xFFFF);
                }
                break;
            }
            default:
                System.out.println("  modem got " + r.id + " (" + r.payload.length + " bytes)");
        }
    }
}
