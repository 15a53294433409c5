"""Every start-up and memory goal in one run (startup_bench.py report): each figure of the
product against the bare window, its goal and whether it is met, with the machine's load at the
start and at the end. Each phase prints its own details first, then one table sums them up.

  bootstrap  nothing listens on the start address yet (the hosted application offline): exec ->
             first paint of the bootstrap page, --boot-runs alternating runs, and the product's
             second launch beside its first.
  paint      the stand-in up behind --delay-ms each way: exec -> first paint of the hosted app and
             key press -> repaint on it, --paint-runs alternating runs.
  trace      the phase trace (phase_trace.py), --trace-runs alternating runs: exec -> window
             first drawn.
  memory     both programs at once, each on its own desktop, on a plain hosted page and on one
             holding a frame of another site (standin.py --home framed): tree PSS and footprint
             of both trees at the same moment, --memory-settle seconds after the later of their
             first paints, --memory-runs times under each of --locales.
  soak       the soak mode for --soak-minutes: growth of tree PSS per 1,000 navigations.
Figures that could not be measured are named at the end, and the run exits non-zero; a figure
over its goal is a result, not a failure.
"""

import copy
import os
import shutil
import statistics
import subprocess
import tempfile
import time

import bench_support as support
import phase_trace
import standin
import startup_bench as bench

median = statistics.median
MEMORY_GOAL = 5e6  # bytes: 5 MB above the bare window's tree
GROWTH_RESOLUTION = 5.0  # MiB per 1,000 navigations: the least difference of growth told apart


def load_text():
    one, five, fifteen = os.getloadavg()
    return f'{one:.2f} {five:.2f} {fifteen:.2f}'


class table:
    """The summary's rows: (figure, product, bare, comparison, goal, met or None)."""

    def __init__(self):
        self.rows, self.missing = [], []

    def add(self, figure, product, bare, comparison, goal, met):
        self.rows.append((figure, product, bare, comparison, goal,
                          'met' if met else 'NOT MET'))

    def not_measured(self, figure, goal, why):
        self.rows.append((figure, '—', '—', 'not measured', goal, '—'))
        self.missing.append(f'{figure}: {why}')

    def print(self):
        print('| figure | product | bare window | product against bare | goal | |')
        print('| --- | ---: | ---: | ---: | --- | --- |')
        for row in self.rows:
            print('| ' + ' | '.join(row) + ' |')
        print('Times are medians; a memory difference is the median of the runs\' differences, '
              'both trees measured at the same moment.')


def ratio_row(summary, figure, product, bare, goal, unit='ms'):
    ratio = product / bare
    summary.add(figure, f'{product:,.1f} {unit}', f'{bare:,.1f} {unit}', f'{ratio:.3f}×',
                f'≤ {goal:.2f}×', ratio <= goal)


def memory_row(summary, figure, product, bare, difference):
    summary.add(figure, f'{product / support.MIB:.1f} MiB', f'{bare / support.MIB:.1f} MiB',
                f'{difference / support.MIB:+.1f} MiB', '≤ +5 MB (+4.8 MiB)',
                difference <= MEMORY_GOAL)


class stand_ins:
    """The stand-in on the start address, started again whenever the pages or the delay change;
    every one of them is checked to have served over https only."""

    def __init__(self, certificate, port):
        self.certificate, self.port = certificate, port
        self.current = None
        self.served = []

    def serve(self, home, delay_ms):
        self.close()
        self.current = support.stand_in(self.certificate, self.port, delay_ms, home)
        return self.current

    def close(self):
        if self.current is not None:
            self.current.close()
            self.served.append(self.current)
            self.current = None

    def check(self):
        requests = [request for server in self.served for request in server.requests]
        versions = {request[2] for request in requests}
        if not requests or not all(version.startswith('TLS') for version in versions):
            raise support.measurement_failed('the stand-in did not serve the pages over https')
        print(f'stand-in: {len(requests)} requests, all over {sorted(versions)}')


