"""Without a display quillet says so and exits with code 1, showing nothing."""
import os
import subprocess
import sys
import tempfile

program = sys.argv[1]
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
with tempfile.TemporaryDirectory() as home:
    env.update({"HOME": home, "XDG_CONFIG_HOME": home, "XDG_RUNTIME_DIR": home,
                "QL_REGISTRY_FILE": os.path.join(home, "registry")})
    try:
        r = subprocess.run([program], env=env, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        print("FAILED: quillet did not end without a display")
        sys.exit(1)
output = (r.stdout + r.stderr).decode(errors="replace")
if r.returncode != 1 or "display" not in output:
    print("FAILED: exit code %d, output:\n%s" % (r.returncode, output))
    sys.exit(1)
print("passed")
