"""The program under test, started as a person starts it, and the texts it
must show, from the engine's own probe (a separate program of the build)."""
import os
import subprocess

from .waiting import wait_process
from .x11 import stop

MAIN_TITLE = '数值分析计算之Quenlith演示程序'
ABOUT_TITLE = '关于本软件'


class Program:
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


def expected_columns(probe, separator='.'):
    """The six columns one press of Start gives: each its header and the
    texts of iterates 1 to 13, from the engine's probe."""
    env = dict(os.environ, LC_ALL='C.UTF-8')
    table = subprocess.run([probe, 'table'], check=True, capture_output=True, text=True, env=env).stdout.split('\n')
    rows = [line.split() for line in table if line.strip()][-13:]
    patterns = [row[i] for row in rows for i in range(6)]
    texts = subprocess.run([probe, 'text'], input='\n'.join(patterns) + '\n', check=True, capture_output=True,
                           text=True, env=env).stdout.split('\n')
    columns = []
    for i in range(6):
        values = [texts[k * 6 + i].replace('.', separator) for k in range(13)]
        columns.append('\n'.join([f'x{i + 1}'] + values))
    return columns
