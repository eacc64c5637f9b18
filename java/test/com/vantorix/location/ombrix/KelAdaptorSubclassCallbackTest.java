package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * A subclass that declares its own location_report beside plain objects: each
 * fix reaches the callback of the object getKelFix was called on, whichever
 * class the last init saw. Run under -Xcheck:jni, where calling one class's
 * method on an object of another aborts the JVM.
 */
class KelAdaptorSubclassCallbackTest {
    private static final int THREADS = 4;
    private static final int ROUNDS = 40;

    /** Takes the fixes itself; the base class's callback never sees them. */
    static final class OwnCallback extends KelAdaptor {
        final AtomicInteger heard = new AtomicInteger();

        @SuppressWarnings("unused")
        private void location_report(boolean techValid, int tech, boolean latitudeValid, double latitude,
                                     boolean longitudeValid, double longitude, boolean uncertaintyValid,
                                     float uncertainty, boolean timestampValid, long timestampMs) {
            heard.incrementAndGet();
        }
    }

    @BeforeEach
    void setUp() {
        assertEquals(0, ModemSimulator.waitIdle(3000));
        ModemSimulator.reset();
        assertEquals(0, new KelAdaptor().init(KelAdaptor.LOG_OFF));
        assertEquals(0, new KelAdaptor().connect());
    }

    @Test
    void eachFixGoesToTheCallbackOfItsOwnObject() throws Exception {
        CyclicBarrier start = new CyclicBarrier(THREADS);
        ConcurrentLinkedQueue<String> faults = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        for (int t = 0; t < THREADS; t++) {
            final boolean own = t % 2 == 0;
            threads.add(new Thread(() -> {
                KelAdaptor plain = new KelAdaptor();
                OwnCallback derived = new OwnCallback();
                int plainFixes = 0;
                try {
                    start.await();
                    for (int round = 0; round < ROUNDS; round++) {
                        // Threads alternate which class the last init saw.
                        KelAdaptor initialised = (round % 2 == 0) == own ? derived : plain;
                        check(faults, "init", 0, initialised.init(KelAdaptor.LOG_OFF));
                        check(faults, "plain getKelFix", 0, plain.getKelFix(round));
                        plainFixes++;
                        check(faults, "own getKelFix", 0, derived.getKelFix(round));
                    }
                } catch (Exception e) {
                    faults.add(e.toString());
                }
                check(faults, "fixes heard by the subclass", ROUNDS, derived.heard.get());
                if (derived.lastFix() != null) faults.add("the base callback ran on the subclass object");
                if (plainFixes > 0 && plain.lastFix() == null) faults.add("the plain object heard no fix");
            }));
        }
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join(60_000);
        assertEquals(List.of(), new ArrayList<>(faults));
    }

    @Test
    void aPlainObjectAfterInitOnTheSubclassGetsItsOwnFix() {
        OwnCallback derived = new OwnCallback();
        assertEquals(0, derived.init(KelAdaptor.LOG_OFF));
        KelAdaptor plain = new KelAdaptor();
        assertEquals(0, plain.getKelFix(0));
        assertEquals(0, derived.heard.get());
        assertEquals(0, derived.getKelFix(0));
        assertEquals(1, derived.heard.get());
        assertNull(derived.lastFix());
        assertEquals(true, plain.lastFix() != null);
    }

    private static void check(ConcurrentLinkedQueue<String> faults, String what, int expected, int actual) {
        if (expected != actual) faults.add(what + ": expected " + expected + ", got " + actual);
    }
}
