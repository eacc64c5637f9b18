#!/usr/bin/env python3
"""Checks that the two supported device layouts agree across the files that
describe them: Android.bp, android/ombrix.rc, android/sepolicy/ and the
examples in README.md ("For the platform engineer").

  vendor app      the library loaded by a vendor android_app
  vendor service  the library loaded by a 32-bit service init starts from
                  the vendor partition, as the user that owns the capture
                  directory android/ombrix.rc makes

For each: the partition (the library, and what loads it, on vendor), the
32-bit build (the library's and the loader's), the user the loader runs as
and the owner of its capture directory, and the SELinux labels and grants
that directory and the capture properties need. Prints one line per
disagreement and exits 1 when there is any.

  check_android_layouts.py TREE
"""
import os
import re
import sys

CAPTURE_DIR = "/data/vendor/ombrix"
LIBRARY = "libombrix_kel_adaptor"
PROPERTIES = (
    "persist.vendor.ombrix.trace",
    "persist.vendor.ombrix.trace.max_bytes",
    "persist.vendor.ombrix.trace.label",
)

problems = []


def problem(text):
    problems.append(text)


def read(tree, path):
    try:
        with open(os.path.join(tree, path)) as f:
            return f.read()
    except OSError as e:
        problem(f"{path}: cannot be read ({e.strerror})")
        return ""


def modules(blueprint):
    """(type, name, body) of every module of a blueprint, comments dropped."""
    text = re.sub(r"//[^\n]*", "", blueprint)
    found = []
    for start in re.finditer(r"(\w+)\s*\{", text):
        depth, at = 0, start.end() - 1
        for at in range(start.end() - 1, len(text)):
            depth += {"{": 1, "}": -1}.get(text[at], 0)
            if depth == 0:
                break
        body = text[start.end():at]
        name = re.search(r'^\s*name:\s*"([^"]+)"', body, re.M)
        if name and not text[:start.start()].rstrip().endswith(":"):
            found.append((start.group(1), name.group(1), body))
    return found


def module(blueprint, kind, name=None):
    for k, n, body in modules(blueprint):
        if k == kind and (name is None or n == name):
            return body
    return None


def has(body, pattern):
    return body is not None and re.search(pattern, body, re.M) is not None


def fenced(readme, info):
    return re.findall(r"```" + info + r"\n(.*?)```", readme, re.S)


