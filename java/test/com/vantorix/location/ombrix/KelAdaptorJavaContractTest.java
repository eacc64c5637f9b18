package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** What the Java class adds to the native methods: code names, the listener's thread, argument checks, values. */
class KelAdaptorJavaContractTest {
    private final KelAdaptor adaptor = new KelAdaptor();

    @BeforeEach
    void setUp() {
        assertEquals(0, ModemSimulator.waitIdle(3000));
        ModemSimulator.reset();
        assertEquals(0, adaptor.init(KelAdaptor.LOG_OFF));
        assertEquals(0, adaptor.connect());
        ModemSimulator.clearRequests();
    }

    @Test
    void describeReadsACodeInTheContextOfItsMethod() {
        assertEquals("success", KelAdaptor.describe(KelAdaptor.NativeMethod.CONNECT, 0));
        // 3 is a different failure for each method that returns it.
        assertNotEquals(KelAdaptor.describe(KelAdaptor.NativeMethod.CONNECT, 3),
                KelAdaptor.describe(KelAdaptor.NativeMethod.GET_KEL_FIX, 3));
        assertTrue(KelAdaptor.NativeMethod.SEND_WIFI_FIX.describe(5).contains("HEPE"));
        assertEquals("unknown code 5 of CONNECT", KelAdaptor.NativeMethod.CONNECT.describe(5));
    }

    @Test
    void theListenerRunsInsideGetKelFixOnTheCallingThread() throws InterruptedException {
        List<Thread> threads = Collections.synchronizedList(new ArrayList<>());
        adaptor.setFixListener(fix -> threads.add(Thread.currentThread()));
        int[] codeAndReportsOnReturn = {-1, -1};
        Thread caller = new Thread(() -> {
            codeAndReportsOnReturn[0] = adaptor.getKelFix(0);
            codeAndReportsOnReturn[1] = threads.size();
        });
        caller.start();
        caller.join(10_000);
        assertEquals(Collections.singletonList(caller), threads);
        assertArrayEquals(new int[] {0, 1}, codeAndReportsOnReturn, "reported before getKelFix returned");
    }

    @Test
    void anExceptionFromTheListenerIsThrownByGetKelFix() {
        RuntimeException thrown = new IllegalStateException("listener failed");
        adaptor.setFixListener(fix -> {
            throw thrown;
        });
        assertSame(thrown, assertThrows(IllegalStateException.class, () -> adaptor.getKelFix(1)));
        assertNotNull(adaptor.lastFix(), "the fix was reported before the listener threw");

        // Nothing is left pending: the next calls work as before.
        List<KelFix> fixes = new ArrayList<>();
        adaptor.setFixListener(fixes::add);
        assertEquals(0, adaptor.getKelFix(2));
        assertEquals(1, fixes.size());
        assertEquals(0, adaptor.sendWiFiScan(false, 0, 0, 0, null));
    }

    @Test
    void sendWiFiScanRefusesProgrammerErrorsBeforeSendingAnything() {
        List<AccessPoint> scan = Collections.singletonList(new AccessPoint("00:1a:2b:3c:4d:5e", -48, 6));
        double[][] badPositions = {
            {Double.NaN, 11.5, 30}, {48.1, Double.NaN, 30}, {48.1, 11.5, Float.NaN},
            {Double.POSITIVE_INFINITY, 11.5, 30}, {48.1, Double.NEGATIVE_INFINITY, 30},
            {48.1, 11.5, Float.POSITIVE_INFINITY}, {90.001, 11.5, 30}, {-90.001, 11.5, 30},
            {48.1, 180.001, 30}, {48.1, -180.001, 30}, {48.1, 11.5, -0.5},
        };
        for (double[] p : badPositions) {
            assertThrows(IllegalArgumentException.class,
                    () -> adaptor.sendWiFiScan(true, p[0], p[1], (float) p[2], scan), Arrays.toString(p));
        }
        assertThrows(IllegalArgumentException.class,
                () -> adaptor.sendWiFiScan(true, 48.1, 11.5, 30, Arrays.asList(scan.get(0), null)));
        assertEquals(0, ModemSimulator.requestCount());

        // The limits themselves are positions, and without a position the values are not looked at.
        assertEquals(0, adaptor.sendWiFiScan(true, -90, 180, 0, scan));
        assertEquals(0, adaptor.sendWiFiScan(true, 90, -180, Float.MAX_VALUE, scan));
        assertEquals(0, adaptor.sendWiFiScan(false, Double.NaN, 500, -1, scan));
    }

