"""The GTK and WebKitGTK releases this machine builds against, for the few expectations that
differ between them (Debian 12 has GTK 4.8 and WebKitGTK 2.50, Debian 13 GTK 4.18 and 2.52 or
later)."""

import functools
import shutil
import subprocess
import unittest


@functools.lru_cache(maxsize=None)
def version(module):
    """A pkg-config module's version as a tuple of numbers, such as (4, 18, 5)."""
    text = subprocess.run(['pkg-config', '--modversion', module], capture_output=True, text=True,
                          check=True).stdout.strip()
    return tuple(int(part) for part in text.split('.') if part.isdigit())


def gtk():
    return version('gtk4')


def webkit():
    return version('webkitgtk-6.0')


def without_gl():
    """The environment that keeps GTK from GL under Xvfb: GTK 4.16 replaced GDK_DEBUG=gl-disable,
    which it refuses, with GDK_DISABLE=gl."""
    return {'GDK_DISABLE': 'gl'} if gtk() >= (4, 16) else {'GDK_DEBUG': 'gl-disable'}


def page_on_at_spi():
    """Whether the page's accessibility tree reaches AT-SPI: the engine embeds it through GTK's
    AT-SPI socket, which GTK 4.14 brought."""
    return gtk() >= (4, 14)


def convert():
    """ImageMagick's image converter: `magick` in ImageMagick 7, whose `convert` prints a stray
    word before an -fx result; `convert` in ImageMagick 6."""
    return 'magick' if shutil.which('magick') else 'convert'


def expected_failure_if(condition):
    """unittest.expectedFailure where `condition` holds; an ordinary test elsewhere."""
    return unittest.expectedFailure if condition else (lambda test: test)
