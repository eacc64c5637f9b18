import com.vantorix.location.ombrix.KelAdaptor;
import com.vantorix.location.ombrix.KelFix;

/** Asks the installed library for one fix and prints it; exit status 0 when one came. */
public class FixOnce {
    public static void main(String[] args) {
        KelAdaptor adaptor = new KelAdaptor();   // loads libombrix_kel_adaptor.so
        int init = adaptor.init(KelAdaptor.LOG_WARNING);
        int connect = adaptor.connect();
        int request = adaptor.getKelFix(0);      // the fix arrives before it returns
        KelFix fix = adaptor.lastFix();
        System.out.println("init " + init + ", connect " + connect + ", getKelFix " + request + ": " + fix);
        System.exit(init == 0 && connect == 0 && request == 0 && fix != null ? 0 : 1);
    }
}
