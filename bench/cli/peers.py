#!/usr/bin/env python3
"""The command line beside its peers, all in one run on the same machine.

  large:  one generated page of 13.5 MB (bench/cli/makepage.py): seconds and
          peak memory of peelmark, w3m -dump, html2text (the C++ one),
          lynx -dump and pandoc -t plain.
  tiny:   a 10-byte page, RUNS (default 21) processes each: median seconds.
  folder: 1,000 real pages (the HTML of /usr/share, repeated when there are
          fewer): peelmark's folder mode, a w3m loop (one process per page)
          and `parallel -j2 w3m`, and peelmark one process per page.
  big10:  ten 10 MiB pages in folder mode, regex method: MB/s (median of 5).
  browser: the browser method on real pages joined into one of 5 MB and one
          of 20 MB (bench/cli/joinpages.py) beside w3m -dump, and on the
          1,000 real pages in folder mode (-jobs 2).
  huge:   a 100 MiB page: seconds, peak memory and its ratio to the size
          (median of 3).

Prints a table of seconds, peak resident MB and the peers' time over
peelmark's. Peers get PEER_TIMEOUT seconds (default 120) per measurement.
The program runs without a display, with its own HOME and data folder.
Everything is written to a temporary folder.
Usage: bench/cli/peers.py <build folder>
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
timeout = float(os.environ.get("PEER_TIMEOUT", "120"))
here = os.path.dirname(os.path.abspath(__file__))
have = {name: shutil.which(name) for name in ("w3m", "lynx", "html2text", "pandoc", "parallel")}

work = tempfile.mkdtemp(prefix="peelmark-peers-")
rows = []


def row(group, tool, seconds, peak_mb, note=""):
    rows.append((group, tool, seconds, peak_mb, note))
    print(f"  {group:8} {tool:28} {seconds:9.3f} s {peak_mb:8.1f} MB {note}", flush=True)


try:
    app = os.path.join(work, "app")
    os.makedirs(app)
    for name in ("peelmark", "libpeelmark-window.so", "peelmark-render"):
        shutil.copy2(os.path.join(build, "bin", name), app)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config"))
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), TMPDIR=work,
               PEELMARK_SERVICE_HOST="127.0.0.1:9", PARALLEL_HOME=os.path.join(home, ".parallel"))
    program = os.path.join(app, "peelmark")

    stats = os.path.join(work, "stats")

    def run(argv, stdout=subprocess.DEVNULL, limit=None):
        """Wall-clock seconds and peak resident MB (the largest process of the
        tree, as GNU time reports it: the rusage of a process forked from this
        script would count the script's own pages)."""
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", stats] + argv, env=env, stdout=stdout,
                                stderr=subprocess.PIPE, start_new_session=True)
        deadline = start + limit if limit else None
        while True:
            # Polled only when a time limit applies; short runs are waited for.
            pid, status, _ = os.wait4(proc.pid, os.WNOHANG if deadline else 0)
            if pid:
                break
            if deadline and time.perf_counter() > deadline:
                os.killpg(proc.pid, 9)
                os.wait4(proc.pid, 0)
                return float("nan"), 0.0, f"stopped after {limit:.0f} s"
            time.sleep(0.002)
        seconds = time.perf_counter() - start
        err = proc.stderr.read()
        code = os.waitstatus_to_exitcode(status)
        note = "" if code == 0 and not err else f"exit {code}: {err[:120]!r}"
        with open(stats) as f:
            kilobytes = int(f.read().split()[-1])
        return seconds, kilobytes / 1024, note

    def repeated(times, argv, before=lambda: None):
        """The median of several runs, since a single one here varies with how
        much of its memory the machine has to fault in fresh: seconds, the
        largest peak, and a note with the range."""
        results = []
        for _ in range(times):
            before()
            results.append(run(argv))
        seconds = statistics.median(r[0] for r in results)
        notes = [r[2] for r in results if r[2]]
        spread = f"median of {times}, {min(r[0] for r in results):.3f}-{max(r[0] for r in results):.3f} s"
        return seconds, max(r[1] for r in results), "; ".join([spread] + notes[:1])

    def dump(argv, src, dst, limit=None):
        with open(dst, "wb") as out:
            return run(argv + [src], stdout=out, limit=limit)

    # label, command (the page is added last), program
    peers = [
        ("w3m -dump", ["w3m", "-dump", "-T", "text/html"], "w3m"),
        ("html2text", ["html2text", "-utf8"], "html2text"),
        ("lynx -dump", ["lynx", "-dump", "-force_html"], "lynx"),
        ("pandoc -t plain", ["pandoc", "-f", "html", "-t", "plain"], "pandoc"),
    ]

    def peel(src, dst, *options):
        return run([program, *options, "-input", src, "-output", dst])

    # --- the 13.5 MB page ---
    large = os.path.join(work, "large.html")
    subprocess.run([sys.executable, os.path.join(here, "makepage.py"), large, str(13_500_000)], check=True)
    print("== 13.5 MB page (seconds, peak MB)")
    s, m, note = peel(large, os.path.join(work, "large.txt"))
    row("13.5MB", "peelmark", s, m, note)
    for label, argv, name in peers:
        if have[name] and os.environ.get("SKIP_" + name.upper()) is None:
            s, m, note = dump(argv, large, os.path.join(work, "large." + name), timeout)
            row("13.5MB", label, s, m, note)

    # --- a tiny page's start-up ---
    tiny = os.path.join(work, "tiny.html")
    with open(tiny, "w") as f:
        f.write("<p>hi</p>\n")
    print(f"== tiny page (10 bytes): median of {runs} runs (seconds, peak MB)")
    tools = [("peelmark", peel)] + [(label, lambda s, d, argv=argv: dump(argv, s, d))
                                    for label, argv, name in peers[:3] if have[name]]
    for label, fn in tools:
        times, peaks = [], []
        for i in range(runs):
            s, m, _ = fn(tiny, os.path.join(work, "tiny.out"))
            times.append(s)
            peaks.append(m)
        row("tiny", label, statistics.median(times), max(peaks))

    # --- 1,000 real pages ---
    pages = sorted(p for p in glob.glob("/usr/share/**/*.htm*", recursive=True)
                   if p.lower().endswith((".html", ".htm")) and os.path.isfile(p) and os.path.getsize(p) >= 512)
    if pages:
        folder = os.path.join(work, "pages")
        os.makedirs(folder)
        chosen = [pages[i % len(pages)] for i in range(1000)]
        for i, page in enumerate(chosen):
            shutil.copyfile(page, os.path.join(folder, f"{i:04d}.html"))
        inputs = sorted(os.path.join(folder, n) for n in os.listdir(folder))
        size = sum(os.path.getsize(p) for p in inputs)
        print(f"== 1,000 real pages ({len(set(chosen))} distinct, {size / 1e6:.1f} MB): seconds, peak MB")
        out = os.path.join(work, "out")
        s, m, note = run([program, "-input", folder, "-output", out])
        row("1000", "peelmark folder (all cores)", s, m, note)
        s, m, note = run([program, "-jobs", "2", "-input", folder, "-output", out])
        row("1000", "peelmark folder -jobs 2", s, m, note)
        loop_out = os.path.join(work, "loop")
        os.makedirs(loop_out)
        start = time.perf_counter()
        peak = 0.0
        for i, page in enumerate(inputs):
            peak = max(peak, peel(page, os.path.join(loop_out, f"{i}.txt"))[1])
        row("1000", "peelmark loop (1 process/page)", time.perf_counter() - start, peak)
        if have["w3m"]:
            start = time.perf_counter()
            peak = 0.0
            for i, page in enumerate(inputs):
                peak = max(peak, dump(["w3m", "-dump", "-T", "text/html"], page, os.path.join(loop_out, f"{i}.w3m"))[1])
            row("1000", "w3m loop", time.perf_counter() - start, peak)
            if have["parallel"]:
                listing = os.path.join(work, "list")
                with open(listing, "w") as f:
                    f.write("\n".join(inputs) + "\n")
                s, m, note = run(["sh", "-c", "parallel -j2 -a \"$1\" 'w3m -dump -T text/html {} > {}.w3m'",
                                  "sh", listing])
                row("1000", "parallel -j2 w3m", s, m, note)
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(loop_out, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)

    # --- the browser method: joined real pages, and 1,000 real pages ---
    print("== browser method: real pages joined, seconds, peak MB (peelmark's own, without its helper)")
    for megabytes in (5, 20):
        joined = os.path.join(work, f"joined{megabytes}.html")
        subprocess.run([sys.executable, os.path.join(here, "joinpages.py"), joined, str(megabytes * 1024 * 1024)],
                       check=True)
        s, m, note = run([program, "-method", "browser", "-input", joined, "-output", joined + ".txt"])
        row(f"br{megabytes}MB", "peelmark -method browser", s, m, note)
        if have["w3m"]:
            s, m, _ = dump(["w3m", "-dump", "-T", "text/html"], joined, joined + ".w3m")
            row(f"br{megabytes}MB", "w3m -dump", s, m)
    if pages:
        folder = os.path.join(work, "pages")
        os.makedirs(folder)
        for i in range(1000):
            shutil.copyfile(pages[i % len(pages)], os.path.join(folder, f"{i:04d}.html"))
        out = os.path.join(work, "out")
        s, m, note = run([program, "-method", "browser", "-jobs", "2", "-input", folder, "-output", out])
        row("br1000", f"peelmark browser -jobs 2 ({1000 / s:.0f} files/s)", s, m, note)
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)

    # --- ten 10 MiB pages, folder mode, regex ---
    ten = os.path.join(work, "ten")
    os.makedirs(ten)
    first = os.path.join(ten, "p0.html")
    subprocess.run([sys.executable, os.path.join(here, "makepage.py"), first, str(10 * 1024 * 1024)], check=True)
    for i in range(1, 10):
        shutil.copyfile(first, os.path.join(ten, f"p{i}.html"))
    print("== ten 10 MiB pages, folder mode, regex method")
    ten_out = os.path.join(work, "ten-out")
    s, m, note = repeated(5, [program, "-method", "regex", "-input", ten, "-output", ten_out],
                          before=lambda: shutil.rmtree(ten_out, ignore_errors=True))
    row("10x10MiB", f"peelmark folder ({100 * 1.048576 / s:.0f} MB/s)", s, m, note)
    shutil.rmtree(ten, ignore_errors=True)
    shutil.rmtree(os.path.join(work, "ten-out"), ignore_errors=True)

    # --- a 100 MiB page ---
    if os.environ.get("SKIP_HUGE") is None:
        huge = os.path.join(work, "huge.html")
        subprocess.run([sys.executable, os.path.join(here, "makepage.py"), huge, str(100 * 1024 * 1024)], check=True)
        print("== 100 MiB page")
        s, m, note = repeated(3, [program, "-input", huge, "-output", os.path.join(work, "huge.txt")])
        row("100MiB", f"peelmark (peak {m / 100:.2f}x the page)", s, m, note)
        os.remove(huge)

    # --- the table ---
    print("\n== table: seconds, peak MB, time over peelmark's in the same group")
    base = {}
    for group, tool, seconds, peak, note in rows:
        if tool.startswith("peelmark") and group not in base:
            base[group] = seconds
    print(f"{'group':9} {'tool':36} {'seconds':>9} {'peak MB':>8} {'x peelmark':>10}")
    for group, tool, seconds, peak, note in rows:
        ratio = seconds / base[group] if base.get(group) else float("nan")
        print(f"{group:9} {tool:36} {seconds:9.3f} {peak:8.1f} {ratio:10.1f} {note}")
finally:
    shutil.rmtree(work, ignore_errors=True)
