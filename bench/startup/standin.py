#!/usr/bin/env python3
"""A local https stand-in for the hosted application, behind a delaying TCP proxy.

The https server listens on a free loopback port; the proxy listens on the start address's port
and forwards each connection to it, holding every chunk back by --delay-ms in each direction. A
new connection's first bytes towards the server wait one round trip more, which stands for the TCP
handshake that a proxy on loopback cannot delay (a client's first bytes reach a distant server
1.5 round trips after its connect starts).

Prints "ready" once both listen, then one line for each event, ending with its CLOCK_MONOTONIC time
in seconds and the number of the client's connection (counted from 1 in the order the proxy
accepted them):
  connection <TLS version> <time> <connection>   the server accepted the proxy's connection
  accepted <time> <connection>                   the proxy accepted the client's connection
  request <method> <path> <TLS version> <time> <connection>   a request reached the server
  response <path> <time> <connection>            the server wrote the response
The client sent a request --delay-ms before it reached the server and receives the response
--delay-ms after it was written.
The site is four heavy pages ("/", "/sale", "/stock", "/reports") in the style of a point-of-sale
application. Each shows a large fixed square (the mark) in its own colour in the middle of the
window, where the benchmarks read the screen; the key "k" switches the mark to the key colour and
back, the key "n" opens the next page in place.

With --home framed, "/" holds a frame of another site in place of its mark: a payment terminal's
widget from https://127.0.0.2 on a port of its own (no added latency), whose page shows the
mark's colour. Each of its requests is one more line:
  frame <path> <TLS version> <time>              a request reached the frame's server
"""

import argparse
import asyncio
import ssl
import sys

PAGES = ['/', '/sale', '/stock', '/reports']
PAGE_COLOURS = ['1d6b4f', '8a3b12', '23487d', '6b2d73']
KEY_COLOURS = ['f2c94c', '4cc9f2']  # the mark after an odd / even number of "k" presses


def page_colour(path):
    return PAGE_COLOURS[PAGES.index(path)]


FRAME_HOST = '127.0.0.2'


def frame_page():
    """The frame's document: a card terminal's widget as a till embeds one, a form and its script,
    in the home page's mark colour (so the mark shows that colour once the frame has painted)."""
    options = ''.join(f'<option>{n} instalments</option>' for n in range(1, 25))
    return f'''<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Card terminal</title>
<style>body {{ margin: 0; background: #{PAGE_COLOURS[0]}; font: 14px sans-serif; color: #fff; }}
form {{ padding: 12px; }} input, select {{ display: block; margin: 6px 0; }}</style></head>
<body><form><label>Amount <input id="amount" inputmode="decimal" value="0.00"></label>
<label>Card <input id="card" autocomplete="cc-number"></label><select>{options}</select>
<button type="button" id="pay">Pay</button><p id="state">Insert, tap or swipe</p></form>
<script>
const payments = [];
for (let n = 0; n < 20000; ++n) payments.push({{terminal: n % 7, amount: n * 0.37, at: Date.now()}});
document.getElementById('pay').addEventListener('click', () => {{
  document.getElementById('state').textContent = 'Processing ' + payments.length;
}});
</script></body></html>
'''


