#!/usr/bin/env python3
"""The figures of one benchmark run, and docs/PERFORMANCE.md written from them.

Nothing here runs a benchmark: bench/report.py saves the raw outputs of a run in one folder, and this
reads them, so that a saved folder can be written again alone (bench/report.py --from DIR). The document's
text is bench/performance_template.md; this fills in its figures. The folder:

  run.json                  the machine and the run: times, load averages, versions (from report.py)
  qv_scan_bench.json, qv_compare_bench.json, qv_listing_bench.json, qv_programs_bench.json, tick.json,
  owners.json               Google Benchmark's output (--benchmark_out_format=json)
  hyperfine-compare.json, hyperfine-list.json
                            hyperfine's --export-json
  latency.csv               qv_latency_bench --out
  idle.csv                  bench/idle_cpu.sh --out, each way with the window hidden and shown; only from a
                            run as root
  idle-BUCKETS.csv, tick-BUCKETS.json
                            the same with the window shown, on the desktop-sized TCP tables (BUCKETS 131072
                            and 65536), as root
  memory.md.csv, memory.md.run.csv
                            bench/memory_hour.sh --out memory.md: its readings and its totals
  stress.md                 scripts/reliability/stress.sh's Markdown; from a run as root, both event sources

The helper scripts leave their arithmetic to this file too:
  bench/figures.py idle FILE      a line per mode of the readings bench/idle_cpu.sh wrote to FILE
  bench/figures.py memory FILE    the Markdown of bench/memory_hour.sh's FILE.csv and FILE.run.csv
"""

import csv
import json
import re
import sys
from pathlib import Path

# The desktop-sized tables of section 8: a 16 GiB machine's and an 8 GiB machine's.
DESKTOP_BUCKETS = (131072, 65536)
EHASH = "/proc/sys/net/ipv4/tcp_child_ehash_entries"
# Memory readings before this minute are start-up; growth is counted from the last of them.
WARM_MINUTES = 15
GIB = 1073741824
# Google Benchmark's time units per millisecond (seconds are multiplied). Dividing by these exact numbers
# makes 100000 ns 0.1 ms, where multiplying by 1e-6 would fall a hair short and round to other figures.
UNITS_PER_MS = {"ns": 1e6, "us": 1e3, "ms": 1.0}
# The document. The text is the same every run; @name@ takes the value of the figure `name`.
TEMPLATE = Path(__file__).resolve().parent / "performance_template.md"


class Error(Exception):
    """A raw output that is missing, malformed or reports a failure: no figure can come from it."""


# == Numbers as the document prints them


def num(value):
    """Three significant figures, without an exponent."""
    size = abs(value)
    places = 0 if size >= 100 else 1 if size >= 10 else 2 if size >= 1 else 3
    return f"{value:.{places}f}"


def ratio(a, b):
    """a / b to two places. Verdicts and further figures take this printed value, so that a figure and
    its verdict never disagree."""
    if b == 0:
        raise Error(f"a ratio to a figure of zero ({a} / {b})")
    return f"{a / b:.2f}"


def verdict(value, op, target):
    """Met or Not met, for a printed figure against a target; an empty figure has not met it."""
    if value == "":
        return "Not met"
    value = float(value)
    met = value <= target if op == "<=" else value < target if op == "<" else value >= target
    return "Met" if met else "Not met"


def grouped(n):
    """262144 as 262,144."""
    return f"{int(n):,}"


def number(text, where):
    try:
        return float(text)
    except (TypeError, ValueError):
        raise Error(f"{where}: {text!r} is not a number") from None


# == The raw outputs


def read_json(path):
    try:
        return json.loads(path.read_text())
    except OSError as error:
        raise Error(f"cannot read {path}: {error.strerror}") from None
    except (json.JSONDecodeError, UnicodeDecodeError) as error:
        raise Error(f"{path} is not JSON: {error}") from None


def read_list(path, key):
    """The list of objects under `key` in a JSON file."""
    data = read_json(path)
    items = data.get(key) if isinstance(data, dict) else None
    if not isinstance(items, list) or not all(isinstance(item, dict) for item in items):
        raise Error(f"{path} holds no list of {key}")
    return items


def read_csv(path, columns, header=True):
    """The rows of a CSV file as dicts of the given columns; without a header, the columns in order."""
    try:
        with path.open(newline="") as file:
            lines = list(csv.reader(file))
    except OSError as error:
        raise Error(f"cannot read {path}: {error.strerror}") from None
    except (csv.Error, UnicodeDecodeError) as error:
        raise Error(f"{path} is not CSV: {error}") from None
    if header:
        if not lines:
            raise Error(f"{path} is empty")
        names = lines.pop(0)
        missing = [c for c in columns if c not in names]
        if missing:
            raise Error(f"{path} has no column {', '.join(missing)}")
    else:
        names = list(columns)
    rows = []
    for at, line in enumerate(lines, start=2 if header else 1):
        if not line:
            continue
        if len(line) != len(names):
            raise Error(f"{path}:{at}: {len(line)} fields where the header has {len(names)}")
        rows.append(dict(zip(names, line)))
    return rows


