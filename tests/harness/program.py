"""The program under test, started as a person starts it, and the texts it
must show, from the table the tests keep (tests/engine/iterate_texts.txt),
never from the engine under test."""
import os
import subprocess

from engine.known_texts import known_rows

from .closing import Closing
from .expected import title
from .waiting import wait_process
from .x11 import stop

MAIN_TITLE = title('Form1')
ABOUT_TITLE = title('AboutBox')


class Program(Closing):
    def __init__(self, argv, env, folder, name='program'):
        self.name = name
        self.stderr_path = os.path.join(folder, f'{name}.stderr')
        with open(self.stderr_path, 'wb') as err:
            self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=err)

    def running(self):
        return self.process.poll() is None

    def wait_end(self, seconds=20):
        return wait_process(self.process, f'{self.name} (pid {self.process.pid})', seconds)

    def stderr(self):
        with open(self.stderr_path, encoding='utf-8', errors='replace') as f:
            return f.read()

    def close(self):
        stop(self.process)


def expected_columns(separator='.'):
    """The six columns one press of Start gives: each its header and the
    texts of iterates 1 to 13, with the separator given."""
    rows = known_rows()
    return ['\n'.join([f'x{i + 1}'] + [row[i].replace('.', separator) for row in rows]) for i in range(6)]
