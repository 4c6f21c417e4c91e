#!/usr/bin/python3
"""Cost of the zetconv2 Python binding over the C++ call it wraps, at
1280x720, plus two threads against one and effect 7 against numpy.

    taskset -c K /usr/bin/python3 bench/python/overhead.py [BUILD_DIR] [--part overhead|numpy]
    taskset -c K-L /usr/bin/python3 bench/python/overhead.py [BUILD_DIR] --part threads   (4 cores)

The C++ side runs its loop inside the reference helper of the Python tests
(build/python/tests/libzcpy_reference.so), so it pays no Python at all; the
Python side calls the binding in a loop with out= arrays, the way a pipeline
does.  Each figure is the best of several runs (the machine is noisy)."""
import argparse
import ctypes
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 1280, 720


def parse():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "..", "build"))
    p.add_argument("--part", choices=["overhead", "threads", "numpy", "all"], default="all")
    p.add_argument("--runs", type=int, default=15)
    return p.parse_args()


ARGS = parse()
sys.path.insert(0, os.path.join(ARGS.build, "python"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "python"))
os.environ.setdefault("ZC_LIBRARY", os.path.join(ARGS.build, "libZetConv2.so"))
os.environ.setdefault("ZC_PY_REFERENCE", os.path.join(ARGS.build, "python", "tests", "libzcpy_reference.so"))

import numpy as np  # noqa: E402

import zetconv2 as zc  # noqa: E402
from conftest import Reference, packed_shape, ptr, smooth_frame  # noqa: E402
from effect7_numpy import effect7  # noqa: E402

REF = Reference()
RNG = np.random.default_rng(1)


def best_py(call, reps):
    times = []
    for _ in range(ARGS.runs):
        t0 = time.perf_counter()
        for _ in range(reps):
            call()
        times.append((time.perf_counter() - t0) / reps)
    return min(times) * 1e9


def reps_for(call):
    """Repetitions that take about 30 ms."""
    t0 = time.perf_counter()
    call()
    one = max(time.perf_counter() - t0, 1e-6)
    return max(3, int(0.03 / one))


ROWS = []


def report(name, cpp, py):
    ROWS.append((name, cpp / 1e3, py / 1e3, (py / cpp - 1) * 100))
    print(f"{name:<38} {cpp / 1e3:9.1f} {py / 1e3:9.1f} {(py / cpp - 1) * 100:+7.2f} %", flush=True)


def row(name, py_call, cpp_call):
    """py_call() calls the binding once; cpp_call(reps, ns) runs the C++
    loop.  Runs alternate between the two, and the best of each counts."""
    reps = reps_for(py_call)
    py_call()  # warm: tables, scratch buffers
    py, cpp = [], []
    for _ in range(ARGS.runs):
        t0 = time.perf_counter()
        for _ in range(reps):
            py_call()
        py.append((time.perf_counter() - t0) / reps * 1e9)
        ns = ctypes.c_double()
        cpp_call(reps, ns)
        cpp.append(ns.value)
    report(name, min(cpp), min(py))


def frame_of(fmt):
    shape, dtype = packed_shape(fmt, H, W)
    info = np.iinfo(dtype)
    return RNG.integers(0, int(info.max) + 1, size=shape, dtype=dtype)


