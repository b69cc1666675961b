#!/usr/bin/python3
"""Runs a command on an X server of its own: the harness's (an Xvfb on a
display it finds free, its keyboard switched over to XTEST's device), of
the size given, in namespaces of its own (harness/isolation.py), ended when
the command ends. The page's tests in WebKitGTK run under it, so that the
project starts X servers in one way.

    tests/harness/with_display.py WIDTHxHEIGHT COMMAND [ARGUMENT...]
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness.isolation import isolate  # noqa: E402
from harness.x11 import XServer  # noqa: E402


def main():
    isolate()
    width, height = (int(n) for n in sys.argv[1].split('x'))
    with tempfile.TemporaryDirectory(prefix='quenlith-display-') as folder, XServer(folder, width, height) as server:
        return subprocess.run(sys.argv[2:], env=dict(os.environ, DISPLAY=server.name)).returncode


if __name__ == '__main__':
    sys.exit(main())
