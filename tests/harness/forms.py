"""The system the engine solves (iterate-probe matrix), for tests that
compare the About box's coefficients with it."""
import subprocess


def matrix(probe):
    """The engine's matrix, row by row (iterate-probe matrix)."""
    out = subprocess.run([probe, 'matrix'], check=True, capture_output=True, text=True).stdout
    return [[float(a) for a in line.split()] for line in out.strip().split('\n')]


def coefficient_rows_differ(comments, rows):
    """Where the rows under the About box's heading differ from the matrix:
    row i must hold a_ij from its first entry that is not 0 to its last, in
    order. None when they agree."""
    lines = comments.split('\n')
    if len(lines) != 8 or lines[0] != '初始数据':
        return f'the coefficients are not the heading and seven lines: {lines!r}'
    for i, row in enumerate(rows, 1):
        nonzero = [j for j, a in enumerate(row) if a != 0]
        band = row[nonzero[0]:nonzero[-1] + 1]
        try:
            shown = [float(n) for n in lines[i].split()]
        except ValueError:
            return f'row {i} is not numbers: {lines[i]!r}'
        if shown != band:
            return f'row {i} shows {lines[i]!r}, where the system solved has {band}'
    return None
