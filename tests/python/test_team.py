"""team=: every per-frame call run as row bands on a ThreadTeam gives the
bytes of the call without one, whatever the band count."""
import numpy as np
import pytest

import zetconv2 as zc
from conftest import FORMATS, packed_shape, random_frame, smooth_frame


@pytest.fixture(scope="module", params=[0, 7], ids=["auto bands", "7 bands"])
def team(request):
    t = zc.ThreadTeam(3)
    t.bands = request.param
    assert t.bands == request.param and 1 <= t.threads <= 3
    return t


def same(a, b):
    if isinstance(a, tuple):
        for x, y in zip(a, b):
            np.testing.assert_array_equal(x, y)
    else:
        np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("h,w", [(240, 320), (121, 202)])
def test_conversions(team, rng, h, w):
    for fmt in FORMATS:
        shape, dtype = packed_shape(fmt, h, w)
        frame = random_frame(rng, shape, dtype)
        same(zc.to_i420(frame, fmt, team=team), zc.to_i420(frame, fmt))
        planes = zc.to_i420(frame, fmt)
        same(zc.from_i420(*planes, fmt, True, team=team), zc.from_i420(*planes, fmt, True))
    for fmt, shape, dtype in [("RGB24", (h, w, 3), np.uint8), ("RGB565", (h, w), "<u2")]:
        frame = random_frame(rng, shape, np.dtype(dtype))
        same(zc.to_rgb32(frame, fmt, team=team), zc.to_rgb32(frame, fmt))


def test_scalers(team, rng):
    src = smooth_frame(rng, 240, 320)
    s = zc.NewScale(320, 240, 176, 144, 4)
    same(s.scale(src, team=team), s.scale(src))
    block = random_frame(rng, (360, 320))
    r = zc.YV12Resampler()
    same(r.resize(block, 640, 480, team=team), r.resize(block, 640, 480))
    for fmt, src_ in [("RGB24", src[..., :3]), ("RGB32", src), ("I420", block)]:
        c = zc.CovRGBYV12Resize(fmt, 320, 240, 200, 100)
        same(c.convert(src_, team=team), c.convert(src_))


def test_noise_filter(team, rng):
    frames = [random_frame(rng, (216, 192)) // 4 + i for i in range(5)]
    a, b = zc.VideoFilter(), zc.VideoFilter()
    for f in frames:
        same(a.spatial(f, team=team), b.spatial(f))
        x, y = a.temporal(f, team=team), b.temporal(f)
        assert (x is None) == (y is None)
        if x is not None:
            same(x, y)
    same(a.flush(), b.flush())


@pytest.mark.parametrize("effect", range(14))
def test_effects_and_overlays(team, rng, effect):
    masks = [smooth_frame(rng, 96, 128, noise=40) for _ in range(zc.DFSFilter.mask_count(effect))]
    a, b = zc.DFSFilter(), zc.DFSFilter()
    a.select(effect, masks)
    b.select(effect, masks)
    for h, w in [(96, 128), (150, 200)]:
        frame = smooth_frame(rng, h, w)
        same(a.apply(frame, team=team), b.apply(frame))
    if effect == 0:
        m = zc.VideoBgMgr()
        m.load([random_frame(rng, (64, 64, 4))] * 2, premultiply=True)
        frame = smooth_frame(rng, 150, 200)
        same(m.apply(frame, 1, team=team), m.apply(frame, 1))


def test_team_arguments():
    with pytest.raises(ValueError, match="threads"):
        zc.ThreadTeam(-1)
    with pytest.raises(ValueError, match="bands"):
        zc.ThreadTeam(2).bands = -3
    with pytest.raises(TypeError, match="ThreadTeam"):
        zc.to_i420(np.zeros((4, 4, 4), np.uint8), "RGB32", team="all")
    assert zc.ThreadTeam.cores() >= 1
    one = zc.ThreadTeam(1)
    assert one.threads == 1
    frame = np.zeros((4, 4, 4), np.uint8)
    same(zc.to_i420(frame, "RGB32", team=one), zc.to_i420(frame, "RGB32"))