def bootstrap_phase(args, summary):
    phase_args = copy.copy(args)
    phase_args.mode, phase_args.runs = 'startup', args.boot_runs
    phase_args.settle = 0.0
    results = bench.alternating_runs(phase_args, memory=False)
    product, bare = results['product'], results['bare']
    print('bootstrap page, first paints (ms): product ' +
          ' '.join(f'{run["paint"] * 1000:.0f}' for run in product) + ' | bare ' +
          ' '.join(f'{run["paint"] * 1000:.0f}' for run in bare))
    first = median(run['paint'] for run in product)
    ratio_row(summary, "bootstrap page's first paint", first * 1000,
              median(run['paint'] for run in bare) * 1000, 1.0)
    second = median(run['second'] for run in product)
    share = second / first * 100
    summary.add('second launch, % of a first launch to first paint', f'{second * 1000:.1f} ms',
                '', f'{share:.1f} %', '≤ 5 %', share <= 5.0)


def paint_phase(args, summary):
    phase_args = copy.copy(args)
    phase_args.mode, phase_args.runs = 'hosted', args.paint_runs
    results = bench.alternating_runs(phase_args, memory=False)
    product, bare = results['product'], results['bare']
    print(f'hosted app at {args.delay_ms:.0f} ms each way, first paints (ms): product ' +
          ' '.join(f'{run["paint"] * 1000:.0f}' for run in product) + ' | bare ' +
          ' '.join(f'{run["paint"] * 1000:.0f}' for run in bare))
    ratio_row(summary, f"hosted app's first paint, {args.delay_ms:.0f} ms each way, median of "
              f'{len(product)}', median(run['paint'] for run in product) * 1000,
              median(run['paint'] for run in bare) * 1000, 1.0)
    ratio_row(summary, 'key press -> repaint', median(v for run in product for v in run['keys']),
              median(v for run in bare for v in run['keys']), 1.05)


def trace_phase(args, summary, server):
    phase_args = copy.copy(args)
    phase_args.mode, phase_args.runs, phase_args.server = 'trace', args.trace_runs, server
    results = phase_trace.run(phase_args, bench.contenders(phase_args))
    drawn = {name: [run['drawn'] for run in runs if 'drawn' in run]
             for name, runs in results.items()}
    if not drawn['product'] or not drawn['bare']:
        raise support.measurement_failed('the shim saw no first drawn frame')
    ratio_row(summary, 'window frame (exec -> window first drawn)', median(drawn['product']),
              median(drawn['bare']), 1.0)


class private_locales:
    """The locales asked for that the C library lacks, made with localedef into a folder of the
    run's own and named by LOCPATH (no folder when every one is installed)."""

    def __init__(self, names):
        self.folder = None
        installed = subprocess.run(['locale', '-a'], capture_output=True, text=True).stdout
        known = {line.strip().lower().replace('-', '') for line in installed.split()}
        lacking = [name for name in names
                   if name.lower().replace('-', '') not in known and '_' in name]
        if not lacking:
            return
        self.folder = tempfile.mkdtemp(prefix='qelto-bench-locales-')
        for name in lacking:
            language, _, charset = name.partition('.')
            subprocess.run(['localedef', '-i', language, '-f', charset or 'UTF-8',
                            os.path.join(self.folder, name)], check=True, capture_output=True)

    def env(self, base, name):
        env = dict(base, LANG=name)
        if self.folder is not None:
            env['LOCPATH'] = self.folder
        return env

    def close(self):
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)


def side_by_side(pair, places, locales, locale, args):
    """One launch of both programs at once, each on its own desktop: tree PSS and footprint of
    both at the same moment, --memory-settle seconds after the later first paint."""
    runs = {}
    try:
        for (name, command), (desktop, _) in zip(pair, places):
            runs[name] = support.launched(command, locales.env(desktop.env, locale))
        painted = [bench.first_paint(display, standin.PAGE_COLOURS[0], runs[name], desktop)
                   for (name, _), (desktop, display) in zip(pair, places)]
        time.sleep(max(0.0, max(painted) + args.memory_settle - time.monotonic()))
        figures = {name: dict(zip(('pss', 'parts'), support.tree_memory(run.process.pid)))
                   for name, run in runs.items()}
        for name, run in runs.items():
            figures[name]['footprint'], figures[name]['footprint_parts'] = (
                support.tree_footprint(run.process.pid))
            tree = support.descendants(run.process.pid)
            web = [pid for pid in tree if support.process_kind(support.process_name(pid)) == 'web']
            figures[name]['mappings'] = {
                'UI': support.process_mappings(run.process.pid),
                'web': support.process_mappings(web[0]) if web else (0, {})}
        return figures
    finally:
        for run in runs.values():
            run.stop()


