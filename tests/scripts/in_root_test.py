"""scripts/in-root.sh on a fake host: a PATH of the few real tools the
script needs plus stand-ins for apt-get, mmdebstrap (which makes an empty
root) and bwrap (which runs the command without a sandbox), and a private
root cache. The locks are real flock(2) locks, held from the test where
another run would hold them.

Environment: LAUNCHER_SOURCE_DIR (the repository).
"""
import fcntl
import os
import pathlib
import select
import shutil
import subprocess
import tempfile
import time
import unittest

SOURCE = pathlib.Path(os.environ.get("LAUNCHER_SOURCE_DIR", "../.."))
IN_ROOT = SOURCE / "scripts" / "in-root.sh"
TOOLS = ["bash", "sh", "awk", "grep", "sort", "paste", "sha256sum", "cut", "cat", "cp",
         "mkdir", "rm", "mv", "touch", "flock", "head", "dirname", "sleep", "env", "ls",
         "true"]

FAKE_BWRAP = r"""#!/bin/bash
# Skips bubblewrap's options and runs the command as it is.
while [ $# -gt 0 ]; do
    case $1 in
        --bind | --ro-bind | --setenv) shift 3 ;;
        --dev | --proc | --tmpfs | --chdir) shift 2 ;;
        --die-with-parent | --clearenv) shift ;;
        *) break ;;
    esac
done
exec "$@"
"""

FAKE_MMDEBSTRAP = r"""#!/bin/bash
# The target directory is the last but one argument.
args=("$@")
mkdir -p "${args[-2]}/usr" "${args[-2]}/etc"
echo "mmdebstrap" >>"$FAKE_LOG"
"""

# FAKE_APT=installs: "install" puts the stand-in bwrap on PATH.
# FAKE_APT=locked: every call fails the way apt does while another package
# manager holds the lock past the timeout.
FAKE_APT_GET = r"""#!/bin/bash
echo "apt-get $*" >>"$FAKE_LOG"
if [ "$FAKE_APT" = locked ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
case " $* " in *" install "*) cp "$FAKE_BIN/../bwrap.template" "$FAKE_BIN/bwrap" ;; esac
"""


def has_debian_mirror():
    """The script takes its mirror from the apt sources of the machine."""
    sources = [pathlib.Path("/etc/apt/sources.list"),
               *pathlib.Path("/etc/apt/sources.list.d").glob("*.sources")]
    return any("debian" in p.read_text(errors="replace") for p in sources if p.is_file())


class FakeHost:
    def __init__(self, bwrap=True):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="in-root-test-"))
        self.bin = self.dir / "bin"
        self.cache = self.dir / "cache"
        self.log = self.dir / "fake.log"
        self.bin.mkdir()
        self.log.touch()
        for tool in TOOLS:
            (self.bin / tool).symlink_to(shutil.which(tool))
        self.write(self.bin / "mmdebstrap", FAKE_MMDEBSTRAP)
        self.write(self.bin / "apt-get", FAKE_APT_GET)
        self.write(self.dir / "bwrap.template", FAKE_BWRAP)
        if bwrap:
            self.write(self.bin / "bwrap", FAKE_BWRAP)
        self.held = []

    @staticmethod
    def write(path, text):
        path.write_text(text)
        path.chmod(0o755)

    def env(self, **extra):
        return dict(PATH=str(self.bin), LAUNCHER_USE_ROOT="1",
                    LAUNCHER_ROOT_CACHE=str(self.cache), FAKE_LOG=str(self.log),
                    FAKE_BIN=str(self.bin), CACHE=str(self.cache), **extra)

    def start(self, *command, **extra):
        return subprocess.Popen([str(IN_ROOT), *command], env=self.env(**extra),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def run(self, *command, **extra):
        return subprocess.run([str(IN_ROOT), *command], env=self.env(**extra),
                              capture_output=True, text=True, timeout=60)

    def hold(self, name, mode):
        """Holds a lock in the cache as another run would; released by
        release() or at cleanup."""
        self.cache.mkdir(exist_ok=True)
        fd = os.open(self.cache / name, os.O_WRONLY | os.O_CREAT | os.O_APPEND)
        fcntl.flock(fd, mode | fcntl.LOCK_NB)
        self.held.append(fd)
        return fd

    def release(self, fd):
        self.held.remove(fd)
        os.close(fd)

    def lock_is_free(self, path):
        fd = os.open(path, os.O_WRONLY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False
        finally:
            os.close(fd)

    def roots(self):
        return sorted(p.name for p in self.cache.glob("root-*") if p.is_dir())

    def ready_roots(self):
        return [p for p in self.cache.glob("root-*") if (p / ".launcher-root-ready").exists()]

    def cleanup(self):
        for fd in self.held:
            os.close(fd)
        shutil.rmtree(self.dir, ignore_errors=True)


def first_line(stream, deadline):
    """The first line written to `stream`, or "" when none came by the
    deadline."""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], deadline - time.monotonic())
        if ready:
            return stream.readline()
    return ""


