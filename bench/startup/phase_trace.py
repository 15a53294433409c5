"""The phase trace of a launch to the hosted application (startup_bench.py trace).

Each phase is time-stamped from outside the program's own code, in milliseconds after exec:
  - the preloaded time-stamping shim (trace_shim.c) in the UI process: the first load a web view
    is given, the window's mapping and first drawn frame, the load events of the web view, the
    requests to the program's own URI scheme (the bootstrap page, the probe) and their answers,
    the policy question of the navigation to the start address and the first call that lets it
    go on;
  - /proc: when the engine's network and web processes began (to the kernel's clock tick);
  - the stand-in's log: each connection the proxy accepted, each request that reached the server
    and each response it wrote, by connection; the client sent a request one delay before the
    server saw it, and receives the answer one delay after it was written;
  - the screen: the bootstrap page's and the hosted application's first paint.
Runs alternate between the two programs; the table gives the medians of each phase. With
--against, the second program is another build of the product (a change against its base), and
both are traced as products. With --offline, nothing listens on the start address and both
programs load the bootstrap page (the bare window from a scheme of its own, as in startup): the
phases up to its first paint, the steps between them (the medians of each run's own step), and the
processor time each kind of process had taken by then (the scheduler's count, /proc).
"""

import os
import statistics
import tempfile
import time

import bench_support as support
import standin

BOOTSTRAP_COLOUR = 'f6f4f1'

PHASES = [
    ('libraries', 'libraries loaded (before main)'),
    ('loop', 'event loop began'),
    ('load', 'web view given its first page'),
    ('present', 'window presented'),
    ('mapped', 'window mapped'),
    ('drawn', 'window first drawn'),
    ('network', 'network process began'),
    ('web', 'web process began'),
    ('boot_asked', 'bootstrap page asked of the scheme'),
    ('boot_answered', 'bootstrap page answered'),
    ('boot_committed', 'bootstrap page committed'),
    ('boot_painted', 'bootstrap page painted'),
    ('connected', 'first connection to the start origin'),
    ('probe_sent', 'probe request sent'),
    ('probe_answered', 'probe answered'),
    ('page_asked', 'page asked the probe'),
    ('page_answered', 'page given its answer'),
    ('policy_asked', 'navigation to start address asked'),
    ('policy_used', 'its navigation let go'),
    ('navigation_sent', 'start address request sent'),
    ('navigation_answered', 'its response received'),
    ('committed', 'hosted app committed'),
    ('finished', 'hosted app load finished'),
    ('painted', "hosted app's first paint"),
]


# The launch to the bootstrap page with nothing listening on the start address (--offline).
OFFLINE_PHASES = [
    ('libraries', 'libraries loaded (before main)'),
    ('loop', 'event loop began'),
    ('network', 'network process began'),
    ('load', 'web view given its first page'),
    ('present', 'window presented'),
    ('web', 'web process began'),
    ('mapped', 'window mapped'),
    ('drawn', 'window first drawn'),
    ('boot_policy_asked', 'its navigation asked'),
    ('boot_policy_used', 'its navigation let go'),
    ('boot_started', 'its load started'),
    ('boot_asked', 'bootstrap page asked of the scheme'),
    ('boot_answered', 'bootstrap page answered'),
    ('boot_committed', 'bootstrap page committed'),
    ('page_asked', 'page asked the probe'),
    ('page_answered', 'page given its answer'),
    ('boot_painted', 'bootstrap page painted'),
]


# Processor time taken by the bootstrap page's paint (--offline), in ms.
OFFLINE_PROCESSOR_TIMES = [
    ('cpu_ui_main', 'processor time: UI main thread'),
    ('cpu_ui', 'processor time: UI process, all threads'),
    ('cpu_web', 'processor time: web process'),
    ('cpu_network', 'processor time: network process'),
]


def read_trace(path):
    events = []
    try:
        with open(path) as trace:
            for line in trace:
                parts = line.split(' ', 2)
                if len(parts) == 3:
                    events.append((float(parts[0]), parts[1], parts[2].strip()))
    except OSError:
        pass
    return events


def first(events, kind, test=lambda detail: True):
    return next((at for at, name, detail in events if name == kind and test(detail)), None)