def memory_phase(args, summary, servers):
    pair = bench.contenders(args)
    places = []
    locales = private_locales(args.locales)
    try:
        for _ in pair:
            desktop = support.window_tests.desktop()
            places.append((desktop, support.screen(args.probe, desktop.env, support.MIDDLE)))
        for home, page in (('plain', 'plain hosted page'),
                           ('framed', 'page with a frame of another site')):
            server = servers.serve(home, args.delay_ms)
            for locale in args.locales:
                results = [side_by_side(pair if index % 2 == 0 else pair[::-1],
                                        places if index % 2 == 0 else places[::-1], locales,
                                        locale, args)
                           for index in range(args.memory_runs)]
                if home == 'framed' and not server.frame_requests:
                    raise support.measurement_failed('the frame of another site was not asked for')
                report_memory(results, summary, f'{page}, LANG={locale}', args)
    finally:
        for desktop, display in places:
            display.close()
            desktop.close()
        locales.close()


def paired(results, figure):
    """The median of the product's figure less the bare window's, run by run (both measured at
    the same moment, so that what else runs on the machine weighs on both alike)."""
    return median(run['product'][figure] - run['bare'][figure] for run in results)


def kinds_difference(results, parts):
    """Product less bare window by kind of process, MiB, medians of the runs' differences."""
    differences = [{kind: support.by_kind(run['product'][parts])[kind] -
                    support.by_kind(run['bare'][parts])[kind] for kind in ('UI', 'web', 'network')}
                   for run in results]
    return ', '.join(f'{kind} {median(run[kind] for run in differences) / support.MIB:+.1f}'
                     for kind in ('UI', 'web', 'network'))


def describe_mappings(product, bare, count=10):
    """Heap and anonymous private dirty memory, then the files whose resident pages differ most
    between the two processes (a file that only one of them maps is marked so)."""
    (product_heap, product_files), (bare_heap, bare_files) = product, bare
    names = set(product_files) | set(bare_files)
    differences = sorted(((product_files.get(name, 0) - bare_files.get(name, 0), name)
                          for name in names), key=lambda item: -abs(item[0]))
    mark = lambda name: (' (product only)' if name not in bare_files else  # noqa: E731
                         ' (bare only)' if name not in product_files else '')
    return (f'heap and anonymous {(product_heap - bare_heap) / support.MIB:+.1f}; files ' +
            ', '.join(f'{name}{mark(name)} {difference / support.MIB:+.2f}'
                      for difference, name in differences[:count] if difference))


def report_memory(results, summary, what, args):
    mib = support.MIB
    for name in ('product', 'bare'):
        print(f'{what}: {name} tree PSS (MiB) ' +
              ' '.join(f'{run[name]["pss"] / mib:.1f}' for run in results) +
              '; footprint (MiB) ' +
              ' '.join('—' if run[name]['footprint'] is None else
                       f'{run[name]["footprint"] / mib:.1f}' for run in results) +
              '; UI process heap and anonymous private dirty (MiB) ' +
              ' '.join(f'{run[name]["mappings"]["UI"][0] / mib:.1f}' for run in results))
    print(f'{what}: product less bare by process (MiB): tree PSS {kinds_difference(results, "parts")}'
          + ('' if any(run[name]['footprint'] is None for run in results for name in run) else
             f'; footprint {kinds_difference(results, "footprint_parts")}'))
    for kind in ('UI', 'web'):
        print(f'{what}: {kind} process, product less bare, last run (MiB): ' +
              describe_mappings(results[-1]['product']['mappings'][kind],
                                results[-1]['bare']['mappings'][kind]))
    settle = f'{args.memory_settle:.0f} s after a {what}'
    memory_row(summary, f'tree PSS, both at once, {settle}',
               median(run['product']['pss'] for run in results),
               median(run['bare']['pss'] for run in results), paired(results, 'pss'))
    if any(run[name]['footprint'] is None for run in results for name in run):
        summary.not_measured(f'footprint, {settle}', '≤ +5 MB',
                             "the pages' frames are readable by root only")
        return
    memory_row(summary, f'footprint (resident pages counted once), {settle}',
               median(run['product']['footprint'] for run in results),
               median(run['bare']['footprint'] for run in results),
               paired(results, 'footprint'))


