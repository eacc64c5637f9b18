package com.vantorix.location.ombrix.counting;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.util.Optional;
import org.junit.platform.engine.TestExecutionResult;
import org.junit.platform.engine.TestSource;
import org.junit.platform.engine.support.descriptor.ClassSource;
import org.junit.platform.engine.support.descriptor.MethodSource;
import org.junit.platform.launcher.TestExecutionListener;
import org.junit.platform.launcher.TestIdentifier;
import org.junit.platform.launcher.TestPlan;

/**
 * Writes every test a JUnit run discovered, then each test's result as it
 * finishes, one line a test, to the file the configuration parameter
 * {@code ombrix.cases.file} names (the test command's count reads it,
 * scripts/count_results.py). The launcher's own report is written only when
 * the run ends; this file is there, line by line, even when the JVM dies, so
 * the tests it never ran count as failed. Lines, tab-separated:
 * {@code discovered|passed|failed|skipped CLASS NAME [REASON]}, with the
 * class and name of the launcher's report.
 */
public final class CaseRecorder implements TestExecutionListener {
    private PrintWriter out;
    private TestPlan plan;

    @Override
    public void testPlanExecutionStarted(TestPlan testPlan) {
        Optional<String> path = testPlan.getConfigurationParameters().get("ombrix.cases.file");
        if (!path.isPresent()) {
            return;
        }
        try {
            out = new PrintWriter(new OutputStreamWriter(new FileOutputStream(path.get()), StandardCharsets.UTF_8), true);
        } catch (IOException e) {
            System.err.println("CaseRecorder: cannot write " + path.get() + ": " + e.getMessage());
            return;
        }
        plan = testPlan;
        for (TestIdentifier root : testPlan.getRoots()) {
            for (TestIdentifier test : testPlan.getDescendants(root)) {
                if (test.isTest()) {
                    write("discovered", test, "");
                }
            }
        }
    }

    @Override
    public void dynamicTestRegistered(TestIdentifier test) {
        if (test.isTest()) {
            write("discovered", test, "");
        }
    }

    @Override
    public void executionSkipped(TestIdentifier test, String reason) {
        if (test.isTest()) {
            write("skipped", test, reason);
        } else if (plan != null) {
            for (TestIdentifier inner : plan.getDescendants(test)) {
                if (inner.isTest()) {
                    write("skipped", inner, reason);
                }
            }
        }
    }

    @Override
    public void executionFinished(TestIdentifier test, TestExecutionResult result) {
        if (!test.isTest()) {
            return;
        }
        String reason = result.getThrowable().map(Throwable::toString).orElse("");
        switch (result.getStatus()) {
            case SUCCESSFUL:
                write("passed", test, "");
                break;
            case ABORTED:
                write("skipped", test, reason);
                break;
            default:
                write("failed", test, reason);
                break;
        }
    }

    @Override
    public void testPlanExecutionFinished(TestPlan testPlan) {
        if (out != null) {
            out.close();
            out = null;
        }
    }

    // The class the launcher's report names: that of the nearest class or
    // method source, the test's own first.
    private String classNameOf(TestIdentifier test) {
        for (Optional<TestIdentifier> at = Optional.of(test); at.isPresent(); at = plan.getParent(at.get())) {
            Optional<TestSource> source = at.get().getSource();
            if (source.isPresent() && source.get() instanceof MethodSource) {
                return ((MethodSource) source.get()).getClassName();
            }
            if (source.isPresent() && source.get() instanceof ClassSource) {
                return ((ClassSource) source.get()).getClassName();
            }
        }
        return "";
    }

    private void write(String status, TestIdentifier test, String reason) {
        if (out == null) {
            return;
        }
        out.println(status + "\t" + classNameOf(test) + "\t" + test.getLegacyReportingName() + "\t"
                + reason.replace('\t', ' ').replace('\n', ' ').replace('\r', ' '));
    }
}