def overhead():
    print(f"{'binding at 1280x720':<38} {'C++ us':>9} {'Py us':>9} {'overhead':>9}")
    y, u, v = (np.zeros((H, W), np.uint8), np.zeros((H // 2, W // 2), np.uint8),
               np.zeros((H // 2, W // 2), np.uint8))
    planes = (y, u, v)
    src_y, src_u, src_v = zc.to_i420(smooth_frame(RNG, H, W), "RGB32")
    for fmt in zc.FORMATS:
        frame = frame_of(fmt)
        fn = REF.fn(REF.TO[fmt])
        stride = frame[0].nbytes
        row(f"to_i420 {fmt}", lambda: zc.to_i420(frame, fmt, out=planes),
            lambda r, ns: REF.ref.ref_to_planar(fn, ptr(frame), stride, ptr(y), ptr(u), ptr(v), W, W // 2,
                                                W, H, 0, r, ctypes.byref(ns)))
    for fmt in zc.FORMATS:
        out = zc.from_i420(src_y, src_u, src_v, fmt)
        fn = REF.fn(REF.FROM[fmt])
        stride = out[0].nbytes
        row(f"from_i420 {fmt}", lambda: zc.from_i420(src_y, src_u, src_v, fmt, out=out),
            lambda r, ns: REF.ref.ref_from_planar(fn, ptr(out), stride, ptr(src_y), ptr(src_u), ptr(src_v),
                                                  W, W // 2, W, H, 0, r, ctypes.byref(ns)))
    rgb24 = frame_of("RGB24")
    out4 = np.zeros((H, W, 4), np.uint8)
    row("to_rgb32 RGB24", lambda: zc.to_rgb32(rgb24, "RGB24", out=out4),
        lambda r, ns: REF.ref.ref_repack(103, ptr(rgb24), ptr(out4), W, H, 0, r, ctypes.byref(ns)))

    rgb32 = smooth_frame(RNG, H, W)
    s = zc.NewScale(W, H, 640, 360, 4)
    small = np.zeros((360, 640, 4), np.uint8)
    row("NewScale.scale 4 B -> 640x360", lambda: s.scale(rgb32, out=small),
        lambda r, ns: REF.ref.ref_new_scale(ptr(rgb32), W * 4, W, H, 640, 360, 4, ptr(small), r, ctypes.byref(ns)))
    block = np.concatenate([src_y.reshape(-1), src_u.reshape(-1), src_v.reshape(-1)]).reshape(H * 3 // 2, W)
    rs = zc.YV12Resampler()
    small_block = np.zeros((540, 640), np.uint8)
    row("YV12Resampler.resize -> 640x360", lambda: rs.resize(block, 640, 360, out=small_block),
        lambda r, ns: REF.ref.ref_resample(rs.cpu_features, ptr(block), W, H, ptr(small_block), 640, 360, r,
                                           ctypes.byref(ns)))
    cv = zc.CovRGBYV12Resize("RGB32", W, H, 640, 360)
    row("CovRGBYV12Resize RGB32 -> 640x360", lambda: cv.convert(rgb32, out=small),
        lambda r, ns: REF.ref.ref_cov_resize(1, ptr(rgb32), W, H, ptr(small), 640, 360, r, ctypes.byref(ns)))
    cvp = zc.CovRGBYV12Resize("I420", W, H, 640, 360)
    row("CovRGBYV12Resize I420 -> 640x360", lambda: cvp.convert(block, out=small_block),
        lambda r, ns: REF.ref.ref_cov_resize(9, ptr(block), W, H, ptr(small_block), 640, 360, r,
                                             ctypes.byref(ns)))

    # The filters work in place: both sides start from the same bytes and
    # run the same number of calls, so they see the same pictures.
    accel = int(bool(zc.cpu_features() & 8))
    py_frame, cpp_frame = block.copy(), block.copy()
    vf = zc.VideoFilter()
    delivered = (ctypes.c_int * 1)()
    row("VideoFilter.spatial (in place)", lambda: vf.spatial(py_frame, out=py_frame),
        lambda r, ns: REF.ref.ref_video_filter(accel, 0, 0, ptr(cpp_frame), 1, W, H, delivered, r,
                                               ctypes.byref(ns)))
    clip = []
    for i in range(24):
        pic = np.roll(smooth_frame(RNG, H, W, noise=8), 3 * i, axis=1)
        clip.append(np.concatenate([p.reshape(-1) for p in zc.to_i420(pic, "RGB32")]).reshape(H * 3 // 2, W))
    clip = np.stack(clip)

    def py_temporal():
        f = zc.VideoFilter()
        work = clip.copy()
        t0 = time.perf_counter()
        for fr in work:
            f.temporal(fr, out=fr)
        return time.perf_counter() - t0

    def cpp_temporal():
        work = clip.copy()
        got = (ctypes.c_int * len(clip))()
        ns = ctypes.c_double()
        REF.ref.ref_video_filter(accel, 0, 1, ptr(work), len(clip), W, H, got, 1, ctypes.byref(ns))
        return ns.value * 1e-9

    py, cpp = [], []
    for _ in range(ARGS.runs):
        py.append(py_temporal() / len(clip) * 1e9)
        cpp.append(cpp_temporal() / len(clip) * 1e9)
    report("VideoFilter.temporal (in place)", min(cpp), min(py))

    mask = smooth_frame(RNG, H, W, noise=40)
    for effect in (1, 3, 7, 10, 12):
        f = zc.DFSFilter()
        masks = [mask] * zc.DFSFilter.mask_count(effect)
        arrays, table = REF.bitmaps(masks)
        f.select(effect, masks)
        py_frame, cpp_frame = rgb32.copy(), rgb32.copy()
        row(f"DFSFilter.apply {effect} (in place)", lambda: f.apply(py_frame, out=py_frame),
            lambda r, ns: REF.ref.ref_effect(f.cpu_features, effect, table, len(arrays), W, H, ptr(cpp_frame), W,
                                             H, r, ctypes.byref(ns)))
    overlay = zc.premultiply(mask)
    arrays, table = REF.bitmaps([overlay[::-1]])
    bg = zc.VideoBgMgr()
    bg.load([overlay])
    py_frame, cpp_frame = rgb32.copy(), rgb32.copy()
    row("VideoBgMgr.apply (in place)", lambda: bg.apply(py_frame, 0, out=py_frame),
        lambda r, ns: REF.ref.ref_overlay(table, 1, W, H, ptr(cpp_frame), 0, W, H, r, ctypes.byref(ns)))
    worst = max(ROWS, key=lambda r: r[3])
    print(f"worst: {worst[0]} {worst[3]:+.2f} %")


def threads():
    """The same 240 conversions on one thread and split over two."""
    frames = [frame_of("RGB32") for _ in range(2)]
    outs = [zc.to_i420(f, "RGB32") for f in frames]

    def work(i, n):
        for _ in range(n):
            zc.to_i420(frames[i], "RGB32", out=outs[i])

    def timed(nthreads, total=240):
        ts = [threading.Thread(target=work, args=(i, total // nthreads)) for i in range(nthreads)]
        t0 = time.perf_counter()
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        return time.perf_counter() - t0

    timed(2, 20)
    one = min(timed(1) for _ in range(3))
    two = min(timed(2) for _ in range(3))
    print(f"to_i420 RGB32 1280x720, 240 frames: 1 thread {one * 1e3:.1f} ms, 2 threads {two * 1e3:.1f} ms, "
          f"speed-up {one / two:.2f}x (cores available: {len(os.sched_getaffinity(0))})")
    # One frame split over a ThreadTeam (team=) instead of frames over threads.
    mask = smooth_frame(RNG, H, W, noise=40)
    effect = zc.DFSFilter()
    effect.select(7, [mask])
    work = frames[0].copy()
    for n in (2, 4):
        team = zc.ThreadTeam(n)
        for name, call, with_team in [
                ("to_i420 RGB32", lambda: zc.to_i420(frames[0], "RGB32", out=outs[0]),
                 lambda: zc.to_i420(frames[0], "RGB32", out=outs[0], team=team)),
                ("DFSFilter.apply 7", lambda: effect.apply(work, out=work),
                 lambda: effect.apply(work, out=work, team=team))]:
            single = best_py(call, 100) / 1e3
            banded = best_py(with_team, 100) / 1e3
            print(f"{name} 1280x720 on a ThreadTeam({n}) ({team.threads} threads): {single:.0f} us alone, "
                  f"{banded:.0f} us in bands, {single / banded:.2f}x")


def numpy_comparison():
    frame = smooth_frame(RNG, H, W)
    mask = smooth_frame(RNG, H, W, noise=40)
    f = zc.DFSFilter()
    f.select(7, [mask])
    assert np.array_equal(f.apply(frame), effect7(frame, mask, screen_alpha=f.cpu_features != 0))
    work = frame.copy()
    lib = best_py(lambda: f.apply(work, out=work), 50) / 1e3
    new = best_py(lambda: f.apply(frame), 50) / 1e3
    hand = best_py(lambda: effect7(frame, mask), 5) / 1e3
    print(f"effect 7 at 1280x720: zetconv2 {lib:.0f} us in place, {new:.0f} us to a new array; "
          f"numpy by hand {hand:.0f} us; {hand / new:.1f}x to {hand / lib:.1f}x faster (same bytes)")


if ARGS.part in ("overhead", "all"):
    overhead()
if ARGS.part in ("threads", "all"):
    threads()
if ARGS.part in ("numpy", "all"):
    numpy_comparison()
