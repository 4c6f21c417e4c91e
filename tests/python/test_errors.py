"""Refusals: wrong shapes, dtypes, sizes and names raise ValueError (or
TypeError for non-arrays) naming what was expected, and no argument reaches
the library in a form it would misread."""
import numpy as np
import pytest

import zetconv2 as zc

U8 = np.uint8
F = np.zeros((8, 8, 4), U8)
BLOCK = np.zeros((12, 8), U8)
P = (np.zeros((8, 8), U8), np.zeros((4, 4), U8), np.zeros((4, 4), U8))
MASK = np.zeros((64, 64, 4), U8)

CASES = [
    # (call, text the message must hold)
    (lambda: zc.to_i420(F[..., :3], "RGB32"), "(H, W, 4) uint8"),
    (lambda: zc.to_i420(F.astype(np.int16), "RGB32"), "dtype int16"),
    (lambda: zc.to_i420(F, "RGB24"), "(H, W, 3) uint8"),
    (lambda: zc.to_i420(np.zeros((8, 8), ">u2"), "RGB565"), "little-endian uint16"),
    (lambda: zc.to_i420(np.zeros((8, 8), U8), "RGB565"), "(H, W, 2) uint8"),
    (lambda: zc.to_i420(np.zeros((8, 5, 2), U8), "YUY2"), "width must be even"),
    (lambda: zc.to_i420(F, "BGRA"), "unknown format 'BGRA'"),
    (lambda: zc.to_i420(F, "RGB32", out=(P[0], P[1])), "(y, u, v)"),
    (lambda: zc.to_i420(F, "RGB32", out=(P[0], P[1], np.zeros((4, 5), U8))), "(4, 4) uint8"),
    (lambda: zc.to_i420(F, "RGB32", out=(P[0], P[1], np.zeros((4, 8), U8)[:, :4])), "same row step"),
    (lambda: zc.to_i420(F, "RGB32", out=np.zeros((12, 8), U8)[:, ::-1]), "C-contiguous"),
    (lambda: zc.to_i420(np.zeros((7, 8, 4), U8), "RGB32", out=np.zeros((10, 8), U8)), "even sizes only"),
    (lambda: zc.from_i420(P[0], P[1][:3], P[2], "RGB32"), "(4, 4) uint8"),
    (lambda: zc.from_i420(P[0].astype(np.float32), *P[1:], format="RGB32"), "(H, W) uint8"),
    (lambda: zc.from_i420(*P, "RGB32", out=np.zeros((8, 8, 3), U8)), "(8, 8, 4) uint8"),
    (lambda: zc.from_i420(*P, "RGB32", out=np.zeros((8, 16, 4), U8)[:, ::2]), "contiguous"),
    (lambda: zc.to_rgb32(F, "RGB32"), "RGB24, RGB555 or RGB565"),
    (lambda: zc.i420_planes(np.zeros((10, 8), U8)), "positive and even"),
    (lambda: zc.NewScale(8, 8, 8, 8, 2), "1, 3 or 4"),
    (lambda: zc.NewScale(8, 3, 8, 8, 1), "at least 4 x 4"),
    (lambda: zc.NewScale(8, 8, 4, 4, 4).scale(np.zeros((8, 8, 3), U8)), "(8, 8, 4) uint8"),
    (lambda: zc.NewScale(8, 8, 4, 4, 1).scale(np.zeros((8, 8), U8), out=np.zeros((4, 5), U8)), "(4, 4) uint8"),
    (lambda: zc.YV12Resampler().resize(BLOCK, 2002, 100), "at most 2000 x 1500"),
    (lambda: zc.YV12Resampler().resize(BLOCK, 31, 20), "positive and even"),
    (lambda: zc.YV12Resampler().resize(np.zeros((12, 7), U8), 8, 8), "(H * 3 / 2, W)"),
    (lambda: zc.YV12Resampler(cpu_features=zc.cpu_features() | 0x100), "does not report"),
    (lambda: zc.YV12Resampler(cpu_features=-1), "feature word"),
    (lambda: zc.CovRGBYV12Resize(2, 8, 8, 8, 8), "'RGB24' (0)"),
    (lambda: zc.CovRGBYV12Resize("I420", 175, 144, 352, 288), "positive and even"),
    (lambda: zc.CovRGBYV12Resize("RGB24", 8, 8, 8, 8).convert(F), "(8, 8, 3) uint8"),
    (lambda: zc.CovRGBYV12Resize("I420", 8, 8, 16, 16).convert(np.zeros((18, 12), U8)), "8 x 8"),
    (lambda: zc.VideoFilter().spatial(F), "(H * 3 / 2, W)"),
    (lambda: zc.VideoFilter().temporal(BLOCK, out=np.zeros((12, 10), U8)), "(12, 8) uint8"),
    (lambda: zc.DFSFilter().select(7, []), "takes 1 mask"),
    (lambda: zc.DFSFilter().select(0, [MASK] * 5), "at most 4 masks"),
    (lambda: zc.DFSFilter().select(14, [MASK]), "0 .. 13"),
    (lambda: zc.DFSFilter().select("glow", [MASK]), "unknown effect 'glow'"),
    (lambda: zc.DFSFilter().select(7, [np.zeros((63, 64, 4), U8)]), "at least 64 x 64"),
    (lambda: zc.DFSFilter().select(4, [MASK, np.zeros((64, 65, 4), U8)]), "(64, 64, 4) uint8"),
    (lambda: zc.DFSFilter().apply(F[..., :3]), "(H, W, 4) uint8"),
    (lambda: zc.DFSFilter().apply(F, out=np.zeros((8, 16, 4), U8)[:, :8]), "C-contiguous"),
    (lambda: zc.VideoBgMgr().load([np.zeros((15, 16, 4), U8)]), "at least 16 x 16"),
    (lambda: zc.VideoBgMgr().apply(F, -1), "index"),
]