def heavy_page(path, frame=None):
    """One page of the application: a catalogue in memory, a table, tiles, a drawn chart; with
    `frame` (an address), the mark is a frame showing that address."""
    index = PAGES.index(path)
    colour = PAGE_COLOURS[index]
    following = PAGES[(index + 1) % len(PAGES)]
    rows = ''.join(f'<tr><td>{n}</td><td>Item {n} of page {index}</td><td>{n % 17}</td>'
                   f'<td>{(n * 37) % 1000 / 10:.2f}</td><td>shelf {n % 40}</td></tr>'
                   for n in range(1200))
    tiles = ''.join(f'<div class="tile"><svg viewBox="0 0 40 40" width="40" height="40">'
                    f'<circle cx="20" cy="20" r="{5 + n % 14}" fill="#{(n * 2654435) % 0xffffff:06x}"/>'
                    f'</svg><b>Product {n}</b><span>{n % 9}.{n % 100:02d}</span></div>'
                    for n in range(300))
    mark = (f'<iframe id="mark" src="{frame}" title="card terminal"></iframe>' if frame else
            '<div id="mark"></div>')
    mark_colour = 'transparent' if frame else f'#{colour}'
    return f'''<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Ostrel {path}</title>
<style>
body {{ margin: 0; font: 13px sans-serif; background: #fafafa; }}
#mark {{ position: fixed; left: 50%; top: 50%; width: 600px; height: 400px; margin: -200px 0 0 -300px;
        background: {mark_colour}; z-index: 10; border: 0; }}
.tile {{ display: inline-block; width: 120px; margin: 4px; border: 1px solid #ccc; }}
table {{ border-collapse: collapse; }} td {{ border: 1px solid #ddd; padding: 2px 6px; }}
</style></head>
<body>{mark}
<h1>Page {index}</h1><canvas id="chart" width="900" height="300"></canvas>
<div>{tiles}</div><table>{rows}</table>
<script>
const mark = document.getElementById('mark');
const keyColours = ['#{KEY_COLOURS[0]}', '#{KEY_COLOURS[1]}'];
let presses = 0;
setTimeout(() => {{  // the application's data, once the page has shown
  window.catalogue = Array.from({{length: 150000}}, (_, n) => ({{id: n, name: 'item ' + n, price: n * 0.01}}));
  const chart = document.getElementById('chart').getContext('2d');
  for (let n = 0; n < 1500; ++n) {{
    chart.strokeStyle = '#' + ((n * 40503) % 0xffffff).toString(16).padStart(6, '0');
    chart.beginPath(); chart.moveTo(n % 900, 0); chart.lineTo((n * 7) % 900, 300); chart.stroke();
  }}
}}, 0);
addEventListener('keydown', (event) => {{
  if (event.key === 'n') location.href = '{following}';
  if (event.key === 'k') mark.style.background = keyColours[presses++ % 2];
}});
</script></body></html>
'''


class site:
    def __init__(self, log, connection_of, frame=None):
        """`frame`: the address of the frame that "/" holds in place of its mark, if any."""
        self.pages = {path: heavy_page(path, frame if path == '/' else None).encode()
                      for path in PAGES}
        self.log = log
        self.connection_of = connection_of  # the proxy's port towards the server -> connection

    async def serve(self, reader, writer):
        loop = asyncio.get_running_loop()
        tls = writer.get_extra_info('ssl_object')
        version = tls.version() if tls is not None else 'none'
        connection = self.connection_of.get(writer.get_extra_info('peername')[1], 0)
        self.log(f'connection {version} {loop.time():.6f} {connection}')
        try:
            while True:
                head = await reader.readuntil(b'\r\n\r\n')
                request_line = head.split(b'\r\n', 1)[0].decode('latin-1')
                method, target = (request_line.split(' ') + ['', ''])[:2]
                length = 0
                for line in head.split(b'\r\n')[1:]:
                    name, _, value = line.partition(b':')
                    if name.strip().lower() == b'content-length':
                        length = int(value.strip())
                if length:
                    await reader.readexactly(length)
                path = target.split('?', 1)[0]
                self.log(f'request {method} {path} {version} {loop.time():.6f} {connection}')
                body = self.pages.get(path)
                status = '200 OK' if body is not None else '404 Not Found'
                if body is None:
                    body = b'not found'
                writer.write(f'HTTP/1.1 {status}\r\nContent-Type: text/html; charset=utf-8\r\n'
                             f'Content-Length: {len(body)}\r\nCache-Control: no-store\r\n\r\n'
                             .encode() + (body if method != 'HEAD' else b''))
                await writer.drain()
                self.log(f'response {path} {loop.time():.6f} {connection}')
        except (asyncio.IncompleteReadError, ConnectionError, ssl.SSLError, ValueError):
            pass
        finally:
            writer.close()


