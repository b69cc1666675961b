"""What the harness starts is closed when the test ends: each such object is
a context manager, entered on the test's contextlib.ExitStack (the fixture
closer) and closed in the reverse order."""


class Closing:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