@pytest.mark.parametrize("call,text", CASES, ids=[c[1] for c in CASES])
def test_refused_with_the_expected_values(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert text in str(e.value)


@pytest.mark.parametrize("call", [
    lambda: zc.to_i420(None, "RGB32"),
    lambda: zc.DFSFilter().select(7, MASK),
    lambda: zc.DFSFilter().select(1.5, [MASK]),
    lambda: zc.to_i420(F, 32),
])
def test_wrong_kinds_of_argument_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_read_only_out_is_refused_and_read_only_input_accepted():
    frame = F.copy()
    frame.flags.writeable = False
    zc.to_i420(frame, "RGB32")  # inputs are only read
    out = np.zeros((8, 8, 4), U8)
    out.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        zc.from_i420(*P, "RGB32", out=out)
    with pytest.raises(ValueError, match="read-only"):
        zc.DFSFilter().apply(F, out=out)


def test_lists_are_judged_as_the_arrays_numpy_makes_of_them():
    with pytest.raises(ValueError, match="dtype int64"):
        zc.to_i420(F.tolist(), "RGB32")


def test_refused_select_keeps_the_selection():
    f = zc.DFSFilter()
    f.select(7, [MASK])
    frame = np.random.default_rng(3).integers(0, 256, (64, 64, 4), dtype=U8)
    before = f.apply(frame)
    with pytest.raises(ValueError):
        f.select(2, [MASK])
    assert f.effect == 7
    np.testing.assert_array_equal(f.apply(frame), before)


@pytest.mark.parametrize("h,w", [(1, 1), (1, 7), (3, 2), (5, 5), (2, 130), (0, 4), (4, 0)])
def test_tiny_and_empty_frames_never_crash(h, w):
    frame = np.full((h, w, 4), 120, U8)
    for effect in range(14):
        f = zc.DFSFilter()
        f.select(effect, [MASK + 50] * zc.DFSFilter.mask_count(effect))
        assert f.apply(frame).shape == frame.shape
    m = zc.VideoBgMgr()
    m.load([np.full((16, 16, 4), 90, U8)] * 2)
    assert m.apply(frame, 1).shape == frame.shape
    for fmt in zc.FORMATS:
        if fmt in ("YUY2", "UYVY") and w % 2:
            continue
        y, u, v = zc.to_i420(zc.from_i420(np.zeros((h, w), U8), np.zeros(((h + 1) // 2, (w + 1) // 2), U8),
                                          np.zeros(((h + 1) // 2, (w + 1) // 2), U8), fmt), fmt)
        assert y.shape[0] == h
    block = np.full((6, 2), 30, U8)  # a 2 x 4 picture: no 8 x 8 block, no interior
    vf = zc.VideoFilter()
    np.testing.assert_array_equal(vf.spatial(block), block)
    assert vf.temporal(block) is None
    np.testing.assert_array_equal(vf.temporal(block), block)