async def serve_frame(reader, writer, log):
    """The frame's server: its page at /frame, over its own https connections."""
    loop = asyncio.get_running_loop()
    tls = writer.get_extra_info('ssl_object')
    version = tls.version() if tls is not None else 'none'
    body = frame_page().encode()
    try:
        while True:
            head = await reader.readuntil(b'\r\n\r\n')
            path = (head.split(b'\r\n', 1)[0].decode('latin-1').split(' ') + [''])[1]
            log(f'frame {path} {version} {loop.time():.6f}')
            found = path == '/frame'
            writer.write(f'HTTP/1.1 {"200 OK" if found else "404 Not Found"}\r\n'
                         f'Content-Type: text/html; charset=utf-8\r\nContent-Length: '
                         f'{len(body) if found else 0}\r\nCache-Control: no-store\r\n\r\n'
                         .encode() + (body if found else b''))
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError, ssl.SSLError, ValueError):
        pass
    finally:
        writer.close()


async def pump(reader, writer, delay, first_release):
    """Copies one direction, each chunk released `delay` after it arrived, in order."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def release():
        while True:
            due, chunk = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is None:
                writer.close()
                return
            writer.write(chunk)
            await writer.drain()

    releaser = asyncio.create_task(release())
    try:
        while True:
            chunk = await reader.read(65536)
            due = max(loop.time() + delay, first_release)
            queue.put_nowait((due, chunk or None))
            if not chunk:
                break
    except ConnectionError:
        queue.put_nowait((loop.time(), None))
    try:
        await releaser
    except ConnectionError:
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cert', required=True)
    parser.add_argument('--key', required=True)
    parser.add_argument('--port', type=int, required=True, help="the start address's port")
    parser.add_argument('--delay-ms', type=float, default=50.0, help='added latency each way')
    parser.add_argument('--home', choices=('plain', 'framed'), default='plain',
                        help='"/" as the other pages, or holding a frame of another site')
    args = parser.parse_args()

    def log(line):
        sys.stdout.write(line + '\n')
        sys.stdout.flush()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    connection_of = {}
    frame_server = await asyncio.start_server(lambda reader, writer:
                                              serve_frame(reader, writer, log),
                                              FRAME_HOST, 0, ssl=context)
    frame = (f'https://{FRAME_HOST}:{frame_server.sockets[0].getsockname()[1]}/frame'
             if args.home == 'framed' else None)
    server = await asyncio.start_server(site(log, connection_of, frame).serve, '127.0.0.1', 0,
                                        ssl=context)
    backend_port = server.sockets[0].getsockname()[1]
    delay = args.delay_ms / 1000.0
    accepted_count = 0

    async def forward(client_reader, client_writer):
        nonlocal accepted_count
        loop = asyncio.get_running_loop()
        accepted = loop.time()
        accepted_count += 1
        connection = accepted_count
        log(f'accepted {accepted:.6f} {connection}')
        try:
            server_reader, server_writer = await asyncio.open_connection('127.0.0.1', backend_port)
        except OSError:
            client_writer.close()
            return
        connection_of[server_writer.get_extra_info('sockname')[1]] = connection
        await asyncio.gather(pump(client_reader, server_writer, delay, accepted + 3 * delay),
                             pump(server_reader, client_writer, delay, 0.0),
                             return_exceptions=True)

    proxy = await asyncio.start_server(forward, '127.0.0.1', args.port, reuse_address=True)
    log('ready')
    async with server, proxy, frame_server:
        await asyncio.gather(server.serve_forever(), proxy.serve_forever(),
                             frame_server.serve_forever())


if __name__ == '__main__':
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