class Benchmarks:
    """The aggregates of one Google Benchmark JSON output, by benchmark name and statistic."""

    def __init__(self, path):
        self.name = path.name
        self.entries = read_list(path, "benchmarks")

    def failures(self):
        """A benchmark that reported an error has no figure to show."""
        return [f"{self.name}: {e.get('name')}: {e.get('error_message', 'error')}"
                for e in self.entries if e.get("error_occurred")]

    def value(self, name, what, statistic="median"):
        """The statistic of benchmark `name` (its arguments and options may follow after a slash): its
        time in milliseconds for "ms", else the counter `what`."""
        found = [e for e in self.entries
                 if e.get("run_type") == "aggregate" and e.get("aggregate_name") == statistic
                 and (e.get("run_name") == name or str(e.get("run_name", "")).startswith(name + "/"))]
        if len(found) != 1:
            raise Error(f"{self.name}: {len(found)} {statistic} results of {name}, not one")
        entry = found[0]
        where = f"{self.name}: {name}"
        if what == "ms":
            unit = entry.get("time_unit")
            time = number(entry.get("real_time"), where)
            if unit == "s":
                return time * 1e3
            if unit not in UNITS_PER_MS:
                raise Error(f"{where}: time unit {unit!r}")
            return time / UNITS_PER_MS[unit]
        if what not in entry:
            raise Error(f"{where}: no counter {what}")
        return number(entry[what], where)

    def total(self, counter, statistic="median"):
        """The counter summed over every benchmark that reports it."""
        return sum(number(e[counter], self.name) for e in self.entries
                   if e.get("run_type") == "aggregate" and e.get("aggregate_name") == statistic
                   and counter in e)


class Hyperfine:
    """The commands of one hyperfine --export-json, in the order they were given."""

    def __init__(self, path):
        self.name = path.name
        self.results = read_list(path, "results")

    def ms(self, command, what):
        """`what` (median, mean or stddev) of command number `command`, from 1, in milliseconds."""
        if not 1 <= command <= len(self.results):
            raise Error(f"{self.name}: no command {command}")
        return number(self.results[command - 1].get(what), f"{self.name}: {what}") * 1000


IDLE_COLUMNS = ("mode", "window", "events", "time_before", "time_after", "ticks_before", "ticks_after",
                "ticks_per_second", "tasks_before", "tasks_after", "load_before", "load_after")


def idle_figures(path):
    """The figures of each mode that bench/idle_cpu.sh measured: its CPU time over the wall time
    between two readings, as a share of one core."""
    figures = []
    for row in read_csv(path, IDLE_COLUMNS):
        where = f"{path.name}: {row['mode']}"
        elapsed = number(row["time_after"], where) - number(row["time_before"], where)
        cpu = ((number(row["ticks_after"], where) - number(row["ticks_before"], where))
               / number(row["ticks_per_second"], where))
        if elapsed <= 0:
            raise Error(f"{where}: no time passed between the readings")
        if row["window"] not in ("hidden", "shown"):
            raise Error(f"{where}: the window was {row['window']!r}, neither hidden nor shown")
        figures.append({
            "mode": row["mode"],
            "window": row["window"],
            "events": row["events"],
            "elapsed": f"{elapsed:.1f}",
            "cpu": f"{cpu:.2f}",
            "percent": f"{100 * cpu / elapsed:.3f}",
            "tasks": str(int(number(row["tasks_after"], where)) - int(number(row["tasks_before"], where))),
            "load_before": row["load_before"],
            "load_after": row["load_after"],
        })
    return figures


def idle_lines(path):
    return [f"{f['mode']}, window {f['window']}: qvmon with events from the {f['events']} used {f['cpu']} s of CPU in "
            f"{f['elapsed']} s: {f['percent']}% of one core ({f['tasks']} processes and threads started on "
            f"the machine meanwhile; load {f['load_before']}, then {f['load_after']})"
            for f in idle_figures(path)]


MEMORY_COLUMNS = ("minute", "rss_kb", "hwm_kb", "processes")
MEMORY_TOTALS = ("minutes", "scale", "elapsed_us", "starts", "connections", "cpu_ticks", "ticks_per_second")


