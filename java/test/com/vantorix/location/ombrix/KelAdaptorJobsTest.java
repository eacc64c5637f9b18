package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * The adaptor's jobs on a real JVM against the modem simulator. This machine
 * has no /etc/ombrix.conf, so fixes come from the WWAN request (131).
 */
class KelAdaptorJobsTest {
    private final KelAdaptor adaptor = new KelAdaptor();
    private final List<KelFix> fixes = new ArrayList<>();

    @BeforeEach
    void setUp() {
        assertEquals(0, ModemSimulator.waitIdle(3000));
        ModemSimulator.reset();
        adaptor.setFixListener(fixes::add);
        assertEquals(0, adaptor.init(KelAdaptor.LOG_OFF));
        assertEquals(0, adaptor.connect());
        ModemSimulator.clearRequests();
    }

    private static ByteBuffer payload(ModemSimulator.Request r) {
        return ByteBuffer.wrap(r.payload).order(ByteOrder.LITTLE_ENDIAN);
    }

    @Test
    void connectOpensOnlyOnce() {
        ModemSimulator.reset();
        assertEquals(0, adaptor.connect());
        assertEquals(0, adaptor.connect());
        assertEquals(0, ModemSimulator.openCount(), "already open: nothing is opened again");
    }

    @Test
    void wwanFixReachesTheListenerWithEveryField() {
        long before = System.currentTimeMillis();
        assertEquals(0, adaptor.getKelFix(0x01020304));
        long after = System.currentTimeMillis();

        ModemSimulator.Request[] sent = ModemSimulator.requests();
        assertEquals(1, sent.length);
        assertEquals(131, sent[0].id);
        assertEquals(0x01020304, payload(sent[0]).getInt(0));

        assertEquals(1, fixes.size());
        KelFix f = fixes.get(0);
        assertFalse(f.techValid);
        assertEquals(0, f.tech);
        assertTrue(f.latitudeValid && f.longitudeValid && f.uncertaintyValid && f.timestampValid);
        assertEquals(48.1372640, f.latitude, 1e-9);
        assertEquals(11.5754970, f.longitude, 1e-9);
        assertEquals(25.0f, f.uncertainty);
        assertTrue(f.timestampMs >= before - 5 && f.timestampMs <= after + 5, "the service's own time");
        assertEquals(f, adaptor.lastFix());
    }

    @Test
    void wwanFixWithoutTimestampKeepsTheServiceValue() {
        assertEquals(0, ModemSimulator.set("fix.131.timestampValid", "0"));
        assertEquals(0, ModemSimulator.set("fix.131.timestampMs", "12345"));
        assertEquals(0, ModemSimulator.set("fix.131.latitudeValid", "0"));
        assertEquals(0, adaptor.getKelFix(0));
        KelFix f = fixes.get(0);
        assertFalse(f.timestampValid);
        assertEquals(12345L, f.timestampMs);
        assertFalse(f.latitudeValid);
        assertFalse(f.hasPosition());
    }

    @Test
    void failedRequestsReturnTwoAndReportNothing() {
        assertEquals(0, ModemSimulator.set("status.131", "4"));
        assertEquals(2, adaptor.getKelFix(0));
        assertEquals(0, ModemSimulator.set("status.131", "0"));
        assertEquals(0, ModemSimulator.set("fail.131", "1"));
        assertEquals(2, adaptor.getKelFix(0));
        assertTrue(fixes.isEmpty());
        assertNull(adaptor.lastFix());
    }

