package com.vantorix.location.ombrix;

import java.time.Instant;
import java.util.Locale;

/**
 * One position fix as the modem reported it. Each value comes with its own
 * validity flag; a value whose flag is false is whatever the modem left in
 * the field and should not be used.
 */
public final class KelFix {
    public final boolean techValid;
    /** Technology mask of the best-available fix; 0 for WWAN fixes. */
    public final int tech;
    public final boolean latitudeValid;
    /** Degrees, WGS84. */
    public final double latitude;
    public final boolean longitudeValid;
    /** Degrees, WGS84. */
    public final double longitude;
    public final boolean uncertaintyValid;
    /** Horizontal position uncertainty in metres. */
    public final float uncertainty;
    public final boolean timestampValid;
    /** Unix time in milliseconds. */
    public final long timestampMs;

    public KelFix(boolean techValid, int tech, boolean latitudeValid, double latitude,
                  boolean longitudeValid, double longitude, boolean uncertaintyValid,
                  float uncertainty, boolean timestampValid, long timestampMs) {
        this.techValid = techValid;
        this.tech = tech;
        this.latitudeValid = latitudeValid;
        this.latitude = latitude;
        this.longitudeValid = longitudeValid;
        this.longitude = longitude;
        this.uncertaintyValid = uncertaintyValid;
        this.uncertainty = uncertainty;
        this.timestampValid = timestampValid;
        this.timestampMs = timestampMs;
    }

    /** True when latitude and longitude are both valid. */
    public boolean hasPosition() {
        return latitudeValid && longitudeValid;
    }

    @Override
    public String toString() {
        return String.format(Locale.ROOT,
                "lat %s lon %s unc %s time %s tech %s",
                latitudeValid ? String.format(Locale.ROOT, "%.7f", latitude) : "-",
                longitudeValid ? String.format(Locale.ROOT, "%.7f", longitude) : "-",
                uncertaintyValid ? String.format(Locale.ROOT, "%.1f m", uncertainty) : "-",
                timestampValid ? Instant.ofEpochMilli(timestampMs).toString() : "-",
                techValid ? "0x" + Integer.toHexString(tech) : "-");
    }
}