def memory_report(path):
    """bench/memory_hour.sh's readings (PATH.csv) and totals (PATH.run.csv) as Markdown, with the verdict
    (flat or growing) and the growth after start-up, as the summary gives it."""
    readings_path = Path(f"{path}.csv")
    readings = [{c: int(number(row[c], f"{readings_path.name}: {c}")) for c in MEMORY_COLUMNS}
                for row in read_csv(readings_path, MEMORY_COLUMNS, header=False)]
    totals_path = Path(f"{path}.run.csv")
    rows = read_csv(totals_path, MEMORY_TOTALS)
    if len(rows) != 1:
        raise Error(f"{totals_path}: {len(rows)} rows of totals, not one")
    totals = {c: number(rows[0][c], f"{totals_path.name}: {c}") for c in MEMORY_TOTALS}
    if not readings:
        raise Error(f"{readings_path} holds no reading")

    def mib(kb):
        return f"{kb / 1024:.1f}"

    base = late = None
    for at, reading in enumerate(readings):
        if reading["minute"] <= WARM_MINUTES:
            base = at
        if reading["minute"] <= totals["minutes"] - 20:
            late = at
    if base is None:
        raise Error(f"{readings_path}: no reading at or before minute {WARM_MINUTES}")
    first, last = readings[base], readings[-1]
    if first["rss_kb"] <= 0:
        raise Error(f"{readings_path}: no resident memory at minute {first['minute']}")
    growth = last["rss_kb"] - first["rss_kb"]
    peak = last["hwm_kb"] - first["hwm_kb"]
    share = 100 * growth / first["rss_kb"]
    # Flat: within a quarter MiB or 1%, whichever is more, of the reading after start-up.
    limit = max(first["rss_kb"] / 100, 256)
    flat = growth <= limit

    lines = ["| time (hour-equivalent) | VmRSS | VmHWM | most processes on the machine since the last "
             "reading |", "|---|---|---|---|"]
    lines += [f"| {r['minute']} min | {mib(r['rss_kb'])} MiB | {mib(r['hwm_kb'])} MiB | {r['processes']} |"
              for r in readings]
    lines += ["", f"{int(totals['minutes'])} minutes of the monitor in {totals['elapsed_us'] / 1e6:.0f} s "
              f"(timers {int(totals['scale'])} times as fast): {int(totals['starts'])} programs started, "
              f"{int(totals['connections'])} loopback connections made, "
              f"{totals['cpu_ticks'] / totals['ticks_per_second']:.1f} s of CPU.", ""]
    brief = f"{growth:+.0f} KiB ({share:+.1f}%)"
    text = (f"**Verdict: {'flat' if flat else 'growing'}.** From minute {first['minute']} to minute "
            f"{last['minute']} the resident memory changed by {brief}, the peak (VmHWM) by {peak:+.0f} KiB.")
    if not flat:
        # Where it grew, and whether it still grows at the end.
        rise, at = 0, base
        for i in range(base + 1, len(readings)):
            if readings[i]["rss_kb"] - readings[i - 1]["rss_kb"] > rise:
                rise, at = readings[i]["rss_kb"] - readings[i - 1]["rss_kb"], i
        text += (f" The largest rise, {rise:+.0f} KiB, came between minutes {readings[at - 1]['minute']} "
                 f"and {readings[at]['minute']}.")
        if late is not None and late > base:
            recent = last["rss_kb"] - readings[late]["rss_kb"]
            state = ("flat again, so a step rather than a steady growth" if recent <= limit
                     else "still growing")
            text += (f" Over the last {last['minute'] - readings[late]['minute']} minutes it changed by "
                     f"{recent:+.0f} KiB: {state}.")
    lines.append(text)
    return "\n".join(lines), "flat" if flat else "growing", brief


# == The document


# Each event source of section 4, its name in latency.csv and its target median in seconds. The helper
# passes on the connector's events through a pipe: the connector's target.
LATENCY_SOURCES = (("connector", "process connector", 0.1), ("poll", "process id poll", 0.6),
                   ("helper", "qvmon-events helper", 0.1))
# Of the programs of 5 ms, the share the kernel's events (the connector, the helper) must see reported.
BRIEF_TARGET = 0.99


def latency_section(raw, f):
    """Section 4: a row per event source; a source with misses has not met its target, whatever its
    median. A run without the helper's row (one not as root, or from before it) says so."""
    rows = {row["source"]: row for row in read_csv(raw / "latency.csv", (
        "source", "kind", "available", "starts", "missed", "median_ms", "p90_ms", "max_ms", "min_ms",
        "during_burst", "trusted", "fileless", "brief_started", "brief_reported"))}

    def seconds(ms):
        return "missed" if ms == "" else f"{number(ms, 'latency.csv') / 1000:.3f} s"

    table = ""
    verdicts = []
    for source, default_kind, target in LATENCY_SOURCES:
        row = rows.get(source, {})
        kind = row.get("kind", default_kind)
        if row.get("available") != "yes":
            why = ("qvmon uses the other source here" if source != "helper" else
                   "it needs root, to give the helper's copy its capability and to run as nobody")
            table += f"| {kind} | not measured: {why} | | | | | | | |\n"
            verdicts.append("not measured")
            continue
        missed, median = row["missed"], row["median_ms"]
        if missed == "0" and median != "":
            verdicts.append(verdict(f"{number(median, 'latency.csv') / 1000:.6g}", "<=", target))
        else:
            verdicts.append("Not met")
        table += (f"| {kind} | {row['starts']} | {missed} | **{seconds(median)}** | {seconds(row['p90_ms'])} "
                  f"| {seconds(row['max_ms'])} | {seconds(row['min_ms'])} | {row['during_burst']} "
                  f"| {row['brief_reported']} of {row['brief_started']} |\n")
    f["latency_rows"] = table
    brief_verdicts = []
    briefs = []
    for source in ("connector", "helper"):
        row = rows.get(source, {})
        if row.get("available") != "yes":
            briefs.append(f"not measured ({source})")
            brief_verdicts.append("not measured")
            continue
        started = int(number(row["brief_started"], "latency.csv"))
        reported = int(number(row["brief_reported"], "latency.csv"))
        briefs.append(f"{reported} of {started} ({source})")
        brief_verdicts.append(verdict(str(reported), ">=", BRIEF_TARGET * started) if started else "Not met")
    poll = rows.get("poll", {})
    if poll.get("available") == "yes":
        briefs.append(f"{poll['brief_reported']} of {poll['brief_started']} (poll)")
    f["brief_reported"] = ", ".join(briefs)
    f["brief_verdict"] = ("Both met" if brief_verdicts == ["Met", "Met"] else
                          f"With the connector: {brief_verdicts[0]}; with the helper: {brief_verdicts[1]}")
    for source, _, _ in LATENCY_SOURCES:
        available = rows.get(source, {}).get("available") == "yes"
        f[f"latency_{source}_median"] = (seconds(rows[source].get("median_ms", "")) if available
                                         else "not measured")
    f["latency_trusted"] = rows.get("connector", {}).get("trusted", "")
    f["latency_fileless"] = rows.get("connector", {}).get("fileless", "")
    f["latency_helper_trusted"] = rows.get("helper", {}).get("trusted", "")
    if verdicts == ["Met"] * len(LATENCY_SOURCES):
        f["latency_verdict"] = "All met"
    else:
        f["latency_verdict"] = "; ".join(
            f"{'w' if i else 'W'}ith the {name}: {v}"
            for i, ((name, _, _), v) in enumerate(zip(LATENCY_SOURCES, verdicts)))


