#!/usr/bin/env python3
"""Finds share bounds that cut the whole field into shares of about equal
search time, by measuring with the worker itself.

    scripts/plan-shares.py [--size 9] [--shares 8] [--depth 6] [--jobs 8]
                           [--split 0.02] [--worker build/release/bin/kivo_worker]

Every walk prefix of --depth moves becomes the share from that prefix to the
next one in path order, so each share holds exactly the walks that extend its
start; the worker searches them all, --jobs at a time, and reports its count
and its milliseconds of search. A prefix that takes more than --split of the
whole is measured again as its children, one move deeper, so that the cuts
can fall inside it. Then the bounds are chosen where the summed time crosses
each equal part, and printed with the count and time of every share.
"""
import argparse
import concurrent.futures
import subprocess

MOVES = "NESW"
STEP = {"N": (0, -1), "E": (1, 0), "S": (0, 1), "W": (-1, 0)}


def extensions(size, path):
    """Paths one move longer than `path` that stay in the field and enter no
    cell twice, in path order."""
    x, y = 1, 0
    seen = {(0, 0), (1, 0)}
    for move in path:
        dx, dy = STEP[move]
        x, y = x + dx, y + dy
        seen.add((x, y))
    result = []
    for move in MOVES:
        dx, dy = STEP[move]
        cell = (x + dx, y + dy)
        if 0 <= cell[0] < size and 0 <= cell[1] < size and cell not in seen:
            result.append(path + move)
    return result


def prefixes(size, depth):
    level = [""]
    for _ in range(depth):
        level = [longer for path in level for longer in extensions(size, path)]
    return level


def measure(worker, size, start, end):
    """The worker's count and milliseconds of search for one share."""
    out = subprocess.run([worker, str(size), start, end], capture_output=True, text=True, check=True).stdout
    count, ms = 0, 0
    for line in out.splitlines():
        fields = line.split(";")
        if len(fields) == 4:
            count += int(fields[2])
            ms += int(fields[3])
    return count, ms


def measure_all(worker, size, shares, jobs):
    """Count and time of each (start, end) share, `jobs` workers at a time."""
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(lambda share: measure(worker, size, *share), shares))


def between(bounds):
    """The shares from each bound to the next."""
    return [(bounds[i], bounds[i + 1]) for i in range(len(bounds) - 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", type=int, default=9)
    parser.add_argument("--shares", type=int, default=8)
    parser.add_argument("--depth", type=int, default=6)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--split", type=float, default=0.02)
    parser.add_argument("--worker", default="build/release/bin/kivo_worker")
    args = parser.parse_args()

    # Pieces are (start, count, ms): the walks extending start, in path order.
    starts = prefixes(args.size, args.depth)
    results = measure_all(args.worker, args.size, between(starts + ["W"]), args.jobs)
    pieces = [(s, c, ms) for s, (c, ms) in zip(starts, results)]
    while True:
        total = sum(ms for _, _, ms in pieces) or 1
        heavy = [i for i, p in enumerate(pieces) if p[2] > args.split * total and len(p[0]) < args.size * args.size - 2]
        if not heavy:
            break
        # All heavy pieces at once, so that every job slot stays busy: each
        # is replaced by its children, the last of which ends where the next
        # piece begins.
        jobs = []
        for i in heavy:
            children = extensions(args.size, pieces[i][0])
            after = pieces[i + 1][0] if i + 1 < len(pieces) else "W"
            jobs.append((i, children, children + [after]))
        shares = [share for _, _, bounds in jobs for share in between(bounds)]
        measured = measure_all(args.worker, args.size, shares, args.jobs)
        at = 0
        replacements = {}
        for i, children, _ in jobs:
            replacements[i] = [(s, c, ms) for s, (c, ms) in zip(children, measured[at:at + len(children)])]
            at += len(children)
        pieces = [q for i, p in enumerate(pieces) for q in replacements.get(i, [p])]

    total_ms = sum(ms for _, _, ms in pieces)
    total_count = sum(c for _, c, _ in pieces)
    # The first share starts at E: nothing comes before it, and an empty
    # initial path is no share the controller can start.
    bounds, counts, times = ["E"], [0], [0]
    done = 0
    for start, count, ms in pieces:
        target = total_ms * len(bounds) / args.shares
        if len(bounds) < args.shares and done + ms / 2 > target and done > 0:
            bounds.append(start)
            counts.append(0)
            times.append(0)
        counts[-1] += count
        times[-1] += ms
        done += ms
    bounds.append("W")
    print(f"whole field: {total_count} perfect walks, {total_ms / 1000:.0f} s of search")
    for i in range(len(bounds) - 1):
        print(f"tab {i + 1}: initial '{bounds[i]}' final '{bounds[i + 1]}': "
              f"{counts[i]} walks, {times[i] / 1000:.0f} s")


if __name__ == "__main__":
    main()
