package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Many Java threads calling getKelFix and sendWiFiFix at once on one adaptor,
 * with the modem answering normally, and then answering after the native
 * time-out. Every call must return a code, the listener must hear exactly the
 * fixes whose call returned 0, and the arrays handed in must be untouched
 * after the late answers have all arrived.
 */
class KelAdaptorConcurrencyFaultTest {
    private static final int THREADS = 6;
    private static final int CALLS = 20;

    private final KelAdaptor adaptor = new KelAdaptor();
    private final ConcurrentLinkedQueue<KelFix> fixes = new ConcurrentLinkedQueue<>();

    @BeforeEach
    void setUp() {
        assertEquals(0, ModemSimulator.waitIdle(5000));
        ModemSimulator.reset();
        adaptor.setFixListener(fixes::add);
        assertEquals(0, adaptor.init(KelAdaptor.LOG_OFF));
        assertEquals(0, adaptor.connect());
    }

    @AfterEach
    void tearDown() {
        assertEquals(0, ModemSimulator.waitIdle(5000));
        ModemSimulator.reset();
    }

    /** Codes returned by each kind of call, over every thread. */
    private static final class Outcome {
        final ConcurrentLinkedQueue<Integer> fixCodes = new ConcurrentLinkedQueue<>();
        final ConcurrentLinkedQueue<Integer> wifiCodes = new ConcurrentLinkedQueue<>();
        final List<int[][]> arrays = new ArrayList<>();
        final ConcurrentLinkedQueue<Throwable> thrown = new ConcurrentLinkedQueue<>();
    }

    private Outcome burst(int callsPerThread) throws InterruptedException {
        Outcome outcome = new Outcome();
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            final int id = t;
            int[] macs = {id, 1, 2, 3, 4, 5, id, 6, 7, 8, 9, 10};
            int[] rssis = {-40 - id, -70};
            int[] channels = {1 + id, 11};
            synchronized (outcome.arrays) {
                outcome.arrays.add(new int[][] {macs, rssis, channels});
            }
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    for (int i = 0; i < callsPerThread; i++) {
                        outcome.fixCodes.add(adaptor.getKelFix(i));
                        outcome.wifiCodes.add(adaptor.sendWiFiFix(i % 2 == 0, 48.1, 11.5, 25f, macs, rssis, channels));
                    }
                } catch (Throwable e) {
                    outcome.thrown.add(e);
                }
            });
            thread.start();
            threads.add(thread);
        }
        start.countDown();
        for (Thread thread : threads) {
            thread.join(120_000);
            assertTrue(!thread.isAlive(), "a caller hung");
        }
        assertTrue(outcome.thrown.isEmpty(), () -> "a call threw: " + outcome.thrown.peek());
        return outcome;
    }

    private static int count(ConcurrentLinkedQueue<Integer> codes, int code) {
        int n = 0;
        for (int c : codes) {
            if (c == code) n++;
        }
        return n;
    }

    @Test
    void burstOfCallsFromManyThreadsEachGetTheirAnswer() throws InterruptedException {
        Outcome outcome = burst(CALLS);
        assertEquals(THREADS * CALLS, count(outcome.fixCodes, 0));
        assertEquals(THREADS * CALLS, count(outcome.wifiCodes, 0));
        assertEquals(THREADS * CALLS, fixes.size());
    }

    @Test
    void lateAnswersDuringABurstReachNoCallerAndNoArray() throws InterruptedException {
        // Longer than the native one-second time-out: every call gives up first.
        assertEquals(0, ModemSimulator.set("delay_ms", "1300"));
        Outcome outcome = burst(2);
        assertEquals(THREADS * 2, count(outcome.fixCodes, 2), "a timed-out fix request gives 2");
        assertEquals(THREADS * 2, count(outcome.wifiCodes, 10), "a timed-out injection gives 10");
        assertEquals(0, ModemSimulator.waitIdle(10_000));
        assertTrue(fixes.isEmpty(), "no fix reported from a late answer");
        for (int t = 0; t < THREADS; t++) {
            int[][] a = outcome.arrays.get(t);
            assertArrayEquals(new int[] {t, 1, 2, 3, 4, 5, t, 6, 7, 8, 9, 10}, a[0]);
            assertArrayEquals(new int[] {-40 - t, -70}, a[1]);
            assertArrayEquals(new int[] {1 + t, 11}, a[2]);
        }

        // The service answers in time again: the adaptor serves as before.
        assertEquals(0, ModemSimulator.set("delay_ms", "0"));
        AtomicInteger ok = new AtomicInteger();
        if (adaptor.getKelFix(7) == 0) ok.incrementAndGet();
        if (adaptor.sendWiFiFix(true, 1, 2, 3f, new int[6], new int[1], new int[1]) == 0) ok.incrementAndGet();
        assertEquals(2, ok.get());
        assertEquals(1, fixes.size());
    }
}