def check(tree):
    blueprint = read(tree, "Android.bp")
    readme = read(tree, "README.md")
    init_rc = read(tree, "android/ombrix.rc")
    file_contexts = read(tree, "android/sepolicy/file_contexts")
    property_contexts = read(tree, "android/sepolicy/property_contexts")
    policy = read(tree, "android/sepolicy/ombrix.te")

    library = module(blueprint, "cc_library_shared", LIBRARY)
    if library is None:
        problem(f"Android.bp defines no cc_library_shared {LIBRARY}")
        return
    if not has(library, r"^\s*vendor:\s*true,"):
        problem(f"Android.bp: {LIBRARY} is not on the vendor partition (vendor: true)")
    if not has(library, r'^\s*compile_multilib:\s*"32",'):
        problem(f'Android.bp: {LIBRARY} is not 32-bit only (compile_multilib: "32")')
    if has(library, r"^\s*required:"):
        problem(f"Android.bp: {LIBRARY} requires other modules, which would change what a device gets")
    if not has(library, r'^\s*init_rc:\s*\["android/ombrix.rc"\]'):
        problem(f"Android.bp: {LIBRARY} does not install android/ombrix.rc")
    if not has(module(blueprint, "cc_binary", "postcard_dump"), r"^\s*vendor:\s*true,"):
        problem("Android.bp: postcard_dump is not on the vendor partition beside the library")

    # The vendor app layout: the README's app module.
    apps = [b for block in fenced(readme, "bp") for k, n, b in modules(block) if k == "android_app"]
    if len(apps) != 1:
        problem(f"README.md: the vendor app layout needs one android_app example, not {len(apps)}")
    for app in apps:
        if not has(app, r"^\s*vendor:\s*true,"):
            problem("vendor app: the app is not on the vendor partition (vendor: true), the library is")
        if not has(app, r'^\s*compile_multilib:\s*"32",'):
            problem('vendor app: the app is not 32-bit (compile_multilib: "32"), the library is')
        if not has(app, r'^\s*jni_libs:\s*\[[^\]]*"' + LIBRARY + '"'):
            problem(f"vendor app: the app does not load {LIBRARY} (jni_libs)")
        if has(app, r"^\s*required:"):
            problem("vendor app: the app requires other modules, which would change what a device gets")

    # The vendor service layout: the README's service block and the init
    # fragment's capture directory.
    services = fenced(readme, "rc")
    if len(services) != 1:
        problem(f"README.md: the vendor service layout needs one ```rc service block, not {len(services)}")
        return
    service = services[0]
    head = re.search(r"^service\s+(\S+)\s+(\S+)(.*)$", service, re.M)
    user = re.search(r"^\s+user\s+(\S+)\s*$", service, re.M)
    group = re.search(r"^\s+group\s+(\S+)", service, re.M)
    if not head or not user or not group:
        problem("vendor service: the README's service block has no service line, user or group")
        return
    program, arguments = head.group(2), head.group(3) + service[head.end():]
    if not (program.startswith("/vendor/") or program.endswith("32")):
        problem(f"vendor service: {program} is neither a vendor program nor a 32-bit one")
    if not program.startswith("/vendor/") and "/vendor/" not in arguments:
        problem("vendor service: the service runs nothing from the vendor partition")
    mkdir = re.search(r"^\s+mkdir\s+" + re.escape(CAPTURE_DIR) + r"\s+(\S+)\s+(\S+)\s+(\S+)\s*$", init_rc, re.M)
    if not mkdir:
        problem(f"android/ombrix.rc does not make {CAPTURE_DIR} with a mode, an owner and a group")
    else:
        mode, owner, owner_group = mkdir.groups()
        if mode != "0700":
            problem(f"android/ombrix.rc: {CAPTURE_DIR} has mode {mode}; only its owner may enter it (0700)")
        if owner != user.group(1):
            problem(f"vendor service: {CAPTURE_DIR} belongs to {owner}, but the service runs as {user.group(1)}")
        if owner_group != group.group(1):
            problem(f"vendor service: {CAPTURE_DIR} has group {owner_group}, the service {group.group(1)}")
        row = re.search(r"^\| vendor service \|.*$", readme, re.M)
        if not row or f"`{owner}`" not in row.group(0):
            problem(f"README.md: the vendor service row of the layouts table does not name the user {owner}")

    # The SELinux pieces both layouts use.
    label = re.search(r"^" + re.escape(CAPTURE_DIR) + r"\(/\.\*\)\?\s+u:object_r:(\w+):s0\s*$", file_contexts, re.M)
    if not label:
        problem(f"android/sepolicy/file_contexts does not label {CAPTURE_DIR}")
    else:
        data_type = label.group(1)
        if not re.search(r"^type\s+" + data_type + r",", policy, re.M):
            problem(f"ombrix.te does not declare {data_type}")
        for cls in ("dir", "file"):
            if not re.search(r"^allow\s+ombrix_client\s+" + data_type + ":" + cls + r"\s", policy, re.M):
                problem(f"ombrix.te does not let ombrix_client use {data_type}:{cls}")
    prop_types = set()
    for name in PROPERTIES:
        found = re.search(r"^" + re.escape(name) + r"\s+u:object_r:(\w+):s0\b", property_contexts, re.M)
        if not found:
            problem(f"android/sepolicy/property_contexts does not label {name}")
        else:
            prop_types.add(found.group(1))
    for prop_type in prop_types:
        if not re.search(r"^get_prop\(ombrix_client,\s*" + prop_type + r"\)", policy, re.M):
            problem(f"ombrix.te does not let ombrix_client read {prop_type}")
        if not re.search(r"^set_prop\(shell,\s*" + prop_type + r"\)", policy, re.M):
            problem(f"ombrix.te does not let the shell set {prop_type} (adb shell setprop on a user build)")

    # The README's capture steps turn capture on with the property, into the
    # service layout's directory.
    if not re.search(r"setprop persist\.vendor\.ombrix\.trace " + re.escape(CAPTURE_DIR) + "/", readme):
        problem(f"README.md: no capture step sets persist.vendor.ombrix.trace to a file in {CAPTURE_DIR}")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_android_layouts.py TREE")
    check(sys.argv[1])
    for text in problems:
        print(text)
    if not problems:
        print("vendor app and vendor service layouts agree")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
