package com.vantorix.location.ombrix;

import java.util.Locale;

/** One access point of a WiFi scan: its MAC address, signal strength and channel. */
public final class AccessPoint {
    private final int[] mac;
    public final int rssi;
    public final int channel;

    /**
     * @param mac "aa:bb:cc:dd:ee:ff" (or with '-' separators)
     * @param rssi received signal strength in dBm
     * @param channel WiFi channel number
     */
    public AccessPoint(String mac, int rssi, int channel) {
        String[] parts = mac.split("[:-]");
        if (parts.length != 6) {
            throw new IllegalArgumentException("MAC address needs six octets: " + mac);
        }
        this.mac = new int[6];
        for (int i = 0; i < 6; i++) {
            int octet = Integer.parseInt(parts[i], 16);
            if (octet < 0 || octet > 255) {
                throw new IllegalArgumentException("MAC octet out of range: " + mac);
            }
            this.mac[i] = octet;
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