def engine_processes(pid):
    """When the tree's first network process and first web process began."""
    started = {}
    for child in support.descendants(pid):
        name = support.process_name(child)
        kind = ('network' if name.startswith('WebKitNetwork') else
                'web' if name.startswith('WebKitWebProces') else None)
        at = support.process_started(child) if kind else None
        if at is not None and (kind not in started or at < started[kind]):
            started[kind] = at
    return started


def server_phases(events, since, delay, probes):
    """The connections and requests of one run, from the stand-in's log."""
    phases = {}
    accepted = [(float(fields[0]), int(fields[1])) for kind, fields in events
                if kind == 'accepted' and float(fields[0]) >= since]
    if accepted:
        phases['connected'] = accepted[0][0]
    requests = [(float(fields[3]), int(fields[4]), fields[1]) for kind, fields in events
                if kind == 'request' and float(fields[3]) >= since]
    responses = [(float(fields[1]), int(fields[2]), fields[0]) for kind, fields in events
                 if kind == 'response' and float(fields[1]) >= since]
    answered = lambda index: (responses[index][0] + delay  # noqa: E731
                              if index < len(responses) else None)
    # The product asks for the start address twice (the probe, then the navigation); the bare
    # window once.
    navigation = 1 if probes else 0
    if probes and requests:
        phases['probe_sent'] = requests[0][0] - delay
        phases['probe_answered'] = answered(0)
    if len(requests) > navigation:
        phases['navigation_sent'] = requests[navigation][0] - delay
        phases['navigation_answered'] = answered(navigation)
    shape = {
        'connections': len(accepted),
        'requests': [f'{path}@{connection}' for _, connection, path in requests],
    }
    return phases, shape


def traced_launch(name, command, desktop, display, args, colours, after=0.3,
                  at_paint=lambda pid: None):
    """One launch under the shim until each of `colours` ({phase: (colour, seconds at most, what
    failed when it is not seen, or None when it may not be)}, waited for in order) has painted:
    (the exec's time, {phase: time}, the shim's events). The launch goes on for `after` seconds
    more (the last events); `at_paint` is given the program's process id once every colour has
    painted."""
    folder = tempfile.mkdtemp(prefix='qelto-trace-')
    trace_file = os.path.join(folder, 'trace.txt')
    env = dict(desktop.env, LD_PRELOAD=os.path.abspath(args.shim), QELTO_TRACE_FILE=trace_file)
    run = support.launched(command, env)
    try:
        phases = {}
        for phase, (colour, limit, failure) in colours.items():
            phases[phase] = display.wait_colour(colour, limit)
            if phases[phase] is None and failure is not None:
                raise RuntimeError(f'{name}: {failure}\n{run.error_text()}')
        at_paint(run.process.pid)
        phases.update(engine_processes(run.process.pid))
        time.sleep(after)
    finally:
        run.stop()
    events = read_trace(trace_file)
    os.unlink(trace_file)
    os.rmdir(folder)
    phases['libraries'] = first(events, 'libraries-loaded')
    phases['loop'] = first(events, 'loop-run')
    phases['load'] = first(events, 'load-uri')
    phases['present'] = first(events, 'window-present')
    phases['mapped'] = first(events, 'window-mapped')
    phases['drawn'] = first(events, 'window-drawn')
    phases['boot_committed'] = first(events, 'load-committed',
                                     lambda uri: not uri.startswith('https:'))
    scheme = lambda uri: not uri.startswith('https:') and '/probe' not in uri  # noqa: E731
    probe = lambda uri: not uri.startswith('https:') and '/probe' in uri  # noqa: E731
    phases['boot_policy_asked'] = first(events, 'policy-asked', lambda target: scheme(target) and
                                        target not in ('response', 'new-window'))
    if phases['boot_policy_asked'] is not None:
        phases['boot_policy_used'] = next((at for at, name, _ in events if name == 'policy-used'
                                           and at >= phases['boot_policy_asked']), None)
    phases['boot_started'] = first(events, 'load-started', scheme)
    phases['boot_asked'] = first(events, 'scheme-asked', scheme)
    phases['boot_answered'] = first(events, 'scheme-answered', scheme)
    phases['page_asked'] = first(events, 'scheme-asked', probe)
    phases['page_answered'] = first(events, 'scheme-answered', probe)
    return run.started, phases, events


