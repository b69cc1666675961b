"""Waiting for what can be seen, never for a fixed time."""
import os
import time

# A busy machine (both cores taken, the tests under Memcheck or Wine) is
# slow, not broken: deadlines are generous, and scale with
# QUENLITH_TEST_TIME_SCALE where a machine is slower still. A condition
# that holds ends the wait at once, so a deadline costs nothing when all is
# well.
TIME_SCALE = float(os.environ.get('QUENLITH_TEST_TIME_SCALE', '1'))


class WaitTimeout(AssertionError):
    pass


def _shown(value, limit=600):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + '...'


def wait_for(probe, what, seconds=20, interval=0.05, accept=bool):
    """Calls probe() until accept() takes what it returns, and returns that.
    When the deadline passes it fails, naming what it waited for and what it
    saw last (or the error the last probe raised)."""
    deadline = time.monotonic() + seconds * TIME_SCALE
    last, error = None, None
    while True:
        try:
            last, error = probe(), None
            if accept(last):
                return last
        except Exception as e:  # a probe may meet a window or process mid-change
            error = e
        if time.monotonic() >= deadline:
            seen = f'the last probe raised {error!r}' if error else f'it saw last: {_shown(last)}'
            raise WaitTimeout(f'waited {seconds * TIME_SCALE:g} s for {what}; {seen}')
        time.sleep(interval)


def wait_equal(probe, expected, what, seconds=20):
    return wait_for(probe, what, seconds, accept=lambda got: got == expected)


def wait_process(process, what, seconds=20):
    """The exit code of a subprocess.Popen, once it has ended."""
    return wait_for(lambda: process.poll(), f'{what} to end', seconds, accept=lambda code: code is not None)
