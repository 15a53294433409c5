#!/usr/bin/env python3
"""The product against a bare WebKitGTK 6.0 window, side by side in one run.

The product is Ostrel itself, built a second time the way a shop would build it for a local
hosted application (APP_START=https://127.0.0.1:PORT); the bare window is bare_webkit.c. Neither
has anything injected: paint and key presses are watched on the screen from outside, identically
for both, and memory is the proportional set size (PSS) of each program's whole process tree.

  startup  exec -> first paint of the bootstrap page (the hosted application offline, so both
           stay on the offline screen), peak and settled tree PSS, a second launch's wall time.
  hosted   exec -> first paint of the hosted application's own page, from a local https
           stand-in behind --delay-ms of added latency each way; the bare window loads the start
           address directly. Key press -> repaint on that page, settled tree PSS.
  trace    the phases of a launch to the hosted application, time-stamped from outside the
           product's code (see phase_trace.py), side by side for both programs; with --offline,
           of a launch to the bootstrap page with nothing listening (as startup).
  soak     both programs at once, each on its own desktop, navigating in place through the
           stand-in's four heavy pages (a key press each), tree PSS sampled every --sample
           seconds, key press -> repaint measured at each sample.
  report   every goal in one run, phase by phase (report.py): a table of each figure against
           its goal, with the machine's load at the start and at the end.

Contenders alternate run by run (startup, hosted). Prints medians and ratios; exits non-zero
when a figure could not be measured.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import bench_support as support
import phase_trace
import standin

BOOTSTRAP_COLOUR = 'f6f4f1'  # the bootstrap page's background
median = statistics.median


measurement_failed = support.measurement_failed


def contenders(args):
    product = ('product', [args.product])
    if args.mode == 'trace' and args.against:
        return product, ('base', [args.against])
    if args.mode == 'trace' and args.hop:
        return product, ('bare-hop', [args.bare, '--page', args.hop, '--no-process-swap'])
    if args.mode == 'startup' or args.offline:
        bare = ('bare', [args.bare, '--page', args.page])
    else:
        bare = ('bare', [args.bare, args.start])
    return product, bare


def screen_shot(desktop):
    """A picture of the whole screen, kept for a paint that was not seen: its path."""
    path = os.path.join(tempfile.gettempdir(), f'qelto-bench-unseen-{os.getpid()}-'
                        f'{time.monotonic():.0f}.png')
    try:
        desktop.screenshot('root', path)
    except (OSError, subprocess.SubprocessError) as error:
        return f'none ({error})'
    return path


def first_paint(display, colour, run, desktop):
    painted = display.wait_colour(colour, 60.0)
    if painted is None:
        state = ('running' if run.process.poll() is None else
                 f'ended with {run.process.returncode}')
        windows = len(desktop.visible_windows(run.process.pid))
        raise measurement_failed(f'the first paint was not seen ({run.command[0]}: {state}, '
                                 f'{windows} visible windows, the point showed '
                                 f'{display.last_seen} last; the screen: {screen_shot(desktop)})'
                                 f'\n{run.error_text()}')
    return painted


def key_presses(display, count, timeout=10.0):
    """Milliseconds from each of `count` presses of "k" to the mark's repaint."""
    taken = []
    for press in range(count):
        colour = standin.KEY_COLOURS[press % 2]
        value = display.key_to_colour('k', colour, timeout)
        if value is None:
            raise measurement_failed(f'key press {press} did not repaint the mark')
        taken.append(value)
    return taken


