"""Reference counts and memory stay flat over 10,000 calls of every binding
(error paths included), and threads sharing or not sharing objects get the
bytes of a single thread."""
import gc
import sys
import threading

import numpy as np
import pytest

import zetconv2 as zc

CALLS = 10_000
rng = np.random.default_rng(5)
FRAME = rng.integers(0, 256, (32, 48, 4), dtype=np.uint8)
BLOCK = rng.integers(0, 256, (48, 48), dtype=np.uint8)
MASK = rng.integers(0, 256, (64, 64, 4), dtype=np.uint8)
PLANES = zc.to_i420(FRAME, "RGB32")
OUT4 = np.zeros_like(FRAME)


def rss_kb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4


def raises(call):
    def run():
        try:
            call()
        except ValueError:
            pass
    return run


def workloads():
    scale = zc.NewScale(48, 32, 24, 16, 4)
    resampler = zc.YV12Resampler()
    resize = zc.CovRGBYV12Resize("RGB32", 48, 32, 64, 40)
    vf = zc.VideoFilter()
    dfs = zc.DFSFilter()
    dfs.select(7, [MASK])
    dfs2 = zc.DFSFilter()
    bg = zc.VideoBgMgr()
    bg.load([MASK[:20, :20]])
    block_out = np.zeros_like(BLOCK)
    team = zc.ThreadTeam(2)
    return {
        "to_i420": lambda: zc.to_i420(FRAME, "rgb32"),
        "to_i420 out": lambda: zc.to_i420(FRAME, "RGB32", out=PLANES),
        "from_i420": lambda: zc.from_i420(*PLANES, "RGB24"),
        "from_i420 out": lambda: zc.from_i420(*PLANES, "RGB32", out=OUT4),
        "to_rgb32": lambda: zc.to_rgb32(FRAME[..., :3], "RGB24"),
        "i420_planes": lambda: zc.i420_planes(BLOCK),
        "NewScale": lambda: scale.scale(FRAME),
        "YV12Resampler": lambda: resampler.resize(BLOCK, 24, 16),
        "CovRGBYV12Resize": lambda: resize.convert(FRAME),
        "VideoFilter": lambda: (vf.spatial(BLOCK), vf.temporal(BLOCK, out=block_out), vf.pending),
        "VideoFilter.flush": lambda: (vf.temporal(BLOCK), vf.flush()),
        "DFSFilter.apply": lambda: dfs.apply(FRAME),
        "DFSFilter.select": lambda: dfs2.select(7 if dfs2.effect != 7 else "vivid", [MASK]),
        "VideoBgMgr": lambda: bg.apply(FRAME, 3),
        "VideoBgMgr.load": lambda: zc.VideoBgMgr().load([MASK], premultiply=True),
        "premultiply": lambda: zc.premultiply(FRAME),
        "team": lambda: (zc.to_i420(FRAME, "RGB32", team=team), dfs.apply(FRAME, team=team)),
        "ThreadTeam": lambda: zc.ThreadTeam(2).threads,
        "refusal": raises(lambda: zc.to_i420(FRAME, "nope")),
        "refusal of a shape": raises(lambda: zc.from_i420(PLANES[0], PLANES[0], PLANES[0], "RGB32")),
        "refusal of masks": raises(lambda: dfs2.select(2, [MASK])),
    }


@pytest.mark.parametrize("name", list(workloads()))
def test_calls_keep_references_and_memory_flat(name):
    call = workloads()[name]
    held = (FRAME, BLOCK, MASK, OUT4) + PLANES
    for _ in range(200):
        call()
    gc.collect()
    refs = [sys.getrefcount(a) for a in held]
    objects = len(gc.get_objects())
    before = rss_kb()
    for _ in range(CALLS):
        call()
    gc.collect()
    assert [sys.getrefcount(a) for a in held] == refs
    assert len(gc.get_objects()) <= objects + 50
    assert rss_kb() - before < 2048, "resident memory grew"


def test_threads_get_the_bytes_of_one_thread():
    frames = [rng.integers(0, 256, (72, 96, 4), dtype=np.uint8) for _ in range(16)]
    expected_planes = [zc.to_i420(f, "RGB32") for f in frames]
    shared = zc.DFSFilter()
    shared.select("warm-wash", [MASK])
    expected_effect = [shared.apply(f) for f in frames]
    results, errors = {}, []

    def work(t):
        try:
            own = zc.VideoFilter()
            for i, f in enumerate(frames):
                planes = zc.to_i420(f, "RGB32")
                block = np.concatenate([p.reshape(-1) for p in planes]).reshape(108, 96)
                results[t, i] = (planes, shared.apply(f), own.spatial(block))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(t,)) for t in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    single = zc.VideoFilter()
    for (t, i), (planes, effect, spatial) in results.items():
        for g, e in zip(planes, expected_planes[i]):
            np.testing.assert_array_equal(g, e)
        np.testing.assert_array_equal(effect, expected_effect[i])
        block = np.concatenate([p.reshape(-1) for p in expected_planes[i]]).reshape(108, 96)
        np.testing.assert_array_equal(spatial, single.spatial(block))