def make_root(host, name):
    root = host.cache / name
    (root / "usr").mkdir(parents=True)
    (root / ".launcher-root-ready").touch()


@unittest.skipUnless(has_debian_mirror(), "no Debian mirror in this machine's apt sources")
class InRootLocks(unittest.TestCase):
    def setUp(self):
        self.host = FakeHost()
        self.addCleanup(self.host.cleanup)

    def test_command_runs_holding_its_root_shared(self):
        probe = ('for f in "$CACHE"/root-*.lock; do '
                 'if flock -n -x "$f" true; then echo free; else echo held; fi; '
                 'if flock -n -s "$f" true; then echo shared; fi; done')
        for attempt in ("bootstraps", "cached"):
            with self.subTest(attempt):
                result = self.host.run("sh", "-c", probe)
                self.assertEqual(result.returncode, 0, result.stderr)
                # Another run could share the root, but nobody could remove it.
                self.assertEqual(result.stdout.split(), ["held", "shared"])
                [root] = self.host.ready_roots()
                self.assertTrue(self.host.lock_is_free(f"{root}.lock"))
        self.assertEqual(self.host.log.read_text().count("mmdebstrap"), 1)

    def test_bootstrap_removes_only_old_roots_nobody_uses(self):
        make_root(self.host, "root-busy0000000000")
        make_root(self.host, "root-idle0000000000")
        (self.host.cache / "root-0000000000000000.partial.42").mkdir()
        self.host.hold("root-busy0000000000.lock", fcntl.LOCK_SH)

        result = self.host.run("true")
        self.assertEqual(result.returncode, 0, result.stderr)
        roots = self.host.roots()
        self.assertIn("root-busy0000000000", roots)
        self.assertNotIn("root-idle0000000000", roots)
        self.assertIn("root-0000000000000000.partial.42", roots)
        self.assertIn("keeping " + str(self.host.cache / "root-busy0000000000") +
                      ": another run is using it", result.stderr)
        self.assertEqual(len(self.host.ready_roots()), 2)  # the busy one and the new one

    def assert_waits_and_says(self, lock_name, said):
        """With `lock_name` held exclusively, a run says `said`, waits, and
        finishes once the lock is released."""
        lock = self.host.hold(lock_name, fcntl.LOCK_EX)
        run = self.host.start("true")
        self.addCleanup(run.kill)
        self.assertIn(said, first_line(run.stderr, deadline=time.monotonic() + 30))
        self.assertIsNone(run.poll())
        self.host.release(lock)
        _, rest = run.communicate(timeout=60)
        self.assertEqual(run.returncode, 0, rest)
        self.assertEqual(len(self.host.ready_roots()), 1)

    def test_waiting_for_another_bootstrap_is_said(self):
        self.assert_waits_and_says("lock",
                                   "another run is building a root in " + str(self.host.cache))
        self.assertEqual(self.host.log.read_text().count("mmdebstrap"), 1)

    def test_waiting_for_a_removal_of_the_root_is_said(self):
        self.assertEqual(self.host.run("true").returncode, 0)
        [root] = self.host.ready_roots()
        self.assert_waits_and_says(root.name + ".lock",
                                   "another run is removing " + str(root) + "; waiting")


@unittest.skipUnless(has_debian_mirror(), "no Debian mirror in this machine's apt sources")
class InRootHostApt(unittest.TestCase):
    """bwrap is missing, so the script installs it with the host's apt."""

    def setUp(self):
        self.host = FakeHost(bwrap=False)
        self.addCleanup(self.host.cleanup)

    def apt_calls(self):
        return [line for line in self.host.log.read_text().splitlines()
                if line.startswith("apt-get ")]

    def test_apt_waits_for_the_package_manager_lock(self):
        cases = [
            # (environment, expected timeout option)
            ({}, "DPkg::Lock::Timeout=600"),
            ({"LAUNCHER_APT_LOCK_TIMEOUT": "5"}, "DPkg::Lock::Timeout=5"),
        ]
        for extra, option in cases:
            with self.subTest(option):
                (self.host.bin / "bwrap").unlink(missing_ok=True)
                self.host.log.write_text("")
                result = self.host.run("true", FAKE_APT="installs", **extra)
                self.assertEqual(result.returncode, 0, result.stderr)
                calls = self.apt_calls()
                self.assertTrue(calls)
                for call in calls:
                    self.assertIn("-o " + option, call)
                self.assertIn("install -y bubblewrap", calls[-1])

    def test_apt_errors_stay_visible(self):
        result = self.host.run("true", FAKE_APT="locked", LAUNCHER_APT_LOCK_TIMEOUT="1")
        self.assertNotEqual(result.returncode, 0)
        # Install, the package lists, install again: each failure is shown.
        self.assertEqual(result.stderr.count("E: Could not get lock /var/lib/dpkg/lock-frontend"), 3,
                         result.stderr)
        self.assertIn("cannot install bubblewrap on the host", result.stderr)
        self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