def one_run(name, command, desktop, display, args, memory=True):
    """Launch, first paint, memory (unless not asked for); the figures of one run of one
    contender."""
    colour = BOOTSTRAP_COLOUR if args.mode == 'startup' else standin.PAGE_COLOURS[0]
    run = support.launched(command, desktop.env)
    sampler = support.memory_sampler(run.process.pid) if memory else None
    try:
        painted = first_paint(display, colour, run, desktop)
        figures = {'paint': painted - run.started}
        if args.mode == 'hosted':
            time.sleep(0.5)
            figures['keys'] = key_presses(display, args.keys)
        if memory:
            time.sleep(args.settle)
            sampler.stop()
            figures['peak'] = sampler.peak
            figures['settled'], figures['parts'] = support.tree_memory(run.process.pid)
            figures['footprint'], figures['footprint_parts'] = support.tree_footprint(
                run.process.pid)
        if name == 'product' and args.mode == 'startup':
            started = time.monotonic()
            status = subprocess.run(command, env=desktop.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=30).returncode
            figures['second'] = time.monotonic() - started
            if status != 0:
                raise measurement_failed(f'a second launch ended with {status}')
        if args.screenshot and name == 'product':
            window = desktop.visible_windows(run.process.pid)
            if window:
                desktop.screenshot(window[0], args.screenshot)
        return figures
    finally:
        if sampler is not None:
            sampler.stop()
        run.stop()


def describe_parts(parts):
    return ', '.join(f'{name} {pss / support.MIB:.1f}' for name, pss in parts)


def report_alternating(results, args):
    product, bare = results['product'], results['bare']
    paint = lambda runs: median(run['paint'] for run in runs)  # noqa: E731
    goal = '(goal <= 1.05)' if args.mode == 'startup' else '(goal <= 1.10)'
    what = 'bootstrap page' if args.mode == 'startup' else 'hosted app'
    print(f'runs: {len(product)} of each, alternating; machine load '
          f'{os.getloadavg()[0]:.1f} on {os.cpu_count()} cores')
    print(f'exec -> first paint of the {what}: product {paint(product) * 1000:7.1f} ms   '
          f'bare {paint(bare) * 1000:7.1f} ms   ratio {paint(product) / paint(bare):.3f} {goal}')
    if len(product) >= 2:
        # Each launch against the other contender's next to it: the machine's load moves both.
        pairs = [ours['paint'] / theirs['paint'] for ours, theirs in zip(product, bare)]
        low, middle, high = statistics.quantiles(pairs, n=4)
        print(f"each alternating pair's ratio: median {middle:.3f}, quartiles {low:.3f} to "
              f'{high:.3f}')
    for figure in ('peak', 'settled'):
        a = median(run[figure] for run in product) / support.MIB
        b = median(run[figure] for run in bare) / support.MIB
        print(f'{figure:7s} tree PSS: product {a:7.1f} MiB   bare {b:7.1f} MiB   '
              f'difference {a - b:+.1f} MiB   ratio {a / b:.3f}')
    if all(run['footprint'] is not None for runs in results.values() for run in runs):
        a = median(run['footprint'] for run in product) / support.MIB
        b = median(run['footprint'] for run in bare) / support.MIB
        print(f'settled tree footprint (resident pages counted once): product {a:7.1f} MiB   '
              f'bare {b:7.1f} MiB   difference {a - b:+.1f} MiB (goal <= +5)')
        for name, runs in results.items():
            print(f'{name} footprint by process, last run: '
                  f'{describe_parts(runs[-1]["footprint_parts"])} (MiB)')
    else:
        print('tree footprint: not measured (the pages\' frames are readable by root only)')
    for name, runs in results.items():
        counts = sorted({support.web_process_count(run['parts']) for run in runs})
        print(f'{name} web processes once settled: {counts}; last run: '
              f'{describe_parts(runs[-1]["parts"])} (MiB)')
    if args.mode == 'hosted':
        a = median(value for run in product for value in run['keys'])
        b = median(value for run in bare for value in run['keys'])
        print(f'key press -> repaint: product {a:.1f} ms   bare {b:.1f} ms   ratio {a / b:.3f} '
              f'(goal <= 1.05)')
    if args.mode == 'startup':
        second = median(run['second'] for run in product)
        print(f'second launch {second * 1000:7.1f} ms = {second / paint(product) * 100:.1f} % of '
              f'a first launch to first paint (goal <= 10 %)')
    print('all first paints (ms): product ' +
          ' '.join(f'{run["paint"] * 1000:.0f}' for run in product) + ' | bare ' +
          ' '.join(f'{run["paint"] * 1000:.0f}' for run in bare))


