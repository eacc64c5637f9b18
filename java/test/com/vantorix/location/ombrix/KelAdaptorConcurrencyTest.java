package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * Eight threads, each with an adaptor of its own, calling init, connect,
 * getKelFix and sendWiFiScan at once, round after round, while the modem
 * client fails to open, then opens and answers at once, then answers late.
 *
 * The modem client opens once per process and stays open, so the class needs
 * a JVM in which nothing has connected yet, and its tests run in order: the
 * failing opens first.
 */
@Tag("own-jvm")
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class KelAdaptorConcurrencyTest {
    private static final int THREADS = 8;

    // The simulator's fix for this test; every reported fix must carry it.
    private static final double LATITUDE = -33.8688197;
    private static final double LONGITUDE = 151.2092955;
    private static final float UNCERTAINTY = 12.5f;
    private static final long TIMESTAMP_MS = 1767052800123L;

    private static final int INIT = 0;
    private static final int CONNECT = 1;
    private static final int FIX = 2;
    private static final int WIFI = 3;
    private static final String[] CALL_NAMES = {"init", "connect", "getKelFix", "sendWiFiScan"};

    /** One thread's adaptor, scan and tally. */
    private static final class Caller {
        final int index;
        final KelAdaptor adaptor = new KelAdaptor();
        final List<AccessPoint> scan;
        final int[] calls = new int[4];
        volatile Thread thread;
        // Written by the listener, which must run on this caller's thread.
        int heard;
        KelFix lastHeard;

        Caller(int index, ConcurrentLinkedQueue<String> faults) {
            this.index = index;
            this.scan = Arrays.asList(new AccessPoint(new int[] {index, 1, 2, 3, 4, 5}, -40 - index, 1 + index),
                    new AccessPoint(new int[] {index, 6, 7, 8, 9, 10}, -70, 11));
            adaptor.setFixListener(fix -> {
                if (Thread.currentThread() != thread) {
                    faults.add("caller " + index + ": a fix reached its listener on " + Thread.currentThread());
                }
                heard++;
                lastHeard = fix;
            });
        }
    }

    private final ConcurrentLinkedQueue<String> faults = new ConcurrentLinkedQueue<>();

    @AfterEach
    void tearDown() {
        assertEquals(0, ModemSimulator.waitIdle(5000));
        ModemSimulator.reset();
    }

    private static void set(String key, String value) {
        assertEquals(0, ModemSimulator.set(key, value), key);
    }

    private static void setFix(String field, String value) {
        set("fix.131." + field, value);
        set("fix.103." + field, value);
    }

    /** The calls one thread makes in one round, in order. */
    private interface Plan {
        int[] calls(int caller, int round);
    }

    /**
     * All four calls, each thread starting with another one so that every
     * pair of calls overlaps; in the first round every thread connects first,
     * so its other calls come after its own connect.
     */
    private static final Plan ALL_FOUR = (caller, round) -> {
        int[] calls = new int[4];
        for (int k = 0; k < 4; k++) {
            calls[k] = round == 0 ? (CONNECT + k) % 4 : (caller + round + k) % 4;
        }
        return calls;
    };

    /**
     * Runs rounds of calls on every thread at once, each round starting
     * together, and checks each code against the expected one (by call:
     * init, connect, getKelFix, sendWiFiScan). Returns the number of calls.
     */
    private int rounds(int rounds, Plan plan, int[] expected) throws InterruptedException {
        // Every phase starts after a successful init, so a getKelFix never
        // has a reason to give GET_KEL_FIX_NOT_INITIALISED.
        assertEquals(0, new KelAdaptor().init(KelAdaptor.LOG_OFF));
        CyclicBarrier barrier = new CyclicBarrier(THREADS);
        List<Caller> callers = new ArrayList<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            Caller c = new Caller(t, faults);
            callers.add(c);
            Thread thread = new Thread(() -> {
                try {
                    for (int r = 0; r < rounds; r++) {
                        barrier.await();
                        for (int which : plan.calls(c.index, r)) {
                            call(c, which, r, expected);
                        }
                    }
                } catch (Throwable e) {
                    faults.add("caller " + c.index + " threw " + e);
                    barrier.reset();
                }
            }, "caller-" + t);
            c.thread = thread;
            threads.add(thread);
        }
        threads.forEach(Thread::start);
        for (Thread thread : threads) {
            thread.join(60_000);
            assertTrue(!thread.isAlive(), thread.getName() + " hung");
        }
        int total = 0;
        for (Caller c : callers) {
            for (int n : c.calls) total += n;
        }
        assertTrue(faults.isEmpty(), () -> faults.size() + " faults, first: " + faults.peek());
        return total;
    }

    private void call(Caller c, int which, int round, int[] expected) {
        int code;
        switch (which) {
            case INIT:
                code = c.adaptor.init(KelAdaptor.LOG_OFF);
                break;
            case CONNECT:
                code = c.adaptor.connect();
                break;
            case FIX: {
                int before = c.heard;
                code = c.adaptor.getKelFix(round);
                int reported = c.heard - before;
                if (reported != (code == 0 ? 1 : 0)) {
                    faults.add("caller " + c.index + ": getKelFix gave " + code + " and reported " + reported);
                } else if (code == 0 && !carriesTheSimulatorsFix(c.lastHeard)) {
                    faults.add("caller " + c.index + ": a fix other than the simulator's: " + c.lastHeard);
                }
                break;
            }
            default:
                code = c.adaptor.sendWiFiScan(round % 2 == 0, 48.1, 11.5, 30f, c.scan);
                break;
        }
        c.calls[which]++;
        if (code != expected[which]) {
            faults.add(String.format(Locale.ROOT, "caller %d round %d: %s gave %d (%s), expected %d", c.index, round,
                    CALL_NAMES[which], code, describe(which, code), expected[which]));
        }
    }

    private static String describe(int which, int code) {
        return KelAdaptor.NativeMethod.values()[which].describe(code);
    }

    private static boolean carriesTheSimulatorsFix(KelFix f) {
        return f != null && f.latitudeValid && f.longitudeValid && f.uncertaintyValid && f.timestampValid
                && f.latitude == LATITUDE && f.longitude == LONGITUDE && f.uncertainty == UNCERTAINTY
                && f.timestampMs == TIMESTAMP_MS;
    }

    @Test
    @Order(1)
    void failingOpensAreReportedToEveryCallerAndNothingIsSent() throws InterruptedException {
        ModemSimulator.reset();
        int connects = 0;
        // Each way an open can fail; the one that leaves a handle behind must
        // not let a concurrent call use it.
        String[][] modes = {{"fail", "2"}, {"failwithhandle", "2"}, {"nohandle", "3"}};
        for (String[] mode : modes) {
            set("open", mode[0]);
            int code = Integer.parseInt(mode[1]);
            rounds(30, ALL_FOUR,
                    new int[] {0, code, KelAdaptor.GET_KEL_FIX_REQUEST_FAILED, KelAdaptor.SEND_WIFI_FIX_NOT_SENT});
            connects += THREADS * 30;
        }
        assertEquals(0, ModemSimulator.requestCount(), "a request was sent although no open succeeded");
        int opens = ModemSimulator.openCount();
        assertTrue(opens >= 3 && opens <= connects, "opens: " + opens);
    }

    @Test
    @Order(2)
    void promptAnswersOpenOnceAndReachTheCallerThatAsked() throws InterruptedException {
        ModemSimulator.reset();
        set("delay_ms", "0");
        setFix("latitude", Double.toString(LATITUDE));
        setFix("longitude", Double.toString(LONGITUDE));
        setFix("uncertainty", Float.toString(UNCERTAINTY));
        setFix("timestampMs", Long.toString(TIMESTAMP_MS));

        long start = System.nanoTime();
        int calls = rounds(300, ALL_FOUR, new int[] {0, 0, 0, 0});
        double seconds = (System.nanoTime() - start) / 1e9;
        System.out.printf(Locale.ROOT, "%d threads: %d calls in %.2f s, %.0f calls/s%n", THREADS, calls, seconds,
                calls / seconds);
        assertEquals(1, ModemSimulator.openCount(), "the client is opened once");

        // Each injection carries the scan of the thread that sent it.
        int checked = 0;
        for (ModemSimulator.Request r : ModemSimulator.requests()) {
            if (r.id != 71) continue;
            ByteBuffer b = ByteBuffer.wrap(r.payload).order(ByteOrder.LITTLE_ENDIAN);
            int t = b.get(48) & 0xFF;
            assertEquals(2, b.getInt(44));
            assertTrue(t < THREADS);
            assertEquals(-40 - t, b.getInt(48 + 8));
            assertEquals(1 + t, b.getShort(48 + 12));
            assertEquals(t, b.get(48 + 16) & 0xFF);
            assertEquals(6, b.get(48 + 17));
            checked++;
        }
        assertTrue(checked > 0);
    }

    @Test
    @Order(3)
    void lateAnswersAreWaitedForOrTimeOutAndTheAdaptorServesOn() throws InterruptedException {
        ModemSimulator.reset();
        setFix("latitude", Double.toString(LATITUDE));
        setFix("longitude", Double.toString(LONGITUDE));
        setFix("uncertainty", Float.toString(UNCERTAINTY));
        setFix("timestampMs", Long.toString(TIMESTAMP_MS));
        // Late, but within the one-second time-out.
        set("delay_ms", "250");
        rounds(1, ALL_FOUR, new int[] {0, 0, 0, 0});
        // After the time-out: every request gives up, the answers come later.
        // Answers are matched to waiting requests by id alone, so each thread
        // makes one request, all at once, for no answer to meet a later one.
        set("delay_ms", "1200");
        rounds(1, (caller, round) -> new int[] {INIT, CONNECT, caller % 2 == 0 ? FIX : WIFI},
                new int[] {0, 0, KelAdaptor.GET_KEL_FIX_REQUEST_FAILED, KelAdaptor.SEND_WIFI_FIX_NOT_SENT});
        // Prompt again while the late answers arrive.
        set("delay_ms", "0");
        rounds(3, ALL_FOUR, new int[] {0, 0, 0, 0});
        assertEquals(0, ModemSimulator.waitIdle(5000));
        assertEquals(0, ModemSimulator.openCount(), "the open client is kept");
    }
}
