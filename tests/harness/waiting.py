"""Waiting for what can be seen, never for a fixed time."""
import os
import time

# A busy machine (every core taken, the tests under Memcheck or Wine) is
# slow, not broken: deadlines are generous, and scale with the machine's
# load, as it stands when a wait begins (the processes ready to run for
# each core, over the last minute, where that is more than one), and with
# QUENLITH_TEST_TIME_SCALE where a machine is slower still (a program under
# qemu-user). A condition that holds ends the wait at once, so a deadline
# costs nothing when all is well.
SETTING_SCALE = float(os.environ.get('QUENLITH_TEST_TIME_SCALE', '1'))


def time_scale():
    """The factor of every deadline now."""
    try:
        load = os.getloadavg()[0] / (os.cpu_count() or 1)
    except OSError:
        load = 1
    return SETTING_SCALE * max(1.0, load)


def scaled(seconds):
    """SECONDS of a deadline, at the machine's time scale now."""
    return seconds * time_scale()


class WaitTimeout(AssertionError):
    pass


def _shown(value, limit=600):
    text = repr(value)
    return text if len(text) <= limit else text[:limit] + '...'


def wait_for(probe, what, seconds=20, interval=0.05, accept=bool):
    """Calls probe() until accept() takes what it returns, and returns that.
    When the deadline passes it fails, naming what it waited for and what it
    saw last (or the error the last probe raised)."""
    allowed = scaled(seconds)
    deadline = time.monotonic() + allowed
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
            raise WaitTimeout(f'waited {allowed:.3g} s for {what}; {seen}')
        time.sleep(interval)


def wait_equal(probe, expected, what, seconds=20):
    return wait_for(probe, what, seconds, accept=lambda got: got == expected)


def wait_process(process, what, seconds=20):
    """The exit code of a subprocess.Popen, once it has ended."""
    return wait_for(lambda: process.poll(), f'{what} to end', seconds, accept=lambda code: code is not None)
