"""scripts/host-deps.sh on a fake host: the script and a small package list
copied into a scratch folder, a PATH of the few real tools it needs, and
stand-ins for dpkg-query (which knows the packages listed in FAKE_INSTALLED)
and apt-get (which logs its calls and fails as FAKE_APT says).

Environment: LAUNCHER_SOURCE_DIR (the repository).
"""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(os.environ.get("LAUNCHER_SOURCE_DIR", "../.."))
SCRIPT = SOURCE / "scripts" / "host-deps.sh"
TOOLS = ["sh", "sed", "awk", "cat", "dirname", "touch"]
PACKAGES = """# a comment line
g++        c++
libfoo-dev -     # known to CMake only
xvfb       Xvfb
"""

FAKE_DPKG_QUERY = r"""#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
for package in $FAKE_INSTALLED; do
    [ "$package" = "$3" ] && { printf installed; exit 0; }
done
echo "dpkg-query: no packages found matching $3" >&2
exit 1
"""

# FAKE_APT=ok: every call succeeds. stale: the first install fails as with
# stale package lists, later ones succeed. locked: every call fails the way
# apt does while another package manager holds the lock past the timeout.
FAKE_APT_GET = r"""#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
case $FAKE_APT in
locked)
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100 ;;
stale)
    if [ ! -e "$FAKE_LOG.updated" ]; then
        case " $* " in *" update "*) touch "$FAKE_LOG.updated" ;; *)
            echo "E: Unable to locate package libfoo-dev" >&2; exit 100 ;; esac
    fi ;;
esac
exit 0
"""


class FakeHost:
    def __init__(self, dpkg=True):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="host-deps-test-"))
        self.bin = self.dir / "bin"
        self.log = self.dir / "apt.log"
        (self.dir / "scripts").mkdir()
        self.bin.mkdir()
        shutil.copy(SCRIPT, self.dir / "scripts" / "host-deps.sh")
        (self.dir / "scripts" / "host-packages.txt").write_text(PACKAGES)
        for tool in TOOLS:
            (self.bin / tool).symlink_to(shutil.which(tool))
        self.write("apt-get", FAKE_APT_GET)
        if dpkg:
            self.write("dpkg-query", FAKE_DPKG_QUERY)

    def write(self, name, text):
        path = self.bin / name
        path.write_text(text)
        path.chmod(0o755)

    def run(self, installed="", apt="ok", **extra):
        env = dict(PATH=str(self.bin), FAKE_LOG=str(self.log), FAKE_INSTALLED=installed,
                   FAKE_APT=apt, **extra)
        return subprocess.run([str(self.dir / "scripts" / "host-deps.sh")], env=env,
                              capture_output=True, text=True, timeout=60)

    def apt_calls(self):
        return self.log.read_text().splitlines() if self.log.exists() else []


class HostDepsTest(unittest.TestCase):
    def host(self, **options):
        host = FakeHost(**options)
        self.addCleanup(shutil.rmtree, host.dir, ignore_errors=True)
        return host

    def test_apt_outcomes(self):
        install = ("apt-get -o DPkg::Lock::Timeout=600 -q install -y --no-install-recommends"
                   " libfoo-dev xvfb")
        update = "apt-get -o DPkg::Lock::Timeout=600 -q update"
        cases = [
            # (name, installed, apt, status, apt calls, stderr says)
            ("all installed: apt is not run", "g++ libfoo-dev xvfb", "ok", 0, [], ""),
            ("missing ones installed in one call", "g++", "ok", 0, [install],
             "installing libfoo-dev xvfb"),
            ("stale lists: updated, then installed", "g++", "stale", 0,
             [install, update, install], "updating the package lists and trying again"),
            ("lock held past the timeout: apt's own error shown", "g++", "locked", 1,
             [install, update, install], "Could not get lock"),
        ]
        for name, installed, apt, status, calls, says in cases:
            with self.subTest(name):
                host = self.host()
                result = host.run(installed=installed, apt=apt)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(host.apt_calls(), calls)
                self.assertIn(says, result.stderr)

    def test_lock_timeout_is_a_setting(self):
        host = self.host()
        host.run(installed="g++", LAUNCHER_APT_LOCK_TIMEOUT="42")
        self.assertIn("-o DPkg::Lock::Timeout=42 ", host.apt_calls()[0])

    def test_without_dpkg_names_each_missing_command(self):
        host = self.host(dpkg=False)
        host.write("c++", "#!/bin/sh\n")
        result = host.run()
        self.assertEqual(result.returncode, 1)
        self.assertIn("missing: Xvfb (Debian package xvfb)", result.stderr)
        self.assertNotIn("c++", result.stderr)
        self.assertEqual(host.apt_calls(), [])
        host.write("Xvfb", "#!/bin/sh\n")
        self.assertEqual(host.run().returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