def in_ms(phases, started):
    return {key: (value - started) * 1000 for key, value in phases.items() if value is not None}


def one_run(name, command, desktop, display, server, args, probes):
    colours = {'painted': (standin.PAGE_COLOURS[0], 60.0, 'the hosted application did not paint')}
    if probes:
        colours = {'boot_painted': (BOOTSTRAP_COLOUR, 30.0, None), **colours}
    started, phases, events = traced_launch(name, command, desktop, display, args, colours)
    hosted = lambda uri: uri.startswith('https:')  # noqa: E731
    phases['policy_asked'] = first(events, 'policy-asked', hosted)
    if phases['policy_asked'] is not None:
        phases['policy_used'] = next((at for at, name, _ in events
                                      if name == 'policy-used' and at >= phases['policy_asked']),
                                     None)
    phases['committed'] = first(events, 'load-committed', hosted)
    phases['finished'] = first(events, 'load-finished', hosted)
    from_server, shape = server_phases(server.events, started, args.delay_ms / 1000.0, probes)
    phases.update(from_server)
    return in_ms(phases, started), shape


def processor_times(pid):
    """Each kind of the tree's processes' processor time so far, in ms: the UI process's main
    thread and all its threads, the web and network processes' (all threads)."""
    times = dict.fromkeys(('cpu_ui_main', 'cpu_ui', 'cpu_web', 'cpu_network'), 0.0)
    for index, child in enumerate(support.descendants(pid)):
        main, total = support.processor_time(child)
        kind = 'UI' if index == 0 else support.process_kind(support.process_name(child))
        if kind == 'UI':
            times['cpu_ui_main'] += main * 1000
            times['cpu_ui'] += total * 1000
        elif kind in ('web', 'network'):
            times[f'cpu_{kind}'] += total * 1000
    return times


def offline_run(name, command, desktop, display, args):
    """One launch to the bootstrap page with nothing listening on the start address: both
    programs load the same page file from a scheme of their own. With the phases, the processor
    time each kind of process had taken when the paint was seen."""
    colours = {'boot_painted': (BOOTSTRAP_COLOUR, 60.0, 'the bootstrap page did not paint')}
    cpu = {}

    def at_paint(pid):
        cpu.update(processor_times(pid))

    started, phases, _ = traced_launch(name, command, desktop, display, args, colours, after=0.5,
                                       at_paint=at_paint)
    return {**in_ms(phases, started), **cpu}


def run(args, command_pair):
    desktop = support.window_tests.desktop()
    # Offline, a point beside the offline screen's centred column.
    point = support.BESIDE_MIDDLE if args.offline else support.MIDDLE
    display = support.screen(args.probe, desktop.env, point)
    names = [name for name, _ in command_pair]
    results = {name: [] for name in names}
    shapes = {name: [] for name in names}
    loads = []
    try:
        for index in range(args.runs):
            order = command_pair if index % 2 == 0 else tuple(reversed(command_pair))
            for name, command in order:
                loads.append(os.getloadavg()[0])
                if args.offline:
                    results[name].append(offline_run(name, command, desktop, display, args))
                    continue
                probes = not name.startswith('bare')
                phases, shape = one_run(name, command, desktop, display, args.server, args,
                                        probes)
                results[name].append(phases)
                shapes[name].append(shape)
    finally:
        display.close()
        desktop.close()
    if args.offline:
        report_offline(results, loads, args, names)
    else:
        report(results, shapes, loads, args, names)
    return results


# The way from the bootstrap page's commit to the navigation's request, step by step.
LEAVING_STEPS = [('boot_committed', 'page_asked'), ('page_asked', 'page_answered'),
                 ('page_answered', 'policy_asked'), ('policy_asked', 'policy_used'),
                 ('policy_used', 'navigation_sent')]


def report_leaving(name, runs):
    """Commit -> navigation request, apart for the runs whose probe answer was known at the ask
    (the early check had answered) and those whose ask waited for it."""
    known = lambda run: run['page_answered'] - run['page_asked'] < 1.0  # noqa: E731
    traced = [run for run in runs
              if all(key in run for step in LEAVING_STEPS for key in step)]
    for label, group in (('answer known at the ask', [run for run in traced if known(run)]),
                         ('ask waited', [run for run in traced if not known(run)])):
        if not group:
            continue
        steps = ', '.join(
            f'{start}->{end} {statistics.median(run[end] - run[start] for run in group):.1f}'
            for start, end in LEAVING_STEPS)
        total = statistics.median(run['navigation_sent'] - run['boot_committed'] for run in group)
        print(f'{name}, {label} ({len(group)} runs): commit -> start address request '
              f'{total:.1f} ms ({steps}; medians)')


