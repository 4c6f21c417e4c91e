"""The classes against the library called directly on the same bytes."""
import ctypes

import numpy as np
import pytest

import zetconv2 as zc
from conftest import ptr, random_frame, smooth_frame

SSE2 = bool(zc.cpu_features() & 8)


# --- NewScale ---------------------------------------------------------------

@pytest.mark.parametrize("sw,sh,dw,dh,n", [
    (8, 8, 8, 8, 1), (16, 16, 12, 12, 1), (4, 4, 8, 8, 1), (10, 10, 6, 6, 4), (33, 17, 64, 9, 3),
    (80, 60, 40, 30, 1), (80, 60, 40, 28, 1), (81, 60, 40, 30, 1), (320, 240, 176, 144, 4)])
def test_new_scale_matches_library(ref, rng, sw, sh, dw, dh, n):
    shape = (sh, sw) if n == 1 else (sh, sw, n)
    src = random_frame(rng, shape)
    s = zc.NewScale(sw, sh, dw, dh, n)
    got = s.scale(src)
    assert got.shape == s.output_shape()
    expected = np.zeros(got.shape, np.uint8)
    assert ref.ref.ref_new_scale(ptr(src), src.strides[0], sw, sh, dw, dh, n, ptr(expected), 1, None) == 1
    np.testing.assert_array_equal(got, expected)
    # The same pixels in rows further apart: read in place.
    wide = np.zeros((sh, sw + 8) + shape[2:], np.uint8)
    wide[:, :sw] = src
    again = s.scale(wide[:, :sw])
    if (sw, sh, dw, n) == (80, 60, 40, 1):  # the box path needs rows at most 80 apart
        assert again.shape == ((dh & ~3), 40)
    else:
        np.testing.assert_array_equal(again, got)


def test_new_scale_box_path_writes_thirty_rows(rng):
    src = random_frame(rng, (60, 80))
    got = zc.NewScale(80, 60, 40, 30, 1).scale(src)
    assert got.shape == (30, 40)
    box = (src[0::2, 0::2].astype(int) + src[0::2, 1::2] + src[1::2, 0::2] + src[1::2, 1::2]) >> 2
    np.testing.assert_array_equal(got, box)


# --- YV12Resampler and CovRGBYV12Resize ---------------------------------------