# Below this share of one core with the window hidden, in each way of running qvmon.
IDLE_TARGET = 0.2
WAYS = {1: "one", 2: "two", 3: "three"}


def idle_section(raw, f):
    """Section 5: a row per way of running qvmon and state of its window, as root only. The target is
    for the hidden window; the shown one's figure stands beside it."""
    if not (raw / "idle.csv").exists():
        f["idle_connector"] = f["idle_connector_events"] = ""
        f["idle_brief"] = f["idle_shown_brief"] = "not measured"
        f["idle_verdict"] = "Not measured"
        f["idle_section"] = ("**Not measured in this run**: only root can choose how `qvmon` sees process "
                             "events, and the run was not root's.")
        return
    figures = idle_figures(raw / "idle.csv")
    hidden = [i for i in figures if i["window"] == "hidden"]
    shown = [i for i in figures if i["window"] == "shown"]
    met = sum(verdict(i["percent"], "<", IDLE_TARGET) == "Met" for i in hidden)
    missed = len(hidden) - met
    # The connection monitor polls only while the window is shown: section 8 sets that figure beside
    # the desktop-sized tables.
    connector = [i for i in shown if i["mode"] == "connector"]
    f["idle_connector"] = connector[0]["percent"] if connector else ""
    f["idle_connector_events"] = connector[0]["events"] if connector else ""
    f["idle_brief"] = ", ".join(f"{i['percent']}% ({i['mode']})" for i in hidden) or "not measured"
    f["idle_shown_brief"] = ", ".join(f"{i['percent']}% ({i['mode']})" for i in shown) or "not measured"
    ways = WAYS.get(len(hidden), str(len(hidden)))
    if not hidden:
        f["idle_verdict"] = "Not measured"
    elif missed == 0:
        f["idle_verdict"] = f"Met in all {ways} ways" if len(hidden) > 1 else "Met"
    elif met == 0:
        f["idle_verdict"] = f"Not met, in any of the {ways} ways" if len(hidden) > 1 else "Not met"
    else:
        f["idle_verdict"] = f"Met in {met} of the {ways} ways, not in {missed}"
    table = "\n".join(f"| {i['mode']} | {i['window']} | {i['events']} | {i['cpu']} s in {i['elapsed']} s | "
                      f"**{i['percent']}%** | {i['tasks']} | {i['load_before']}, then {i['load_after']} |"
                      for i in figures)
    f["idle_section"] = f"""**Figures** (the load average is the 1-minute one, before and after each part):

| | window | events | CPU | share of one core | processes and threads started meanwhile | load average |
|---|---|---|---|---|---|---|
{table}

**Target: below {IDLE_TARGET}% of one core with the window hidden, in each way. {f['idle_verdict']}.** With the
window shown: {f['idle_shown_brief']}; no target."""


