import com.vantorix.location.ombrix.AccessPoint;
import com.vantorix.location.ombrix.KelAdaptor;
import com.vantorix.location.ombrix.KelFix;
import java.util.Arrays;

/** Asks the library for one fix, injects a WiFi scan, and prints both results; exit status 0 when both worked. */
public class FixOnce {
    public static void main(String[] args) {
        KelAdaptor adaptor = new KelAdaptor();   // loads libombrix_kel_adaptor.so
        int init = adaptor.init(KelAdaptor.LOG_WARNING);
        int connect = adaptor.connect();
        int request = adaptor.getKelFix(0);      // the fix arrives before it returns
        KelFix fix = adaptor.lastFix();
        System.out.println("init " + init + ", connect " + connect + ", getKelFix " + request + ": "
                + (request == KelAdaptor.SUCCESS ? fix : KelAdaptor.NativeMethod.GET_KEL_FIX.describe(request)));

        // An AccessPoint refuses what the modem's record cannot hold, so the
        // scan is sent exactly as built here.
        int sent = adaptor.sendWiFiScan(true, 48.1372, 11.5755, 35.0f, Arrays.asList(
                new AccessPoint("00:1a:2b:3c:4d:5e", -48, 6),
                new AccessPoint("f0:9f:c2:10:aa:01", -61, 11)));
        System.out.println("sendWiFiScan " + sent + ": " + KelAdaptor.NativeMethod.SEND_WIFI_FIX.describe(sent));
        System.exit(init == 0 && connect == 0 && request == 0 && fix != null && sent == 0 ? 0 : 1);
    }
}
