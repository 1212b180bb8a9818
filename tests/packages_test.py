"""Package installs of builds started together take turns, and a held apt
lists lock is ridden out, against stand-ins for dpkg-query, dpkg, apt-get
and id (as root) on PATH.

usage: packages_test.py NEED_PACKAGES_SH
"""
import os
import subprocess

import scriptcheck
import tempfile

FAKES = {
    # Installed once apt-get has written the package's marker.
    "dpkg-query": '#!/bin/sh\nfor p; do :; done\n[ -e "$FAKE_STATE/$p" ] && echo installed || echo not-installed\n',
    "dpkg": "#!/bin/sh\necho i386\n",
    "id": "#!/bin/sh\necho 0\n",
    # "update" fails on the lists lock while FAKE_STATE/lists-busy counts
    # down; "install" takes a while, as a real one does.
    "apt-get": """#!/bin/sh
echo "apt-get $*" >>"$FAKE_STATE/log"
case " $* " in
  *" update "*)
    n=$(cat "$FAKE_STATE/lists-busy" 2>/dev/null || echo 0)
    if [ "$n" -gt 0 ]; then
      echo $((n - 1)) >"$FAKE_STATE/lists-busy"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)" >&2
      exit 100
    fi ;;
  *" install "*)
    sleep 2
    for p; do case $p in -*|install) ;; *) touch "$FAKE_STATE/$p" ;; esac; done ;;
esac
""",
}


def main(script):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        bin_dir, state = os.path.join(tmp, "bin"), os.path.join(tmp, "state")
        os.mkdir(bin_dir)
        os.mkdir(state)
        for name, text in FAKES.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], FAKE_STATE=state,
                   BRANTLECOVE_PACKAGE_LOCK=os.path.join(tmp, "packages.lock"), BRANTLECOVE_LOCK_WAIT="30")

        # Two builds at once, each missing the same package.
        runs = [subprocess.Popen([script, "pkg-a"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 env=env) for _ in range(2)]
        outs = [r.communicate(timeout=60) + (r.returncode,) for r in runs]
        installs = [o for o in outs if "installing: pkg-a" in o[0]]
        waits = [o for o in outs if "waiting up to 30s for another build to finish installing packages" in o[0]]
        if any(o[2] != 0 for o in outs) or len(installs) != 1 or len(waits) != 1 or waits[0] is installs[0]:
            failures.append("two builds at once: %r" % outs)
        with open(os.path.join(state, "log")) as f:
            if sum(" install " in line for line in f) != 1:
                failures.append("apt-get install ran other than once")

        # A lists lock held by a package run of someone else's, twice over.
        with open(os.path.join(state, "lists-busy"), "w") as f:
            f.write("2")
        p = subprocess.run([script, "pkg-b"], capture_output=True, text=True, timeout=60, env=env)
        said = p.stdout.count("waiting up to 30s for another package run to release apt's lists lock")
        if p.returncode != 0 or said != 1 or not os.path.exists(os.path.join(state, "pkg-b")):
            failures.append("held lists lock: exit %d, stdout %r, stderr %r" % (p.returncode, p.stdout, p.stderr))

        # Nothing missing: nothing said, nothing run.
        p = subprocess.run([script, "pkg-a", "pkg-b"], capture_output=True, text=True, timeout=60, env=env)
        if p.returncode != 0 or p.stdout or p.stderr:
            failures.append("nothing missing: exit %d, stdout %r, stderr %r" % (p.returncode, p.stdout, p.stderr))
    scriptcheck.finish("need_packages.sh: ", failures)


if __name__ == "__main__":
    scriptcheck.run(__doc__, main)
