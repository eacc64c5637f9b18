import java.io.IOException;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

/**
 * Three tests in a fixed order for the counting self-test; with
 * OMBRIX_COUNTING_FIXTURE=die the second one kills the JVM with SIGABRT, as
 * a JVM that aborts on a JNI error dies.
 */
@TestMethodOrder(MethodOrderer.MethodName.class)
class CountingFixtureTest {
    @Test
    void first() {}

    @Test
    void second() throws IOException, InterruptedException {
        if ("die".equals(System.getenv("OMBRIX_COUNTING_FIXTURE"))) {
            System.err.println("fixture: the JVM aborts now");
            System.err.flush();
            new ProcessBuilder("kill", "-ABRT", Long.toString(ProcessHandle.current().pid())).start().waitFor();
            Thread.sleep(60_000);
        }
    }

    @Test
    void third() {}
}