def middle(results, name, key):
    values = [run[key] for run in results[name] if key in run]
    return statistics.median(values) if values else None


def print_table(results, names, phases, heading='phase (ms after exec, medians)'):
    """The medians of each phase, side by side, and their difference."""
    first_name, second_name = names

    def cell(value):
        return '—' if value is None else f'{value:,.0f}'

    print(f'| {heading} | {first_name} | {second_name} | '
          f'{first_name} − {second_name} |')
    print('| --- | ---: | ---: | ---: |')
    for key, label in phases:
        product, bare = middle(results, first_name, key), middle(results, second_name, key)
        difference = (f'{product - bare:+,.0f}' if product is not None and bare is not None
                      else '')
        print(f'| {label} | {cell(product)} | {cell(bare)} | {difference} |')


def print_paints(results, names, key, what, short):
    """The first paint's medians and their ratio, then every run's."""
    first_name, second_name = names
    product, bare = middle(results, first_name, key), middle(results, second_name, key)
    print(f"{what}'s first paint: {first_name} {product:.0f} ms   {second_name} {bare:.0f} ms   "
          f'ratio {product / bare:.3f}')
    print(f'all {short} first paints (ms): {first_name} ' +
          ' '.join(f'{run[key]:.0f}' for run in results[first_name]) + f' | {second_name} ' +
          ' '.join(f'{run[key]:.0f}' for run in results[second_name]))


# Offline, between the view's first page and the bootstrap page's paint, step by step.
OFFLINE_STEPS = [('exec', 'libraries'), ('libraries', 'loop'), ('loop', 'load'),
                 ('load', 'boot_policy_asked'), ('boot_policy_asked', 'boot_policy_used'),
                 ('boot_policy_used', 'boot_started'), ('boot_started', 'boot_asked'),
                 ('boot_asked', 'boot_committed'), ('boot_committed', 'boot_painted'),
                 ('boot_policy_asked', 'boot_painted')]


def report_offline(results, loads, args, names):
    print(f'offline phase trace: {args.runs} runs of each, alternating, nothing listening on the '
          f'start address; machine load {statistics.median(loads):.1f} (median at each launch) '
          f'on {os.cpu_count()} cores')
    print_table(results, names, OFFLINE_PHASES)
    print_table(results, names, OFFLINE_PROCESSOR_TIMES, 'by the first paint (ms, medians)')
    for name in names:
        runs = [dict(run, exec=0.0) for run in results[name]]
        steps = ', '.join(
            f'{start}->{end} {statistics.median(run[end] - run[start] for run in runs):.1f}'
            for start, end in OFFLINE_STEPS if all(start in run and end in run for run in runs))
        print(f'{name}: {steps} (ms, medians of the runs\' own steps)')
    print_paints(results, names, 'boot_painted', 'bootstrap page', 'bootstrap')


def report(results, shapes, loads, args, names):
    print(f'phase trace: {args.runs} runs of each, alternating; {args.delay_ms:.0f} ms each way; '
          f'machine load {statistics.median(loads):.1f} (median at each launch) on '
          f'{os.cpu_count()} cores')
    print_table(results, names, PHASES)
    for name in results:
        gap = lambda start: statistics.median(  # noqa: E731
            [run['painted'] - run[start] for run in results[name]
             if 'painted' in run and start in run] or [float('nan')])
        print(f'{name}: hosted app committed -> first paint {gap("committed"):.0f} ms, load '
              f'finished -> first paint {gap("finished"):.0f} ms (medians)')
    for name in results:
        report_leaving(name, results[name])
    for name, runs in shapes.items():
        counts = sorted({shape['connections'] for shape in runs})
        print(f'{name}: connections per launch {counts}; requests (path@connection) of the '
              f'last run: {" ".join(runs[-1]["requests"])}')
    print_paints(results, names, 'painted', 'hosted app', 'hosted')
