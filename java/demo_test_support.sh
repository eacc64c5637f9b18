# Shared by the demo's command-line tests; sourced with their arguments
#   JAVA CLASSPATH LIBRARY_PATH
# It sets up a scratch folder ($dir), a failure count ($failures), and:
#   demo_run NAME ARGS...  runs the demo on a real JVM under -Xcheck:jni (and
#                          the options in the array demo_jvm_options), its
#                          standard output in $dir/NAME.out and standard error in
#                          $dir/NAME.err; returns its exit status and counts a
#                          failure when the JVM reports JNI misuse
#   fail TEXT              counts a failure and prints TEXT
set -uo pipefail
java=$1 classpath=$2 library_path=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
demo_jvm_options=()

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

demo_run() {
  local name=$1
  shift
  "$java" -Xcheck:jni ${demo_jvm_options[@]+"${demo_jvm_options[@]}"} -Djava.library.path="$library_path" -cp "$classpath" \
    com.vantorix.location.ombrix.demo.KelAdaptorDemo "$@" >"$dir/$name.out" 2>"$dir/$name.err"
  local status=$?
  if grep -E -q 'WARNING in native method|WARNING: JNI|FATAL ERROR in native method' "$dir/$name.out" \
      "$dir/$name.err"; then
    fail "the JVM reported JNI misuse with '$*'"
  fi
  return $status
}
