package com.vantorix.location.ombrix.sim;

/**
 * Steers the host modem simulator from Java and shows what it received. The
 * simulator is the library the adaptor talks to on a Linux host; this class
 * reaches its control API through a small probe library, so it works only
 * there (never on a device).
 */
public final class ModemSimulator {
    static {
        System.loadLibrary("ombrix_modem_sim_probe");
    }

    private ModemSimulator() {}

    /** One request the adaptor sent: its id and payload bytes. */
    public static final class Request {
        public final int id;
        public final byte[] payload;

        Request(int id, byte[] payload) {
            this.id = id;
            this.payload = payload;
        }
    }

    /** Back to the default scenario; forgets the recorded requests. */
    public static native void reset();

    /**
     * One scenario setting, with the keys of a scenario file, for example
     * ("timeout.131", "1"). Returns 0 applied, 1 unknown key, 2 bad value.
     */
    public static native int set(String key, String value);

    /** Waits until every queued answer is delivered: 0, or non-zero after timeoutMs. */
    public static native int waitIdle(int timeoutMs);

    public static native int requestCount();

    private static native int requestId(int index);

    private static native byte[] requestPayload(int index);

    public static native void clearRequests();

    /** How often the adaptor opened the client since the last reset. */
    public static native int openCount();

    /** The requests received since the last reset or clear, oldest first. */
    public static Request[] requests() {
        int n = requestCount();
        Request[] all = new Request[n];
        for (int i = 0; i < n; i++) {
            all[i] = new Request(requestId(i), requestPayload(i));
        }
        return all;
    }
}
