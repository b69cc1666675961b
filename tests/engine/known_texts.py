"""The 78 texts one press of Start shows, with ".", as the tests keep them
(tests/engine/iterate_texts.txt), never as the engine under test gives
them: the one reader of that table in Python, for the system tests and for
the browser edition's builder, which carries them as the known answer of a
first press."""
import os

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'iterate_texts.txt')


def known_rows(table=TABLE):
    """The 13 rows of six texts, x1 to x6; ValueError for a table that is
    not 13 rows of 6."""
    with open(table, encoding='ascii') as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith('#')]
    if len(rows) != 13 or any(len(row) != 6 for row in rows):
        raise ValueError(f'{table} is not 13 rows of 6 texts')
    return rows
