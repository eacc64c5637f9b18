package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vantorix.location.ombrix.sim.ModemSimulator;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * Runs only in a JVM that sees an /etc/ombrix.conf selecting the
 * best-available fix (the test command starts one in a private mount
 * namespace and sets OMBRIX_EXPECT_BEST_FIX).
 */
class KelAdaptorBestFixTest {
    @Test
    void bestFixWithoutTimestampCarriesTheLocalTime() {
        assumeTrue(System.getenv("OMBRIX_EXPECT_BEST_FIX") != null, "needs the overlaid /etc/ombrix.conf");
        KelAdaptor adaptor = new KelAdaptor();
        List<KelFix> fixes = new ArrayList<>();
        adaptor.setFixListener(fixes::add);
        assertEquals(0, adaptor.init(KelAdaptor.LOG_OFF));
        assertEquals(0, adaptor.connect());
        ModemSimulator.clearRequests();
        assertEquals(0, ModemSimulator.set("fix.103.timestampValid", "0"));
        assertEquals(0, ModemSimulator.set("fix.103.timestampMs", "7"));
        assertEquals(0, ModemSimulator.set("fix.103.tech", "36"));

        long before = System.currentTimeMillis();
        assertEquals(0, adaptor.getKelFix(9));
        long after = System.currentTimeMillis();

        ModemSimulator.Request[] sent = ModemSimulator.requests();
        assertEquals(1, sent.length);
        assertEquals(103, sent[0].id);
        KelFix f = fixes.get(0);
        assertTrue(f.techValid);
        assertEquals(36, f.tech);
        assertTrue(f.timestampValid, "the local time stands in and is valid");
        assertTrue(f.timestampMs >= before && f.timestampMs <= after + 1);
        assertEquals(48.1372640, f.latitude, 1e-9);

        // With its own timestamp the service's value reaches Java.
        assertEquals(0, ModemSimulator.set("fix.103.timestampValid", "1"));
        assertEquals(0, adaptor.getKelFix(9));
        assertEquals(7L, fixes.get(1).timestampMs);
    }
}
