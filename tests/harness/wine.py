"""A Wine prefix's server kept running, for runs of many short programs.

A wineserver that a program's first Wine process starts inherits that
process's standard output and error, and Wine's own services inherit them
from it. A caller that reads the output to its end (subprocess with
capture_output, ctest) then waits for the server's exit, about 3 s after
the program has ended, on every run. A server started ahead, its output on
/dev/null, and Wine's services started by a first program whose output is
/dev/null too, take that wait away.
"""
import contextlib
import os
import subprocess


@contextlib.contextmanager
def kept_server(env):
    """A persistent wineserver for ENV's prefix (WINEPREFIX) while the block
    runs; ended with it, and whatever still runs in the prefix."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.makedirs(env['WINEPREFIX'], exist_ok=True)
    subprocess.run(['wineserver', '-p'], env=env, timeout=120, **quiet)
    try:
        subprocess.run(['wine', 'cmd', '/c', 'exit'], env=env, timeout=600, **quiet)
        yield
    finally:
        subprocess.run(['wineserver', '-k'], env=env, timeout=120, **quiet)
