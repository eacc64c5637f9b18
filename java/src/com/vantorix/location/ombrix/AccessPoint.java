package com.vantorix.location.ombrix;

import java.util.Locale;
import java.util.regex.Pattern;

/**
 * One access point of a WiFi scan: its MAC address, signal strength and
 * channel. The constructors refuse a MAC that is not six octets of 0 to 255,
 * so every AccessPoint can be sent as it is.
 */
public final class AccessPoint {
    private static final Pattern OCTET = Pattern.compile("[0-9A-Fa-f]{1,2}");

    private final int[] mac;
    public final int rssi;
    public final int channel;

    /**
     * @param mac "aa:bb:cc:dd:ee:ff" (or with '-' separators)
     * @param rssi received signal strength in dBm
     * @param channel WiFi channel number
     * @throws IllegalArgumentException unless mac is six hex octets
     */
    public AccessPoint(String mac, int rssi, int channel) {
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
        this.channel = channel;
    }

    /**
     * @param mac the six octets, first octet first, each 0 to 255
     * @throws IllegalArgumentException unless mac holds six octets in range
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
        this.channel = channel;
    }

    /** The six octets, first octet first. */
    public int[] macOctets() {
        return mac.clone();
    }

    @Override
    public String toString() {
        return String.format(Locale.ROOT, "%02x:%02x:%02x:%02x:%02x:%02x rssi %d channel %d",
                mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], rssi, channel);
    }
}
