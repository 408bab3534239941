#!/usr/bin/python3
"""gpxpy's get_moving_data() over a GPX file, for bench_statistics:
parse and moving-data times, peak memory, and the ratio to our statistics
(the build from the day files and the evaluation).

usage: gpxpy_moving.py FILE.gpx OUR_STATISTICS_SECONDS
"""
import resource
import sys
import time

import gpxpy


def main():
    path, ours = sys.argv[1], float(sys.argv[2])
    t0 = time.perf_counter()
    with open(path, encoding="utf-8") as f:
        gpx = gpxpy.parse(f)
    t1 = time.perf_counter()
    moving = gpx.get_moving_data()
    t2 = time.perf_counter()
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024
    points = gpx.get_track_points_no()
    print("  gpxpy %s: %d points" % (gpxpy.__version__, points))
    print("  gpxpy parse          %7.3f s" % (t1 - t0))
    print("  gpxpy moving data    %7.3f s   peak RSS %6d MB  (moving %.0f s, %.1f km)"
          % (t2 - t1, peak, moving.moving_time, moving.moving_distance / 1000))
    if ours > 0:
        print("  ratio moving data / our statistics: %.1f" % ((t2 - t1) / ours))


if __name__ == "__main__":
    main()
