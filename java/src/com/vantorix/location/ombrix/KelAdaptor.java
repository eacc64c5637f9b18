package com.vantorix.location.ombrix;

import java.util.List;

/**
 * Java side of the modem location adaptor.
 *
 * <pre>
 *   KelAdaptor adaptor = new KelAdaptor();
 *   adaptor.setFixListener(fix -&gt; System.out.println(fix));
 *   adaptor.init(KelAdaptor.LOG_WARNING);   // log settings, finds the callback
 *   adaptor.connect();                      // opens the modem client once
 *   int code = adaptor.getKelFix(0);        // the fix arrives at the listener
 *   if (code != KelAdaptor.SUCCESS) {
 *       log(KelAdaptor.NativeMethod.GET_KEL_FIX.describe(code));
 *   }
 * </pre>
 *
 * <p>Any number of threads may call any of the methods at any time, on one
 * object or on several. There is one modem client per process: the first
 * {@code connect} that succeeds opens it for every object, and it stays open
 * until the process ends. {@link #init} sets process-wide log settings and
 * finds the callback for every object of the class. A call blocks for up to a
 * second per modem request ({@code sendWiFiFix} makes up to two), so call them
 * from a worker thread.
 *
 * <h2>Result codes</h2>
 * Every native method returns {@link #SUCCESS} (0) or a small positive code.
 * The same number means different things for different methods (3 from
 * {@code connect} is not 3 from {@code getKelFix}), so the constants are
 * named after their method and {@link #describe(NativeMethod, int)} takes
 * both. The numbers are the native library's own and never change.
 *
 * <table>
 *   <caption>Codes by method</caption>
 *   <tr><th>Method</th><th>Code</th><th>Constant</th><th>When</th></tr>
 *   <tr><td>all four</td><td>0</td><td>{@link #SUCCESS}</td><td>the call did its job</td></tr>
 *   <tr><td>{@code init}</td><td>2</td><td>{@link #INIT_NO_CLASS}</td>
 *       <td>the JVM gave no class for this object</td></tr>
 *   <tr><td>{@code init}</td><td>3</td><td>{@link #INIT_NO_GLOBAL_REF}</td>
 *       <td>the JVM gave no global reference to the class (out of memory)</td></tr>
 *   <tr><td>{@code init}</td><td>4</td><td>{@link #INIT_NO_CALLBACK}</td>
 *       <td>the class has no {@code location_report(ZIZDZDZFZJ)V}; fixes give
 *           {@link #GET_KEL_FIX_NOT_INITIALISED} until an {@code init} succeeds</td></tr>
 *   <tr><td>{@code connect}</td><td>2</td><td>{@link #CONNECT_OPEN_FAILED}</td>
 *       <td>the modem client refused to open; a later {@code connect} tries again</td></tr>
 *   <tr><td>{@code connect}</td><td>3</td><td>{@link #CONNECT_NO_HANDLE}</td>
 *       <td>the modem client opened but gave no handle</td></tr>
 *   <tr><td>{@code getKelFix}</td><td>2</td><td>{@link #GET_KEL_FIX_REQUEST_FAILED}</td>
 *       <td>no fix: the client is not open, the request failed or timed out, or
 *           the modem answered with a failure status</td></tr>
 *   <tr><td>{@code getKelFix}</td><td>3</td><td>{@link #GET_KEL_FIX_NOT_INITIALISED}</td>
 *       <td>no successful {@code init} yet: the modem answered, but the fix
 *           could not be reported</td></tr>
 *   <tr><td>{@code sendWiFiFix}</td><td>2</td><td>{@link #SEND_WIFI_FIX_BAD_MAC_LENGTH}</td>
 *       <td>the length of {@code macs} is not a multiple of 6; nothing was sent</td></tr>
 *   <tr><td>{@code sendWiFiFix}</td><td>3</td><td>{@link #SEND_WIFI_FIX_SCAN_MISMATCH}</td>
 *       <td>{@code macs}, {@code rssis} and {@code channels} do not describe the
 *           same number of access points (or one of the last two is null);
 *           nothing was sent</td></tr>
 *   <tr><td>{@code sendWiFiFix}</td><td>4</td><td>{@link #SEND_WIFI_FIX_SCAN_UNREADABLE}</td>
 *       <td>the JVM could not hand over the array elements (out of memory);
 *           nothing was sent</td></tr>
 *   <tr><td>{@code sendWiFiFix}</td><td>5</td><td>{@link #SEND_WIFI_FIX_BAD_POSITION}</td>
 *       <td>{@code hasPosition} is true and the latitude is outside [-90, 90],
 *           the longitude outside [-180, 180], or the HEPE not finite or
 *           negative; nothing was sent</td></tr>
 *   <tr><td>{@code sendWiFiFix}</td><td>10</td><td>{@link #SEND_WIFI_FIX_NOT_SENT}</td>
 *       <td>the modem did not take the injection: the client is not open, or
 *           the coarse position or the access-point request failed or timed
 *           out</td></tr>
 * </table>
 *
 * <p>{@code sendWiFiFix} checks the scan before the position: a call with
 * both wrong gives 2, 3 or 4, not 5.
 *
 * <p>{@link #sendWiFiScan} checks its arguments in Java first, so of the
 * {@code sendWiFiFix} codes it returns only 0, 4 and 10; codes 2, 3 and 5
 * come only from the raw {@link #sendWiFiFix}.
 *
 * <h2>The listener</h2>
 * The {@link FixListener} runs on the thread that called {@link #getKelFix},
 * inside that call, before {@code getKelFix} returns 0: a listener that blocks
 * blocks the caller, and it needs no lock to hand the fix to the caller's
 * thread. It is called only for fixes of calls made on its own object. An
 * exception or error the listener throws is not caught: {@code getKelFix}
 * throws it to its caller instead of returning 0 (the native side makes no
 * further call once the listener has run, so this is safe, and
 * {@link #lastFix()} already holds the fix). The adaptor stays usable.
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

    /** Every native method: the call did its job. */
    public static final int SUCCESS = 0;

    /** {@link #init}: the JVM gave no class for this object. */
    public static final int INIT_NO_CLASS = 2;
    /** {@link #init}: the JVM gave no global reference to the class. */
    public static final int INIT_NO_GLOBAL_REF = 3;
    /** {@link #init}: the class has no {@code location_report} with the callback's signature. */
    public static final int INIT_NO_CALLBACK = 4;

    /** {@link #connect}: the modem client refused to open; a later call tries again. */
    public static final int CONNECT_OPEN_FAILED = 2;
    /** {@link #connect}: the modem client opened but gave no handle. */
    public static final int CONNECT_NO_HANDLE = 3;

    /** {@link #getKelFix}: client not open, request failed or timed out, or a failure status. */
    public static final int GET_KEL_FIX_REQUEST_FAILED = 2;
    /** {@link #getKelFix}: no successful {@link #init}; the fix could not be reported. */
    public static final int GET_KEL_FIX_NOT_INITIALISED = 3;

    /** {@link #sendWiFiFix}: the length of {@code macs} is not a multiple of 6. */
    public static final int SEND_WIFI_FIX_BAD_MAC_LENGTH = 2;
    /** {@link #sendWiFiFix}: the three arrays do not describe the same number of access points. */
    public static final int SEND_WIFI_FIX_SCAN_MISMATCH = 3;
    /** {@link #sendWiFiFix}: the JVM could not hand over the array elements. */
    public static final int SEND_WIFI_FIX_SCAN_UNREADABLE = 4;
    /** {@link #sendWiFiFix}: a position off the globe or a HEPE not finite or negative. */
    public static final int SEND_WIFI_FIX_BAD_POSITION = 5;
    /** {@link #sendWiFiFix}: the modem did not take the injection. */
    public static final int SEND_WIFI_FIX_NOT_SENT = 10;

    /** The native methods, for reading their result codes. */
    public enum NativeMethod {
        INIT, CONNECT, GET_KEL_FIX, SEND_WIFI_FIX;

        /** What {@code code}, returned by this method, means; unknown codes say so. */
        public String describe(int code) {
            String text = code == SUCCESS ? "success" : failure(code);
            return text != null ? text : "unknown code " + code + " of " + this;
        }

        private String failure(int code) {
            switch (this) {
                case INIT:
                    switch (code) {
                        case INIT_NO_CLASS: return "init: no class for the object";
                        case INIT_NO_GLOBAL_REF: return "init: no global reference to the class";
                        case INIT_NO_CALLBACK: return "init: the class has no location_report callback";
                        default: return null;
                    }
                case CONNECT:
                    switch (code) {
                        case CONNECT_OPEN_FAILED: return "connect: the modem client did not open";
                        case CONNECT_NO_HANDLE: return "connect: the modem client gave no handle";
                        default: return null;
                    }
                case GET_KEL_FIX:
                    switch (code) {
                        case GET_KEL_FIX_REQUEST_FAILED:
                            return "getKelFix: no fix; the client is not open, the request failed or timed out, "
                                    + "or the modem answered a failure";
                        case GET_KEL_FIX_NOT_INITIALISED: return "getKelFix: init has not found the callback";
                        default: return null;
                    }
                case SEND_WIFI_FIX:
                    switch (code) {
                        case SEND_WIFI_FIX_BAD_MAC_LENGTH: return "sendWiFiFix: macs length not a multiple of 6";
                        case SEND_WIFI_FIX_SCAN_MISMATCH:
                            return "sendWiFiFix: macs, rssis and channels differ in access points";
                        case SEND_WIFI_FIX_SCAN_UNREADABLE: return "sendWiFiFix: scan arrays not readable";
                        case SEND_WIFI_FIX_BAD_POSITION:
                            return "sendWiFiFix: position off the globe or HEPE not finite or negative";
                        case SEND_WIFI_FIX_NOT_SENT: return "sendWiFiFix: the modem did not take the injection";
                        default: return null;
                    }
                default:
                    return null;
            }
        }
    }

    /** What {@code code}, returned by {@code method}, means. */
    public static String describe(NativeMethod method, int code) {
        return method.describe(code);
    }

    /**
     * Receives the fixes that {@link #getKelFix} reports, on the thread that
     * called it and inside that call (see the class documentation).
     */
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

    /**
     * Sets the process-wide log threshold (one of the {@code LOG_} values)
     * and looks up the callback. 0, or an {@code INIT_} code.
     */
    public native int init(int logLevel);

    /** Opens the modem location client once per process. 0, or a {@code CONNECT_} code. */
    public native int connect();

    /**
     * Fetches one fix and reports it to this object's listener before
     * returning 0; otherwise a {@code GET_KEL_FIX_} code and no report. An
     * exception thrown by the listener is thrown from here.
     */
    public native int getKelFix(int requestWord);

    /**
     * Injects a WiFi position and the scan it came from. The arrays hold six
     * ints per access point in macs (one per octet, the low 8 bits count) and
     * one each in rssis and channels (the low 16 bits count); they may be null
     * when there is no scan. At most 50 access points are sent. Latitude,
     * longitude and hepe are ignored when hasPosition is false. 0, or a
     * {@code SEND_WIFI_FIX_} code. The arrays are only read.
     */
    public native int sendWiFiFix(boolean hasPosition, double latitude, double longitude, float hepe,
                                  int[] macs, int[] rssis, int[] channels);

    /**
     * {@link #sendWiFiFix} with a list of access points (null or empty for no
     * scan). With hasPosition true, the latitude must lie in [-90, 90], the
     * longitude in [-180, 180] and hepe be finite and not negative; with
     * hasPosition false they are ignored.
     *
     * @return 0, {@link #SEND_WIFI_FIX_SCAN_UNREADABLE} or {@link #SEND_WIFI_FIX_NOT_SENT}
     * @throws IllegalArgumentException for a position as above or a null
     *         element, before anything is sent; an {@link AccessPoint} cannot
     *         hold an out-of-range MAC octet, its constructors refuse one
     */
    public int sendWiFiScan(boolean hasPosition, double latitude, double longitude, float hepe,
                            List<AccessPoint> scan) {
        if (hasPosition) {
            checkPosition(latitude, longitude, hepe);
        }
        if (scan == null || scan.isEmpty()) {
            return sendWiFiFix(hasPosition, latitude, longitude, hepe, null, null, null);
        }
        int n = scan.size();
        int[] macs = new int[6 * n];
        int[] rssis = new int[n];
        int[] channels = new int[n];
        for (int i = 0; i < n; i++) {
            AccessPoint ap = scan.get(i);
            if (ap == null) {
                throw new IllegalArgumentException("access point " + i + " of the scan is null");
            }
            System.arraycopy(ap.macOctets(), 0, macs, 6 * i, 6);
            rssis[i] = ap.rssi;
            channels[i] = ap.channel;
        }
        return sendWiFiFix(hasPosition, latitude, longitude, hepe, macs, rssis, channels);
    }

    // The comparisons are written so that NaN fails them.
    private static void checkPosition(double latitude, double longitude, float hepe) {
        if (!(latitude >= -90.0 && latitude <= 90.0)) {
            throw new IllegalArgumentException("latitude outside [-90, 90]: " + latitude);
        }
        if (!(longitude >= -180.0 && longitude <= 180.0)) {
            throw new IllegalArgumentException("longitude outside [-180, 180]: " + longitude);
        }
        if (!(hepe >= 0.0f && hepe <= Float.MAX_VALUE)) {
            throw new IllegalArgumentException("HEPE not finite and non-negative: " + hepe);
        }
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
