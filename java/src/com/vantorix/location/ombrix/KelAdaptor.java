package com.vantorix.location.ombrix;

import java.util.List;

/**
 * Java side of the modem location adaptor.
 *
 * <pre>
 *   KelAdaptor adaptor = new KelAdaptor();
 *   adaptor.setFixListener(fix -> System.out.println(fix));
 *   adaptor.init(KelAdaptor.LOG_WARNING);   // log settings, finds the callback
 *   adaptor.connect();                      // opens the modem client once
 *   adaptor.getKelFix(0);                   // the fix arrives at the listener
 * </pre>
 *
 * Every native method returns 0 on success and a small positive code on
 * failure. The calls block for up to a second per modem request; call them
 * from a worker thread, and do not overlap {@link #init} with the others.
 */
public class KelAdaptor {
    public static final String LIBRARY = "ombrix_kel_adaptor";

    /** Log thresholds for {@link #init}: a message passes when its level is not above it. */
    public static final int LOG_OFF = 0;
    public static final int LOG_ERROR = 1;
    public static final int LOG_WARNING = 2;
    public static final int LOG_INFO = 3;
    public static final int LOG_DEBUG = 4;
    public static final int LOG_VERBOSE = 5;

    /** Receives every fix that {@link #getKelFix} reports. */
    public interface FixListener {
        void onFix(KelFix fix);
    }

    static {
        System.loadLibrary(LIBRARY);
    }

    private volatile FixListener listener;
    private volatile KelFix lastFix;

    public void setFixListener(FixListener listener) {
        this.listener = listener;
    }

    /** The most recent fix reported on this object, or null. */
    public KelFix lastFix() {
        return lastFix;
    }

    /** Sets the log threshold and looks up the callback. 2, 3, 4: class, reference or callback not found. */
    public native int init(int logLevel);

    /** Opens the modem location client once. 2: open failed, 3: no client handle. */
    public native int connect();

    /** Fetches one fix and reports it to the listener. 2: request failed, 3: not initialised. */
    public native int getKelFix(int requestWord);

    /**
     * Injects a WiFi position and the scan it came from. The arrays hold six
     * ints per access point in macs (one per octet) and one each in rssis and
     * channels; they may be null when there is no scan. 2, 3: malformed scan,
     * 4: scan not readable, 10: the modem did not take it.
     */
    public native int sendWiFiFix(boolean hasPosition, double latitude, double longitude, float hepe,
                                  int[] macs, int[] rssis, int[] channels);

    /** {@link #sendWiFiFix} with a list of access points; position may be absent (hasPosition false). */
    public int sendWiFiScan(boolean hasPosition, double latitude, double longitude, float hepe,
                            List<AccessPoint> scan) {
        if (scan == null || scan.isEmpty()) {
            return sendWiFiFix(hasPosition, latitude, longitude, hepe, null, null, null);
        }
        int n = scan.size();
        int[] macs = new int[6 * n];
        int[] rssis = new int[n];
        int[] channels = new int[n];
        for (int i = 0; i < n; i++) {
            AccessPoint ap = scan.get(i);
            System.arraycopy(ap.macOctets(), 0, macs, 6 * i, 6);
            rssis[i] = ap.rssi;
            channels[i] = ap.channel;
        }
        return sendWiFiFix(hasPosition, latitude, longitude, hepe, macs, rssis, channels);
    }

    /** Called by the native getKelFix with the fields of the modem's fix. */
    @SuppressWarnings("unused")
    private void location_report(boolean techValid, int tech, boolean latitudeValid, double latitude,
                                 boolean longitudeValid, double longitude, boolean uncertaintyValid,
                                 float uncertainty, boolean timestampValid, long timestampMs) {
        KelFix fix = new KelFix(techValid, tech, latitudeValid, latitude, longitudeValid, longitude,
                uncertaintyValid, uncertainty, timestampValid, timestampMs);
        lastFix = fix;
        FixListener l = listener;
        if (l != null) {
            l.onFix(fix);
        }
    }
}
