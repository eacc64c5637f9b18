package com.vantorix.location.ombrix;

import java.util.Arrays;
import java.util.Locale;
import java.util.regex.Pattern;

/**
 * One access point of a WiFi scan: its MAC address, signal strength and
 * channel. The constructors refuse what the modem's access-point record
 * cannot hold (a MAC that is not six octets of 0 to 255, a channel outside
 * 0 to 65535), so every AccessPoint is sent exactly as it is.
 *
 * <p>An AccessPoint is a value: two are equal when their MAC octets, RSSI
 * and channel are, equal ones have equal hash codes, and {@link #toString}
 * prints all three, so equal access points print alike and different ones
 * differently.
 */
public final class AccessPoint {
    /** The largest channel number the record holds: it has 16 bits for it. */
    public static final int MAX_CHANNEL = 65535;

    private static final Pattern OCTET = Pattern.compile("[0-9A-Fa-f]{1,2}");

    private final int[] mac;
    /**
     * Received signal strength in dBm, as reported by the scan (about -100
     * to 0). The record holds any int.
     */
    public final int rssi;
    /** WiFi channel number, 0 to {@link #MAX_CHANNEL}. */
    public final int channel;

    /**
     * An access point from a MAC address in text form.
     *
     * @param mac "aa:bb:cc:dd:ee:ff" (or with '-' separators), one or two hex
     *        digits an octet
     * @param rssi received signal strength in dBm
     * @param channel WiFi channel number, 0 to {@link #MAX_CHANNEL}
     * @throws IllegalArgumentException when mac is null or not six hex
     *         octets, or the channel is out of range
     */
    public AccessPoint(String mac, int rssi, int channel) {
        if (mac == null) {
            throw new IllegalArgumentException("MAC address is null");
        }
        String[] parts = mac.split("[:-]", -1);
        if (parts.length != 6) {
            throw new IllegalArgumentException("MAC address needs six octets: " + mac);
        }
        this.mac = new int[6];
        for (int i = 0; i < 6; i++) {
            if (!OCTET.matcher(parts[i]).matches()) {
                throw new IllegalArgumentException("MAC octet not one or two hex digits: " + mac);
            }
            this.mac[i] = Integer.parseInt(parts[i], 16);
        }
        this.rssi = rssi;
        this.channel = checkChannel(channel);
    }

    /**
     * An access point from the six octets of its MAC address.
     *
     * @param mac the six octets, first octet first, each 0 to 255; copied
     * @param rssi received signal strength in dBm
     * @param channel WiFi channel number, 0 to {@link #MAX_CHANNEL}
     * @throws IllegalArgumentException unless mac holds six octets in range
     *         and the channel is in range
     */
    public AccessPoint(int[] mac, int rssi, int channel) {
        if (mac == null || mac.length != 6) {
            throw new IllegalArgumentException("MAC address needs six octets");
        }
        this.mac = mac.clone();
        for (int octet : this.mac) {
            if (octet < 0 || octet > 255) {
                throw new IllegalArgumentException("MAC octet out of range: " + octet);
            }
        }
        this.rssi = rssi;
        this.channel = checkChannel(channel);
    }

    private static int checkChannel(int channel) {
        if (channel < 0 || channel > MAX_CHANNEL) {
            throw new IllegalArgumentException("channel outside 0 to " + MAX_CHANNEL + ": " + channel);
        }
        return channel;
    }

    /**
     * The MAC address.
     *
     * @return a copy of the six octets, first octet first
     */
    public int[] macOctets() {
        return mac.clone();
    }

    /**
     * Equal when the other object is an AccessPoint with the same MAC octets,
     * RSSI and channel.
     *
     * @param other the object to compare with
     * @return whether both describe the same access point reading
     */
    @Override
    public boolean equals(Object other) {
        if (this == other) {
            return true;
        }
        if (!(other instanceof AccessPoint)) {
            return false;
        }
        AccessPoint o = (AccessPoint) other;
        return rssi == o.rssi && channel == o.channel && Arrays.equals(mac, o.mac);
    }

    /**
     * A hash of the MAC octets, RSSI and channel.
     *
     * @return the same value for equal access points
     */
    @Override
    public int hashCode() {
        return (31 * Arrays.hashCode(mac) + rssi) * 31 + channel;
    }

    /** The MAC address in lower-case hex, then the RSSI and the channel. */
    @Override
    public String toString() {
        return String.format(Locale.ROOT, "%02x:%02x:%02x:%02x:%02x:%02x rssi %d channel %d",
                mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], rssi, channel);
    }
}