def tcp_sections(raw, f):
    """Sections 6 and 7: the TCP table on each tick, and owners() at 4,000 connections."""
    tick = Benchmarks(raw / "tick.json")

    def tick_ms(name, n, statistic="median"):
        return tick.value(f"tick/{name}/{n}", "ms", statistic)

    def shown(name, n, statistic="median"):
        return num(tick_ms(name, n, statistic))

    def tick_ratio(a, b, n):
        return ratio(tick_ms(a, n), tick_ms(b, n))

    def compare_us(n):
        return num(tick_ms("compare_rows", n) * 1000)

    f["tick_diag_few"] = shown("snapshot_sock_diag", 100)
    f["tick_net_tcp_few"] = shown("snapshot_net_tcp", 100)
    changes = int(tick.total("changes"))
    if changes == 0:
        f["tick_changes_note"] = "No tick saw the rows change."
    else:
        f["tick_changes_note"] = (f"Some ticks saw the rows change ({changes} in the medians), through "
                                  "connections elsewhere on the machine.")
    f["diag_vs_file_many"] = tick_ratio("snapshot_sock_diag", "snapshot_net_tcp", 4000)
    f["diag_ms_many"] = shown("snapshot_sock_diag", 4000)
    # Ten ticks a second.
    f["diag_share"] = f"{tick_ms('snapshot_sock_diag', 4000) * 10 / 1000 * 100:.1f}"
    few = grouped(tick.value("tick/snapshot_sock_diag/100", "rows"))
    many = grouped(tick.value("tick/snapshot_sock_diag/4000", "rows"))

    def timed_row(label, name):
        return (f"| {label} | {shown(name, 100)} ms ({shown(name, 100, 'min')}) | "
                f"{shown(name, 4000)} ms ({shown(name, 4000, 'min')}) |")

    f["tick_table"] = "\n".join([
        f"| | 100 connections ({few} rows) | 4,000 connections ({many} rows) |",
        "|---|---|---|",
        f"| `snapshot()` by sock_diag | {f['tick_diag_few']} ms ({shown('snapshot_sock_diag', 100, 'min')})"
        f" | **{f['diag_ms_many']} ms** ({shown('snapshot_sock_diag', 4000, 'min')}) |",
        timed_row("`snapshot()` by /proc/net/tcp", "snapshot_net_tcp"),
        f"| comparing the rows alone | {compare_us(100)} µs | {compare_us(4000)} µs |",
        timed_row("reading /proc/net/tcp alone", "read_net_tcp"),
        timed_row("`ss -tan`, whole command", "ss_tan"),
        f"| sock_diag / /proc/net/tcp | {tick_ratio('snapshot_sock_diag', 'snapshot_net_tcp', 100)} | "
        f"**{f['diag_vs_file_many']}** |",
        f"| sock_diag / `ss -tan` | {tick_ratio('snapshot_sock_diag', 'ss_tan', 100)} | "
        f"{tick_ratio('snapshot_sock_diag', 'ss_tan', 4000)} |",
    ])

    owners = Benchmarks(raw / "owners.json")

    def owners_ms(name, statistic="median"):
        return owners.value(f"owners/{name}/4000", "ms", statistic)

    ssp, ssp_min = owners_ms("ss_tanp"), owners_ms("ss_tanp", "min")

    def owners_row(name, label):
        ms, fastest = owners_ms(name), owners_ms(name, "min")
        return (f"| {label} | {num(ms)} ms | {num(fastest)} ms | **{ratio(ms, ssp)}** | "
                f"{ratio(fastest, ssp_min)} |")

    f["owners_rows"] = grouped(owners.value("owners/cold/4000", "rows"))
    f["cold_ratio"] = ratio(owners_ms("cold"), ssp)
    f["warm_ratio"] = ratio(owners_ms("warm_10_new"), ssp)
    f["known_ratio"] = ratio(owners_ms("warm_all_known"), ssp)
    f["cold_verdict"] = verdict(f["cold_ratio"], "<=", 1.0)
    f["warm_verdict"] = verdict(f["warm_ratio"], "<=", 0.25)
    f["known_verdict"] = verdict(f["known_ratio"], "<=", 0.25)
    for key, name in (("cold", "cold"), ("warm", "warm_10_new"), ("known", "warm_all_known")):
        f[f"walks_{key}"] = f"{owners.value(f'owners/{name}/4000', 'walks_per_call'):g}"
    f["owners_table"] = "\n".join([
        "| | median | fastest repetition | beside `ss -tanp` (medians) | (fastest) |",
        "|---|---|---|---|---|",
        owners_row("cold", "cold"),
        owners_row("warm_10_new", "warm, 10 sockets new"),
        owners_row("warm_all_known", "warm, every socket known"),
        f"| `ss -tanp`, whole command | {num(ssp)} ms | {num(ssp_min)} ms | 1 | 1 |",
    ])
    warm, known = f["warm_ratio"], f["known_ratio"]
    if f["warm_verdict"] == "Met" and f["known_verdict"] == "Met":
        f["warm_summary"] = (f"Met** in this run, with 10 new sockets ({warm}) and with every socket known "
                             f"({known}), though with little to spare")
    elif f["known_verdict"] == "Met":
        f["warm_summary"] = f"Not met** with 10 new sockets ({warm}); met with every socket known ({known})"
    else:
        f["warm_summary"] = (f"Not met**, neither with 10 new sockets ({warm}) nor with every socket known "
                             f"({known})")