@pytest.mark.parametrize("sw,sh,dw,dh", [(176, 144, 352, 288), (64, 48, 30, 20), (16, 2, 12, 2), (8, 8, 8, 8)])
@pytest.mark.parametrize("cpu", [None, 0])
def test_resampler_matches_library(ref, rng, sw, sh, dw, dh, cpu):
    src = smooth_frame(rng, sh * 3 // 2, sw, channels=1)[..., 0].copy()
    r = zc.YV12Resampler(cpu)
    got = r.resize(src, dw, dh)
    assert got.shape == (dh * 3 // 2, dw)
    expected = np.zeros_like(got)
    assert ref.ref.ref_resample(r.cpu_features, ptr(src), sw, sh, ptr(expected), dw, dh, 1, None) == 1
    np.testing.assert_array_equal(got, expected)


@pytest.mark.parametrize("fmt,code,sw,sh,dw,dh", [
    ("RGB24", 0, 160, 120, 320, 240), ("rgb24", 0, 161, 120, 90, 70), ("RGB32", 1, 320, 240, 160, 120),
    (1, 1, 37, 29, 64, 64), ("I420", 9, 176, 144, 352, 288), (9, 9, 64, 48, 32, 24)])
def test_cov_resize_matches_library(ref, rng, fmt, code, sw, sh, dw, dh):
    c = zc.CovRGBYV12Resize(fmt, sw, sh, dw, dh)
    if code == 9:
        src = random_frame(rng, (sh * 3 // 2, sw))
        src_bytes = src
    else:
        n = 3 if code == 0 else 4
        src = random_frame(rng, (sh, sw, n))
        stride = (sw * n + 3) & ~3
        src_bytes = np.zeros((sh, stride), np.uint8)  # the library's row layout
        src_bytes[:, :sw * n] = src.reshape(sh, -1)
    got = c.convert(src)
    expected = np.zeros_like(got)
    assert ref.ref.ref_cov_resize(code, ptr(src_bytes), sw, sh, ptr(expected), dw, dh, 1, None) == 1
    np.testing.assert_array_equal(got, expected)
    out = np.empty_like(got)
    assert c.convert(src, out=out) is out
    np.testing.assert_array_equal(out, expected)


# --- VideoFilter --------------------------------------------------------------

def clip(rng, count, h, w):
    """A moving picture with noise, as (count, h * 3 / 2, w) blocks."""
    frames = []
    for i in range(count):
        rgb = np.roll(smooth_frame(rng, h, w, noise=8), 2 * i, axis=1)
        frames.append(np.concatenate([p.reshape(-1) for p in zc.to_i420(rgb, "RGB32")]).reshape(h * 3 // 2, w))
    return np.stack(frames)


@pytest.mark.parametrize("accel", [False, True] if SSE2 else [False])
@pytest.mark.parametrize("complexity", [0, 1])
@pytest.mark.parametrize("h,w", [(144, 176), (72, 100)])
def test_video_filter_matches_library(ref, rng, accel, complexity, h, w):
    frames = clip(rng, 6, h, w)
    for mode in (0, 1, 2):
        f = zc.VideoFilter(accel=accel, complexity=complexity)
        got, inplace = [], []
        g = zc.VideoFilter(accel=accel, complexity=complexity)
        for fr in frames:
            x = f.spatial(fr) if mode != 1 else fr
            got.append(f.temporal(x) if mode != 0 else x)
            # The same in place: out=frame.
            y = fr.copy()
            if mode != 1:
                assert g.spatial(y, out=y) is y
            inplace.append(g.temporal(y, out=y) if mode != 0 else y)
        expected = frames.copy()
        delivered = (ctypes.c_int * len(frames))()
        ref.ref.ref_video_filter(int(accel), complexity, mode, ptr(expected), len(frames), w, h, delivered, 1, None)
        for i in range(len(frames)):
            if mode == 0 or delivered[i]:
                np.testing.assert_array_equal(got[i], expected[i])
                np.testing.assert_array_equal(inplace[i], expected[i])
            else:
                assert got[i] is None and inplace[i] is None
        if mode != 0:
            assert f.pending
            held = f.flush()
            # The frame taken last leaves as it came in, and a new sequence starts.
            last = f.spatial(frames[-1]) if mode == 2 else frames[-1]
            np.testing.assert_array_equal(held, last)
            assert not f.pending and f.flush() is None and f.temporal(frames[0]) is None


def test_video_filter_stop_and_complexity():
    f = zc.VideoFilter(complexity=3)
    assert f.complexity == 3
    f.complexity = 0
    assert f.complexity == 0
    block = np.full((24, 16), 77, np.uint8)
    assert f.temporal(block) is None and f.pending
    f.stop()
    assert not f.pending and f.temporal(block) is None
    np.testing.assert_array_equal(f.temporal(block), block)  # a constant sequence passes unchanged


# --- DFSFilter ------------------------------------------------------------------

def masks_for(rng, effect, h, w):
    return [smooth_frame(rng, h, w, noise=40) for _ in range(zc.DFSFilter.mask_count(effect))]


def reference_effect(ref, cpu, effect, masks, frame):
    arrays, table = ref.bitmaps(masks)
    out = frame.copy()
    mh, mw = (masks[0].shape[:2] if masks else (64, 64))
    ok = ref.ref.ref_effect(cpu, effect, table, len(arrays), mw, mh, ptr(out), frame.shape[1], frame.shape[0], 1, None)
    assert ok == 1
    return out


@pytest.mark.parametrize("effect", range(14))
@pytest.mark.parametrize("cpu", [None, 0])
def test_effects_match_library(ref, rng, effect, cpu):
    f = zc.DFSFilter(cpu)
    masks = masks_for(rng, effect, 64, 96)
    f.select(effect, masks)
    assert f.effect == effect
    for h, w in [(64, 96), (120, 160), (67, 45)]:  # the mask size, then rescaled masks
        frame = smooth_frame(rng, h, w)
        got = f.apply(frame)
        np.testing.assert_array_equal(got, reference_effect(ref, f.cpu_features, effect, masks, frame))
        same = frame.copy()
        assert f.apply(same, out=same) is same
        np.testing.assert_array_equal(same, got)


def test_effect_names_and_reselection_load_new_masks(rng):
    assert zc.EFFECTS["warm-wash"] == 7 and len(zc.EFFECTS) == 14
    f = zc.DFSFilter()
    frame = smooth_frame(rng, 64, 64)
    dark, light = np.zeros((64, 64, 4), np.uint8), np.full((64, 64, 4), 255, np.uint8)
    f.select("Warm_Wash", [dark])
    a = f.apply(frame)
    f.select(7, [light])  # the same effect again: the new mask counts
    b = f.apply(frame)
    assert not np.array_equal(a, b)
    assert (b[..., :3] == [154, 229, 252]).all()  # an all-white mask gives the curves' top
    f.select("none")
    np.testing.assert_array_equal(f.apply(frame), frame)
    assert f.effect == 0


# --- VideoBgMgr and premultiply -------------------------------------------------

def test_overlays_match_library(ref, rng):
    overlays = [random_frame(rng, (48, 40, 4)) for _ in range(3)]
    m = zc.VideoBgMgr()
    m.load(overlays, premultiply=True)
    assert m.count == 3
    library_form = [zc.premultiply(o)[::-1] for o in overlays]  # premultiplied, bottom-up
    arrays, table = ref.bitmaps(library_form)
    for h, w, index in [(48, 40, 0), (48, 40, 7), (96, 64, 2), (30, 50, 4)]:  # 7 shows overlay 1
        frame = random_frame(rng, (h, w, 4))
        got = m.apply(frame, index)
        expected = frame.copy()
        assert ref.ref.ref_overlay(table, 3, 40, 48, ptr(expected), index, w, h, 1, None) == 1
        np.testing.assert_array_equal(got, expected)
    frame = random_frame(rng, (48, 40, 4))
    np.testing.assert_array_equal(m.apply(frame, 3 * 2**40 + 2), m.apply(frame, 2))  # a long-running counter


def test_overlay_appears_upright_and_premultiply_formula():
    top = np.zeros((16, 16, 4), np.uint8)
    top[0, :, :] = 255  # an opaque white top row
    m = zc.VideoBgMgr()
    m.load([top])
    got = m.apply(np.zeros((16, 16, 4), np.uint8), 0)
    assert (got[0] == 255).all() and (got[1:] == 0).all()
    px = np.array([[[200, 100, 3, 128], [255, 255, 255, 0]]], np.uint8)
    np.testing.assert_array_equal(zc.premultiply(px), [[[100, 50, 2, 128], [0, 0, 0, 0]]])
    m.load([])
    assert m.count == 0
    frame = np.full((20, 20, 4), 9, np.uint8)
    np.testing.assert_array_equal(m.apply(frame, 0), frame)