def soak_phase(args, summary):
    phase_args = copy.copy(args)
    phase_args.mode, phase_args.minutes, phase_args.sample = ('soak', args.soak_minutes,
                                                              args.soak_sample)
    figures = bench.soak_figures(phase_args)
    # The lowest anonymous memory of each few navigations: the heavy pages' garbage moves the
    # tree by tens of MiB between collections, and PSS moves as other programs using the same
    # libraries come and go on the machine.
    measure = 'anonymous memory'
    product, bare = figures['product']['floor_growth'], figures['bare']['floor_growth']
    if product is None or bare is None:
        raise support.measurement_failed('too few samples for a growth')
    if product[1] is None or bare[1] is None:
        raise support.measurement_failed('too few samples for the growth\'s standard error')
    # Met when the product grows no more than the bare window beyond twice the standard error of
    # the difference of the two slopes; a soak too short for that error to be small decides
    # nothing.
    noise = 2 * (product[1] ** 2 + bare[1] ** 2) ** 0.5
    difference = product[0] - bare[0]
    summary.rows.append((
        f'growth of the lowest {measure} per 1,000 navigations '
        f'({figures["product"]["navigations"]} and '
        f'{figures["bare"]["navigations"]} navigations)', bench.describe_growth(product),
        bench.describe_growth(bare), f'{difference:+.2f} ± {noise:.2f} MiB',
        f"≤ the bare window's (2 standard errors ≤ {GROWTH_RESOLUTION:.0f} MiB)",
        ('undecided: a longer soak' if noise > GROWTH_RESOLUTION else
         'met' if difference <= noise else 'NOT MET')))


def run(args, certificate, port):
    started = time.monotonic()
    start_load = load_text()
    print(f'report: machine load at start {start_load} (1, 5, 15 min) on {os.cpu_count()} cores')
    summary = table()
    servers = stand_ins(certificate, port)
    phases = [
        ('bootstrap', lambda: bootstrap_phase(args, summary), []),
        ('paint', lambda: paint_phase(args, summary), ['plain', args.delay_ms]),
        ('trace', lambda: trace_phase(args, summary, servers.current), ['plain', args.delay_ms]),
        ('memory', lambda: memory_phase(args, summary, servers), []),
        ('soak', lambda: soak_phase(args, summary), ['plain', 0.0]),
    ]
    try:
        for name, measure, serving in phases:
            if serving:
                servers.serve(*serving)
            else:
                servers.close()
            phase_started = time.monotonic()
            print(f'\n== {name} (load {os.getloadavg()[0]:.2f})', flush=True)
            try:
                measure()
            except Exception as error:  # the phase's figures are named as not measured
                summary.not_measured(f'{name} phase', '', str(error).strip())
            print(f'== {name}: {time.monotonic() - phase_started:.0f} s', flush=True)
        servers.close()
        try:
            servers.check()
        except support.measurement_failed as error:
            summary.not_measured('stand-in', '', str(error))
    finally:
        servers.close()
    print(f'\nreport: {(time.monotonic() - started) / 60:.1f} min; machine load at start '
          f'{start_load}, at end {load_text()} (1, 5, 15 min) on {os.cpu_count()} cores')
    summary.print()
    for missing in summary.missing:
        print(f'not measured: {missing}')
    return 1 if summary.missing else 0
