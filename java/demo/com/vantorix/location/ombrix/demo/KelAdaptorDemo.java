package com.vantorix.location.ombrix.demo;

import com.vantorix.location.ombrix.KelAdaptor;

/** Loads the adaptor in this JVM and drives it the way the location service does. */
public final class KelAdaptorDemo {
    public static void main(String[] args) {
        int logLevel = KelAdaptor.LOG_VERBOSE;
        for (int i = 0; i < args.length; i++) {
            if (args[i].equals("--log-level") && i + 1 < args.length) {
                logLevel = Integer.parseInt(args[++i]);
            } else {
                System.err.println("usage: KelAdaptorDemo [--log-level 0..5]");
                System.exit(2);
            }
        }
        KelAdaptor adaptor = new KelAdaptor();
        adaptor.setFixListener(fix -> System.out.println("fix: " + fix));
        System.out.println("init(" + logLevel + ") -> " + adaptor.init(logLevel));
    }
}
