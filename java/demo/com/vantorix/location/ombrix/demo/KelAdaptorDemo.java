package com.vantorix.location.ombrix.demo;

import com.vantorix.location.ombrix.AccessPoint;
import com.vantorix.location.ombrix.KelAdaptor;
import com.vantorix.location.ombrix.KelFix;
import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Paths;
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
    /** Names the track file of the drive scenario; scripts/demo.sh sets it. */
    private static final String TRACK_PROPERTY = "ombrix.demo.track";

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
        // A drive along the project's test track, a second of it a fix, with
        // a 5 m error per axis, 2 % outliers of 60 m and an honest 68 %
        // uncertainty (see the simulator's README).
        SCENARIOS.put("drive", new String[][] {
            {"track.file", System.getProperty(TRACK_PROPERTY, "")}, {"track.end", "loop"},
            {"track.step_ms", "1000"}, {"track.seed", "2026"}, {"track.sigma_m", "5"},
            {"track.outlier_share", "0.02"}, {"track.outlier_m", "60"}, {"track.uncertainty_factor", "1"}});
    }

    /** Names the scenario file that overrides --scenario. */
    private static final String SCENARIO_FILE_VARIABLE = "OMBRIX_SIM_SCENARIO";
    /** Names the captured trace the simulator answers from instead. */
    private static final String REPLAY_VARIABLE = "OMBRIX_SIM_REPLAY";

    /** A bad command line exits with this status, after a line naming what is wrong and the usage line. */
    private static final int EXIT_USAGE = 2;
    /** The demo ran, but connect failed. */
    private static final int EXIT_CONNECT_FAILED = 1;
    /** The command that runs the demo, as its usage line names it; scripts/demo.sh passes the name it was run by. */
    private static final String COMMAND = System.getProperty("ombrix.demo.command", "scripts/demo.sh");
    /** Names the file the library captures the modem exchange to. */
    private static final String TRACE_VARIABLE = "OMBRIX_TRACE";
    /** The whole payload of every fix request: 0, as the class documentation says to send. */
    private static final int REQUEST_WORD = 0;

    public static void main(String[] args) {
        int logLevel = KelAdaptor.LOG_WARNING;
        int fixes = 3;
        String scenario = null;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (arg.equals("-h") || arg.equals("--help")) {
                usage(0);
            }
            // "--name=value" and "--name value" mean the same.
            String name = arg;
            String value = null;
            int eq = arg.indexOf('=');
            if (arg.startsWith("--") && eq > 0) {
                name = arg.substring(0, eq);
                value = arg.substring(eq + 1);
            } else if (i + 1 < args.length) {
                value = args[i + 1];
            }
            boolean separate = eq < 0 || !arg.startsWith("--");
            switch (name) {
                case "--log-level":
                    logLevel = number(name, value, KelAdaptor.LOG_OFF, KelAdaptor.LOG_VERBOSE);
                    break;
                case "--fixes":
                    fixes = number(name, value, 0, Integer.MAX_VALUE);
                    break;
                case "--scenario":
                    if (value == null || !SCENARIOS.containsKey(value)) {
                        badArgument(name + " needs one of " + String.join(", ", SCENARIOS.keySet())
                                + (value == null ? "" : ", not '" + value + "'"));
                    }
                    if (value.equals("drive") && System.getProperty(TRACK_PROPERTY, "").isEmpty()) {
                        badArgument("--scenario drive needs the track file in the system property " + TRACK_PROPERTY
                                + " (scripts/demo.sh sets it)");
                    }
                    scenario = value;
                    break;
                default:
                    badArgument("unknown argument '" + arg + "'");
            }
            if (separate) {
                i++;
            }
        }

        // The simulator loads a file named in the environment at the first
        // connect, over any setting made here, and a trace to replay answers
        // every request, so what runs is what the environment names.
        String replay = System.getenv(REPLAY_VARIABLE);
        String file = System.getenv(SCENARIO_FILE_VARIABLE);
        if (replay != null && !replay.isEmpty()) {
            System.out.println("scenario: replay of " + replay + " (from " + REPLAY_VARIABLE + ")"
                    + (Files.isReadable(Paths.get(replay)) ? "" : ", not readable: every request is refused")
                    + (scenario != null ? "; --scenario " + scenario + " is not applied" : ""));
        }
        if (file != null) {
            System.out.println("scenario: file " + file + " (from " + SCENARIO_FILE_VARIABLE + ")"
                    + (Files.isReadable(Paths.get(file)) ? "" : ", not readable: the simulator's defaults apply")
                    + (scenario != null ? "; --scenario " + scenario + " is not applied" : ""));
        }
        if (file == null && (replay == null || replay.isEmpty())) {
            if (scenario == null) {
                scenario = "default";
            }
            for (String[] kv : SCENARIOS.get(scenario)) {
                if (ModemSimulator.set(kv[0], kv[1]) != 0) {
                    throw new IllegalStateException("simulator refused " + kv[0] + " = " + kv[1]);
                }
            }
            System.out.println("scenario: " + scenario);
        }

        KelAdaptor adaptor = new KelAdaptor();
        adaptor.setFixListener(KelAdaptorDemo::printFix);
        System.out.println("init(" + logLevel + ") -> " + result(KelAdaptor.NativeMethod.INIT, adaptor.init(logLevel)));
        int connected = adaptor.connect();
        System.out.println("connect() -> " + result(KelAdaptor.NativeMethod.CONNECT, connected));
        if (connected != KelAdaptor.SUCCESS) {
            System.exit(EXIT_CONNECT_FAILED);
        }

        for (int i = 0; i < fixes; i++) {
            System.out.println("getKelFix(" + REQUEST_WORD + ") -> "
                    + result(KelAdaptor.NativeMethod.GET_KEL_FIX, adaptor.getKelFix(REQUEST_WORD)));
        }

        ModemSimulator.clearRequests();
        List<AccessPoint> scan = Arrays.asList(
                new AccessPoint("00:1a:2b:3c:4d:5e", -48, 6),
                new AccessPoint("f0:9f:c2:10:aa:01", -61, 11),
                new AccessPoint("a4:2b:b0:77:00:fe", -75, 36));
        int code = adaptor.sendWiFiScan(true, 48.1372, 11.5755, 35.0f, scan);
        System.out.println("sendWiFiScan(48.1372, 11.5755, hepe 35, " + scan.size() + " access points) -> "
                + result(KelAdaptor.NativeMethod.SEND_WIFI_FIX, code));
        for (ModemSimulator.Request r : ModemSimulator.requests()) {
            printRequest(r);
        }
    }

    private static String result(KelAdaptor.NativeMethod method, int code) {
        return code == KelAdaptor.SUCCESS ? "0" : code + " (" + method.describe(code) + ")";
    }

    /** The decimal value of option {@code name} in [min, max]; anything else ends with the usage line. */
    private static int number(String name, String text, int min, int max) {
        if (text != null) {
            try {
                int n = Integer.parseInt(text);
                if (n >= min && n <= max) {
                    return n;
                }
            } catch (NumberFormatException e) {
                // Falls through to the message below.
            }
        }
        badArgument(name + " needs a number from " + min + " to " + max + (text == null ? "" : ", not '" + text + "'"));
        return min;
    }

    /** Names what is wrong, then the usage line, on standard error. */
    private static void badArgument(String why) {
        System.err.println(COMMAND + ": " + why);
        usage(EXIT_USAGE);
    }

    private static void usage(int status) {
        String line = "usage: " + COMMAND + " [-h|--help] [--log-level 0..5] [--fixes N] [--scenario "
                + String.join("|", SCENARIOS.keySet()) + "]";
        if (status == 0) {
            System.out.println(line);
            System.out.println("Options also take the form --name=value.");
            System.out.println("A scenario file named in " + SCENARIO_FILE_VARIABLE
                    + " replaces --scenario (format: the simulator's README); a trace named in "
                    + REPLAY_VARIABLE + " answers every request as recorded.");
            System.out.println("With " + TRACE_VARIABLE + "=FILE in the environment the library captures its exchange"
                    + " with the modem into FILE, which " + REPLAY_VARIABLE + "=FILE replays and postcard_dump explains.");
        } else {
            System.err.println(line);
        }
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