def alternating_runs(args, memory=True):
    """{'product': [figures of each run], 'bare': [...]}, the contenders alternating."""
    desktop = support.window_tests.desktop()
    point = support.BESIDE_MIDDLE if args.mode == 'startup' else support.MIDDLE
    display = support.screen(args.probe, desktop.env, point)
    try:
        results = {'product': [], 'bare': []}
        pair = contenders(args)
        for index in range(args.runs):
            order = pair if index % 2 == 0 else tuple(reversed(pair))
            for name, command in order:
                results[name].append(one_run(name, command, desktop, display, args, memory))
        return results
    finally:
        display.close()
        desktop.close()


def alternating(args):
    report_alternating(alternating_runs(args), args)


class soak_contender(threading.Thread):
    """One program on its own desktop, navigating through the stand-in's pages by key presses."""

    def __init__(self, name, command, args, started):
        super().__init__(daemon=True)
        self.name, self.command, self.args, self.soak_started = name, command, args, started
        self.samples = []  # (seconds, navigations, tree PSS, web processes)
        self.footprints = []  # tree footprint at each sample, or None
        self.trail = []  # (navigations, the tree's anonymous memory) after each navigation
        self.kind_trails = {}  # the same of each kind of process: {'UI': [(navigations, bytes)]}
        self.navigation_ms, self.key_ms = [], []
        self.navigations = 0
        self.failure = None

    def run(self):
        desktop = support.window_tests.desktop()
        display = support.screen(self.args.probe, desktop.env)
        program = support.launched(self.command, desktop.env)
        try:
            self.soak(display, program)
        except Exception as error:  # reported by the main thread
            self.failure = f'{self.name}: {error}\n{program.error_text()}'
        finally:
            program.stop()
            display.close()
            desktop.close()

    def sample(self, display, pid):
        total, parts = support.tree_memory(pid)
        self.samples.append((time.monotonic() - self.soak_started, self.navigations, total,
                             support.web_process_count(parts)))
        self.footprints.append(support.tree_footprint(pid)[0])
        self.key_ms.extend(key_presses(display, 4))

    def soak(self, display, program):
        args = self.args
        if display.wait_colour(standin.PAGE_COLOURS[0], 60.0) is None:
            raise measurement_failed('the first page did not paint')
        time.sleep(1.0)
        self.sample(display, program.process.pid)
        next_sample = time.monotonic() + args.sample
        end = self.soak_started + args.minutes * 60
        page, misses = 0, 0
        while self.navigations < args.navigations and time.monotonic() < end:
            following = (page + 1) % len(standin.PAGES)
            taken = display.key_to_colour('n', standin.PAGE_COLOURS[following], 10.0)
            if taken is None:
                # The key reached the page before its script listened: press again.
                misses += 1
                if misses > 20:
                    raise measurement_failed('navigations stopped')
                continue
            self.navigation_ms.append(taken)
            self.navigations += 1
            page = following
            time.sleep(args.pause)
            kinds = support.anonymous_by_kind(program.process.pid)
            self.trail.append((self.navigations, sum(kinds.values())))
            for kind, size in kinds.items():
                self.kind_trails.setdefault(kind, []).append((self.navigations, size))
            if time.monotonic() >= next_sample:
                self.sample(display, program.process.pid)
                next_sample += args.sample
        self.sample(display, program.process.pid)