def desktop_section(raw, f):
    """Section 8: qvmon and one read of the table on desktop-sized tables, as root."""
    parts = [raw / f"{kind}-{buckets}.{ext}" for buckets in DESKTOP_BUCKETS
             for kind, ext in (("idle", "csv"), ("tick", "json"))]
    present = [p.exists() for p in parts]
    if not any(present):
        f["small_verdict"] = "Not measured"
        f["desktop_brief"] = "not measured"
        f["desktop_verdict"] = "Not measured"
        f["desktop_section"] = (f"**Not measured in this run**: it needs root, `{EHASH}` (Linux 6.1 and "
                                "later), `unshare` and `ip`.")
        return
    if not all(present):
        missing = ", ".join(p.name for p, there in zip(parts, present) if not there)
        raise Error(f"the desktop-sized tables were measured in part: no {missing}")

    def idle(buckets):
        figures = [i for i in idle_figures(raw / f"idle-{buckets}.csv") if i["window"] == "shown"]
        if not figures:
            raise Error(f"idle-{buckets}.csv holds no reading with the window shown")
        return figures[0]

    def row(buckets, label):
        tick = Benchmarks(raw / f"tick-{buckets}.json")
        return (f"| {grouped(buckets)} buckets ({label}) | "
                f"{num(tick.value('tick/snapshot_sock_diag/100', 'ms'))} ms (sock_diag), "
                f"{num(tick.value('tick/snapshot_net_tcp/100', 'ms'))} ms (`/proc/net/tcp`) | "
                f"{idle(buckets)['events']} | **{idle(buckets)['percent']}%** |")

    middle, small = (idle(b)["percent"] for b in DESKTOP_BUCKETS)
    f["small_verdict"] = verdict(small, "<", 0.5)
    middle_verdict = verdict(middle, "<", 0.5)
    f["desktop_brief"] = f"{small}% (8 GiB's table), {middle}% (16 GiB's)"
    if f["small_verdict"] == "Met" and middle_verdict == "Met":
        f["desktop_verdict"] = f"Met** at both sizes ({small}% and {middle}%)"
    elif f["small_verdict"] == "Met":
        f["desktop_verdict"] = (f"Not met** in general: met at the smallest table ({small}%), missed at "
                                f"16 GiB's ({middle}%)")
    else:
        f["desktop_verdict"] = f"Not met** at either size ({small}% at 8 GiB's table, {middle}% at 16 GiB's)"
    here = (f"| {f['buckets_here']} buckets (this machine) | {f['tick_diag_few']} ms (sock_diag), "
            f"{f['tick_net_tcp_few']} ms (`/proc/net/tcp`), with 100 connections | "
            f"{f['idle_connector_events']} | **{f['idle_connector']}%** |")
    f["desktop_section"] = "\n".join([
        "| table of the kernel | one read, measured in process (100 connections) | events "
        "| qvmon, window shown, share of one core |",
        "|---|---|---|---|",
        here,
        row(131072, "a 16 GiB machine's"),
        row(65536, "an 8 GiB machine's"),
        "",
        f"**Target: below 0.5% of one core with the poll on a desktop-sized table. {f['desktop_verdict']}.",
    ])


def programs_section(benchmarks, f):
    """Section 10: the Programs tab filled with 100,000 entries."""
    programs = benchmarks["qv_programs_bench"]
    ms = programs.value("programs/fill_tab", "ms")
    f["programs_ms"] = num(ms)
    f["programs_min_ms"] = num(programs.value("programs/fill_tab", "ms", "min"))
    f["programs_entries"] = grouped(programs.value("programs/fill_tab", "entries"))
    f["programs_verdict"] = verdict(f"{ms / 1000:.6g}", "<", 0.3)


