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
 *
 * <h2>What the modem receives</h2>
 * {@link #getKelFix}'s {@code requestWord} is the whole payload of the fix
 * request: one 32-bit word, passed to the modem's location service unchanged
 * and not read by the library (0 unless the service's documentation of your
 * device asks for another value).
 *
 * <p>{@link #sendWiFiFix} and {@link #sendWiFiScan} send the position twice:
 * as a coarse position and beside the access-point scan.
 * <ul>
 *   <li>The HEPE (horizontal estimated position error, metres) goes into
 *       two fields of each record: a raw one, as given, and the one the modem
 *       takes for the position's uncertainty, where a HEPE below 1000 is
 *       raised to 1000, so the modem never takes a WiFi position for better
 *       than a kilometre.</li>
 *   <li>The coarse position holds both as floats. The access-point record
 *       holds both as 16-bit whole numbers of metres: the fraction is
 *       dropped, and a HEPE of 65535 m or more is sent as 65535.</li>
 *   <li>An access point's RSSI is a signed 32-bit value, in dBm (a scan
 *       reports about -100 to 0); every int is sent as it is.</li>
 *   <li>Its channel is a 16-bit field, 0 to 65535: {@link AccessPoint}
 *       refuses others, and the raw {@code sendWiFiFix} sends the low 16 bits
 *       of what it is given.</li>
 *   <li>At most 50 access points are sent; the rest of a longer scan is
 *       ignored. Without any, the record carries four placeholder
 *       entries.</li>
 * </ul>
 */
public class KelAdaptor {
    /** The native library the class loads: {@code libombrix_kel_adaptor.so}. */
    public static final String LIBRARY = "ombrix_kel_adaptor";

    // Log thresholds for init: a message passes when its level is not above
    // the threshold, so LOG_OFF lets nothing through and LOG_VERBOSE all.
    /** Log threshold for {@link #init}: no message at all. */
    public static final int LOG_OFF = 0;
    /** Log threshold for {@link #init}: errors only. */
    public static final int LOG_ERROR = 1;
    /** Log threshold for {@link #init}: errors and warnings (the adaptor's progress). */
    public static final int LOG_WARNING = 2;
    /** Log threshold for {@link #init}: up to information messages. */
    public static final int LOG_INFO = 3;
    /** Log threshold for {@link #init}: up to debug messages. */
    public static final int LOG_DEBUG = 4;
    /** Log threshold for {@link #init}: every message, the verbose traces included. */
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
        /** {@link KelAdaptor#init}. */
        INIT,
        /** {@link KelAdaptor#connect}. */
        CONNECT,
        /** {@link KelAdaptor#getKelFix}. */
        GET_KEL_FIX,
        /** {@link KelAdaptor#sendWiFiFix} and {@link KelAdaptor#sendWiFiScan}. */
        SEND_WIFI_FIX;

        /**
         * What a code returned by this method means.
         *
         * @param code a result of this method
         * @return one line of text; for a code the method never returns, a
         *         text that says so and names the code and the method
         */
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

    /**
     * What a code returned by a native method means.
     *
     * @param method the method that returned the code
     * @param code its result
     * @return as {@link NativeMethod#describe(int)}
     */
    public static String describe(NativeMethod method, int code) {
        return method.describe(code);
    }

    /**
     * Receives the fixes that {@link #getKelFix} reports, on the thread that
     * called it and inside that call (see the class documentation).
     */
    public interface FixListener {
        /**
         * One fix, reported by a {@link #getKelFix} call on the object this
         * listener is set on.
         *
         * @param fix the fix as the modem reported it
         */
        void onFix(KelFix fix);
    }

    static {
        System.loadLibrary(LIBRARY);
    }

    private volatile FixListener listener;
    private volatile KelFix lastFix;

    /**
     * Sets the listener that receives this object's fixes.
     *
     * @param listener the listener, or null for none; it replaces the one
     *        set before
     */
    public void setFixListener(FixListener listener) {
        this.listener = listener;
    }

    /**
     * The most recent fix reported on this object.
     *
     * @return the fix, or null before the first one
     */
    public KelFix lastFix() {
        return lastFix;
    }

    /**
     * Sets the process-wide log tag "OmbrixLP-KEL" and threshold, and looks
     * up the callback for this object's class. The threshold stays in force
     * whatever the result.
     *
     * @param logLevel one of {@link #LOG_OFF} to {@link #LOG_VERBOSE}
     * @return {@link #SUCCESS}, or one of {@link #INIT_NO_CLASS},
     *         {@link #INIT_NO_GLOBAL_REF} and {@link #INIT_NO_CALLBACK}
     * @throws IllegalArgumentException when logLevel is outside 0 to 5;
     *         nothing is changed then
     */
    public int init(int logLevel) {
        if (logLevel < LOG_OFF || logLevel > LOG_VERBOSE) {
            throw new IllegalArgumentException("log level outside " + LOG_OFF + " to " + LOG_VERBOSE + ": " + logLevel);
        }
        return nativeInit(logLevel);
    }

    // The native half of init. It takes any level, as the library's own init
    // does: below 1 silences everything, above 5 lets everything through.
    private native int nativeInit(int logLevel);

    /**
     * Opens the modem location client once per process.
     *
     * @return {@link #SUCCESS} (also when it was already open), or one of
     *         {@link #CONNECT_OPEN_FAILED} and {@link #CONNECT_NO_HANDLE}
     */
    public native int connect();

    /**
     * Fetches one fix and reports it to this object's listener before
     * returning 0; otherwise no report. Blocks for up to a second.
     *
     * @param requestWord the fix request's payload, passed to the modem
     *        unchanged (see the class documentation); 0 unless your device's
     *        service asks for another value
     * @return {@link #SUCCESS}, or one of {@link #GET_KEL_FIX_REQUEST_FAILED}
     *         and {@link #GET_KEL_FIX_NOT_INITIALISED}
     */
    public native int getKelFix(int requestWord);

    /**
     * Injects a WiFi position and the scan it came from, as the native side
     * takes them (the class documentation says what the modem receives).
     * The arrays are only read; they may all be null when there is no scan,
     * and {@code macs} null means no scan whatever the other two hold.
     *
     * @param hasPosition false to send the scan alone; the position
     *        arguments are then ignored
     * @param latitude degrees, -90 to 90
     * @param longitude degrees, -180 to 180
     * @param hepe horizontal estimated position error in metres, finite and
     *        not negative
     * @param macs six ints per access point, one per MAC octet, first octet
     *        first; the low 8 bits of each count
     * @param rssis one signal strength per access point, dBm
     * @param channels one channel per access point; the low 16 bits count
     * @return {@link #SUCCESS}, or one of the {@code SEND_WIFI_FIX_} codes:
     *         {@link #SEND_WIFI_FIX_BAD_MAC_LENGTH},
     *         {@link #SEND_WIFI_FIX_SCAN_MISMATCH},
     *         {@link #SEND_WIFI_FIX_SCAN_UNREADABLE},
     *         {@link #SEND_WIFI_FIX_BAD_POSITION} and
     *         {@link #SEND_WIFI_FIX_NOT_SENT}
     */
    public native int sendWiFiFix(boolean hasPosition, double latitude, double longitude, float hepe,
                                  int[] macs, int[] rssis, int[] channels);

    /**
     * {@link #sendWiFiFix} with a list of access points, with its arguments
     * checked in Java first.
     *
     * @param hasPosition false to send the scan alone; the position
     *        arguments are then ignored
     * @param latitude degrees, -90 to 90
     * @param longitude degrees, -180 to 180
     * @param hepe horizontal estimated position error in metres, finite and
     *        not negative
     * @param scan the access points, or null or empty for no scan
     * @return {@link #SUCCESS}, {@link #SEND_WIFI_FIX_SCAN_UNREADABLE} or
     *         {@link #SEND_WIFI_FIX_NOT_SENT}
     * @throws IllegalArgumentException for a position outside the ranges
     *         above or a null element, before anything is sent (an
     *         {@link AccessPoint} holds only what the records can carry: its
     *         constructors refuse the rest)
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
