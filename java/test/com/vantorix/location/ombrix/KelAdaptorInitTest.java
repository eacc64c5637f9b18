package com.vantorix.location.ombrix;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

class KelAdaptorInitTest {
    @Test
    void initFindsTheCallbackAndCanBeRepeated() {
        KelAdaptor first = new KelAdaptor();
        assertEquals(0, first.init(KelAdaptor.LOG_WARNING));
        // A second init, on another object of the class, drops the old reference first.
        assertEquals(0, new KelAdaptor().init(KelAdaptor.LOG_WARNING));
        assertEquals(0, first.init(KelAdaptor.LOG_OFF));
    }

    /** A subclass still has the callback: lookups search the superclasses too. */
    static final class Derived extends KelAdaptor {}

    @Test
    void initOnASubclassFindsTheInheritedCallback() {
        assertEquals(0, new Derived().init(KelAdaptor.LOG_OFF));
    }
}