def machine(run, f):
    """The machine and the run, from run.json."""
    for key in ("started_at", "finished_at", "cpu_model", "kernel", "compiler", "tmp_fs"):
        f[key] = str(run[key])
    f["debian"] = run["system"]
    f["run_minutes"] = str((int(run["run_seconds"]) + 30) // 60)
    f["build_seconds"] = str(int(run["build_seconds"]))
    f["latency_starts"] = str(run["latency_starts"])
    f["idle_seconds"] = str(run["idle_seconds"])
    f["processes_now"] = str(run["processes_now"])
    loads = run["loads"]
    for moment in ("start", "scan_before", "scan_after", "tcp_before", "tcp_after", "latency_before",
                   "latency_after", "memory_before", "memory_after", "end"):
        f["load_" + moment] = loads[moment]
    f["cpu_mhz"] = f"{number(run['cpu_mhz'], 'cpu_mhz'):.0f}" if run["cpu_mhz"] else ""
    f["memory_gib"] = f"{number(run['memory_kb'], 'memory_kb') / 1048576:.0f}"
    f["buckets_here"] = grouped(run["tcp_buckets"]) if run["tcp_buckets"] else "an unknown number of"
    tools = run["tools"]
    f["tools"] = (f"{tools['cmake']}, Google Benchmark {tools['benchmark']} (Debian), Qt {tools['qt']} "
                  f"(Debian), {tools['hyperfine']}, {tools['cmp']}, {tools['ps']}, {tools['ss']}, "
                  f"{tools['setpriv']}, bash {tools['bash']}, Python {tools['python']}")
    changed = int(run["changed_files"])
    f["commit_note"] = f"commit `{run['commit']}`"
    if changed:
        f["commit_note"] += f" with {changed} changed files in `src/` and `bench/` not yet committed"
    cpus = run["cpus"]
    f["cpu_line"] = f"{cpus} (`nproc`)"
    threads = run["threads_per_core"]
    if threads == "1":
        f["cpu_line"] += ", one thread per core"
    elif threads:
        f["cpu_line"] += f", {threads} threads per core"
    if run["virt"] not in ("", "none"):
        f["cpu_line"] += f", under {run['virt']} (`systemd-detect-virt`)"
    # Whether other work was going on: any 1-minute load average above half a core during the run.
    busiest = max([0.0] + [number(loads[m].split()[0], "load average") for m in (
        "start", "scan_before", "scan_after", "tcp_before", "tcp_after", "latency_before", "latency_after",
        "memory_before", "end")])
    if busiest > 0.5:
        f["busy_note"] = (f"**The machine was busy during this run**: the 1-minute load average reached "
                          f"{busiest:g} on its {cpus} CPUs, from other work besides the benchmarks. Other "
                          "load only ever adds time, so the figures may come out slower than on a quiet "
                          "machine, and the idle CPU figures higher; the ratios, whose two sides ran "
                          "interleaved or back to back, move less.")
    else:
        f["busy_note"] = ("The machine was quiet during this run: the 1-minute load average stayed at or "
                          f"below {busiest:g}.")


def stress_section(raw, f):
    """Section 11: scripts/reliability/stress.sh's tables as it wrote them, and a summary line per event
    source: the rate of starts, the long-lived programs reported and the takes let go. A run without the
    script's output says so."""
    path = raw / "stress.md"
    if not path.exists():
        f["stress_body"] = "Not measured in this run."
        f["stress_brief"] = "not measured"
        f["stress_verdict"] = "Not measured"
        return
    text = path.read_text()
    if not text.startswith("## Stress\n"):
        raise Error(f"{path} is not the stress script's Markdown")
    f["stress_body"] = text[len("## Stress\n"):].strip()
    briefs = []
    met = True
    parts = re.split(r"^### Process starts, qvmon on (.+)$", text, flags=re.M)
    for source, body in zip(parts[1::2], parts[2::2]):
        rate = re.search(r"\*\*(\d+) a second\*\*", body)
        reported = re.search(r"Long-lived unknown programs reported \| \*\*(\d+) of (\d+)\*\*", body)
        alive = re.search(r"\| Still running afterwards \| (.+) \|", body)
        if not rate or not reported or not alive:
            raise Error(f"{path}: the process starts of {source} lack their figures")
        briefs.append(f"{rate.group(1)} a second, {reported.group(1)} of {reported.group(2)} reported ({source})")
        met = met and reported.group(1) == reported.group(2) and alive.group(1) == "yes"
    let_go = [int(n) for n in re.findall(r"let go for want of room before a scan: (\d+)\.", text)]
    f["stress_brief"] = "; ".join(briefs) + f"; {sum(let_go)} let go"
    f["stress_verdict"] = "Met" if met and briefs else "Not met"


def figures(raw):
    """Every figure the document shows, by its name in the template."""
    raw = Path(raw)
    run = read_json(raw / "run.json")
    benchmarks = {name: Benchmarks(raw / f"{name}.json")
                  for name in ("qv_scan_bench", "qv_compare_bench", "qv_listing_bench", "qv_programs_bench", "tick",
                               "owners")}
    benchmarks.update({f"tick-{b}": Benchmarks(raw / f"tick-{b}.json") for b in DESKTOP_BUCKETS
                       if (raw / f"tick-{b}.json").exists()})
    failures = [failure for b in benchmarks.values() for failure in b.failures()]
    if failures:
        raise Error("benchmarks reported errors:\n" + "\n".join(failures))

    f = {}
    try:
        machine(run, f)
    except (KeyError, TypeError, AttributeError) as error:
        raise Error(f"run.json lacks a part of the run: {error}") from None

    # 1. The scan: the routine scan against the listing, by the medians and the fastest repetitions.
    scan = benchmarks["qv_scan_bench"]
    ms = {(name, statistic): scan.value(f"scan/{name}", "ms", statistic)
          for name in ("list_processes", "routine_remembered", "compare_all")
          for statistic in ("median", "min")}
    f["scan_rows"] = int(scan.value("scan/routine_remembered", "processes"))
    f["scan_trusted"] = int(scan.value("scan/routine_remembered", "copies"))
    f["scan_others"] = f["scan_rows"] - f["scan_trusted"]
    f["scan_ratio"] = ratio(ms["routine_remembered", "median"], ms["list_processes", "median"])
    f["scan_ratio_min"] = ratio(ms["routine_remembered", "min"], ms["list_processes", "min"])
    # Load from elsewhere can flatter either figure, so the target must hold for both.
    f["scan_verdict"] = verdict(max(f["scan_ratio"], f["scan_ratio_min"], key=float), "<=", 2)
    f["full_ratio"] = num(float(ratio(ms["compare_all", "median"], ms["list_processes", "median"])))
    f["full_ratio_min"] = num(float(ratio(ms["compare_all", "min"], ms["list_processes", "min"])))
    over_remembered = ratio(ms["compare_all", "median"], ms["routine_remembered", "median"])
    f["full_over_remembered"] = f"{float(over_remembered):.0f}"
    for key, name in (("list", "list_processes"), ("remembered", "routine_remembered"),
                      ("full", "compare_all")):
        f[f"{key}_ms_f"] = num(ms[name, "median"])
        f[f"{key}_min_ms_f"] = num(ms[name, "min"])

    # 2. compareFiles beside cmp, in process and command against command.
    compare = benchmarks["qv_compare_bench"]
    compare_bps = compare.value("compare/compareFiles", "bytes_per_second")
    cmp_bps = compare.value("compare/cmp", "bytes_per_second")
    compare_ms = compare.value("compare/compareFiles", "ms")
    f["compare_ms"] = num(compare_ms)
    f["cmp_ms"] = num(compare.value("compare/cmp", "ms"))
    f["compare_gibs"] = f"{compare_bps / GIB:.2f}"
    f["cmp_gibs"] = f"{cmp_bps / GIB:.2f}"
    f["compare_ratio"] = ratio(compare_bps, cmp_bps)
    commands = Hyperfine(raw / "hyperfine-compare.json")
    size = number(run["compare_bytes"], "compare_bytes")
    for key, command in (("hf_cmp", 1), ("hf_compare", 2)):
        median = commands.ms(command, "median")
        f[key] = num(median)
        f[key + "_mean"] = num(commands.ms(command, "mean"))
        f[key + "_sd"] = num(commands.ms(command, "stddev"))
        f[key + "_gibs"] = f"{size / (median / 1000) / GIB:.2f}"
    # The same bytes in both commands, so the throughput ratio is the inverse of the time ratio.
    f["compare_cmd_ratio"] = ratio(commands.ms(1, "median"), commands.ms(2, "median"))
    f["compare_verdict"] = verdict(f["compare_ratio"], ">=", 0.9)
    f["compare_cmd_verdict"] = verdict(f["compare_cmd_ratio"], ">=", 0.9)
    if f["compare_verdict"] == "Met" and f["compare_cmd_verdict"] == "Met":
        f["compare_summary"] = "Met**, in process and command against command"
    else:
        cmd = f["compare_cmd_verdict"]
        f["compare_summary"] = (f"{f['compare_verdict']} in process, {cmd[0].lower()}{cmd[1:]} command "
                                "against command**")
    f["compare_extra_ms"] = f"{commands.ms(2, 'median') - compare_ms:.0f}"

    # 3. The listing beside ps.
    listing = benchmarks["qv_listing_bench"]
    f["listing_ms"] = num(listing.value("listing/list_processes", "ms"))
    f["listing_ids"] = int(listing.value("listing/list_processes", "ids"))
    f["listing_listed"] = int(listing.value("listing/list_processes", "processes"))
    poll_pass_ms = listing.value("listing/pid_poll_pass", "ms")
    f["poll_pass"] = num(poll_pass_ms)
    f["poll_links"] = int(listing.value("listing/pid_poll_pass", "processes"))
    # One pass a second: its milliseconds per second, as a share of one core.
    f["poll_share"] = f"{poll_pass_ms / 10:.3f}"
    commands = Hyperfine(raw / "hyperfine-list.json")
    for key, command in (("hf_ps", 1), ("hf_list", 2)):
        f[key] = num(commands.ms(command, "median"))
        f[key + "_mean"] = num(commands.ms(command, "mean"))
        f[key + "_sd"] = num(commands.ms(command, "stddev"))
    f["list_ratio"] = ratio(commands.ms(2, "median"), commands.ms(1, "median"))
    f["list_speedup"] = f"{float(ratio(commands.ms(1, 'median'), commands.ms(2, 'median'))):.1f}"

    latency_section(raw, f)
    idle_section(raw, f)
    tcp_sections(raw, f)
    desktop_section(raw, f)
    f["memory_section"], f["memory_verdict"], f["memory_brief"] = memory_report(raw / "memory.md")
    programs_section(benchmarks, f)
    stress_section(raw, f)
    return {key: str(value) for key, value in f.items()}


def document(raw):
    """docs/PERFORMANCE.md from the raw outputs in folder `raw`."""
    values = figures(raw)

    def fill(match):
        if match.group(1) not in values:
            raise Error(f"no figure named {match.group(1)}")
        return values[match.group(1)]

    text = re.sub(r"@([a-z_0-9]+)@", fill, TEMPLATE.read_text(encoding="utf-8"))
    # One blank line where an optional part was empty.
    lines = []
    for line in text.splitlines(keepends=True):
        if line != "\n" or not lines or lines[-1] != "\n":
            lines.append(line)
    return "".join(lines)


def main(argv):
    if len(argv) != 3 or argv[1] not in ("idle", "memory"):
        print("usage: bench/figures.py idle FILE | memory FILE", file=sys.stderr)
        return 2
    try:
        if argv[1] == "idle":
            print("\n".join(idle_lines(Path(argv[2]))))
        else:
            print(memory_report(Path(argv[2]))[0])
    except Error as error:
        print(f"bench/figures.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
