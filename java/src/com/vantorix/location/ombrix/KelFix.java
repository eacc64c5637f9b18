package com.vantorix.location.ombrix;

import java.text.SimpleDateFormat;
import java.util.Date;
import java.util.Locale;
import java.util.TimeZone;

/**
 * One position fix as the modem reported it. Each value comes with its own
 * validity flag; a value whose flag is false is whatever the modem left in
 * the field and should not be used.
 *
 * <p>A fix is a value: two fixes are equal when all ten fields are, with the
 * numbers compared as {@link Double#equals} and {@link Float#equals} do (so a
 * NaN equals itself, and 0.0 and -0.0 differ), and equal fixes have equal
 * hash codes.
 */
public final class KelFix {
    /** True when {@link #tech} holds the modem's technology mask. */
    public final boolean techValid;
    /** Technology mask of the best-available fix; 0 for WWAN fixes. */
    public final int tech;
    /** True when {@link #latitude} holds a position. */
    public final boolean latitudeValid;
    /** Degrees, WGS84. */
    public final double latitude;
    /** True when {@link #longitude} holds a position. */
    public final boolean longitudeValid;
    /** Degrees, WGS84. */
    public final double longitude;
    /** True when {@link #uncertainty} holds the modem's estimate. */
    public final boolean uncertaintyValid;
    /** Horizontal position uncertainty in metres. */
    public final float uncertainty;
    /** True when {@link #timestampMs} holds the time of the fix. */
    public final boolean timestampValid;
    /** Unix time in milliseconds. */
    public final long timestampMs;

    /**
     * A fix with the given fields, each value after its validity flag.
     *
     * @param techValid whether tech holds a value
     * @param tech the technology mask
     * @param latitudeValid whether latitude holds a value
     * @param latitude degrees
     * @param longitudeValid whether longitude holds a value
     * @param longitude degrees
     * @param uncertaintyValid whether uncertainty holds a value
     * @param uncertainty metres
     * @param timestampValid whether timestampMs holds a value
     * @param timestampMs Unix time in milliseconds
     */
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

    /**
     * Whether the fix holds a position.
     *
     * @return true when latitude and longitude are both valid
     */
    public boolean hasPosition() {
        return latitudeValid && longitudeValid;
    }

    @Override
    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof KelFix)) {
            return false;
        }
        KelFix o = (KelFix) other;
        return techValid == o.techValid && tech == o.tech
                && latitudeValid == o.latitudeValid
                && Double.doubleToLongBits(latitude) == Double.doubleToLongBits(o.latitude)
                && longitudeValid == o.longitudeValid
                && Double.doubleToLongBits(longitude) == Double.doubleToLongBits(o.longitude)
                && uncertaintyValid == o.uncertaintyValid
                && Float.floatToIntBits(uncertainty) == Float.floatToIntBits(o.uncertainty)
                && timestampValid == o.timestampValid && timestampMs == o.timestampMs;
    }

    @Override
    public int hashCode() {
        long[] parts = {
            techValid ? 1 : 0, tech, latitudeValid ? 1 : 0, Double.doubleToLongBits(latitude),
            longitudeValid ? 1 : 0, Double.doubleToLongBits(longitude), uncertaintyValid ? 1 : 0,
            Float.floatToIntBits(uncertainty), timestampValid ? 1 : 0, timestampMs,
        };
        int hash = 17;
        for (long part : parts) {
            hash = 31 * hash + (int) (part ^ (part >>> 32));
        }
        return hash;
    }

    /**
     * The valid fields, for reading: for example
     * {@code lat 48.1372640 lon 11.5754970 unc 25.0 m time 2024-03-01T12:00:00.000Z tech -},
     * with "-" for each value whose flag is false.
     */
    @Override
    public String toString() {
        return String.format(Locale.ROOT,
                "lat %s lon %s unc %s time %s tech %s",
                latitudeValid ? String.format(Locale.ROOT, "%.7f", latitude) : "-",
                longitudeValid ? String.format(Locale.ROOT, "%.7f", longitude) : "-",
                uncertaintyValid ? String.format(Locale.ROOT, "%.1f m", uncertainty) : "-",
                timestampValid ? utc(timestampMs) : "-",
                techValid ? "0x" + Integer.toHexString(tech) : "-");
    }

    // ISO 8601 in UTC with milliseconds, through the oldest date API there is.
    private static String utc(long ms) {
        SimpleDateFormat format = new SimpleDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", Locale.ROOT);
        format.setTimeZone(TimeZone.getTimeZone("UTC"));
        return format.format(new Date(ms));
    }
}