def growth_per_thousand(samples):
    """(slope, its standard error): the least-squares slope of tree PSS over navigations, MiB per
    1,000, after the first sample; the error is None from fewer than three points, and the whole
    None when the navigations do not vary."""
    return slope_per_thousand([(navigations, pss) for _, navigations, pss, _ in samples[1:]])


def floor_window(trail):
    """Navigations to a window of floor_growth: up to four rounds of the four pages, at least one,
    and some eight windows in a short soak (one under load makes few navigations)."""
    return max(len(standin.PAGES), min(4 * len(standin.PAGES), len(trail) // 8))


def floor_growth(trail):
    """The growth of the lowest memory of each window of navigations (after the first window) in
    a trail of (navigations, bytes):
    the heavy pages' garbage comes and goes by tens of MiB between collections, the memory left
    after a collection only grows with what is kept."""
    size = floor_window(trail)
    windows = [trail[start:start + size] for start in range(size, len(trail) - size // 2, size)]
    return slope_per_thousand([min(window, key=lambda point: point[1]) for window in windows])


def slope_per_thousand(points):
    """(slope, its standard error) of bytes over navigations, as MiB per 1,000 navigations."""
    if len(points) < 2 or points[-1][0] == points[0][0]:
        return None
    mean_x = statistics.fmean(x for x, _ in points)
    mean_y = statistics.fmean(y for _, y in points)
    covariance = sum((x - mean_x) * (y - mean_y) for x, y in points)
    variance = sum((x - mean_x) ** 2 for x, _ in points)
    slope = covariance / variance
    scale = 1000 / support.MIB
    if len(points) < 3:
        return slope * scale, None
    residuals = sum((y - mean_y - slope * (x - mean_x)) ** 2 for x, y in points)
    return slope * scale, (residuals / (len(points) - 2) / variance) ** 0.5 * scale


def describe_growth(growth):
    if growth is None:
        return 'n/a (too few samples)'
    slope, error = growth
    return f'{slope:+.2f} MiB' + ('' if error is None else f' (standard error {error:.2f})')


def soak_figures(args):
    """Each contender's soak figures, by name; prints each one's samples."""
    started = time.monotonic()
    runners = [soak_contender(name, command, args, started) for name, command in contenders(args)]
    for runner in runners:
        runner.start()
    for runner in runners:
        runner.join()
    failures = [runner.failure for runner in runners if runner.failure]
    if failures:
        raise measurement_failed('\n'.join(failures))
    figures = {}
    for runner in runners:
        if len(runner.samples) < 2 or not runner.navigation_ms:
            raise measurement_failed(f'{runner.name}: too few samples')
        later = runner.samples[len(runner.samples) // 2:]
        figures[runner.name] = {
            'steady': median(pss for _, _, pss, _ in later),
            'footprint': (None if None in runner.footprints else
                          median(runner.footprints[len(runner.footprints) // 2:])),
            'lowest': min(pss for _, _, pss, _ in later),
            'growth': growth_per_thousand(runner.samples),
            'floor_growth': floor_growth(runner.trail),
            'floor_window': floor_window(runner.trail),
            'kind_floor_growth': {kind: floor_growth(trail) for kind, trail in
                                  runner.kind_trails.items() if any(size for _, size in trail)},
            'footprint_growth': (None if None in runner.footprints else growth_per_thousand(
                [(t, n, footprint, w) for (t, n, _, w), footprint in
                 zip(runner.samples, runner.footprints)])),
            'keys': median(runner.key_ms),
            'navigation': median(runner.navigation_ms),
            'navigations': runner.navigations,
        }
        print(f'{runner.name}: {runner.navigations} navigations; samples '
              '(s, navigations, tree PSS MiB, web processes, footprint MiB): ' +
              ' '.join(f'({t:.0f}, {n}, {pss / support.MIB:.1f}, {w}, '
                       f'{"—" if footprint is None else f"{footprint / support.MIB:.1f}"})'
                       for (t, n, pss, w), footprint in zip(runner.samples, runner.footprints)))
    return figures


def soak(args):
    figures = soak_figures(args)
    product, bare = figures['product'], figures['bare']
    mib = support.MIB
    print(f'soak: {args.minutes} min at most, {args.navigations} navigations at most; machine '
          f'load {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores')
    print(f'steady-state tree PSS (median of the later half): product '
          f'{product["steady"] / mib:.1f} MiB   bare {bare["steady"] / mib:.1f} MiB   difference '
          f'{(product["steady"] - bare["steady"]) / mib:+.1f} MiB (goal <= +5)   ratio '
          f'{product["steady"] / bare["steady"]:.3f}')
    if product['footprint'] is not None and bare['footprint'] is not None:
        print(f'steady-state tree footprint (resident pages counted once, median of the later '
              f'half): product {product["footprint"] / mib:.1f} MiB   bare '
              f'{bare["footprint"] / mib:.1f} MiB   difference '
              f'{(product["footprint"] - bare["footprint"]) / mib:+.1f} MiB (goal <= +5)')
    print(f'lowest tree PSS of the later half: product {product["lowest"] / mib:.1f} MiB   bare '
          f'{bare["lowest"] / mib:.1f} MiB')
    for name, value in figures.items():
        print(f'{name} growth per 1,000 navigations: tree PSS {describe_growth(value["growth"])}'
              + ('' if value['footprint_growth'] is None else
                 f', footprint {describe_growth(value["footprint_growth"])}') +
              f'; lowest anonymous memory of each {value["floor_window"]} navigations '
              f'{describe_growth(value["floor_growth"])}')
    describe_kind_growth(product, bare)
    print(f'key press -> repaint: product {product["keys"]:.1f} ms   bare {bare["keys"]:.1f} ms   '
          f'ratio {product["keys"] / bare["keys"]:.3f} (goal <= 1.05)')
    print(f'key press -> next page painted: product {product["navigation"]:.1f} ms   bare '
          f'{bare["navigation"]:.1f} ms   ratio {product["navigation"] / bare["navigation"]:.3f}')


def describe_kind_growth(product, bare):
    """Each kind of process's floor growth beside the tree's, and the product's difference from
    the bare window's same process with two standard errors."""
    print(f'lowest anonymous memory of each window, growth per 1,000 navigations by process '
          f'(product {product["navigations"]} navigations, bare {bare["navigations"]}):')
    for kind in ('UI', 'web', 'network', 'other'):
        ours, theirs = product['kind_floor_growth'].get(kind), bare['kind_floor_growth'].get(kind)
        if ours is None and theirs is None:
            continue
        line = (f'  {kind:8} product {describe_growth(ours)}   bare {describe_growth(theirs)}')
        if ours is not None and theirs is not None:
            errors = [error for _, error in (ours, theirs) if error is not None]
            line += f'   difference {ours[0] - theirs[0]:+.2f} MiB'
            if len(errors) == 2:
                line += f' (± {2 * (errors[0] ** 2 + errors[1] ** 2) ** 0.5:.2f}, 2 SE)'
        print(line)


def hop_page(args):
    """A page file that replaces itself with the start address as soon as it is parsed, in the
    bootstrap page's background colour."""
    descriptor, path = tempfile.mkstemp(prefix='qelto-hop-', suffix='.html')
    with os.fdopen(descriptor, 'w') as page:
        page.write(f'<!doctype html><html><head><style>body {{ background: #{BOOTSTRAP_COLOUR}; }}'
                   f'</style></head><body><script>location.replace({args.start!r});</script>'
                   '</body></html>\n')
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('mode', choices=('startup', 'hosted', 'trace', 'soak', 'report'))
    parser.add_argument('--product', required=True, help='the product built for --start')
    parser.add_argument('--bare', required=True)
    parser.add_argument('--probe', required=True, help='screen_probe')
    parser.add_argument('--start', required=True, help="the product's start address")
    parser.add_argument('--page', help='the bootstrap page file, for the bare window (startup)')
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--settle', type=float, default=3.0,
                        help='seconds between the first paint and the settled memory sample')
    parser.add_argument('--delay-ms', type=float, default=50.0, help='hosted: latency each way')
    parser.add_argument('--keys', type=int, default=10, help='hosted: key presses per run')
    parser.add_argument('--minutes', type=float, default=25.0, help='soak: at most')
    parser.add_argument('--navigations', type=int, default=1000000, help='soak: at most')
    parser.add_argument('--sample', type=float, default=30.0, help='soak: seconds between samples')
    parser.add_argument('--pause', type=float, default=0.2,
                        help='soak: seconds on each page after it painted')
    parser.add_argument('--shim', help='trace: the time-stamping shim (trace_shim.so)')
    parser.add_argument('--against', help='trace: another build of the product (its base), '
                        'traced in place of the bare window')
    parser.add_argument('--bare-hop', dest='hop_page', action='store_true',
                        help='trace: the bare window starts on a page of its own scheme that '
                        'replaces itself with the start address at once, in the same web process')
    parser.add_argument('--offline', action='store_true',
                        help='trace: nothing listens on the start address, and the bare window '
                        'loads --page, as in startup')
    parser.add_argument('--screenshot', help="a PNG of the product's window (startup, hosted)")
    report = parser.add_argument_group('report', 'every goal in one run (see report.py)')
    report.add_argument('--boot-runs', type=int, default=8,
                        help='runs of each to the bootstrap page')
    report.add_argument('--paint-runs', type=int, default=12,
                        help='runs of each to the hosted app')
    report.add_argument('--trace-runs', type=int, default=8, help='traced runs of each')
    report.add_argument('--memory-runs', type=int, default=3,
                        help='launches of both at once, for each page and locale')
    report.add_argument('--memory-settle', type=float, default=15.0,
                        help='seconds after the later first paint')
    report.add_argument('--locales', type=lambda text: text.split(','),
                        default=['C.UTF-8', 'en_US.UTF-8'],
                        help='LANG for the memory launches, comma-separated')
    report.add_argument('--soak-minutes', type=float, default=3.0)
    report.add_argument('--soak-sample', type=float, default=15.0,
                        help='seconds between soak samples')
    args = parser.parse_args()
    if (args.mode in ('startup', 'report') or args.offline) and not args.page:
        parser.error(f'{args.mode} needs --page')
    if args.mode in ('trace', 'report') and not args.shim:
        parser.error(f'{args.mode} needs --shim')
    args.hop = None

    support.enter_private_mounts()
    support.private_x11_sockets()
    certificate = server = None
    try:
        if args.mode != 'startup' and not args.offline:
            certificate = support.trusted_certificate()
            port = int(args.start.rsplit(':', 1)[1].split('/')[0])
            if args.mode == 'report':
                import report  # its phases are this file's modes
                return report.run(args, certificate, port)
            delay = args.delay_ms if args.mode in ('hosted', 'trace') else 0.0
            server = support.stand_in(certificate, port, delay)
        if args.mode == 'soak':
            soak(args)
        elif args.mode == 'trace':
            args.server = server
            args.hop = hop_page(args) if args.hop_page else None
            phase_trace.run(args, contenders(args))
        else:
            alternating(args)
        if server is not None:
            over_tls = [request for request in server.requests if request[2].startswith('TLS')]
            if not over_tls or len(over_tls) != len(server.requests):
                raise measurement_failed('the stand-in did not serve the pages over https')
            print(f'stand-in: {len(server.requests)} requests, all over '
                  f'{sorted({request[2] for request in over_tls})}')
    except measurement_failed as failure:
        print(f'measurement failed: {failure}', file=sys.stderr)
        return 1
    finally:
        if server is not None:
            server.close()
        if certificate is not None:
            certificate.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
