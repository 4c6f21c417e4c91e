"""The conversion functions against the library called directly on the same
bytes: every format, both directions, flip, odd sizes, strided and
non-contiguous arrays, out= arrays."""
import numpy as np
import pytest

import zetconv2 as zc
from conftest import FORMATS, packed_shape, random_frame

SIZES = [(1, 1), (2, 2), (3, 5), (7, 4), (16, 9), (17, 33), (48, 64)]  # (h, w)


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("h,w", SIZES)
@pytest.mark.parametrize("flip", [False, True])
def test_to_i420_matches_library(ref, rng, fmt, h, w, flip):
    shape, dtype = packed_shape(fmt, h, w)
    frame = random_frame(rng, shape, dtype)
    y, u, v = zc.to_i420(frame, fmt.lower() if h % 2 else fmt, flip=flip)
    assert y.shape == (h, shape[1]) and u.shape == v.shape == ((h + 1) // 2, (shape[1] + 1) // 2)
    ey, eu, ev = ref.to_planar(fmt, frame, shape[1], h, flip)
    np.testing.assert_array_equal(y, ey)
    np.testing.assert_array_equal(u, eu)
    np.testing.assert_array_equal(v, ev)


@pytest.mark.parametrize("fmt", FORMATS)
@pytest.mark.parametrize("h,w", SIZES)
@pytest.mark.parametrize("flip", [False, True])
def test_from_i420_matches_library(ref, rng, fmt, h, w, flip):
    y = random_frame(rng, (h, w))
    u = random_frame(rng, ((h + 1) // 2, (w + 1) // 2))
    v = random_frame(rng, ((h + 1) // 2, (w + 1) // 2))
    frame = zc.from_i420(y, u, v, fmt, flip=flip)
    shape, dtype = packed_shape(fmt, h, w)
    assert frame.shape == shape and frame.dtype == dtype
    expected = ref.from_planar(fmt, y, u, v, np.zeros(shape, dtype), flip)
    np.testing.assert_array_equal(frame, expected)


@pytest.mark.parametrize("fmt", FORMATS)
def test_strided_and_non_contiguous_inputs_read_the_same_pixels(ref, rng, fmt):
    h, w = 21, 30
    shape, dtype = packed_shape(fmt, h, w)
    frame = random_frame(rng, shape, dtype)
    expected = ref.to_planar(fmt, frame, shape[1], h)
    # A crop of a larger picture (rows further apart than their length),
    # every other row of a taller one, and a Fortran-ordered copy.
    big = random_frame(rng, (2 * h + 3, shape[1] + 10) + shape[2:], dtype)
    big[3:3 + h, 4:4 + shape[1]] = frame
    tall = random_frame(rng, (2 * h,) + shape[1:], dtype)
    tall[::2] = frame
    for variant in (big[3:3 + h, 4:4 + shape[1]], tall[::2], np.asfortranarray(frame)):
        got = zc.to_i420(variant, fmt)
        for g, e in zip(got, expected):
            np.testing.assert_array_equal(g, e)
    # Planes with padded rows and u, v with different steps go the other way.
    y, u, v = expected
    ypad = np.zeros((h, w + 7), np.uint8)[:, :w]
    ypad[:] = y
    upad = np.zeros((u.shape[0], u.shape[1] + 3), np.uint8)[:, :u.shape[1]]
    upad[:] = u
    assert upad.strides != v.strides
    np.testing.assert_array_equal(zc.from_i420(ypad, upad, v, fmt), zc.from_i420(y, u, v, fmt))


def test_out_arrays_are_written_and_returned(rng):
    frame = random_frame(rng, (6, 10, 4))
    expected = zc.to_i420(frame, "RGB32")
    planes = (np.zeros((6, 10), np.uint8), np.zeros((3, 5), np.uint8), np.zeros((3, 5), np.uint8))
    got = zc.to_i420(frame, "RGB32", out=planes)
    assert all(g is p for g, p in zip(got, planes))
    block = np.zeros((9, 10), np.uint8)
    views = zc.to_i420(frame, "RGB32", out=block)
    for g, e, view in zip(zc.i420_planes(block), expected, views):
        np.testing.assert_array_equal(g, e)
        np.testing.assert_array_equal(view, e)
    np.testing.assert_array_equal(block[:6], expected[0])
    np.testing.assert_array_equal(block[6:].reshape(-1)[:15], expected[1].reshape(-1))
    # Packed out: a view with padded rows, and RGB565 as (H, W, 2) bytes.
    padded = np.zeros((6, 12, 4), np.uint8)
    out = zc.from_i420(*expected, "RGB32", out=padded[:, 1:11])
    assert out.base is padded or np.shares_memory(out, padded)
    np.testing.assert_array_equal(padded[:, 1:11], zc.from_i420(*expected, "RGB32"))
    words = zc.from_i420(*expected, "RGB565")
    as_bytes = np.zeros((6, 10, 2), np.uint8)
    zc.from_i420(*expected, "rgb565", out=as_bytes)
    np.testing.assert_array_equal(as_bytes.view("<u2")[..., 0], words)
    # ... and the bytes are read back the same way as the words.
    for g, e in zip(zc.to_i420(as_bytes, "RGB565"), zc.to_i420(words, "RGB565")):
        np.testing.assert_array_equal(g, e)


def test_yuy2_of_an_odd_width_holds_whole_pairs(rng):
    y = random_frame(rng, (4, 5))
    u = random_frame(rng, (2, 3))
    v = random_frame(rng, (2, 3))
    packed = zc.from_i420(y, u, v, "YUY2")
    assert packed.shape == (4, 6, 2)
    np.testing.assert_array_equal(packed[:, :5, 0], y)


@pytest.mark.parametrize("fmt,ordinal,shape,dtype",
                         [("RGB555", 101, (9, 13), "<u2"), ("RGB565", 102, (9, 13), "<u2"),
                          ("RGB24", 103, (9, 13, 3), np.uint8)])
@pytest.mark.parametrize("flip", [False, True])
def test_to_rgb32_matches_library(ref, rng, fmt, ordinal, shape, dtype, flip):
    frame = random_frame(rng, shape, np.dtype(dtype))
    got = zc.to_rgb32(frame, fmt, flip=flip)
    expected = np.zeros(shape[:2] + (4,), np.uint8)
    src = frame[::-1].copy() if flip and ordinal != 103 else frame
    ref.ref.ref_repack(ordinal, src.ctypes.data, expected.ctypes.data, shape[1], shape[0],
                       int(flip and ordinal == 103), 1, None)
    np.testing.assert_array_equal(got, expected)
