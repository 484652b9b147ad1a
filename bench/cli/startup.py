#!/usr/bin/env python3
"""Start-up of the command line, side by side with `w3m -dump` in the same run.

  tiny:  a 10-byte page, converted N times (default 21) by each tool, one
         process per conversion; median wall-clock milliseconds.
  pages: 21 or more real HTML pages of the system's package documentation
         (/usr/share/doc), one process per page; total seconds.
  concat: those pages and more concatenated to 13 MB; seconds and peak MB.

Everything is written to a temporary folder. The program runs without a
display, with its own HOME and data folder, as a script would run it.
Usage: bench/cli/startup.py <build folder>
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(os.environ.get("RUNS", "21"))
w3m = shutil.which("w3m")

work = tempfile.mkdtemp(prefix="peelmark-startup-")
try:
    app = os.path.join(work, "app")
    os.makedirs(app)
    for name in ("peelmark", "libpeelmark-window.so", "peelmark-render"):
        shutil.copy2(os.path.join(build, "bin", name), app)
    shutil.copytree(os.path.join(build, "bin", "Languages"), os.path.join(app, "Languages"))
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config"))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), TMPDIR=work,
               PEELMARK_SERVICE_HOST="127.0.0.1:9")
    program = os.path.join(app, "peelmark")

    def run(argv, stdout=subprocess.DEVNULL):
        """Wall-clock seconds and peak resident MB of one process."""
        start = time.perf_counter()
        proc = subprocess.Popen(argv, env=env, stdout=stdout, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        err = proc.stderr.read()
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0 or err:
            print(f"  ! {argv[0]} exit {proc.returncode}: {err[:200]!r}")
        return seconds, usage.ru_maxrss / 1024

    def peel(src, dst):
        return run([program, "-input", src, "-output", dst])

    def w3m_dump(src, dst):
        with open(dst, "wb") as out:
            return run([w3m, "-dump", "-T", "text/html", src], stdout=out)

    tiny = os.path.join(work, "tiny.html")
    with open(tiny, "w") as f:
        f.write("<p>hi</p>\n")  # 10 bytes
    pt, wt = [], []
    for _ in range(runs):
        pt.append(peel(tiny, os.path.join(work, "tiny.txt"))[0] * 1000)
        if w3m:
            wt.append(w3m_dump(tiny, os.path.join(work, "tiny.w3m"))[0] * 1000)
    print(f"== tiny page (10 bytes), {runs} runs each, median ms")
    print(f"peelmark   {statistics.median(pt):8.1f}")
    if wt:
        print(f"w3m -dump  {statistics.median(wt):8.1f}")

    pages = sorted(p for p in glob.glob("/usr/share/doc/**/*.html", recursive=True)
                   if os.path.isfile(p) and os.path.getsize(p) > 2048)
    chosen = pages[:int(os.environ.get("PAGES", "21"))]
    if len(chosen) >= 21:
        out = os.path.join(work, "out")
        os.makedirs(out)
        totals = {}
        for label, fn in (("peelmark", peel), ("w3m -dump", w3m_dump if w3m else None)):
            if not fn:
                continue
            start = time.perf_counter()
            for i, page in enumerate(chosen):
                fn(page, os.path.join(out, f"{i}.{label[:3]}"))
            totals[label] = time.perf_counter() - start
        size = sum(os.path.getsize(p) for p in chosen)
        print(f"== {len(chosen)} pages of /usr/share/doc ({size} bytes), one process each, total s")
        for label, seconds in totals.items():
            print(f"{label:10} {seconds:8.2f}")

        concat = os.path.join(work, "concat.html")
        target = 13 * 1000 * 1000
        written = 0
        with open(concat, "wb") as f:
            while written < target:
                for page in pages:
                    with open(page, "rb") as src:
                        data = src.read()
                    f.write(data)
                    written += len(data)
                    if written >= target:
                        break
        print(f"== concatenation of documentation pages ({written} bytes): seconds, peak MB")
        s, m = peel(concat, os.path.join(work, "concat.txt"))
        print(f"peelmark   {s:8.2f} {m:8.1f}")
        if w3m:
            s, m = w3m_dump(concat, os.path.join(work, "concat.w3m"))
            print(f"w3m -dump  {s:8.2f} {m:8.1f}")
    else:
        print(f"== fewer than 21 HTML pages under /usr/share/doc ({len(chosen)}); page set skipped")
finally:
    shutil.rmtree(work, ignore_errors=True)