    @Test
    void anAccessPointHoldsOnlyWhatTheRecordCan() {
        String[] badText = {"00:1a:2b:3c:4d", "00:1a:2b:3c:4d:5e:6f", "00:1a:2b:3c:4d:100", "00:1a:2b:3c:4d:-1",
                            "00:1a:2b:3c:4d:+1", "00:1a:2b:3c:4d:", "zz:1a:2b:3c:4d:5e", null};
        for (String mac : badText) {
            assertThrows(IllegalArgumentException.class, () -> new AccessPoint(mac, -50, 1), mac);
        }
        int[][] badOctets = {{0, 1, 2, 3, 4, 256}, {-1, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, null};
        for (int[] mac : badOctets) {
            assertThrows(IllegalArgumentException.class, () -> new AccessPoint(mac, -50, 1), Arrays.toString(mac));
        }
        // The record's channel has 16 bits; its RSSI is a whole int.
        for (int channel : new int[] {-1, AccessPoint.MAX_CHANNEL + 1, Integer.MIN_VALUE}) {
            assertThrows(IllegalArgumentException.class, () -> new AccessPoint("00:1a:2b:3c:4d:5e", -50, channel),
                    "channel " + channel);
            assertThrows(IllegalArgumentException.class, () -> new AccessPoint(new int[6], -50, channel),
                    "channel " + channel);
        }
        assertEquals(AccessPoint.MAX_CHANNEL, new AccessPoint(new int[6], Integer.MIN_VALUE, 65535).channel);
        assertEquals(0, new AccessPoint("00-1A-2b-3c-4d-5e", Integer.MAX_VALUE, 0).channel);

        int[] octets = {0xf0, 0x9f, 0xc2, 0x10, 0xaa, 0x01};
        AccessPoint ap = new AccessPoint(octets, -61, 11);
        octets[0] = 999;
        assertEquals("f0:9f:c2:10:aa:01 rssi -61 channel 11", ap.toString(), "the octets are the access point's own");
    }

    @Test
    void initRefusesALevelOutsideZeroToFive() {
        for (int level : new int[] {-1, 6, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            IllegalArgumentException e =
                    assertThrows(IllegalArgumentException.class, () -> adaptor.init(level), "level " + level);
            assertTrue(e.getMessage().endsWith(": " + level), e.getMessage());
        }
        assertEquals(0, adaptor.init(KelAdaptor.LOG_VERBOSE));
        assertEquals(0, adaptor.init(KelAdaptor.LOG_OFF));
    }

    @Test
    void aFixIsAValue() {
        KelFix fix = new KelFix(true, 0x21, true, 48.137264, true, 11.575497, true, 25f, true, 1709294400123L);
        assertEquals("lat 48.1372640 lon 11.5754970 unc 25.0 m time 2024-03-01T12:00:00.123Z tech 0x21",
                fix.toString());
        assertEquals("lat - lon - unc - time - tech -",
                new KelFix(false, 1, false, 1, false, 2, false, 3, false, 4).toString());

        KelFix same = new KelFix(true, 0x21, true, 48.137264, true, 11.575497, true, 25f, true, 1709294400123L);
        assertEquals(fix, same);
        assertEquals(fix.hashCode(), same.hashCode());
        assertNotEquals(fix, null);
        assertNotEquals(fix, (Object) "lat 48.1372640");
        // Each field on its own makes a different fix.
        KelFix[] oneFieldOff = {
            new KelFix(false, 0x21, true, 48.137264, true, 11.575497, true, 25f, true, 1709294400123L),
            new KelFix(true, 0x20, true, 48.137264, true, 11.575497, true, 25f, true, 1709294400123L),
            new KelFix(true, 0x21, false, 48.137264, true, 11.575497, true, 25f, true, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137265, true, 11.575497, true, 25f, true, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137264, false, 11.575497, true, 25f, true, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137264, true, 11.575498, true, 25f, true, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137264, true, 11.575497, false, 25f, true, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137264, true, 11.575497, true, 25.5f, true, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137264, true, 11.575497, true, 25f, false, 1709294400123L),
            new KelFix(true, 0x21, true, 48.137264, true, 11.575497, true, 25f, true, 1709294400124L),
        };
        for (int i = 0; i < oneFieldOff.length; i++) {
            assertNotEquals(fix, oneFieldOff[i], "field " + i);
            assertNotEquals(fix.hashCode(), oneFieldOff[i].hashCode(), "field " + i);
        }
        // Numbers compare as Double.equals and Float.equals do.
        assertEquals(new KelFix(false, 0, false, Double.NaN, false, 0, false, Float.NaN, false, 0),
                new KelFix(false, 0, false, Double.NaN, false, 0, false, Float.NaN, false, 0));
        assertNotEquals(new KelFix(false, 0, false, 0.0, false, 0, false, 0f, false, 0),
                new KelFix(false, 0, false, -0.0, false, 0, false, 0f, false, 0));
    }

    @Test
    void anAccessPointIsAValue() {
        AccessPoint ap = new AccessPoint("f0:9f:c2:10:aa:01", -61, 11);
        // The same reading however its MAC was written.
        AccessPoint same = new AccessPoint(new int[] {0xf0, 0x9f, 0xc2, 0x10, 0xaa, 0x01}, -61, 11);
        assertEquals(ap, same);
        assertEquals(ap.hashCode(), same.hashCode());
        assertEquals(ap.toString(), same.toString());
        assertEquals(ap, new AccessPoint("F0-9F-C2-10-AA-1", -61, 11));
        assertNotEquals(ap, null);
        assertNotEquals(ap, (Object) ap.toString());
        // Each field on its own makes another access point, printed otherwise.
        AccessPoint[] oneFieldOff = {
            new AccessPoint("f0:9f:c2:10:aa:02", -61, 11),
            new AccessPoint("00:9f:c2:10:aa:01", -61, 11),
            new AccessPoint("f0:9f:c2:10:aa:01", -60, 11),
            new AccessPoint("f0:9f:c2:10:aa:01", -61, 12),
        };
        for (AccessPoint other : oneFieldOff) {
            assertNotEquals(ap, other, other.toString());
            assertNotEquals(ap.hashCode(), other.hashCode(), other.toString());
            assertNotEquals(ap.toString(), other.toString());
        }
        // A set keeps one of equal access points.
        Set<AccessPoint> set = new HashSet<>(Arrays.asList(ap, same, oneFieldOff[0]));
        assertEquals(2, set.size());
    }
}