    @Test
    void wifiScanIsInjectedWithItsPosition() {
        List<AccessPoint> scan = Arrays.asList(new AccessPoint("00:1a:2b:3c:4d:5e", -48, 6),
                new AccessPoint("f0-9f-c2-10-aa-01", -61, 11));
        assertEquals(0, adaptor.sendWiFiScan(true, 48.1, 11.5, 300.5f, scan));

        ModemSimulator.Request[] sent = ModemSimulator.requests();
        assertEquals(2, sent.length);
        assertEquals(57, sent[0].id);
        assertEquals(144, sent[0].payload.length);
        ByteBuffer coarse = payload(sent[0]);
        assertEquals(48.1, coarse.getDouble(8));
        assertEquals(11.5, coarse.getDouble(24));
        assertEquals(1000.0f, coarse.getFloat(36));
        assertEquals(300.5f, coarse.getFloat(132));

        assertEquals(71, sent[1].id);
        assertEquals(2520, sent[1].payload.length);
        ByteBuffer ap = payload(sent[1]);
        assertEquals(1147710705.0, ap.getDouble(16));
        assertEquals(137200344.0, ap.getDouble(24));
        assertEquals(2, ap.getInt(44));
        byte[] mac = new byte[6];
        ap.position(48 + 16);
        ap.get(mac);
        assertArrayEquals(new byte[] {(byte) 0xf0, (byte) 0x9f, (byte) 0xc2, 0x10, (byte) 0xaa, 0x01}, mac);
        assertEquals(-61, ap.getInt(48 + 16 + 8));
        assertEquals(11, ap.getShort(48 + 16 + 12));
    }

    @Test
    void wifiInjectionWithoutPositionOrScanSendsOnlyPlaceholders() {
        assertEquals(0, adaptor.sendWiFiFix(false, 0, 0, 0, null, null, null));
        ModemSimulator.Request[] sent = ModemSimulator.requests();
        assertEquals(1, sent.length);
        assertEquals(71, sent[0].id);
        ByteBuffer ap = payload(sent[0]);
        assertEquals(0, ap.get(8));
        assertEquals(5, ap.getInt(36));
        assertEquals(4, ap.getInt(44));
    }

    @Test
    void malformedScansAreRefusedBeforeAnythingIsSent() {
        assertEquals(2, adaptor.sendWiFiFix(true, 1, 2, 3, new int[7], new int[1], new int[1]));
        assertEquals(3, adaptor.sendWiFiFix(true, 1, 2, 3, new int[12], new int[2], new int[3]));
        assertEquals(3, adaptor.sendWiFiFix(true, 1, 2, 3, new int[6], null, new int[1]));
        assertEquals(0, ModemSimulator.requestCount());
    }

    @Test
    void modemRefusalGivesTen() {
        assertEquals(0, ModemSimulator.set("status.57", "5"));
        assertEquals(10, adaptor.sendWiFiFix(true, 1, 2, 3, null, null, null));
        assertEquals(1, ModemSimulator.requestCount(), "71 is not sent after 57 failed");
    }

    @Test
    void positionsOffTheGlobeAreRefusedWithFiveAndNothingIsSent() {
        double nan = Double.NaN;
        double inf = Double.POSITIVE_INFINITY;
        double[][] bad = {
            {nan, nan, 30}, {nan, 11.5, 30}, {48.1, nan, 30}, {48.1, 11.5, nan},
            {inf, 11.5, 30}, {48.1, -inf, 30}, {48.1, 11.5, inf},
            {95, 11.5, 30}, {-90.5, 11.5, 30}, {48.1, 200, 30}, {48.1, -180.5, 30}, {48.1, 11.5, -1},
        };
        for (double[] p : bad) {
            assertEquals(KelAdaptor.SEND_WIFI_FIX_BAD_POSITION,
                    adaptor.sendWiFiFix(true, p[0], p[1], (float) p[2], new int[6], new int[1], new int[1]),
                    Arrays.toString(p));
        }
        assertEquals(0, ModemSimulator.requestCount());
        // Without a position the values are not looked at.
        assertEquals(0, adaptor.sendWiFiFix(false, nan, inf, Float.NaN, null, null, null));
    }

    @Test
    void writesToTheScanArraysDuringTheCallAreKept() throws InterruptedException {
        assertEquals(0, ModemSimulator.set("delay_ms", "300"));
        int[] rssis = {-50};
        Thread writer = new Thread(() -> {
            // Once the modem has the request the call holds the elements.
            long deadline = System.nanoTime() + 5_000_000_000L;
            while (ModemSimulator.requestCount() == 0 && System.nanoTime() < deadline) {
                Thread.yield();
            }
            rssis[0] = -99;
        });
        writer.start();
        assertEquals(0, adaptor.sendWiFiFix(false, 0, 0, 0, new int[] {1, 2, 3, 4, 5, 6}, rssis, new int[] {6}));
        writer.join(10_000);
        assertEquals(-99, rssis[0], "the array is only read, never written back");
    }
}
